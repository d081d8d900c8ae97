#pragma once

#include "Base/Signal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

namespace vesk {

// Nothing on the main thread waits for a bus: a bus that answers slowly would hold input and
// frames for as long as it takes (libdbus's default is 25 s). Calls go out without waiting and
// their answers come back on the main thread, each with a timeout its caller chose. Two things in
// Qt's binding wait on their own, so they are kept off the main thread too:
// - making the connection, which waits for the daemon's answer to the first call (Hello): the
//   session bus's is made by another thread, and its users start once it is there;
// - connecting to a signal of a sender named by a bus name (well-known or unique): Qt asks the
//   daemon for the name's owner and waits. Signals are therefore connected for any sender and
//   checked against the owner a `BusNameWatch` follows;
// - connecting to any signal, or watching a name, on any bus: Qt hands that to its one bus thread
//   and waits, and that thread is busy for as long as either default connection is being made.
//   So the system bus's users, too, start only once the session bus's connection is made.

// Something about a bus found out once, off the main thread or later, that main-thread code waits
// for. `wait` runs `fn` at once when it was found to hold, never when it was found not to, and
// otherwise once it is found out, unless `context` is gone by then; it answers true to the first
// request, whose caller then starts finding out. Main thread only.
class BusGate {
public:
    bool wait(QObject *context, std::function<void()> fn);
    void settle(bool holds);
    bool holds() const { return state_ == State::holds; }

private:
    enum class State { unknown, finding, holds, fails };
    State state_ = State::unknown;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiters_;
};

// Runs `work` on a thread of its own, which the application waits for as it ends: a thread still
// inside Qt's bus code when the process tears Qt's bus machinery down would crash it.
void startBusThread(std::function<void()> work);

// How long a call waits for its answer, unless its caller has a reason for another time.
inline constexpr int kBusCallTimeoutMs = 5000;

// Runs `fn` on the main thread once Qt's session-bus connection is made, connected or not (at once
// when it already is), unless `context` is gone by then. The first request starts the connection
// on another thread. Main thread only.
void whenSessionBusReady(QObject *context, std::function<void()> fn);
// Whether the session bus's connection has been made (true also when it failed).
bool sessionBusReady();
// The session bus once its connection is made (not connected before, or when it failed). The main
// thread's code takes it from here, never from QDBusConnection::sessionBus(): Qt holds one lock
// while it makes either of its default connections, and asking it for one meanwhile waits too.
QDBusConnection sessionBusConnection();

// Runs `fn` on the main thread once the session bus's daemon has answered a first call within
// `kPromptAnswerMs`, or the bus turned out missing (its calls fail at once), at once when that is
// already known, unless `context` is gone by then; when it answered late, nothing runs. For what
// Qt itself does with the bus while it waits (its tray icon): that only starts where waiting for
// the bus is seen to be brief. Main thread only.
void whenSessionBusAnswers(QObject *context, std::function<void()> fn);
// Whether that is known: the bus answered promptly or is missing.
bool sessionBusAnswersPromptly();
inline constexpr int kPromptAnswerMs = 1000;

// Qt's accessibility bridge (AT-SPI) connects to the session bus and asks it questions, waiting for
// each answer, when the event loop starts. `holdAccessibilityBridge`, before the loop starts, keeps
// it back; `releaseAccessibilityBridge` starts it once the bus answers promptly (as above).
void holdAccessibilityBridge();
void releaseAccessibilityBridge();

// Sends `message` on `bus` without waiting. `answer` runs on the main thread with the reply, or
// with an error reply once `timeoutMs` passed or when the bus is not connected, unless `context`
// is gone by then.
void callBus(const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs, QObject *context,
             std::function<void(const QDBusMessage &reply)> answer);

// The owner of a bus name, followed from the daemon's announcements and asked once at the start
// without waiting. Main thread only.
class BusNameWatch : public QObject {
public:
    BusNameWatch(QDBusConnection bus, QString name, int timeoutMs = kBusCallTimeoutMs);
    ~BusNameWatch() override;

    const QString &name() const { return name_; }
    // The owner's unique name; empty while the name has no owner or none is known yet.
    const QString &owner() const { return owner_; }
    bool hasOwner() const { return !owner_.isEmpty(); }
    // Whether a message from `sender` (its unique name, QDBusMessage::service()) came from the owner.
    bool isOwner(const QString &sender) const { return !owner_.isEmpty() && sender == owner_; }
    // The owner changed: the name was taken, let go or passed on, or the first answer told it.
    Signal<> changed;

private:
    void setOwner(const QString &owner);

    QString name_;
    QString owner_;
    bool announced_ = false;  // an announcement came, which is newer than any answer
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

}  // namespace vesk
