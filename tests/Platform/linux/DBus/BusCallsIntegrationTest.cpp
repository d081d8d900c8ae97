// Bus calls that never wait, on the private session bus and on one that answers late.
#include "Platform/linux/DBus/BusCalls.h"

#include "StallingBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// A ListNames call to the bus daemon itself. Any bus answers it, so the tests need nothing
// registered to get a reply.
QDBusMessage listNames()
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
}

// A connection of its own to the session bus, closed when it goes.
class OtherClient {
public:
    // The UUID-suffixed name gives each instance a connection apart from the shared session
    // connection and from any other OtherClient, so names it takes or releases come from another
    // peer.
    OtherClient()
        : name_(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_))
    {
    }
    // Drops the named connection. It closes once bus_, destroyed right after this body, lets go of
    // it too.
    ~OtherClient() { QDBusConnection::disconnectFromBus(name_); }
    QDBusConnection &bus() { return bus_; }

private:
    QString name_;
    QDBusConnection bus_;
};

// Starts the shared connection by waiting on it with an empty callback, using the application as
// context so the waiter outlives the test, then polls readiness. The isConnected check also fails
// if readiness came without a bus.
bool waitForSessionBus()
{
    whenSessionBusReady(QCoreApplication::instance(), [] {});
    return test::waitFor([] { return sessionBusReady(); }) && sessionBusConnection().isConnected();
}

}  // namespace

TEST(BusCallsIntegrationTest, ACallOnABusThatAnswersLateTimesOutAsItsCallerChose)
{
    const QString session = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(session.isEmpty()) << "scripts/run-tests starts a session bus";
    // The 1500 ms falls between the two timeouts below: 200 ms runs out before the answer, 10000
    // ms outlasts it.
    test::StallingBus stalled(session, 1500ms);
    ASSERT_FALSE(stalled.address().isEmpty());
    // Making the connection waits for the late answer to its first call; the test may.
    const QString name = QStringLiteral("stalled-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus = QDBusConnection::connectToBus(stalled.address(), name);
    ASSERT_TRUE(bus.isConnected());

    QObject context;
    std::optional<QDBusMessage> quick, patient;
    callBus(bus, listNames(), 200, &context, [&](const QDBusMessage &reply) { quick = reply; });
    callBus(bus, listNames(), 10000, &context, [&](const QDBusMessage &reply) { patient = reply; });
    // callBus returned for both calls before this line, so neither callback may have run yet.
    EXPECT_FALSE(quick || patient) << "an answer never comes within the call";
    ASSERT_TRUE(test::waitFor([&] { return quick.has_value(); }));
    EXPECT_EQ(quick->type(), QDBusMessage::ErrorMessage);
    // NoReply is the D-Bus error for a call whose timeout passed.
    EXPECT_EQ(quick->errorName(), QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    EXPECT_FALSE(patient) << "the late answer is not there yet";
    ASSERT_TRUE(test::waitFor([&] { return patient.has_value(); }));
    EXPECT_EQ(patient->type(), QDBusMessage::ReplyMessage);
    // Shows the stall really held answers, so the patient reply above did arrive late.
    EXPECT_GT(stalled.heldReplies(), 0);
    // Closes the named connection before stalled is destroyed at the end of the scope.
    QDBusConnection::disconnectFromBus(name);
}

TEST(BusCallsIntegrationTest, NoAnswerRunsOnceItsContextIsGone)
{
    ASSERT_TRUE(waitForSessionBus());
    bool answered = false, keptAnswered = false;
    auto context = std::make_unique<QObject>();
    QObject kept;
    callBus(sessionBusConnection(), listNames(), 5000, context.get(), [&](const QDBusMessage &) { answered = true; });
    callBus(sessionBusConnection(), listNames(), 5000, &kept, [&](const QDBusMessage &) { keptAnswered = true; });
    // No reply can have arrived yet because callBus never waits, so this context is gone before
    // its answer.
    context.reset();
    // The kept call's answer shows replies reached this connection, so answered staying false is
    // the destroyed context's doing.
    ASSERT_TRUE(test::waitFor([&] { return keptAnswered; }));
    EXPECT_FALSE(answered);
}

TEST(BusCallsIntegrationTest, WithoutABusACallFailsOnALaterTurn)
{
    QObject context;
    std::optional<QDBusMessage> reply;
    // A connection with an empty name refers to no bus at all, yet the failure still comes through
    // the callback.
    callBus(QDBusConnection(QString()), listNames(), 5000, &context, [&](const QDBusMessage &r) { reply = r; });
    EXPECT_FALSE(reply);
    ASSERT_TRUE(test::waitFor([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->type(), QDBusMessage::ErrorMessage);
}

TEST(BusCallsIntegrationTest, ANamesOwnerIsFollowedFromTheStartAndAsItChanges)
{
    ASSERT_TRUE(waitForSessionBus());
    // Id128 writes the UUID as bare hex digits, which fit in a bus name element where braces or
    // dashes would not.
    const QString name = QStringLiteral("org.example.Vesk") + QUuid::createUuid().toString(QUuid::Id128);
    OtherClient first;
    // Taken before the watch exists, so the watch must learn the owner by asking rather than from
    // a change.
    ASSERT_TRUE(first.bus().registerService(name));

    BusNameWatch watch(sessionBusConnection(), name);
    int changes = 0;
    Connection changed = watch.changed.connect([&] { ++changes; });
    EXPECT_FALSE(watch.hasOwner()) << "asked, not yet answered";
    ASSERT_TRUE(test::waitFor([&] { return watch.hasOwner(); })) << "an owner there before the watch";
    EXPECT_EQ(watch.owner(), first.bus().baseService());
    EXPECT_TRUE(watch.isOwner(first.bus().baseService()));
    EXPECT_FALSE(watch.isOwner(sessionBusConnection().baseService()));
    EXPECT_EQ(changes, 1);

    ASSERT_TRUE(first.bus().unregisterService(name));
    ASSERT_TRUE(test::waitFor([&] { return !watch.hasOwner(); })) << "released";
    EXPECT_FALSE(watch.isOwner(first.bus().baseService()));
    // With no owner, an empty sender must not count as the owner.
    EXPECT_FALSE(watch.isOwner(QString())) << "no owner is no sender";

    OtherClient second;
    ASSERT_TRUE(second.bus().registerService(name));
    ASSERT_TRUE(test::waitFor([&] { return watch.hasOwner(); })) << "taken by another";
    EXPECT_EQ(watch.owner(), second.bus().baseService());
    // Three changes: the first owner learned, its release, and the second owner.
    EXPECT_EQ(changes, 3);
}

TEST(BusCallsIntegrationTest, TheSessionBusIsReadyForEachWaiterWhoseContextLives)
{
    // Run alone (as ctest runs each test) the connection is made here; after other tests of this
    // program it may be there already, when every waiter runs at once.
    const bool fresh = !sessionBusReady();
    bool ran = false, ranGone = false;
    auto gone = std::make_unique<QObject>();
    whenSessionBusReady(gone.get(), [&] { ranGone = true; });
    whenSessionBusReady(QCoreApplication::instance(), [&] { ran = true; });
    // Destroyed before any event-loop turn, so if the connection is still being made its waiter
    // has lost its context.
    gone.reset();
    ASSERT_TRUE(test::waitFor([&] { return ran; }));
    // If fresh, the gone waiter must not have run. If not fresh, it ran inside its
    // whenSessionBusReady call, before the reset.
    EXPECT_EQ(ranGone, !fresh) << "a waiter whose context went before the connection was made";
    EXPECT_TRUE(sessionBusConnection().isConnected());
    bool again = false;
    whenSessionBusReady(QCoreApplication::instance(), [&] { again = true; });
    // No waitFor here: once the bus is ready, the callback runs inside the call.
    EXPECT_TRUE(again) << "once ready, at once";
    bool prompt = false;
    whenSessionBusAnswers(QCoreApplication::instance(), [&] { prompt = true; });
    ASSERT_TRUE(test::waitFor([&] { return prompt; }));
    EXPECT_TRUE(sessionBusAnswersPromptly());
}
