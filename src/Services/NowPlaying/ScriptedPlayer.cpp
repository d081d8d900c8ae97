/*
 * Talks MPRIS to two players: Spotify on its fixed bus name, and the desktop's default audio
 * application, found by matching a player's identity to that application's id. fetchState reads
 * all player properties in one call, records the track id for later SetPosition calls, and parses
 * the map into a ScriptedState, or none when stopped. fetchArtwork loads a local file or a web
 * image within a size cap, and commands go out as player calls or property writes whose failures
 * are only logged. Module-level caches hold the resolved music player, the last track id per bus
 * and explicit answers per Spotify id, and the forget functions reset them.
 */
#include "Services/NowPlaying/ScriptedPlayer.h"

#include "Platform/DesktopApps.h"
#include "Base/Log.h"
#include "Base/MainQueue.h"
#include "Platform/MprisBus.h"
#include "Platform/WebFetcher.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <map>
#include <memory>

namespace vesk::scripted {

namespace {

// Spotify is recognised only by this bus name, and busName also requires that the name has an
// owner.
const QString spotifyBus = QStringLiteral("org.mpris.MediaPlayer2.spotify");
// The cap on artwork size, shared by file reads and web fetches.
constexpr qint64 maxArtworkBytes = 4 * 1024 * 1024;

// resolved separates "not looked up yet" from "looked up, no default application". In the second
// case id stays none and musicPlayerID does not ask again.
struct MusicPlayer {
    bool resolved = false;
    std::optional<std::string> id;
};
MusicPlayer &musicPlayer()
{
    static MusicPlayer player;
    return player;
}

// The track each player last said it plays: SetPosition must name it.
std::map<QString, QString> &lastTrackIDs()
{
    static std::map<QString, QString> ids;
    return ids;
}

// Keyed by the bare id without the URI prefix. Only answers from pages that carry the flag are
// stored.
std::map<std::string, bool> &explicitCache()
{
    static std::map<std::string, bool> cache;
    return cache;
}

// Only integer and double types count, so a number carried as text reads as no number.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The value of a key when it has the type MPRIS gives it; else the item's default.
std::string text(const QVariantMap &map, const QString &key)
{
    const auto value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

// A missing, non-numeric, NaN or infinite value reads as 0.
double number(const QVariantMap &map, const QString &key)
{
    const auto value = map.value(key);
    if (!isNumber(value))
        return 0;
    const double d = value.toDouble();
    return std::isfinite(d) ? d : 0;
}

// Returns true only for a real boolean true; a missing key or any other type gives false.
bool flag(const QVariantMap &map, const QString &key)
{
    const auto value = map.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// A list of artists is joined with ", ", so two artists A and B give "A, B". A single string is
// taken as it is.
std::string artists(const QVariantMap &metadata)
{
    const auto value = metadata.value(QStringLiteral("xesam:artist"));
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toStdString();
    return {};
}

// Accepts an object path or a plain string; any other type gives an empty id.
std::string trackIDOf(const QVariantMap &metadata)
{
    const auto value = metadata.value(QStringLiteral("mpris:trackid"));
    if (value.canConvert<QDBusObjectPath>() && value.typeId() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path().toStdString();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toStdString();
    return {};
}

// Maps LoopStatus to the service's repeat codes: Track is 2, Playlist is 3, and None or anything
// else is 1.
int repeatModeOf(const QString &loopStatus)
{
    if (loopStatus == QStringLiteral("Track"))
        return 2;
    if (loopStatus == QStringLiteral("Playlist"))
        return 3;
    return 1;
}

void logFailure(ScriptedPlayer player, const QString &error)
{
    log(std::string("scripting ") + rawValue(player) + " failed: " + error.toStdString());
}

// A call on the player interface of a running player; failures are logged.
void callPlayer(ScriptedPlayer player, const QString &method, const QVariantList &arguments = {})
{
    // A player without an owned bus name is not running, so the call is skipped and nothing is
    // logged.
    const auto bus = busName(player);
    if (!bus)
        return;
    mprisBus().call(*bus, QString::fromLatin1(MprisBus::playerInterface), method, arguments,
                            [player](const QString &error) {
                                if (!error.isEmpty())
                                    logFailure(player, error);
                            });
}

void setPlayerProperty(ScriptedPlayer player, const QString &property, const QVariant &value)
{
    const auto bus = busName(player);
    if (!bus)
        return;
    mprisBus().setProperty(*bus, property, value, [player](const QString &error) {
        if (!error.isEmpty())
            logFailure(player, error);
    });
}

// Only "Stopped" yields none. Any other status, including a missing one, yields a state, and it
// counts as playing only for "Playing".
std::optional<ScriptedState> parseState(ScriptedPlayer player, const QVariantMap &values)
{
    const QString status = QString::fromStdString(text(values, QStringLiteral("PlaybackStatus")));
    if (status == QStringLiteral("Stopped"))
        return std::nullopt;
    QVariantMap metadata;
    if (const auto value = values.value(QStringLiteral("Metadata")); value.typeId() == QMetaType::QVariantMap)
        metadata = value.toMap();
    ScriptedState state;
    state.title = text(metadata, QStringLiteral("xesam:title"));
    state.artist = artists(metadata);
    state.album = text(metadata, QStringLiteral("xesam:album"));
    // MPRIS times are in microseconds, so 215000000 gives 215 seconds.
    state.duration = number(metadata, QStringLiteral("mpris:length")) / 1e6;
    state.position = number(values, QStringLiteral("Position")) / 1e6;
    state.isPlaying = status == QStringLiteral("Playing");
    state.isShuffling = flag(values, QStringLiteral("Shuffle"));
    state.repeatMode = repeatModeOf(QString::fromStdString(text(values, QStringLiteral("LoopStatus"))));
    // An empty art URL stays none rather than becoming an empty string.
    if (auto url = text(metadata, QStringLiteral("mpris:artUrl")); !url.empty())
        state.artworkURL = url;
    // Only Spotify gets a track id, in its URI form. It is empty when the MPRIS id matches neither
    // form spotifyTrackID knows.
    if (player == ScriptedPlayer::spotify)
        state.trackID = spotifyTrackID(trackIDOf(metadata));
    return state;
}

// The size is checked twice, first from the file's metadata and then by reading one byte past the
// cap. A file that grew in between is therefore still refused.
std::optional<QByteArray> readArtworkFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxArtworkBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxArtworkBytes + 1);
    if (bytes.size() > maxArtworkBytes)
        return std::nullopt;
    return bytes;
}

}  // namespace

const char *rawValue(ScriptedPlayer player)
{
    return player == ScriptedPlayer::spotify ? "spotify" : "music";
}

// Looks up only on first use; after that, only lookUpMusicPlayer refreshes the id.
std::optional<std::string> musicPlayerID()
{
    if (!musicPlayer().resolved)
        lookUpMusicPlayer();
    return musicPlayer().id;
}

// The id is reset before asking, so a desktop with no default for audio/mpeg leaves none rather
// than the previous application.
void lookUpMusicPlayer()
{
    auto &music = musicPlayer();
    music.resolved = true;
    music.id.reset();
    if (auto id = desktopApps().defaultApplication(QStringLiteral("audio/mpeg")))
        music.id = id->toStdString();
}

// Returns to unresolved, so the next musicPlayerID looks up again. The recorded track ids are
// dropped with it.
void forgetMusicPlayer()
{
    musicPlayer() = {};
    lastTrackIDs().clear();
}

// Spotify matches either of its two ids, ignoring case, and the music player matches only the
// resolved id exactly. When both could match, Spotify wins because it is checked first.
std::optional<ScriptedPlayer> fromBundleID(const std::optional<std::string> &bundleID)
{
    if (!bundleID)
        return std::nullopt;
    const QString id = QString::fromStdString(*bundleID);
    if (id.compare(QStringLiteral("spotify"), Qt::CaseInsensitive) == 0
        || id.compare(QStringLiteral("com.spotify.client"), Qt::CaseInsensitive) == 0)
        return ScriptedPlayer::spotify;
    if (auto music = musicPlayerID(); music && *music == *bundleID)
        return ScriptedPlayer::music;
    return std::nullopt;
}

// Spotify always reports "spotify", which fromBundleID maps back. The music player's id is none
// without a default application.
std::optional<std::string> bundleID(ScriptedPlayer player)
{
    if (player == ScriptedPlayer::spotify)
        return std::string("spotify");
    return musicPlayerID();
}

// For the music player, returns the first MPRIS player whose identity equals the resolved id and
// whose name has an owner. The result is none when no default is set or no such player runs.
std::optional<QString> busName(ScriptedPlayer player)
{
    auto &bus = mprisBus();
    if (player == ScriptedPlayer::spotify)
        return bus.hasOwner(spotifyBus) ? std::optional(spotifyBus) : std::nullopt;
    const auto id = musicPlayerID();
    if (!id)
        return std::nullopt;
    for (const auto &candidate : bus.players()) {
        if (MprisBus::identity(candidate).toStdString() == *id && bus.hasOwner(candidate.busName))
            return candidate.busName;
    }
    return std::nullopt;
}

// Spotify is tried first. Each call asks the bus for owners and players anew.
std::optional<ScriptedPlayer> playerOfBusName(const QString &name)
{
    for (auto player : {ScriptedPlayer::spotify, ScriptedPlayer::music}) {
        if (busName(player) == name)
            return player;
    }
    return std::nullopt;
}

bool isRunning(ScriptedPlayer player) { return busName(player).has_value(); }

// With no running player, done is called at once with none; otherwise it is called when the bus
// answers.
void fetchState(ScriptedPlayer player, std::function<void(std::optional<ScriptedState>)> done)
{
    const auto bus = busName(player);
    if (!bus) {
        done(std::nullopt);
        return;
    }
    mprisBus().getAll(*bus, QString::fromLatin1(MprisBus::playerInterface),
                              [player, name = *bus, done = std::move(done)](std::optional<QVariantMap> values,
                                                                            const QString &error) {
                                  if (!values) {
                                      logFailure(player, error);
                                      done(std::nullopt);
                                      return;
                                  }
                                  // The id is recorded even when it is empty or the player is
                                  // stopped. setPosition then sends the no-track path for it
                                  // without reading again.
                                  lastTrackIDs()[name] = QString::fromStdString(
                                      trackIDOf(values->value(QStringLiteral("Metadata")).toMap()));
                                  done(parseState(player, *values));
                              });
}

void fetchArtwork(ScriptedPlayer player, const ScriptedState &state, std::function<void(std::optional<QByteArray>)> done)
{
    (void)player;
    // Local files are read on a later turn of the main queue. http and https go to the web fetcher
    // with a 5-second timeout and the size cap. Any other scheme, or no URL at all, answers none
    // at once.
    const QUrl url(QString::fromStdString(state.artworkURL.value_or("")));
    if (url.isLocalFile()) {
        // Answered on a later turn, as every fetch is.
        mainQueue().post([path = url.toLocalFile(), done = std::move(done)] { done(readArtworkFile(path)); });
        return;
    }
    if (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) {
        WebFetcher::Request request;
        request.url = url.toString();
        request.timeout = 5.0;
        request.maxBytes = maxArtworkBytes;
        webFetcher().get(request, std::move(done));
        return;
    }
    done(std::nullopt);
}

void playPause(ScriptedPlayer player) { callPlayer(player, QStringLiteral("PlayPause")); }
void nextTrack(ScriptedPlayer player) { callPlayer(player, QStringLiteral("Next")); }
void previousTrack(ScriptedPlayer player) { callPlayer(player, QStringLiteral("Previous")); }

// Seconds become whole microseconds, so 12.3456 gives 12345600. An id that does not start with a
// slash, empty included, is replaced by the MPRIS no-track path.
void setPosition(ScriptedPlayer player, double seconds)
{
    const auto bus = busName(player);
    if (!bus)
        return;
    auto ask = [player, seconds](const QString &id) {
        const QDBusObjectPath path(id.startsWith(QLatin1Char('/')) ? id : QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        callPlayer(player, QStringLiteral("SetPosition"),
                   {QVariant::fromValue(path), QVariant::fromValue(qlonglong(std::llround(seconds * 1e6)))});
    };
    // SetPosition names the track it means: the one last read, else read it first.
    if (auto it = lastTrackIDs().find(*bus); it != lastTrackIDs().end()) {
        ask(it->second);
        return;
    }
    // With no id recorded for this bus, the properties are read first. A failed read is logged and
    // nothing is sent. This read does not record the id.
    mprisBus().getAll(*bus, QString::fromLatin1(MprisBus::playerInterface),
                              [player, ask](std::optional<QVariantMap> values, const QString &error) {
                                  if (!values) {
                                      logFailure(player, error);
                                      return;
                                  }
                                  ask(QString::fromStdString(trackIDOf(values->value(QStringLiteral("Metadata")).toMap())));
                              });
}

void setShuffle(ScriptedPlayer player, bool on) { setPlayerProperty(player, QStringLiteral("Shuffle"), on); }

// Spotify gets only None or Playlist: mode 1 is None and any other mode, 2 included, is Playlist.
// Other players get Track for 2, Playlist for 3 and None for anything else.
void setRepeat(ScriptedPlayer player, int mode)
{
    QString status;
    if (player == ScriptedPlayer::spotify)
        status = mode == 1 ? QStringLiteral("None") : QStringLiteral("Playlist");
    else
        status = mode == 2 ? QStringLiteral("Track") : mode == 3 ? QStringLiteral("Playlist") : QStringLiteral("None");
    setPlayerProperty(player, QStringLiteral("LoopStatus"), status);
}

void setLiked(ScriptedPlayer, bool) {}

// An id that already has the URI prefix is returned as it is. The object-path form becomes a URI,
// so /com/spotify/track/abc gives spotify:track:abc. The bare path or any other form gives an
// empty string.
std::string spotifyTrackID(const std::string &mprisTrackID)
{
    static const std::string prefix = "spotify:track:";
    static const std::string path = "/com/spotify/track/";
    if (mprisTrackID.rfind(prefix, 0) == 0)
        return mprisTrackID;
    if (mprisTrackID.rfind(path, 0) == 0 && mprisTrackID.size() > path.size())
        return prefix + mprisTrackID.substr(path.size());
    return {};
}

// After the prefix is stripped, only a non-empty id of letters and digits is looked up, and
// otherwise done is never called. A cached answer is given at once. An invalid URL also ends
// without calling done.
void isExplicit(const std::string &base, const std::string &spotifyTrackID, std::function<void(bool)> done)
{
    QString id = QString::fromStdString(spotifyTrackID);
    id.remove(QStringLiteral("spotify:track:"));
    if (id.isEmpty())
        return;
    for (const QChar c : id) {
        if (!c.isLetterOrNumber())
            return;
    }
    const std::string key = id.toStdString();
    if (auto it = explicitCache().find(key); it != explicitCache().end()) {
        done(it->second);
        return;
    }
    const QUrl url(QString::fromStdString(base) + QStringLiteral("/embed/track/") + id);
    if (!url.isValid())
        return;
    WebFetcher::Request request;
    request.url = url.toString();
    request.timeout = 8.0;
    request.maxBytes = 4 * 1024 * 1024;
    request.headers = {{"User-Agent",
                        "Mozilla/5.0 (Macintosh) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15"}};
    // True only when the page holds the flag set to true. The answer is cached only when the flag
    // appears at all. A failed fetch, or a page without the flag, answers false uncached and is
    // asked again next time.
    webFetcher().get(request, [key, done = std::move(done)](std::optional<QByteArray> body) {
        const QByteArray page = body.value_or(QByteArray());
        const bool explicitTrack = page.contains("\"isExplicit\":true");
        if (page.contains("\"isExplicit\":"))
            explicitCache()[key] = explicitTrack;
        done(explicitTrack);
    });
}

void forgetExplicitAnswers() { explicitCache().clear(); }

// Only the first player whose identity matches is asked. Raise is called only when its root
// interface reports CanRaise as a real true, and errors from Raise are ignored. When no player
// matches, nothing happens.
void raise(const std::string &bundleID)
{
    auto &bus = mprisBus();
    for (const auto &player : bus.players()) {
        if (MprisBus::identity(player).toStdString() != bundleID)
            continue;
        const QString name = player.busName;
        bus.getAll(name, QString::fromLatin1(MprisBus::rootInterface),
                   [name](std::optional<QVariantMap> values, const QString &) {
                       if (!values || values->value(QStringLiteral("CanRaise")).typeId() != QMetaType::Bool
                           || !values->value(QStringLiteral("CanRaise")).toBool())
                           return;
                       mprisBus().call(name, QString::fromLatin1(MprisBus::rootInterface),
                                               QStringLiteral("Raise"), {}, [](const QString &) {});
                   });
        return;
    }
}

}  // namespace vesk::scripted
