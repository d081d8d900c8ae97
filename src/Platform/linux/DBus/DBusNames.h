#pragma once

#include <QString>

// The well-known D-Bus names that more than one of the desktop's services is reached by.
namespace vesk::dbus {

inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// systemd-logind: the machine's manager (which announces sleep and wake) and the session Vesk
// runs in.
namespace login1 {
inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString managerPath = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
}  // namespace login1

}  // namespace vesk::dbus
