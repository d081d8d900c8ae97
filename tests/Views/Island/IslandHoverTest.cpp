/*
 * Checks the island's hover helpers against a settled primary model. clickableHoverChanged keeps
 * the model's count of hovered controls and can tap haptics; in these calls the second argument
 * acts as the layer's visibility, the third as a request to tap, and the fourth as entering (true)
 * or leaving. The tree tests put clickableCursor and islandHover inside islandLayer in a Kit Tree,
 * driven by pointer moves and virtual time. SetUp turns haptic feedback on and drains the haptics
 * log, so each test sees only its own taps.
 */
#include "Views/Island/IslandHover.h"
#include "Views/Island/IslandLayer.h"

#include "Model/IslandTestSupport.h"
#include "Kit/Kit.h"

using namespace kit;
using namespace vesk;

namespace {

class IslandHoverTest : public test::PlatformTest {
protected:
    void SetUp() override
    {
        model = settledPrimary();
        test::write(model->hapticFeedback, true);
        haptics.take();
    }
    std::shared_ptr<NotchViewModel> model;
};

using ClickableCursor = IslandHoverTest;
using IslandHoverModifier = IslandHoverTest;

}  // namespace

TEST_F(ClickableCursor, HiddenLayerTakesNoHoverButLeavingAlwaysCounts)
{
    // Entering while the layer is hidden neither counts nor taps.
    clickableHoverChanged(model.get(), false, true, true);
    EXPECT_EQ(model->hoveredControls, 0);
    EXPECT_TRUE(haptics.take().empty());

    clickableHoverChanged(model.get(), true, false, true);
    EXPECT_EQ(model->hoveredControls, 1);
    // The layer hid meanwhile; leaving still counts, and stops at 0.
    clickableHoverChanged(model.get(), false, false, false);
    EXPECT_EQ(model->hoveredControls, 0);
    // A second leave at zero is clamped rather than counted below zero.
    clickableHoverChanged(model.get(), false, false, false);
    EXPECT_EQ(model->hoveredControls, 0);
}

TEST_F(ClickableCursor, OverlappingControlsNeverGoBelowZero)
{
    clickableHoverChanged(model.get(), true, false, true);
    clickableHoverChanged(model.get(), true, false, true);
    // Two controls entered give a count of 2. Three leaves then end at 0, not -1.
    EXPECT_EQ(model->hoveredControls, 2);
    clickableHoverChanged(model.get(), true, false, false);
    EXPECT_EQ(model->hoveredControls, 1);
    clickableHoverChanged(model.get(), true, false, false);
    clickableHoverChanged(model.get(), true, false, false);
    EXPECT_EQ(model->hoveredControls, 0);
}

TEST_F(ClickableCursor, TapsOnHoverOnlyWithHapticFeedback)
{
    clickableHoverChanged(model.get(), true, true, true);
    const auto entries = haptics.take();
    ASSERT_EQ(entries.size(), 1u);
    // The tap is an alignment pattern, and the model is recorded as its performer.
    EXPECT_EQ(entries[0].pattern, HapticPattern::alignment);
    EXPECT_EQ(entries[0].performer, model.get());

    // Without the tap request there is no tap. With feedback off, even a request gives none, so
    // the log stays empty.
    clickableHoverChanged(model.get(), true, false, true);
    test::write(model->hapticFeedback, false);
    clickableHoverChanged(model.get(), true, true, true);
    EXPECT_TRUE(haptics.take().empty());
}

TEST_F(ClickableCursor, PointerOverAControlInATree)
{
    Tree tree(QSizeF(200, 100));
    Observed<bool> visible{true};
    std::vector<Qt::CursorShape> shapes;
    Connection c = tree.cursorChanged.connect([&](Qt::CursorShape s) { shapes.push_back(s); });
    // visible is read inside Observe, so changing it rebuilds the layer with the new visibility.
    // The environment hands the clickable control the model it counts hovers on.
    tree.setRoot(Observe([&](const Env &) {
        return islandLayer(clickableCursor(Fill(Color::white()).frame(100, 50), true), visible.get(), 0)
            .environment(islandModel, model.get());
    }));
    time.advance(1);
    // The control is 100 x 50 in a 200 x 100 tree. The counts show that (100, 50) is over it and
    // (5, 5) is not.
    tree.handlePointer(PointerEvent::move(QPointF(100, 50)));
    EXPECT_EQ(model->hoveredControls, 1);
    EXPECT_EQ(haptics.take().size(), 1u);
    tree.handlePointer(PointerEvent::move(QPointF(5, 5)));
    EXPECT_EQ(model->hoveredControls, 0);
    // The cursor becomes the hand on entering and the arrow on leaving.
    EXPECT_EQ(shapes, (std::vector<Qt::CursorShape>{Qt::PointingHandCursor, Qt::ArrowCursor}));

    visible = false;
    time.advance(1);
    // Once the layer is hidden, the same point over the control gives no count, no tap and no
    // hand.
    tree.handlePointer(PointerEvent::move(QPointF(100, 50)));
    EXPECT_EQ(model->hoveredControls, 0);
    EXPECT_TRUE(haptics.take().empty());
    EXPECT_EQ(tree.cursor(), Qt::ArrowCursor) << "a hidden layer's control asks for no hand";
}

TEST_F(IslandHoverModifier, FadingLayerUnhoversItsViewOnce)
{
    Tree tree(QSizeF(200, 100));
    Observed<bool> visible{true};
    std::vector<bool> reports;
    tree.setRoot(Observe([&](const Env &) {
        // islandHover reports hover changes through the callback, recorded here in order.
        return islandLayer(islandHover(Fill(Color::white()).frame(100, 50), [&](bool h) { reports.push_back(h); }),
                           visible.get(), 0);
    }));
    time.advance(1);
    EXPECT_TRUE(reports.empty());  // no report at first appearance
    tree.handlePointer(PointerEvent::move(QPointF(100, 50)));
    EXPECT_EQ(reports, std::vector<bool>{true});

    visible = false;
    time.advance(1);
    // Hiding the layer while it is hovered reports false once, with no pointer move.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    visible = true;
    time.advance(1);
    // Showing the layer again under a still pointer does not report true again.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}
