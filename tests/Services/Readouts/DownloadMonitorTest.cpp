/*
 * Tests DownloadMonitor against a simulated file-progress source and virtual time. The fixture
 * wires `onProgress` and `onEnd` to vectors and starts the monitor. `files.start` and `files.end`
 * publish or end a named progress, and `time.flush` or `time.advance` run the monitor's queued
 * work and timer. The reported fraction is total completed over total size across every taken
 * download, and `onEnd` fires only when the last one ends.
 */
#include "Base/VirtualTime.h"
#include "Platform/sim/SimFileProgress.h"
#include "Services/Readouts/DownloadMonitor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;

namespace {

// Builds a progress with a known size. The kind defaults to downloading, and a null kind can be
// passed to test an untyped progress.
FileProgress sized(int64_t total, int64_t completed, std::optional<std::string> kind = FileProgress::downloading)
{
    FileProgress progress;
    progress.total = total;
    progress.completed = completed;
    progress.indeterminate = false;
    progress.kind = std::move(kind);
    return progress;
}

class DownloadMonitorTest : public ::testing::Test {
protected:
    DownloadMonitorTest()
    {
        monitor.onProgress = [this](std::optional<double> fraction) { reports.push_back(fraction); };
        monitor.onEnd = [this](bool completed) { ends.push_back(completed); };
        monitor.start();
    }
    VirtualTime time;
    SimFileProgress files;
    // `monitor` is declared after `files`, which it is bound to, so it is built after `files` and
    // destroyed before it.
    DownloadMonitor monitor{files};
    std::vector<std::optional<double>> reports;
    std::vector<bool> ends;
};

}  // namespace

TEST_F(DownloadMonitorTest, FractionsAddUpOverEveryRunningDownload)
{
    files.start("a", sized(100, 25));
    time.flush();
    EXPECT_EQ(reports.back(), 0.25);
    files.start("b", sized(300, 0));
    time.flush();
    // 25 / (100 + 300) = 0.0625.
    EXPECT_EQ(reports.back(), 0.0625);
    files.running("a")->completed = 100;
    // `completed` is changed in place with no event. Only the monitor's timer re-reading within
    // 0.5 picks up 100 / 400 = 0.25.
    time.advance(0.5);  // the timer re-reads: progress is not observed
    EXPECT_EQ(reports.back(), 0.25);
}

TEST_F(DownloadMonitorTest, AboveItsTotalReadsOneAndOneUnknownSizeMakesAllUnknown)
{
    files.start("a", sized(100, 250));
    time.flush();
    // 250 of 100 is clamped to 1.0.
    EXPECT_EQ(reports.back(), 1.0);
    FileProgress unknown;
    unknown.kind = FileProgress::downloading;
    files.start("b", unknown);
    time.flush();
    EXPECT_EQ(reports.back(), std::nullopt);
    files.start("c", sized(0, 0));
    files.end("b", false);
    time.flush();
    // After `b` ends, `c`'s total of 0 still leaves the fraction unknown.
    EXPECT_EQ(reports.back(), std::nullopt) << "a total of 0 is not a known size either";
}

TEST_F(DownloadMonitorTest, TheLastEndSaysWhetherItCompleted)
{
    files.start("a", sized(10, 1));
    files.start("b", sized(10, 1));
    time.flush();
    files.end("a", true);
    time.flush();
    EXPECT_TRUE(ends.empty()) << "the first of two ends: a report only";
    // Only `b` is left, at 1 of 10.
    EXPECT_EQ(reports.back(), 0.1);
    files.end("b", true);
    time.flush();
    // The flag passed to `files.end` comes out inverted in `onEnd`: `true` gives `false` here, and
    // `false` for `c` gives `true` below.
    EXPECT_EQ(ends, std::vector<bool>{false});
    files.start("c", sized(10, 1));
    files.end("c", false);
    time.flush();
    EXPECT_EQ(ends, (std::vector<bool>{false, true}));
    const size_t count = reports.size();
    // Once nothing runs, no report comes even after 5 time units.
    time.advance(5);
    EXPECT_EQ(reports.size(), count) << "idle: no timer";
}

TEST_F(DownloadMonitorTest, StoppingForgetsEverythingWithoutAnEnd)
{
    files.start("a", sized(10, 1));
    time.flush();
    monitor.stop();
    EXPECT_EQ(monitor.activeCount(), 0u);
    files.end("a", false);
    time.flush();
    EXPECT_TRUE(ends.empty());
    files.start("b", sized(10, 1));  // published while stopped
    monitor.start();
    files.end("b", false);
    time.flush();
    // `start` does not take a download that was published before it, so that download's end is not
    // reported either.
    EXPECT_TRUE(ends.empty()) << "never taken, so its end is ignored";
}

TEST_F(DownloadMonitorTest, OtherKindsAreIgnoredAtBothEndsAndNoKindIsTaken)
{
    files.start("copy", sized(10, 5, "copying"));
    time.flush();
    EXPECT_TRUE(reports.empty());
    files.end("copy", false);
    time.flush();
    EXPECT_TRUE(ends.empty());
    files.start("plain", sized(10, 5, std::nullopt));
    time.flush();
    // A progress with no kind counts: 5 / 10 = 0.5.
    EXPECT_EQ(reports.back(), 0.5);
}

TEST_F(DownloadMonitorTest, NoFolderMeansStoppedUntilTheNextStart)
{
    monitor.stop();
    files.folder.reset();
    // With no folder, `start` does not subscribe. A later `start` with a folder does.
    monitor.start();
    EXPECT_FALSE(monitor.isSubscribed());
    files.folder = "/home/user/Downloads";
    monitor.start();
    EXPECT_TRUE(monitor.isSubscribed());
}

TEST(DownloadFractionTest, CountsBeyondSixtyFourBitsDoNotWrap)
{
    auto huge = std::make_shared<FileProgress>(sized(INT64_MAX, INT64_MAX));
    // INT64_MAX added twice would overflow `int64_t`, yet the fraction still reads 1.0.
    EXPECT_EQ(DownloadMonitor::fraction({huge, huge}), 1.0);
}
