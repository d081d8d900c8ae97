/*
 * Follows media players on the D-Bus session bus through the MPRIS interfaces and presents the one
 * chosen as now playing through the same queries and commands as the MediaRemote functions. At
 * start it lists the bus names, asks each player name for its owner, loads every player with two
 * property calls, and becomes ready only when all of them have settled; queries that arrive
 * earlier wait in waiting_. After that, owner changes, PropertiesChanged and Seeked signals update
 * players_ and the activity counters, and reselect picks the current player and posts at most one
 * notification for each event. Answers are handed to the caller's queue, and commands go through
 * commands_ to the current player's unique name. If the bus disappears, the state is cleared and
 * the process exits once a bus answers again.
 */
#include "TrackWatch/MprisWatcher.h"

#include "TrackWatch/NotificationCenter.h"
#include "TrackWatch/NowPlayingSnapshot.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace trackwatch {

namespace {
// Only names under this prefix are treated as players; the scan and the owner-change handler
// ignore all others.
const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// A player that does not answer within this time is taken as it is known so far.
constexpr int kCallTimeoutMs = 2000;

// Hands `answer` to the caller's queue; the closure is freed once it has run.
void deliver(const MRDispatchQueue *queue, std::function<void()> answer)
{
    // The queue takes a plain function and a context pointer, so the closure lives on the heap
    // until the trampoline runs it and the unique_ptr frees it.
    auto *work = new std::function<void()>(std::move(answer));
    queue->async(queue, [](void *context) {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()> *>(context));
        (*run)();
    }, work);
}

double secondsSince1970Now()
{
    // Milliseconds to seconds, e.g. 1500 ms gives 1.5.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
}  // namespace

MprisWatcher::MprisWatcher(QObject *parent)
    : QObject(parent), bus_(QDBusConnection::sessionBus()), artwork_(this)
{
    connected_ = bus_.isConnected();
    // Without a bus there is nothing to wait for: marking ready lets queries be answered at once,
    // with no player.
    if (!connected_) {
        ready_ = true;
        return;
    }
    // Artwork arrives later; a change is posted only if the fetched URL still belongs to the
    // current player's track, so the host asks again and gets the picture.
    artwork_.onFetched = [this](const QString &url) {
        if (MprisPlayer *player = current(); player && player->track.artUrl == url)
            post(kMRMediaRemoteNowPlayingInfoDidChangeNotification);
    };
    // Subscribed before the scan, so an owner change during the scan is seen; the scan's callbacks
    // give way to it through loading_.
    bus_.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                 SLOT(onNameOwnerChanged(QString, QString, QString)));
    // An empty service matches any sender; playerByOwner later keeps only signals from known,
    // loaded players.
    bus_.connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QDBusMessage)));
    bus_.connect(QString(), kPath, kPlayerInterface, QStringLiteral("Seeked"), this, SLOT(onSeeked(QDBusMessage)));
    scanBus();
    // A connection to a bus that ended never comes back, and a daemon started again at the same
    // address is a new bus: what the old one said is void, and this process starts over.
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        if (bus_.isConnected())
            return;
        // Stopping first makes busLost run only once.
        watch->stop();
        busLost();
    });
    watch->start(kBusCheckMs);
}

void MprisWatcher::busLost()
{
    std::fprintf(stderr, "TrackWatch: the session bus went away; starting over\n");
    loading_.clear();
    players_.clear();
    // With players_ empty the choice becomes no player, so a change of application is posted if
    // there was a current one.
    reselect(QString(), MprisPlayer::Change::None);  // nothing plays, and the host hears so
    // The host starts the companion again when it ends, and the new one connects to the bus that
    // stands at the address by then: this one ends once a bus answers there again (the report of
    // nothing playing has gone out by then).
    auto *retry = new QTimer(this);
    connect(retry, &QTimer::timeout, this, [] {
        static int checks = 0;
        // Each check uses a new connection name, because a named connection is reused by Qt; it is
        // dropped again right after.
        const QString name = QStringLiteral("trackwatch-bus-check-%1").arg(++checks);
        const bool back = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name).isConnected();
        QDBusConnection::disconnectFromBus(name);
        // exit(75) makes QCoreApplication::exec in vesk_main return 75, which becomes the process
        // status.
        if (back)
            QCoreApplication::exit(75);
    });
    retry->start(kBusCheckMs / 2);
}

void MprisWatcher::scanBus()
{
    auto *watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ListNames")),
                       kCallTimeoutMs),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<QStringList> reply = *call;
        // A failed or timed-out ListNames counts as an empty list, so start-up still completes.
        const QStringList names = reply.isValid() ? reply.value() : QStringList();
        for (const QString &name : names) {
            if (!name.startsWith(kPrefix))
                continue;
            // Each player name is recorded as outstanding before its owner is asked, so readiness
            // cannot be declared while any answer is still pending.
            scanWaiting_.insert(name);
            auto *owner = new QDBusPendingCallWatcher(
                bus_.asyncCall(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                              QStringLiteral("GetNameOwner"))
                                   << name,
                               kCallTimeoutMs),
                this);
            connect(owner, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher *ownerCall) {
                ownerCall->deleteLater();
                QDBusPendingReply<QString> ownerReply = *ownerCall;
                if (loading_.count(name))
                    return;  // an owner change got there first; its load settles the name
                // A name already loaded by an owner change, or one whose owner could not be read,
                // only needs settling.
                if (ownerReply.isValid() && !players_.count(name))
                    loadPlayer(name, ownerReply.value());
                else
                    settleScan(name);
            });
        }
        listed_ = true;
        // Erasing the empty name does nothing; the call just checks whether everything has
        // settled, which covers a bus with no players.
        settleScan(QString());
    });
}

void MprisWatcher::loadPlayer(const QString &busName, const QString &owner)
{
    MprisPlayer &player = players_[busName];
    // Clears whatever was known under this name, such as the state of a replaced owner.
    player = MprisPlayer{};
    player.busName = busName;
    player.owner = owner;
    // The count 2 matches the two asks below; finishLoading counts it down.
    loading_[busName] = {owner, 2};

    // Addressed to the unique name, and never starting a service: a player that has just left must
    // not be brought back. `read` sees the answer only while the player is still the one asked.
    auto ask = [this, &busName, &owner](QDBusMessage message,
                                        std::function<void(MprisPlayer &, const QDBusPendingCall &)> read) {
        message.setAutoStartService(false);
        auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
        // The inner closure copies the names because it runs after loadPlayer has returned.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, busName, owner, read = std::move(read)](QDBusPendingCallWatcher *call) {
                    call->deleteLater();
                    auto it = players_.find(busName);
                    if (it != players_.end() && it->second.owner == owner)
                        read(it->second, *call);
                    // Called whether or not the answer was applied or valid, so an error or
                    // timeout still completes the count.
                    finishLoading(busName, owner);
                });
    };

    ask(QDBusMessage::createMethodCall(owner, kPath, kProperties, QStringLiteral("GetAll")) << kPlayerInterface,
        [](MprisPlayer &asked, const QDBusPendingCall &call) {
            QDBusPendingReply<QVariantMap> reply = call;
            if (reply.isValid()) {
                const QVariantMap properties = reply.value();
                // Each property goes through the player's own apply; an invalid reply leaves the
                // defaults.
                for (auto p = properties.begin(); p != properties.end(); ++p)
                    asked.apply(p.key(), p.value());
            }
        });
    ask(QDBusMessage::createMethodCall(owner, kPath, kProperties, QStringLiteral("Get"))
            << kRootInterface << QStringLiteral("DesktopEntry"),
        [](MprisPlayer &asked, const QDBusPendingCall &call) {
            QDBusPendingReply<QDBusVariant> reply = call;
            if (reply.isValid() && reply.value().variant().metaType().id() == QMetaType::QString)
                asked.desktopEntry = reply.value().variant().toString();
        });
}

void MprisWatcher::finishLoading(const QString &busName, const QString &owner)
{
    // Answers for an owner that has since left or been replaced change nothing.
    auto loading = loading_.find(busName);
    // Decrements only for the matching owner; it returns until both answers for it are in.
    if (loading == loading_.end() || loading->second.owner != owner || --loading->second.remaining > 0)
        return;
    loading_.erase(loading);
    // During start-up the sequence numbers are handed out together by settleScan, not here.
    if (!ready_) {
        settleScan(busName);
        return;
    }
    // A player that appeared while running: its arrival counts as its latest activity.
    MprisPlayer &player = players_[busName];
    // For example, with sequence_ at 7, a player that arrives playing gets activeSeq and playSeq
    // 8.
    player.activeSeq = ++sequence_;
    if (player.isPlaying())
        player.playSeq = player.activeSeq;
    reselect(busName, MprisPlayer::Change::Other);
}

void MprisWatcher::settleScan(const QString &busName)
{
    scanWaiting_.erase(busName);
    // Readiness comes once: after the list has arrived and every listed or announced name has
    // settled.
    if (ready_ || !listed_ || !scanWaiting_.empty())
        return;
    // At start the first playing player in bus-name order is chosen, else the first with a track:
    // earlier names get the more recent activity.
    for (auto it = players_.rbegin(); it != players_.rend(); ++it) {
        it->second.activeSeq = ++sequence_;
        if (it->second.isPlaying())
            it->second.playSeq = it->second.activeSeq;
    }
    ready_ = true;
    // The first choice is no change: the queries waiting for it report it.
    const bool wasNotifying = notifying_;
    // notifying_ is restored afterwards rather than set to true, so an earlier setting survives.
    notifying_ = false;
    reselect(QString(), MprisPlayer::Change::None);
    notifying_ = wasNotifying;
    // Moved out first so that waiting_ is left empty and each waiting query runs exactly once.
    auto waiting = std::move(waiting_);
    for (auto &work : waiting)
        work();
}

void MprisWatcher::whenReady(std::function<void()> work)
{
    // Once ready, work runs synchronously on the caller's stack.
    if (ready_)
        work();
    else
        waiting_.push_back(std::move(work));
}

MprisPlayer *MprisWatcher::playerByOwner(const QString &owner)
{
    for (auto &[name, player] : players_) {
        // Signals carry the sender's unique name; a player still loading is not matched, so its
        // state is set only by its own load.
        if (player.owner == owner && !loading_.count(name))
            return &player;
    }
    return nullptr;
}

MprisPlayer *MprisWatcher::current()
{
    auto it = players_.find(currentName_);
    // Null when no player is chosen: currentName_ is then empty, and every key in players_ carries
    // the prefix.
    return it == players_.end() ? nullptr : &it->second;
}

void MprisWatcher::reselect(const QString &changedBusName, MprisPlayer::Change change)
{
    std::vector<const MprisPlayer *> candidates;
    for (const auto &[name, player] : players_) {
        // Players still loading are not candidates.
        if (!loading_.count(name))
            candidates.push_back(&player);
    }
    // A negative index means no player is chosen.
    const int chosen = chooseNowPlaying(candidates);
    const QString name = chosen < 0 ? QString() : candidates[chosen]->busName;
    if (name != currentName_) {
        currentName_ = name;
        post(kMRMediaRemoteNowPlayingApplicationDidChangeNotification);
        // A new choice posts only the application change, which covers any other change that came
        // with it.
        return;
    }
    // Changes in players other than the current one post nothing.
    if (changedBusName.isEmpty() || changedBusName != currentName_)
        return;
    // Status becomes the is-playing notification, Track and Other become the info notification,
    // and None posts nothing.
    if (change == MprisPlayer::Change::Status)
        post(kMRMediaRemoteNowPlayingApplicationIsPlayingDidChangeNotification);
    else if (change != MprisPlayer::Change::None)
        post(kMRMediaRemoteNowPlayingInfoDidChangeNotification);
}

void MprisWatcher::post(const char *notification)
{
    if (notifying_)
        NotificationCenter::post(QString::fromLatin1(notification));
}

void MprisWatcher::onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    if (!name.startsWith(kPrefix))
        return;
    if (newOwner.isEmpty()) {
        // A player that left is dropped with its pending load; answers that still arrive find no
        // loading_ entry and change nothing.
        loading_.erase(name);
        players_.erase(name);
    } else {
        // A new or replaced owner is loaded again from scratch.
        loadPlayer(name, newOwner);
        if (!ready_)
            scanWaiting_.insert(name);  // the first look at the bus waits for it too
    }
    if (ready_)
        reselect(QString(), MprisPlayer::Change::None);  // a player being (re)loaded is no candidate yet
    else if (newOwner.isEmpty())
        settleScan(name);
}

void MprisWatcher::onPropertiesChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // The signal carries the interface, the changed values and, optionally, the invalidated names.
    if (args.size() < 2)
        return;
    MprisPlayer *player = playerByOwner(message.service());
    if (!player)
        return;
    const QString interface = args[0].toString();
    const auto changed = variantMap(args[1]);
    if (!changed)
        return;
    if (interface == kRootInterface) {
        if (auto it = changed->find(QStringLiteral("DesktopEntry"));
            it != changed->end() && it->metaType().id() == QMetaType::QString)
            player->desktopEntry = it->toString();
        // Root-interface changes only update the desktop entry and post nothing.
        return;
    }
    if (interface != kPlayerInterface)
        return;
    // One notification for the signal: a change of playing state outranks the others.
    MprisPlayer::Change strongest = MprisPlayer::Change::None;
    for (auto it = changed->begin(); it != changed->end(); ++it) {
        // std::max relies on the order of the Change enumerators.
        strongest = std::max(strongest, apply(*player, it.key(), it.value()));
    }
    // Properties that changed without their values: ask for them.
    if (args.size() >= 3) {
        const QStringList invalidated = args[2].toStringList();
        for (const QString &property : invalidated) {
            auto get = QDBusMessage::createMethodCall(player->owner, kPath, kProperties, QStringLiteral("Get"))
                << kPlayerInterface << property;
            get.setAutoStartService(false);
            auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(get, kCallTimeoutMs), this);
            // The bus name is copied because the player may be erased before the answer arrives.
            const QString busName = player->busName;
            connect(call, &QDBusPendingCallWatcher::finished, this, [this, busName, property](QDBusPendingCallWatcher *c) {
                c->deleteLater();
                QDBusPendingReply<QDBusVariant> reply = *c;
                auto it = players_.find(busName);
                if (!reply.isValid() || it == players_.end())
                    return;
                // Each invalidated property that is read back triggers its own reselect and
                // notification.
                reselect(busName, apply(it->second, property, reply.value().variant()));
            });
        }
    }
    // One reselect for the whole batch of changed values.
    reselect(player->busName, strongest);
}

MprisPlayer::Change MprisWatcher::apply(MprisPlayer &player, const QString &name, const QVariant &value)
{
    const auto change = player.apply(name, value);
    // A new playing state or a new track is activity; starting to play is also the latest start.
    if (change == MprisPlayer::Change::Status || change == MprisPlayer::Change::Track) {
        // For example, with sequence_ at 3: a new track sets activeSeq to 4; a start of play sets
        // activeSeq and playSeq to 4; a pause sets only activeSeq.
        player.activeSeq = ++sequence_;
        if (change == MprisPlayer::Change::Status && player.isPlaying())
            player.playSeq = player.activeSeq;
    }
    return change;
}

void MprisWatcher::onSeeked(const QDBusMessage &message)
{
    if (MprisPlayer *player = playerByOwner(message.service()))
        reselect(player->busName, MprisPlayer::Change::Other);
}

void MprisWatcher::nowPlayingInfo(const MRDispatchQueue *queue, std::function<void(const MRDictionary *)> answer)
{
    whenReady([this, queue, answer = std::move(answer)]() mutable {
        MprisPlayer *player = current();
        // No current player is answered with a null dictionary.
        if (!player) {
            deliver(queue, [answer] { answer(nullptr); });
            return;
        }
        // The position is not announced by players; it is read at every query.
        auto get = QDBusMessage::createMethodCall(player->owner, kPath, kProperties, QStringLiteral("Get"))
            << kPlayerInterface << QStringLiteral("Position");
        get.setAutoStartService(false);
        auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(get, kCallTimeoutMs), this);
        const QString busName = player->busName;
        connect(call, &QDBusPendingCallWatcher::finished, this,
                [this, queue, busName, answer = std::move(answer)](QDBusPendingCallWatcher *c) {
                    c->deleteLater();
                    // The time is taken when the reply arrives, so it goes with the position that
                    // was read.
                    const double readAt = secondsSince1970Now();
                    QDBusPendingReply<QDBusVariant> reply = *c;
                    std::optional<std::int64_t> position;
                    // A failed read leaves the position unknown; the snapshot is still built.
                    if (reply.isValid())
                        position = integerOf(reply.value().variant());
                    auto it = players_.find(busName);
                    // The player may have left while its position was being read.
                    if (it == players_.end()) {
                        deliver(queue, [answer] { answer(nullptr); });
                        return;
                    }
                    const MprisPlayer &player = it->second;
                    QByteArray art = player.track.artUrl ? artwork_.artwork(*player.track.artUrl) : QByteArray();
                    // The snapshot is shared into the closure so it lives until the answer has
                    // run; the answer receives only its dictionary.
                    auto snapshot = std::make_shared<NowPlayingSnapshot>(player, position, readAt, std::move(art));
                    deliver(queue, [answer, snapshot] { answer(snapshot->dictionary()); });
                });
    });
}

void MprisWatcher::isPlaying(const MRDispatchQueue *queue, std::function<void(bool)> answer)
{
    whenReady([this, queue, answer = std::move(answer)] {
        // Read from memory: playing state is not queried from the player.
        const bool playing = current() && current()->isPlaying();
        deliver(queue, [answer, playing] { answer(playing); });
    });
}

void MprisWatcher::client(const MRDispatchQueue *queue, std::function<void(const MRNowPlayingClient *)> answer)
{
    whenReady([this, queue, answer = std::move(answer)] {
        std::shared_ptr<MRNowPlayingClient> client;
        if (MprisPlayer *player = current())
            client = std::make_shared<MRNowPlayingClient>(MRNowPlayingClient{player->clientIdentifier().toUtf8()});
        deliver(queue, [answer, client] { answer(client.get()); });
    });
}

QDBusMessage MprisWatcher::playerCall(const MprisPlayer &player, const QString &method) const
{
    auto message = QDBusMessage::createMethodCall(player.owner, kPath, kPlayerInterface, method);
    // Sent to the unique owner name, so a player that left is not started again.
    message.setAutoStartService(false);
    return message;
}

void MprisWatcher::setPlayerProperty(const MprisPlayer &player, const QString &name, const QVariant &value)
{
    auto message = QDBusMessage::createMethodCall(player.owner, kPath, kProperties, QStringLiteral("Set"))
        << kPlayerInterface << name << QVariant::fromValue(QDBusVariant(value));
    message.setAutoStartService(false);
    callPlayer(player, message, name);
}

bool MprisWatcher::callPlayer(const MprisPlayer &player, const QDBusMessage &message, const QString &what)
{
    // A setting replaces a waiting one of the same player only.
    const std::string key = what.isEmpty() ? std::string() : (player.owner + u'\n' + what).toStdString();
    return commands_.submit(key, [this, message] {
        auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *c) {
            c->deleteLater();
            // Reported on every reply, errors and timeouts included, once the call has ended.
            commands_.finished();
        });
    });
}

bool MprisWatcher::sendCommand(int command)
{
    MprisPlayer *player = current();
    if (!player)
        return false;
    // Playing or paused is a setting; the toggle and the track steps are steps.
    const QString playing = QStringLiteral("playing");
    switch (command) {
    case MRCommandPlay:
        // Play and Pause share the key "playing", so commands_ sees them as the same setting.
        return callPlayer(*player, playerCall(*player, QStringLiteral("Play")), playing);
    case MRCommandPause:
        return callPlayer(*player, playerCall(*player, QStringLiteral("Pause")), playing);
    case MRCommandTogglePlayPause:
        return callPlayer(*player, playerCall(*player, QStringLiteral("PlayPause")), QString());
    case MRCommandNextTrack:
        return callPlayer(*player, playerCall(*player, QStringLiteral("Next")), QString());
    case MRCommandPreviousTrack:
        return callPlayer(*player, playerCall(*player, QStringLiteral("Previous")), QString());
    case MRCommandAdvanceShuffleMode:
        // An unknown shuffle state counts as off, so the first press turns shuffle on.
        setPlayerProperty(*player, QStringLiteral("Shuffle"), !player->shuffle.value_or(false));
        return true;
    case MRCommandAdvanceRepeatMode:
        // "None" or unknown goes to "Playlist", and any other status goes to "None".
        setPlayerProperty(*player, QStringLiteral("LoopStatus"),
                          player->loopStatus.value_or(QStringLiteral("None")) == QLatin1String("None")
                              ? QStringLiteral("Playlist")
                              : QStringLiteral("None"));
        return true;
    default:
        return false;  // like and the rest have no MPRIS counterpart
    }
}

void MprisWatcher::setElapsed(double seconds)
{
    MprisPlayer *player = current();
    // A position that is not a number, or beyond what 64 bits of microseconds hold, is not sent.
    if (!player || !std::isfinite(seconds) || std::abs(seconds) > 9.2e12)
        return;
    const QDBusObjectPath track(player->track.trackId);
    // SetPosition needs the track's object path, so without a track id nothing is sent.
    if (track.path().isEmpty())
        return;
    auto message = playerCall(*player, QStringLiteral("SetPosition"));
    // Negative positions are clamped to 0 and rounded to microseconds, e.g. 12.3456789 s gives
    // 12345679.
    message << QVariant::fromValue(track) << qlonglong(std::llround(std::max(seconds, 0.0) * 1e6));
    callPlayer(*player, message, QStringLiteral("position"));
}

void MprisWatcher::setShuffleMode(int mode)
{
    MprisPlayer *player = current();
    // Modes below 1 are ignored; 1 turns shuffle off and 2 or more turn it on.
    if (!player || mode < 1)
        return;
    setPlayerProperty(*player, QStringLiteral("Shuffle"), mode >= 2);
}

void MprisWatcher::setRepeatMode(int mode)
{
    MprisPlayer *player = current();
    auto status = loopStatusForMode(mode);
    // Nothing is sent when the mode maps to no loop status.
    if (player && status)
        setPlayerProperty(*player, QStringLiteral("LoopStatus"), *status);
}

}  // namespace trackwatch
