// The real program on a session bus that answers every call 10 s late: the island keeps answering,
// at start and while running, since nothing on its main thread waits for the bus.
#include "SignalSupport.h"
#include "StallingBus.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;

// Far above what a snapshot takes on a loaded machine, far below the bus's delay: a main thread
// that waited for one answer misses it by seconds.
constexpr qint64 answerBoundMs = 2000;

class StalledBusE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString session = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (session.isEmpty())
            GTEST_SKIP() << "no session bus to stall";
        bus.emplace(session, 10s);
        ASSERT_FALSE(bus->address().isEmpty());
        QDir().mkpath(home.path() + "/config/vesk");
        QFile settings(home.path() + "/config/vesk/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasSeenOnboarding": true})");
    }

    // The time from SIGUSR2 to the snapshot's text listing being written; -1 when it was not.
    qint64 snapshotTime(QProcess &vesk)
    {
        const QString listing = home.path() + "/snapshots/texts.txt";
        QFile::remove(listing);
        QElapsedTimer clock;
        clock.start();
        if (!vesk::test::signalProcess(vesk.processId(), SIGUSR2))
            return -1;
        const bool written = vesk::test::waitFor([&] { return QFile::exists(listing); }, 15000);
        return written ? clock.elapsed() : -1;
    }

    QTemporaryDir home;
    std::optional<vesk::test::StallingBus> bus;
};

}  // namespace

TEST_F(StalledBusE2ETest, TheIslandAnswersAtStartAndWhileRunning)
{
    auto env = vesk::test::programEnvironment(home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    env.insert(QStringLiteral("VESK_DEBUG_DIR"), QStringLiteral("snapshots"));
    QProcess vesk;
    vesk.setProcessEnvironment(env);
    vesk.setWorkingDirectory(home.path());
    vesk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    vesk.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
    ASSERT_TRUE(vesk.waitForStarted(10000));
    ASSERT_TRUE(vesk::test::waitFor([&] { return vesk::test::catchesSignal(vesk.processId(), SIGUSR2); }, 15000));

    // At start: the services are being set up, each waiting for its first answer.
    const qint64 atStart = snapshotTime(vesk);
    EXPECT_GE(atStart, 0) << "no snapshot at start";
    EXPECT_LT(atStart, answerBoundMs) << "at start, " << sinceStart.elapsed() << " ms after exec";

    // While running: the polls and the tray have asked the bus since, and none has had its answer.
    QThread::msleep(4000);
    ASSERT_LT(sinceStart.elapsed(), 9000) << "the machine is too slow for the bus's delay to tell";
    for (int i = 0; i < 3; ++i) {
        const qint64 running = snapshotTime(vesk);
        EXPECT_GE(running, 0) << "no snapshot while running";
        EXPECT_LT(running, answerBoundMs) << "while running, " << sinceStart.elapsed() << " ms after exec";
        QThread::msleep(700);
    }
    EXPECT_GT(bus->heldReplies(), 0) << "the program asked the bus nothing";

    EXPECT_EQ(vesk.state(), QProcess::Running);
    vesk::test::signalProcess(vesk.processId(), SIGTERM);
    ASSERT_TRUE(vesk.waitForFinished(20000));
}
