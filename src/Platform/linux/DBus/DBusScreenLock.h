#pragma once

#include "Platform/ScreenLock.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace vesk {

class BusNameWatch;

// The session's lock from every source that reports it: "ActiveChanged(bool)" of the
// freedesktop, GNOME, MATE and Cinnamon screen savers on the session bus, and the "LockedHint" of
// our logind session on the system bus. The states found at start are the base and are never
// reported; after that one kept state flips on a report that differs from it and ignores an equal
// one, so a lock that several sources report arrives once. logind's Lock and Unlock signals are
// requests to the locker, not reports, and are not followed.
class DBusScreenLock final : public QObject, public ScreenLock, protected QDBusContext {
    Q_OBJECT
public:
    // The default buses unless others are given (tests), each once it is there.
    DBusScreenLock();
    DBusScreenLock(QDBusConnection session, QDBusConnection system);
    ~DBusScreenLock() override;
    bool isLocked() const override { return locked_; }

private slots:
    void activeChanged(bool active);
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void report(bool locked);
    // The session bus's part: the screen savers' reports and their states at start.
    void followSavers(QDBusConnection session);
    void readBase(QDBusConnection bus, const QString &service, const QString &path, const QString &interface);
    // The system bus's part: logind's session, its LockedHint at start and its changes.
    void followSystem(QDBusConnection system);
    // Follows LockedHint changes of the session object at `path`.
    void followSession(const QString &path);

    QDBusConnection system_;
    std::unique_ptr<BusNameWatch> logind_;  // logind's owner: only its session reports count
    bool locked_ = false;
    bool reported_ = false;  // a report came: late answers about the start no longer count
};

}  // namespace vesk
