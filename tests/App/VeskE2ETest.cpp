/*
 * End-to-end tests that launch the built vesk binary with its config and runtime folders inside a
 * temporary home and drive it only through signals, its standard error and its exit status. Each
 * start waits until the process catches SIGTERM, and only then is SIGTERM sent, so a stop always
 * reaches the program's own handler. The tests cover a plain stop, a second start that reaches the
 * first through the socket in the shared runtime folder, and a second start from another runtime
 * folder that must see the first one's island on the display and step aside.
 */
#include "SignalSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// Each test runs its Vesk in a folder of its own, so instances of parallel tests never meet.
class VeskE2ETest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Both folders point into the test's own home, so the socket a running instance makes is found
    // only by a start that gets this same environment.
    QProcessEnvironment environment() const
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/config");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        return env;
    }
    void start(QProcess &vesk)
    {
        vesk.setProcessEnvironment(environment());
        vesk.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
        ASSERT_TRUE(vesk.waitForStarted(10000));
        // Before the handler is installed, SIGTERM would end the process by its default action,
        // and the tests would see a crash instead of exit code 0.
        ASSERT_TRUE(vesk::test::waitFor([&] { return vesk::test::catchesSignal(vesk.processId(), SIGTERM); }));
    }
};

TEST_F(VeskE2ETest, RunsUntilSigtermAndExitsZero)
{
    QProcess vesk;
    start(vesk);
    // Still running: it does not quit by itself.
    EXPECT_EQ(vesk.state(), QProcess::Running);
    vesk::test::signalProcess(vesk.processId(), SIGTERM);
    ASSERT_TRUE(vesk.waitForFinished(10000));
    EXPECT_EQ(vesk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vesk.exitCode(), 0) << vesk.readAllStandardError().toStdString();
}

TEST_F(VeskE2ETest, ASecondStartHandsOverAndExitsZero)
{
    QProcess first;
    start(first);
    // The first instance listens once its socket exists.
    ASSERT_TRUE(vesk::test::waitFor([&] {
        // Sockets are listed only with the QDir::System filter.
        return !QDir(home.path()).entryList({QStringLiteral("vesk*.socket")}, QDir::System).isEmpty();
    }));
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray log;
    // Each readAllStandardError call drains what has arrived so far, so the text is collected
    // across polls.
    EXPECT_TRUE(vesk::test::waitFor([&] {
        log += first.readAllStandardError();
        return log.contains("Vesk: asked to reopen by a second start");
    })) << log.toStdString();
    vesk::test::signalProcess(first.processId(), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(VeskE2ETest, AVeskWithAnotherRuntimeFolderLeavesTheDisplayToTheRunningOne)
{
    QProcess first;
    start(first);
    // Another login's runtime folder: the first one's socket is out of its sight.
    QTemporaryDir otherRuntime;
    auto env = environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
    // The first one owns the display once its island is on the screen.
    ASSERT_TRUE(vesk::test::waitFor([&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(first.processId()),
                                                 QStringLiteral("--classname"), QStringLiteral("vesk")});
        // xdotool exits with 0 only once a visible window with this process id and class name
        // exists, so each poll runs it again.
        return search.waitForFinished(5000) && search.exitCode() == 0;
    })) << "the first Vesk's island never appeared";
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
    // A second instance still running after 10 s is killed, so it cannot outlive the test.
    if (!second.waitForFinished(10000)) {
        second.kill();
        second.waitForFinished();
        FAIL() << "the second Vesk kept running beside the first";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray said = second.readAllStandardError();
    EXPECT_TRUE(said.contains("another Vesk (process " + QByteArray::number(first.processId()) + ") already shows the islands"))
        << said.toStdString();
    // The message must be the only line written to standard error.
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Once the first is gone, the display is free again.
    vesk::test::signalProcess(first.processId(), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
    ASSERT_TRUE(third.waitForStarted(10000));
    EXPECT_TRUE(vesk::test::waitFor([&] { return vesk::test::catchesSignal(third.processId(), SIGTERM); }));
    // A finish within 1.5 s counts as failure, because the third start must keep running once the
    // display is free.
    EXPECT_FALSE(third.waitForFinished(1500)) << "it left although the display was free: "
                                               << third.readAllStandardError().toStdString();
    vesk::test::signalProcess(third.processId(), SIGTERM);
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
}
