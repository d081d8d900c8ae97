#include "Platform/linux/DBus/SystemBusProbe.h"

#include "Base/Log.h"
#include "Platform/linux/DBus/BusCalls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk {

namespace {

BusGate answers;
QDBusConnection connection{QString()};

// Waits for `events` on `fd` until the deadline; false when it passed or the socket failed.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (watched.revents & events) && !(watched.revents & (POLLERR | POLLNVAL));
    }
}

// The unix-socket address of one entry of a D-Bus address list ("unix:path=..." or
// "unix:abstract=..."); false for other transports.
bool socketAddressOf(const QString &entry, sockaddr_un &address, socklen_t &length)
{
    if (!entry.startsWith(QLatin1String("unix:")))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    for (const QString &pair : entry.mid(5).split(QLatin1Char(','))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = pair.left(eq);
        // Values are percent-escaped in D-Bus addresses.
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        if (value.isEmpty() || size_t(value.size()) >= sizeof address.sun_path - 1)
            continue;
        if (key == QLatin1String("path")) {
            std::memcpy(address.sun_path, value.constData(), size_t(value.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(value.size()) + 1);
            return true;
        }
        if (key == QLatin1String("abstract")) {
            std::memcpy(address.sun_path + 1, value.constData(), size_t(value.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(value.size()));
            return true;
        }
    }
    return false;
}

bool probeSocket(const sockaddr_un &address, socklen_t length, const QDeadlineTimer &deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *f) {
        ::close(*f);
        delete f;
    });
    // A full backlog answers EAGAIN: the daemon is not taking connections, which is no answer.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0)
        return false;
    // The authentication every client begins with: a zero byte, then our uid in hex of its digits.
    std::string hello(1, '\0');
    const std::string uid = std::to_string(::geteuid());
    hello += "AUTH EXTERNAL ";
    for (const char c : uid) {
        static const char digits[] = "0123456789abcdef";
        hello += digits[(unsigned char)c >> 4];
        hello += digits[(unsigned char)c & 0xF];
    }
    hello += "\r\n";
    std::string_view rest = hello;
    while (!rest.empty()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (sent <= 0)
            return false;
        rest.remove_prefix(size_t(sent));
    }
    std::string answer;
    while (answer.find("\r\n") == std::string::npos && answer.size() < 512) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        char buffer[256];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        answer.append(buffer, size_t(got));
    }
    // "OK <guid>" or "REJECTED ...": either way a daemon that answers.
    return answer.rfind("OK ", 0) == 0 || answer.rfind("REJECTED", 0) == 0;
}

QString systemBusAddress()
{
    const QString fromEnvironment = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return fromEnvironment.isEmpty() ? QStringLiteral("unix:path=/var/run/dbus/system_bus_socket") : fromEnvironment;
}

void settle(bool answered, const QDBusConnection &made)
{
    connection = made;
    if (!answered)
        log("the system bus does not answer; sleep, power and session-lock events are off");
    answers.settle(answered);
}

}  // namespace

bool probeBusAddress(const QString &address, double deadlineSeconds)
{
    const QDeadlineTimer deadline(qint64(deadlineSeconds * 1000));
    for (const QString &entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        sockaddr_un socketAddress{};
        socklen_t length = 0;
        if (socketAddressOf(entry, socketAddress, length))
            return probeSocket(socketAddress, length, deadline);
    }
    return false;
}

bool systemBusAnswered() { return answers.holds(); }

QDBusConnection systemBusConnection() { return connection; }

void whenSystemBusAnswers(QObject *context, std::function<void()> fn)
{
    if (!answers.wait(context, std::move(fn)))
        return;
    if (!QCoreApplication::instance())
        return settle(false, QDBusConnection(QString()));
    // The probe only uses its own socket, with a deadline. Once the daemon answered it, Qt's
    // connection is made here too, off the main thread: Qt waits for the daemon's answer to its
    // first call, and holds a lock meanwhile that any other thread asking for a bus would wait for.
    startBusThread([address = systemBusAddress()] {
        const bool answered = probeBusAddress(address, kProbeDeadline);
        const QDBusConnection made = answered ? QDBusConnection::systemBus() : QDBusConnection(QString());
        if (auto *app = QCoreApplication::instance()) {
            // Qt makes every connection in one thread of its own, which adding a signal's match
            // or a service watcher on any bus waits for: the system bus's users start once the
            // session bus's connection, which may wait long for its daemon, is made too.
            QMetaObject::invokeMethod(
                app, [app, answered, made] { whenSessionBusReady(app, [answered, made] { settle(answered, made); }); },
                Qt::QueuedConnection);
        }
    });
}

}  // namespace vesk
