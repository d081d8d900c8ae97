/*
 * Checks how displays get their numbers and geometry. DisplayNumbers gives numbers by output name
 * in order of first sight. SimScreens simulates plugging, unplugging, updating and making a
 * display primary, and it delivers notifications only when the fixture's VirtualTime is flushed.
 * Simulated displays sit left to right and top-aligned in y-down points, and toYUp mirrors them
 * about the primary display. QtScreens is checked against the real displays of the running
 * session.
 */
#include "Platform/Screens.h"
#include "Platform/linux/Desktop/QtScreens.h"
#include "Platform/sim/SimScreens.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

#include <set>

using namespace vesk;

TEST(DisplayNumbersTest, NumbersFollowFirstSightAndAreNeverReused)
{
    DisplayNumbers numbers;
    // Numbers start at 1 and rise in order of first sight. A name seen before gets its old number
    // back, so a freed number is never handed to a newcomer.
    EXPECT_EQ(numbers.number("eDP-1", {}), 1u);
    EXPECT_EQ(numbers.number("HDMI-1", {}), 2u);
    // Unplugged and plugged again: the same number, and a newcomer does not take a freed one.
    EXPECT_EQ(numbers.number("eDP-1", {}), 1u);
    EXPECT_EQ(numbers.number("DP-2", {}), 3u);
    EXPECT_EQ(numbers.number("HDMI-1", {}), 2u);
}

TEST(DisplayNumbersTest, TwoPresentOutputsWithOneNameGetTwoNumbers)
{
    DisplayNumbers numbers;
    QString first, second;
    // The second argument lists identifiers already taken in this listing, and the third receives
    // the one assigned. So two outputs with the same empty name still get distinct identifiers and
    // numbers, and passing the same taken list later reproduces them.
    auto a = numbers.number("", {}, &first);
    auto b = numbers.number("", {first}, &second);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(first, second);
    // The next listing sees the same two numbers again.
    EXPECT_EQ(numbers.number("", {}), a);
    EXPECT_EQ(numbers.number("", {first}), b);
}

class SimScreensTest : public ::testing::Test {
protected:
    VirtualTime time;
    SimScreens sim;
};

TEST_F(SimScreensTest, NotchedScreenReportsInsetAndAuxiliaryAreas)
{
    // The notch is 185 wide and 32 high, and the top bar is 37. The two auxiliary areas flank the
    // notch, so their widths plus 185 equal the frame width. At scale 2 the 1512x982 frame is
    // 3024x1964 pixels.
    auto laptop = sim.plug("Built-in", {1512, 982}, 2, QSizeF(185, 32), 37);
    EXPECT_TRUE(laptop.hasNotch());
    EXPECT_EQ(laptop.safeAreaTop, 32);
    ASSERT_TRUE(laptop.auxiliaryTopLeftArea && laptop.auxiliaryTopRightArea);
    EXPECT_DOUBLE_EQ(laptop.frame.width() - laptop.auxiliaryTopLeftArea->width() - laptop.auxiliaryTopRightArea->width(),
                     185);
    EXPECT_DOUBLE_EQ(laptop.topBarHeight(), 37);
    EXPECT_EQ(laptop.pixelFrame, QRectF(0, 0, 3024, 1964));

    auto external = sim.plug("External", {2560, 1440});
    EXPECT_FALSE(external.hasNotch());
    EXPECT_FALSE(external.auxiliaryTopLeftArea.has_value());
    // Each new display is placed right of the last, so this one starts at x = 1512, the laptop's
    // width.
    EXPECT_EQ(external.frame, QRectF(1512, 0, 2560, 1440));  // to the right, top-aligned
    EXPECT_EQ(external.topBarHeight(), 0);
    EXPECT_NE(external.displayNumber, laptop.displayNumber);
}

TEST_F(SimScreensTest, NotificationsArriveOnALaterTurnAndNumbersSurviveReplug)
{
    std::vector<std::string> events;
    auto added = sim.screenAdded.connect([&](const Screen &s) { events.push_back("+" + s.name.toStdString()); });
    auto removed = sim.screenRemoved.connect([&](const Screen &s) { events.push_back("-" + s.name.toStdString()); });
    auto changed = sim.screenChanged.connect([&](const Screen &s) { events.push_back("~" + s.name.toStdString()); });
    int lists = 0;
    auto all = sim.screensChanged.connect([&] { ++lists; });

    auto a = sim.plug("A", {1440, 900});
    auto b = sim.plug("B", {1920, 1080});
    EXPECT_TRUE(events.empty());
    // plug returns at once, but the added and list signals fire only on flush, once per display.
    time.flush();
    EXPECT_EQ(events, (std::vector<std::string>{"+A", "+B"}));
    EXPECT_EQ(lists, 2);

    EXPECT_TRUE(sim.unplug("A"));
    // A second unplug of a name that is already gone fails.
    EXPECT_FALSE(sim.unplug("A"));
    EXPECT_TRUE(sim.makePrimary("B"));
    time.flush();
    auto again = sim.plug("A", {1440, 900});
    // Replugging A restores its earlier number. The recorded events show no change event for
    // making B primary.
    EXPECT_EQ(again.displayNumber, a.displayNumber);
    time.flush();
    EXPECT_EQ(events, (std::vector<std::string>{"+A", "+B", "-A", "+A"}));
    EXPECT_EQ(sim.screen(b.displayNumber)->name, "B");
    // Number 0 is never given out, so looking it up finds nothing.
    EXPECT_FALSE(sim.screen(0).has_value());
}

TEST_F(SimScreensTest, UpdateReportsOnlyRealChanges)
{
    auto a = sim.plug("A", {1440, 900});
    time.flush();
    int changes = 0;
    auto changed = sim.screenChanged.connect([&](const Screen &) { ++changes; });
    // update with an unchanged screen still returns true but emits no screenChanged.
    EXPECT_TRUE(sim.update(a));
    time.flush();
    EXPECT_EQ(changes, 0);
    a.visibleFrame = a.frame.adjusted(0, 24, 0, 0);
    // Only the visibleFrame edit counts as a change. The stored displayNumber stays 1, and
    // topBarHeight becomes the 24 cut from the top.
    a.displayNumber = 99;  // the service keeps the number it gave
    EXPECT_TRUE(sim.update(a));
    time.flush();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sim.screens().front().displayNumber, 1u);
    EXPECT_EQ(sim.screens().front().topBarHeight(), 24);
}

TEST_F(SimScreensTest, YUpConversionReflectsAboutThePrimaryDisplay)
{
    EXPECT_EQ(sim.toYUp(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));  // no display: unchanged
    sim.plug("A", {1440, 900});
    sim.plug("B", {1920, 1200});
    // A strip at the top of the primary display lies at its top in y-up terms too.
    EXPECT_EQ(sim.toYUp(QRectF(100, 0, 200, 32)), QRectF(100, 868, 200, 32));
    // The taller display reaches below the primary one: negative y-up values.
    EXPECT_EQ(sim.toYUp(QRectF(1440, 0, 1920, 1200)), QRectF(1440, -300, 1920, 1200));
    // With primary A 900 high, y-up y is 900 - y - height. For example, 900 - 0 - 32 = 868, and
    // B's 1200-high frame gives 900 - 1200 = -300. fromYUp undoes toYUp exactly.
    QRectF panel(500, 10, 760, 300);
    EXPECT_EQ(sim.fromYUp(sim.toYUp(panel)), panel);
}

// Runs against the real display server, so at least one display must be present for it to pass.
TEST(QtScreensTest, LinuxDisplaysHaveNoNotchAndDistinctNumbers)
{
    QtScreens qt;
    auto list = qt.screens();
    ASSERT_FALSE(list.empty());
    std::set<uint32_t> numbers;
    for (auto &s : list) {
        EXPECT_NE(s.displayNumber, 0u);
        numbers.insert(s.displayNumber);
        EXPECT_EQ(s.safeAreaTop, 0);
        EXPECT_FALSE(s.hasNotch());
        // On every listed display, pixels are the logical frame size times the scale, and there is
        // no safe-area inset.
        EXPECT_EQ(s.pixelFrame.size(), s.frame.size() * s.scale);
    }
    EXPECT_EQ(numbers.size(), list.size());
    // A second listing must compare equal, numbers included.
    EXPECT_EQ(qt.screens(), list);  // numbers are stable from call to call
}
