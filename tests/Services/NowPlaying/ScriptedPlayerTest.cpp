/*
 * Tests the scripted-player layer against the fixture's simulated bus. It maps bundle identifiers
 * to ScriptedPlayer values and reads player properties into ScriptedState, falling back to
 * defaults for values of the wrong type. It also writes loop status for repeat modes, normalizes
 * track identifiers and fetches artwork from local files. Reads answer through callbacks on
 * virtual time, so the read helper flushes that time before returning. The bus records each call
 * and the fixture keeps log lines, which lets tests check which players were asked and what a
 * failure reported.
 */
#include "NowPlayingFixtureSupport.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class ScriptedPlayerTest : public NowPlayingFixture {
protected:
    // Turns the callback-based fetchState into a plain return value. The answered flag tells a
    // delivered nullopt apart from a callback that never ran, and the EXPECT catches the latter.
    std::optional<ScriptedState> read(ScriptedPlayer player)
    {
        std::optional<ScriptedState> result;
        bool answered = false;
        scripted::fetchState(player, [&](std::optional<ScriptedState> state) {
            result = std::move(state);
            answered = true;
        });
        // The callback captures locals by reference, so it has to fire before this function
        // returns; flushing the queued work makes that happen.
        time.flush();
        EXPECT_TRUE(answered);
        return result;
    }
};

}  // namespace

TEST_F(ScriptedPlayerTest, BundleIdentifiersNameThePlayers)
{
    EXPECT_EQ(scripted::fromBundleID(std::string("spotify")), ScriptedPlayer::spotify);
    // A mixed-case reverse-domain form still names spotify, but "Music" with a capital letter does
    // not name music.
    EXPECT_EQ(scripted::fromBundleID(std::string("com.Spotify.Client")), ScriptedPlayer::spotify);
    EXPECT_EQ(scripted::fromBundleID(std::string("music")), ScriptedPlayer::music);
    EXPECT_EQ(scripted::fromBundleID(std::string("Music")), std::nullopt);
    EXPECT_EQ(scripted::fromBundleID(std::nullopt), std::nullopt);
    EXPECT_EQ(scripted::bundleID(ScriptedPlayer::music), "music");
    // No desktop music player: the music case names nothing and never runs.
    apps.setDefault(QStringLiteral("audio/mpeg"), QStringLiteral("gone"));
    // The music lookup is made again from the default handler, which now points at an app that is
    // gone.
    scripted::forgetMusicPlayer();
    // A music player on the bus is not enough: the lookup and isRunning both still report nothing.
    setPlayer(musicBus, QStringLiteral("One"));
    EXPECT_EQ(scripted::fromBundleID(std::string("music")), std::nullopt);
    EXPECT_FALSE(scripted::isRunning(ScriptedPlayer::music));
}

TEST_F(ScriptedPlayerTest, StateReadsWithDefaultsForOddTypes)
{
    setPlayer(spotifyBus, QStringLiteral("One"));
    auto state = read(ScriptedPlayer::spotify);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->title, "One");
    EXPECT_EQ(state->artist, "One, Two");
    EXPECT_EQ(state->duration, 200);
    EXPECT_EQ(state->position, 30);
    EXPECT_TRUE(state->isPlaying);
    EXPECT_TRUE(state->isShuffling);
    EXPECT_EQ(state->repeatMode, 2);
    EXPECT_EQ(state->trackID, "spotify:track:abc123");
    EXPECT_FALSE(state->isLiked);

    // Each replaced property has the wrong type, so each field should fall back to its default
    // instead of the whole read failing.
    auto &player = bus.player(spotifyBus);
    player.properties[QStringLiteral("Metadata")] =
        QVariantMap{{QStringLiteral("xesam:title"), 5}, {QStringLiteral("mpris:length"), QStringLiteral("long")}};
    player.properties[QStringLiteral("Shuffle")] = QStringLiteral("yes");
    // Playlist reads back as repeat mode 3, whereas the status set up by setPlayer read as 2.
    player.properties[QStringLiteral("LoopStatus")] = QStringLiteral("Playlist");
    player.properties[QStringLiteral("Position")] = QStringLiteral("far");
    state = read(ScriptedPlayer::spotify);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->title, "");
    EXPECT_EQ(state->duration, 0);
    EXPECT_EQ(state->position, 0);
    EXPECT_FALSE(state->isShuffling);
    EXPECT_EQ(state->repeatMode, 3);
    // The replaced Metadata has no track id, so trackID is empty.
    EXPECT_EQ(state->trackID, "");
}

TEST_F(ScriptedPlayerTest, StoppedNotRunningAndFailingPlayersGiveNoState)
{
    setPlayer(musicBus, QStringLiteral("One"), QStringLiteral("Stopped"));
    EXPECT_FALSE(read(ScriptedPlayer::music));
    // Only the stopped music player was on the bus and asked; a player absent from the bus makes
    // no call and still reads as nothing.
    EXPECT_FALSE(read(ScriptedPlayer::spotify));  // never on the bus
    EXPECT_TRUE(bus.calls().size() == 1u);        // only the music player was asked
    setPlayer(musicBus, QStringLiteral("One"));
    // A bus error makes the read yield nothing and is logged with the error text appended to a
    // fixed prefix.
    bus.player(musicBus).failure = QStringLiteral("org.freedesktop.DBus.Error.NoReply: timed out");
    EXPECT_FALSE(read(ScriptedPlayer::music));
    ASSERT_FALSE(logged.lines.empty());
    EXPECT_EQ(logged.lines.back(), "Vesk: scripting music failed: org.freedesktop.DBus.Error.NoReply: timed out");
}

TEST_F(ScriptedPlayerTest, RepeatModesMapToLoopStatusPerPlayer)
{
    setPlayer(spotifyBus, QStringLiteral("One"));
    setPlayer(musicBus, QStringLiteral("One"));
    // Reads LoopStatus back from the simulated player to see what setRepeat wrote.
    auto loop = [&](const QString &name) { return bus.player(name).properties.value(QStringLiteral("LoopStatus")).toString(); };
    // The mapping depends on the player: for spotify 0 gives Playlist and 1 gives None, while for
    // music 0 gives None, 2 gives Track and 3 gives Playlist.
    scripted::setRepeat(ScriptedPlayer::spotify, 0);
    EXPECT_EQ(loop(spotifyBus), "Playlist");
    scripted::setRepeat(ScriptedPlayer::spotify, 1);
    EXPECT_EQ(loop(spotifyBus), "None");
    scripted::setRepeat(ScriptedPlayer::music, 0);
    EXPECT_EQ(loop(musicBus), "None");
    scripted::setRepeat(ScriptedPlayer::music, 2);
    EXPECT_EQ(loop(musicBus), "Track");
    scripted::setRepeat(ScriptedPlayer::music, 3);
    EXPECT_EQ(loop(musicBus), "Playlist");
    const size_t calls = bus.calls().size();
    // Liking on the music player makes no bus call at all.
    scripted::setLiked(ScriptedPlayer::music, true);
    EXPECT_EQ(bus.calls().size(), calls);
}

TEST_F(ScriptedPlayerTest, SpotifyTrackIdentifiers)
{
    // The URI form is kept unchanged, and the object-path form under /com/spotify/track/ is
    // rewritten to it. Other paths, and that prefix with no id after it, give an empty string.
    EXPECT_EQ(scripted::spotifyTrackID("spotify:track:4uLU6hMC"), "spotify:track:4uLU6hMC");
    EXPECT_EQ(scripted::spotifyTrackID("/com/spotify/track/4uLU6hMC"), "spotify:track:4uLU6hMC");
    EXPECT_EQ(scripted::spotifyTrackID("/org/mpris/MediaPlayer2/Track/1"), "");
    EXPECT_EQ(scripted::spotifyTrackID("/com/spotify/track/"), "");
}

TEST_F(ScriptedPlayerTest, ArtworkFilesMustBeRegularFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cover.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(solid(Qt::red));
    file.close();
    // Answers are appended in the order the callbacks fire, so each index matches one fetch only
    // because of the flush points below.
    std::vector<std::optional<QByteArray>> answers;
    auto fetch = [&](const QString &url) {
        ScriptedState state;
        state.artworkURL = url.toStdString();
        scripted::fetchArtwork(ScriptedPlayer::music, state, [&](std::optional<QByteArray> bytes) { answers.push_back(bytes); });
    };
    // This answer arrives synchronously, before any flush, which is why the size check can come
    // straight after.
    fetch(QStringLiteral("ftp://example/cover.png"));  // no address we fetch: answered at once
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    // These three answer only after time.flush. The regular file gives bytes, while the directory
    // and the device file give nothing.
    fetch(QUrl::fromLocalFile(path).toString());
    fetch(QUrl::fromLocalFile(dir.path()).toString());
    fetch(QStringLiteral("file:///dev/zero"));
    time.flush();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_FALSE(answers[3]);
}
