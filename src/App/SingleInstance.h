#pragma once

#include "Base/Lifetime.h"
#include "Base/MainQueue.h"
#include "Platform/DisplayServer.h"

#include <QByteArray>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QObject;

namespace vesk {

// Vesk runs once per user and display (the X display, or the Wayland display where its windows are
// on Wayland). The first start holds a lock file and listens on a local socket in $XDG_RUNTIME_DIR; a later start finds the lock taken, sends "reopen" over the socket
// and should exit with status 0. The running instance then calls `onReopen`.
//
// Main thread only. Without $XDG_RUNTIME_DIR every start runs as the only one (nothing is
// enforced, nothing is reported); when the lock cannot be opened or taken for any reason but
// another holder, one "Vesk: " line says so and the start runs as the only one too. So it does
// when the folder is not this user's alone (another user's lock and socket there would make it
// hand over to their process), or the lock or the socket is not this user's; a link at the lock's
// name is never followed. A second start that finds the lock held never runs unchecked: when the
// running one is unreachable (something else at the socket's name, another user's socket, no
// answer before the deadline, a backlog that stays full) it says so in one line and exits.
//
// The running instance serves a bounded number of clients at once, reads a bounded amount from
// each per turn, drops a client after its request or a short silence, and runs one reopen for
// any number of requests that arrive before it gets to them or less than a second after the last
// (and one more once such a burst is over).
// What one client of the socket sends, read as lines. Clients are other starts of Vesk, whose
// one message is short: a client that sends more than kLineLimit bytes without a line feed is
// dropped instead of buffered.
class InstanceMessageReader {
public:
    static constexpr std::size_t kLineLimit = 64;

    // Takes the next bytes; returns how many "reopen" lines they completed. Nothing is read once
    // the client overflowed.
    int feed(std::string_view bytes);
    int feed(const QByteArray &bytes) { return feed(std::string_view(bytes.constData(), size_t(bytes.size()))); }
    bool overflowed() const { return overflowed_; }

private:
    std::string pending_;
    bool overflowed_ = false;
};

class SingleInstance {
public:
    enum class Role { primary, secondary };

    // `display` tells instances on different displays apart: an X display (":0") or a Wayland
    // display's socket (an absolute path). Empty means sessionDisplay() for Qt's platform.
    explicit SingleInstance(QString display = {});

    // The display that Vesk's windows on `server` go to: on Wayland the Wayland display's socket
    // (waylandSocket of $WAYLAND_DISPLAY), else $DISPLAY, which on Wayland is unset or names an X
    // server the session may not even show.
    static QString sessionDisplay(DisplayServer server);
    // Where a client finds the Wayland display `name`: an absolute name is the socket itself, any
    // other is in `runtime`, and none is "wayland-0".
    static QString waylandSocket(const QString &name, const QString &runtime);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Becomes the running instance, or hands "reopen" to the one that runs (waiting up to about
    // two seconds for it to listen, when it is still starting).
    Role claim();

    // The socket's path; empty without $XDG_RUNTIME_DIR.
    const QString &socketPath() const { return socketPath_; }

    std::function<void()> onReopen;

private:
    bool listen();
    void acceptClients();
    void resumeAccepting();
    void requestReopen();
    void reopen();
    Role handOver();

    QString socketPath_;
    int lock_ = -1;
    int server_ = -1;
    // Watches the listening socket; its children watch the clients, one each.
    std::unique_ptr<QObject> watch_;
    QPointer<QSocketNotifier> listening_;
    int clients_ = 0;
    bool reopenPending_ = false;
    std::optional<double> lastRequest_;  // monotonic seconds
    WorkItem burstEnd_;                  // the reopen a burst's later requests are owed
    WorkItem rest_;  // accepting again after the descriptors ran out
    bool resting_ = false;
    Lifetime lifetime_;
};

}  // namespace vesk
