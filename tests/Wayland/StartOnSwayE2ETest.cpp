// The built program and its compositor's lifetime: started before the compositor's socket exists
// (a session that starts its programs side by side), it waits for the socket and shows its island;
// when the compositor ends under it, Vesk's own line comes before Qt's.
#include "WaylandSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#ifdef VESK_WAYLAND

using namespace vesk::test;

namespace {

constexpr const char *seen = R"({"hasSeenOnboarding":true})";

TEST(StartOnSwayE2ETest, StartedBeforeTheCompositorsSocketItWaitsForItAndShowsItsIsland)
{
    // The screenshots are asked of the test compositor too.
    if (!useSway())
        GTEST_SKIP() << "no test compositor";
    QTemporaryDir home, later;
    QProcessEnvironment env = veskEnvironment(home, seen);
    ASSERT_FALSE(env.isEmpty());
    // The socket's name, where the compositor's socket will appear a moment after Vesk starts.
    const QString socket = later.path() + "/wayland-late";
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    QProcess vesk;
    vesk.setProcessEnvironment(env);
    vesk.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
    ASSERT_TRUE(vesk.waitForStarted(10000));
    // Without a socket and without an X display it would have said so and ended by now.
    EXPECT_FALSE(vesk.waitForFinished(1500)) << vesk.readAllStandardError().toStdString();
    ASSERT_EQ(::symlink(qPrintable(swayDisplay()), qPrintable(socket)), 0);
    const auto shown = settledIsland(QStringLiteral("HEADLESS-1"));
    EXPECT_TRUE(shown.has_value()) << vesk.readAllStandardError().toStdString();
    EXPECT_EQ(vesk.state(), QProcess::Running) << vesk.readAllStandardError().toStdString();
    endVesk(vesk);
}

TEST(StartOnSwayE2ETest, WhenTheCompositorEndsVeskSaysSoBeforeQt)
{
    if (swayDisplay().isEmpty() || !PrivateSway::available())
        GTEST_SKIP() << "no test compositor";
    auto sway = std::make_unique<PrivateSway>();
    ASSERT_TRUE(sway->start()) << sway->log().toStdString();
    const QString socket = swayDisplay();
    QTemporaryDir home;
    QProcess vesk;
    ASSERT_TRUE(startVesk(vesk, home, seen));
    ASSERT_TRUE(settledIsland(QStringLiteral("HEADLESS-1")).has_value()) << vesk.readAllStandardError().toStdString();

    sway.reset();
    ASSERT_TRUE(vesk.waitForFinished(10000)) << "Vesk outlived its compositor";
    EXPECT_NE(vesk.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(vesk.readAllStandardError());
    const qsizetype ours = err.indexOf(QStringLiteral("Vesk: the connection to the Wayland compositor at ") + socket);
    const qsizetype qts = err.indexOf(QStringLiteral("The Wayland connection"));
    EXPECT_GE(ours, 0) << err.toStdString();
    EXPECT_GE(qts, 0) << err.toStdString();
    EXPECT_LT(ours, qts) << err.toStdString();
}

}  // namespace

#endif
