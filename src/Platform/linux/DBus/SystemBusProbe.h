#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace vesk {

// Qt's system-bus connection blocks the thread that makes it until the bus daemon answers, for
// each call up to libdbus's 25 s; a daemon that accepts connections and never answers would hold
// the start (and SIGTERM, which the event loop handles) for minutes. So nothing touches Qt's
// system bus before this probe, off the main thread, has seen the daemon answer: it connects to
// the bus's address (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) without blocking, and
// waits at most `kProbeDeadline` seconds for the daemon to accept our credentials.
//
// `whenAnswers` runs `fn` on the main thread once the daemon answered (at once when it already
// has), unless `context` is gone by then; when it does not answer, nothing runs, and one "Vesk: "
// line says that the features that need it are off. Main thread only.
void whenSystemBusAnswers(QObject *context, std::function<void()> fn);
// Whether the probe has seen the daemon answer (false while it runs or when it did not).
bool systemBusAnswered();
// Qt's connection to the system bus, made with the probe, once it answered (not connected before).
// The main thread's code takes it from here, never from QDBusConnection::systemBus(), which waits
// for the lock Qt holds while it makes any of its default connections.
QDBusConnection systemBusConnection();

// One probe, blocking its caller for at most `deadlineSeconds`: true when a daemon at `address`
// (a D-Bus address list) answered the authentication.
bool probeBusAddress(const QString &address, double deadlineSeconds);

inline constexpr double kProbeDeadline = 3;

}  // namespace vesk
