// The built program on the headless Wayland compositor that scripts/run-tests starts, as a user of
// a wlroots desktop runs it: no X server at all, a native window filling the first output. The
// island shows at the top centre of both outputs (the second at scale 2), swells under the
// pointer, opens on a click, lets a click beside it through to the window beneath, never takes
// that window's keyboard focus, and stays closed after a click that the pointer leaves at once.
#include "WaylandSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#ifdef VESK_WAYLAND

using namespace vesk::test;

namespace {

class VeskOnSwayE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!useSway())
            GTEST_SKIP() << "no test compositor";
        ASSERT_TRUE(secondOutputAtScale2());
        ASSERT_TRUE(swaymsg({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")}));
        ASSERT_TRUE(pointerTo(200, 900));
        beneath = std::make_unique<NativeWindow>("vesk-test-beneath");
        ASSERT_TRUE(waitFor([&] {
            beneath->dispatch();
            return beneath->mapped() && focusedAppId() == QStringLiteral("vesk-test-beneath");
        }));

        // Past the tour, with an island on every display.
        ASSERT_TRUE(startVesk(vesk, home, R"({"hasSeenOnboarding":true,"externalDisplayStyle":"notch"})"));
    }
    void TearDown() override
    {
        endVesk(vesk);
        beneath.reset();
    }

    QTemporaryDir home;
    QProcess vesk;
    std::unique_ptr<NativeWindow> beneath;
};

TEST_F(VeskOnSwayE2ETest, IslandAtTheTopCentreOfEachOutputAtItsScale)
{
    const auto first = settledIsland(QStringLiteral("HEADLESS-1"));
    ASSERT_TRUE(first.has_value()) << vesk.readAllStandardError().toStdString();
    EXPECT_NEAR(first->center().x(), 960, 2);
    EXPECT_GT(first->width(), 100);
    // The second output's screenshot is in its own device pixels: the same island, twice the size.
    const auto second = settledIsland(QStringLiteral("HEADLESS-2"));
    ASSERT_TRUE(second.has_value());
    EXPECT_NEAR(second->center().x(), 960, 2);
    EXPECT_NEAR(second->width(), first->width() * 2, 4);
    EXPECT_NEAR(second->height(), first->height() * 2, 4);
    // Showing the island took the keyboard from no one.
    EXPECT_EQ(focusedAppId(), QStringLiteral("vesk-test-beneath"));
}

TEST_F(VeskOnSwayE2ETest, HoverSwellsAClickOpensAndAClickBesideReachesTheWindowBeneath)
{
    const auto closed = settledIsland(QStringLiteral("HEADLESS-1"));
    ASSERT_TRUE(closed.has_value()) << vesk.readAllStandardError().toStdString();

    // A little right of the middle: the compositor draws the cursor into its screenshots, and the
    // island's height is measured in its left half.
    const int x = 960 + 25;
    ASSERT_TRUE(pointerTo(x, closed->height() / 2));
    EXPECT_TRUE(waitFor([&] {
        const auto now = island(QStringLiteral("HEADLESS-1"));
        return now && now->width() > closed->width();
    }, 5000)) << "the island did not swell under the pointer";

    ASSERT_TRUE(click(x, closed->height() / 2));
    const auto opened = [&] {
        const auto now = island(QStringLiteral("HEADLESS-1"));
        return now && now->height() > closed->height() * 2;
    };
    EXPECT_TRUE(waitFor(opened, 5000)) << "the island did not open on a click";
    beneath->dispatch();
    EXPECT_EQ(beneath->presses(), 0);
    EXPECT_EQ(focusedAppId(), QStringLiteral("vesk-test-beneath"));

    // Far beside the island but within the panel's frame (760 wide at the top centre), then out of
    // it: both clicks reach the window beneath, and the island closes once the pointer has left.
    ASSERT_TRUE(click(960 - 370, 280));
    ASSERT_TRUE(click(200, 900));
    EXPECT_TRUE(waitFor([&] {
        beneath->dispatch();
        return beneath->presses() == 2;
    }));
    EXPECT_TRUE(waitFor([&] {
        const auto now = island(QStringLiteral("HEADLESS-1"));
        return now && now->height() <= closed->height() + 2;
    }, 10000)) << "the island stayed open after the pointer left";
    EXPECT_EQ(focusedAppId(), QStringLiteral("vesk-test-beneath"));
}

TEST_F(VeskOnSwayE2ETest, AClickFollowedAtOnceByLeavingLeavesTheIslandClosed)
{
    const auto closed = settledIsland(QStringLiteral("HEADLESS-1"));
    ASSERT_TRUE(closed.has_value()) << vesk.readAllStandardError().toStdString();
    const int x = 960 + 25, y = closed->height() / 2;
    const QString press = QStringLiteral("seat - cursor press button1"), release = QStringLiteral("seat - cursor release button1");
    const QString away = QStringLiteral("seat - cursor set 200 900");
    // A hand already moving away: the pointer leaves 0 to 40 ms after the release, while the open
    // that a quick click starts is still pending.
    for (const int gap : {0, 10, 20, 40}) {
        SCOPED_TRACE(testing::Message() << "leaving " << gap << " ms after the release");
        ASSERT_TRUE(pointerTo(x, y));
        ASSERT_TRUE(waitFor([&] {
            const auto now = island(QStringLiteral("HEADLESS-1"));
            return now && now->width() > closed->width();
        }, 5000)) << "the island did not swell under the pointer";
        if (gap == 0) {
            // One message: sway delivers the release and the leave together.
            ASSERT_TRUE(swaymsg({press + QStringLiteral(", ") + release + QStringLiteral(", ") + away}));
        } else {
            ASSERT_TRUE(swaymsg({press + QStringLiteral(", ") + release}));
            QThread::msleep(gap);
            ASSERT_TRUE(swaymsg({away}));
        }
        // It may have opened just before the leave; either way it ends closed.
        const auto after = settledIsland(QStringLiteral("HEADLESS-1"));
        ASSERT_TRUE(after.has_value());
        EXPECT_LE(after->height(), closed->height() + 2) << "the island stayed open after the pointer left";
        EXPECT_LE(after->width(), closed->width() + 2);
        if (HasFailure())
            return;
    }
}

}  // namespace

#else

TEST(VeskOnSwayE2ETest, BuiltWithoutWayland)
{
    GTEST_SKIP() << "built without Wayland";
}

#endif
