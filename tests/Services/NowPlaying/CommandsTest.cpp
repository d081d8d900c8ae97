/*
 * Tests the commands the now-playing service sends. It checks numbered "cmd" writes to the
 * companion host, play/pause that projects the position and holds the paused state against stale
 * reports, seeks clamped to the track, and shuffle and repeat cycling. It also checks routing to a
 * bus player for scripted or pinned sources. publish reports track "One", 200 s long and playing,
 * with its sample taken sampledAgo seconds before the virtual wall clock.
 */
#include "NowPlayingFixtureSupport.h"
#include "Model/Defaults.h"

#include <cmath>
#include <limits>

using namespace vesk;
using namespace vesk::test;

namespace {

class CommandsTest : public NowPlayingFixture {
protected:
    CommandsTest() { service->start(); }
    // The timestamp is set sampledAgo seconds in the past, so the service projects elapsed forward
    // by that much.
    void publish(double elapsed, double sampledAgo, const std::string &bundle = "org.example.player")
    {
        line("{\"title\":\"One\",\"artist\":\"A\",\"duration\":200,\"elapsed\":" + std::to_string(elapsed)
             + ",\"rate\":1,\"playing\":true,\"bundleID\":\"" + bundle + "\",\"timestamp\":"
             + std::to_string(time.wallNow() - sampledAgo) + "}");
    }
};

}  // namespace

TEST_F(CommandsTest, CommandsReachTheCompanionByNumber)
{
    // Each MediaCommand goes to the host as "cmd" and its number, in call order.
    service->send(MediaCommand::nextTrack);
    service->send(MediaCommand::previousTrack);
    service->send(MediaCommand::likeTrack);
    service->send(MediaCommand::togglePlayPause);
    EXPECT_EQ(host.writes(), (std::vector<std::string>{"cmd 4", "cmd 5", "cmd 21", "cmd 2"}));
}

TEST_F(CommandsTest, TogglePlayPausePausesAtTheProjectedPositionAndHoldsIt)
{
    // Elapsed 97 sampled 3 s ago projects to 100. Pausing shows 100, stamped now.
    publish(97, 3);
    service->togglePlayPause();
    EXPECT_EQ(lastWrite(), "cmd 2");
    EXPECT_FALSE(current().isPlaying);
    EXPECT_DOUBLE_EQ(current().elapsed, 100);
    EXPECT_DOUBLE_EQ(current().timestamp, time.wallNow());
    time.advance(1.0);
    // The pause is held for 2 s. A playing report at 1 s is ignored. At 2.05 s the service asks
    // for a refresh, and the next report is believed.
    publish(101, 0);  // still says playing within 2 s
    EXPECT_FALSE(current().isPlaying);
    time.advance(1.05);
    EXPECT_EQ(lastWrite(), "refresh now");
    publish(102, 0);  // after the deadline the report counts
    EXPECT_TRUE(current().isPlaying);
}

TEST_F(CommandsTest, SkipSeeksWithinTheTrack)
{
    publish(190, 0);
    // 190 + 15 = 205 is clamped to the 200 s duration. After seeking to 5, skipping -15 clamps to
    // 0.
    service->skip(15);
    EXPECT_EQ(lastWrite(), "seek 200.0");
    service->seek(5);
    service->skip(-15);
    EXPECT_EQ(lastWrite(), "seek 0.0");
    EXPECT_EQ(current().elapsed, 0);
    const size_t writes = host.writes().size();
    // Non-finite seeks are dropped: no write and no change to elapsed.
    service->seek(std::numeric_limits<double>::quiet_NaN());
    service->seek(std::numeric_limits<double>::infinity());
    EXPECT_EQ(host.writes().size(), writes);
    EXPECT_EQ(current().elapsed, 0);
}

TEST_F(CommandsTest, ShuffleAndRepeatToggleAndPublishAtOnce)
{
    publish(10, 0);
    // An unknown repeat mode steps to 3 and mode 2 steps to 1. Each change is written and shown at
    // once, without waiting for a report.
    service->toggleRepeat();
    EXPECT_EQ(lastWrite(), "repeat 3");
    EXPECT_EQ(current().repeatMode, 3);
    Track two = current();
    two.repeatMode = 2;
    service->track = two;
    service->toggleRepeat();
    EXPECT_EQ(lastWrite(), "repeat 1");
    EXPECT_EQ(current().repeatMode, 1);
    service->toggleShuffle();
    EXPECT_EQ(lastWrite(), "shuffle x");
    EXPECT_EQ(current().shuffleMode, 3);
}

TEST_F(CommandsTest, ShuffleOfAScriptedPlayersTrackGoesToThePlayer)
{
    setPlayer(spotifyBus, QStringLiteral("One"));
    // For a scripted player, shuffle and repeat go to its bus player and not the host. The first
    // toggle also switches on the scripted setting.
    publish(10, 0, "spotify");
    const size_t writes = host.writes().size();
    service->toggleShuffle();
    service->toggleRepeat();
    EXPECT_EQ(host.writes().size(), writes);
    EXPECT_TRUE(UserDefaults::standard().value(NowPlayingService::scriptedSetting(ScriptedPlayer::spotify)));
    time.flush();
    // The track's own mode was unknown, so shuffle is switched on.
    EXPECT_EQ(bus.player(spotifyBus).properties.value(QStringLiteral("Shuffle")), QVariant(true));
    EXPECT_EQ(bus.player(spotifyBus).properties.value(QStringLiteral("LoopStatus")).toString(), "Playlist");
}

TEST_F(CommandsTest, NoFavouriteCanBeChanged)
{
    publish(10, 0);
    // canLike is false for this track, so toggleLike changes nothing and sends no like command.
    EXPECT_FALSE(service->canLike());
    const Track before = current();
    service->toggleLike();
    EXPECT_EQ(current(), before);
    EXPECT_TRUE(host.writes().empty() || lastWrite() != "cmd 21");
}

TEST_F(CommandsTest, CommandsWithoutATrackDoNothing)
{
    // With no track only play/pause is sent, and no refresh follows later.
    service->togglePlayPause();
    service->skip(15);
    service->toggleShuffle();
    service->toggleRepeat();
    EXPECT_EQ(host.writes(), std::vector<std::string>{"cmd 2"});
    time.advance(3);
    EXPECT_EQ(host.writes().size(), 1u);
}

TEST_F(CommandsTest, APinnedPlayerGetsTheCallAndIsReadAgainLater)
{
    setPlayer(spotifyBus, QStringLiteral("Pinned"));
    // Pinning the source to the bus player makes it the track source. Two flushes let its
    // properties be read into a track.
    UserDefaults::standard().set(settings::audioSource, "spotify");
    time.flush();
    time.flush();
    ASSERT_TRUE(service->track.peek());
    const int reads = callCount(QStringLiteral("GetAll"));
    // Commands go to the player's bus methods. A re-read (GetAll) follows 0.6 s later: not at 0.59
    // s, but by 0.61 s.
    service->send(MediaCommand::nextTrack);
    EXPECT_EQ(callCount(QStringLiteral("Next")), 1);
    time.advance(0.59);
    EXPECT_EQ(callCount(QStringLiteral("GetAll")), reads);
    time.advance(0.02);
    EXPECT_EQ(callCount(QStringLiteral("GetAll")), reads + 1);
    service->send(MediaCommand::likeTrack);  // re-read too
    time.advance(0.61);
    EXPECT_EQ(callCount(QStringLiteral("GetAll")), reads + 2);
    service->seek(30);
    time.flush();
    EXPECT_EQ(callCount(QStringLiteral("SetPosition")), 1);
    // The position goes out in microseconds, 30 s as 30,000,000, together with the player's track
    // object path.
    EXPECT_EQ(bus.calls().back().arguments.at(1).toLongLong(), 30000000);
    EXPECT_EQ(bus.calls().back().arguments.at(0).value<QDBusObjectPath>().path(), "/com/spotify/track/abc123");
}

TEST_F(CommandsTest, OpenSourceAppRaisesTheMatchingPlayerWhenItCan)
{
    setPlayer(musicBus, QStringLiteral("One"));
    publish(10, 0, "music");
    service->openSourceApp();
    time.flush();
    // Raise is only called when the player reports CanRaise.
    EXPECT_EQ(callCount(QStringLiteral("Raise")), 0);  // CanRaise false
    bus.player(musicBus).canRaise = true;
    service->openSourceApp();
    time.flush();
    time.flush();
    EXPECT_EQ(callCount(QStringLiteral("Raise")), 1);
}
