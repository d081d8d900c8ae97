/*
 * Simulates the now-playing world for scripts: a companion host, an MPRIS bus, a web fetcher and
 * the desktop applications, installed in the constructor and removed in the destructor. The
 * `companion`, `player`, `web` and `app` verbs set what these serve; each scripted player is kept
 * in `players_` and republished in full to the bus after every change. Command verbs drive the
 * `NowPlayingService` given to `start`, and `takeCommands`, `calls` and `fields` read back what
 * the service wrote, called and shows. Cursors into the host's writes and the bus's calls make
 * `takeCommands` return each entry only once.
 */
#include "ScriptNowPlaying.h"

#include "ScriptError.h"
#include "ScriptValues.h"

#include "Services/NowPlaying/ScriptedPlayer.h"

#include <QDBusObjectPath>
#include <QImage>

#include <cmath>

using namespace vesk;

namespace {

// The `web` verb serves a track page at this base followed by "/embed/track/" and the id.
const char *const explicitBase = "https://open.spotify.com";

std::string text(const std::optional<std::string> &value)
{
    // JSON-quoted when present, "none" otherwise.
    return value ? script::jsonString(*value) : std::string("none");
}

std::string flag(bool on) { return on ? "true" : "false"; }

std::string size(const NowPlayingService::Image &image)
{
    // "widthxheight", such as "64x64", or "none" without an image.
    return image ? std::to_string(image->width()) + "x" + std::to_string(image->height()) : std::string("none");
}

QString loopStatus(int mode)
{
    // 2 is "Track" and 3 is "Playlist"; every other number, 0 and 1 included, is "None".
    return mode == 2 ? QStringLiteral("Track") : mode == 3 ? QStringLiteral("Playlist") : QStringLiteral("None");
}

int loopMode(const QString &status)
{
    // The inverse of `loopStatus`, except that "None" and any unknown text give 1, so 0 does not
    // round-trip.
    return status == QStringLiteral("Track") ? 2 : status == QStringLiteral("Playlist") ? 3 : 1;
}

}  // namespace

ScriptNowPlaying::ScriptNowPlaying()
{
    setCompanionHost(&host_);
    setMprisBus(&bus_);
    setWebFetcher(&web_);
    setDesktopApps(&apps_);
    // The desktop's music player in scripts is the application "music".
    apps_.install(QStringLiteral("music"), QImage());
    apps_.setDefault(QStringLiteral("audio/mpeg"), QStringLiteral("music"));
    // Scripted state from an earlier run is cleared so each run starts without a remembered player
    // or answers.
    scripted::forgetMusicPlayer();
    scripted::forgetExplicitAnswers();
    // Every request whose URL equals a player's `artUrl` logs "artwork" under that player's bus,
    // so two players sharing a URL both log it.
    web_.onRequest = [this](const WebFetcher::Request &request) {
        for (const auto &[name, player] : players_) {
            if (!player.artUrl.empty() && request.url == QString::fromStdString(player.artUrl))
                artworkCalls_[busName(name)].push_back("artwork");
        }
    };
}

ScriptNowPlaying::~ScriptNowPlaying()
{
    // Each simulated service is removed in turn, and the remembered music player is cleared again.
    setCompanionHost(nullptr);
    setMprisBus(nullptr);
    setWebFetcher(nullptr);
    setDesktopApps(nullptr);
    scripted::forgetMusicPlayer();
}

void ScriptNowPlaying::start(NowPlayingService &service)
{
    service_ = &service;
    // The existing handler is kept and chained so counting announcements does not replace it.
    auto previous = service.onNewTrack;
    service.onNewTrack = [this, previous] {
        ++announced_;
        if (previous)
            previous();
    };
    // The hook is installed before `start` so an announcement made while starting is counted too.
    service.start();
}

QString ScriptNowPlaying::busName(const std::string &name) const
{
    if (name == "spotify")
        return QStringLiteral("org.mpris.MediaPlayer2.spotify");
    if (name == "music")
        return QStringLiteral("org.mpris.MediaPlayer2.music");
    // Only the two scripted player names map to a bus; this throw also guards `setPlayer` and
    // `publishPlayer`.
    throw ScriptError("a player is \"spotify\" or \"music\", not \"" + name + "\"");
}

void ScriptNowPlaying::setPlayer(const std::string &name, const nlohmann::json &fields)
{
    if (!fields.is_object())
        throw ScriptError("player takes a JSON object");
    // An unknown name gets a default player; keys are applied in object order, so a bad key throws
    // after earlier keys are stored but before anything is published.
    Player &player = players_[name];
    for (const auto &[key, value] : fields.items()) {
        auto need = [&](bool ok) {
            if (!ok)
                throw ScriptError("player field \"" + key + "\" has the wrong type");
        };
        if (key == "running")
            need(value.is_boolean()), player.running = value.get<bool>();
        else if (key == "status") {
            need(value.is_string());
            player.status = value.get<std::string>();
            // The status is checked after it is stored, so a bad value throws with the player
            // already holding it.
            if (player.status != "playing" && player.status != "paused" && player.status != "stopped")
                throw ScriptError("status is playing, paused or stopped");
        } else if (key == "title")
            need(value.is_string()), player.title = value.get<std::string>();
        else if (key == "artist")
            need(value.is_string()), player.artist = value.get<std::string>();
        else if (key == "album")
            need(value.is_string()), player.album = value.get<std::string>();
        else if (key == "duration")
            need(value.is_number()), player.duration = value.get<double>();
        else if (key == "position")
            need(value.is_number()), player.position = value.get<double>();
        else if (key == "shuffle")
            need(value.is_boolean()), player.shuffle = value.get<bool>();
        else if (key == "repeat")
            need(value.is_number_integer()), player.repeat = value.get<int>();
        else if (key == "artUrl")
            need(value.is_string()), player.artUrl = value.get<std::string>();
        else if (key == "artwork") {
            need(value.is_string());
            // The decoding result carries a success flag; invalid Base64 throws instead of storing
            // partial bytes.
            auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value.get<std::string>()));
            if (!decoded)
                throw ScriptError("artwork is Base64");
            player.artwork = decoded.decoded;
        } else if (key == "artworkDelay")
            need(value.is_number()), player.artworkDelay = value.get<double>();
        else if (key == "trackID")
            need(value.is_string()), player.trackID = value.get<std::string>();
        else
            throw ScriptError("unknown player field \"" + key + "\"");
    }
    publishPlayer(name);
}

void ScriptNowPlaying::publishPlayer(const std::string &name)
{
    // The properties are rebuilt from the stored player each time, so the bus never keeps a stale
    // value.
    const Player &player = players_[name];
    const QString bus = busName(name);
    auto &sim = bus_.player(bus);
    sim.desktopEntry = QString::fromStdString(name);
    sim.running = player.running;
    // Raisable only once `app` has installed an application of the same name.
    sim.canRaise = raisable_.count(name) > 0;
    // MPRIS lengths are microseconds: a duration of 3.5 seconds becomes 3500000.
    QVariantMap metadata{{QStringLiteral("xesam:title"), QString::fromStdString(player.title)},
                         {QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(player.artist)}},
                         {QStringLiteral("xesam:album"), QString::fromStdString(player.album)},
                         {QStringLiteral("mpris:length"), qlonglong(std::llround(player.duration * 1e6))}};
    if (!player.artUrl.empty())
        metadata[QStringLiteral("mpris:artUrl")] = QString::fromStdString(player.artUrl);
    if (!player.trackID.empty()) {
        const QString id = QString::fromStdString(player.trackID);
        // A track id starting with '/' is sent as a D-Bus object path; any other id as a plain
        // string.
        metadata[QStringLiteral("mpris:trackid")] =
            id.startsWith(QLatin1Char('/')) ? QVariant::fromValue(QDBusObjectPath(id)) : QVariant(id);
    }
    const QString status = player.status == "playing" ? QStringLiteral("Playing")
        : player.status == "paused"                  ? QStringLiteral("Paused")
                                                     : QStringLiteral("Stopped");
    sim.properties = {{QStringLiteral("PlaybackStatus"), status},
                      {QStringLiteral("Metadata"), metadata},
                      {QStringLiteral("Position"), qlonglong(std::llround(player.position * 1e6))},
                      {QStringLiteral("Shuffle"), player.shuffle},
                      {QStringLiteral("LoopStatus"), loopStatus(player.repeat)}};
    // Artwork bytes and delay are served only when the player names an art URL.
    if (!player.artUrl.empty())
        web_.serve(QString::fromStdString(player.artUrl), player.artwork, player.artworkDelay);
}

std::vector<std::string> ScriptNowPlaying::takeCommands()
{
    std::vector<std::string> out;
    const auto &writes = host_.writes();
    // `writesTaken_` remembers how far earlier calls read, so each write is returned once, with
    // trailing newlines removed.
    for (; writesTaken_ < writes.size(); ++writesTaken_) {
        std::string line = writes[writesTaken_];
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        out.push_back(line);
    }
    const auto &calls = bus_.calls();
    // Only `Raise` calls become commands, one "open IDENTITY" for each bus player with the called
    // bus name.
    for (; callsTaken_ < calls.size(); ++callsTaken_)
        if (calls[callsTaken_].method == QStringLiteral("Raise"))
            for (const auto &player : bus_.players())
                if (player.busName == calls[callsTaken_].busName)
                    out.push_back("open " + MprisBus::identity(player).toStdString());
    return out;
}

// Lists a bus's calls in call order as short names, such as "state,playpause,seek=…", with artwork
// fetches appended at the end; "none" when there are none.
std::string ScriptNowPlaying::calls(const QString &bus) const
{
    std::vector<std::string> names;
    auto artwork = artworkCalls_.find(bus);
    (void)artwork;
    for (const auto &call : bus_.calls()) {
        if (call.busName != bus)
            continue;
        if (call.method == QStringLiteral("GetAll")) {
            // A `GetAll` counts as "state" only when it asks for the player interface.
            if (!call.arguments.isEmpty() && call.arguments.first().toString() == QLatin1String(MprisBus::playerInterface))
                names.push_back("state");
        } else if (call.method == QStringLiteral("PlayPause")) {
            names.push_back("playpause");
        } else if (call.method == QStringLiteral("Next")) {
            names.push_back("next");
        } else if (call.method == QStringLiteral("Previous")) {
            names.push_back("previous");
        } else if (call.method == QStringLiteral("SetPosition") && call.arguments.size() == 2) {
            // The new position is in microseconds, converted to seconds before formatting.
            names.push_back("seek=" + NowPlayingService::formatPosition(call.arguments.at(1).toLongLong() / 1e6));
        } else if (call.method == QStringLiteral("Set") && call.arguments.size() == 2) {
            const QString property = call.arguments.at(0).toString();
            if (property == QStringLiteral("Shuffle"))
                names.push_back(std::string("shuffle=") + flag(call.arguments.at(1).toBool()));
            else if (property == QStringLiteral("LoopStatus"))
                names.push_back("repeat=" + std::to_string(loopMode(call.arguments.at(1).toString())));
        } else if (call.method == QStringLiteral("Raise")) {
            names.push_back("raise");
        }
    }
    // Artwork fetches are told apart by their own log; they are listed after the calls.
    if (auto it = artworkCalls_.find(bus); it != artworkCalls_.end())
        names.insert(names.end(), it->second.begin(), it->second.end());
    std::string joined;
    for (const auto &name : names)
        joined += (joined.empty() ? "" : ",") + name;
    return joined.empty() ? "none" : joined;
}

bool ScriptNowPlaying::execute(const std::string &verb, const std::string &line, size_t &pos, bool started, double now)
{
    // Both checks throw `ScriptError`, and `execute` returns false only for verbs it does not own.
    auto noMore = [&] {
        if (!script::rest(line, pos).empty())
            throw ScriptError("unexpected text after \"" + verb + "\": " + script::rest(line, pos));
    };
    auto needStarted = [&] {
        if (!started)
            throw ScriptError("\"" + verb + "\" needs the islands: use it after \"start\"");
    };
    if (verb == "companion") {
        const std::string what = script::nextWord(line, pos);
        if (what == "launch") {
            // `companion launch` only sets what the next launch will do, so it is allowed before
            // `start`.
            const std::string outcome = script::nextWord(line, pos);
            noMore();
            if (outcome == "ok")
                host_.setOutcome(SimCompanionHost::Outcome::ok);
            else if (outcome == "fail")
                host_.setOutcome(SimCompanionHost::Outcome::fail);
            else if (outcome == "missing")
                host_.setOutcome(SimCompanionHost::Outcome::missing);
            else
                throw ScriptError("companion launch takes ok, fail or missing");
            return true;
        }
        needStarted();
        if (what == "exit") {
            noMore();
            if (!host_.exit())
                throw ScriptError("companion exit: no companion runs");
            return true;
        }
        QByteArray bytes;
        if (what == "raw") {
            bytes = script::bytesArgument(line, pos, "companion raw");
        } else {
            // Rewinds by the word's length so the JSON parse starts at the object's first
            // character.
            pos -= what.size();  // the word was the start of the JSON object
            auto object = script::nextJson(line, pos);
            if (!object.is_object())
                throw ScriptError("companion takes a JSON object, raw, exit or launch");
            if (auto it = object.find("timestamp"); it != object.end() && it->is_number())
                *it = now + it->get<double>();
            // The companion reads one JSON object per line, so a newline ends it.
            bytes = QByteArray::fromStdString(object.dump() + "\n");
        }
        noMore();
        if (!host_.emitOutput(bytes))
            throw ScriptError("companion: no companion runs");
        return true;
    }
    if (verb == "player") {
        const std::string name = script::nextWord(line, pos);
        const QString bus = busName(name);
        // Looks ahead on a copy of the position; `pos` moves past the word only for `changed` and
        // `quit`, leaving it otherwise for the JSON parse.
        size_t save = pos;
        const std::string word = script::nextWord(line, save);
        if (word == "changed") {
            pos = save;
            const std::string only = script::nextWord(line, pos);
            noMore();
            if (!only.empty() && only != "status")
                throw ScriptError("player NAME changed takes nothing or \"status\"");
            // Announces a copy of the current properties, narrowed to the playback status alone
            // for `changed status`.
            auto properties = bus_.player(bus).properties;
            if (only == "status")
                properties = {{QStringLiteral("PlaybackStatus"), properties.value(QStringLiteral("PlaybackStatus"))}};
            bus_.announce(bus, properties);
            return true;
        }
        if (word == "quit") {
            pos = save;
            noMore();
            // Quitting keeps the player's other fields, so a later `player` object can bring it
            // back as it was.
            players_[name].running = false;
            publishPlayer(name);
            return true;
        }
        auto fields = script::nextJson(line, pos);
        noMore();
        setPlayer(name, fields);
        return true;
    }
    if (verb == "web") {
        const std::string id = script::nextWord(line, pos);
        if (id.empty())
            throw ScriptError("web takes a track id and a JSON string or \"fail\"");
        const QString url = QString::fromStdString(std::string(explicitBase) + "/embed/track/" + id);
        size_t save = pos;
        if (script::nextWord(line, save) == "fail") {
            pos = save;
            noMore();
            // No body makes the fetch for this track page fail.
            web_.serve(url, std::nullopt);
            return true;
        }
        auto page = script::nextJson(line, pos);
        noMore();
        if (!page.is_string())
            throw ScriptError("web takes a JSON string or \"fail\"");
        web_.serve(url, QByteArray::fromStdString(page.get<std::string>()));
        return true;
    }
    if (verb == "app") {
        const std::string id = script::nextWord(line, pos);
        noMore();
        if (id.empty())
            throw ScriptError("app takes an application id");
        // A 128x128 solid icon gives the service an app icon to show and measure.
        QImage icon(128, 128, QImage::Format_ARGB32);
        icon.fill(Qt::darkCyan);
        apps_.install(QString::fromStdString(id), icon);
        raisable_.insert(id);
        if (id != "spotify" && id != "music") {
            // Any other application is a player on the bus only so that it can be raised: it
            // serves no state, and the scripted players never take it for one of theirs.
            auto &sim = bus_.player(QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromStdString(id));
            sim.desktopEntry = QString::fromStdString(id);
            sim.canRaise = true;
        }
        // Every player is republished so its `canRaise` reflects the new application.
        for (const auto &[name, player] : players_)
            publishPlayer(name);
        return true;
    }
    static const std::set<std::string> commands = {"send",  "playpause", "seek", "skip",      "shuffle",
                                                   "repeat", "like",      "media", "debugtrack", "commands"};
    if (!commands.count(verb))
        return false;
    needStarted();
    // `media` and `commands` only validate here; the runner prints their output.
    if (verb == "media" || verb == "commands") {
        noMore();
        return true;  // printed by the runner, which owns the output
    }
    command(verb, line, pos);
    return true;
}

void ScriptNowPlaying::command(const std::string &verb, const std::string &line, size_t &pos)
{
    // Requires `start` to have stored the service; `execute` calls `needStarted` before reaching
    // this.
    NowPlayingService &service = *service_;
    // At most one argument word; any further text throws before a command is sent.
    const std::string argument = script::nextWord(line, pos);
    if (!script::rest(line, pos).empty())
        throw ScriptError("unexpected text after \"" + verb + "\": " + script::rest(line, pos));
    auto noArgument = [&] {
        if (!argument.empty())
            throw ScriptError("\"" + verb + "\" takes nothing");
    };
    if (verb == "send") {
        const auto command = mediaCommandNamed(argument);
        if (!command)
            throw ScriptError("send takes play, pause, toggle, next, previous or like");
        service.send(*command);
    } else if (verb == "playpause") {
        noArgument();
        service.togglePlayPause();
    } else if (verb == "seek") {
        service.seek(script::number(argument));
    } else if (verb == "skip") {
        service.skip(script::number(argument));
    } else if (verb == "shuffle") {
        noArgument();
        service.toggleShuffle();
    } else if (verb == "repeat") {
        noArgument();
        service.toggleRepeat();
    } else if (verb == "like") {
        noArgument();
        service.toggleLike();
    } else if (verb == "debugtrack") {
        try {
            // `std::stoll` throws on text that is not a number or is out of range, and either
            // becomes a script error.
            service.playDebugTrack(std::stoll(argument));
        } catch (const std::exception &) {
            throw ScriptError("debugtrack takes a whole number");
        }
    }
}

std::vector<std::pair<std::string, std::string>> ScriptNowPlaying::fields(double now) const
{
    std::vector<std::pair<std::string, std::string>> f;
    // Empty before `start`, so no now-playing field exists then.
    if (!service_)
        return f;
    const NowPlayingService &service = *service_;
    const auto &track = service.track.peek();
    auto optionalInt = [](const std::optional<int> &value) { return value ? std::to_string(*value) : std::string("none"); };
    // "none" when no track; otherwise "playing" or "paused" from the track's playing flag.
    f.emplace_back("track", !track ? "none" : track->isPlaying ? "playing" : "paused");
    f.emplace_back("title", track ? script::jsonString(track->title) : "none");
    f.emplace_back("artist", track ? script::jsonString(track->artist) : "none");
    f.emplace_back("album", track ? script::jsonString(track->album) : "none");
    f.emplace_back("bundle", track ? text(track->bundleID) : "none");
    f.emplace_back("elapsed", track ? script::compact(track->elapsedAt(now)) : "none");
    f.emplace_back("duration", track ? script::compact(track->duration) : "none");
    f.emplace_back("rate", track ? script::compact(track->rate) : "none");
    f.emplace_back("shuffle", track ? optionalInt(track->shuffleMode) : "none");
    f.emplace_back("repeat", track ? optionalInt(track->repeatMode) : "none");
    // "none" both without a track and when the like state is unknown.
    f.emplace_back("liked", track && track->isLiked ? flag(*track->isLiked) : "none");
    f.emplace_back("explicit", track ? flag(track->isExplicit) : "none");
    f.emplace_back("artwork", size(service.artwork.peek()));
    // Upper-case hex such as "#1A2B3C".
    f.emplace_back("accent", service.accent.peek().name(QColor::HexRgb).toUpper().toStdString());
    f.emplace_back("appIcon", size(service.appIcon.peek()));
    f.emplace_back("trackVersion", std::to_string(service.trackVersion.peek()));
    f.emplace_back("titleVersion", std::to_string(service.titleVersion.peek()));
    f.emplace_back("artistVersion", std::to_string(service.artistVersion.peek()));
    f.emplace_back("artworkVersion", std::to_string(service.artworkVersion.peek()));
    f.emplace_back("announced", std::to_string(announced_));
    f.emplace_back("companion", NowPlayingService::companionStateName(service.companionState()));
    f.emplace_back("launches", std::to_string(host_.launches().size()));
    f.emplace_back("restarts", std::to_string(service.restarts()));
    f.emplace_back("writes", std::to_string(host_.writes().size()));
    f.emplace_back("lastWrite", host_.writes().empty() ? "none" : script::jsonString(host_.writes().back()));
    const auto pinned = service.pinnedPlayer();
    // The service's pinned player, as a raw value, or "none" when no player is pinned.
    f.emplace_back("pinned", pinned ? scripted::rawValue(*pinned) : "none");
    f.emplace_back("canLike", flag(service.canLike()));
    f.emplace_back("debugIndex", service.hasDebugTracks() ? std::to_string(service.debugIndex()) : "none");
    f.emplace_back("spotifyCalls", calls(QStringLiteral("org.mpris.MediaPlayer2.spotify")));
    f.emplace_back("musicCalls", calls(QStringLiteral("org.mpris.MediaPlayer2.music")));
    f.emplace_back("webRequests", std::to_string(web_.requests().size()));
    // The order of this list is the order `printLine` prints.
    return f;
}

std::string ScriptNowPlaying::printLine(double now) const
{
    std::string line;
    // Joined as "name=value" pairs separated by single spaces.
    for (const auto &[name, value] : fields(now))
        line += (line.empty() ? "" : " ") + name + "=" + value;
    return line;
}
