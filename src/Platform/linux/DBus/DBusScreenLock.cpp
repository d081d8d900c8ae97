/*
 * Follows whether the screen is locked from two sources: the screen-saver services' ActiveChanged
 * on the session bus, and the logind session's LockedHint on the system bus. The default
 * constructor starts each part once its bus is there. The other constructor takes both connections
 * and starts at once. The start state is read silently with GetActive and Get(LockedHint), and any
 * source saying locked counts. Signals go through `report`, which emits `lockedChanged` only on a
 * change and ends the silent start reads. `screenLock` and `setScreenLock` reach the instance held
 * by `installed`.
 */
#include "Platform/linux/DBus/DBusScreenLock.h"

#include "Platform/InstalledService.h"
#include "Platform/linux/DBus/BusCalls.h"
#include "Platform/linux/DBus/DBusNames.h"
#include "Platform/linux/DBus/SystemBusProbe.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vesk {

namespace {

// `service` serves both as the bus name and as the interface name of its calls and signals.
struct Saver {
    const char *service;
    const char *path;
};
constexpr Saver savers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
};

}  // namespace

// `system_` starts as an unconnected connection with an empty name until `followSystem` stores the
// real one.
DBusScreenLock::DBusScreenLock() : system_(QString())
{
    // Each bus once it is there: waiting for a slow or hung one would hold the start.
    whenSessionBusReady(this, [this] { followSavers(sessionBusConnection()); });
    whenSystemBusAnswers(this, [this] { followSystem(systemBusConnection()); });
}

// Follows both buses at once, without waiting for either.
DBusScreenLock::DBusScreenLock(QDBusConnection session, QDBusConnection system) : system_(QString())
{
    followSavers(std::move(session));
    followSystem(std::move(system));
}

DBusScreenLock::~DBusScreenLock() = default;

void DBusScreenLock::followSavers(QDBusConnection session)
{
    // Without a session bus, only logind is followed.
    if (!session.isConnected())
        return;
    for (const Saver &saver : savers) {
        const QString interface = QString::fromLatin1(saver.service);
        // Any sender and path: screen savers live under several names. A signal of another
        // signature does not match the slot and never arrives.
        session.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                        SLOT(activeChanged(bool)));
        readBase(session, interface, QString::fromLatin1(saver.path), interface);
    }
}

void DBusScreenLock::followSystem(QDBusConnection system)
{
    // Stored before the check, because `followSession` and the calls below use `system_`.
    system_ = std::move(system);
    if (!system_.isConnected())
        return;
    // Lets `sessionPropertiesChanged` accept only messages from the current owner of logind's
    // name.
    logind_ = std::make_unique<BusNameWatch>(system_, dbus::login1::service);
    // Signals come from the session's own path; "auto" only names it in calls.
    followSession(dbus::login1::sessionPath);
    // Asks for the session's real object path. When it differs from the "auto" path, it is
    // followed as well.
    callBus(system_,
            QDBusMessage::createMethodCall(dbus::login1::service, dbus::login1::managerPath,
                                           dbus::login1::managerInterface, QStringLiteral("GetSession"))
                << QStringLiteral("auto"),
            kBusCallTimeoutMs, this, [this](const QDBusMessage &message) {
                QDBusPendingReply<QDBusObjectPath> reply(message);
                if (reply.isValid() && reply.value().path() != dbus::login1::sessionPath)
                    followSession(reply.value().path());
            });
    callBus(system_,
            QDBusMessage::createMethodCall(dbus::login1::service, dbus::login1::sessionPath,
                                           dbus::propertiesInterface, QStringLiteral("Get"))
                << dbus::login1::sessionInterface << QStringLiteral("LockedHint"),
            kBusCallTimeoutMs, this, [this](const QDBusMessage &message) {
                QDBusPendingReply<QDBusVariant> reply(message);
                // A start read is ORed in, so one locked source is enough. For example, a saver
                // answering false and LockedHint true leave `locked_` true. Once any report has
                // come, these late reads are ignored.
                if (reply.isValid() && !reported_ && reply.value().variant().typeId() == QMetaType::Bool)
                    locked_ = locked_ || reply.value().variant().toBool();
            });
}

void DBusScreenLock::readBase(QDBusConnection bus, const QString &service, const QString &path, const QString &interface)
{
    callBus(bus, QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetActive")),
            kBusCallTimeoutMs, this, [this](const QDBusMessage &message) {
                QDBusPendingReply<bool> reply(message);
                // The start's state, taken silently, unless a report already came.
                if (reply.isValid() && !reported_)
                    locked_ = locked_ || reply.value();
            });
}

void DBusScreenLock::followSession(const QString &path)
{
    // From any sender, and checked against logind's own name on arrival.
    system_.connect(QString(), path, dbus::propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void DBusScreenLock::activeChanged(bool active) { report(active); }

void DBusScreenLock::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                              const QStringList &)
{
    // Until the owner's unique name is known, `isOwner` is false and changes are dropped.
    if (interface != dbus::login1::sessionInterface || !logind_ || !logind_->isOwner(message().service()))
        return;
    const auto hint = changed.find(QStringLiteral("LockedHint"));
    if (hint == changed.end() || hint->typeId() != QMetaType::Bool)
        return;
    report(hint->toBool());
}

// `reported_` is set even when the state is unchanged, so start reads still outstanding no longer
// apply.
void DBusScreenLock::report(bool locked)
{
    reported_ = true;
    if (locked == locked_)
        return;
    locked_ = locked;
    lockedChanged(locked);
}

namespace {
InstalledService<ScreenLock, DBusScreenLock> installed;
}

ScreenLock &screenLock() { return installed.get(); }

void setScreenLock(ScreenLock *service) { installed.install(service); }

}  // namespace vesk
