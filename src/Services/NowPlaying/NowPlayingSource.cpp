// The source of the published state: the companion, or the player pinned in the settings; and the
// details read from the scripted players even when nothing is pinned.
#include "Services/NowPlaying/NowPlayingService.h"

#include "Platform/MprisBus.h"
#include "Platform/UserDefaults.h"

#include <QDBusObjectPath>

namespace vesk {

// Spotify has its own flag and every other player shares the music one. hasScripted reads the
// flag, and noteScripted sets it.
const Setting<bool> &NowPlayingService::scriptedSetting(ScriptedPlayer player)
{
    static constexpr Setting<bool> spotify{"scripted.spotify", false};
    static constexpr Setting<bool> music{"scripted.music", false};
    return player == ScriptedPlayer::spotify ? spotify : music;
}

// Connects two observers: MPRIS property changes of the two scripted players, and every settings
// change. Because the observer list is non-empty afterwards, a second call does nothing. It ends
// by reading the source setting, so a pin takes effect right away.
void NowPlayingService::startSourceTracking()
{
    if (!sourceObservers_.empty())
        return;
    sourceObservers_.push_back(mprisBus().propertiesChanged.connect(
        [this](const QString &busName, const QString &interface, const QVariantMap &changed) {
            // Playback state changes only on the player interface, so changes on any other
            // interface are ignored here.
            if (interface != QLatin1String(MprisBus::playerInterface))
                return;
            // Bus names that belong to neither Spotify nor the resolved music player are dropped.
            const auto player = scripted::playerOfBusName(busName);
            if (!player)
                return;
            std::optional<std::pair<std::string, std::string>> announced;
            // Only a Spotify metadata change yields an announcement, which is the id and title
            // used by the explicit look-up. The track id may arrive as an object path or as a
            // string. A missing id or a non-text title leaves the announcement empty, but
            // playerChanged is still called.
            if (*player == ScriptedPlayer::spotify) {
                const QVariantMap metadata = changed.value(QStringLiteral("Metadata")).toMap();
                const QVariant id = metadata.value(QStringLiteral("mpris:trackid"));
                const QVariant title = metadata.value(QStringLiteral("xesam:title"));
                QString idText;
                if (id.typeId() == qMetaTypeId<QDBusObjectPath>())
                    idText = id.value<QDBusObjectPath>().path();
                else if (id.typeId() == QMetaType::QString)
                    idText = id.toString();
                if (!idText.isEmpty() && title.typeId() == QMetaType::QString)
                    announced = std::pair(scripted::spotifyTrackID(idText.toStdString()), title.toString().toStdString());
            }
            playerChanged(*player, announced);
        }));
    // Every settings change re-reads the source. readSourceSetting returns early when the pinned
    // player stays the same.
    sourceObservers_.push_back(UserDefaults::standard().changed.connect([this] { readSourceSetting(); }));
    readSourceSetting();
}

// "spotify" and "music" pin a player, and any other value, empty included, leaves the companion in
// charge.
void NowPlayingService::readSourceSetting()
{
    std::optional<ScriptedPlayer> next;
    const std::string value = UserDefaults::standard().value(sourceSetting_);
    // The music player is whichever application the desktop opens music with when the source is
    // chosen (and at start), not the one it named when it was first asked.
    if (value != sourceValue_) {
        sourceValue_ = value;
        scripted::lookUpMusicPlayer();
    }
    if (value == "spotify")
        next = ScriptedPlayer::spotify;
    else if (value == "music")
        next = ScriptedPlayer::music;
    // Pinning the same player again does nothing more, so unrelated settings changes cost one
    // read.
    if (next == pinnedPlayer_)
        return;
    pinnedPlayer_ = next;
    // The key names the track whose artwork the old pin fetched. Clearing it makes the new pin's
    // first read fetch artwork.
    pinnedTrackKey_.clear();
    // Unpinning drops what the pinned player showed and asks the companion for a fresh report;
    // write skips this when no companion runs.
    if (!next) {
        clearEverything();
        write("refresh now");
        return;
    }
    // Pinning counts as reading the player by script, so hasScripted is true for it from then on.
    noteScripted(*next);
    refreshPinned();
}

// Reads the pinned player and applies its state as a report with fromHelper false. A track key
// other than the last one fetched costs an artwork fetch first, and the same key reuses what is
// shown.
void NowPlayingService::refreshPinned()
{
    if (!pinnedPlayer_)
        return;
    const ScriptedPlayer player = *pinnedPlayer_;
    // For example, reads 5 and 6 are issued and 6 finishes first, setting pinnedReadApplied_ to 6.
    // Read 5 then fails current() because 5 < 6. A pin changed meanwhile also fails it.
    const unsigned long long number = ++pinnedReadsIssued_;
    // Only the newest read may publish: an older one finishing late (a slow artwork fetch) is stale.
    auto current = [this, player, number] { return pinnedPlayer_ == player && number >= pinnedReadApplied_; };
    scripted::fetchState(player, lifetime_.guard([this, player, number, current](std::optional<ScriptedState> state) {
        if (!current())
            return;
        // No state covers a stopped or absent player and a failed call. It is applied as an empty
        // report and still counts as the newest read applied.
        if (!state) {
            pinnedReadApplied_ = number;
            NowPlayingPayload empty;
            empty.empty = true;
            apply(std::move(empty), false);
            return;
        }
        NowPlayingPayload report;
        report.title = state->title;
        report.artist = state->artist;
        report.album = state->album;
        report.duration = state->duration;
        report.elapsed = state->position;
        report.timestamp = now();
        report.rate = state->isPlaying ? 1.0 : 0.0;
        report.playing = state->isPlaying;
        // Shuffle is encoded 3 for on and 1 for off, the same codes refreshScriptedDetails writes.
        report.shuffle = state->isShuffling ? 3 : 1;
        report.repeat = state->repeatMode;
        report.liked = state->isLiked;
        report.bundleID = scripted::bundleID(player);
        if (state->key() == pinnedTrackKey_) {
            pinnedReadApplied_ = number;
            // The artwork on show is this track's only once the track itself is: while its switch
            // settles, the previous track's artwork is still shown.
            const auto &published = track.peek();
            const bool showsThisTrack = published && published->title == state->title
                && published->artist == state->artist && published->album == state->album;
            report.artworkSame = showsThisTrack && artwork.peek() != nullptr;
            apply(std::move(report), false);
            return;
        }
        // For a new key, the artwork is fetched from a file or the web and applied base64-encoded,
        // or the report goes without artwork when the fetch yields none. The key is recorded only
        // when the result is still current.
        scripted::fetchArtwork(player, *state,
                               lifetime_.guard([this, number, current, key = state->key(),
                                                report = std::move(report)](std::optional<QByteArray> bytes) mutable {
                                   if (!current())
                                       return;
                                   pinnedReadApplied_ = number;
                                   pinnedTrackKey_ = key;
                                   if (bytes)
                                       report.artwork = bytes->toBase64().toStdString();
                                   apply(std::move(report), false);
                               }));
    }));
}

// Spotify announcements are kept whether or not Spotify is pinned. A change on the pinned player
// re-reads it. With nothing pinned, a change on the player of the published track refreshes only
// its details. A change on an unpinned player while another is pinned does nothing more.
void NowPlayingService::playerChanged(ScriptedPlayer player,
                                      const std::optional<std::pair<std::string, std::string>> &announced)
{
    if (player == ScriptedPlayer::spotify && announced) {
        spotifyAnnounced_ = announced;
        lookUpExplicit();
    }
    if (pinnedPlayer_ == player) {
        refreshPinned();
        return;
    }
    if (!pinnedPlayer_) {
        const auto &published = track.peek();
        if (published && scripted::fromBundleID(published->bundleID) == player)
            refreshScriptedDetails();
    }
}

// Overlays shuffle, repeat and liked from the player onto the published track, and only for a
// player read by script before. On arrival the result is dropped if a pin was set meanwhile, or if
// another player or title is now shown.
void NowPlayingService::refreshScriptedDetails()
{
    lookUpExplicit();
    if (pinnedPlayer_)
        return;
    const auto &published = track.peek();
    if (!published)
        return;
    const auto player = scripted::fromBundleID(published->bundleID);
    if (!player || !hasScripted(*player))
        return;
    scripted::fetchState(*player, lifetime_.guard([this, player = *player](std::optional<ScriptedState> state) {
        if (!state || pinnedPlayer_)
            return;
        const auto &current = track.peek();
        if (!current || scripted::fromBundleID(current->bundleID) != player || current->title != state->title)
            return;
        Track next = *current;
        next.shuffleMode = state->isShuffling ? 3 : 1;
        next.repeatMode = state->repeatMode;
        // Liked is only raised here, never cleared, so a like already on the track stays.
        if (state->isLiked)
            next.isLiked = state->isLiked;
        publish(std::move(next));
    }));
}

// Writes only when the flag is off, so repeat calls leave the settings untouched.
void NowPlayingService::noteScripted(ScriptedPlayer player)
{
    auto &defaults = UserDefaults::standard();
    if (!defaults.value(scriptedSetting(player)))
        defaults.set(scriptedSetting(player), true);
}

// spotifyScriptingUsed counts for Spotify as well as its own flag.
bool NowPlayingService::hasScripted(ScriptedPlayer player) const
{
    auto &defaults = UserDefaults::standard();
    if (defaults.value(scriptedSetting(player)))
        return true;
    return player == ScriptedPlayer::spotify && defaults.value(spotifyScriptingUsed);
}

// Asks only when the published track is Spotify's, carries the last announced title and is not yet
// explicit. The answer applies only when true and the same title is still shown. isExplicit is
// therefore only ever raised here.
void NowPlayingService::lookUpExplicit()
{
    if (!spotifyAnnounced_)
        return;
    const auto &published = track.peek();
    if (!published || scripted::fromBundleID(published->bundleID) != ScriptedPlayer::spotify
        || published->title != spotifyAnnounced_->second || published->isExplicit)
        return;
    const std::string title = spotifyAnnounced_->second;
    scripted::isExplicit(explicitBase_, spotifyAnnounced_->first, lifetime_.guard([this, title](bool isExplicit) {
        if (!isExplicit)
            return;
        const auto &current = track.peek();
        if (!current || current->title != title)
            return;
        Track next = *current;
        next.isExplicit = true;
        publish(std::move(next));
    }));
}

}  // namespace vesk
