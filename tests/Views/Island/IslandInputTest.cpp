/*
 * Drives IslandInput, which turns pointer, click and scroll input into calls on a FakeIslandModel;
 * take() returns the calls since the previous take. The fixture places the input on a 1440 x 900
 * screen and injects the mouse location, the held-button state, the pass-through setter and the
 * haptic sink as lambdas. Each test then acts by changing mouse, buttonHeld and virtual time.
 * Scroll events carry their own stamps, separate from VirtualTime, which times press holds and
 * delayed opens. A second fixture drives ScrollPhaseSynthesizer, which turns raw deltas into
 * phased stroke events.
 */
#include "Model/Motion.h"
#include "Model/Defaults.h"
#include "FakeIslandModelSupport.h"
#include "Views/Island/IslandInput.h"
#include "Platform/UserDefaults.h"
#include "Base/VirtualTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vesk;
using test::FakeIslandModel;
using ::testing::ElementsAre;
using Phase = IslandScrollEvent::Phase;

namespace {

// A 1440 x 900 display at the desktop's origin: its top centre is (720, 0).
class IslandInputTest : public ::testing::Test {
protected:
    IslandInputTest()
    {
        // Swipe-to-skip is on for every test. The destructor removes the key, so it cannot leak
        // into tests that use other fixtures.
        UserDefaults::standard().set(settings::swipeToSkip, true);
        input.setScreen(QRectF(0, 0, 1440, 900));
        input.mouseLocation = [this] { return mouse; };
        input.anyButtonHeld = [this] { return buttonHeld; };
        input.setIgnoresMouseEvents = [this](bool ignores) { passThrough.push_back(ignores); };
        input.performHaptic = [this](HapticPattern p) { haptics.push_back(p); };
    }
    ~IslandInputTest() override { UserDefaults::standard().remove(settings::swipeToSkip.key); }

    void wheel(double t, double dx, double dy, bool inverted = false)
    {
        // A discrete wheel notch: no phase and no momentum. inverted flags a device with reversed
        // direction.
        input.scrolled({t, dx, dy, Phase::none, false, inverted});
    }
    void gesture(Phase phase, double t = 0, double dx = 0, double dy = 0)
    {
        // A phased trackpad event, stamped t, that is never momentum or inverted.
        input.scrolled({t, dx, dy, phase, false, false});
    }
    void click()
    {
        input.pressOnPanel();
        // Holding 0.1 s of virtual time is short enough to count as a quick click.
        time.advance(0.1);
        input.leftReleased();
    }
    // An event of the pointer stream: over the panel, over another window of the application, or
    // over another program's window.
    enum class Over { panel, ownWindow, elsewhere };
    static PointerStream::Event event(PointerStream::Event::Kind kind, int button = 0, Over over = Over::panel)
    {
        PointerStream::Event e{kind, button};
        e.overPanel = over == Over::panel;
        // overOwnWindow is also true over the panel, since the panel is one of the application's
        // windows.
        e.overOwnWindow = over != Over::elsewhere;
        return e;
    }
    static PointerStream::Event panelMove() { return event(PointerStream::Event::Kind::move); }

    VirtualTime time;
    FakeIslandModel model;
    IslandInput input{model};
    // The closed island's bounds are x 620 to 820 and y 0 to 32, so this point is on it.
    QPointF mouse{720, 10};  // over the closed island
    bool buttonHeld = false;
    std::vector<bool> passThrough;
    std::vector<HapticPattern> haptics;
};

TEST_F(IslandInputTest, IslandRectCoversTheIslandAndRisesAboveTheDisplay)
{
    // Closed 200 x 32 island: the bounds widen by 2 at the sides and below and rise 10 above the
    // display, giving x 618, width 204 and height 44. Open 600 x 200: the padding is 12, giving x
    // 408, width 624 and height 222.
    EXPECT_EQ(input.islandRect(), QRectF(720 - 100 - 2, -10, 204, 2 + 32 + 10));
    model.read.isOpen = true;
    model.read.size = QSizeF(600, 200);
    EXPECT_EQ(input.islandRect(), QRectF(720 - 300 - 12, -10, 624, 12 + 200 + 10));

    model.read.isOpen = false;
    model.read.size = QSizeF(200, 32);
    model.read.state = NotchState::onboarding;
    // 224 is 200 plus 12 on each side.
    EXPECT_EQ(input.islandRect().width(), 224) << "the tour gets the open island's padding";

    input.setScreen(std::nullopt);
    // With no screen there is nowhere to place the island, so the rectangle is empty.
    EXPECT_TRUE(input.islandRect().isEmpty());
}

TEST_F(IslandInputTest, IslandRectGrowsRightForTheBubbleAndDownForPageDots)
{
    model.read.style = IslandStyle::pill;
    model.read.pillTopInset = 6;
    model.read.bubble = Peek::timer();
    model.read.bubbleWidth = 50;
    // The bubble adds its width plus 6 (56) on the right only, so x stays 618. The pill's top
    // inset of 6 adds to the height.
    EXPECT_EQ(input.islandRect(), QRectF(618, -10, 204 + 56, 2 + 32 + 6 + 10));

    model.read.bubble.reset();
    model.read.style = IslandStyle::notch;
    model.read.isOpen = true;
    model.read.state = NotchState::open;
    model.read.showPageDots = true;
    model.read.pageCount = 1;
    // Page dots add 24 to the height only when they are shown and there are at least two pages.
    EXPECT_EQ(input.islandRect().height(), 12 + 32 + 10) << "one page shows no dots";
    model.read.pageCount = 2;
    EXPECT_EQ(input.islandRect().height(), 12 + 32 + 10 + 24);
    model.read.showPageDots = false;
    EXPECT_EQ(input.islandRect().height(), 12 + 32 + 10);
}

TEST_F(IslandInputTest, IslandBoundsAreWhatIsDrawnWithoutTheHoverMargins)
{
    // Bounds are the drawn island only: x is 720 minus 100, with no padding.
    EXPECT_EQ(input.islandBounds(), QRectF(620, 0, 200, 32));
    model.read.style = IslandStyle::pill;
    model.read.pillTopInset = 6;
    model.read.bubble = Peek::timer();
    model.read.bubbleWidth = 50;
    model.read.isOpen = true;
    model.read.state = NotchState::open;
    model.read.showPageDots = true;
    model.read.pageCount = 2;
    // The bubble adds 56 to the width, and the inset plus the dots add 6 + 24 to the height.
    EXPECT_EQ(input.islandBounds(), QRectF(620, 0, 200 + 56, 32 + 6 + 24));
    EXPECT_EQ(input.islandRect(), input.islandBounds().adjusted(-12, -10, 12, 12));
    input.setScreen(std::nullopt);
    EXPECT_TRUE(input.islandBounds().isEmpty());
}

TEST_F(IslandInputTest, APointerGoneToAnUnseenSurfaceIsOffTheIslandUntilSeenAgain)
{
    input.pointer(panelMove());
    EXPECT_THAT(model.take(), ElementsAre("hover"));
    // It left for another program's window that the display server cannot see, which goes on
    // reporting the last place it saw, over the island.
    PointerStream::Event unseen{PointerStream::Event::Kind::leave};
    unseen.toUnseenSurface = true;
    // A leave towards an unseen surface unhovers. From then on, location reports at the remembered
    // place are treated as stale, which is why pointerMoved and the empty event both unhover.
    input.pointer(unseen);
    EXPECT_THAT(model.take(), ElementsAre("unhover"));
    input.pointerMoved(false);
    input.pointer(PointerStream::Event{});  // the desktop's report of the same place
    EXPECT_THAT(model.take(), ElementsAre("unhover", "unhover")) << "the stale place is not over the island";

    // Back over the panel where it left.
    input.pointer(panelMove());
    EXPECT_THAT(model.take(), ElementsAre("hover"));
    // Or pressing on it before any move is reported: a click that opens.
    input.pointer(unseen);
    model.take();
    // A press on the panel also ends it, so the click hovers, presses and opens as usual.
    click();
    time.advance(1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed", "unpressed", "open default"));
    input.pointer(unseen);
    model.take();
    // Or seen anywhere else first.
    mouse = QPointF(730, 12);
    input.pointer(PointerStream::Event{});
    EXPECT_THAT(model.take(), ElementsAre("hover"));
}

TEST_F(IslandInputTest, PointerOverTheIslandHovers)
{
    input.pointerMoved(false);
    EXPECT_THAT(model.take(), ElementsAre("hover"));

    mouse = QPointF(300, 400);
    input.pointerMoved(false);
    EXPECT_THAT(model.take(), ElementsAre("unhover"));
    input.pointerMoved(false);
    // Hover is re-reported on every move, even when nothing changed.
    EXPECT_THAT(model.take(), ElementsAre("unhover")) << "each move is decided again";
}

// The panel's hit area is the island's rectangle: the panel takes the pointer there before the
// pointer arrives (a click that comes with it reaches the island) and lets it through elsewhere.
TEST_F(IslandInputTest, APlacedIslandTakesThePointerWhereverThePointerIs)
{
    IslandInput fresh{model};
    fresh.mouseLocation = [this] { return mouse; };
    fresh.setIgnoresMouseEvents = [this](bool ignores) { passThrough.push_back(ignores); };
    // Before a screen is set, the input ignores the pointer and never calls the setter.
    EXPECT_TRUE(fresh.ignoresMouseEvents()) << "nothing to take the pointer for before it is placed";
    mouse = QPointF(300, 400);
    fresh.pointerMoved(false);
    EXPECT_TRUE(passThrough.empty());

    fresh.setScreen(QRectF(0, 0, 1440, 900));
    // Placing the island turns pass-through off once, whatever the pointer's position.
    EXPECT_THAT(passThrough, ElementsAre(false)) << "placed, with the pointer far away";
    for (QPointF at : {QPointF(720, 10), QPointF(300, 400), QPointF(720, 10)}) {
        mouse = at;
        fresh.pointerMoved(false);
        fresh.pointerMoved(true);
    }
    EXPECT_THAT(passThrough, ElementsAre(false)) << "the pointer's comings and goings change nothing";
    EXPECT_FALSE(fresh.ignoresMouseEvents());

    fresh.setScreen(std::nullopt);
    // Removing the screen turns pass-through back on.
    EXPECT_THAT(passThrough, ElementsAre(false, true));
}

TEST_F(IslandInputTest, ClickOutsideClosesAndDragsChangeNothing)
{
    mouse = QPointF(300, 400);
    // Unlike the moves with false, this move outside the island also closes it.
    input.pointerMoved(true);
    EXPECT_THAT(model.take(), ElementsAre("unhover", "close"));

    // A drag across the island with a button held: neither hover nor pass-through changes.
    buttonHeld = true;
    mouse = QPointF(720, 10);
    input.pointerMoved(false);
    EXPECT_TRUE(model.take().empty());
    EXPECT_TRUE(passThrough.empty());
}

TEST_F(IslandInputTest, QuickClickOpensAfterHoldingThePressedLook)
{
    input.pressOnPanel();
    EXPECT_TRUE(model.read.isPressed);
    time.advance(0.3);
    input.leftReleased();
    // A 0.3 s hold still counts as a click, and the pressed look stays on after the release.
    EXPECT_TRUE(model.read.isPressed) << "held until the island opens";
    time.advance(0.044);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed"));
    time.advance(0.002);
    // The open comes 0.044 to 0.046 s after the release (0.344 to 0.346 s after the press),
    // together with the unpress.
    EXPECT_THAT(model.take(), ElementsAre("unpressed", "open default"));
}

TEST_F(IslandInputTest, EachEventOfThePointerStreamIsOneDecision)
{
    using Kind = PointerStream::Event::Kind;
    // A left click on the panel: pressed, then opened on the quick release.
    input.pointer(event(Kind::press, 1));
    time.advance(0.1);
    input.pointer(event(Kind::release, 1));
    time.advance(0.1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed", "hover", "unpressed", "open default"));

    // A right click on the panel is no press of the island's; a middle release ends nothing.
    input.pointer(event(Kind::press, 3));
    input.pointer(event(Kind::press, 1));
    input.pointer(event(Kind::release, 2));
    time.advance(1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "hover", "pressed", "hover"));
    EXPECT_TRUE(model.read.isPressed);
    // The left release comes a second after its press, so it unpresses without opening.
    input.pointer(event(Kind::release, 1));
    EXPECT_THAT(model.take(), ElementsAre("hover", "unpressed")) << "held a second: a long press";

    // Left presses beside the island: on another window of the application nothing closes, on
    // another program's window the island closes; a right press there closes nothing.
    mouse = QPointF(300, 400);
    // A left press on the application's own window only unhovers, and so does a right press
    // elsewhere.
    input.pointer(event(Kind::press, 1, Over::ownWindow));
    input.pointer(event(Kind::press, 3, Over::elsewhere));
    EXPECT_THAT(model.take(), ElementsAre("unhover", "unhover"));
    // A left press on another program's window closes the island.
    input.pointer(event(Kind::press, 1, Over::elsewhere));
    EXPECT_THAT(model.take(), ElementsAre("unhover", "close"));
    // Nothing was pressed, so its release ends nothing.
    input.pointer(event(Kind::release, 1, Over::elsewhere));
    EXPECT_THAT(model.take(), ElementsAre("unhover"));
}

TEST_F(IslandInputTest, LongPressOrReleaseOutsideOpensNothing)
{
    input.pressOnPanel();
    // A 0.6 s hold unpresses without opening.
    time.advance(0.6);
    input.leftReleased();
    time.advance(1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed", "unpressed"));

    input.pressOnPanel();
    time.advance(0.1);
    mouse = QPointF(300, 400);
    // A release after the pointer has left the island unpresses without opening, even after a
    // short hold.
    input.leftReleased();
    time.advance(1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed", "unpressed"));
}

TEST_F(IslandInputTest, HowLongTheButtonWasHeldIsToldByTheEventsStamps)
{
    // Pressed and released 80 ms apart, but the release handled two seconds later (the app was
    // busy writing files): still a click.
    input.pressOnPanel(500.0);
    time.advance(2);
    // The stamps are in seconds: 500.08 minus 500.0 is a 0.08 s hold, so this is a click despite 2
    // s of virtual time.
    input.leftReleased(500.08);
    time.advance(0.1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed", "unpressed", "open default"));

    // Held 0.7 s by the stamps, handled at once: a long press.
    input.pressOnPanel(600.0);
    // 0.7 s by the stamps, with no virtual time passing: a long press.
    input.leftReleased(600.7);
    time.advance(1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed", "unpressed"));

    // The server's 32-bit millisecond clock wrapped between the two: the app's own clock decides.
    input.pressOnPanel(4294967.2);
    time.advance(0.1);
    // The release stamp is smaller than the press stamp, so the 0.1 s of virtual time decides the
    // hold and makes it a click.
    input.leftReleased(0.05);
    time.advance(0.1);
    EXPECT_THAT(model.take(), ElementsAre("hover", "pressed", "unpressed", "open default"));
}

TEST_F(IslandInputTest, ClickOnTheBubbleOpensItsPage)
{
    model.read.style = IslandStyle::pill;
    model.read.bubble = Peek::timer();
    model.read.bubbleWidth = 50;
    // The island's right edge is 820, so 824 is beyond the edge plus 3 and hits the bubble.
    mouse = QPointF(720 + 100 + 4, 10);  // right of the island's edge + 3
    click();
    time.advance(0.1);
    EXPECT_EQ(model.take().back(), "open timer");

    model.read.bubble = Peek::custom(ExtensionActivity{"com.example.cook", "flame", QColor(Qt::red), QStringLiteral("Pasta"), false});
    click();
    time.advance(0.1);
    // A custom bubble opens the page named ext: followed by its extension id.
    EXPECT_EQ(model.take().back(), "open ext:com.example.cook");

    mouse = QPointF(720 + 100 + 3, 10);  // not beyond the edge + 3: the island itself
    click();
    time.advance(0.1);
    EXPECT_EQ(model.take().back(), "open default");
}

// Each case resets to closed before its own setup, and no case may show the pressed look or log
// any open.
TEST_F(IslandInputTest, NoPressWhileOpenOrDuringTheTourOrAnUpdate)
{
    for (auto setUp : std::vector<std::function<void()>>{
             [&] { model.read.isOpen = true; }, [&] { model.read.state = NotchState::onboarding; },
             [&] { model.read.state = NotchState::update; }}) {
        model.read.isOpen = false;
        model.read.state = NotchState::closed;
        setUp();
        click();
        time.advance(1);
        for (const auto &call : model.take())
            EXPECT_EQ(call.find("open"), std::string::npos) << call;
        EXPECT_FALSE(model.read.isPressed);
    }
}

TEST_F(IslandInputTest, WheelActsAtMostOncePerThreeTenthsBetweenActedEvents)
{
    wheel(10.0, 0, -1);
    wheel(10.2, 0, -1);
    wheel(10.3, 0, -1);  // exactly 0.3 after the acted one: still locked out
    wheel(10.31, 0, -1);
    wheel(10.5, 0, -1);
    wheel(10.62, 0, 1);
    EXPECT_THAT(model.take(), ElementsAre("step down", "step down", "step up"));
}

TEST_F(IslandInputTest, EventClockWrappingDoesNotLockTheWheelOut)
{
    wheel(4294967.0, 0, -1);
    // A stamp smaller than that of the last acted event is read as a wrap, not as a short
    // interval. The same holds for the gesture's steps below.
    wheel(0.5, 0, -1);  // the server's millisecond clock wrapped
    gesture(Phase::began, 4294967.0);
    gesture(Phase::changed, 4294967.0, 0, -50);
    gesture(Phase::changed, 0.6, 0, -50);
    EXPECT_THAT(model.take(), ElementsAre("step down", "step down", "step down", "step down"));
}

TEST_F(IslandInputTest, WheelFollowsTheDevicesDirection)
{
    // With inverted set, dy +1 steps down.
    wheel(10, 0, 1, /*inverted*/ true);
    EXPECT_THAT(model.take(), ElementsAre("step down"));
    wheel(11, 0, 0);
    // A zero notch does not start the lock-out, so the next notch 0.1 s later acts.
    EXPECT_TRUE(model.take().empty()) << "an empty notch does not even count for the lock-out";
    wheel(11.1, 0, -1);
    EXPECT_THAT(model.take(), ElementsAre("step down"));
}

TEST_F(IslandInputTest, SidewaysWheelTurnsPagesOrSkipsTracks)
{
    model.read.isOpen = true;
    wheel(10, -1, 0);
    wheel(11, 1, 0.5);
    // While open, dx -1 turns a page forward and dx +1 turns one back. dy 0.5 does not outweigh dx
    // 1.
    EXPECT_THAT(model.take(), ElementsAre("turnPage 1", "turnPage -1"));

    model.read.isOpen = false;
    wheel(12, -1, 0);
    wheel(13, 1, 0);
    // While closed, leftward skips to the next track and rightward to the previous one, each with
    // a level-change haptic.
    EXPECT_THAT(model.take(), ElementsAre("next track", "previous track"));
    EXPECT_THAT(haptics, ElementsAre(HapticPattern::levelChange, HapticPattern::levelChange));

    UserDefaults::standard().set(settings::swipeToSkip, false);
    wheel(14, -1, 0);
    model.read.hasTrack = false;
    UserDefaults::standard().set(settings::swipeToSkip, true);
    wheel(15, -1, 0);
    // Nothing happens without swipe-to-skip or without a track.
    EXPECT_TRUE(model.take().empty());
}

TEST_F(IslandInputTest, AxisLocksAboveHalfAPointAndATieGoesVertical)
{
    model.read.isOpen = true;
    gesture(Phase::began);
    // Axes are compared per delta: the first delta exceeds 0.5 on neither axis, and the second (5,
    // 5) is a tie.
    gesture(Phase::changed, 1, 0.5, 0.3);  // too small: no axis
    gesture(Phase::changed, 1.01, 5, 5);   // a tie: vertical
    gesture(Phase::changed, 1.02, 80, 0);  // locked vertical: sideways travel is not a page drag
    EXPECT_TRUE(model.take().empty());
    gesture(Phase::changed, 1.03, 0, -70);
    // The open threshold is 60, against 40 while closed.
    EXPECT_THAT(model.take(), ElementsAre("step down")) << "-5 + -70 travel downwards past 60 while open";

    gesture(Phase::ended, 2);
    gesture(Phase::began, 3);
    gesture(Phase::changed, 3, 0.6, 0.1);
    EXPECT_THAT(model.take(), ElementsAre("dragPages 0")) << "locked horizontal at 0.6";
}

TEST_F(IslandInputTest, VerticalStrokeStepsPastFortyClosedAtMostEveryTwentyEightHundredths)
{
    // Closed, the travel must exceed 40: -20 and -20 make exactly 40, which is not past it; -1
    // more makes 41, which steps down at 10.02.
    gesture(Phase::began, 10);
    gesture(Phase::changed, 10.00, 0, -20);
    gesture(Phase::changed, 10.01, 0, -20);  // travel 40: not past it
    EXPECT_TRUE(model.take().empty());
    gesture(Phase::changed, 10.02, 0, -1);
    EXPECT_THAT(model.take(), ElementsAre("step down"));
    // Within 0.28 s of the step every delta is thrown away, however large.
    gesture(Phase::changed, 10.20, 0, -100);
    gesture(Phase::changed, 10.29, 0, -30);
    EXPECT_TRUE(model.take().empty());
    // 10.31 is 0.29 s after the step, so counting starts afresh: -30 and then +100 make a net 70
    // upward, past 40, which steps up.
    gesture(Phase::changed, 10.31, 0, -30);
    gesture(Phase::changed, 10.32, 0, 100);
    EXPECT_THAT(model.take(), ElementsAre("step up")) << "counting restarted after the lock-out";
}

TEST_F(IslandInputTest, MomentumEventsAreIgnored)
{
    gesture(Phase::began, 10);
    // The fifth field marks momentum, which is dropped with or without a phase.
    input.scrolled({10.1, 0, -100, Phase::none, true, false});
    input.scrolled({10.1, 0, -100, Phase::changed, true, false});
    EXPECT_TRUE(model.take().empty());
}

TEST_F(IslandInputTest, PageDragFollowsTheFingersAndSettlesWithTheLastDelta)
{
    model.read.isOpen = true;
    gesture(Phase::began, 10);
    gesture(Phase::changed, 10.01, -10, 1);
    gesture(Phase::changed, 10.02, -16, 0);
    gesture(Phase::ended, 10.1);
    // Each horizontal delta drags the pages. The ended phase settles with the last delta, -16, as
    // its velocity.
    EXPECT_THAT(model.take(), ElementsAre("dragPages -10", "dragPages -16", "endPageDrag -16"));

    gesture(Phase::began, 11);
    gesture(Phase::changed, 11.01, -20, 0);
    gesture(Phase::cancelled, 11.1);
    EXPECT_THAT(model.take(), ElementsAre("dragPages -20", "endPageDrag 0")) << "a cancelled drag has no velocity";
}

TEST_F(IslandInputTest, SwipeToSkipTicksOnEachCrossingAndSkipsWhenTheGestureEnds)
{
    gesture(Phase::began, 10);
    gesture(Phase::changed, 10.01, -60, 0);  // 60 of 70 points
    // Closed, skipDrag is the leftward travel over 70: dx -60 gives 60/70, with no tick yet.
    EXPECT_DOUBLE_EQ(model.read.skipDrag, 60.0 / 70);
    EXPECT_TRUE(haptics.empty());
    gesture(Phase::changed, 10.02, -10, 0);  // exactly 70: crossed
    EXPECT_DOUBLE_EQ(model.read.skipDrag, 1.0);
    EXPECT_THAT(haptics, ElementsAre(HapticPattern::alignment));
    gesture(Phase::changed, 10.03, -200, 0);
    // A travel of 270 would give 3.86, which is clamped to 2.5.
    EXPECT_DOUBLE_EQ(model.read.skipDrag, 2.5) << "clamped";
    gesture(Phase::changed, 10.04, 200, 0);  // the travel (270) is not clamped: 70 is still 1.0
    EXPECT_EQ(haptics.size(), 1u);
    gesture(Phase::changed, 10.05, 10, 0);  // back below the threshold
    // Going back to 70 sets no tick, but dropping below 70 (to 60) ticks. Rising past it again
    // with -100 (to 160) ticks a third time.
    EXPECT_THAT(haptics, ElementsAre(HapticPattern::alignment, HapticPattern::alignment));
    gesture(Phase::changed, 10.06, -100, 0);
    EXPECT_EQ(haptics.size(), 3u);
    // During the drag the offset animates with skipDragAnimation; on the end it springs back with
    // Motion::close.
    EXPECT_EQ(model.dragAnimations.back(), IslandInput::skipDragAnimation);
    gesture(Phase::ended, 10.2);
    EXPECT_THAT(model.take(), ElementsAre("next track"));
    EXPECT_EQ(model.read.skipDrag, 0.0);
    EXPECT_EQ(model.dragAnimations.back(), Motion::close);
    EXPECT_EQ(haptics.back(), HapticPattern::levelChange);
}

TEST_F(IslandInputTest, CancelledOrShortSwipeSpringsBackWithoutSkipping)
{
    gesture(Phase::began, 10);
    gesture(Phase::changed, 10.01, 80, 0);
    // Rightward travel gives a negative offset: 80 gives -80/70.
    EXPECT_DOUBLE_EQ(model.read.skipDrag, -80.0 / 70);
    gesture(Phase::cancelled, 10.1);
    EXPECT_TRUE(model.take().empty());
    EXPECT_EQ(model.read.skipDrag, 0.0);

    gesture(Phase::began, 11);
    gesture(Phase::changed, 11.01, 69, 0);
    // 69 stays below 70, so the end springs back without skipping.
    gesture(Phase::ended, 11.1);
    EXPECT_TRUE(model.take().empty());
    EXPECT_EQ(model.read.skipDrag, 0.0);
}

// The island may open under a sideways swipe (the pointer rests on it with open-on-hover): the
// closed island must not keep the swipe's offset, and nothing is skipped.
TEST_F(IslandInputTest, IslandOpeningMidSwipeStillSpringsTheOffsetBack)
{
    gesture(Phase::began, 10);
    gesture(Phase::changed, 10.01, -100, 0);
    EXPECT_GE(model.read.skipDrag, 1.0);
    model.read.isOpen = true;
    // Once open, sideways deltas go to the page drag, and the end settles the pages, resets the
    // offset and skips no track.
    gesture(Phase::changed, 10.02, -5, 0);
    gesture(Phase::ended, 10.2);
    EXPECT_THAT(model.take(), ElementsAre("dragPages -5", "endPageDrag -5"));
    EXPECT_EQ(model.read.skipDrag, 0.0);
    EXPECT_EQ(model.dragAnimations.back(), Motion::close);
}

TEST_F(IslandInputTest, SwipeDoesNothingWithoutATrack)
{
    model.read.hasTrack = false;
    gesture(Phase::began, 10);
    gesture(Phase::changed, 10.01, -100, 0);
    gesture(Phase::ended, 10.2);
    // Without a track the swipe sets no offset, starts no animation and logs nothing.
    EXPECT_EQ(model.read.skipDrag, 0.0);
    EXPECT_TRUE(model.dragAnimations.empty());
    EXPECT_TRUE(model.take().empty());
}

class ScrollPhaseSynthesizerTest : public ::testing::Test {
protected:
    VirtualTime time;
    std::vector<IslandScrollEvent> events;
    // The synthesizer emits each event through this callback, and the test records them.
    ScrollPhaseSynthesizer synthesizer{[this](const IslandScrollEvent &e) { events.push_back(e); }};
};

TEST_F(ScrollPhaseSynthesizerTest, AStrokeBeginsChangesAndEndsAfterAPause)
{
    // The fourth argument marks a continuous stroke. The first feed emits both began and changed.
    synthesizer.feed(5.0, 0, 3, true, false);
    time.advance(0.1);
    synthesizer.feed(5.1, 1, 2, true, false);
    time.advance(0.149);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].phase, Phase::began);
    EXPECT_EQ(events[1].phase, Phase::changed);
    // The synthesizer flips signs: dy 3 becomes -3, and dx 1 becomes -1.
    EXPECT_EQ(events[1].dy, -3) << "the rules read downward scrolling as negative";
    EXPECT_EQ(events[2].dx, -1);
    time.advance(0.002);
    ASSERT_EQ(events.size(), 4u);
    // The stroke ends 0.149 to 0.151 s after the last feed, by virtual time, and no timer is left
    // pending.
    EXPECT_EQ(events[3].phase, Phase::ended);
    EXPECT_FALSE(synthesizer.inGesture());
    EXPECT_EQ(time.queue().pendingCount(), 0u);
}

TEST_F(ScrollPhaseSynthesizerTest, CancelEndsARunningStrokeOnly)
{
    // Cancelling with no stroke running emits nothing.
    synthesizer.cancel();
    EXPECT_TRUE(events.empty());
    synthesizer.feed(5.0, 0, 3, true, true);
    synthesizer.cancel();
    time.advance(1);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].phase, Phase::cancelled);
    // A running stroke ends as cancelled, carrying the feed's inverted flag, and no ended event
    // follows.
    EXPECT_TRUE(events[2].inverted);
}

TEST_F(ScrollPhaseSynthesizerTest, WheelNotchesPassThroughWithoutPhase)
{
    synthesizer.feed(5.0, 0, 1, false, false);
    time.advance(1);
    ASSERT_EQ(events.size(), 1u);
    // A feed that is not continuous emits one event with no phase, with its sign flipped, and
    // schedules no end.
    EXPECT_EQ(events[0].phase, Phase::none);
    EXPECT_EQ(events[0].dy, -1);
}

}  // namespace
