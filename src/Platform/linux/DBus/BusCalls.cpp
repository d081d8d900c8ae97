#include "Platform/linux/DBus/BusCalls.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <thread>
#include <vector>

namespace vesk {

bool BusGate::wait(QObject *context, std::function<void()> fn)
{
    switch (state_) {
    case State::holds:
        fn();
        return false;
    case State::fails:
        return false;
    case State::finding:
        waiters_.emplace_back(context, std::move(fn));
        return false;
    case State::unknown:
        break;
    }
    state_ = State::finding;
    waiters_.emplace_back(context, std::move(fn));
    return true;
}

void BusGate::settle(bool holds)
{
    state_ = holds ? State::holds : State::fails;
    for (auto &[context, fn] : std::exchange(waiters_, {})) {
        if (holds && context && fn)
            fn();
    }
}

void startBusThread(std::function<void()> work)
{
    // Kept to the end and joined with the application: a process that ends without it is not held.
    static std::vector<std::thread> &threads = *new std::vector<std::thread>;
    if (threads.empty())
        qAddPostRoutine([] {
            for (std::thread &thread : std::exchange(threads, {}))
                thread.join();
        });
    threads.emplace_back(std::move(work));
}

namespace {

BusGate sessionMade;
// The main thread's handle on the connection, once made: asking Qt for it again would take the lock
// that Qt holds while it makes any of its default connections, the system bus's included.
QDBusConnection sessionConnection{QString()};
BusGate sessionPrompt;

void sessionBusMade(const QDBusConnection &connection)
{
    sessionConnection = connection;
    sessionMade.settle(true);
}

const QString daemonService = QStringLiteral("org.freedesktop.DBus");
const QString daemonPath = QStringLiteral("/org/freedesktop/DBus");

}  // namespace

bool sessionBusReady() { return sessionMade.holds(); }

QDBusConnection sessionBusConnection() { return sessionConnection; }

void whenSessionBusReady(QObject *context, std::function<void()> fn)
{
    if (!sessionMade.wait(context, std::move(fn)))
        return;
    if (!QCoreApplication::instance()) {
        // No event loop to come back to: nothing else runs meanwhile anyway.
        sessionBusMade(QDBusConnection::sessionBus());
        return;
    }
    // Qt makes the connection in its bus thread and holds whichever thread asked until the daemon
    // answered; this one asks instead of the main thread.
    startBusThread([] {
        QDBusConnection connection = QDBusConnection::sessionBus();
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [connection] { sessionBusMade(connection); }, Qt::QueuedConnection);
    });
}

void whenSessionBusAnswers(QObject *context, std::function<void()> fn)
{
    if (!sessionPrompt.wait(context, std::move(fn)))
        return;
    whenSessionBusReady(QCoreApplication::instance(), [] {
        // Without a bus every call fails at once: nothing would wait either.
        if (!sessionConnection.isConnected())
            return sessionPrompt.settle(true);
        auto ping = QDBusMessage::createMethodCall(daemonService, daemonPath, QStringLiteral("org.freedesktop.DBus.Peer"),
                                                   QStringLiteral("Ping"));
        callBus(sessionConnection, ping, kPromptAnswerMs, QCoreApplication::instance(), [](const QDBusMessage &reply) {
            sessionPrompt.settle(reply.type() == QDBusMessage::ReplyMessage);
        });
    });
}

bool sessionBusAnswersPromptly() { return sessionPrompt.holds(); }

namespace {
QPointer<QObject> heldAccessibleRoot;
bool accessibilityHeld = false;
}  // namespace

void holdAccessibilityBridge()
{
    accessibilityHeld = true;
    // The loop's start hands the application to the bridge as its root: kept for later instead.
    QAccessible::installRootObjectHandler([](QObject *root) { heldAccessibleRoot = root; });
}

void releaseAccessibilityBridge()
{
    if (!accessibilityHeld)
        return;
    whenSessionBusAnswers(QCoreApplication::instance(), [] {
        if (!std::exchange(accessibilityHeld, false))
            return;
        QAccessible::installRootObjectHandler(nullptr);
        if (heldAccessibleRoot)
            QAccessible::setRootObject(heldAccessibleRoot);
    });
}

void callBus(const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs, QObject *context,
             std::function<void(const QDBusMessage &reply)> answer)
{
    if (!bus.isConnected()) {
        // Qt's pending call without a bus never reports itself finished. The failure still comes
        // on a later turn, as any other answer would.
        QMetaObject::invokeMethod(
            context,
            [message, answer = std::move(answer)] {
                if (answer)
                    answer(message.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus")));
            },
            Qt::QueuedConnection);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(message, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         if (answer)
                             answer(finished->reply());
                     });
}

BusNameWatch::BusNameWatch(QDBusConnection bus, QString name, int timeoutMs) : name_(std::move(name))
{
    if (!bus.isConnected())
        return;
    // Watched before asked, so no change between the answer and the first announcement is lost.
    watcher_ = std::make_unique<QDBusServiceWatcher>(name_, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString &, const QString &, const QString &owner) {
                         announced_ = true;
                         setOwner(owner);
                     });
    auto ask = QDBusMessage::createMethodCall(daemonService, daemonPath, daemonService, QStringLiteral("GetNameOwner"));
    ask << name_;
    callBus(bus, ask, timeoutMs, this, [this](const QDBusMessage &reply) {
        if (announced_)
            return;
        // No owner is an error answer; no answer at all leaves the announcements to tell.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            setOwner(reply.arguments().first().toString());
    });
}

BusNameWatch::~BusNameWatch() = default;

void BusNameWatch::setOwner(const QString &owner)
{
    if (owner == owner_)
        return;
    owner_ = owner;
    changed();
}

}  // namespace vesk
