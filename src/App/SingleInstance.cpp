#include "App/SingleInstance.h"

#include "Base/Lifetime.h"
#include "Base/Log.h"
#include "Base/MainQueue.h"
#include "Platform/WaylandSocket.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk {

namespace {
constexpr int handOverTimeoutMs = 2000;
constexpr std::string_view reopenMessage = "reopen\n";
// The most clients served at once: each holds a descriptor, and a flood of held-open connections
// must never take the last ones the process needs (GLib aborts when it cannot make a pipe). The
// others wait in the listen backlog, and starts beyond that retry until their deadline.
constexpr int maxClients = 16;
// A client says its one line at once; one that says nothing for this long goes.
constexpr double clientIdleSeconds = 2;
// What one client may have read per turn of the main loop, so that a flood never holds it.
constexpr std::size_t readPerTurn = 4096;
// After accept() found no descriptor free, how long the socket rests before accepting again
// (a socket that stays readable would otherwise wake the loop without end).
constexpr double restAfterExhaustion = 0.5;
// Requests that follow each other closer than this are one burst (a launcher clicked many times, a
// script that loops): the settings window is raised once for it.
constexpr double burstGapSeconds = 1;

// The socket's address; false when the path is too long for one.
bool socketAddress(const QByteArray &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Says why this start runs as the only one, although another may run.
SingleInstance::Role withoutCheck(const std::string &why)
{
    log(why + "; running without the single-instance check");
    return SingleInstance::Role::primary;
}

// Whether the socket is connected to a peer at all: after a connect that found the backlog full, an
// unconnected socket polls writable, and its credentials are nobody's.
bool hasPeer(int socket)
{
    sockaddr_un address {};
    socklen_t size = sizeof address;
    return ::getpeername(socket, reinterpret_cast<sockaddr *>(&address), &size) == 0;
}

// Whether the process at the other end of a connected socket runs as this user.
bool isOurs(int socket)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0 && peer.uid == ::geteuid();
}

// Waits until `socket` is ready for `events` or the deadline passes.
bool waitFor(int socket, short events, const QDeadlineTimer &deadline)
{
    pollfd watched{socket, events, 0};
    int ready;
    do
        ready = ::poll(&watched, 1, int(qMax<qint64>(0, deadline.remainingTime())));
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (watched.revents & events);
}

// One client of the socket: what it sends is read as it arrives, a bounded amount per turn, and
// it goes once it asked to reopen (one request is all a start has to say), when it hangs up,
// fails, stays silent too long or sends more than a client ever needs to.
class Client final : public QObject {
public:
    Client(int socket, QObject *parent, std::function<void()> reopen, std::function<void()> gone)
        : QObject(parent), socket_(socket), notifier_(socket, QSocketNotifier::Read, this), reopen_(std::move(reopen)),
          gone_(std::move(gone)), idle_(mainQueue().after(clientIdleSeconds, [this] { drop(); }))
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    }
    ~Client() override
    {
        ::close(socket_);
        if (gone_)
            gone_();
    }

private:
    void read()
    {
        char buffer[512];
        std::size_t taken = 0;
        while (taken < readPerTurn) {
            const ssize_t got = ::read(socket_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got <= 0)
                break;  // hung up or failed
            taken += std::size_t(got);
            if (reader_.feed(std::string_view(buffer, size_t(got))) > 0) {
                if (reopen_)
                    reopen_();
                break;
            }
            if (reader_.overflowed())
                break;
        }
        if (taken >= readPerTurn && !reader_.overflowed())
            return;  // more may wait: the notifier calls again on a later turn
        drop();
    }
    void drop()
    {
        idle_.cancel();
        // Not from inside the notifier's own signal: it goes on the next turn.
        notifier_.setEnabled(false);
        deleteLater();
    }

    int socket_;
    QSocketNotifier notifier_;
    std::function<void()> reopen_;
    std::function<void()> gone_;
    WorkItem idle_;
    InstanceMessageReader reader_;
};
}  // namespace

QString SingleInstance::waylandSocket(const QString &name, const QString &runtime)
{
    // Without a name a client connects to the compositor's first socket, as libwayland does.
    const QString display = name.isEmpty() ? QStringLiteral("wayland-0") : name;
    const std::string path =
        waylandSocketPath(QFile::encodeName(display).constData(), QFile::encodeName(runtime).constData());
    return QDir::cleanPath(QFile::decodeName(path.c_str()));
}

QString SingleInstance::sessionDisplay(DisplayServer server)
{
    if (server == DisplayServer::wayland)
        return waylandSocket(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    return qEnvironmentVariable("DISPLAY");
}

namespace {
// A display as part of a file name. A Wayland display's socket usually lies in the runtime folder
// itself and is told by its name there ("wayland-1"); one elsewhere also by a digest of its
// folder, so that two compositors' "wayland-1" stay apart and the name stays short enough for a
// socket's address.
QString displayTag(const QString &display, const QString &runtime)
{
    if (display.startsWith(QLatin1Char('/'))) {
        const QFileInfo socket(display);
        // The same socket named through a link is the same display.
        const QString folder = QFileInfo(socket.absolutePath()).canonicalFilePath();
        const QString canonicalRuntime = QFileInfo(runtime).canonicalFilePath();
        if (!folder.isEmpty() && folder == canonicalRuntime)
            return socket.fileName();
        const QByteArray digest = QCryptographicHash::hash((folder.isEmpty() ? socket.absolutePath() : folder).toUtf8(),
                                                           QCryptographicHash::Sha256);
        return socket.fileName() + QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(12));
    }
    // ":0.0" and "localhost:10" become file-name friendly.
    QString tag = display.isEmpty() ? QStringLiteral("none") : display;
    tag.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    return tag;
}
}  // namespace

SingleInstance::SingleInstance(QString display)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return;
    if (display.isEmpty())
        display = sessionDisplay(displayServer());
    socketPath_ = runtime + QStringLiteral("/vesk-") + displayTag(display, runtime) + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance()
{
    watch_.reset();  // the clients with it
    if (server_ >= 0) {
        // Still under the lock, so the name is ours: a start that finds no socket there knows at
        // once that it waits for an instance on its way up, not for one that ended.
        ::unlink(socketPath_.toLocal8Bit().constData());
        ::close(server_);
    }
    if (lock_ >= 0)
        ::close(lock_);
}

SingleInstance::Role SingleInstance::claim()
{
    if (socketPath_.isEmpty())
        return Role::primary;
    // In a folder that others may write to, a lock and a socket tell nothing about our own
    // instance: another user's would make this start hand over to their process and quit.
    const QByteArray folder = QFileInfo(socketPath_).absolutePath().toLocal8Bit();
    struct stat info {};
    if (::stat(folder.constData(), &info) == 0 &&
        (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))))
        return withoutCheck("the runtime folder " + folder.toStdString() + " is not private to this user");
    const QByteArray lockPath = (socketPath_ + QStringLiteral(".lock")).toLocal8Bit();
    // A link there is not followed: it could make us create or lock a file anywhere.
    lock_ = ::open(lockPath.constData(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lock_ < 0) {
        // Only a lock that someone holds means another instance runs; a folder we cannot write
        // says nothing about that, so this start runs, as without $XDG_RUNTIME_DIR.
        return withoutCheck("cannot open the single-instance lock " + lockPath.toStdString() + " ("
                            + std::strerror(errno) + ")");
    }
    if (::fstat(lock_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(lock_);
        lock_ = -1;
        return withoutCheck("the single-instance lock " + lockPath.toStdString()
                            + " is not a file of this user");
    }
    // The lock, not the socket, decides: a socket file left by a crashed instance proves nothing,
    // while the lock dies with its holder.
    int locked;
    do
        locked = ::flock(lock_, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno != EWOULDBLOCK) {
        const int error = errno;
        ::close(lock_);
        lock_ = -1;
        return withoutCheck("cannot take the single-instance lock " + lockPath.toStdString() + " ("
                            + std::strerror(error) + ")");
    }
    if (locked == 0) {
        if (!listen())
            log(std::string("single-instance socket unavailable: ") + std::strerror(errno));
        return Role::primary;
    }
    ::close(lock_);
    lock_ = -1;
    return handOver();
}

bool SingleInstance::listen()
{
    const QByteArray path = socketPath_.toLocal8Bit();
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return false;
    }
    // We hold the lock, so whatever stands at the name was left by an instance that ended.
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        ::unlink(path.constData());
    server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server_ < 0)
        return false;
    if (::bind(server_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(server_, 8) != 0) {
        const int error = errno;
        ::close(server_);
        server_ = -1;
        errno = error;
        return false;
    }
    watch_ = std::make_unique<QObject>();
    listening_ = new QSocketNotifier(server_, QSocketNotifier::Read, watch_.get());
    QObject::connect(listening_, &QSocketNotifier::activated, watch_.get(), [this] { acceptClients(); });
    return true;
}

void SingleInstance::acceptClients()
{
    while (clients_ < maxClients) {
        const int client = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the waiting connections stay queued until some are free.
                listening_->setEnabled(false);
                resting_ = true;
                rest_ = mainQueue().after(restAfterExhaustion, [this] {
                    resting_ = false;
                    resumeAccepting();
                });
            }
            return;  // none left (or none to be had now)
        }
        ++clients_;
        new Client(
            client, watch_.get(), [this] { requestReopen(); },
            lifetime_.guard([this] {
                --clients_;
                resumeAccepting();
            }));
    }
    // Full: the rest wait in the backlog until a client goes.
    listening_->setEnabled(false);
}

void SingleInstance::resumeAccepting()
{
    if (listening_ && !listening_->isEnabled() && clients_ < maxClients && !resting_)
        listening_->setEnabled(true);
}

void SingleInstance::requestReopen()
{
    // Any number of requests before the island gets to them are one, and so are those of a burst;
    // a burst's later requests are answered once more when it is over, so the last of them (a
    // window closed and asked for again, say) is never lost.
    const double now = mainQueue().clock().now();
    const bool inBurst = lastRequest_ && now - *lastRequest_ < burstGapSeconds;
    lastRequest_ = now;
    if (inBurst) {
        burstEnd_ = mainQueue().after(burstGapSeconds, [this] { reopen(); });
        return;
    }
    reopen();
}

void SingleInstance::reopen()
{
    if (reopenPending_)
        return;
    reopenPending_ = true;
    lifetime_.post([this] {
        reopenPending_ = false;
        log("asked to reopen by a second start");
        if (onReopen)
            onReopen();
    });
}

SingleInstance::Role SingleInstance::handOver()
{
    // Another instance holds the lock; it may still be on its way to listening.
    const QByteArray socketPath = socketPath_.toLocal8Bit();
    sockaddr_un address;
    QDeadlineTimer deadline(handOverTimeoutMs);
    while (socketAddress(socketPath, address) && !deadline.hasExpired()) {
        struct stat info {};
        if (::lstat(socketPath.constData(), &info) == 0) {
            // Nothing the running instance makes: it could not listen, and waiting will not help.
            if (!S_ISSOCK(info.st_mode)) {
                log("another Vesk runs, but " + socketPath.toStdString() + " is not its socket; cannot ask it to reopen");
                return Role::secondary;
            }
            // The lock that another instance holds is ours (a file of this user in a folder
            // private to this user): whatever the socket looks like, running now would make two.
            if (info.st_uid != ::geteuid()) {
                log("another Vesk runs, but the single-instance socket " + socketPath.toStdString()
                    + " belongs to another user; cannot ask it to reopen");
                return Role::secondary;
            }
            const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (socket < 0)
                break;
            // A full backlog (the running instance busy or stopped) answers EAGAIN: not yet, so
            // this start tries again until its deadline.
            int connected = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            if (connected != 0 && errno == EINPROGRESS && waitFor(socket, POLLOUT, deadline)) {
                int error = 0;
                socklen_t size = sizeof error;
                connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? 0 : -1;
            }
            if (connected == 0 && hasPeer(socket)) {
                if (!isOurs(socket)) {
                    ::close(socket);
                    log("another Vesk runs, but the single-instance socket " + socketPath.toStdString()
                        + " is served by another user; cannot ask it to reopen");
                    return Role::secondary;
                }
                std::string_view rest = reopenMessage;
                while (!rest.empty() && waitFor(socket, POLLOUT, deadline)) {
                    const ssize_t sent = ::send(socket, rest.data(), rest.size(), MSG_NOSIGNAL);
                    if (sent < 0 && errno != EINTR && errno != EAGAIN)
                        break;
                    if (sent > 0)
                        rest.remove_prefix(size_t(sent));
                }
                ::close(socket);
                return Role::secondary;
            }
            ::close(socket);
        }
        // Not listening yet, or too busy to take us: try again shortly rather than spin.
        QThread::msleep(20);
    }
    log("another Vesk runs, but did not answer on " + socketPath.toStdString());
    return Role::secondary;
}

int InstanceMessageReader::feed(std::string_view bytes)
{
    int reopens = 0;
    while (!overflowed_ && !bytes.empty()) {
        const auto feed = bytes.find('\n');
        const auto piece = bytes.substr(0, feed);
        if (pending_.size() + piece.size() > kLineLimit) {
            overflowed_ = true;
            pending_.clear();
            break;
        }
        pending_.append(piece);
        if (feed == std::string_view::npos)
            break;
        reopens += pending_ == "reopen";
        pending_.clear();
        bytes.remove_prefix(feed + 1);
    }
    return reopens;
}

}  // namespace vesk
