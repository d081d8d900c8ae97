#include "Platform/PointerStream.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Platform/sim/SimPointerMonitor.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vesk;
using Kind = PointerStream::Event::Kind;

namespace {

// A panel on a display at scale 2 right of a 1440-point one: the display's points start at 1440
// and so do its pixels; the panel's 1520 x 600 pixels sit at its top centre.
class PointerStreamTest : public ::testing::Test {
protected:
    PointerStreamTest()
    {
        screen.frame = QRectF(1440, 0, 1920, 1080);
        screen.pixelFrame = QRectF(1440, 0, 3840, 2160);
        screen.scale = 2;
        panel.setFrame(QRect(1440 + 1920 - 760, 0, 1520, 600));
    }

    // The stream of a panel alone (Wayland), or merged with the desktop's monitor (X11).
    void make(bool withDesktop)
    {
        auto monitor = std::make_unique<SimPointerMonitor>();
        desktop = withDesktop ? monitor.get() : nullptr;
        stream = std::make_unique<PointerStream>(panel, withDesktop ? std::move(monitor) : nullptr);
        stream->setScreen(screen);
        heard = stream->event.connect([this](const PointerStream::Event &e) {
            std::ostringstream line;
            const char *kinds[] = {"move", "press", "release", "leave"};
            line << kinds[int(e.kind)];
            if (e.button)
                line << ' ' << e.button;
            line << " at " << e.position.x() << ',' << e.position.y();
            if (e.overPanel)
                line << " panel " << e.panelPosition.x() << ',' << e.panelPosition.y();
            else if (e.overOwnWindow)
                line << " own";
            if (e.toUnseenSurface)
                line << " unseen";
            // Where the listener is told the pointer is, while it hears the event.
            if (stream->position() != e.position)
                line << " but asked " << stream->position().x() << ',' << stream->position().y();
            events.push_back(line.str());
        });
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }

    void panelEvent(PanelPointerEvent::Kind kind, int button, QPointF pixel, double timestamp)
    {
        panel.pointer({kind, button, pixel, timestamp});
    }

    VirtualTime time;
    Screen screen;
    SimPanelWindow panel;
    SimPointerMonitor *desktop = nullptr;
    std::unique_ptr<PointerStream> stream;
    Connection heard;
    std::vector<std::string> events;
};

// The panel pixel (760, 20) is the desktop pixel (3360, 20), the desktop point (2400, 10).
const QPointF onPanel(760, 20);
const QPointF onDesktop(3360, 20);

TEST_F(PointerStreamTest, OnWaylandThePanelsOwnEventsAreTheStream)
{
    make(/*withDesktop*/ false);
    EXPECT_LT(stream->position().x(), -1e5) << "nowhere before the pointer is seen";
    panelEvent(PanelPointerEvent::Kind::move, 0, onPanel, 1.0);
    panelEvent(PanelPointerEvent::Kind::press, 1, onPanel, 1.1);
    EXPECT_TRUE(stream->anyButtonHeld());
    panelEvent(PanelPointerEvent::Kind::release, 1, onPanel, 1.2);
    EXPECT_FALSE(stream->anyButtonHeld());
    EXPECT_EQ(take(),
              (std::vector<std::string>{"move at 2400,10 panel 760,20", "press 1 at 2400,10 panel 760,20",
                                        "release 1 at 2400,10 panel 760,20"}));
    EXPECT_EQ(stream->position(), QPointF(2400, 10)) << "where the last event left it";

    // Gone from the panel, the pointer is nowhere a Wayland client can tell, and holds nothing.
    panelEvent(PanelPointerEvent::Kind::press, 3, onPanel, 1.3);
    panelEvent(PanelPointerEvent::Kind::leave, 0, onPanel, 1.4);
    EXPECT_FALSE(stream->anyButtonHeld());
    const auto leave = take().back();
    EXPECT_EQ(leave.rfind("leave at -", 0), 0u) << leave;
    EXPECT_LT(stream->position().x(), -1e5);
    time.flush();
    EXPECT_TRUE(take().empty());
}

TEST_F(PointerStreamTest, OnX11AClickOnThePanelIsHeardOnceInTheServersOrderAndInTheOther)
{
    make(/*withDesktop*/ true);
    // The X server sends the root's raw copy of a press first, then the panel's.
    desktop->setPosition(onDesktop);
    desktop->press(1, 5.0, /*overOwnWindow*/ true);
    EXPECT_TRUE(take().empty()) << "the root's copy waits for the panel's";
    panelEvent(PanelPointerEvent::Kind::press, 1, onPanel, 5.0);
    desktop->release(1, 5.1, true);
    panelEvent(PanelPointerEvent::Kind::release, 1, onPanel, 5.1);
    time.flush();
    EXPECT_EQ(take(),
              (std::vector<std::string>{"press 1 at 2400,10 panel 760,20", "release 1 at 2400,10 panel 760,20"}));

    // The panel's copy first, the root's within the same turn.
    panelEvent(PanelPointerEvent::Kind::press, 1, onPanel, 6.0);
    desktop->press(1, 6.0, true);
    panelEvent(PanelPointerEvent::Kind::release, 1, onPanel, 6.1);
    desktop->release(1, 6.1, true);
    time.flush();
    EXPECT_EQ(take(),
              (std::vector<std::string>{"press 1 at 2400,10 panel 760,20", "release 1 at 2400,10 panel 760,20"}));

    // A root report on a later turn is another event, though it carries the same stamp.
    desktop->press(1, 6.0, true);
    time.flush();
    EXPECT_EQ(take(), (std::vector<std::string>{"press 1 at 2400,10 own"}));
}

TEST_F(PointerStreamTest, OnX11RootEventsThePanelDoesNotGetAreHeardInOrder)
{
    make(/*withDesktop*/ true);
    // A click on another program's window, away from the panel: at once.
    desktop->moveTo(QPointF(1500, 800), 1.0, false);
    desktop->press(1, 1.1, false);
    EXPECT_EQ(take(), (std::vector<std::string>{"move at 1470,400", "press 1 at 1470,400"}));

    // A click on the settings window: the panel might have got it too, so it waits for the end of
    // the turn, and what follows it is heard after it.
    desktop->release(1, 1.2, false);
    desktop->press(1, 2.0, /*overOwnWindow*/ true);
    desktop->release(1, 2.1, true);
    EXPECT_EQ(take(), (std::vector<std::string>{"release 1 at 1470,400"}));
    desktop->moveTo(QPointF(1600, 800), 2.2, false);
    EXPECT_EQ(take(),
              (std::vector<std::string>{"press 1 at 1470,400 own", "release 1 at 1470,400 own", "move at 1520,400"}));
    desktop->press(3, 2.3, true);
    time.flush();
    EXPECT_EQ(take(), (std::vector<std::string>{"press 3 at 1520,400 own"}));

    // A press on the panel dragged off it: the panel takes the release too, and the root's copy
    // waits for it though it is over another program's window.
    desktop->setPosition(onDesktop);
    panelEvent(PanelPointerEvent::Kind::press, 1, onPanel, 3.0);
    desktop->press(1, 3.0, true);
    time.flush();
    desktop->setPosition(QPointF(1600, 800));
    desktop->release(1, 3.5, false);
    panelEvent(PanelPointerEvent::Kind::release, 1, QPointF(1600 - 2600, 800), 3.5);
    EXPECT_EQ(take(),
              (std::vector<std::string>{"press 1 at 2400,10 panel 760,20", "release 1 at 1520,400 panel -1000,800"}));
}

TEST_F(PointerStreamTest, OnX11AMoveOverThePanelIsHeardOnce)
{
    make(/*withDesktop*/ true);
    // The root's report first (as a test may give it), then the panel's of the same place.
    desktop->moveTo(onDesktop, 1.0, true);
    panelEvent(PanelPointerEvent::Kind::move, 0, onPanel, 1.0);
    EXPECT_EQ(take(), (std::vector<std::string>{"move at 2400,10 own"}));

    // The panel's moves over it; the root's coalesced report of them says nothing new.
    for (const double dx : {2, 4}) {
        desktop->setPosition(onDesktop + QPointF(dx, 0));
        panelEvent(PanelPointerEvent::Kind::move, 0, onPanel + QPointF(dx, 0), 1 + dx / 10);
    }
    desktop->moveTo(onDesktop + QPointF(6, 0), 1.3, true);
    EXPECT_EQ(take(), (std::vector<std::string>{"move at 2401,10 panel 762,20", "move at 2402,10 panel 764,20"}));
    EXPECT_EQ(stream->position(), QPointF(2403, 10)) << "between events, where the root says";

    // Off the panel: its leave, then the root's moves.
    desktop->setPosition(QPointF(3360, 700));
    panelEvent(PanelPointerEvent::Kind::leave, 0, QPointF(760, 700), 1.4);
    desktop->moveTo(QPointF(3360, 800), 1.5, false);
    desktop->moveTo(QPointF(3360, 800), 1.6, false);
    EXPECT_EQ(take(), (std::vector<std::string>{"leave at 2400,350", "move at 2400,400", "move at 2400,400"}))
        << "reports of one source are each a move";
    // Back onto the panel, the root's report first: the panel's report of that place is the same
    // move, and a pair matched does not swallow the next report.
    desktop->moveTo(QPointF(3360, 40), 1.7, true);
    panelEvent(PanelPointerEvent::Kind::move, 0, QPointF(760, 40), 1.7);
    panelEvent(PanelPointerEvent::Kind::move, 0, QPointF(760, 40), 1.8);
    EXPECT_EQ(take(), (std::vector<std::string>{"move at 2400,20 own", "move at 2400,20 panel 760,40"}));
}

}  // namespace
