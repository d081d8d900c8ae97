/*
 * Tests replaceBundle, removeStaleInstallFolders, inflatedSize and prepareUpdatesFolder on real
 * folders inside a temporary directory. InstallScene sets up a parent folder holding the running
 * bundle "Vesk", a decoy sibling with matching Info.json, and an archive file, then fills the
 * install environment with lambdas. The tar lambda writes a tree into the unpack folder it is
 * handed, and the swap and archive-opening hooks only record their arguments. Tests check the
 * returned message, which entries remain in the parent folder, and which bin/vesk is in place. One
 * test forks and kills the child between steps.
 */
#include "UpdaterTestSupport.h"

#include "Services/Updater/UpdateInstaller.h"
#include "Services/Updater/UpdateTexts.h"
#include "TestSupport.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

using namespace vesk;
using namespace vesk::test;

namespace {

// Creates any missing parent folders first. The ASSERT returns only from this helper, so the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// `bytes` in gzip framing, as `members` gzip members one after the other.
QByteArray gzip(const QByteArray &bytes, int members = 1)
{
    // Empty input skips the loop and gives an empty result.
    QByteArray out;
    // Ceiling division: 3 MiB split into 3 members gives steps of 1 MiB, and the last piece may be
    // shorter.
    const qsizetype step = (bytes.size() + members - 1) / members;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        z_stream z{};
        // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of zlib
        // framing.
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        QByteArray piece = bytes.mid(at, step);
        // deflateBound sizes the buffer for the worst case, so one Z_FINISH call ends the stream.
        QByteArray member(qsizetype(deflateBound(&z, uLong(piece.size()))), '\0');
        z.next_in = reinterpret_cast<Bytef *>(piece.data());
        z.avail_in = uInt(piece.size());
        z.next_out = reinterpret_cast<Bytef *>(member.data());
        z.avail_out = uInt(member.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        // Trims the member down to the bytes deflate actually wrote.
        member.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        out += member;
    }
    return out;
}

QString contents(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty string, so comparisons against "old" or "new" fail instead
    // of throwing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray info(const std::string &build)
{
    // An Info.json for our identifier, with the build stored as a string.
    return QByteArray::fromStdString(
        nlohmann::json{{"identifier", BundleInfo::identifier}, {"version", "1.2"}, {"build", build}}.dump());
}

// A parent folder with the running bundle "Vesk", a decoy sibling and a verified archive; tar is
// played by a function that fills the unpack folder it is given.
class InstallScene {
public:
    InstallScene()
    {
        writeFile(parent() + "/Vesk/Info.json", info("5"));
        writeFile(parent() + "/Vesk/bin/vesk", "old");
        writeFile(parent() + "/Vesk-decoy/Info.json", info("5"));
        writeFile(QString::fromStdString(archive()), archiveBytes);
        env.run = [this](const std::string &path, const std::vector<std::string> &args) {
            calls.push_back(args);
            EXPECT_EQ(path, "/bin/tar");
            // The unpack folder is the argument after "-C".
            const auto c = std::find(args.begin(), args.end(), "-C");
            unpacked = QString::fromStdString(*(c + 1));
            EXPECT_TRUE(QFileInfo(unpacked).isDir());
            return tar(unpacked);
        };
        env.isWritable = [this](const std::string &) { return writable; };
        env.startSwap = [this](const std::vector<std::string> &args) -> std::optional<std::string> {
            swaps.push_back(args);
            return std::nullopt;
        };
        env.openArchive = [this](const std::string &a) { opened.push_back(a); };
        // This process ID shows up among the swap script's arguments.
        env.processID = 77;
    }
    QString parent() const { return dir.path() + "/Apps"; }
    std::string archive() const { return (dir.path() + "/updates/Vesk-6.tar.gz").toStdString(); }
    InstallPlan plan() const
    {
        // The refusal cases show that 6 is the announced build and 5 the running one. Builds 4, 5
        // and 7 inside the archive are all refused.
        return {(parent() + "/Vesk").toStdString(), archive(), hexOf(archiveBytes), 6, 5};
    }
    // Runs the install; the failure's message, or empty on success.
    std::string replace()
    {
        // Only UpdateFailure becomes a message. Any other exception escapes to the test.
        try {
            replaceBundle(plan(), env);
        } catch (const UpdateFailure &f) {
            return f.message;
        }
        return {};
    }
    QStringList leftovers() const
    {
        // Hidden entries are listed so staging and unpack folders show up, and sorting by name
        // keeps the expected lists stable.
        return QDir(parent()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static ToolResult tree(const QString &into, const QString &name, const std::string &build)
    {
        // Each tree has an Info.json with the given build and a bin/vesk reading "new". The empty
        // ToolResult means tar succeeded.
        writeFile(into + "/" + name + "/Info.json", info(build));
        writeFile(into + "/" + name + "/bin/vesk", "new");
        return {};
    }

    // Another verified archive in place of the default one, whose bytes only the tar stand-in reads.
    void setArchive(const QByteArray &bytes)
    {
        archiveBytes = bytes;
        writeFile(QString::fromStdString(archive()), archiveBytes);
    }

    QTemporaryDir dir;
    QByteArray archiveBytes = "archive bytes";
    InstallEnvironment env;
    // By default the archive unpacks to one bundle of the announced build.
    std::function<ToolResult(const QString &)> tar = [](const QString &into) { return tree(into, "Vesk", "6"); };
    bool writable = true;
    QString unpacked;
    std::vector<std::vector<std::string>> calls, swaps;
    std::vector<std::string> opened;
};

class UpdateInstallerTest : public ::testing::Test, public InstallScene {};

TEST_F(UpdateInstallerTest, StagesTheNewTreeAndStartsTheSwap)
{
    EXPECT_EQ(replace(), "");
    ASSERT_EQ(calls.size(), 1u);
    // "--no-same-owner" is part of the exact argument list that replaceBundle hands to tar.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-x", "-z", "-f", archive(), "-C", unpacked.toStdString(),
                                                  "--no-same-owner"}));
    // The unpack folder is a hidden sibling of the bundle, in the same parent folder.
    EXPECT_TRUE(unpacked.startsWith(parent() + "/.Vesk-unpack-"));
    // The trees were exchanged before the relaunch started: the old one waits to be removed.
    EXPECT_EQ(leftovers(), (QStringList{".Vesk-update", "Vesk", "Vesk-decoy"}));
    EXPECT_EQ(contents(parent() + "/Vesk/bin/vesk"), "new");
    EXPECT_EQ(contents(parent() + "/.Vesk-update/bin/vesk"), "old");
    ASSERT_EQ(swaps.size(), 1u);
    const std::string b = (parent() + "/Vesk").toStdString();
    // "sh" fills $0 for the script. After it come the process ID, the bundle path and the path of
    // the old tree left to remove.
    EXPECT_EQ(swaps[0], (std::vector<std::string>{"/bin/sh", "-c", swapScript(), "sh", "77", b,
                                                  (parent() + "/.Vesk-update").toStdString()}));
}

TEST_F(UpdateInstallerTest, KilledAtAnyStepTheBundleHoldsAWholeTreeAndTheNextStartTidiesUp)
{
    // The install runs in a child process that dies (as by SIGKILL) between the steps that move
    // a tree: before staging, after it, after the exchange, once the relaunch started.
    enum Step { beforeStage, staged, exchanged, relaunched, steps };
    // Each pass builds a fresh scene and dies at a different step.
    for (int killAt = beforeStage; killAt < steps; ++killAt) {
        SCOPED_TRACE(killAt);
        InstallScene scene;
        const auto die = [killAt](int step) {
            // _exit skips destructors and atexit handlers, so the child stops as abruptly as a
            // kill would stop it.
            if (step == killAt)
                ::_exit(9);
        };
        scene.tar = [&](const QString &into) {
            auto result = InstallScene::tree(into, "Vesk", "6");
            die(beforeStage);  // the last thing before the rename to the staging name
            return result;
        };
        scene.env.exchange = [&](const std::string &a, const std::string &b) {
            die(staged);
            const int error = exchangeFolders(a, b);
            die(exchanged);
            return error;
        };
        scene.env.startSwap = [&](const std::vector<std::string> &) -> std::optional<std::string> {
            die(relaunched);
            return std::nullopt;
        };
        // The install runs in a forked child so the test process survives the _exit. Expectations
        // that fail in the child are not reported here.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            scene.replace();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Every step kills, so the child never reaches its _exit(0).
        EXPECT_EQ(WEXITSTATUS(status), 9);
        const QString bin = contents(scene.parent() + "/Vesk/bin/vesk");
        // Whatever the step, bin/vesk is a whole tree, and its Info.json matches the same tree.
        EXPECT_TRUE(bin == "old" || bin == "new") << bin.toStdString();
        EXPECT_EQ(QByteArray(contents(scene.parent() + "/Vesk/Info.json").toUtf8()), info(bin == "old" ? "5" : "6"));
        // The new tree is in place once the exchange has run, and never before it.
        EXPECT_EQ(bin, killAt >= exchanged ? "new" : "old");
        // The next start's tidy-up removes the unpack and staging folders and keeps only the
        // bundle and the decoy.
        removeStaleInstallFolders((scene.parent() + "/Vesk").toStdString());
        EXPECT_EQ(scene.leftovers(), (QStringList{"Vesk", "Vesk-decoy"}));
    }
}

TEST_F(UpdateInstallerTest, AFolderThatCannotExchangeGetsTheArchiveAndKeepsItsTree)
{
    // The exchange fails as unsupported. The archive is handed over through openArchive, no swap
    // starts, and nothing is moved.
    env.exchange = [](const std::string &, const std::string &) { return EINVAL; };
    EXPECT_EQ(replace(), update_texts::cannotUpdateHere);
    EXPECT_EQ(opened, std::vector<std::string>{archive()});
    EXPECT_TRUE(swaps.empty());
    EXPECT_EQ(leftovers(), (QStringList{"Vesk", "Vesk-decoy"}));
    EXPECT_EQ(contents(parent() + "/Vesk/bin/vesk"), "old");
}

TEST_F(UpdateInstallerTest, ARelaunchThatCannotStartPutsTheOldTreeBack)
{
    // When the relaunch cannot start, its error text is returned and the exchange is undone.
    env.startSwap = [](const std::vector<std::string> &) -> std::optional<std::string> { return "no shell"; };
    EXPECT_EQ(replace(), "no shell");
    EXPECT_EQ(leftovers(), (QStringList{"Vesk", "Vesk-decoy"}));
    EXPECT_EQ(contents(parent() + "/Vesk/bin/vesk"), "old");
}

TEST_F(UpdateInstallerTest, TheFirstFolderOfOursByNameIsTaken)
{
    // The unpacked entries are a folder whose Info.json is not ours, a plain file, two of our
    // trees, and a link to one of them that sorts first.
    tar = [](const QString &into) {
        writeFile(into + "/.aaa-not-ours/Info.json", "{}");
        writeFile(into + "/Readme", "a file");
        tree(into, ".Vesk-hidden", "6");
        tree(into, "Vesk", "6");
        QFile::link(into + "/Vesk", into + "/.0-link");
        return ToolResult{};
    };
    EXPECT_EQ(replace(), "");
    EXPECT_TRUE(QFileInfo(parent() + "/.Vesk-update").isDir());
    // The link is passed over, so a real folder is staged.
    EXPECT_FALSE(QFileInfo(parent() + "/.Vesk-update").isSymLink());
    EXPECT_EQ(leftovers(), (QStringList{".Vesk-update", "Vesk", "Vesk-decoy"}));
}

TEST(UpdateInstallerRefusalTest, RefusalsMoveNothing)
{
    struct Case {
        const char *what;
        std::function<void(InstallScene &)> prepare;
        std::string message;
    };
    // Each case spoils one precondition and names the message it must give.
    const std::vector<Case> cases = {
        {"unwritable folder", [](InstallScene &s) { s.writable = false; }, update_texts::cannotUpdateHere},
        {"not a bundle of ours", [](InstallScene &s) { QFile::remove(s.parent() + "/Vesk/Info.json"); },
         update_texts::cannotUpdateHere},
        {"archive changed since it was verified",
         [](InstallScene &s) { writeFile(QString::fromStdString(s.archive()), "other bytes"); }, update_texts::notVerified},
        {"nothing of ours inside",
         [](InstallScene &s) {
             s.tar = [](const QString &into) {
                 // The right folder name, but another identifier, so the tree is not ours.
                 writeFile(into + "/Vesk/Info.json", R"({"identifier":"other.app","build":"6"})");
                 writeFile(into + "/Readme", "text");
                 return ToolResult{};
             };
         },
         update_texts::notContained},
        {"an older signed release replayed",
         [](InstallScene &s) { s.tar = [](const QString &into) { return InstallScene::tree(into, "Vesk", "4"); }; },
         update_texts::notVerified},
        {"the running build again",
         [](InstallScene &s) { s.tar = [](const QString &into) { return InstallScene::tree(into, "Vesk", "5"); }; },
         update_texts::notVerified},
        {"another build than announced",
         [](InstallScene &s) { s.tar = [](const QString &into) { return InstallScene::tree(into, "Vesk", "7"); }; },
         update_texts::notVerified},
        {"tar fails",
         [](InstallScene &s) { s.tar = [](const QString &) { return ToolResult{std::nullopt, 2, "tar: broken archive"}; }; },
         update_texts::couldNotInstall()},
        {"tar cannot start",
         [](InstallScene &s) { s.tar = [](const QString &) { return ToolResult{"No such file or directory", 0, ""}; }; },
         "No such file or directory"},
    };
    // Every refusal must leave the parent folder as it was and start no swap.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InstallScene s;
        c.prepare(s);
        // Captures the log lines written while it is in scope.
        CapturedLog log;
        EXPECT_EQ(s.replace(), c.message);
        EXPECT_EQ(s.leftovers(), (QStringList{"Vesk", "Vesk-decoy"}));  // no unpack folder, nothing staged
        EXPECT_TRUE(s.swaps.empty());
        // Only the cannot-update-here refusal hands over the archive.
        EXPECT_EQ(s.opened.size(), c.message == update_texts::cannotUpdateHere ? 1u : 0u);
        if (c.message == update_texts::couldNotInstall()) {
            EXPECT_EQ(log.lines, std::vector<std::string>{"Vesk: update install failed: tar: broken archive"});
        }
    }
}

TEST(InflatedSizeTest, CountsEveryMemberAndStopsPastTheLimit)
{
    // 3 << 20 is 3 MiB of zeros, which compresses to a few kilobytes.
    const QByteArray zeros(3 << 20, '\0');
    const std::string one = gzip(zeros).toStdString(), three = gzip(zeros, 3).toStdString();
    EXPECT_LT(one.size(), 8u << 10);
    EXPECT_EQ(inflatedSize(one, 10u << 20), 3u << 20);
    // All three members are counted, so the total is still 3 MiB.
    EXPECT_EQ(inflatedSize(three, 10u << 20), 3u << 20);
    // With a 1 MiB limit the count stops past the limit, but by no more than 64 KiB.
    const std::uint64_t stopped = inflatedSize(one, 1u << 20);
    EXPECT_GT(stopped, 1u << 20);
    EXPECT_LE(stopped, (1u << 20) + (64u << 10));
    // Input that is not gzip counts as zero.
    EXPECT_EQ(inflatedSize("not gzip at all", 10u << 20), 0u);
    // A truncated stream counts less than the full size.
    EXPECT_EQ(inflatedSize(one.substr(0, one.size() / 2), 10u << 20) < (3u << 20), true);
}

TEST_F(UpdateInstallerTest, AnArchiveThatUnpacksBeyondTheRoomIsRefusedBeforeTar)
{
    // A signed archive of a few kilobytes that would fill the disk.
    setArchive(gzip(QByteArray(8 << 20, '\0')));
    struct Case {
        const char *what;
        std::optional<std::uint64_t> free;
        std::uint64_t cap;
        bool unpacks;
    };
    // The 64 MiB margin is set by the test; the free-space cases are measured against it.
    const std::uint64_t margin = 64ULL << 20;
    // Refused when free room is 64 + 4 MiB, or when the 8 MiB exceeds a 4 MiB cap. Unpacked when
    // free room is 64 + 9 MiB, or when free room is unknown and the cap is 16 MiB.
    const std::vector<Case> cases = {
        {"too little free room", margin + (4 << 20), 2ULL << 30, false},
        {"room, but over the cap", 100ULL << 30, 4 << 20, false},
        {"room to spare", margin + (9 << 20), 2ULL << 30, true},
        {"free room unknown, under the cap", std::nullopt, 16 << 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        swaps.clear();
        // Removes the staging tree a previous successful case left, so the leftovers check stays
        // exact.
        QDir(parent() + "/.Vesk-update").removeRecursively();
        // Free room is asked for the parent folder, where the unpack folder goes.
        env.freeSpace = [&](const std::string &folder) {
            EXPECT_EQ(folder, parent().toStdString());
            return c.free;
        };
        env.maxUnpackedBytes = c.cap;
        CapturedLog log;
        if (c.unpacks) {
            EXPECT_EQ(replace(), "");
            EXPECT_EQ(calls.size(), 1u);
            continue;
        }
        EXPECT_EQ(replace(), update_texts::couldNotInstall());
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(swaps.empty());
        EXPECT_EQ(leftovers(), (QStringList{"Vesk", "Vesk-decoy"}));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("Vesk: update install failed: the archive unpacks to more than", 0), 0u) << log.lines[0];
    }
}

TEST_F(UpdateInstallerTest, FoldersLeftByAKilledInstallAreRemoved)
{
    // Two unpack folders and a staging folder must go, but .Vesk-previous is kept.
    writeFile(parent() + "/.Vesk-unpack-0b3f/Vesk/bin/vesk", "half");
    writeFile(parent() + "/.Vesk-unpack-77/Vesk/Info.json", info("6"));
    writeFile(parent() + "/.Vesk-update/bin/vesk", "staged");
    writeFile(parent() + "/.Vesk-previous/bin/vesk", "may be what runs");
    writeFile(dir.path() + "/precious/keep", "x");
    // An unpack-named link to a folder outside the parent.
    ASSERT_TRUE(QFile::link(dir.path() + "/precious", parent() + "/.Vesk-unpack-link"));
    CapturedLog log;
    removeStaleInstallFolders((parent() + "/Vesk").toStdString());
    // The link goes but its target stays. Four entries are removed and four lines logged.
    EXPECT_EQ(leftovers(), (QStringList{".Vesk-previous", "Vesk", "Vesk-decoy"}));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/precious/keep"));
    EXPECT_EQ(log.lines.size(), 4u);

    // Beside a tree that is not ours, nothing is touched.
    writeFile(parent() + "/.Vesk-unpack-1/x", "x");
    // Without Info.json the bundle is not ours, so the folders beside it are left alone.
    QFile::remove(parent() + "/Vesk/Info.json");
    removeStaleInstallFolders((parent() + "/Vesk").toStdString());
    EXPECT_TRUE(QFileInfo::exists(parent() + "/.Vesk-unpack-1/x"));
}

TEST_F(UpdateInstallerTest, AStaleStagingTreeIsReplaced)
{
    writeFile(parent() + "/.Vesk-update/bin/vesk", "stale");
    writeFile(parent() + "/.Vesk-update/stale-only", "x");
    EXPECT_EQ(replace(), "");
    // The stale staging folder is replaced as a whole, not merged into.
    EXPECT_FALSE(QFileInfo::exists(parent() + "/.Vesk-update/stale-only"));
}

TEST_F(UpdateInstallerTest, AStagingNameThatIsALinkLosesOnlyTheLink)
{
    writeFile(dir.path() + "/precious/keep", "x");
    // A link at the staging name pointing at a folder outside.
    ASSERT_TRUE(QFile::link(dir.path() + "/precious", parent() + "/.Vesk-update"));
    EXPECT_EQ(replace(), "");
    // Only the link is removed. Its target keeps its contents, and a real folder is staged in its
    // place.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/precious/keep"));
    EXPECT_FALSE(QFileInfo(parent() + "/.Vesk-update").isSymLink());
}

TEST(UpdatesFolderTest, PrivateAndOurs)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/cache/vesk/updates";
    EXPECT_EQ(prepareUpdatesFolder(folder), "");
    // Masking with 0x7777 keeps the owner, user, group and other bits. Only owner and user read,
    // write and execute may be set, which is mode 0700.
    EXPECT_EQ(QFileInfo(QString::fromStdString(folder)).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser | QFileDevice::ExeUser);
    // The group and other bits are opened up, and preparing the folder again must clear them.
    QFile::setPermissions(QString::fromStdString(folder), QFileDevice::Permissions(0x7755));
    EXPECT_EQ(prepareUpdatesFolder(folder), "");
    EXPECT_FALSE(QFileInfo(QString::fromStdString(folder)).permissions() & QFileDevice::ReadOther);
    const std::string link = dir.path().toStdString() + "/link";
    QFile::link(QString::fromStdString(folder), QString::fromStdString(link));
    // A link to the folder is refused with a non-empty message.
    EXPECT_NE(prepareUpdatesFolder(link), "");
}

}  // namespace
