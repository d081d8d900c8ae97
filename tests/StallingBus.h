#pragma once

// A session bus that answers slowly: a proxy in front of a real D-Bus daemon that passes every
// message through but holds each reply (a method return or an error) for a fixed delay, and what
// follows a held reply behind it, as a daemon under load or a peer stuck in a call would. A
// program started with `address()` as its DBUS_SESSION_BUS_ADDRESS waits that long for every
// answer, the one to its connection's Hello included.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk::test {

class StallingBus {
public:
    using Clock = std::chrono::steady_clock;

    // `upstream` is a D-Bus address of a unix socket ("unix:path=..." or "unix:abstract=...").
    StallingBus(const QString &upstream, std::chrono::milliseconds delay) : delay_(delay)
    {
        upstream_ = socketAddress(upstream);
        if (!upstream_ || !folder_.isValid())
            return;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un own{};
        own.sun_family = AF_UNIX;
        const QByteArray path = (folder_.path() + QStringLiteral("/bus")).toLocal8Bit();
        std::memcpy(own.sun_path, path.constData(), size_t(path.size()));
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&own), sizeof own) != 0 || ::listen(listener_, 16) != 0)
            return;
        address_ = QStringLiteral("unix:path=") + QString::fromLocal8Bit(path);
        thread_ = std::thread([this] { run(); });
    }
    ~StallingBus()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (Link &link : links_) {
            ::close(link.client);
            ::close(link.server);
        }
        if (listener_ >= 0)
            ::close(listener_);
    }
    StallingBus(const StallingBus &) = delete;
    StallingBus &operator=(const StallingBus &) = delete;

    // Empty when the proxy could not be set up.
    const QString &address() const { return address_; }
    // How many replies it has held so far.
    int heldReplies() const { return held_; }

private:
    struct Held {
        Clock::time_point due;
        QByteArray bytes;
    };
    struct Link {
        int client = -1;
        int server = -1;
        bool began = false;        // the client ended its authentication: messages follow
        QByteArray clientLine;     // the client's authentication line being read
        QByteArray fromServer;     // a message being read from the daemon
        std::deque<Held> toClient;
        bool closed = false;
    };

    static std::optional<sockaddr_un> socketAddress(const QString &address)
    {
        for (const QString &entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!entry.startsWith(QLatin1String("unix:")))
                continue;
            for (const QString &pair : entry.mid(5).split(QLatin1Char(','))) {
                const QByteArray value = QByteArray::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
                sockaddr_un socket{};
                socket.sun_family = AF_UNIX;
                if (pair.startsWith(QLatin1String("path="))) {
                    std::memcpy(socket.sun_path, value.constData(), size_t(value.size()));
                    return socket;
                }
                if (pair.startsWith(QLatin1String("abstract="))) {
                    std::memcpy(socket.sun_path + 1, value.constData(), size_t(value.size()));
                    return socket;
                }
            }
        }
        return std::nullopt;
    }

    static bool sendAll(int fd, const char *data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno == EAGAIN) {
                pollfd writable{fd, POLLOUT, 0};
                ::poll(&writable, 1, 100);
                continue;
            }
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }

    // The length of the whole message at the front of `bytes` once its fixed header is there.
    static std::optional<qsizetype> messageLength(const QByteArray &bytes)
    {
        if (bytes.size() < 16)
            return std::nullopt;
        auto word = [&](int at) {
            const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
            return bytes[0] == 'l' ? quint32(p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24)
                                   : quint32(quint32(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        };
        const quint32 fields = word(12);
        return qsizetype(16 + ((fields + 7) & ~7u) + word(4));
    }

    void accept()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un upstream = *upstream_;
        if (::connect(server, reinterpret_cast<sockaddr *>(&upstream), sizeof upstream) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
        Link link;
        link.client = client;
        link.server = server;
        links_.push_back(std::move(link));
    }

    // What `fd` has to read; nothing when it has nothing yet or closed (which closes the link).
    static QByteArray receive(Link &link, int fd)
    {
        char buffer[65536];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            link.closed = got == 0 || (errno != EINTR && errno != EAGAIN);
            return {};
        }
        return QByteArray(buffer, got);
    }

    // The client's side goes through at once; its authentication is read line by line so that it
    // is not offered file descriptors, which the proxy does not carry.
    void fromClient(Link &link)
    {
        const QByteArray got = receive(link, link.client);
        if (got.isEmpty())
            return;
        if (link.began) {
            link.closed = !sendAll(link.server, got.constData(), got.size());
            return;
        }
        link.clientLine.append(got);
        for (qsizetype end; !link.began && (end = link.clientLine.indexOf("\r\n")) >= 0;) {
            const QByteArray line = link.clientLine.left(end + 2);
            link.clientLine.remove(0, end + 2);
            if (line.startsWith("NEGOTIATE_UNIX_FD")) {
                link.closed = !sendAll(link.client, "ERROR\r\n", 7);
                continue;
            }
            link.closed = !sendAll(link.server, line.constData(), line.size());
            link.began = line.startsWith("BEGIN");
        }
        if (link.began && !link.clientLine.isEmpty()) {
            link.closed = !sendAll(link.server, link.clientLine.constData(), link.clientLine.size());
            link.clientLine.clear();
        }
    }

    void fromServer(Link &link)
    {
        const QByteArray got = receive(link, link.server);
        if (got.isEmpty())
            return;
        if (!link.began) {  // the daemon's authentication lines
            link.closed = !sendAll(link.client, got.constData(), got.size());
            return;
        }
        link.fromServer.append(got);
        for (auto length = messageLength(link.fromServer); length && link.fromServer.size() >= *length;
             length = messageLength(link.fromServer)) {
            const bool reply = link.fromServer[1] == 2 || link.fromServer[1] == 3;
            Clock::time_point due = reply ? Clock::now() + delay_ : Clock::now();
            if (!link.toClient.empty())
                due = std::max(due, link.toClient.back().due);
            held_ += reply ? 1 : 0;
            link.toClient.push_back({due, link.fromServer.left(*length)});
            link.fromServer.remove(0, *length);
        }
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const Link &link : links_) {
                watched.push_back({link.client, POLLIN, 0});
                watched.push_back({link.server, POLLIN, 0});
            }
            ::poll(watched.data(), nfds_t(watched.size()), 20);
            if (watched[0].revents & POLLIN)
                accept();
            for (size_t i = 0; i < links_.size() && 1 + 2 * i + 1 < watched.size(); ++i) {
                Link &link = links_[i];
                if (watched[1 + 2 * i].revents & (POLLIN | POLLHUP))
                    fromClient(link);
                if (!link.closed && (watched[2 + 2 * i].revents & (POLLIN | POLLHUP)))
                    fromServer(link);
            }
            const auto now = Clock::now();
            for (Link &link : links_) {
                while (!link.closed && !link.toClient.empty() && link.toClient.front().due <= now) {
                    link.closed = !sendAll(link.client, link.toClient.front().bytes.constData(),
                                           link.toClient.front().bytes.size());
                    link.toClient.pop_front();
                }
            }
            for (auto it = links_.begin(); it != links_.end();) {
                if (!it->closed) {
                    ++it;
                    continue;
                }
                ::close(it->client);
                ::close(it->server);
                it = links_.erase(it);
            }
        }
    }

    std::chrono::milliseconds delay_;
    QTemporaryDir folder_;
    std::optional<sockaddr_un> upstream_;
    int listener_ = -1;
    QString address_;
    std::vector<Link> links_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> held_ = 0;
};

}  // namespace vesk::test
