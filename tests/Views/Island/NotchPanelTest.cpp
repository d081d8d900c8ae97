/*
 * Tests a NotchPanel that owns a simulated panel window and is driven by virtual time. The panel
 * starts hidden and lets the pointer through. It fades its window's opacity in over 0.35 s and out
 * over 0.3 s, then orders the window out. It places a fixed 760 by 300 frame and a hit-area shape
 * in device pixels.
 */
#include "Views/Island/NotchPanel.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using vesk::NotchPanel;
using vesk::SimPanelWindow;

namespace {

class NotchPanelTest : public ::testing::Test {
protected:
    NotchPanelTest()
    {
        auto window = std::make_unique<SimPanelWindow>();
        // The raw pointer must be taken before the move, because afterwards `window` is empty; the
        // panel then owns the window, so `sim` is valid only while `panel` lives.
        sim = window.get();
        panel = std::make_unique<NotchPanel>(std::move(window));
    }
    // Members are destroyed in reverse order, so `time` is declared first to outlive the panel
    // that is built in the constructor body.
    vesk::VirtualTime time;
    SimPanelWindow *sim = nullptr;
    std::unique_ptr<NotchPanel> panel;
};

TEST_F(NotchPanelTest, StartsPassingThePointerThrough)
{
    EXPECT_TRUE(sim->ignoresPointer());
    EXPECT_FALSE(sim->isVisible());
}

TEST_F(NotchPanelTest, FadesInOverThirtyFiveHundredthsThenStopsTicking)
{
    panel->fadeIn();
    EXPECT_TRUE(sim->isVisible());
    EXPECT_DOUBLE_EQ(sim->opacity(), 0.0);
    // 0.175 s is half of the 0.35 s fade, so the opacity is near 0.5 at this point.
    time.advance(0.175);
    EXPECT_NEAR(sim->opacity(), 0.5, 0.05);
    // At 0.345 s the fade is not yet done; the extra 0.01 s below passes 0.35 s.
    time.advance(0.17);
    EXPECT_LT(sim->opacity(), 1.0);
    time.advance(0.01);
    EXPECT_DOUBLE_EQ(sim->opacity(), 1.0);
    EXPECT_FALSE(panel->isFading());
    // An empty virtual-time queue shows that the finished fade left no timer behind.
    EXPECT_EQ(time.queue().pendingCount(), 0u) << "nothing wakes once the fade is over";
}

TEST_F(NotchPanelTest, FadesOutOverThreeTenthsThenOrdersOut)
{
    panel->fadeIn();
    time.advance(1);
    int done = 0;
    panel->fadeOut([&] { ++done; });
    // One second after fading in, the 0.3 s fade-out is still running at 0.29 s; at 0.31 s the
    // window is hidden, opacity is 0 and the completion has run exactly once.
    time.advance(0.29);
    EXPECT_TRUE(sim->isVisible());
    EXPECT_GT(sim->opacity(), 0.0);
    EXPECT_EQ(done, 0);
    time.advance(0.02);
    EXPECT_FALSE(sim->isVisible());
    EXPECT_DOUBLE_EQ(sim->opacity(), 0.0);
    EXPECT_EQ(done, 1);
}

TEST_F(NotchPanelTest, FadingInAgainAbandonsAFadeOut)
{
    panel->fadeIn();
    time.advance(1);
    bool orderedOut = false;
    panel->fadeOut([&] { orderedOut = true; });
    time.advance(0.1);
    // A fade-in 0.1 s into a fade-out replaces it: the fade-out's completion never runs and the
    // panel ends fully visible.
    panel->fadeIn();
    time.advance(1);
    EXPECT_FALSE(orderedOut);
    EXPECT_TRUE(sim->isVisible());
    EXPECT_DOUBLE_EQ(sim->opacity(), 1.0);
}

TEST_F(NotchPanelTest, PlacesItsFixedSizeFrameAndHitAreaInDevicePixels)
{
    // The 10 by 10 size passed in is ignored and only the origin is used; at scale 2 the device
    // frame is 1060·2 = 2120 and 760·2 = 1520 by 300·2 = 600.
    panel->setFrame(QRectF(1060, 0, 10, 10), 2.0);
    EXPECT_EQ(panel->frame(), QRectF(1060, 0, 760, 300)) << "the panel never changes size";
    EXPECT_EQ(sim->frame(), QRect(2120, 0, 1520, 600));
    // The hit area is given in the same coordinates as the frame, and the shape is relative to the
    // frame origin, scaled: (1338 − 1060)·2 = 556, −10·2 = −20, 204·2 = 408, 44·2 = 88.
    panel->setHitArea(QRectF(1338, -10, 204, 44));
    EXPECT_EQ(sim->shapeRegion(), QRegion(QRect(556, -20, 408, 88)));
    // An empty rectangle clears the shape entirely.
    panel->setHitArea(QRectF());
    EXPECT_TRUE(sim->shapeRegion().isEmpty());
}

}  // namespace
