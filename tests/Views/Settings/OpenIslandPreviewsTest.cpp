/*
 * Checks the settings previews drawn as kit trees: the expanded island preview, covering its size
 * at two scales, shadow against highlight by glass, the three plate styles, which changes animate
 * and the bars, and the calendar page preview, covering its marks, dimmed columns, today's cell,
 * the event bar and animated switches. Both fixtures derive from test::PreviewTree over a 505 ×
 * 132 area. `show` puts a preview on screen, optionally with a second argument that the animation
 * tests pass as 0.05 or 0. Helpers such as frame, fill, opacity, shapeData, part and inside then
 * read named nodes from the tree.
 */
#include "PreviewTreeSupport.h"

#include "Kit/Palette.h"
#include "Kit/Primitives.h"
#include "Views/Settings/Previews/CalendarPagePreview.h"
#include "Views/Settings/Previews/ExpandedNotchPreview.h"
#include "Views/Settings/Previews/Miniatures.h"
#include "Views/Settings/Panes/NotchPane.h"
#include "Model/Defaults.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimMaterials.h"

#include <QProcessEnvironment>

using namespace vesk;

namespace {

class OpenPreview : public test::PreviewTree {
protected:
    OpenPreview() : PreviewTree(QSizeF(505, 132)) {}
    // The hover style defaults to roundedSquare; the three middle flags stay fixed at true, true,
    // false, and the scale at 1.
    static ExpandedNotchPreview expanded(bool glass, bool shadow, QString hover = QStringLiteral("roundedSquare"))
    {
        return {glass, std::move(hover), true, true, false, shadow, 1};
    }
    // The "shadow" part's opacity times the shadowOpacity of the Shadow node inside it; a missing
    // property reads -1, so the result goes negative and fails the checks.
    double shadowOpacity() const
    {
        return opacity("shadow") * inside(part("shadow"), "Shadow")->value(kit::Prop::shadowOpacity, -1);
    }
};

}  // namespace

TEST_F(OpenPreview, ExpandedIslandAtScaleOne)
{
    show(expanded(false, true));
    // At scale 1 the island is 160 × 66 and sits at the top of the tree.
    EXPECT_EQ(frame("island").size(), QSizeF(160, 66));
    EXPECT_DOUBLE_EQ(frame("island").top(), 0);
    EXPECT_DOUBLE_EQ(shapeData("island", "Clip", 0), 5);
    EXPECT_DOUBLE_EQ(shapeData("island", "Clip", 1), 13);
    // The highlight line keeps its hairline size at any scale.
    show(ExpandedNotchPreview{true, "circle", true, true, false, true, 2});
    // Scale 2 doubles the island to 320 × 132, while the highlight keeps its 1.3 height and rests
    // on the island's bottom edge.
    EXPECT_EQ(frame("island").size(), QSizeF(320, 132));
    EXPECT_EQ(frame("highlight").size(), QSizeF(248, 1.3));
    EXPECT_DOUBLE_EQ(frame("highlight").bottom(), 132);
}

TEST_F(OpenPreview, ShadowOnlyWithoutGlassAndHighlightOnlyWithIt)
{
    struct Case {
        bool glass, shadow;
        double shadowAlpha, highlightAlpha, blackOpacity;
    };
    // The shadow shows only without glass, at 0.4. With glass the highlight shows at 0.8 and the
    // black layer goes to 0, whether or not shadow is on.
    for (const Case &c : {Case{false, false, 0, 0, 1}, Case{false, true, 0.4, 0, 1}, Case{true, false, 0, 0.8, 0},
                          Case{true, true, 0, 0.8, 0}}) {
        show(expanded(c.glass, c.shadow));
        EXPECT_NEAR(shadowOpacity(), c.shadowAlpha, 1e-9) << c.glass << c.shadow;
        EXPECT_NEAR(fill("highlight").a, c.highlightAlpha, 1e-9) << c.glass << c.shadow;
        EXPECT_DOUBLE_EQ(opacity("black"), c.blackOpacity) << c.glass << c.shadow;
    }
}

// The Notch pane's preview shows what the island will do: without a glass material (Linux) it
// stays black, with its shadow, whatever the background setting says; with one it fades.
TEST_F(OpenPreview, TheNotchPanesPreviewFadesOnlyWhereTheIslandCan)
{
    // A fresh standard store, so the Notch pane's preview reads these two settings over the
    // registered defaults; the store is replaced again at the end so they don't outlive the test.
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
    Defaults::registerTable(UserDefaults::standard(), QProcessEnvironment());
    UserDefaults::standard().set(settings::fadeToGlass, true);
    UserDefaults::standard().set(settings::showShadow, true);
    // Builds the pane's preview, lets five virtual seconds pass so any animation settles, then
    // updates the tree.
    auto showPane = [&] {
        tree.setRoot(NotchPane::preview());
        time.advance(5);
        tree.update();
    };
    {
        // The simulated materials hold only for this block, so each block sees its own answer to
        // whether glass is available.
        SimMaterials none(false);
        showPane();
        EXPECT_DOUBLE_EQ(opacity("black"), 1);
        EXPECT_GT(shadowOpacity(), 0);
        // No highlight without glass, even with fadeToGlass stored as true.
        EXPECT_NEAR(fill("highlight").a, 0, 1e-9);
    }
    {
        SimMaterials glass(true);
        showPane();
        EXPECT_DOUBLE_EQ(opacity("black"), 0);
        // With glass the shadow fades out as well.
        EXPECT_NEAR(shadowOpacity(), 0, 1e-9);
    }
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
}

TEST_F(OpenPreview, ThreePlateStyles)
{
    show(expanded(false, false, "none"));
    // "none" keeps the plate, fully transparent.
    EXPECT_DOUBLE_EQ(fill("plate").a, 0);
    show(expanded(false, false, "circle"));
    EXPECT_NEAR(fill("plate").a, 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(shapeData("plate", "Shape", 0), 7.5);  // half of 15: a circle
    // An empty or unknown style name gets the rounded square's radius of 4.
    for (const char *other : {"roundedSquare", "", "squircle"}) {
        show(expanded(false, false, other));
        EXPECT_NEAR(fill("plate").a, 0.2, 1e-9) << other;
        EXPECT_DOUBLE_EQ(shapeData("plate", "Shape", 0), 4) << other;
    }
    // The plate keeps 15 × 15 in every style.
    EXPECT_EQ(frame("plate").size(), QSizeF(15, 15));
}

TEST_F(OpenPreview, GlassAndHoverStyleAnimateTheOthersJump)
{
    show(expanded(false, false, "none"));
    // Shown at 0.05 after the no-glass "none" state, both the black layer and the plate's alpha
    // are caught partway; the advance below lets them finish.
    show(expanded(true, false, "circle"), 0.05);
    EXPECT_GT(opacity("black"), 0.05);
    EXPECT_LT(opacity("black"), 0.95);
    EXPECT_GT(fill("plate").a, 0.01);
    EXPECT_LT(fill("plate").a, 0.19);
    time.advance(5);

    // The third flag off, with 0, removes "output" at once and leaves nothing animating.
    show(ExpandedNotchPreview{true, "circle", false, true, false, false, 1}, 0);
    EXPECT_FALSE(has("output"));
    EXPECT_FALSE(tree.isAnimating());
}

TEST_F(OpenPreview, BarsAreRemovedWhenOffAndTheTitlesKeepTheirSize)
{
    show(ExpandedNotchPreview{false, "circle", true, true, true, false, 1});
    ASSERT_TRUE(has("bars"));
    // Bars take the artwork's accent colour and are 7 high.
    EXPECT_EQ(fill("bars"), MiniArtwork::accent);
    EXPECT_DOUBLE_EQ(frame("bars").height(), 7);
    show(ExpandedNotchPreview{false, "circle", true, false, true, false, 1});
    EXPECT_FALSE(has("bars"));
    // Turning the fourth flag off removes only the bars; the output stays.
    EXPECT_TRUE(has("output"));
}

namespace {

class CalendarPreview : public test::PreviewTree {
protected:
    CalendarPreview() : PreviewTree(QSizeF(505, 132)) {}
    // Cells are found by the id row × columns + column, and their first live child is the drawn
    // content.
    const kit::Node &cell(int row, int column) const
    {
        return *tree.find(row * CalendarPagePreview::columns + column)->firstLiveChild();
    }
    double markOpacity(int row, int column) const
    {
        // The mark's Opacity node value; -1 if the cell has none.
        return inside(cell(row, column), "Opacity")->value(kit::Prop::opacity, -1);
    }
    double circleAlpha(int row, int column) const
    {
        return inside(cell(row, column), "Shape")->value(kit::Prop::colorA, -1);
    }
};

}  // namespace

TEST_F(CalendarPreview, NineMarksAtTheirCells)
{
    show(CalendarPagePreview{false, true, false, 1});
    // The nine marked cells; (1, 3) is today and has no mark.
    const std::vector<std::pair<int, int>> marked = {{0, 1}, {0, 5}, {1, 2}, {1, 6}, {2, 3},
                                                     {3, 0}, {3, 4}, {4, 1}, {4, 5}};
    int count = 0;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 7; ++column) {
            const bool expected = std::find(marked.begin(), marked.end(), std::pair(row, column)) != marked.end();
            EXPECT_DOUBLE_EQ(markOpacity(row, column), expected ? 1 : 0) << row << "," << column;
            // Only fully opaque marks are counted.
            count += markOpacity(row, column) == 1;
        }
    EXPECT_EQ(count, 9);
    EXPECT_DOUBLE_EQ(markOpacity(1, 3), 0);  // today

    // The mark hangs 2s below its circle's bottom edge.
    show(CalendarPagePreview{false, true, false, 2});
    const QRectF circle = cell(0, 1).frameInTree();
    const kit::Node *mark = inside(cell(0, 1), "Offset");
    ASSERT_NE(mark, nullptr);
    // At scale 2 the 2-point gap becomes 4, and the mark measures 5 × 2.
    EXPECT_DOUBLE_EQ(mark->frameInTree().bottom(), circle.bottom() + 4);
    EXPECT_EQ(mark->frameInTree().size(), QSizeF(5, 2));

    // With the second flag off, no cell is marked.
    show(CalendarPagePreview{false, false, false, 1});
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_DOUBLE_EQ(markOpacity(row, column), 0);
}

TEST_F(CalendarPreview, OnlyTheLastTwoColumnsDimAndTodayNever)
{
    // With the third flag on, columns 5 and 6 go to alpha 0.3 and the rest stay at 0.85; today's
    // cell is skipped and checked on its own below.
    show(CalendarPagePreview{false, false, true, 1});
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 7; ++column) {
            if (row == 1 && column == 3)
                continue;
            EXPECT_NEAR(circleAlpha(row, column), column >= 5 ? 0.3 : 0.85, 1e-9) << row << "," << column;
        }
    const kit::Node *today = inside(cell(1, 3), "Shape");
    // Today keeps its own colour at full alpha, whatever dimming is on.
    EXPECT_NEAR(today->value(kit::Prop::colorR, -1), 0.93, 1e-9);
    EXPECT_NEAR(today->value(kit::Prop::colorA, -1), 1, 1e-9);
    show(CalendarPagePreview{false, false, false, 1});
    // With dimming off, the last column is back at 0.85.
    EXPECT_NEAR(circleAlpha(0, 6), 0.85, 1e-9);
}

TEST_F(CalendarPreview, EventBarHidesInPlaceAndTheDayComesFromTheClock)
{
    // Moves the virtual wall clock by the gap between now and noon on a set local day, so the day
    // number is known.
    time.jumpWall(QDateTime(QDate(2025, 3, 17), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch() - time.wallNow());
    show(CalendarPagePreview{true, true, true, 1});
    const QRectF day = frame("day"), bar = frame("event");
    const kit::Node *text = inside(part("day"), "Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(static_cast<const kit::TextSpec &>(text->spec()).text, QStringLiteral("17"));
    EXPECT_DOUBLE_EQ(opacity("event"), 1);
    EXPECT_EQ(fill("event"), kit::palette::blue.opacity(0.5));
    EXPECT_EQ(bar.size(), QSizeF(46, 7));

    // With the first flag off the event only fades to 0. Its frame, the day's frame and the
    // island's size all stay where they were.
    show(CalendarPagePreview{false, true, true, 1});
    EXPECT_DOUBLE_EQ(opacity("event"), 0);
    EXPECT_EQ(frame("day"), day);
    EXPECT_EQ(frame("event"), bar);
    EXPECT_EQ(frame("island").size(), QSizeF(160, 66));
}

TEST_F(CalendarPreview, SwitchesAnimate)
{
    show(CalendarPagePreview{false, false, false, 1});
    // Turning all three flags on, shown at 0.05, catches the event, a mark and column 6's dimming
    // partway between their end values.
    show(CalendarPagePreview{true, true, true, 1}, 0.05);
    EXPECT_GT(opacity("event"), 0.01);
    EXPECT_LT(opacity("event"), 0.99);
    EXPECT_GT(markOpacity(0, 1), 0.01);
    EXPECT_LT(markOpacity(0, 1), 0.99);
    EXPECT_GT(circleAlpha(0, 6), 0.31);
    EXPECT_LT(circleAlpha(0, 6), 0.84);
}
