/*
 * Tests how NowPlayingService chooses its track source. In automatic mode it uses lines from the
 * companion, fed in through line(); when the audioSource setting names a player, it reads that
 * pinned player directly over the bus. Changing the setting drives the switch, and announcements
 * from the pinned player trigger rereads. Results are published through the track, artwork and
 * artworkVersion observables. Further tests cover artwork fetches racing newer reads and the
 * cached explicit-track lookup.
 */
#include "NowPlayingFixtureSupport.h"
#include "Model/Defaults.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class SourceTest : public NowPlayingFixture {
protected:
    // Starting the service here means every test begins with it running and following setting
    // changes.
    SourceTest() { service->start(); }
    // Work run by one flush can queue more, so a single flush may leave later steps pending; four
    // rounds cover the chains these tests start.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            time.flush();
    }
};

}  // namespace

TEST_F(SourceTest, OtherSettingsLeaveTheSourceAlone)
{
    line(playing("One"));
    // An unrelated setting must neither clear the track nor write to the companion nor touch the
    // bus.
    UserDefaults::standard().set(settings::hudDuration, 3.0);
    settle();
    EXPECT_TRUE(service->track.peek());
    EXPECT_TRUE(host.writes().empty());
    EXPECT_TRUE(bus.calls().empty());
}

TEST_F(SourceTest, PinningReadsThePlayerAndIgnoresTheCompanion)
{
    setPlayer(spotifyBus, QStringLiteral("Pinned"));
    UserDefaults::standard().set(settings::audioSource, "spotify");
    // Pinning a player also turns on that player's scripted setting.
    EXPECT_TRUE(UserDefaults::standard().value(NowPlayingService::scriptedSetting(ScriptedPlayer::spotify)));
    settle();
    ASSERT_TRUE(service->track.peek());
    EXPECT_EQ(current().title, "Pinned");
    EXPECT_EQ(current().artist, "One, Two");
    EXPECT_EQ(current().duration, 200);
    EXPECT_EQ(current().elapsed, 30);
    // The player reports shuffling, and it surfaces here as shuffleMode 3.
    EXPECT_EQ(current().shuffleMode, 3);
    EXPECT_EQ(current().repeatMode, 2);
    EXPECT_EQ(current().bundleID, "spotify");
    EXPECT_FALSE(current().isLiked);
    EXPECT_EQ(service->pinnedPlayer(), ScriptedPlayer::spotify);
    // The companion exits three times, and each advance passes the restart wait, so restarts
    // reaches 3.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(host.exit());
        time.advance(2.01);
    }
    // While pinned, a companion line is dropped, and the restart count is left as it was.
    line(playing("Companion"));
    EXPECT_EQ(current().title, "Pinned");
    EXPECT_EQ(service->restarts(), 3);  // ignored lines reset nothing
}

TEST_F(SourceTest, BackToAutomaticClearsAndAsksTheCompanionOnce)
{
    setPlayer(musicBus, QStringLiteral("Music"));
    UserDefaults::standard().set(settings::audioSource, "music");
    settle();
    ASSERT_TRUE(service->track.peek());
    EXPECT_EQ(current().bundleID, "music");
    UserDefaults::standard().set(settings::audioSource, "automatic");
    // Switching back clears the track at once and sends exactly one refresh request to the
    // companion.
    EXPECT_FALSE(service->track.peek());
    EXPECT_EQ(host.writes(), std::vector<std::string>{"refresh now"});
    // A non-string value counts as automatic, and because the source is already automatic nothing
    // more is written.
    UserDefaults::standard().set(settings::audioSource.key, 7);  // not a string: automatic, unchanged
    EXPECT_EQ(host.writes().size(), 1u);
}

TEST_F(SourceTest, APlayerThatIsNotRunningIsNeverAskedAndReadsAsNothing)
{
    line(playing("One"));
    // The player is on the bus but not running, so pinning makes no call, and the track from the
    // companion line is cleared rather than kept.
    bus.player(spotifyBus).running = false;
    UserDefaults::standard().set(settings::audioSource, "spotify");
    settle();
    EXPECT_FALSE(service->track.peek());
    EXPECT_TRUE(bus.calls().empty());
}

TEST_F(SourceTest, NotificationsOfTheOtherPlayerDoNothingWhilePinned)
{
    setPlayer(spotifyBus, QStringLiteral("Pinned"));
    setPlayer(musicBus, QStringLiteral("Music"));
    UserDefaults::standard().set(settings::audioSource, "spotify");
    settle();
    const size_t calls = bus.calls().size();
    // While spotify is pinned, an announcement from music makes no call, and one from spotify
    // makes exactly one more.
    bus.announce(musicBus, {{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}});
    settle();
    EXPECT_EQ(bus.calls().size(), calls);
    bus.announce(spotifyBus, {{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}});
    settle();
    EXPECT_EQ(bus.calls().size(), calls + 1);
}

TEST_F(SourceTest, ThePinnedTracksArtworkIsFetchedOncePerTrack)
{
    // The artwork answers after 0.5 s, so the second read in settle begins before the first fetch
    // ends and fetches again, giving two requests.
    setPlayer(spotifyBus, QStringLiteral("Pinned"), QStringLiteral("Playing"), QStringLiteral("https://art.test/1"));
    web.serve(QStringLiteral("https://art.test/1"), solid(Qt::red), 0.5);
    UserDefaults::standard().set(settings::audioSource, "spotify");
    settle();
    // A second read before the fetch has finished fetches again.
    bus.announce(spotifyBus, {});
    settle();
    EXPECT_EQ(web.requests().size(), 2u);
    // Once the fetches are done, another read of the same track reuses the artwork: no request is
    // made and artworkVersion stays the same.
    time.advance(0.6);
    ASSERT_TRUE(service->artwork.peek());
    const int versions = service->artworkVersion.peek();
    bus.announce(spotifyBus, {});
    settle();
    EXPECT_EQ(web.requests().size(), 2u);
    EXPECT_TRUE(service->artwork.peek());
    EXPECT_EQ(service->artworkVersion.peek(), versions);
}

TEST_F(SourceTest, AStaleReadNeverRepublishesAnOlderTrack)
{
    setPlayer(spotifyBus, QStringLiteral("Old"), QStringLiteral("Playing"), QStringLiteral("https://art.test/old"));
    // The old artwork takes 3 s, while the New track has none and is published once 0.7 s have
    // passed.
    web.serve(QStringLiteral("https://art.test/old"), solid(Qt::red), 3.0);
    UserDefaults::standard().set(settings::audioSource, "spotify");
    settle();
    setPlayer(spotifyBus, QStringLiteral("New"));  // no artwork: applied at once
    bus.announce(spotifyBus, {});
    settle();
    time.advance(0.7);
    ASSERT_TRUE(service->track.peek());
    EXPECT_EQ(current().title, "New");
    // When the slow old fetch finally ends, it brings back neither Old nor its artwork.
    time.advance(3.0);  // the old fetch ends now
    EXPECT_EQ(current().title, "New");
    EXPECT_FALSE(service->artwork.peek());
}

TEST_F(SourceTest, ScriptedDetailsComeFromThePlayerOnceScripted)
{
    setPlayer(spotifyBus, QStringLiteral("One"));
    line(playing("One", ",\"bundleID\":\"spotify\""));
    settle();
    // Until spotifyScriptingUsed is set, a companion line naming spotify does not lead to a GetAll
    // read of the player.
    EXPECT_EQ(callCount(QStringLiteral("GetAll")), 0);  // never scripted yet
    UserDefaults::standard().set(NowPlayingService::spotifyScriptingUsed, true);
    // With the flag set, a spotify announcement makes the service read the player, so shuffle and
    // repeat come from the player.
    bus.announce(spotifyBus, {{QStringLiteral("Shuffle"), true}});
    settle();
    EXPECT_EQ(current().shuffleMode, 3);
    EXPECT_EQ(current().repeatMode, 2);
}

TEST_F(SourceTest, SpotifysAnnouncementMarksAnExplicitTrack)
{
    setPlayer(spotifyBus, QStringLiteral("One"));
    // The served URL is the lookup the service makes: /embed/track/ plus the id abc123, cut from
    // the object path in the announced metadata.
    web.serve(QStringLiteral("http://web.test/embed/track/abc123"), QByteArray("{\"isExplicit\":true}"));
    line(playing("One", ",\"bundleID\":\"com.spotify.client\""));
    bus.announce(spotifyBus, {{QStringLiteral("Metadata"),
                               QVariantMap{{QStringLiteral("mpris:trackid"),
                                            QVariant::fromValue(QDBusObjectPath("/com/spotify/track/abc123"))},
                                           {QStringLiteral("xesam:title"), QStringLiteral("One")}}}});
    settle();
    EXPECT_TRUE(current().isExplicit);
    ASSERT_FALSE(web.requests().empty());
    // The lookup sends a fixed user-agent as its first header and uses an 8 s timeout.
    EXPECT_EQ(web.requests()[0].headers.at(0).second.left(25), "Mozilla/5.0 (Macintosh) A");
    EXPECT_EQ(web.requests()[0].timeout, 8.0);
    // Once explicit, nothing is asked again.
    const size_t requests = web.requests().size();
    // Once the track is marked explicit, later metadata announcements send no further lookup.
    bus.announce(spotifyBus, {{QStringLiteral("Metadata"), QVariantMap{}}});
    settle();
    EXPECT_EQ(web.requests().size(), requests);
}

TEST_F(SourceTest, ExplicitAnswersAreCachedOnlyWithTheMarker)
{
    int answers = 0, yes = 0;
    // Counts every callback, and counts separately those that said explicit.
    auto count = [&](bool explicitTrack) { ++answers, yes += explicitTrack; };
    web.serve(QStringLiteral("http://web.test/embed/track/abc"), QByteArray("x \"isExplicit\":false"));
    web.serve(QStringLiteral("http://web.test/embed/track/def"), QByteArray("no marker"));
    // The marker comes after 4 MiB of padding, and yes stays 0, so this body is never counted as
    // explicit.
    web.serve(QStringLiteral("http://web.test/embed/track/big"),
              QByteArray(4 * 1024 * 1024, ' ') + "\"isExplicit\":true");
    // The spotify:track: prefix is stripped, so this call and the later plain abc share one cache
    // entry. The hyphenated id and the empty id send no request.
    scripted::isExplicit("http://web.test", "spotify:track:abc", count);
    scripted::isExplicit("http://web.test", "def", count);
    scripted::isExplicit("http://web.test", "big", count);
    scripted::isExplicit("http://web.test", "has-hyphen", count);
    scripted::isExplicit("http://web.test", "spotify:track:", count);
    time.flush();
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(web.requests().size(), 3u);
    // Only abc's body had the marker, so only it was cached; def and big are fetched again, giving
    // 5 requests.
    scripted::isExplicit("http://web.test", "abc", count);  // cached: answered at once
    EXPECT_EQ(answers, 4);
    scripted::isExplicit("http://web.test", "def", count);
    scripted::isExplicit("http://web.test", "big", count);
    time.flush();
    EXPECT_EQ(web.requests().size(), 5u);
}

TEST_F(SourceTest, AReadWhileTheNextPinnedTrackSettlesKeepsNoOldArtwork)
{
    setPlayer(spotifyBus, QStringLiteral("Old"), QStringLiteral("Playing"), QStringLiteral("https://art.test/old"));
    // This artwork is served with no delay, so it is already showing before the track changes.
    web.serve(QStringLiteral("https://art.test/old"), solid(Qt::red));
    UserDefaults::standard().set(settings::audioSource, "spotify");
    settle();
    ASSERT_TRUE(service->artwork.peek());
    setPlayer(spotifyBus, QStringLiteral("New"));  // without artwork: it waits 0.7 s
    bus.announce(spotifyBus, {});
    settle();
    // A second read while New waits must not carry the old artwork over: after 0.7 s New is shown
    // with no artwork.
    bus.announce(spotifyBus, {});  // read again while the old artwork is still shown
    settle();
    time.advance(0.7);
    ASSERT_TRUE(service->track.peek());
    EXPECT_EQ(current().title, "New");
    EXPECT_FALSE(service->artwork.peek());
}
