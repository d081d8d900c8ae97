/*
 * Tests how the notch model responds to hovering, opening and closing, page turns, page drags,
 * scrolling and counting controls under the pointer. It runs on IslandTest's controlled clock
 * (time) and recorded haptics (haptics). The fixture turns openOnHover on and takes an already
 * settled primary model. Timed behaviour is checked by advancing or flushing the clock, and haptic
 * feedback is checked through patternsOf.
 */
#include "IslandTestSupport.h"

using namespace vesk;
using vesk::test::IslandTest;

class HoverAndPagesTest : public IslandTest {
protected:
    // The constructor body runs after the model member is initialised, so openOnHover is stored
    // after the model already exists.
    HoverAndPagesTest() { defaults().set(settings::openOnHover, true); }
    std::shared_ptr<NotchViewModel> model = settledPrimary();
};

TEST_F(HoverAndPagesTest, OpensOnHoverAfterAShortDelayOnly)
{
    model->setHovering(true);
    // Leaving after 0.11 s cancels the pending open, even with a full second of time passed
    // afterwards.
    time.advance(0.11);
    model->setHovering(false);
    time.advance(1);
    EXPECT_FALSE(model->isOpen.peek());

    model->setHovering(true);
    // At 0.119 s the island is still closed and at 0.121 s it is open, which brackets the hover
    // delay between those two times.
    time.advance(0.119);
    EXPECT_FALSE(model->isOpen.peek());
    time.advance(0.002);
    EXPECT_TRUE(model->isOpen.peek());
    // alignment on each entry, generic on opening
    EXPECT_EQ(patternsOf(*model),
              (std::vector{HapticPattern::alignment, HapticPattern::alignment, HapticPattern::generic}));
}

TEST_F(HoverAndPagesTest, LeavingClosesUnlessAControlIsDragged)
{
    model->open(false);
    model->setHovering(true);
    // only the open's calendar refresh, the 15 s refresh and the touchpad look-out
    EXPECT_EQ(time.queue().pendingCount(), 3u);
    EXPECT_TRUE(haptics.entries.empty());  // entering the open island gives no hover haptic

    // While a control is being dragged, leaving the island does not close it, even after every
    // timer has run.
    model->isInteracting = true;
    model->setHovering(false);
    time.flush();
    EXPECT_TRUE(model->isOpen.peek());
    model->endInteraction();  // released outside: closes without a haptic
    EXPECT_FALSE(model->isOpen.peek());
    EXPECT_TRUE(haptics.entries.empty());

    // Without a drag, leaving closes the island once the timers are flushed, and a single
    // alignment pattern is recorded.
    model->open(false);
    model->setHovering(true);
    model->setHovering(false);
    time.flush();
    EXPECT_FALSE(model->isOpen.peek());
    EXPECT_EQ(patternsOf(*model), std::vector{HapticPattern::alignment});
}

TEST_F(HoverAndPagesTest, ComingBackBeforeTheCloseDelayKeepsItOpen)
{
    // With a 0.5 s close delay, coming back after 0.4 s cancels the close.
    defaults().set(settings::closeDelay, 0.5);
    model->open(false);
    model->setHovering(true);
    model->setHovering(false);
    time.advance(0.4);
    model->setHovering(true);
    time.advance(1);
    EXPECT_TRUE(model->isOpen.peek());
}

TEST_F(HoverAndPagesTest, PinnedHoverIsNeverLeft)
{
    // While pinned, a hover exit is ignored and isHovering stays true.
    model->isPinnedHovering = true;
    model->setHovering(true);
    model->setHovering(false);
    EXPECT_TRUE(model->isHovering.peek());
}

TEST_F(HoverAndPagesTest, OpenOnAnOpenIslandChangesNothing)
{
    // The timer page has index 2, and a second open with another page leaves the open island on
    // that page.
    model->open(false, IslandPage::timer());
    EXPECT_EQ(model->page(), 2);
    model->open(false, IslandPage::calendar());
    EXPECT_EQ(model->page(), 2);

    model->close(false);
    defaults().set(settings::showCalendar, false);
    model->open(false, IslandPage::calendar());  // hidden page: stays where it was
    // With the calendar page hidden, the page index is looked up in the current page list to check
    // it is still the timer.
    EXPECT_EQ(model->pages()[static_cast<size_t>(model->page())], IslandPage::timer());
}

TEST_F(HoverAndPagesTest, OpeningLeavesTheReadoutButEndsPreviewsAndDismissal)
{
    model->nowPlaying().track = playing("Song");
    model->previewTrack();
    model->show(Peek::battery(30, false), 3);
    test::write(model->isActivityDismissed, true);
    test::write(model->isPreviewingEvent, true);
    model->open(false);
    // The current peek survives opening, while the previews and the dismissal are cleared.
    EXPECT_TRUE(model->peek.peek());
    EXPECT_FALSE(model->isPreviewingTrack.peek());
    EXPECT_FALSE(model->isPreviewingEvent.peek());
    EXPECT_FALSE(model->isActivityDismissed.peek());
    model->close(false);
    time.advance(5);
    // After 5 s the state is live, not a track preview.
    EXPECT_EQ(model->state(), NotchState::live);  // the preview did not resume
}

TEST_F(HoverAndPagesTest, OpeningWithoutAPageFollowsTheVisibleActivity)
{
    // A running countdown makes the timer page, index 2, the page an open with no page argument
    // lands on.
    model->countdown().start();
    model->open(false);
    EXPECT_EQ(model->page(), 2);
}

TEST_F(HoverAndPagesTest, TurningClampsAndOnlyChangesGiveHaptics)
{
    model->open(false);
    haptics.entries.clear();
    // A drag followed by a turn before the first page clamps to page 0 and clears the drag; no
    // page changed, so there is no haptic.
    model->dragPages(12);
    model->turnPage(-1);
    EXPECT_EQ(model->page(), 0);
    EXPECT_EQ(model->pageDrag.peek(), 0);
    EXPECT_TRUE(haptics.entries.empty());
    // Asking for five pages forward clamps to the last page, 2, and this real change gives one
    // levelChange pattern.
    model->turnPage(5);
    EXPECT_EQ(model->page(), 2);
    EXPECT_EQ(patternsOf(*model), std::vector{HapticPattern::levelChange});
}

TEST_F(HoverAndPagesTest, PageDragTurnsPastFortyPercentOrOnAFlick)
{
    model->open(false);
    const double w = model->openSize().width;
    // A negative drag moves toward the next page. 41% of the width turns the page, while 39%
    // springs back and resets the drag.
    model->dragPages(-0.41 * w);
    model->endPageDrag(0);
    EXPECT_EQ(model->page(), 1);
    model->dragPages(-0.39 * w);
    model->endPageDrag(0);
    EXPECT_EQ(model->page(), 1);
    EXPECT_EQ(model->pageDrag.peek(), 0);
    model->dragPages(-5);
    // A small drag with a release velocity of -15 still turns to the next page as a flick.
    model->endPageDrag(-15);
    EXPECT_EQ(model->page(), 2);
    model->dragPages(-0.5 * w);  // a drag left with a flick right: previous wins
    model->endPageDrag(15);
    EXPECT_EQ(model->page(), 1);
}

TEST_F(HoverAndPagesTest, DraggingBeyondTheEndsIsARubberBand)
{
    model->open(false);
    // Past the first page a 40-point drag moves only 10. Drags accumulate, so -20 from there lands
    // at -10.
    model->dragPages(40);
    EXPECT_DOUBLE_EQ(model->pageDrag.peek(), 10);
    model->dragPages(-20);  // back towards the pages: full distance
    EXPECT_DOUBLE_EQ(model->pageDrag.peek(), -10);
    // The turn clamps to the last page and resets the drag, so -40 past that end again moves only
    // 10.
    model->turnPage(10);
    model->dragPages(-40);
    EXPECT_DOUBLE_EQ(model->pageDrag.peek(), -10);
}

TEST_F(HoverAndPagesTest, ScrollingDismissesOnlyWhatLasts)
{
    // The volume peek ends on its own while the countdown lasts. The first scroll dismisses
    // nothing, and after 2 s the countdown peek is dismissed, which closes the island.
    model->show(Peek::volume(0.5f, false));
    model->countdown().start();
    model->scrollStep(false);
    EXPECT_FALSE(model->isActivityDismissed.peek());
    time.advance(2);
    ASSERT_EQ(model->state(), NotchState::peek);
    model->scrollStep(false);
    EXPECT_TRUE(model->isActivityDismissed.peek());
    EXPECT_EQ(model->state(), NotchState::closed);
    model->scrollStep(true);
    EXPECT_FALSE(model->isActivityDismissed.peek());
    EXPECT_FALSE(model->isOpen.peek());  // the first step down only recalls
    EXPECT_EQ(patternsOf(*model), (std::vector{HapticPattern::alignment, HapticPattern::alignment}));
    model->scrollStep(true);
    EXPECT_TRUE(model->isOpen.peek());
}

TEST_F(HoverAndPagesTest, ScrollingTheOpenIslandPagesAndClosesFromTheFirstPage)
{
    model->open(false);
    // Scrolling one way moves to the next page and the other way goes back to page 0. From page 0
    // that scroll closes the island only while scrollToOpen is on.
    model->scrollStep(true);
    EXPECT_EQ(model->page(), 1);
    model->scrollStep(false);
    EXPECT_EQ(model->page(), 0);
    defaults().set(settings::scrollToOpen, false);
    model->scrollStep(false);
    EXPECT_TRUE(model->isOpen.peek());
    defaults().set(settings::scrollToOpen, true);
    model->scrollStep(false);
    EXPECT_FALSE(model->isOpen.peek());
}

TEST_F(HoverAndPagesTest, CloseIsRefusedWhilePinnedOrDuringTheTour)
{
    model->open(false);
    // Two controls report hover before the pinned island refuses to close.
    model->controlHoverChanged(true);
    model->controlHoverChanged(true);
    model->isPinnedOpen = true;
    model->close(true);
    EXPECT_TRUE(model->isOpen.peek());
    model->isPinnedOpen = false;

    model->startOnboarding(0);  // closes the island itself
    // The island is forced open during the tour to check that close is refused then too.
    test::write(model->isOpen, true);
    model->close(true);
    EXPECT_TRUE(model->isOpen.peek());
    EXPECT_EQ(model->hoveredControls, 2);
}

TEST_F(HoverAndPagesTest, ControlsUnderThePointerAreCountedUntilTheIslandCloses)
{
    model->open(false);
    model->controlHoverChanged(true);
    model->controlHoverChanged(true);
    EXPECT_EQ(model->hoveredControls, 2);
    model->controlHoverChanged(false);
    EXPECT_EQ(model->hoveredControls, 1);
    model->close(false);
    // Closing resets the hovered-control count to zero.
    EXPECT_EQ(model->hoveredControls, 0);
    // A control that reports leaving after the close never takes the count below zero.
    model->controlHoverChanged(false);
    EXPECT_EQ(model->hoveredControls, 0);
}
