/*
 * Tests pointer handling on a kit Tree: hit testing, hover enter and leave, taps, presses and
 * drags, cursors, tooltips, context menus and buttons. Each test hands an element to the fixture's
 * tree with show, feeds it PointerEvent values through handlePointer, and checks the callbacks
 * that fire or what hitTest and hitsSomething return. Changes to Observed values and animations
 * only take effect once the fixture's VirtualTime is flushed or advanced, so tests that change
 * state call time.flush() or time.advance() before checking.
 */
#include "Kit/Kit.h"

#include "Base/Observed.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Holds one 100 x 100 tree and a virtual clock shared by every test; each show replaces the tree's
// root, so one test can check several elements in turn.
class Interaction : public ::testing::Test {
protected:
    void show(Element root)
    {
        tree.setRoot(std::move(root));
    }
    // A whole click at one point: the move comes first, then the press and the release at that
    // same point.
    void click(QPointF p)
    {
        tree.handlePointer(PointerEvent::move(p));
        tree.handlePointer(PointerEvent::press(p));
        tree.handlePointer(PointerEvent::release(p));
    }
    // Tests call flush and advance on this clock so that observed changes, hover updates after
    // them, and animated values run.
    vesk::VirtualTime time;
    // In this 100 x 100 tree a 40 x 40 element lies at 30..70 on both axes, so a tree point such
    // as (35, 40) is (5, 10) in the element's own coordinates.
    Tree tree{QSizeF(100, 100)};
};

}  // namespace

TEST_F(Interaction, HitTestingHonoursContentShapeAndItsSwitch)
{
    // A 40 x 40 square whose hit area is the circle inside it.
    show(Fill(Color::white()).frame(40, 40).contentShape(Circle()).id(1));
    // (50, 50) is the circle's centre; (32, 32) lies about 25.5 from it, beyond the radius of 20.
    EXPECT_TRUE(tree.hitsSomething({50, 50}));
    EXPECT_FALSE(tree.hitsSomething({32, 32}));  // the square's corner, outside the circle
    EXPECT_FALSE(tree.hitsSomething({5, 5}));
    // Hits run from the root, at the front, to the innermost node, at the back.
    const auto hits = tree.hitTest({50, 50});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().node, tree.root());
    EXPECT_EQ(hits.back().local, QPointF(20, 20));  // in the square's own coordinates

    show(Fill(Color::white()).frame(40, 40).allowsHitTesting(false));
    EXPECT_FALSE(tree.hitsSomething({50, 50}));
    // A switched-off overlay lets the hits through to what is under it.
    int taps = 0;
    // The black overlay covers the whole square, yet the tap still reaches the fill because the
    // overlay takes no hits.
    show(Fill(Color::white()).frame(40, 40).onTap([&](QPointF) { ++taps; }).overlay(Fill(Color::black()).allowsHitTesting(false)));
    click({50, 50});
    EXPECT_EQ(taps, 1);
}

TEST_F(Interaction, ALayerHiddenWithOpacityAndBlurTakesNoHits)
{
    int taps = 0;
    // Fully transparent content takes no hits even though the blur around it is still there; the
    // same element at opacity 1 is tapped.
    show(Fill(Color::white()).frame(40, 40).onTap([&](QPointF) { ++taps; }).blur(12).opacity(0));
    click({50, 50});
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(tree.hitsSomething({50, 50}));
    show(Fill(Color::white()).frame(40, 40).onTap([&](QPointF) { ++taps; }).blur(12).opacity(1));
    click({50, 50});
    EXPECT_EQ(taps, 1);
}

TEST_F(Interaction, HoverEnterAndLeavePairUp)
{
    std::vector<QString> events;
    // The outer frame spans 20..80 and the inner fill 40..60; contentShape(Rectangle()) lets the
    // empty part of the outer frame take hover.
    show(ZStack({},
                Fill(Color::white())
                    .frame(20, 20)
                    .onHover([&](bool in) { events.push_back(in ? QStringLiteral("inner+") : QStringLiteral("inner-")); }))
             .frame(60, 60)
             .contentShape(Rectangle())
             .onHover([&](bool in) { events.push_back(in ? QStringLiteral("outer+") : QStringLiteral("outer-")); }));
    tree.handlePointer(PointerEvent::move({25, 25}));  // outer only
    tree.handlePointer(PointerEvent::move({50, 50}));  // both
    tree.handlePointer(PointerEvent::move({51, 50}));  // no change
    tree.handlePointer(PointerEvent::move({30, 30}));  // outer only again
    tree.handlePointer(PointerEvent::move({50, 50}));  // both
    tree.handlePointer(PointerEvent::leave());
    // Entering goes outer before inner, leaving goes inner before outer; the move to (51, 50)
    // stays inside both, so it adds nothing.
    EXPECT_EQ(events, (std::vector<QString>{"outer+", "inner+", "inner-", "inner+", "inner-", "outer-"}));
    // Moving out of the tree's content also leaves.
    events.clear();
    tree.handlePointer(PointerEvent::move({50, 50}));
    // (5, 5) lies outside the outer frame, so both leave, just as with PointerEvent::leave.
    tree.handlePointer(PointerEvent::move({5, 5}));
    EXPECT_EQ(events, (std::vector<QString>{"outer+", "inner+", "inner-", "outer-"}));
}

TEST_F(Interaction, HoverFollowsContentThatMovesUnderAStillPointer)
{
    vesk::Observed<double> x{0};
    int inside = 0;
    show(Observe([&](const Env &) {
        // With x at 0 the square spans 40..60 and holds the pointer; with x at 30 it spans 70..90.
        return Fill(Color::white()).frame(20, 20).onHover([&](bool in) { inside += in ? 1 : -1; }).offset(x.get(), 0);
    }));
    tree.handlePointer(PointerEvent::move({50, 50}));
    EXPECT_EQ(inside, 1);
    x = 30;  // moves away from the pointer
    // The flush rebuilds the content and hover is checked again at the pointer's last place, with
    // no new move.
    time.flush();
    EXPECT_EQ(inside, 0);
}

TEST_F(Interaction, PressClickAndDragCarryLocations)
{
    std::vector<QPointF> taps;
    std::vector<std::pair<bool, QPointF>> presses;
    show(Fill(Color::white())
             .frame(40, 40)
             .onTap([&](QPointF p) { taps.push_back(p); })
             .onPress([&](bool down, QPointF p) { presses.push_back({down, p}); }));
    // The innermost handler takes the press: here the tap.
    click({35, 40});
    // The tap handler is the inner one, so the press handler hears nothing.
    EXPECT_TRUE(presses.empty());
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], QPointF(5, 10));  // in the square's own coordinates

    show(Fill(Color::white()).frame(40, 40).onPress([&](bool down, QPointF p) { presses.push_back({down, p}); }));
    tree.handlePointer(PointerEvent::press({35, 40}));
    tree.handlePointer(PointerEvent::release({90, 90}));
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_TRUE(presses[0].first);
    EXPECT_EQ(presses[0].second, QPointF(5, 10));
    EXPECT_FALSE(presses[1].first);
    // (90, 90) minus the element's origin (30, 30) gives (60, 60), beyond its 40 x 40 size.
    EXPECT_EQ(presses[1].second, QPointF(60, 60));  // released outside, still told where

    show(Fill(Color::white()).frame(40, 40).onTap([&](QPointF p) { taps.push_back(p); }));
    // Released outside: no click.
    tree.handlePointer(PointerEvent::press({35, 40}));
    tree.handlePointer(PointerEvent::release({90, 90}));
    EXPECT_EQ(taps.size(), 1u);

    std::vector<DragValue> changed, ended;
    show(Fill(Color::white()).frame(40, 40).onDrag([&](const DragValue &v) { changed.push_back(v); },
                                                   [&](const DragValue &v) { ended.push_back(v); }));
    tree.handlePointer(PointerEvent::press({40, 40}));
    tree.handlePointer(PointerEvent::move({41, 40}));  // below the minimum distance
    EXPECT_TRUE(changed.empty());
    tree.handlePointer(PointerEvent::move({55, 46}));
    tree.handlePointer(PointerEvent::move({90, 46}));  // beyond the element: still its drag
    tree.handlePointer(PointerEvent::release({90, 46}));
    ASSERT_EQ(changed.size(), 2u);
    // start is the press (40, 40) in local terms; the first change at (55, 46) moves by (15, 6)
    // from there; the release at (90, 46) ends with (50, 6).
    EXPECT_EQ(changed[0].start, QPointF(10, 10));
    EXPECT_EQ(changed[0].translation(), QPointF(15, 6));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].translation(), QPointF(50, 6));
}

TEST_F(Interaction, DragWithoutMinimumDistanceActsAtThePressAndAlwaysEnds)
{
    std::vector<DragValue> changed, ended;
    // The trailing 0 sets the minimum distance to zero, so the drag begins at the press.
    show(Fill(Color::white()).frame(40, 40).onDrag([&](const DragValue &v) { changed.push_back(v); },
                                                   [&](const DragValue &v) { ended.push_back(v); }, 0));
    // A click is a drag of no length: one change at the press location, then its end.
    tree.handlePointer(PointerEvent::press({42, 40}));
    ASSERT_EQ(changed.size(), 1u);
    // The press at (42, 40) is (12, 10) locally, with no translation yet.
    EXPECT_EQ(changed[0].location, QPointF(12, 10));
    EXPECT_EQ(changed[0].translation(), QPointF(0, 0));
    EXPECT_TRUE(ended.empty());
    tree.handlePointer(PointerEvent::release({42, 40}));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].location, QPointF(12, 10));

    // Moved, then released far outside: every move is a change, and the end still comes.
    tree.handlePointer(PointerEvent::press({31, 31}));
    tree.handlePointer(PointerEvent::move({31.5, 31}));
    tree.handlePointer(PointerEvent::move({200, 31}));
    tree.handlePointer(PointerEvent::release({200, 31}));
    // One change for the press at (31, 31) and one for each of the two moves, even the half-pixel
    // one, bring the count from 1 to 4.
    ASSERT_EQ(changed.size(), 4u);
    EXPECT_EQ(changed[2].location, QPointF(1.5, 1));
    EXPECT_EQ(changed[3].location, QPointF(170, 1));
    ASSERT_EQ(ended.size(), 2u);

    // A drag that needs distance still reports no end for a click.
    show(Fill(Color::white()).frame(40, 40).onDrag([&](const DragValue &v) { changed.push_back(v); },
                                                   [&](const DragValue &v) { ended.push_back(v); }));
    click({42, 40});
    // With the default minimum distance, the still click adds neither a change nor an end.
    EXPECT_EQ(changed.size(), 4u);
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(Interaction, ScaledAndOffsetContentIsHitWhereItIsDrawn)
{
    int taps = 0;
    show(Fill(Color::white()).frame(40, 40).onTap([&](QPointF) { ++taps; }).scaleEffect(0.5).offset(20, 0));
    // (30, 50) falls outside the shrunken, shifted square, while (70, 50) falls inside it.
    click({30, 50});  // where the unscaled square would have been
    EXPECT_EQ(taps, 0);
    click({70, 50});
    EXPECT_EQ(taps, 1);
}

TEST_F(Interaction, CursorTooltipAndContextMenu)
{
    std::vector<Qt::CursorShape> cursors;
    auto connection = tree.cursorChanged.connect([&](Qt::CursorShape c) { cursors.push_back(c); });
    std::vector<QString> menus;
    auto menuConnection = tree.contextMenuRequested.connect([&](const std::vector<MenuItem> &items, QPointF) {
        for (const MenuItem &item : items)
            menus.push_back(item.isDivider ? QStringLiteral("-") : item.title);
    });
    show(Fill(Color::white())
             .frame(40, 40)
             .cursor(Qt::PointingHandCursor)
             .tooltip(QStringLiteral("Play"))
             .contextMenu({{QStringLiteral("Settings\u2026"), [] {}}, MenuItem::divider(), {QStringLiteral("Quit Vesk"), [] {}}}));
    tree.handlePointer(PointerEvent::move({50, 50}));
    EXPECT_EQ(tree.cursor(), Qt::PointingHandCursor);
    tree.handlePointer(PointerEvent::move({5, 5}));
    // cursorChanged fires once per change: the pointing hand on entering, the arrow on leaving.
    EXPECT_EQ(cursors, (std::vector<Qt::CursorShape>{Qt::PointingHandCursor, Qt::ArrowCursor}));
    EXPECT_EQ(tree.tooltipAt({50, 50}), QStringLiteral("Play"));
    EXPECT_EQ(tree.tooltipAt({5, 5}), std::nullopt);
    // handlePointer returns true when a right press over the element asks for its menu; the
    // divider item is reported as "-" by the handler above.
    EXPECT_TRUE(tree.handlePointer(PointerEvent::press({50, 50}, Qt::RightButton)));
    EXPECT_EQ(menus, (std::vector<QString>{QStringLiteral("Settings\u2026"), QStringLiteral("-"), QStringLiteral("Quit Vesk")}));
    // Over empty space no menu is asked for and the press is not handled.
    EXPECT_FALSE(tree.handlePointer(PointerEvent::press({5, 5}, Qt::RightButton)));
}

TEST_F(Interaction, PlainButtonDimsWhileHeldAndActsOnClick)
{
    int actions = 0;
    show(Button(Text(QStringLiteral("Quit")), [&] { ++actions; }));
    // The button's label is laid out by the tree, so its centre is taken from the root's frame
    // rather than assumed.
    const QPointF centre = tree.root()->frame().center();
    tree.handlePointer(PointerEvent::press(centre));
    time.advance(0.1);
    // After 0.1 s of holding, the plain button's opacity is 0.6.
    EXPECT_NEAR(tree.root()->value(Prop::opacity, 1), 0.6, 1e-6);
    tree.handlePointer(PointerEvent::release(centre));
    EXPECT_EQ(actions, 1);
    // Once released and given 0.3 s, the opacity is back to 1; the click ran the action once.
    time.advance(0.3);
    EXPECT_EQ(tree.root()->value(Prop::opacity, 0), 1);
    // Disabled: no action.
    show(Button(Text(QStringLiteral("Quit")), [&] { ++actions; }).disabled());
    // The disabled button takes the click without running its action.
    click(centre);
    EXPECT_EQ(actions, 1);
}

TEST_F(Interaction, AStyledButtonIsDescribedFromItsPressedStateAndDoesNotDim)
{
    int actions = 0;
    std::vector<bool> described;
    show(Button(
        Fill(Color::white()).frame(40, 40), [&] { ++actions; },
        [&](Element label, bool pressed) {
            described.push_back(pressed);
            return label.opacity(pressed ? 0.5 : 1);
        }));
    // The style is called once at show, with pressed false, and again each time the pressed state
    // changes.
    ASSERT_EQ(described, std::vector<bool>{false});
    tree.handlePointer(PointerEvent::press({50, 50}));
    time.flush();
    EXPECT_EQ(described.back(), true);
    EXPECT_EQ(actions, 0);
    // The style alone decides the look: the button's own dimming stays off.
    const Node *button = tree.root();
    // Walks down through first children to reach the Button node, since the style's opacity wraps
    // it.
    while (button && std::string(button->spec().kind()) != "Button")
        button = button->children().empty() ? nullptr : button->children().front().get();
    ASSERT_TRUE(button);
    time.advance(0.1);
    // The style's opacity sits outside the Button node; the node's own opacity stays at 1 while
    // held.
    EXPECT_EQ(button->value(Prop::opacity, 1), 1);
    tree.handlePointer(PointerEvent::release({50, 50}));
    time.flush();
    EXPECT_EQ(described.back(), false);
    EXPECT_EQ(actions, 1);

    // Let go outside: no action, and the press ends all the same.
    tree.handlePointer(PointerEvent::press({50, 50}));
    time.flush();
    EXPECT_EQ(described.back(), true);
    // A release at (2, 2) is outside the label: pressed goes back to false but the action does not
    // run.
    tree.handlePointer(PointerEvent::release({2, 2}));
    time.flush();
    EXPECT_EQ(described.back(), false);
    EXPECT_EQ(actions, 1);
    // Outside the label nothing is pressed: the style adds no hit area.
    const size_t before = described.size();
    // The style adds no hit area, so a press at (2, 2) never restyles the button.
    tree.handlePointer(PointerEvent::press({2, 2}));
    time.flush();
    EXPECT_EQ(described.size(), before);
}

TEST_F(Interaction, AHoveredElementThatGoesAwayHearsTheLeave)
{
    vesk::Observed<bool> present{true};
    int inside = 0;
    show(Observe([&](const Env &) {
        return ZStack({}, Fill(Color::clear()).frame(100, 100),
                      If(present.get(), Fill(Color::white()).frame(40, 40).onHover([&](bool in) { inside += in ? 1 : -1; })));
    }));
    tree.handlePointer(PointerEvent::move({50, 50}));
    EXPECT_EQ(inside, 1);
    present = false;  // removed at once, no transition
    time.flush();
    EXPECT_EQ(inside, 0);

    present = true;
    time.flush();
    tree.handlePointer(PointerEvent::move({51, 50}));
    EXPECT_EQ(inside, 1);
    // Removed under an animation, the square still sends its leave at the first flush, not when
    // the fade ends; advancing past the fade sends no second leave.
    withAnimation(Animation::linear(0.5), [&] { present = false; });  // leaving through a fade
    time.flush();
    EXPECT_EQ(inside, 0);
    time.advance(1);
    EXPECT_EQ(inside, 0);
}

TEST_F(Interaction, EachLeafIsHitInsideWhatItCoversAndAContainerOnlyThroughItsLeaves)
{
    // Every leaf framed 20 x 20 in the middle of the tree: a point just inside its rectangle hits
    // it, one just outside does not.
    QImage pixels(4, 4, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    const std::vector<std::pair<const char *, Element>> leaves = {
        {"text", Text("Ab")},
        {"symbol", Symbol("play.fill", 20)},
        {"image", Image(pixels)},
        {"painter", Painter(AnyValue::of(1), {}, [](QPainter &, const QRectF &, const std::vector<double> &) {})},
        {"rectangle", Fill(Color::white())},
    };
    for (const auto &[name, leaf] : leaves) {
        SCOPED_TRACE(name);
        // frame(20, 20) wraps the leaf, so the leaf is the root's only child and its frame spans
        // 40..60.
        show(leaf.frame(20, 20));
        ASSERT_EQ(tree.root()->children().size(), 1u);
        const QRectF r = tree.root()->children().front()->frameInTree();
        ASSERT_FALSE(r.isEmpty());
        EXPECT_TRUE(tree.hitsSomething(r.topLeft() + QPointF(0.5, 0.5)));
        EXPECT_TRUE(tree.hitsSomething(r.bottomRight() - QPointF(0.5, 0.5)));
        // Half a pixel outside the left and bottom edges hits nothing.
        EXPECT_FALSE(tree.hitsSomething({r.left() - 0.5, r.center().y()}));
        EXPECT_FALSE(tree.hitsSomething({r.center().x(), r.bottom() + 0.5}));
    }

    // A shape is hit inside its outline only, a stroke along its line only.
    show(Fill(Circle(), Color::white()).frame(40, 40));
    EXPECT_TRUE(tree.hitsSomething({50, 50}));
    EXPECT_FALSE(tree.hitsSomething({32, 32}));  // the square's corner, outside the circle
    // A 4-wide stroke around the square's edge: (30, 50) is on its left side, the centre (50, 50)
    // is inside the outline but off the line.
    show(Stroke(Rectangle(), Color::white(), {.width = 4}).frame(40, 40));
    EXPECT_TRUE(tree.hitsSomething({30, 50}));
    EXPECT_FALSE(tree.hitsSomething({50, 50}));

    // A stack is hit where its leaves are, not in the room between them.
    show(HStack({.spacing = 20}, Fill(Color::white()).frame(10, 10), Fill(Color::white()).frame(10, 10)));
    EXPECT_TRUE(tree.hitsSomething({35, 50}));
    EXPECT_TRUE(tree.hitsSomething({65, 50}));
    EXPECT_FALSE(tree.hitsSomething({50, 50}));
    const auto hits = tree.hitTest({35, 50});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().node, tree.root());
    // The innermost hit is the fill's Shape node, not the stack.
    EXPECT_STREQ(hits.back().node->spec().kind(), "Shape");
}
