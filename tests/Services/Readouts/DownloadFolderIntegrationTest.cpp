// The inotify watch on a real folder, with the names browsers write.
#include "Platform/linux/Desktop/DownloadFolder.h"
#include "Platform/linux/Desktop/InotifyFileProgress.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace vesk;

namespace {

// Each test gets a fresh temporary folder that the source treats as its downloads folder.
// `started` and `ended` collect the progress pointers handed to the two callbacks, so tests can
// compare their identity and count them.
class DownloadFolderIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source is built on the temporary folder's path, so `downloadsFolder()` yields that
        // folder. The last test shows that a missing folder yields none.
        source = std::make_unique<InotifyFileProgress>(dir.path().toStdString());
    }
    void subscribe()
    {
        // This dereferences `downloadsFolder()`, so the folder must exist. Each callback only
        // appends, leaving the checks to the tests.
        subscription = source->subscribe(
            *source->downloadsFolder(), [this](std::shared_ptr<const FileProgress> p) { started.push_back(p); },
            [this](std::shared_ptr<const FileProgress> p) { ended.push_back(p); });
        // An ASSERT inside a helper returns only from the helper, so the calling test goes on
        // after a failed subscription.
        ASSERT_TRUE(subscription.connected());
    }
    // This creates or truncates the file and writes one byte. The QFile closes it when it goes out
    // of scope.
    void write(const QString &name)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    // As browsers rename: over a file already there.
    bool rename(const QString &from, const QString &to)
    {
        // POSIX `rename` replaces an existing target, which `QFile::rename` refuses to do, so it
        // can model a browser moving over its placeholder.
        return std::rename(dir.filePath(from).toLocal8Bit().constData(), dir.filePath(to).toLocal8Bit().constData()) == 0;
    }

    // `dir` is declared before `source`, so the source and its watch are destroyed before the
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<InotifyFileProgress> source;
    Connection subscription;
    std::vector<std::shared_ptr<const FileProgress>> started, ended;
};

}  // namespace

// Firefox first writes an empty file under the final name, then the `.part` file. Only the `.part`
// file may count as a start. The later rename overwrites the placeholder.
TEST_F(DownloadFolderIntegrationTest, FirefoxWritesAPartFileAndRenamesIt)
{
    subscribe();
    write("report.pdf");  // Firefox's placeholder
    write("report.pdf.part");
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 1; }));
    // The placeholder `report.pdf` has no partial suffix, so only `report.pdf.part` started.
    EXPECT_TRUE(started[0]->indeterminate) << "browsers publish no sizes";
    EXPECT_EQ(started[0]->kind, FileProgress::downloading);
    ASSERT_TRUE(rename("report.pdf.part", "report.pdf"));
    ASSERT_TRUE(test::waitFor([&] { return ended.size() == 1; }));
    // The end hands back the very object the start published, not an equal copy.
    EXPECT_EQ(ended[0], started[0]);
    EXPECT_FALSE(ended[0]->cancelled);
}

// Renaming one partial name to another partial name keeps the same file and must be neither a new
// start nor an end.
TEST_F(DownloadFolderIntegrationTest, ChromiumsUnconfirmedNameIsTheSameDownload)
{
    subscribe();
    write("Unconfirmed 123.crdownload");
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 1; }));
    ASSERT_TRUE(rename("Unconfirmed 123.crdownload", "movie.mkv.crdownload"));
    // The predicate is never true, so this only waits out its bound and lets any late event arrive
    // before counting.
    test::waitFor([] { return false; }, 100);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(ended.empty());
    ASSERT_TRUE(rename("movie.mkv.crdownload", "movie.mkv"));
    ASSERT_TRUE(test::waitFor([&] { return ended.size() == 1; }));
    EXPECT_FALSE(ended[0]->cancelled);
}

TEST_F(DownloadFolderIntegrationTest, DeletedOrMovedOutIsCancelled)
{
    QTemporaryDir elsewhere;
    subscribe();
    write("a.part");
    write("b.crdownload");
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 2; }));
    ASSERT_TRUE(QFile::remove(dir.filePath("a.part")));
    // Moving the file into another folder removes it from the watched one, which must count the
    // same as a deletion.
    ASSERT_TRUE(QFile::rename(dir.filePath("b.crdownload"), elsewhere.filePath("b.crdownload")));
    ASSERT_TRUE(test::waitFor([&] { return ended.size() == 2; }));
    EXPECT_TRUE(ended[0]->cancelled);
    EXPECT_TRUE(ended[1]->cancelled);
}

TEST_F(DownloadFolderIntegrationTest, LeftoversFoldersAndOtherFilesAreNoDownloads)
{
    // This file exists before `subscribe`, so neither it nor its later rename is a download.
    write("crashed.part");  // there before the watch: a leftover
    subscribe();
    // A directory with a partial suffix is not a partial file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.part"));
    write("notes.txt");
    ASSERT_TRUE(rename("crashed.part", "crashed"));
    write("real.part");
    // Of everything written here, only `real.part` starts.
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 1; }));
    test::waitFor([] { return false; }, 100);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(ended.empty()) << "the leftover's rename is not an end";
}

TEST_F(DownloadFolderIntegrationTest, TheFolderRemovedEndsEveryDownloadCancelled)
{
    subscribe();
    write("a.part");
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 1; }));
    // Removing the watched folder must cancel every download still running in it.
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    ASSERT_TRUE(test::waitFor([&] { return ended.size() == 1; }));
    EXPECT_TRUE(ended[0]->cancelled);
}

TEST_F(DownloadFolderIntegrationTest, TheFolderMadeAgainIsWatchedAgainAndItsLeftoversAreNoDownloads)
{
    subscribe();
    const QString path = dir.path();
    for (int round = 0; round < 3; ++round) {
        write("a.part");
        // `started` grows by one each round, because each round writes a single `a.part` into the
        // re-made folder.
        ASSERT_TRUE(test::waitFor([&] { return started.size() == size_t(round + 1); })) << "round " << round;
        ASSERT_TRUE(QDir(path).removeRecursively());
        ASSERT_TRUE(test::waitFor([&] { return ended.size() == size_t(round + 1); })) << "round " << round;
        EXPECT_TRUE(ended.back()->cancelled);
        ASSERT_TRUE(QDir().mkpath(path));
        // What a restore puts back with the folder was there before the watch: not a download.
        if (round == 1)
            write("restored.part");
        // This gives the re-made folder time to be watched again before the next round writes.
        test::waitFor([] { return false; }, 50);
    }
    // A rename over the folder's name brings it back too.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(path).removeRecursively());
    // This brings the folder back by renaming another directory onto its path instead of making
    // it.
    ASSERT_TRUE(std::rename(other.path().toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0);
    test::waitFor([] { return false; }, 50);
    write("b.part");
    // The count of 4 is one start for each of the three rounds plus `b.part`.
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 4; }));
    test::waitFor([] { return false; }, 100);
    EXPECT_EQ(started.size(), 4u) << "restored.part is no download";
}

TEST(DownloadFolderSourceTest, AMissingFolderHasNoUrlAndCannotBeWatched)
{
    // `/nonexistent/Downloads` does not exist, so the source has no downloads folder and refuses
    // to subscribe, even with null callbacks.
    InotifyFileProgress source(std::string("/nonexistent/Downloads"));
    EXPECT_FALSE(source.downloadsFolder());
    EXPECT_FALSE(source.subscribe("/nonexistent/Downloads", nullptr, nullptr).connected());
}
