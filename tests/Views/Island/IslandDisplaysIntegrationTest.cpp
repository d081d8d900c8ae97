// The island layout, the window controllers and the island model on a real X server whose one
// screen is split into two monitors with xrandr: an island per display, the desktop visible
// beside and below them, hover from the real pointer, and islands that follow monitors as they go
// and come back.
#include "Model/Defaults.h"
#include "Model/IslandLayout.h"
#include "Model/NotchViewModel.h"
#include "Views/Island/NotchWindowController.h"
#include "Platform/Screens.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include "QtOnXSupport.h"
#include "X11ProbeSupport.h"

using namespace vesk;
using test::qtOnX;
using test::useFreshDefaults;
using test::waitFor;
using test::xdotool;

namespace {

// Runs xrandr and reports success only when it exits within ten seconds with status 0; a timeout
// or a failure to start counts as failure.
bool xrandr(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Adds the right-hand monitor: 1440 x 900 pixels at x offset 1440, next to the left one, with no
// output attached. It has its own function because the hot-plug test deletes it and adds it again.
bool addRightMonitor()
{
    return xrandr({"--setmonitor", "vesk-right", "1440/381x900/238+1440+0", "none"});
}

class IslandDisplaysIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qtOnX) << "no X display";
        ASSERT_TRUE(probe.ok());
        // Each test starts from fresh defaults: the notch style on external displays, and no
        // open-on-hover, so hovering is checked apart from opening.
        useFreshDefaults();
        UserDefaults::standard().set(settings::externalDisplayStyle, "notch");
        UserDefaults::standard().set(settings::openOnHover, false);

        // The desktop beside and below the islands.
        desktop = probe.createWindow(QRect(0, 0, 2880, 500), 0x20a040, {.unmanaged = true});
        // The left monitor takes the screen's output and covers x 0 to 1439. The 2880-wide desktop
        // window created above therefore spans both monitors.
        ASSERT_TRUE(xrandr({"--setmonitor", "vesk-left", "1440/381x900/238+0+0", "screen"}));
        ASSERT_TRUE(addRightMonitor());
        // Qt learns of monitor changes asynchronously, so this polls until the platform's screen
        // list holds two. The message prints that count beside Qt's own screen count.
        ASSERT_TRUE(waitFor([] { return screens().screens().size() == 2; })) << "Qt did not see the two monitors: " << screens().screens().size() << " " << QGuiApplication::screens().size();

        primary = NotchViewModel::makePrimary();
        layout = std::make_unique<IslandLayout>(primary, factory, screens());
        // Screen changes after this point resync with true; the first sync below passes false. The
        // connection is kept so TearDown can drop it before the layout goes.
        screensChanged = screens().screensChanged.connect([this] { layout->syncIslands(true); });
        layout->syncIslands(false);
        // There is one island per monitor. The wait then requires both panel windows to be
        // viewable on the X server before any test runs.
        ASSERT_EQ(layout->islands().size(), 2u);
        ASSERT_TRUE(waitFor([&] {
            return probe.isViewable(panelOf(0)) && probe.isViewable(panelOf(1));
        }));
    }

    void TearDown() override
    {
        // The connection goes first, so a screen change set off by the monitor deletions below
        // cannot reach a destroyed layout. Both monitors are then removed and the defaults
        // replaced, so the next test starts bare.
        screensChanged.reset();
        layout.reset();
        xrandr({"--delmonitor", "vesk-right"});
        xrandr({"--delmonitor", "vesk-left"});
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
    }

    Window panelOf(size_t index)
    {
        // The islands are held as a base type. The cast assumes a NotchWindowController, matching
        // the notch style chosen in SetUp. The panel's native window id is the X window the probe
        // inspects.
        auto *controller = static_cast<NotchWindowController *>(layout->islands().at(index).get());
        return Window(controller->panel().window().nativeId());
    }

    static bool moveTo(int x, int y)
    {
        // Warps one pixel below the target and then moves up by one, so the pointer arrives at (x,
        // y) through a real relative motion. "--" keeps the negative offset from being read as an
        // option. Both steps must succeed.
        return xdotool({"mousemove", QString::number(x), QString::number(y + 1)})
            && xdotool({"mousemove_relative", "--", "0", "-1"});
    }

    test::X11Probe probe;
    // The unmanaged green window behind the panels. It serves as the expected colour around the
    // islands and as the receiver for clicks that pass through.
    Window desktop = 0;
    NotchWindowFactory factory;
    std::shared_ptr<NotchViewModel> primary;
    std::unique_ptr<IslandLayout> layout;
    Connection screensChanged;
};

TEST_F(IslandDisplaysIntegrationTest, BlackIslandAtTheTopCentreOfEachDisplayWithTheDesktopAround)
{
    // Each panel is 760 x 300, centred on its monitor's top edge: centre 720 gives x 340, and
    // centre 2160 gives x 1780.
    EXPECT_TRUE(waitFor([&] { return probe.geometry(panelOf(0)) == QRect(720 - 380, 0, 760, 300); }));
    EXPECT_TRUE(waitFor([&] { return probe.geometry(panelOf(1)) == QRect(2160 - 380, 0, 760, 300); }));

    const QColor green(0x20, 0xa0, 0x40);
    for (int centre : {720, 2160}) {
        EXPECT_TRUE(waitFor([&] { return probe.pixel(QPoint(centre, 5)) == QColor(Qt::black); })) << centre;
        // Green 300 pixels to the side and 150 rows down means the panel's area outside the island
        // shows the desktop beneath it.
        EXPECT_EQ(probe.pixel(QPoint(centre - 300, 10)), green) << "beside the island at " << centre;
        EXPECT_EQ(probe.pixel(QPoint(centre, 150)), green) << "below the island at " << centre;
    }

    // A click beside the island reaches the window underneath.
    probe.pressesOn(desktop);
    // (420, 100) is inside the left panel's rectangle (x 340 to 1099, y 0 to 299) but off the
    // island, so the click has to pass through the panel to reach the desktop.
    ASSERT_TRUE(moveTo(720 - 300, 100));
    ASSERT_TRUE(xdotool({"click", "1"}));
    int presses = 0;
    // Each poll's count is added to presses, and the wait succeeds once exactly one press has
    // reached the desktop in total.
    EXPECT_TRUE(waitFor([&] { return (presses += probe.pressesOn(desktop)) == 1; }));
}

TEST_F(IslandDisplaysIntegrationTest, PointerOverTheIslandHoversTheModelAndSwellsTheIsland)
{
    // The front island belongs to the left display, centred at x 720.
    auto &model = layout->islands().front()->model();
    const double closedWidth = model.size().width;
    // swollenEdge is 4 pixels past the closed island's right edge. It must not be black before
    // hovering, and it turns black once the hovered island has widened past it.
    const int swollenEdge = 720 + int(closedWidth / 2) + 4;
    ASSERT_TRUE(waitFor([&] { return probe.pixel(QPoint(swollenEdge, 5)) != QColor(Qt::black); }));

    ASSERT_TRUE(moveTo(720, 5));
    ASSERT_TRUE(waitFor([&] { return model.isHovering.peek(); }));
    EXPECT_GT(model.size().width, closedWidth);
    EXPECT_TRUE(waitFor([&] { return probe.pixel(QPoint(swollenEdge, 5)) == QColor(Qt::black); }))
        << "the island did not swell on screen";

    // y 400 is below the 300-high panel, so the pointer has left the island.
    ASSERT_TRUE(moveTo(720, 400));
    EXPECT_TRUE(waitFor([&] { return !model.isHovering.peek(); }));
}

TEST_F(IslandDisplaysIntegrationTest, ClickOrWheelOpensTheIslandAndAClickElsewhereClosesIt)
{
    // Turned on here so the wheel notch at the end can open the island.
    UserDefaults::standard().set(settings::scrollToOpen, true);
    auto &model = layout->islands().front()->model();
    ASSERT_TRUE(moveTo(720, 5));
    ASSERT_TRUE(waitFor([&] { return model.isHovering.peek(); }));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return model.isOpen.peek(); }));

    // (220, 450) is left of and below the left panel but still on the desktop window (y under
    // 500). The click closes the island and is also delivered to the desktop.
    ASSERT_TRUE(moveTo(720 - 500, 450));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return !model.isOpen.peek(); }));
    EXPECT_TRUE(waitFor([&] { return probe.pressesOn(desktop) >= 1; })) << "the click went to the window there";

    ASSERT_TRUE(moveTo(720, 5));
    ASSERT_TRUE(waitFor([&] { return model.isHovering.peek(); }));
    ASSERT_TRUE(xdotool({"click", "5"}));  // one wheel notch down
    EXPECT_TRUE(waitFor([&] { return model.isOpen.peek(); }));
}

TEST_F(IslandDisplaysIntegrationTest, MonitorThatGoesTakesItsIslandAndOneThatComesGetsOne)
{
    // The departing panel's id is kept now, because panelOf(1) cannot reach it once its island is
    // gone.
    const Window right = panelOf(1);
    ASSERT_TRUE(xrandr({"--delmonitor", "vesk-right"}));
    ASSERT_TRUE(waitFor([&] { return layout->islands().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return !probe.isViewable(right); })) << "the departed display's panel stayed";
    EXPECT_TRUE(probe.isViewable(panelOf(0)));

    ASSERT_TRUE(addRightMonitor());
    ASSERT_TRUE(waitFor([&] { return layout->islands().size() == 2; }));
    EXPECT_TRUE(waitFor([&] {
        // The island for the returning monitor is looked up again and must reach the same
        // top-centre rectangle as the original.
        return probe.isViewable(panelOf(1)) && probe.geometry(panelOf(1)) == QRect(2160 - 380, 0, 760, 300);
    }));
}

}  // namespace
