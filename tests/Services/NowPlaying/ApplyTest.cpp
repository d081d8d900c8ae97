/*
 * Tests how the now-playing service turns companion report lines into its shown track. It checks
 * when a new track is committed and announced, how long it waits for artwork, and when shown
 * position, playing state, modes and artwork are kept or cleared. Each test feeds lines through
 * the fixture's line helper and moves virtual time with time.advance, so the settle, grace and
 * refresh timers fire exactly when a test says. Assertions read values with peek and their version
 * counters. The last tests swap in a worker that holds each decode until the test runs it, in any
 * order.
 */
#include "NowPlayingFixtureSupport.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Starts the service in its constructor, so every test begins with a running service whose
// new-track callbacks are counted in announced.
class ApplyTest : public NowPlayingFixture {
protected:
    ApplyTest()
    {
        // Installed before start, so every announcement the service makes from then on is counted.
        service->onNewTrack = [this] { ++announced; };
        service->start();
    }
    // Builds an extra JSON field for playing(): the base64 of a solid image from the fixture's
    // solid helper, with its leading comma.
    std::string art(QColor colour) const { return ",\"artwork\":\"" + solid(colour).toBase64().toStdString() + "\""; }
    int announced = 0;
};

}  // namespace

TEST_F(ApplyTest, TheFirstReportIsNotAnnouncedALaterNewTrackIsOnce)
{
    // The first report after start is shown at once without waiting for artwork, and it is not
    // announced.
    line(playing("One"));
    EXPECT_EQ(current().title, "One");
    EXPECT_EQ(announced, 0);
    // This report carries artwork, so it commits at once instead of waiting out the settle delay.
    // Its pure red gives the brightened accent "#FF3333".
    line(playing("Two", art(Qt::red)));
    EXPECT_EQ(current().title, "Two");
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(service->artwork.peek());
    EXPECT_EQ(service->accent.peek().name(QColor::HexRgb).toUpper(), "#FF3333");
}

TEST_F(ApplyTest, ANewTrackWaitsForItsArtworkAtMostSettleDelay)
{
    line(playing("One", art(Qt::blue)));
    const int artworkVersion = service->artworkVersion.peek();
    // No artwork yet, so "Two" is held. Its artwork arrives 0.5 s later, inside the 0.7 s window,
    // and the track commits then with one artwork version step.
    line(playing("Two"));
    time.advance(0.5);
    line(playing("Two", art(Qt::red)));
    EXPECT_EQ(current().title, "Two");
    EXPECT_EQ(service->artworkVersion.peek(), artworkVersion + 1);
    time.advance(1);
    EXPECT_EQ(service->trackVersion.peek(), 2);  // committed once

    // Without artwork: committed 0.7 s after the first report, the old artwork cleared.
    line(playing("Three"));
    // At 0.69 s "Two" is still shown; at 0.71 s "Three" commits with no artwork and the accent
    // falls back to white.
    time.advance(0.69);
    EXPECT_EQ(current().title, "Two");
    time.advance(0.02);
    EXPECT_EQ(current().title, "Three");
    EXPECT_FALSE(service->artwork.peek());
    EXPECT_EQ(service->accent.peek(), QColor(Qt::white));
}

TEST_F(ApplyTest, ArtworkSameKeepsTheArtworkOfANewTrack)
{
    line(playing("One", art(Qt::blue)));
    // artworkSame counts as artwork that is present, so after the settle delay the previous
    // track's image stays.
    line(playing("Two", ",\"artworkSame\":true"));
    time.advance(0.7);
    EXPECT_EQ(current().title, "Two");
    EXPECT_TRUE(service->artwork.peek());
}

TEST_F(ApplyTest, OnlyTheLastOfQuickSwitchesIsCommittedFromTheFirst)
{
    // A at 0 s, B at 0.3 s and C at 0.6 s. The window runs from A's report, so C commits at 0.7 s,
    // not 0.7 s after its own report. Only One and C bump titleVersion.
    line(playing("One"));
    line(playing("A"));
    time.advance(0.3);
    line(playing("B"));
    time.advance(0.3);
    line(playing("C"));
    time.advance(0.1);
    EXPECT_EQ(current().title, "C");
    EXPECT_EQ(service->titleVersion.peek(), 2);
}

TEST_F(ApplyTest, SmallPositionJumpsKeepTheShownPosition)
{
    // The first report's projected position after 1 s is 11. A report of 12 is 1 s off and is
    // ignored, keeping elapsed and timestamp. 13.01 is 2.01 s off and replaces them.
    line(playing("One"));
    const Track first = current();
    time.advance(1);
    const double t = time.wallNow();
    line("{\"title\":\"One\",\"artist\":\"A\",\"duration\":200,\"elapsed\":12,\"rate\":1,\"playing\":true,\"timestamp\":"
         + std::to_string(t) + "}");  // shown 11, reported 12
    EXPECT_EQ(current().elapsed, first.elapsed);
    EXPECT_EQ(current().timestamp, first.timestamp);
    line("{\"title\":\"One\",\"artist\":\"A\",\"duration\":200,\"elapsed\":13.01,\"rate\":1,\"playing\":true,\"timestamp\":"
         + std::to_string(t) + "}");  // 2 s off
    EXPECT_EQ(current().elapsed, 13.01);
}

TEST_F(ApplyTest, AFirstArtistMakesItTheSameTrack)
{
    // A later report of the same title that only adds an artist updates the artist in place; the
    // title version stays at 1, so this is not a new track.
    line("{\"title\":\"One\",\"playing\":true}");
    const int artistVersion = service->artistVersion.peek();
    line("{\"title\":\"One\",\"artist\":\"Someone\",\"playing\":true}");
    EXPECT_EQ(current().artist, "Someone");
    EXPECT_EQ(service->artistVersion.peek(), artistVersion + 1);
    EXPECT_EQ(service->titleVersion.peek(), 1);
}

TEST_F(ApplyTest, PlayingIsDecidedByRateFlagAndSampleAge)
{
    const double t = time.wallNow();
    // A sample 1 s old with rate 1 counts as playing. One 3 s old does not, nor does rate 0 even
    // with the playing flag set. The advances let the later artwork-less reports commit.
    line("{\"title\":\"One\",\"rate\":1,\"timestamp\":" + std::to_string(t - 1) + "}");
    EXPECT_TRUE(current().isPlaying);
    service->clearEverything();
    line("{\"title\":\"Two\",\"rate\":1,\"timestamp\":" + std::to_string(t - 3) + "}");
    time.advance(0.7);
    EXPECT_FALSE(current().isPlaying);
    service->clearEverything();
    line("{\"title\":\"Three\",\"rate\":0,\"playing\":true}");
    time.advance(0.7);
    EXPECT_FALSE(current().isPlaying);
}

TEST_F(ApplyTest, AnAmbiguousReportAsksAgainOnce)
{
    line(playing("One"));
    // Rate 1 with playing false is contradictory. A second such report 1 s later leads to one
    // "refresh now" exactly 1.5 s after it, and no more after a further 5 s.
    line("{\"title\":\"One\",\"artist\":\"A\",\"rate\":1,\"playing\":false}");
    time.advance(1);
    line("{\"title\":\"One\",\"artist\":\"A\",\"rate\":1,\"playing\":false}");
    time.advance(1.49);
    EXPECT_TRUE(host.writes().empty());
    time.advance(0.01);
    EXPECT_EQ(host.writes(), std::vector<std::string>{"refresh now"});
    time.advance(5);
    EXPECT_EQ(host.writes().size(), 1u);
}

TEST_F(ApplyTest, ArtworkThatStaysAwayIsClearedAfterGraceAndACancelledClearBlocksNewOnes)
{
    line(playing("One", art(Qt::blue)));
    line(playing("One"));  // no artwork: a clear in 1.5 s
    time.advance(1.0);
    line(playing("One", ",\"artworkSame\":true"));  // cancels it; the field stays taken
    line(playing("One"));
    time.advance(5);
    EXPECT_TRUE(service->artwork.peek());
    // A commit resets the field: the next track's missing artwork is cleared again.
    line(playing("Two", art(Qt::red)));
    const int versions = service->artworkVersion.peek();
    line(playing("Two"));
    // The clear falls due 1.5 s after the artwork-less report and bumps artworkVersion exactly
    // once.
    time.advance(1.5);
    EXPECT_FALSE(service->artwork.peek());
    EXPECT_EQ(service->artworkVersion.peek(), versions + 1);
}

TEST_F(ApplyTest, UndecodableBase64KeepsTheArtworkAndNonImagesChangeNothing)
{
    line(playing("One", art(Qt::blue)));
    const auto shown = service->artwork.peek();
    // "***" is not base64, and the next value decodes to bytes that are no image. Neither replaces
    // the shown artwork, even after 3 s, past the grace period.
    line(playing("One", ",\"artwork\":\"***\""));
    line(playing("One", ",\"artwork\":\"" + QByteArray("not an image").toBase64().toStdString() + "\""));
    time.advance(3);
    EXPECT_EQ(service->artwork.peek(), shown);
}

TEST_F(ApplyTest, NothingPlayingClearsTheTrackAndArtwork)
{
    line(playing("One", art(Qt::blue)));
    const int versions = service->trackVersion.peek();
    // An empty report clears the track and artwork at once, with no settle wait, in one
    // trackVersion step.
    line("{\"empty\":true}");
    EXPECT_FALSE(service->track.peek());
    EXPECT_FALSE(service->artwork.peek());
    EXPECT_EQ(service->trackVersion.peek(), versions + 1);
}

TEST_F(ApplyTest, ScriptedPlayersShuffleAndRepeatAreNotTakenFromTheCompanion)
{
    line(playing("One", ",\"bundleID\":\"music\",\"shuffle\":3,\"repeat\":3"));
    EXPECT_EQ(current().shuffleMode, 3);
    // Marks this player as scripted. From here its shuffle and repeat fields from the companion
    // are ignored and the previous track's modes carry over.
    UserDefaults::standard().set(NowPlayingService::scriptedSetting(ScriptedPlayer::music), true);
    line(playing("Two", ",\"bundleID\":\"music\",\"shuffle\":1,\"repeat\":1" + art(Qt::red)));
    EXPECT_EQ(current().title, "Two");
    EXPECT_EQ(current().shuffleMode, 3);  // inherited, not the companion's 1
    EXPECT_EQ(current().repeatMode, 3);
}

TEST_F(ApplyTest, AnotherPlayerNeverShowsTheLastPlayersShuffleAndRepeat)
{
    // After 1 s the first player's own modes are shown.
    line(playing("One", ",\"bundleID\":\"vlc\",\"shuffle\":3,\"repeat\":3"));
    time.advance(1.0);
    EXPECT_EQ(current().shuffleMode, 3);
    // Another player that publishes neither, with the same track and then another: unknown, not
    // VLC's.
    line(playing("One", ",\"bundleID\":\"audacious\""));
    time.advance(1.0);
    EXPECT_EQ(current().shuffleMode, std::nullopt);
    EXPECT_EQ(current().repeatMode, std::nullopt);
    line(playing("Two", ",\"bundleID\":\"audacious\"" + art(Qt::red)));
    time.advance(1.0);
    ASSERT_EQ(current().title, "Two");
    EXPECT_EQ(current().shuffleMode, std::nullopt);
    EXPECT_EQ(current().repeatMode, std::nullopt);
    // One player's own modes stay from one of its reports to the next.
    line(playing("Three", ",\"bundleID\":\"mpv\",\"shuffle\":3" + art(Qt::blue)));
    time.advance(1.0);
    line(playing("Four", ",\"bundleID\":\"mpv\"" + art(Qt::green)));
    time.advance(1.0);
    ASSERT_EQ(current().title, "Four");
    EXPECT_EQ(current().shuffleMode, 3);
}

TEST_F(ApplyTest, ChangesOnlyNotifyWhenTheTrackDiffers)
{
    int notified = 0;
    // The observer counts changes to track. shouldNotifyObservers is false from nothing to nothing
    // and true from nothing to a track. An identical repeat report adds no call.
    auto connection = service->track.observe([&] { ++notified; });
    EXPECT_FALSE(NowPlayingService::shouldNotifyObservers(std::nullopt, std::nullopt));
    EXPECT_TRUE(NowPlayingService::shouldNotifyObservers(std::nullopt, Track{"A"}));
    line(playing("One"));
    EXPECT_EQ(notified, 1);
    line(playing("One"));  // a repeated report of the same state
    EXPECT_EQ(notified, 1);
}

namespace {

// A worker that holds its jobs until the test runs them, as threads that finish in any order.
class HeldWorker {
public:
    // Returns a worker function that queues each job instead of running it.
    std::function<void(BackgroundJob)> worker()
    {
        return [this](BackgroundJob job) { jobs.push_back(std::move(job)); };
    }
    // Runs the job at index and then its returned continuation, if any. Jobs stay in the vector,
    // so indexes remain stable across runs.
    void run(size_t index)
    {
        auto then = jobs.at(index)();
        if (then)
            then();
    }
    std::vector<BackgroundJob> jobs;
};

}  // namespace

TEST_F(ApplyTest, ArtworkIsDecodedByTheWorkerAndTheNewestTrackWins)
{
    HeldWorker held;
    // From here decodes wait in held.jobs until the test runs them.
    service->useWorker(held.worker());
    line(playing("One", art(Qt::blue)));
    // Nothing decoded in place: the first track waits for its artwork.
    ASSERT_EQ(held.jobs.size(), 1u);
    EXPECT_FALSE(service->track.peek());
    line(playing("One", art(Qt::blue)));  // the same report again starts no second decode
    EXPECT_EQ(held.jobs.size(), 1u);
    held.run(0);
    EXPECT_EQ(current().title, "One");
    // Blue raised the same way as red gives "#3333FF".
    EXPECT_EQ(service->accent.peek().name(QColor::HexRgb).toUpper(), "#3333FF");

    // Two newer tracks, each with its artwork; their decodes end in the wrong order.
    line(playing("Two", art(Qt::red)));
    line(playing("Three", art(Qt::green)));
    ASSERT_EQ(held.jobs.size(), 3u);
    EXPECT_EQ(current().title, "One");
    // Running Three's decode first commits Three. Two's late result is dropped because a newer
    // track won.
    held.run(2);
    EXPECT_EQ(current().title, "Three");
    const auto shown = service->artwork.peek();
    held.run(1);  // the older decode comes last and changes nothing
    EXPECT_EQ(current().title, "Three");
    EXPECT_EQ(service->artwork.peek(), shown);
    // One was the first report and Two never committed, so only Three was announced.
    EXPECT_EQ(announced, 1);
}

TEST_F(ApplyTest, ATrackThatStopsWhileItsArtworkDecodesIsNeverShown)
{
    HeldWorker held;
    service->useWorker(held.worker());
    line(playing("One", art(Qt::blue)));
    // The track stops before its artwork decode finishes; running the decode afterwards must show
    // neither track nor artwork.
    line("{\"empty\":true}");
    held.run(0);
    EXPECT_FALSE(service->track.peek());
    EXPECT_FALSE(service->artwork.peek());
}
