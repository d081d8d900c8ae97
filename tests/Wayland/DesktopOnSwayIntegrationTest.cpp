// What a wlroots desktop tells Vesk without X11, on the headless sway that scripts/run-tests
// starts: the frontmost application and full screen from the compositor's window list, and
// workspace switches from sway's own socket.
#include "WaylandSupport.h"

#include <gtest/gtest.h>

#ifdef VESK_WAYLAND

#include "Platform/linux/Wayland/ForeignToplevelWorkspace.h"
#include "Platform/linux/Wayland/SwayIpc.h"
#include "Platform/linux/Wayland/WaylandConnection.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Runs only on the test sway, and puts it back on workspace 1 with HEADLESS-1 focused, so switches
// made by one test do not carry into the next.
class DesktopOnSwayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!useSway())
            GTEST_SKIP() << "no test compositor";
        connection = WaylandConnection::shared();
        ASSERT_NE(connection, nullptr);
        ASSERT_TRUE(swaymsg({QStringLiteral("workspace"), QStringLiteral("1")}));
        ASSERT_TRUE(swaymsg({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")}));
    }
    WaylandConnection *connection = nullptr;
};

TEST_F(DesktopOnSwayTest, TheWindowListTellsTheFrontmostApplicationAndFullScreenPerOutput)
{
    ForeignToplevelWorkspace workspace(*connection);
    ASSERT_TRUE(workspace.available());
    std::vector<std::optional<QString>> frontmost;
    // Records every value the signal reports, so the test can check the signal as well as the
    // getter.
    Connection c = workspace.frontmostApplicationChanged.connect(
        [&](const std::optional<QString> &app) { frontmost.push_back(app); });

    auto window = std::make_unique<NativeWindow>("Vesk-Test-Front");
    // The window's own connection is dispatched while waiting, so it keeps answering its
    // compositor.
    ASSERT_TRUE(waitFor([&] {
        window->dispatch();
        // The expected application is the window name in lower case.
        return workspace.frontmostApplication() == std::optional<QString>(QStringLiteral("vesk-test-front"));
    }));
    ASSERT_FALSE(frontmost.empty());
    EXPECT_EQ(frontmost.back(), std::optional<QString>(QStringLiteral("vesk-test-front")));
    // The rectangle of HEADLESS-1 in pixels, as isFullscreen is asked.
    const QRectF first(0, 0, 1920, 1080);
    EXPECT_FALSE(workspace.isFullscreen(first));

    window->setFullscreen(true);
    EXPECT_TRUE(waitFor([&] {
        window->dispatch();
        return workspace.isFullscreen(first);
    }));
    // Only the output the window is on.
    for (const WaylandOutput *o : connection->outputs()) {
        if (o->connector == QStringLiteral("HEADLESS-1"))
            continue;
        // Logical geometry turned into pixels: a logical size of 960 x 540 at scale 2 becomes 1920
        // x 1080 at the same top-left.
        const QRectF pixels(o->geometry.logical.topLeft(), QSizeF(o->geometry.logical.size()) * o->geometry.scale);
        EXPECT_FALSE(workspace.isFullscreen(pixels)) << o->connector.toStdString();
    }

    window->setFullscreen(false);
    EXPECT_TRUE(waitFor([&] {
        window->dispatch();
        return !workspace.isFullscreen(first);
    }));

    // Once the window is gone nothing is in front.
    window.reset();
    // Nothing needs dispatching here, as the window and its connection are gone.
    EXPECT_TRUE(waitFor([&] { return !workspace.frontmostApplication(); }));
}

TEST_F(DesktopOnSwayTest, SwaysSocketTellsWorkspaceSwitches)
{
    // Talks to the sway instance named by SWAYSOCK.
    SwayIpc ipc(QString::fromLocal8Bit(std::getenv("SWAYSOCK")));
    ASSERT_TRUE(ipc.connected());
    int switches = 0;
    Connection c = ipc.workspaceChanged.connect([&] { ++switches; });
    // The subscription is in once sway answered the first request.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    ASSERT_TRUE(swaymsg({QStringLiteral("workspace"), QStringLiteral("7")}));
    // Counts are checked as at least, so extra workspace events do not fail the test.
    EXPECT_TRUE(waitFor([&] { return switches >= 1; }));
    ASSERT_TRUE(swaymsg({QStringLiteral("workspace"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return switches >= 2; }));
}

}  // namespace

#else

// Shows the test as skipped rather than missing when Wayland support is not built.
TEST(DesktopOnSwayTest, BuiltWithoutWayland)
{
    GTEST_SKIP() << "built without Wayland";
}

#endif
