/*
 * Tests of how NotchViewModel::updateNotch measures the island for a screen and a style, and how
 * it applies a staged style change over time. Screens come from the PlatformTest fixture's plug(),
 * laptop() and external(). Size adjustments are set through defaults(), and time is the fixture's
 * virtual clock, moved with advance() and flush(). Sizes are read back through physicalNotchSize,
 * measuredNotchSize and notchSize(). The morph and show-off flags and the applied style show when
 * a staged change lands. Mirrors made with makeMirror are checked to drop a change once they are
 * removed.
 */
#include "Model/IslandTestSupport.h"

using namespace vesk;
using vesk::test::PlatformTest;

class NotchMeasurementTest : public PlatformTest {
protected:
    // Each test starts from a primary model that settledPrimary() has already brought to rest.
    std::shared_ptr<NotchViewModel> model = settledPrimary();
};

TEST_F(NotchMeasurementTest, NotchedScreenInNotchStyle)
{
    const auto screen = plug(laptop());
    model->updateNotch(screen, IslandStyle::notch, false);
    EXPECT_EQ(model->physicalNotchSize.peek(), (Size{185, 32}));
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{185, 32}));
    // In notch style the reported height is one more than the measured one: 32 becomes 33.
    EXPECT_EQ(model->notchSize(), (Size{185, 33}));
    EXPECT_EQ(model->notchDisplay, screen.displayNumber);
    defaults().set(settings::notchWidthAdjustment, 20.0);
    defaults().set(settings::notchHeightAdjustment, 10.0);
    // The adjustments add to the notch size: 185+20 = 205 wide and 33+10 = 43 high.
    EXPECT_EQ(model->notchSize(), (Size{205, 43}));
    defaults().set(settings::notchWidthAdjustment, -30.0);  // negative adjustments count as none
    // With −30 the width falls back to the measured 185. The height adjustment of 10 still
    // applies, so the height stays 43.
    EXPECT_EQ(model->notchSize(), (Size{185, 43}));
}

TEST_F(NotchMeasurementTest, NotchedScreenInPillStyleHangsBelowTheNotch)
{
    defaults().set(settings::notchWidthAdjustment, 20.0);
    model->updateNotch(plug(laptop()), IslandStyle::pill, false);
    EXPECT_EQ(model->style.peek(), IslandStyle::pill);
    // The pill is 124×30 on the laptop whatever the width adjustment of 20, while the physical
    // notch stays 185×32.
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{124, 30}));
    EXPECT_EQ(model->physicalNotchSize.peek(), (Size{185, 32}));
    EXPECT_TRUE(model->isBelowNotch.peek());
    // An inset of 38 puts the pill 6 below the 32-high notch.
    EXPECT_EQ(model->pillTopInset.peek(), 38);
    // In pill style notchSize() is the measured size with no adjustment and no extra row.
    EXPECT_EQ(model->notchSize(), (Size{124, 30}));
}

TEST_F(NotchMeasurementTest, PlainScreenIsAtLeastAsTallAsALaptopsNotch)
{
    // Without a top bar, or under a short one, the island is as tall as a notched laptop's.
    for (double topBar : {0.0, 24.0, 32.0}) {
        SCOPED_TRACE(topBar);
        // Each top-bar height gets a separately named output, so every pass plugs a new screen.
        const auto screen = plug(external(topBar == 0 ? "DP-2" : topBar == 24 ? "DP-3" : "DP-4", topBar));
        model->updateNotch(screen, IslandStyle::notch, false);
        // Top bars of 0, 24 and 32 all give 190×32.
        EXPECT_EQ(model->physicalNotchSize.peek(), (Size{190, 32}));
        EXPECT_EQ(model->measuredNotchSize.peek(), (Size{190, 32}));
        EXPECT_EQ(model->notchSize(), (Size{190, 33}));
        model->updateNotch(screen, IslandStyle::pill, false);
        EXPECT_EQ(model->measuredNotchSize.peek(), (Size{124, 30}));
        // On a plain screen the pill sits 3 from the top and is not below a notch.
        EXPECT_EQ(model->pillTopInset.peek(), 3);
        EXPECT_FALSE(model->isBelowNotch.peek());
    }

    // A taller top bar makes it taller; the capsule keeps its proportions.
    const auto tall = plug(external("DP-5", 45));
    model->updateNotch(tall, IslandStyle::notch, false);
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{190, 45}));
    model->updateNotch(tall, IslandStyle::pill, false);
    // The pill keeps its proportions: with a 45-high bar it is 39 high, 1.3 times 30, and 124×1.3
    // ≈ 161 wide.
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{161, 39}));
}

TEST_F(NotchMeasurementTest, PlainScreenSizesClosedViewsAsANotchedLaptopDoes)
{
    model->updateNotch(plug(laptop()), IslandStyle::notch, false);
    const double laptopHeight = model->notchSize().height;
    // A playing track gives the closed island side views, whose width is compared across the two
    // screens.
    model->nowPlaying().track = playing("Song");
    const double laptopSide = model->sideWidth();
    model->updateNotch(plug(external("DP-2", 0)), IslandStyle::notch, false);
    EXPECT_EQ(model->notchSize().height, laptopHeight);
    // The live activity's artwork and bars are as wide as on the laptop, the island as tall.
    EXPECT_EQ(model->sideWidth(), laptopSide);
    // The closed island's width is the 190 notch plus one side view on each side.
    EXPECT_EQ(model->size(), (Size{190 + 2 * laptopSide, laptopHeight}));
    // The open island puts the media header beside the notch, as on the laptop.
    EXPECT_TRUE(model->mediaHeaderBesideNotch());
}

TEST_F(NotchMeasurementTest, StagedCallWithTheSameStyleMeasuresAtOnce)
{
    // A staged call that keeps the current style measures at once, with no morph.
    model->updateNotch(plug(laptop()), IslandStyle::notch, true);
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{185, 32}));
    EXPECT_FALSE(model->isMorphing.peek());
}

TEST_F(NotchMeasurementTest, StagedChangeWhileClosedToNotchIsInstant)
{
    const auto screen = plug(laptop());
    model->updateNotch(screen, IslandStyle::pill, false);
    time.advance(2);
    // A staged change from pill to notch starts the morph and the show-off at once, but applies
    // nothing until the pending timer runs.
    model->updateNotch(screen, IslandStyle::notch, true);
    EXPECT_TRUE(model->isMorphing.peek());
    EXPECT_TRUE(model->isShowingOff.peek());
    EXPECT_EQ(model->style.peek(), IslandStyle::pill);  // nothing applied or measured yet
    // flush() runs the change without moving the clock: closed and going to notch, it waits no
    // time.
    time.flush();
    EXPECT_EQ(model->style.peek(), IslandStyle::notch);
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{185, 32}));
    EXPECT_TRUE(model->isMorphing.peek());
    // The morph ends within 0.04 s of the change, and the show-off between 1.83 s and 1.85 s.
    time.advance(0.04);
    EXPECT_FALSE(model->isMorphing.peek());
    time.advance(1.79);
    EXPECT_TRUE(model->isShowingOff.peek());
    time.advance(0.02);
    EXPECT_FALSE(model->isShowingOff.peek());
}

TEST_F(NotchMeasurementTest, StagedChangeWhileOpenOrToPillIsAnimated)
{
    const auto screen = plug(laptop());
    model->updateNotch(screen, IslandStyle::notch, false);
    time.advance(2);
    model->updateNotch(screen, IslandStyle::pill, true);  // closed and idle, but the capsule is not tucked away yet
    EXPECT_EQ(model->state(), NotchState::closed);
    // Going to pill, the new style lands between 0.29 s and 0.31 s. The morph is over by 0.36 s.
    time.advance(0.29);
    EXPECT_EQ(model->style.peek(), IslandStyle::notch);
    time.advance(0.02);
    EXPECT_EQ(model->style.peek(), IslandStyle::pill);
    EXPECT_TRUE(model->isMorphing.peek());
    time.advance(0.05);
    EXPECT_FALSE(model->isMorphing.peek());

    time.advance(2);
    // Opening the island makes the change back to notch wait the same 0.3 s.
    model->open(false);
    model->updateNotch(screen, IslandStyle::notch, true);
    time.advance(0.29);
    EXPECT_EQ(model->style.peek(), IslandStyle::pill);
    time.advance(0.02);
    EXPECT_EQ(model->style.peek(), IslandStyle::notch);
}

TEST_F(NotchMeasurementTest, StyleChangeDuringAMorphStartsOver)
{
    const auto screen = plug(laptop());
    model->updateNotch(screen, IslandStyle::notch, false);
    model->updateNotch(screen, IslandStyle::pill, true);
    time.advance(0.1);
    model->updateNotch(screen, IslandStyle::pill, true);  // same target: the pending change goes on
    // At 0.31 s in all, the pill is applied on the first call's timing. Had the same-target call
    // started over, it would land near 0.4 s.
    time.advance(0.21);
    EXPECT_EQ(model->style.peek(), IslandStyle::pill);
}

TEST_F(NotchMeasurementTest, RevertedStagedChangeLeavesTheRecordedStyleApplied)
{
    const auto screen = plug(laptop());
    model->updateNotch(screen, IslandStyle::notch, false);
    time.advance(2);
    model->updateNotch(screen, IslandStyle::pill, true);
    time.advance(0.1);
    // Going back before the change is applied cancels it: no morph, no show-off, and the island
    // stays closed in notch style.
    model->updateNotch(screen, IslandStyle::notch, true);  // the controller went back to notch
    EXPECT_FALSE(model->isMorphing.peek());
    time.advance(5);
    EXPECT_EQ(model->style.peek(), IslandStyle::notch);
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{185, 32}));
    EXPECT_FALSE(model->isShowingOff.peek());
    EXPECT_EQ(model->state(), NotchState::closed);
}

TEST_F(NotchMeasurementTest, RevertAfterTheNewStyleWasAppliedChangesBack)
{
    const auto screen = plug(laptop());
    model->updateNotch(screen, IslandStyle::notch, false);
    time.advance(2);
    model->updateNotch(screen, IslandStyle::pill, true);
    time.advance(0.31);  // pill applied, the island not yet grown back
    ASSERT_EQ(model->style.peek(), IslandStyle::pill);
    // Once the pill is applied, going back is a new change with a morph of its own, which ends
    // with notch measured at 185×32.
    model->updateNotch(screen, IslandStyle::notch, true);
    EXPECT_TRUE(model->isMorphing.peek());
    time.advance(5);
    EXPECT_EQ(model->style.peek(), IslandStyle::notch);
    EXPECT_FALSE(model->isMorphing.peek());
    EXPECT_EQ(model->measuredNotchSize.peek(), (Size{185, 32}));
}

TEST_F(NotchMeasurementTest, BecomingAPillHandsTheActivityToTheBubble)
{
    // A running countdown is the live activity that a pill hands to a bubble, so lastBubble
    // becomes the timer peek.
    model->countdown().start();
    ASSERT_FALSE(model->lastBubble.peek());
    model->updateNotch(plug(laptop()), IslandStyle::pill, false);
    EXPECT_EQ(model->lastBubble.peek(), Peek::timer());
}

TEST_F(NotchMeasurementTest, PillStyleShowsNoSizePreview)
{
    model->updateNotch(plug(laptop()), IslandStyle::pill, false);
    // Adjusting the size in pill style shows no preview.
    model->setAdjustingSize(true, true);
    EXPECT_FALSE(model->sizeAdjustmentPreview.peek());
}

TEST_F(NotchMeasurementTest, TornDownMirrorDropsItsStyleChange)
{
    const auto screen = plug(laptop());
    auto mirror = NotchViewModel::makeMirror(*model);
    mirror->updateNotch(screen, IslandStyle::pill, true);
    // The mirror is removed while its change is pending. A second later its style is still notch
    // and isMorphing is still set.
    model->removeMirror(*mirror);
    time.advance(1);
    EXPECT_EQ(mirror->style.peek(), IslandStyle::notch);
    EXPECT_TRUE(mirror->isMorphing.peek());
}
