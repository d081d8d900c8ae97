/*
 * Exercises the now-playing service's handling of its companion through the simulated host and the
 * virtual clock. It covers the perl launch, what happens when the library is missing or the launch
 * fails, and how output bytes become applied lines. It also covers the restart count, which writes
 * reach the companion, the debug tracks that stand in for the companion, and how positions are
 * formatted. Each test starts the service itself, so nothing launches until `start()` is called.
 */
#include "NowPlayingFixtureSupport.h"

#include <QDir>
#include <QFile>

#include <climits>

using namespace vesk;
using namespace vesk::test;

namespace {
using CompanionTest = NowPlayingFixture;
}

// A second `start()` while the companion runs must not launch again, so the launch count stays at
// one.
TEST_F(CompanionTest, LaunchesPerlWithTheLoaderAndTheLibrary)
{
    service->start();
    ASSERT_EQ(host.launches().size(), 1u);
    const auto &launch = host.launches()[0];
    EXPECT_EQ(launch.program, "/usr/bin/perl");
    ASSERT_EQ(launch.arguments.size(), 4u);
    EXPECT_EQ(launch.arguments[0], "-MDynaLoader");
    EXPECT_EQ(launch.arguments[1], "-e");
    // The length is checked on its own so that a mismatch in the script shows first as a size
    // difference.
    EXPECT_EQ(launch.arguments[2].size(), 229u);
    EXPECT_EQ(launch.arguments[2],
              "my $h = DynaLoader::dl_load_file($ARGV[0], 0) or die DynaLoader::dl_error();\n"
              "my $s = DynaLoader::dl_find_symbol($h, \"vesk_main\") or die \"vesk_main not found\";\n"
              "DynaLoader::dl_install_xsub(\"main::vesk_main\", $s);\n"
              "main::vesk_main();");
    EXPECT_EQ(launch.arguments[3], "/usr/lib/vesk/TrackWatch.so");
    EXPECT_EQ(service->companionState(), NowPlayingService::CompanionState::running);
    service->start();  // already running
    EXPECT_EQ(host.launches().size(), 1u);
}

// Two failures are shown. A missing library stops before any launch and leaves the state disabled.
// A failed launch is attempted once, logged and given up.
TEST_F(CompanionTest, MissingLibraryAndFailedLaunchAreLoggedAndNotRetried)
{
    host.setOutcome(SimCompanionHost::Outcome::missing);
    service->start();
    EXPECT_TRUE(host.launches().empty());
    EXPECT_EQ(service->companionState(), NowPlayingService::CompanionState::disabled);
    ASSERT_FALSE(logged.lines.empty());
    EXPECT_NE(logged.lines.back().find("TrackWatch.so missing"), std::string::npos);

    host.setOutcome(SimCompanionHost::Outcome::fail);
    // A track is seeded so the test can show that a failed launch clears it.
    service->track = Track{"Old"};
    service->start();
    EXPECT_EQ(host.launches().size(), 1u);
    EXPECT_EQ(logged.lines.back().rfind("Vesk: failed to launch now-playing helper: ", 0), 0u);
    EXPECT_FALSE(service->track.peek());
    EXPECT_EQ(service->companionState(), NowPlayingService::CompanionState::givenUp);
    // Ten virtual seconds is well past the two-second restart delay, so no further launch proves
    // there is no retry.
    time.advance(10);
    EXPECT_EQ(host.launches().size(), 1u);
}

TEST_F(CompanionTest, LinesAreAppliedInOrderAndSplitLinesOnce)
{
    service->start();
    // Both lines arrive in one chunk and are split at each line feed, then applied in order.
    ASSERT_TRUE(host.emitOutput(QByteArray::fromStdString(playing("One") + "\n" + playing("Two") + "\n")));
    EXPECT_EQ(current().title, "One");  // "Two" waits for its artwork as a new track
    time.advance(0.7);
    EXPECT_EQ(current().title, "Two");
    // The third line carries artwork, so it commits at once rather than after the 0.7 s wait.
    const std::string third = playing("Three", ",\"artwork\":\"" + solid(Qt::red).toBase64().toStdString() + "\"");
    // The first 20 bytes hold no line feed, so nothing is applied until the rest arrives.
    ASSERT_TRUE(host.emitOutput(QByteArray::fromStdString(third.substr(0, 20))));
    EXPECT_EQ(current().title, "Two");
    ASSERT_TRUE(host.emitOutput(QByteArray::fromStdString(third.substr(20) + "\n")));
    EXPECT_EQ(current().title, "Three");
    // Three versions, one per track: the line that arrived in two chunks was applied once, not
    // twice.
    EXPECT_EQ(service->trackVersion.peek(), 3);
}

TEST_F(CompanionTest, BadLinesAreDroppedAndChangeNothing)
{
    service->start();
    line(playing("One"));
    // The version after one good line is the baseline that every dropped line must leave
    // unchanged.
    const int versions = service->trackVersion.peek();
    // The dropped lines are a wrong type for `title`, a top-level array, text that isn't JSON, an
    // empty line, invalid UTF-8, deeply nested arrays and a non-integer shuffle.
    line("{\"title\":5}");
    line("[1,2]");
    line("not json");
    line("");
    line("{\"title\":\"\xff\xfe\"}");
    line(std::string(70, '[') + std::string(70, ']'));
    line("{\"title\":\"One\",\"shuffle\":2.5}");
    EXPECT_EQ(current().title, "One");
    EXPECT_EQ(service->trackVersion.peek(), versions);
    // An object marked empty is not dropped but clears the track.
    line("{\"empty\":true}");
    EXPECT_FALSE(service->track.peek());
}

TEST_F(CompanionTest, AnOverlongLineIsDroppedUpToItsLineFeed)
{
    service->start();
    // Ten bytes over the limit, so the line is discarded.
    const QByteArray huge(int(NowPlayingService::maxLineBytes) + 10, 'x');
    ASSERT_TRUE(host.emitOutput("{\"title\":\"" + huge));
    // A chunk with no line feed still belongs to the overlong line and is discarded with it.
    ASSERT_TRUE(host.emitOutput("still the same line"));
    // The closing `"}` ends the dropped line, and the next line is parsed normally.
    ASSERT_TRUE(host.emitOutput(QByteArray("\"}\n") + QByteArray::fromStdString(playing("After") + "\n")));
    ASSERT_TRUE(service->track.peek());
    EXPECT_EQ(current().title, "After");
}

// Each exit schedules a relaunch exactly 2.0 s later. At 1.99 s the count is unchanged, and 0.01 s
// more adds one launch. Five relaunches are allowed; the sixth exit gives up and clears the track.
TEST_F(CompanionTest, FiveRestartsInARowThenGivesUp)
{
    service->start();
    line(playing("One"));
    for (int exit = 1; exit <= 5; ++exit) {
        ASSERT_TRUE(host.exit());
        EXPECT_EQ(service->companionState(), NowPlayingService::CompanionState::restarting);
        time.advance(1.99);
        EXPECT_EQ(host.launches().size(), size_t(exit));
        time.advance(0.01);
        EXPECT_EQ(host.launches().size(), size_t(exit + 1));
    }
    EXPECT_EQ(service->restarts(), 5);
    EXPECT_TRUE(service->track.peek());
    ASSERT_TRUE(host.exit());
    EXPECT_EQ(service->companionState(), NowPlayingService::CompanionState::givenUp);
    EXPECT_FALSE(service->track.peek());
    time.advance(10);
    EXPECT_EQ(host.launches().size(), 6u);
}

// Four exits with relaunches bring the count to 4, and one applied report returns it to 0.
TEST_F(CompanionTest, AnAppliedReportBetweenExitsResetsTheCount)
{
    service->start();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(host.exit());
        time.advance(2.0);
    }
    EXPECT_EQ(service->restarts(), 4);
    line(playing("One"));
    EXPECT_EQ(service->restarts(), 0);
}

// Only the write made while the companion runs is recorded. The one before start and the one after
// its exit are both lost.
TEST_F(CompanionTest, WritesOnlyReachARunningCompanion)
{
    service->write("cmd 2");
    service->start();
    service->write("cmd 2");
    ASSERT_TRUE(host.exit());
    service->write("cmd 4");
    EXPECT_EQ(host.writes(), std::vector<std::string>{"cmd 2"});
}

// With `VESK_DEBUG_MEDIA` set to a directory holding tracks.json, the service launches nothing and
// steps through those three tracks instead. Indexes wrap, so -1 picks the last track and 3 picks
// the first.
TEST_F(CompanionTest, DebugTracksReplaceTheCompanionAndWrap)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("tracks.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"title":"A","duration":100},{"title":"B"},{"title":"C"}])");
    file.close();
    ScopedEnv env("VESK_DEBUG_MEDIA", dir.path().toStdString());
    service->start();
    EXPECT_TRUE(host.launches().empty());
    EXPECT_EQ(service->companionState(), NowPlayingService::CompanionState::debug);
    EXPECT_FALSE(service->track.peek());
    service->playDebugTrack(-1);
    EXPECT_EQ(current().title, "C");
    EXPECT_TRUE(current().isPlaying);
    service->playDebugTrack(3);
    EXPECT_EQ(service->debugIndex(), 0);
    service->playDebugTrack(LLONG_MIN);  // wraps in 64 bits: -9223372036854775808 mod 3 = -2
    // The negative remainder -2 plus the three tracks gives index 1.
    EXPECT_EQ(service->debugIndex(), 1);
    // The next-track command moves the debug index from 1 to 2.
    service->send(MediaCommand::nextTrack);
    EXPECT_EQ(service->debugIndex(), 2);
    time.advance(1);
    // Play/pause inverts once, also through togglePlayPause.
    service->togglePlayPause();
    EXPECT_FALSE(current().isPlaying);
    service->togglePlayPause();
    EXPECT_TRUE(current().isPlaying);
}

// A directory without tracks.json is logged with its path. A file whose only entry has a
// non-string title yields no tracks, and this start logs exactly one line.
TEST_F(CompanionTest, MissingOrEmptyDebugTracksAreLogged)
{
    QTemporaryDir dir;
    ScopedEnv env("VESK_DEBUG_MEDIA", dir.path().toStdString());
    service->start();
    EXPECT_TRUE(host.launches().empty());
    ASSERT_FALSE(logged.lines.empty());
    EXPECT_EQ(logged.lines.back(), "Vesk: no debug tracks in " + dir.path().toStdString());
    QFile file(dir.filePath(QStringLiteral("tracks.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"title":3}])");
    file.close();
    logged.lines.clear();
    service->start();
    EXPECT_EQ(logged.lines.size(), 1u);
    EXPECT_FALSE(service->hasDebugTracks());
}

// Whole numbers keep a ".0", very large values use an exponent, and 1/3 parses back to the same
// double.
TEST_F(CompanionTest, PositionsAreShortestRoundTripWithAPoint)
{
    EXPECT_EQ(NowPlayingService::formatPosition(30), "30.0");
    EXPECT_EQ(NowPlayingService::formatPosition(30.5), "30.5");
    EXPECT_EQ(NowPlayingService::formatPosition(0.1), "0.1");
    EXPECT_EQ(NowPlayingService::formatPosition(1e21), "1e+21");
    EXPECT_EQ(std::stod(NowPlayingService::formatPosition(1.0 / 3)), 1.0 / 3);
}
