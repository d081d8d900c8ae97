/*
 * Exercises NotchWindowController against simulated displays, a simulated panel window, a
 * simulated pointer monitor and a virtual clock. A fake model is shared with each controller:
 * tests change its observed size and its read state, and they read back the calls it records. The
 * fixture's factories store each window and monitor the controller makes in fields, so tests can
 * drive them and inspect them. time.flush lets queued work run, and time.advance moves the clock
 * through fades and animations. A subclass makes windows whose input does not follow their shape,
 * and checks the drawn area the controller keeps on them.
 */
#include "FakeIslandModelSupport.h"
#include "Views/Island/NotchWindowController.h"
#include "Views/Island/IslandShadow.h"
#include "Views/Island/NotchViewPlan.h"
#include "SimFactorySupport.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Platform/sim/SimPointerMonitor.h"
#include "Platform/sim/SimScreens.h"
#include "Base/VirtualTime.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

#include <algorithm>

using namespace vesk;
using ::testing::Contains;
using test::FakeWindowModel;

namespace {

// Holds two plugged displays, the virtual clock, the shared fake model, and the window and monitor
// most recently made by a factory.
class NotchWindowControllerTest : public ::testing::Test {
protected:
    // Plugs the displays before any controller exists, then flushes so the plugging's queued work
    // has run.
    NotchWindowControllerTest()
    {
        // Tests address this display as number 1. Its centre is at x = 720, so a 760-point panel
        // on it starts at x = 340, and panel x equals desktop x minus 340.
        screens.plug(QStringLiteral("eDP-1"), QSizeF(1440, 900));
        // Plugged second, it lies to the right of the first display, from x = 1440, at scale 2.
        external = screens.plug(QStringLiteral("HDMI-1"), QSizeF(1920, 1080), 2.0).displayNumber;
        time.flush();
    }

    // Makes a controller on `display`. The factories write the made window and monitor into the
    // fixture fields. The view closure calls model.view() each time it runs, so it always builds
    // from the model's current state. `hidden` starts the controller hidden, as
    // setHiddenWhileLocked(true) does.
    std::unique_ptr<NotchWindowController> make(uint32_t display, bool hidden = false)
    {
        // The fourth member is left default-constructed in every fixture-built controller.
        NotchWindowController::Services services{
            &screens,
            test::makingInto(window),
            test::makingInto(pointer),
            {}};
        // Copying modelOwner shares ownership, so the fixture and the controller both keep the
        // model alive.
        return std::make_unique<NotchWindowController>(
            std::shared_ptr<FakeWindowModel>(modelOwner), [this] { return model.view(); }, display, IslandStyle::notch,
            services, hidden);
    }

    VirtualTime time;
    SimScreens screens;
    uint32_t external = 0;
    // Kept shared so that a controller can outlive the test body's use of `model`.
    std::shared_ptr<FakeWindowModel> modelOwner = std::make_shared<FakeWindowModel>();
    FakeWindowModel &model = *modelOwner;
    // Both stay null until the controller calls its factories. The recording test relies on this.
    SimPanelWindow *window = nullptr;
    SimPointerMonitor *pointer = nullptr;
};

// The panel is 760 by 300 points, centred at the top of its display. The window frame and content
// are in device pixels.
TEST_F(NotchWindowControllerTest, PlacesItsPanelAtTheTopCentreOfItsOwnDisplay)
{
    auto controller = make(external);
    // The second display starts at x = 1440 and runs at scale 2.
    EXPECT_EQ(controller->panel().frame(), QRectF(1440 + 960 - 380, 0, 760, 300));
    // 760 by 300 points at scale 2 gives 1520 by 600 pixels.
    EXPECT_EQ(window->frame().size(), QSize(1520, 600));
    time.flush();
    EXPECT_EQ(window->content().size(), QSize(1520, 600)) << "drawn at the display's scale";
    ASSERT_EQ(model.notchUpdates.size(), 1u);
    EXPECT_EQ(model.notchUpdates[0], std::make_pair(QStringLiteral("HDMI-1"), true));

    // Its display goes: the panel stays where it was until the layout closes it.
    const QRect before = window->frame();
    // Unplugging the panel's own display must neither move the window nor send a second notch
    // update.
    screens.unplug(QStringLiteral("HDMI-1"));
    controller->reposition();
    EXPECT_EQ(window->frame(), before);
    EXPECT_EQ(model.notchUpdates.size(), 1u);
}

// The window shows one turn after construction, fades from 0 to 1 within 0.35 s, and draws the
// island centred at x = 380 in panel pixels.
TEST_F(NotchWindowControllerTest, FadesInAndDrawsTheIslandAtTheModelsSize)
{
    auto controller = make(1);
    EXPECT_FALSE(window->isVisible()) << "shown on the next turn";
    time.flush();
    EXPECT_TRUE(window->isVisible());
    EXPECT_DOUBLE_EQ(window->opacity(), 0.0);
    EXPECT_EQ(window->content().pixelColor(380, 16), QColor(Qt::black)) << "drawn before the fade shows any of it";
    time.advance(0.35);
    EXPECT_DOUBLE_EQ(window->opacity(), 1.0);
    EXPECT_EQ(window->content().pixelColor(380, 16), QColor(Qt::black));
    // 380 + 110 lies outside the 200-point default island, whose half-width is 100, so that pixel
    // stays transparent.
    EXPECT_EQ(qAlpha(window->content().pixel(380 + 110, 16)), 0);

    model.observedSize = QSizeF(300, 40);
    time.flush();
    // At 300 points wide the half-width is 150, so x = 380 + 140 is now inside the island.
    EXPECT_EQ(window->content().pixelColor(380 + 140, 16), QColor(Qt::black)) << "follows the model's size";
}

// The input shape is the island widened by 2 on each side, running from y = -10 to the island's
// height plus 2. For 200 by 32 that is (278, -10, 204, 44); for 300 by 40 it is (228, -10, 304,
// 52).
TEST_F(NotchWindowControllerTest, ChangeOfSizeRerunsTheHitTestWithoutPointerMotion)
{
    auto controller = make(1);
    // 130 points right of the display centre: outside the 100-point half-width, but inside the 150
    // of a 300-point island.
    pointer->setPosition(QPointF(720 + 130, 10));  // beside the closed island
    pointer->moveTo(QPointF(720 + 130, 10));
    // Discards the calls recorded so far, so later checks see only what follows.
    model.take();
    EXPECT_EQ(window->cursor(), Qt::ArrowCursor);
    model.observedSize = QSizeF(300, 40);
    EXPECT_EQ(window->shapeRegion(), QRegion(QRect(380 - 102, -10, 204, 44))) << "asynchronously, on the main queue";
    time.flush();
    EXPECT_THAT(model.take(), Contains("hover"));
    EXPECT_EQ(window->shapeRegion(), QRegion(QRect(380 - 152, -10, 304, 52)));
    EXPECT_EQ(window->cursor(), Qt::PointingHandCursor) << "the island grew under the resting pointer";
    // Re-armed: the next change is followed too.
    model.observedSize = QSizeF(200, 32);
    time.flush();
    EXPECT_THAT(model.take(), Contains("unhover"));
    EXPECT_EQ(window->shapeRegion(), QRegion(QRect(380 - 102, -10, 204, 44)));
}

// On XWayland a window takes the pointer over its whole rectangle, whatever its input shape: the
// panel's window is kept to the island.
class IslandWindowOnXWaylandTest : public NotchWindowControllerTest {
protected:
    // Like make, but the window's input covers its whole frame (followsShape false), so the
    // controller must keep the window's drawn area to the island itself.
    std::unique_ptr<NotchWindowController> makeOnXWayland(uint32_t display)
    {
        NotchWindowController::Services services{&screens,
                                                 [this] {
                                                     auto made = std::make_unique<SimPanelWindow>();
                                                     made->followsShape = false;
                                                     window = made.get();
                                                     return made;
                                                 },
                                                 test::makingInto(pointer),
                                                 {}};
        return std::make_unique<NotchWindowController>(std::shared_ptr<FakeWindowModel>(modelOwner),
                                                       [this] { return model.view(); }, display,
                                                       IslandStyle::notch, services, false);
    }
    // The island of `size` points at the top centre of the 760-point panel, three pixels more
    // on each side, at `scale`.
    static QRect islandArea(QSizeF size, double scale = 1)
    {
        // Example: 200 by 32 at scale 1 gives (280, 0, 200, 32), widened to (277, -3, 206, 38). At
        // scale 2 it gives (560, 0, 400, 64), widened to (557, -3, 406, 70).
        return QRectF((380 - size.width() / 2) * scale, 0, size.width() * scale, size.height() * scale)
            .toAlignedRect()
            .adjusted(-3, -3, 3, 3);
    }
};

// A grow sets the drawn area once, to the target size, before the animation. A shrink keeps the
// larger area until the island rests, after 0.9 s but before 1.1 s. When the island gets wider but
// lower, the area is the union of both islands.
TEST_F(IslandWindowOnXWaylandTest, TheWindowGrowsBeforeTheIslandAndShrinksAfterIt)
{
    auto controller = makeOnXWayland(1);
    // The area is set during construction, before the first flush.
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(200, 32)));
    time.flush();

    // Opening: the window is there before the first frame of the growing island.
    const int before = window->drawnAreaChanges;
    model.observedSize = QSizeF(400, 180);
    time.flush();
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(400, 180)));
    EXPECT_EQ(window->drawnAreaChanges, before + 1) << "once for the change, not for each frame";

    // Closing: the shrinking island is drawn whole until it has come to rest.
    model.observedSize = QSizeF(200, 32);
    time.flush();
    time.advance(0.9);
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(400, 180)));
    time.advance(0.2);
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(200, 32)));

    // Wider but lower: the window covers both until then, and nothing beside them.
    model.observedSize = QSizeF(300, 20);
    time.flush();
    EXPECT_EQ(window->drawnArea, QRegion(islandArea(QSizeF(300, 20))) | islandArea(QSizeF(200, 32)));
    time.advance(1.1);
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(300, 20)));
    // Counted after rest, so any later change would be a spurious update.
    const int settled = window->drawnAreaChanges;
    time.advance(5);
    EXPECT_EQ(window->drawnAreaChanges, settled) << "nothing more once at rest";
}

// On the external display at scale 2, the page dots get their own rectangle under the island, so
// the space beside them stays outside the drawn area.
TEST_F(IslandWindowOnXWaylandTest, ThePageDotsAreDrawnApartFromTheIsland)
{
    auto controller = makeOnXWayland(external);
    time.flush();
    model.read.state = NotchState::open;
    model.read.isOpen = true;
    model.read.showPageDots = true;
    model.read.pageCount = 3;
    model.observedSize = QSizeF(400, 180);
    time.flush();
    // Three dots of 18 points and 3 on either side, 6 points below the island, at scale 2.
    const QRect dots = QRect(2 * (380 - 30), 2 * 180, 2 * 60, 2 * 24).adjusted(-3, -3, 3, 3);
    EXPECT_EQ(window->drawnArea, QRegion(islandArea(QSizeF(400, 180), 2)) | dots);
    // (320, 192) in points lies left of the dots, which start at 350.
    EXPECT_FALSE(window->drawnArea.contains(QPoint(2 * (380 - 60), 2 * 192))) << "beside the dots";

    // One page more widens them at once; with a single page there are none, once the island rests.
    model.read.pageCount = 4;
    model.observedSize = QSizeF(400, 170);
    time.flush();
    // Four dots need 4 * 18 + 6 = 78 points, centred as 380 - 39. The area grows at once and does
    // not wait for the island to rest.
    EXPECT_TRUE(window->drawnArea.contains(QRect(2 * (380 - 39), 2 * 170, 2 * 78, 2 * 24)));
    model.read.pageCount = 1;
    model.observedSize = QSizeF(400, 180);
    time.flush();
    time.advance(1.1);
    // With one page, only the island's area is left once the shrink has settled.
    EXPECT_EQ(window->drawnArea, QRegion(islandArea(QSizeF(400, 180), 2)));
}

// The drawn area scales with the display, and it widens on both sides by skipExtension of the
// model's skip drag.
TEST_F(IslandWindowOnXWaylandTest, TheWindowFollowsTheDisplaysScaleAndTheSwipeToSkipStretch)
{
    auto controller = makeOnXWayland(external);
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(200, 32), 2));
    time.flush();

    // A stroke to the side stretches the closed island toward it.
    window->scroll({0.0, 30, 0, true, false});
    window->scroll({0.01, 30, 0, true, false});
    ASSERT_NE(model.read.skipDrag, 0);
    const double stretch = skipExtension(model.read.skipDrag);
    // The stretch is added on both sides, so the width grows by twice the extension.
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(200 + 2 * stretch, 32), 2));
    // The stroke ends and the stretch springs back.
    time.advance(3);
    EXPECT_EQ(model.read.skipDrag, 0);
    EXPECT_EQ(window->drawnArea, islandArea(QSizeF(200, 32), 2));
}

// A leave to a surface the display server does not report clears the hover, even though the
// reported position (380, 10) is on the island.
TEST_F(IslandWindowOnXWaylandTest, ALeaveOntoAnUnseenSurfaceEndsTheHover)
{
    auto controller = makeOnXWayland(1);
    time.flush();
    pointer->setPosition(QPointF(720, 10));
    window->pointer({PanelPointerEvent::Kind::move, 0, QPointF(380, 10), 0});
    EXPECT_THAT(model.take(), Contains("hover"));

    // The display server still says the pointer is where it left the panel.
    PanelPointerEvent leave{PanelPointerEvent::Kind::leave, 0, QPointF(380, 10), 0};
    leave.toUnseenSurface = true;
    window->pointer(leave);
    EXPECT_THAT(model.take(), Contains("unhover"));
    // A change of size re-runs the hit test at that stale place: still off the island.
    model.observedSize = QSizeF(300, 40);
    time.flush();
    // The hit test after the size change uses the stale position, yet it must not bring the hover
    // back.
    EXPECT_THAT(model.take(), ::testing::Not(Contains("hover")));

    // A leave the display server follows decides by where it says the pointer is.
    window->pointer({PanelPointerEvent::Kind::move, 0, QPointF(380, 10), 0});
    model.take();
    window->pointer({PanelPointerEvent::Kind::leave, 0, QPointF(380, 10), 0});
    // An ordinary leave at (380, 10) is judged by that position, which is on the island, so the
    // hover stays.
    EXPECT_THAT(model.take(), ::testing::Not(Contains("unhover")));
}

// A leave with focusTaken closes an open island. The same leave without it does not.
TEST_F(IslandWindowOnXWaylandTest, TheFocusTakenByAnUnseenSurfaceClosesTheIslandAsAClickOutsideDoes)
{
    auto controller = makeOnXWayland(1);
    time.flush();
    // Open, with the pointer far from it all along.
    model.read.isOpen = true;
    model.read.state = NotchState::open;
    pointer->setPosition(QPointF(100, 600));
    model.take();
    // -620 in panel coordinates is desktop x = 100 - 720, far from the island.
    PanelPointerEvent leave{PanelPointerEvent::Kind::leave, 0, QPointF(-620, 600), 0};
    leave.toUnseenSurface = true;
    window->pointer(leave);
    EXPECT_THAT(model.take(), ::testing::Not(Contains("close"))) << "a leave alone is no click";
    leave.focusTaken = true;
    window->pointer(leave);
    EXPECT_THAT(model.take(), Contains("close"));
}

// With the default simulated window, whose input follows its shape, the drawn area is never
// touched, through both a grow and a shrink.
TEST_F(NotchWindowControllerTest, AWindowWhoseInputFollowsItsShapeKeepsItsWholeFrame)
{
    auto controller = make(1);
    model.observedSize = QSizeF(400, 180);
    time.flush();
    model.observedSize = QSizeF(200, 32);
    time.advance(2);
    EXPECT_EQ(window->drawnAreaChanges, 0);
}

// The shape covers the island from construction onwards, so a first press that comes before any
// reported motion still lands on the panel.
TEST_F(NotchWindowControllerTest, ThePanelTakesThePointerOverTheIslandBeforeThePointerArrives)
{
    auto controller = make(1);
    EXPECT_FALSE(window->ignoresPointer()) << "from the start, with the pointer nowhere near";
    EXPECT_EQ(window->shapeRegion(), QRegion(QRect(380 - 102, -10, 204, 44))) << "over the island alone";
    time.advance(1);
    // The pointer arrives and presses before the monitor has reported it moving.
    pointer->setPosition(QPointF(720, 10));
    // Panel-local (380, 10) is desktop (720, 10), since the panel starts at x = 340.
    window->pointer({PanelPointerEvent::Kind::press, 1, QPointF(380, 10), 0});
    pointer->press(1, 0, true);
    time.advance(0.1);
    pointer->release(1, 0, true);
    time.advance(0.05);
    EXPECT_THAT(model.take(), Contains("open default"));
}

// The panel and the monitor both report the same motion, in either order, yet the model sees one
// hover for it.
TEST_F(NotchWindowControllerTest, AMoveOverThePanelIsHandledOnceThoughBothThePanelAndTheMonitorReportIt)
{
    auto controller = make(1);
    time.flush();
    model.take();
    pointer->moveTo(QPointF(720, 10));
    window->pointer({PanelPointerEvent::Kind::move, 0, QPointF(380, 10), 0});
    // Counts "hover" calls, because other calls may be recorded alongside them.
    auto hovers = [](const std::vector<std::string> &calls) { return std::count(calls.begin(), calls.end(), "hover"); };
    EXPECT_EQ(hovers(model.take()), 1);
    // The panel first, then the monitor, after moving within the island.
    pointer->setPosition(QPointF(730, 12));
    window->pointer({PanelPointerEvent::Kind::move, 0, QPointF(390, 12), 0});
    pointer->moveTo(QPointF(730, 12));
    EXPECT_EQ(hovers(model.take()), 1);
}

// A press that the monitor marks as over one of the application's own windows leaves the island
// open. Any other press closes it.
TEST_F(NotchWindowControllerTest, ClicksElsewhereCloseTheIslandButNotClicksOnOwnWindows)
{
    auto controller = make(1);
    pointer->moveTo(QPointF(300, 500));
    model.take();
    pointer->press(1, 0, /*overOwnWindow*/ true);
    pointer->release(1, 0, true);
    EXPECT_THAT(model.take(), ::testing::Not(Contains("close")));
    pointer->press(1, 0, false);
    EXPECT_THAT(model.take(), Contains("close"));
}

// A press held for 0.2 s and then released opens the island 0.05 s after the release.
TEST_F(NotchWindowControllerTest, PressOnThePanelOpensOnQuickRelease)
{
    auto controller = make(1);
    pointer->moveTo(QPointF(720, 10));
    window->pointer({PanelPointerEvent::Kind::press, 1, QPointF(380, 10), 0});
    pointer->press(1, 0, true);
    time.advance(0.2);
    pointer->release(1, 0, true);
    time.advance(0.05);
    EXPECT_THAT(model.take(), Contains("open default"));
}

// Runs each way of leaving at each gap after a quick release. A leave before
// IslandInput::releaseOpenDelay cancels the open and unpresses the island. A leave after it finds
// the island already open, and unhovers it. The pressed flag must end cleared either way.
TEST_F(NotchWindowControllerTest, APointerThatLeavesBetweenAQuickReleaseAndTheOpenTakesTheClickWithIt)
{
    // On Wayland the panel hears the pointer leave it and the desktop's pointer is then nowhere; on
    // X11 the desktop's monitor reports the pointer elsewhere.
    const std::vector<std::pair<const char *, std::function<void()>>> leaves{
        {"the panel's leave",
         [&] {
             window->pointer({PanelPointerEvent::Kind::leave, 0, QPointF(380, 10), 0});
             // Moves the desktop pointer far off every display, as the Wayland comment describes.
             pointer->moveTo(QPointF(-1e6, -1e6));
         }},
        {"the monitor's move", [&] { pointer->moveTo(QPointF(720, 600)); }},
    };
    for (const auto &[how, leave] : leaves) {
        for (const double gap : {0.0, 0.010, 0.020, 0.040, 0.070}) {
            SCOPED_TRACE(testing::Message() << how << " " << gap * 1000 << " ms after the release");
            // Each pass makes a fresh controller, and its factories overwrite window and pointer.
            auto controller = make(1);
            time.flush();
            pointer->moveTo(QPointF(720, 10));
            window->pointer({PanelPointerEvent::Kind::press, 1, QPointF(380, 10), 0});
            pointer->press(1, 0, true);
            time.advance(0.1);
            window->pointer({PanelPointerEvent::Kind::release, 1, QPointF(380, 10), 0});
            pointer->release(1, 0, true);
            model.take();
            time.advance(gap);
            leave();
            time.advance(1);
            const auto calls = model.take();
            const auto opened = std::find(calls.begin(), calls.end(), "open default");
            if (gap < IslandInput::releaseOpenDelay) {
                EXPECT_EQ(opened, calls.end()) << "opened behind a pointer that had left";
                EXPECT_THAT(calls, Contains("unpressed"));
            } else {
                // Opened before the pointer left: the leave closes it as any leave does.
                ASSERT_NE(opened, calls.end());
                EXPECT_NE(std::find(opened, calls.end(), "unhover"), calls.end());
            }
            EXPECT_FALSE(model.read.isPressed);
        }
    }
}

// The monitor's press and the panel's press carry the same timestamp. The model must get one
// press, one hover, one unpress and one open, in exactly that order.
TEST_F(NotchWindowControllerTest, AClickOnThePanelReachesTheIslandOnceInTheXServersOrder)
{
    auto controller = make(1);
    time.flush();
    model.take();
    // The root's raw copy of each press and release comes before the panel's.
    pointer->setPosition(QPointF(720, 10));
    pointer->press(1, 7.0, /*overOwnWindow*/ true);
    window->pointer({PanelPointerEvent::Kind::press, 1, QPointF(380, 10), 7.0});
    EXPECT_TRUE(model.read.isPressed);
    pointer->release(1, 7.1, true);
    window->pointer({PanelPointerEvent::Kind::release, 1, QPointF(380, 10), 7.1});
    time.advance(1);
    EXPECT_THAT(model.take(), ::testing::ElementsAre("pressed", "hover", "unpressed", "open default"));
}

// The monitor factory returns null, so the controller must run on the panel's pointer events
// alone.
TEST_F(NotchWindowControllerTest, WithoutADesktopMonitorThePanelsEventsAreAllThereIs)
{
    // As on Wayland: the panel hears the pointer over itself alone.
    NotchWindowController::Services services{&screens,
                                             test::makingInto(window),
                                             [] { return std::unique_ptr<PointerMonitor>(); },
                                             {}};
    auto controller = std::make_unique<NotchWindowController>(
        std::shared_ptr<FakeWindowModel>(modelOwner), [this] { return model.view(); }, 1, IslandStyle::notch, services);
    time.flush();
    model.take();
    window->pointer({PanelPointerEvent::Kind::move, 0, QPointF(380, 10), 1.0});
    window->pointer({PanelPointerEvent::Kind::press, 1, QPointF(380, 10), 1.1});
    window->pointer({PanelPointerEvent::Kind::release, 1, QPointF(380, 10), 1.2});
    time.advance(1);
    // The second "hover" follows the press, and it is expected exactly there.
    EXPECT_THAT(model.take(), ::testing::ElementsAre("hover", "pressed", "hover", "unpressed", "open default"));
    // Gone from the panel, the pointer is off the island, also when its size changes.
    window->pointer({PanelPointerEvent::Kind::leave, 0, QPointF(380, 10), 1.3});
    EXPECT_THAT(model.take(), Contains("unhover"));
    model.observedSize = QSizeF(300, 40);
    time.flush();
    // With no monitor, a leave makes the pointer's place unknown, so re-running the hit test must
    // not bring the hover back.
    EXPECT_THAT(model.take(), ::testing::Not(Contains("hover")));
}

// Two vertical scroll events 10 ms apart form a stroke, which steps the island down.
TEST_F(NotchWindowControllerTest, TouchpadStrokeOnThePanelStepsTheIsland)
{
    auto controller = make(1);
    window->scroll({1.0, 0, 30, true, false});
    window->scroll({1.01, 0, 30, true, false});
    time.advance(1);
    EXPECT_THAT(model.take(), Contains("step down"));
}

// The onboarding flag is read on the next turn: focus is taken while it is set and dropped once it
// is cleared.
TEST_F(NotchWindowControllerTest, TourTakesTheKeyboardAndGivesItBack)
{
    auto controller = make(1);
    model.onboarding = true;
    time.flush();
    EXPECT_TRUE(window->hasKeyboardFocus());
    model.onboarding = false;
    time.flush();
    EXPECT_FALSE(window->hasKeyboardFocus());
}

// When the window cannot take the keyboard, the tour must not request it at all, and the focus
// count stays at zero.
TEST_F(NotchWindowControllerTest, APanelThatCannotTakeTheKeyboardIsNotAskedToDuringTheTour)
{
    auto controller = make(1);
    window->takesKeyboardFocus = false;
    model.onboarding = true;
    time.flush();
    EXPECT_EQ(window->keyboardFocusRequests, 0) << "the focused window keeps the keyboard";
    model.onboarding = false;
    time.flush();
    EXPECT_EQ(window->keyboardFocusRequests, 0);
    EXPECT_FALSE(window->hasKeyboardFocus());
}

TEST_F(NotchWindowControllerTest, AFrameThatChangesPartsApartHandsThePanelEachOfThem)
{
    // Two marks at either end of the island whose colours change together, as the model's size
    // passes 250 points.
    NotchWindowController::Services services{&screens, test::makingInto(window), test::makingInto(pointer), {}};
    auto controller = std::make_unique<NotchWindowController>(
        std::shared_ptr<FakeWindowModel>(modelOwner),
        [this] {
            // Reads the observed size that the test changes. Widths over 250 switch both marks to
            // white.
            const bool lit = model.observedSize.get().width() > 250;
            const kit::Color color = lit ? kit::Color{1, 1, 1, 1} : kit::Color::black();
            // Two 12-point marks at the ends of a 300-point row, top-aligned in the panel. They
            // span x = 230 to 242 and x = 518 to 530.
            return kit::HStack({.spacing = 0}, kit::Fill(color).frame(12, 12), kit::Spacer(),
                               kit::Fill(color).frame(12, 12))
                .frame(300, 12)
                .maxFrame(kit::Alignment::top());
        },
        1, IslandStyle::notch, services, false);
    time.advance(1);
    // Taken after rest, so that exactly one more paint can be expected from the size change.
    const uint64_t painted = controller->paintCount();
    model.observedSize = QSizeF(300, 32);
    time.flush();
    ASSERT_EQ(controller->paintCount(), painted + 1);
    // Only the two marks changed, so the window receives two rectangles and no union box.
    EXPECT_EQ(window->lastChanged.rectCount(), 2) << "not the one rectangle around both";
    EXPECT_EQ(window->content().pixelColor(380 - 150 + 6, 6), QColor(Qt::white));
    EXPECT_EQ(window->content().pixelColor(380 + 150 - 6, 6), QColor(Qt::white));
    EXPECT_EQ(qAlpha(window->content().pixel(380, 6)), 0) << "nothing drawn between them";
}

// close tells the model to close, and it cancels the size-tracking step already queued. After
// that, no further size change re-arms tracking, and panel input reaches nothing. The fade-out
// ends between 0.29 s and 0.31 s.
TEST_F(NotchWindowControllerTest, CloseStopsInputAndTrackingAndFadesOut)
{
    auto controller = make(1);
    time.advance(1);
    model.observedSize = QSizeF(300, 40);  // a tracking step is pending
    controller->close();
    EXPECT_THAT(model.take(), Contains("close"));
    time.flush();
    EXPECT_EQ(window->shapeRegion(), QRegion(QRect(380 - 102, -10, 204, 44))) << "the pending step did nothing";
    model.observedSize = QSizeF(400, 40);
    time.flush();
    EXPECT_EQ(window->shapeRegion(), QRegion(QRect(380 - 102, -10, 204, 44))) << "and did not re-arm";
    window->pointer({PanelPointerEvent::Kind::press, 1, QPointF(380, 10), 0});
    window->scroll({1.0, 0, 1, false, false});
    // Neither the press nor the scroll reaches the model after close.
    EXPECT_TRUE(model.take().empty()) << "no monitors left";
    time.advance(0.29);
    EXPECT_TRUE(window->isVisible());
    time.advance(0.02);
    EXPECT_FALSE(window->isVisible());
}

// The window keeps fading after the controller is destroyed: halfway through, it is still visible
// at partial opacity.
TEST_F(NotchWindowControllerTest, ClosedIslandDroppedAtOnceStillFadesOut)
{
    auto controller = make(1);
    time.advance(1);
    controller->close();
    controller.reset();  // what the layout does with a departed display's island
    time.advance(0.15);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(window->opacity(), 0.0);
    EXPECT_LT(window->opacity(), 1.0);
    time.advance(1);  // faded, ordered out and released
}

TEST_F(NotchWindowControllerTest, RecordingRunsGetNoInput)
{
    // With the recording variable in the environment, no pointer monitor is made and the window
    // ignores the pointer. The island is still drawn and still fades in.
    test::ScopedEnv record("VESK_DEBUG_RECORD", "");
    auto controller = make(1);
    EXPECT_EQ(pointer, nullptr) << "no monitor was even made";
    EXPECT_TRUE(window->ignoresPointer()) << "every click passes through the island";
    time.advance(0.35);
    EXPECT_DOUBLE_EQ(window->opacity(), 1.0) << "but the island is drawn and fades in";
}

// Both ways of hiding, at construction and right after it, keep the window from ever being shown,
// even across a reposition. Unhiding shows it at full opacity at once.
TEST_F(NotchWindowControllerTest, IslandMadeWhileLockedNeverShowsUntilUnlock)
{
    for (bool hiddenAtConstruction : {true, false}) {
        auto controller = make(1, hiddenAtConstruction);
        if (!hiddenAtConstruction)
            controller->setHiddenWhileLocked(true);  // what the application does right after making it
        time.advance(1);
        EXPECT_EQ(window->shows, 0);
        controller->reposition();
        time.advance(1);
        EXPECT_FALSE(window->isVisible()) << "re-placing does not show it";
        controller->setHiddenWhileLocked(false);
        EXPECT_TRUE(window->isVisible());
        EXPECT_DOUBLE_EQ(window->opacity(), 1.0);
    }
}

// Unlocking shows the panel at the frame it had before locking, even though its display was
// unplugged while it was hidden.
TEST_F(NotchWindowControllerTest, LockingOrdersThePanelOutAndUnlockingBringsItBack)
{
    auto controller = make(external);
    time.advance(1);
    const QRect placed = window->frame();
    controller->setHiddenWhileLocked(true);
    EXPECT_FALSE(window->isVisible());
    screens.unplug(QStringLiteral("HDMI-1"));
    controller->reposition();
    controller->setHiddenWhileLocked(false);
    EXPECT_TRUE(window->isVisible()) << "also when its display went meanwhile";
    EXPECT_EQ(window->frame(), placed);
}

}  // namespace

// The accessibility tree lists one button for each visible control that has a spoken name. Its
// rectangles are in desktop pixels.
TEST_F(NotchWindowControllerTest, ScreenReadersFindOneButtonPerVisibleNamedControl)
{
    NotchWindowController::Services services{&screens, test::makingInto(window), test::makingInto(pointer), {}};
    auto controller = std::make_unique<NotchWindowController>(
        std::shared_ptr<FakeWindowModel>(modelOwner),
        [] {
            using namespace kit;
            // The label "Pause" replaces the text "Play". The debug-named fill is not listed. The
            // button at opacity 0 is hidden. The tooltip names the last button, and its context
            // menu adds no second control.
            return HStack({.spacing = 0}, Button(Text(QStringLiteral("Play")).frame(40, 30), [] {}).accessibilityLabel(QStringLiteral("Pause")),
                          Fill(Color::white()).frame(50, 16).onTap([](QPointF) {}).debugName(QStringLiteral("scrubber")),
                          Button(Text(QStringLiteral("Gone")), [] {}).opacity(0),
                          Button(Text(QStringLiteral("Output")), [] {}).tooltip(QStringLiteral("Speakers")).contextMenu({}))
                .frame(760, 300, Alignment::topLeading());
        },
        external, IslandStyle::notch, services, false);
    time.advance(1);

    // Finds the island among the application's top-level accessible windows, by its role and name.
    QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_TRUE(app);
    QAccessibleInterface *island = nullptr;
    // If several windows match, the loop keeps the last one.
    for (int i = 0; i < app->childCount(); ++i)
        if (QAccessibleInterface *c = app->child(i); c && c->role() == QAccessible::Window && c->text(QAccessible::Name) == "Vesk")
            island = c;
    ASSERT_TRUE(island) << "the island is not among the application's windows";
    // The debug name is never spoken, the transparent button is not shown, and the menu around a
    // button is not a second control.
    ASSERT_EQ(island->childCount(), 2);
    QAccessibleInterface *pause = island->child(0);
    EXPECT_EQ(pause->role(), QAccessible::Button);
    EXPECT_EQ(pause->text(QAccessible::Name), QStringLiteral("Pause"));
    // The panel is at (1440 + 960 - 380, 0) points on a display of scale 2: desktop pixels.
    const QRect panel = window->frame();
    // 40 by 30 points at scale 2 gives 80 by 60 pixels, at the panel's own top-left corner.
    EXPECT_EQ(pause->rect(), QRect(panel.topLeft(), QSize(80, 60)));
    EXPECT_EQ(island->child(1)->text(QAccessible::Name), QStringLiteral("Speakers"));
    // A point 10 pixels into the panel falls on the Pause button.
    EXPECT_EQ(island->childAt(panel.left() + 10, panel.top() + 10), pause);

    // Hidden, the island has nothing to offer.
    controller->close();
    time.advance(1);
    // After close and the fade, the island exposes no children.
    EXPECT_EQ(island->childCount(), 0);
}

// While the island is open, the shadow picture cache holds data. Once the island has closed and
// rested, the cache is emptied, between 0.9 s and 1.1 s after the close begins.
TEST_F(NotchWindowControllerTest, AnIslandThatHasClosedAndRestedLetsGoOfTheOpenShadowsPictures)
{
    auto controller = make(1);
    model.read.state = NotchState::open;
    model.observedSize = QSizeF(345, 175);
    time.flush();
    // The open island's shadow, drawn twice as a resting island's is: its picture is kept.
    kit::Tree shadow(QSizeF(400, 250));
    shadow.setRoot(IslandShadow(IslandShape{6, 0, 14}, IslandShadowPlan{0.45, 20, 10}).frame(345, 175));
    shadow.render(1);
    shadow.render(1);
    ASSERT_GT(islandShadowPictureBytes(), 0u);
    time.advance(2);
    EXPECT_GT(islandShadowPictureBytes(), 0u) << "kept while the island is open";

    // It closes to the live activity of a playing track, which shows no page either.
    model.read.state = NotchState::live;
    model.observedSize = QSizeF(260, 32);
    time.advance(0.9);
    EXPECT_GT(islandShadowPictureBytes(), 0u) << "the close is still moving";
    time.advance(0.2);
    // Cleared only after the close has settled, not when it starts.
    EXPECT_EQ(islandShadowPictureBytes(), 0u);
}
