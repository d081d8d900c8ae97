/*
 * Tracks whether the session is locked by combining screen-saver signals on the session bus with
 * logind's LockedHint on the system bus. The constructors subscribe to each listed saver's
 * ActiveChanged and ask each for GetActive; followSystem does the same for logind, first resolving
 * the session's own object path. Start-up answers only raise the silent base state, while signals
 * go through report, which flips locked_ and emits lockedChanged only on a difference. The
 * reported_ flag orders the two: once any signal has arrived, start-up answers still in flight are
 * dropped.
 */
#include "Platform/linux/DBusScreenLock.h"

#include "Platform/InstalledService.h"
#include "Platform/linux/DBusNames.h"
#include "Platform/linux/SystemBusProbe.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vesk {

namespace {

// One screen saver: its well-known name, which also serves as its interface name, and the object
// path that GetActive is asked at.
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

// The system connection passed here is not connected, so followSystem only stores it; logind is
// followed later, from the probe's callback, once the daemon has answered.
DBusScreenLock::DBusScreenLock() : DBusScreenLock(QDBusConnection::sessionBus(), QDBusConnection(QString()))
{
    // The system bus only once it has answered: connecting to a hung one would hold the start.
    whenSystemBusAnswers(this, [this] { followSystem(QDBusConnection::systemBus()); });
}

DBusScreenLock::DBusScreenLock(QDBusConnection session, QDBusConnection system) : system_(QString())
{
    if (session.isConnected()) {
        for (const Saver &saver : savers) {
            const QString interface = QString::fromLatin1(saver.service);
            // Any sender and path: screen savers live under several names. A signal of another
            // signature does not match the slot and never arrives.
            session.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                            SLOT(activeChanged(bool)));
            // The saver's name is passed both as the service and as the interface.
            readBase(session, interface, QString::fromLatin1(saver.path), interface);
        }
    }
    followSystem(std::move(system));
}

void DBusScreenLock::followSystem(QDBusConnection system)
{
    system_ = std::move(system);
    if (system_.isConnected()) {
        // Signals come from the session's own path; "auto" only names it in calls.
        followSession(dbus::login1::sessionPath);
        // GetSession("auto") returns the session's real object path. When that differs from the
        // named path, its PropertiesChanged is followed too, because the signals come from the
        // real path.
        auto *watcher = new QDBusPendingCallWatcher(
            system_.asyncCall(QDBusMessage::createMethodCall(dbus::login1::service, dbus::login1::managerPath,
                                                             dbus::login1::managerInterface,
                                                             QStringLiteral("GetSession"))
                                  << QStringLiteral("auto")),
            this);
        // The watchers are children of this object, so they are destroyed with it and a late
        // answer never reaches a destroyed object.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *call;
            if (reply.isValid() && reply.value().path() != dbus::login1::sessionPath)
                followSession(reply.value().path());
        });
        auto *base = new QDBusPendingCallWatcher(
            system_.asyncCall(QDBusMessage::createMethodCall(dbus::login1::service, dbus::login1::sessionPath,
                                                             dbus::propertiesInterface, QStringLiteral("Get"))
                              << dbus::login1::sessionInterface << QStringLiteral("LockedHint")),
            this);
        connect(base, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            QDBusPendingReply<QDBusVariant> reply = *call;
            // Merging base states: a lock seen by any source makes the base locked. For example,
            // if freedesktop answers false and logind answers true, locked_ becomes true without
            // any lockedChanged.
            if (reply.isValid() && !reported_ && reply.value().variant().typeId() == QMetaType::Bool)
                locked_ = locked_ || reply.value().variant().toBool();
        });
    }
}

void DBusScreenLock::readBase(QDBusConnection bus, const QString &service, const QString &path, const QString &interface)
{
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetActive"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<bool> reply = *call;
        // The start's state, taken silently, unless a report already came.
        if (reply.isValid() && !reported_)
            locked_ = locked_ || reply.value();
    });
}

void DBusScreenLock::followSession(const QString &path)
{
    system_.connect(dbus::login1::service, path, dbus::propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void DBusScreenLock::activeChanged(bool active) { report(active); }

void DBusScreenLock::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                              const QStringList &)
{
    if (interface != dbus::login1::sessionInterface)
        return;
    const auto hint = changed.find(QStringLiteral("LockedHint"));
    // A missing or non-bool LockedHint, as when only other properties changed, is not a report.
    // Invalidated names are ignored.
    if (hint == changed.end() || hint->typeId() != QMetaType::Bool)
        return;
    report(hint->toBool());
}

void DBusScreenLock::report(bool locked)
{
    // This is set even for an equal report, so any start-up answer after it is dropped. For
    // example, with a base of false, GNOME's true flips the state and emits once; logind's
    // LockedHint true then matches and is ignored.
    reported_ = true;
    if (locked == locked_)
        return;
    locked_ = locked;
    lockedChanged(locked);
}

namespace {
InstalledService<ScreenLock, DBusScreenLock> installed;
}

// Returns the installed ScreenLock; setScreenLock puts another service in its place.
ScreenLock &screenLock() { return installed.get(); }

void setScreenLock(ScreenLock *service) { installed.install(service); }

}  // namespace vesk
