/*
 * Keeps a map of the MPRIS players on the session bus, keyed by bus name, each with its owner's
 * unique name and desktop entry, and sends the calls asked of it one at a time. Nothing happens
 * until the session bus's connection is made. `start` then subscribes to NameOwnerChanged and to
 * PropertiesChanged from any sender, lists the names already there and sends whatever was queued
 * meanwhile. `enqueue` appends to `queue_`, and `sendNext` sends the front call, then sends the
 * next one from that call's answer, so `inFlight_` stays true across the whole chain. `announced_`
 * keeps the answers to the first listing from overwriting what an announcement already told.
 */
#include "Platform/linux/DBus/DBusMprisBus.h"

#include "Base/MainQueue.h"
#include "Platform/linux/DBus/BusCalls.h"
#include "Platform/linux/DBus/DBusNames.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QStringList>

namespace vesk {

namespace {

const QString dbusService = QStringLiteral("org.freedesktop.DBus");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
constexpr int timeoutMs = 5000;

// Empty for every message that is not an error, so callers read an empty text as success. Timeouts
// and a missing bus also count as errors, because `callBus` delivers an error reply for them.
QString errorText(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return {};
}

}  // namespace

DBusMprisBus::DBusMprisBus()
{
    // With `this` as the context, `start` never runs if the object is destroyed before the bus is
    // there.
    whenSessionBusReady(this, [this] { start(); });
}

void DBusMprisBus::start()
{
    auto bus = sessionBusConnection();
    // Set even when the bus is not connected: queued calls still go out and fail through
    // `callBus`'s queued error reply, instead of waiting forever.
    ready_ = true;
    if (bus.isConnected()) {
        // Subscribed before `listPlayers` asks, so a name that changes while the list is out is
        // recorded through `announced_`.
        bus.connect(dbusService, QStringLiteral("/org/freedesktop/DBus"), dbusService,
                    QStringLiteral("NameOwnerChanged"), this, SLOT(nameOwnerChanged(QString, QString, QString)));
        // An empty sender matches any sender: `propertiesChangedMessage` maps the sender's unique
        // name back to the players' names.
        bus.connect(QString(), objectPath, dbus::propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChangedMessage(QDBusMessage)));
        listPlayers();
    }
    // Calls made before the connection was there go out now (or fail, without a bus).
    if (!inFlight_)
        sendNext();
}

void DBusMprisBus::listPlayers()
{
    // The players already there, once, so that the first questions find them. A name the bus
    // announced meanwhile is known from that announcement, which is newer than these answers.
    const auto ask = [](const QString &method) {
        return QDBusMessage::createMethodCall(dbusService, QStringLiteral("/org/freedesktop/DBus"), dbusService, method);
    };
    callBus(sessionBusConnection(), ask(QStringLiteral("ListNames")), timeoutMs, this,
            [this, ask](const QDBusMessage &names) {
                // When the listing fails, players become known only from later announcements.
                if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
                    return;
                for (const QString &name : names.arguments().first().toStringList()) {
                    if (!name.startsWith(QLatin1String(MprisBus::prefix)) || announced_.count(name))
                        continue;
                    callBus(sessionBusConnection(), ask(QStringLiteral("GetNameOwner")) << name, timeoutMs,
                            this, [this, name](const QDBusMessage &owner) {
                                // Checked again because an announcement can arrive between the
                                // listing's answer and this owner's answer.
                                if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty()
                                    || announced_.count(name))
                                    return;
                                // Creates the entry. Its desktop entry stays empty until
                                // `readDesktopEntry` answers.
                                players_[name].owner = owner.arguments().first().toString();
                                readDesktopEntry(name);
                            });
                }
            });
}

DBusMprisBus::~DBusMprisBus() = default;

// Unwraps recursively. For example, an a{sv} whose values are variants holding an `as` comes back
// as a QVariantMap of plain values, with a QStringList among them.
QVariant DBusMprisBus::plain(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.typeId() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    const QString signature = argument.currentSignature();
    if (signature == QStringLiteral("a{sv}")) {
        QVariantMap map = qdbus_cast<QVariantMap>(argument);
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = plain(it.value());
        return map;
    }
    if (signature == QStringLiteral("as"))
        return qdbus_cast<QStringList>(argument);
    return value;  // a type no MPRIS value we read has: the reader takes its default
}

bool DBusMprisBus::hasOwner(const QString &busName) const
{
    auto it = players_.find(busName);
    return it != players_.end() && !it->second.owner.isEmpty();
}

// Lists only players with a known owner. A player's desktop entry may still be empty while it is
// being read.
std::vector<MprisBus::Player> DBusMprisBus::players() const
{
    std::vector<Player> list;
    for (const auto &[name, entry] : players_) {
        if (!entry.owner.isEmpty())
            list.push_back({name, entry.desktopEntry});
    }
    return list;
}

// `answer` gets either the map or nullopt with a text: the error's name and message, "no answer"
// for a reply without arguments, or "unexpected answer" when the first argument is not a{sv}.
void DBusMprisBus::getAll(const QString &busName, const QString &interface, Values answer)
{
    auto message = QDBusMessage::createMethodCall(busName, objectPath, dbus::propertiesInterface, QStringLiteral("GetAll"));
    message << interface;
    enqueue(message, [answer = std::move(answer)](const QDBusMessage &reply) {
        const QString error = errorText(reply);
        if (!error.isEmpty() || reply.arguments().isEmpty()) {
            answer(std::nullopt, error.isEmpty() ? QStringLiteral("no answer") : error);
            return;
        }
        const QVariant values = plain(reply.arguments().first());
        if (values.typeId() != QMetaType::QVariantMap) {
            answer(std::nullopt, QStringLiteral("unexpected answer"));
            return;
        }
        answer(values.toMap(), {});
    });
}

// `done` gets an empty text on success, and otherwise the error's name and message.
void DBusMprisBus::call(const QString &busName, const QString &interface, const QString &method,
                        const QVariantList &arguments, Done done)
{
    auto message = QDBusMessage::createMethodCall(busName, objectPath, interface, method);
    message.setArguments(arguments);
    enqueue(message, [done = std::move(done)](const QDBusMessage &reply) {
        if (done)
            done(errorText(reply));
    });
}

void DBusMprisBus::setProperty(const QString &busName, const QString &property, const QVariant &value, Done done)
{
    auto message = QDBusMessage::createMethodCall(busName, objectPath, dbus::propertiesInterface, QStringLiteral("Set"));
    // Properties.Set takes its value as a variant, hence the QDBusVariant wrapping.
    message << QString::fromLatin1(MprisBus::playerInterface) << property << QVariant::fromValue(QDBusVariant(value));
    enqueue(message, [done = std::move(done)](const QDBusMessage &reply) {
        if (done)
            done(errorText(reply));
    });
}

void DBusMprisBus::enqueue(QDBusMessage message, Answer answer)
{
    // A call to a name nobody owns then fails, instead of starting the service.
    message.setAutoStartService(false);
    queue_.emplace_back(std::move(message), std::move(answer));
    // Before `ready_`, calls only wait in the queue for `start`. While a call is in flight, its
    // answer sends the next one.
    if (!inFlight_ && ready_)
        sendNext();
}

// `inFlight_` is cleared only when an answer finds the queue empty, which ends the chain.
void DBusMprisBus::sendNext()
{
    if (queue_.empty()) {
        inFlight_ = false;
        return;
    }
    inFlight_ = true;
    QDBusMessage message = std::move(queue_.front().first);
    Answer answer = std::move(queue_.front().second);
    queue_.pop_front();
    // Without a bus every call fails, on a later turn as an answer would come.
    callBus(sessionBusConnection(), message, timeoutMs, this, [this, answer](const QDBusMessage &reply) {
        // The answer runs first: anything it enqueues is only appended, because `inFlight_` is
        // still true, and the `sendNext` just below picks it up.
        answer(reply);
        sendNext();
    });
}

// Reads the root interface's DesktopEntry through the same queue. A failed or non-string answer
// leaves it empty.
void DBusMprisBus::readDesktopEntry(const QString &busName)
{
    auto message = QDBusMessage::createMethodCall(busName, objectPath, dbus::propertiesInterface, QStringLiteral("Get"));
    message << QString::fromLatin1(MprisBus::rootInterface) << QStringLiteral("DesktopEntry");
    enqueue(message, [this, busName](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QVariant value = plain(reply.arguments().first());
        // The player may have been released and erased while the call was out. Its value is then
        // dropped.
        auto it = players_.find(busName);
        if (it != players_.end() && value.typeId() == QMetaType::QString)
            it->second.desktopEntry = value.toString();
    });
}

void DBusMprisBus::nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    if (!name.startsWith(QLatin1String(MprisBus::prefix)))
        return;
    // Releases are recorded too, so that a late answer to the first listing cannot bring back a
    // player that is gone.
    announced_.insert(name);
    if (newOwner.isEmpty()) {
        // Only the owner we know of lets the name go: a release older than what the first look at
        // the bus found must not forget the player that holds the name now.
        auto it = players_.find(name);
        if (it != players_.end() && it->second.owner == oldOwner)
            players_.erase(it);
        return;
    }
    // A new owner replaces the whole entry, clearing the old desktop entry until it is read again.
    players_[name] = Entry{newOwner, {}};
    readDesktopEntry(name);
}

void DBusMprisBus::propertiesChangedMessage(const QDBusMessage &message)
{
    // The arguments are the interface name, a map of changed values and a list of invalidated
    // names, which is not used here.
    const auto arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).typeId() != QMetaType::QString)
        return;
    const QString interface = arguments.at(0).toString();
    const QVariant changed = plain(arguments.at(1));
    if (changed.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap values = changed.toMap();
    // Several names can share one unique owner, so each of them gets the change. The names are
    // collected first, so the walk over `players_` is finished before any listener runs.
    std::vector<QString> names;
    for (const auto &[name, entry] : players_) {
        if (entry.owner == message.service())
            names.push_back(name);
    }
    for (const auto &name : names)
        propertiesChanged(name, interface, values);
}

}  // namespace vesk
