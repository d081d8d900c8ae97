// The island window hosting the island view: what its panel shows, when it paints, and what it
// hands the view and the diagnostics.
#include "Views/Island/NotchWindowController.h"
#include "Views/Island/IslandViews.h"
#include "IslandImageSupport.h"
#include "SimFactorySupport.h"

#include "Model/IslandTestSupport.h"
#include "Views/Diagnostics/LayerDump.h"
#include "Kit/FrameDriver.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Platform/sim/SimPointerMonitor.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vesk;

namespace {

// Builds a controller on a simulated laptop display from hand-made services, so each test can
// drive the panel's pointer events, read its pixels and paint counts, and catch the menus it asks
// for, all on simulated time.
class NotchWindowViewTest : public test::PlatformTest {
protected:
    void SetUp() override
    {
        // The controller places its island on this display; the display scale of 2 pixels per
        // point appears in every pixel coordinate below.
        display = plug(laptop()).displayNumber;
        model = settledPrimary();
        // The panel factory stores each simulated window it makes in `window`. The last hook
        // records the menu items and position the view asks for, instead of showing a menu.
        NotchWindowController::Services services{
            &screens,
            test::makingInto(window),
            [] { return std::make_unique<SimPointerMonitor>(); },
            {},
            {},
            [this](const std::vector<kit::MenuItem> &items, QPointF at) {
                menu = items;
                menuAt = at;
            }};
        controller = NotchWindowController::forIsland(model, display, IslandStyle::notch, services);
        // One simulated second lets the panel paint and settle, so each test starts from an island
        // at rest with its content drawn.
        time.advance(1);
    }

    // The opaque extent of the panel's pixels along row `y`.
    std::pair<int, int> span(int y) const { return test::opaqueSpan(window->content(), y); }

    uint32_t display = 0;
    std::shared_ptr<NotchViewModel> model;
    // Owned by the controller; only valid while `controller` lives.
    SimPanelWindow *window = nullptr;
    std::unique_ptr<NotchWindowController> controller;
    // Empty until the view asks for a context menu.
    std::vector<kit::MenuItem> menu;
    QPointF menuAt;
};

}  // namespace

TEST_F(NotchWindowViewTest, PanelShowsTheClosedIslandAtTheDisplaysScale)
{
    const QImage &image = window->content();
    // 760 x 300 points at 2 pixels per point gives 1520 x 600 pixels.
    ASSERT_EQ(image.size(), QSize(1520, 600)) << "760 x 300 points at 2 pixels per point";
    // The closed island on a 185 x 32 notch: 185 x 33 points at the top centre.
    EXPECT_EQ(image.pixelColor(760, 2), QColor(Qt::black));
    // Pixel row 60 is point 30, still inside the 33-point-tall island.
    EXPECT_EQ(image.pixelColor(760, 60), QColor(Qt::black));
    // The island's left edge sits at 380 − 92.5 = 287.5 points, which is pixel 575, so pixel 590
    // is inside it.
    EXPECT_EQ(image.pixelColor(590, 30), QColor(Qt::black));
    // Pixel row 70 is point 35, below the island's 33 points.
    EXPECT_EQ(qAlpha(image.pixel(760, 70)), 0) << "below the island";
    // The right edge is at 472.5 points (pixel 945), so pixel 950 lies just outside.
    EXPECT_EQ(qAlpha(image.pixel(950, 30)), 0) << "beside the island";
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}

TEST_F(NotchWindowViewTest, PaintsOnlyWhileSomethingMoves)
{
    const uint64_t atRest = controller->paintCount();
    time.advance(5);
    EXPECT_EQ(controller->paintCount(), atRest) << "an island at rest is never painted again";
    // No frames are pending either, so the frame driver is idle while the island rests.
    EXPECT_FALSE(kit::FrameDriver::shared().isScheduled()) << "nor asks for frames";

    // Row 20 in pixels is row 10 in points, which crosses both the closed island and the open one.
    const auto [closedLeft, closedRight] = span(20);
    model->open(false);
    // A tenth of a second is taken as partway through the opening spring, so the span must already
    // be wider yet still smaller than the final one.
    time.advance(0.1);
    const uint64_t midway = controller->paintCount();
    // More than two extra paints means at least three frames were drawn within 0.1 s.
    EXPECT_GT(midway, atRest + 2) << "a frame painted per step of the spring";
    const auto [midLeft, midRight] = span(20);
    EXPECT_LT(midLeft, closedLeft);
    EXPECT_GT(midRight, closedRight);

    // Two more seconds let the spring settle, after which painting must stop.
    time.advance(2);
    const auto [openLeft, openRight] = span(20);
    EXPECT_LT(openLeft, midLeft);
    EXPECT_GT(openRight, midRight);
    const uint64_t settled = controller->paintCount();
    time.advance(3);
    EXPECT_EQ(controller->paintCount(), settled) << "the open island at rest paints nothing";
}

TEST_F(NotchWindowViewTest, PanelsRightClickReachesTheViewsContextMenu)
{
    // Over the closed island: pixel (760, 20) is point (380, 10) of the panel.
    window->pointer({PanelPointerEvent::Kind::press, 3, QPointF(760, 20), 0});
    // Both the press and the release are sent; the test only checks the menu once the pair is
    // complete.
    window->pointer({PanelPointerEvent::Kind::release, 3, QPointF(760, 20), 0});
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].title, QStringLiteral("Settings\u2026"));
    EXPECT_EQ(menu[2].title, QStringLiteral("Quit Vesk"));
    // The view gives a point within the panel, and the controller adds the panel's desktop frame
    // origin.
    EXPECT_EQ(menuAt, controller->panel().frame().topLeft() + QPointF(380, 10)) << "in desktop points";
    EXPECT_FALSE(model->isOpen.get()) << "a right click does not open the island";

    menu.clear();
    // Pixel (40, 500) is point (20, 250): inside the panel but far from the closed island, over
    // transparent pixels.
    window->pointer({PanelPointerEvent::Kind::press, 3, QPointF(40, 500), 0});
    EXPECT_TRUE(menu.empty()) << "nothing of the view there";
}

TEST_F(NotchWindowViewTest, PanelShowsTheCursorTheViewAsksForUnderThePointer)
{
    NotchViewSlots saved = NotchViewSlots::standard();
    fillIslandViewSlots(NotchViewSlots::standard());
    // Points are doubled into panel pixels, the coordinates that pointer events carry.
    auto moveTo = [&](QPointF point) { window->pointer({PanelPointerEvent::Kind::move, 0, point * 2, 0}); };
    // The closed island is clicked as a whole.
    moveTo(QPointF(380, 10));
    EXPECT_EQ(window->cursor(), Qt::PointingHandCursor);

    model->open(false);
    time.advance(2);
    std::optional<QRectF> dot;
    // Searches the open island's drawn items for the visible Calendar control, keeping the last
    // match, so the pointer can be placed on a real control.
    for (const kit::DrawnItem &item : kit::drawnItems(controller->tree()))
        if (item.kind == kit::DrawnItem::Kind::control && item.text == QStringLiteral("Calendar") && item.isVisible())
            dot = item.rect;
    ASSERT_TRUE(dot);
    moveTo(dot->center());
    EXPECT_EQ(window->cursor(), Qt::PointingHandCursor) << "over a control of the open island";
    // Beside the open island, inside its hit area: nothing asks there.
    const Size open = model->openSize();
    // Eight points to the left of the open island's left edge, at half its height.
    moveTo(QPointF(380 - open.width / 2 - 8, open.height / 2));
    EXPECT_EQ(window->cursor(), Qt::ArrowCursor);

    // The island closes under the resting pointer: the cursor follows without a move.
    model->close(false);
    // No pointer event is sent, so the cursor can only change because the island redrew under the
    // pointer.
    time.advance(2);
    EXPECT_EQ(window->cursor(), Qt::PointingHandCursor);
    // Leaving the panel always returns the arrow, whatever lies under the last position.
    window->pointer({PanelPointerEvent::Kind::leave, 0, QPointF(), 0});
    EXPECT_EQ(window->cursor(), Qt::ArrowCursor);
    NotchViewSlots::standard() = saved;
}

TEST_F(NotchWindowViewTest, SnapshotAndLayerDumpShowWhatThePanelShows)
{
    const WindowSnapshot::Window snapshot = controller->snapshotWindow();
    EXPECT_EQ(snapshot.tree, &controller->tree());
    EXPECT_TRUE(snapshot.isVisible);
    // The 760-point-wide panel is centred on x = 756 points: 756 − 380 = 376.
    EXPECT_EQ(snapshot.frame, QRect(756 - 380, 0, 760, 300));
    EXPECT_EQ(snapshot.scale, 2.0);
    // Redrawing the snapshot without a background gives the panel's content pixel for pixel.
    EXPECT_EQ(WindowSnapshot::image(snapshot, false), window->content());

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("layers.txt")).toStdString();
    controller->writeLayerTree(path);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text, LayerDump::text(controller->tree()));
    // The dump opens with the root layer's kind followed by a space.
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(controller->tree().root()->spec().kind()) + QLatin1Char(' ')));

    // A hidden island makes no snapshot.
    controller->setHiddenWhileLocked(true);
    // Once hidden while locked, the snapshot's image is null rather than empty pixels.
    EXPECT_TRUE(WindowSnapshot::image(controller->snapshotWindow(), false).isNull());
}

TEST_F(NotchWindowViewTest, TooltipsShowAfterTheRestAsPlainTextAndHideOnLeaveAndPress)
{
    NotchViewSlots saved = NotchViewSlots::standard();
    fillIslandViewSlots(NotchViewSlots::standard());
    model->open(false);
    time.advance(2);
    std::optional<QRectF> dot;
    for (const kit::DrawnItem &item : kit::drawnItems(*controller->snapshotWindow().tree))
        if (item.kind == kit::DrawnItem::Kind::control && item.text == QStringLiteral("Calendar") && item.isVisible())
            dot = item.rect;
    ASSERT_TRUE(dot);
    // The control's centre, taken from the drawn tree in points, converted to panel pixels.
    const QPointF pixel = dot->center() * 2;
    window->pointer({PanelPointerEvent::Kind::move, 0, pixel, 0});
    time.advance(tooltipRestSeconds / 2);
    EXPECT_FALSE(window->tooltip) << "only after the pointer rests";
    // A one-pixel move restarts the rest timer, so half a rest plus 0.01 s after it is still too
    // soon.
    window->pointer({PanelPointerEvent::Kind::move, 0, pixel + QPointF(1, 0), 0});
    time.advance(tooltipRestSeconds / 2 + 0.01);
    EXPECT_FALSE(window->tooltip) << "a move starts the rest again";
    // Now a full rest plus 0.01 s has passed since the last move, so the tooltip appears.
    time.advance(tooltipRestSeconds / 2);
    ASSERT_TRUE(window->tooltip);
    EXPECT_EQ(*window->tooltip, QStringLiteral("Calendar"));
    window->pointer({PanelPointerEvent::Kind::press, 1, pixel, 0});
    EXPECT_FALSE(window->tooltip);
    window->pointer({PanelPointerEvent::Kind::release, 1, pixel, 0});
    // After the release and a second of waiting, a fresh move followed by a full rest shows the
    // tooltip again.
    time.advance(1);
    window->pointer({PanelPointerEvent::Kind::move, 0, pixel, 0});
    time.advance(tooltipRestSeconds + 0.01);
    EXPECT_TRUE(window->tooltip);
    window->pointer({PanelPointerEvent::Kind::leave, 0, QPointF(), 0});
    EXPECT_FALSE(window->tooltip);
    // Plain text on one line, markup as it stands.
    EXPECT_EQ(plainTooltipText(QStringLiteral(" <b>x\nline ")), QStringLiteral("<b>x line"));
    NotchViewSlots::standard() = saved;
}
