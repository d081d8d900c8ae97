// The media page's own controls: the scrolling title, the extra and output buttons, the volume
// row and the scrubber, drawn in Kit trees on the virtual clock against the simulated services.
#include "Views/NowPlaying/ExtraButton.h"
#include "Views/NowPlaying/MarqueeText.h"
#include "Views/NowPlaying/OutputPicker.h"
#include "Views/NowPlaying/ScrubberView.h"
#include "Views/NowPlaying/VolumeSlider.h"

#include "Kit/Kit.h"
#include "Model/Defaults.h"
#include "Model/IslandTestSupport.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/KitNodeSupport.h"

#include <algorithm>
#include <functional>

using namespace kit;
using namespace vesk;

namespace {

class MediaControls : public test::PlatformTest {
protected:
    void SetUp() override { model = settledPrimary(); }

    // Replaces the whole tree, so loops, hover and drag state from an earlier show() never carry
    // into the next case. The 0.01 s advance lets the first frame lay out and start any loops
    // before the caller looks.
    void show(Element content, QSizeF size)
    {
        tree = std::make_unique<Tree>(size);
        // The controls find the model through the islandModel environment value. The tree holds
        // only the raw pointer, so the fixture's shared_ptr must outlive it.
        tree->setRoot(std::move(content).environment(islandModel, model.get()));
        time.advance(0.01);
    }
    // Matches the exact drawn text of a visible control and returns the first one in drawing
    // order. A control in a hidden layer therefore reads as absent, and std::nullopt comes back
    // when nothing matches.
    std::optional<DrawnItem> control(const QString &name) const
    {
        for (const DrawnItem &i : drawnItems(*tree))
            if (i.kind == DrawnItem::Kind::control && i.isVisible() && i.text == name)
                return i;
        return std::nullopt;
    }
    // Keeps drawing order, which the scrubber tests rely on: index 0 is the elapsed label and
    // index 1 the remaining one.
    std::vector<QString> visible(DrawnItem::Kind kind) const
    {
        std::vector<QString> out;
        for (const DrawnItem &i : drawnItems(*tree))
            if (i.kind == kind && i.isVisible())
                out.push_back(i.text);
        return out;
    }
    std::vector<QString> visibleTexts() const { return visible(DrawnItem::Kind::text); }
    std::vector<QString> visibleSymbols() const { return visible(DrawnItem::Kind::symbol); }
    // The point at `fraction` of a control's width, on its middle line.
    static QPointF at(const DrawnItem &item, double fraction)
    {
        // Fractions outside 0..1 reach past the ends on purpose: for a bar from x = 10 to 210, 1.2
        // gives 10 + 1.2 · 200 = 250, which is 40 points beyond its right end.
        return {item.rect.left() + fraction * item.rect.width(), item.rect.center().y()};
    }
    void press(QPointF p)
    {
        // Moving first puts the pointer over the point before pressing, as a real pointer would,
        // so hover-driven controls see it arrive.
        tree->handlePointer(PointerEvent::move(p));
        tree->handlePointer(PointerEvent::press(p));
        time.flush();
    }
    void moveTo(QPointF p)
    {
        tree->handlePointer(PointerEvent::move(p));
        time.flush();
    }
    void release(QPointF p)
    {
        // No move comes before the release, so releasing away from the last move tests which
        // position a control acts on. The scrubber test releases at 20 % after dragging to 140 %
        // and still expects the end.
        tree->handlePointer(PointerEvent::release(p));
        time.flush();
    }
    void click(QPointF p)
    {
        press(p);
        release(p);
    }
    std::vector<const Node *> loopingNodes() const
    {
        std::vector<const Node *> found;
        // A std::function rather than a plain lambda, because the walk calls itself. It visits
        // every node depth-first, including ones in hidden layers.
        std::function<void(const Node *)> walk = [&](const Node *node) {
            if (node->runningLoops())
                found.push_back(node);
            for (const auto &c : node->children())
                walk(c.get());
        };
        walk(tree->root());
        return found;
    }
    // Builds a track named "Song" stamped with the current wall time, so elapsed is the position
    // at this moment. While playing, the position grows with the virtual clock from here.
    Track track(double duration, double elapsed, bool isPlaying = true)
    {
        Track t = playing("Song");
        t.duration = duration;
        t.elapsed = elapsed;
        t.timestamp = time.wallNow();
        t.isPlaying = isPlaying;
        return t;
    }

    std::shared_ptr<NotchViewModel> model;
    std::unique_ptr<Tree> tree;
};

}  // namespace

// ---- Scrolling title -----------------------------------------------------------------------------

TEST(MarqueeLayout, FitsOverflowsAndScrolls)
{
    // Fits: shown once, untruncated, no mask, whatever the wish.
    auto fits = MarqueeText::layout(79.2, 100, true);
    // 79.2 points are rounded up to a width of 80, and the drawn copy is two points wider at 82.
    EXPECT_EQ(fits.tw, 80);
    EXPECT_FALSE(fits.scrolls || fits.truncated || fits.masked);
    EXPECT_EQ(fits.copyWidth, 82);
    // Exactly as wide as the slot: the test is strictly wider, so it stands still.
    auto exact = MarqueeText::layout(99.4, 100, true);
    // 99.4 rounds up to 100, equal to the slot rather than wider, so neither scrolling nor the
    // mask applies.
    EXPECT_FALSE(exact.scrolls || exact.masked);
    // Wider but not allowed to scroll: an ellipsis at the slot's width, and the edge fade.
    auto cut = MarqueeText::layout(150.3, 100, false);
    EXPECT_TRUE(cut.truncated && cut.masked);
    EXPECT_FALSE(cut.scrolls);
    // A cut copy is only as wide as the slot, 100, however wide the text.
    EXPECT_EQ(cut.copyWidth, 100);
    // Wider and allowed: untruncated copies one period apart.
    auto moving = MarqueeText::layout(150.3, 100, true);
    EXPECT_TRUE(moving.scrolls && moving.masked);
    EXPECT_FALSE(moving.truncated);
    // 150.3 rounds up to 151, so each copy is 153 wide and the next copy starts 151 + 36 = 187
    // points after the first.
    EXPECT_EQ(moving.copyWidth, 153);
    EXPECT_EQ(moving.period, 151 + 36);
}

TEST(MarqueeLayout, ATwoHundredPointTitleLoopsInTenPointFourThreeSeconds)
{
    // 236 points at 28 points a second take about 8.43 s, and the 2 s pause brings the cycle to
    // 10.43 s. p is the pause's share of the cycle.
    const auto timing = MarqueeText::timing(200 + 36);
    EXPECT_NEAR(timing.total, 10.43, 0.005);
    EXPECT_NEAR(timing.p, 2 / timing.total, 1e-12);
    // The second argument is the loop's start time, so each value() below is read at 100 seconds
    // plus a time into the cycle.
    const Loop offset = MarqueeText::offsetLoop(236, 100);
    EXPECT_DOUBLE_EQ(offset.cycle(), timing.total);
    EXPECT_DOUBLE_EQ(offset.value(100 + 1.9), 0);                 // the pause
    EXPECT_NEAR(offset.value(100 + 2 + 1), -28, 1e-6);            // 28 points a second
    // Just before the cycle ends the text has moved one full period, 236 points, leaving the copy
    // where the text began. Wrapping back to 0 therefore shows the same picture.
    EXPECT_NEAR(offset.value(100 + timing.total - 1e-6), -236, 1e-3);  // the copy stands at the start
    EXPECT_NEAR(offset.value(100 + timing.total + 1), 0, 1e-9);   // and the next loop pauses again
    // The left edge's fade: resting through the pause, scrolling 0.25 s into the movement, resting
    // again at the end.
    const Loop fade = MarqueeText::fadeLoop(236, 100);
    EXPECT_DOUBLE_EQ(fade.value(100 + 1.9), 0);
    EXPECT_NEAR(fade.value(100 + 2.125), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(fade.value(100 + 2.25), 1);
    EXPECT_DOUBLE_EQ(fade.value(100 + timing.total - 0.25), 1);
    EXPECT_NEAR(fade.value(100 + timing.total - 0.125), 0.5, 1e-9);
}

TEST_F(MediaControls, AScrollingTitleMovesWithoutDescribingViewsAndOnlyARebuildRestartsIt)
{
    const QString title = QStringLiteral("A title that is much wider than the slot it is given");
    auto marquee = [&](Color color, double width) {
        return view(MarqueeText{title, 13, Weight::semibold, color, true}).frame(width, std::nullopt);
    };
    // Taken before show(), so that now − start − 2 below is the time spent moving after the 2 s
    // pause.
    const double start = time.now();
    show(marquee(Color::white(), 120), QSizeF(200, 40));
    // Picks the looping node that carries an x offset. Nodes without one, such as the fade, return
    // the probe default 1, and 1.0 is returned when no node moves.
    auto offset = [&]() {
        for (const Node *n : loopingNodes())
            if (n->value(Prop::offsetX, 1) != 1)
                return n->value(Prop::offsetX, 0);
        return 1.0;  // nothing moves
    };
    ASSERT_EQ(loopingNodes().size(), 2u);  // the movement and the edge fade
    time.advance(3);
    // Over the next half second the offset keeps changing while the evaluation count stays put. So
    // the movement runs in the loop and no view body is described again.
    const uint64_t described = tree->evaluationCount();
    time.advance(0.5);
    EXPECT_EQ(tree->evaluationCount(), described);
    // About 3.5 s after start, this is −28 · 1.5 ≈ −42 points.
    EXPECT_NEAR(offset(), -28 * (time.now() - start - 2), 0.05);

    // A new colour keeps the phase.
    tree->setRoot(marquee(Color::white(0.5), 120).environment(islandModel, model.get()));
    time.advance(0.01);
    EXPECT_NEAR(offset(), -28 * (time.now() - start - 2), 0.05);
    // A new width starts over with the pause.
    tree->setRoot(marquee(Color::white(0.5), 110).environment(islandModel, model.get()));
    time.advance(0.01);
    // A different width is a different layout, so the loop restarts from its pause at exactly 0.
    EXPECT_DOUBLE_EQ(offset(), 0);
    time.advance(2.5);
    // 2.5 s after the restart comes 0.5 s of movement: −14 points.
    EXPECT_NEAR(offset(), -28 * 0.5, 0.5);
}

TEST_F(MediaControls, TitlesThatMayNotScrollOrHaveNoRoomNeverMove)
{
    const QString title = QStringLiteral("A title that is much wider than the slot it is given");
    // Closed island, no wish given: the island's state decides.
    show(view(MarqueeText{title, 13, Weight::semibold, Color::white(), std::nullopt}).frame(120, std::nullopt), QSizeF(200, 40));
    EXPECT_TRUE(loopingNodes().empty());
    const auto texts = visibleTexts();
    ASSERT_FALSE(texts.empty());
    // U+2026 is the ellipsis a cut title ends with.
    EXPECT_TRUE(texts.front().endsWith(QChar(0x2026)));  // ends in an ellipsis
    // The user's switch off.
    defaults().set(settings::scrollLongTitles, false);
    show(view(MarqueeText{title, 13, Weight::semibold, Color::white(), true}).frame(120, std::nullopt), QSizeF(200, 40));
    EXPECT_TRUE(loopingNodes().empty());
    // Restored so that each case below fails only on its own condition.
    defaults().set(settings::scrollLongTitles, true);
    // No width, or a hidden layer.
    show(view(MarqueeText{title, 13, Weight::semibold, Color::white(), true}).frame(0, std::nullopt), QSizeF(200, 40));
    EXPECT_TRUE(loopingNodes().empty());
    // The layer flag comes through the environment, not through the MarqueeText fields.
    show(view(MarqueeText{title, 13, Weight::semibold, Color::white(), true}).frame(120, std::nullopt).environment(isIslandLayerVisible, false),
         QSizeF(200, 40));
    EXPECT_TRUE(loopingNodes().empty());
    // A title that fits shows whole, once, unmasked.
    show(view(MarqueeText{QStringLiteral("Short"), 13, Weight::semibold, Color::white(), true}).frame(120, std::nullopt),
         QSizeF(200, 40));
    EXPECT_TRUE(loopingNodes().empty());
    EXPECT_EQ(visibleTexts(), std::vector<QString>{QStringLiteral("Short")});
    // A title that fits needs no edge fade, so no Mask node is built.
    EXPECT_TRUE(test::allOfKind(tree->root(), "Mask").empty());
}

// A right-to-left title rests with its beginning (its right end) at the slot's right edge, scrolls
// rightwards towards its end with its copy following from the left, fades on the left at rest, and
// when cut keeps its beginning with the ellipsis at its left.
TEST_F(MediaControls, ARightToLeftTitleRestsAtItsStartAndScrollsTowardsItsEnd)
{
    const QString title = QStringLiteral("\u0623\u063A\u0646\u064A\u0629 \u0637\u0648\u064A\u0644\u0629 \u062C\u062F\u0627 "
                                         "\u0644\u0627 \u062A\u062A\u0633\u0639 \u0641\u064A \u0633\u0637\u0631 \u0648\u0627\u062D\u062F "
                                         "\u0645\u0646 \u0627\u0644\u0635\u0641\u062D\u0629");
    // The cases below depend on the string's direction, so the test stops if it is not
    // right-to-left.
    ASSERT_TRUE(title.isRightToLeft());
    const Font font = Font::system(13, Weight::semibold);
    // Measured with the font the marquee uses and rounded up as its layout does, so rect widths
    // can be compared exactly.
    const double tw = std::ceil(font.advance(title));
    // Wider than 140, so it overflows the 120-point slot with room to spare.
    ASSERT_GT(tw, 140);
    auto texts = [&] {
        std::vector<DrawnItem> out;
        for (const DrawnItem &i : drawnItems(*tree))
            if (i.kind == DrawnItem::Kind::text && i.isVisible())
                out.push_back(i);
        return out;
    };
    // The same probe as in the scrolling test: the x offset of the moving node, or 1.0 when
    // nothing moves.
    auto offset = [&]() {
        for (const Node *n : loopingNodes())
            if (n->value(Prop::offsetX, 1) != 1)
                return n->value(Prop::offsetX, 0);
        return 1.0;
    };

    // Scrolling: at rest the title's right end stands at the slot's right edge (40 + 120).
    show(view(MarqueeText{title, 13, Weight::semibold, Color::white(), true}).frame(120, std::nullopt).offset(40, 0)
             .frame(200, 40, Alignment::leading()),
         QSizeF(200, 40));
    // Unlike texts(), this includes items that are not visible, so the copy still outside the slot
    // is counted.
    auto allTexts = [&] {
        std::vector<DrawnItem> out;
        for (const DrawnItem &i : drawnItems(*tree))
            if (i.kind == DrawnItem::Kind::text)
                out.push_back(i);
        return out;
    };
    auto shown = texts();
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(shown.front().rect.right(), 160, 1e-6);
    EXPECT_NEAR(shown.front().rect.width(), tw, 1e-6);
    EXPECT_EQ(shown.front().text, title) << "scrolling, the line is whole";
    time.advance(1.5);  // still pausing
    EXPECT_NEAR(texts().front().rect.right(), 160, 1e-6);
    // 3 s after showing comes 2 s of pause and 1 s of movement, or 28 points. The offset is
    // positive because a right-to-left line moves rightwards.
    time.advance(1.5);  // a second into the movement: 28 points to the right
    EXPECT_NEAR(offset(), 28, 0.5);
    const auto moving = allTexts();  // the copy behind it is still out of the slot
    ASSERT_EQ(moving.size(), 2u);
    EXPECT_NEAR(moving.front().rect.right(), 160 + 28, 0.5);
    // The copy sits one text width plus the gap to the left of the moving line.
    EXPECT_NEAR(moving.back().rect.right(), 160 + 28 - (tw + MarqueeText::gap), 0.5) << "the copy follows from the left";

    // Not scrolling: cut to the slot, its beginning kept at the right edge, the ellipsis at its left.
    show(view(MarqueeText{title, 13, Weight::semibold, Color::white(), false}).frame(120, std::nullopt), QSizeF(120, 40));
    EXPECT_TRUE(loopingNodes().empty());
    shown = texts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown.front().text.endsWith(QChar(0x2026)));
    // chopped(1) drops the ellipsis, and what is left must be the title's own beginning, not its
    // end.
    EXPECT_TRUE(title.startsWith(shown.front().text.chopped(1)));
    EXPECT_NEAR(shown.front().rect.right(), 120, 1e-6);
    // The edge fade sits on the left, where the cut line ends: the mask's gradient runs leftwards.
    const auto masks = test::allOfKind(tree->root(), "Mask");
    ASSERT_EQ(masks.size(), 1u);
    const QImage image = tree->render(1);
    // The highest alpha anywhere in column x, so a column counts as inked if any pixel in it is.
    auto alphaAt = [&](int x) {
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            most = std::max(most, qAlpha(image.pixel(x, y)));
        return most;
    };
    // Alphas of the inked columns from left to right; blank columns between glyphs are skipped.
    std::vector<int> inked;
    for (int x = 0; x < image.width(); ++x)
        if (alphaAt(x) > 0)
            inked.push_back(alphaAt(x));
    ASSERT_GT(inked.size(), 20u);
    // The strongest alpha among the three leftmost and the three rightmost inked columns. These
    // are the ends where the fade and the kept beginning are drawn.
    const int leftMost = *std::max_element(inked.begin(), inked.begin() + 3);
    const int rightMost = *std::max_element(inked.end() - 3, inked.end());
    EXPECT_GT(rightMost, 128) << "the beginning is drawn in full";
    EXPECT_LT(leftMost, rightMost) << "the ellipsis fades towards the left edge";
    // A left-to-right title keeps resting at the left edge.
    show(view(MarqueeText{QStringLiteral("A title that is much wider than the slot it is given"), 13, Weight::semibold, Color::white(), true})
             .frame(120, std::nullopt),
         QSizeF(120, 40));
    // A left-to-right title in the same slot starts at x = 0.
    EXPECT_NEAR(texts().front().rect.left(), 0, 1e-6);
}

// ---- Extra button --------------------------------------------------------------------------------

TEST(ExtraButtonVariants, TheTableAsWritten)
{
    // One default track shared by the lambdas below. Each lambda sets a single field on it before
    // asking for a variant.
    Track t;
    // Dereferences the result, which holds a value because "shuffle" is a known button name.
    auto shuffle = [&](std::optional<int> mode) {
        t.shuffleMode = mode;
        return *ExtraButton::variant(QStringLiteral("shuffle"), t, true);
    };
    // No shuffle mode reads as off, and the glyph is dimmed to 0.48.
    EXPECT_EQ(shuffle(std::nullopt).glyphOpacity, 0.48);
    EXPECT_EQ(shuffle(1).dotOpacity, 0);
    EXPECT_EQ(shuffle(1).tooltip, QStringLiteral("Shuffle"));
    EXPECT_EQ(shuffle(2).tooltip, QStringLiteral("Shuffle is on"));
    EXPECT_EQ(shuffle(3).dotOpacity, 1);
    EXPECT_EQ(shuffle(3).glyphOpacity, 1);

    auto repeat = [&](std::optional<int> mode) {
        t.repeatMode = mode;
        return *ExtraButton::variant(QStringLiteral("repeat"), t, true);
    };
    // Repeat mode 2 picks the single-track symbol and mode 3 the plain one. Mode 4 is on, with the
    // dot, but its tooltip reads just "Repeat".
    EXPECT_EQ(repeat(2).symbol, QStringLiteral("repeat.1"));
    EXPECT_EQ(repeat(2).tooltip, QStringLiteral("Repeating this track"));
    EXPECT_EQ(repeat(3).symbol, QStringLiteral("repeat"));
    EXPECT_EQ(repeat(3).tooltip, QStringLiteral("Repeat is on"));
    EXPECT_EQ(repeat(4).tooltip, QStringLiteral("Repeat"));
    EXPECT_TRUE(repeat(4).state);
    EXPECT_EQ(repeat(4).dotOpacity, 1);
    // An absent mode, 0 and 1 all read as off and dimmed.
    for (std::optional<int> off : {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
        EXPECT_FALSE(repeat(off).state);
        EXPECT_EQ(repeat(off).glyphOpacity, 0.48);
    }
    // Without a track everything is off.
    EXPECT_FALSE(ExtraButton::variant(QStringLiteral("shuffle"), std::nullopt, true)->state);
    EXPECT_FALSE(ExtraButton::variant(QStringLiteral("repeat"), std::nullopt, true)->state);

    t.isLiked = true;
    const auto liked = *ExtraButton::variant(QStringLiteral("like"), t, true);
    EXPECT_EQ(liked.symbol, QStringLiteral("heart.fill"));
    EXPECT_EQ(liked.tooltip, QStringLiteral("Remove from Favourites"));
    EXPECT_EQ(liked.dotOpacity, 0);
    // Not possible: a liked track keeps its full heart, the button is disabled.
    const auto cannot = *ExtraButton::variant(QStringLiteral("like"), t, false);
    EXPECT_EQ(cannot.symbol, QStringLiteral("heart.fill"));
    EXPECT_TRUE(cannot.disabled);
    EXPECT_EQ(cannot.tooltip, QStringLiteral("No player offers Favourite to other apps on Linux."));
    t.isLiked.reset();
    EXPECT_EQ(ExtraButton::variant(QStringLiteral("like"), t, true)->tooltip, QStringLiteral("Favourite"));
    EXPECT_EQ(ExtraButton::variant(QStringLiteral("like"), t, false)->symbol, QStringLiteral("heart"));

    const auto back = *ExtraButton::variant(QStringLiteral("back15"), t, true);
    EXPECT_EQ(back.symbol, QStringLiteral("gobackward.15"));
    EXPECT_EQ(back.tooltip, QStringLiteral("Back 15 seconds"));
    EXPECT_EQ(ExtraButton::variant(QStringLiteral("forward15"), t, true)->tooltip, QStringLiteral("Forward 15 seconds"));
    // "none" yields an empty optional, so the button draws nothing.
    EXPECT_FALSE(ExtraButton::variant(QStringLiteral("none"), t, true));
    // Names are matched case-sensitively, so "Shuffle" is not "shuffle".
    EXPECT_FALSE(ExtraButton::variant(QStringLiteral("Shuffle"), t, true));  // exact match only
}

TEST_F(MediaControls, TheExtraButtonTogglesSkipsAndDrawsNothingForNone)
{
    // Paused, so elapsed stays at 50 while the virtual clock moves and the skip below can be
    // checked exactly.
    model->nowPlaying().track = track(200, 50, false);
    // No button setting has been made in this test, and the button shows shuffle.
    show(view(ExtraButton{}), QSizeF(60, 60));
    ASSERT_TRUE(control(QStringLiteral("Shuffle")));
    EXPECT_EQ(tree->tooltipAt(control(QStringLiteral("Shuffle"))->rect.center()), QStringLiteral("Shuffle"));
    click(control(QStringLiteral("Shuffle"))->rect.center());
    // The click writes through to the model's track, which now holds shuffle mode 3.
    EXPECT_EQ(model->nowPlaying().track.peek()->shuffleMode, 3);
    // The tooltip reads the new mode once the tree has run its frames.
    time.advance(1);
    EXPECT_EQ(tree->tooltipAt(control(QStringLiteral("Shuffle"))->rect.center()), QStringLiteral("Shuffle is on"));

    // Changing the setting swaps the button in place within the same tree.
    defaults().set(settings::playerExtraButton, std::string("back15"));
    time.advance(0.5);
    // The control's name is capitalised differently from its tooltip, "Back 15 seconds".
    ASSERT_TRUE(control(QStringLiteral("Back 15 Seconds")));
    click(control(QStringLiteral("Back 15 Seconds"))->rect.center());
    // 50 − 15 = 35.
    EXPECT_DOUBLE_EQ(model->nowPlaying().track.peek()->elapsed, 35);

    // Favourites are not possible here: the heart is dimmed, disabled and does nothing.
    defaults().set(settings::playerExtraButton, std::string("like"));
    time.advance(0.5);
    // isLiked is unset, so the heart's control reads "Favourite" rather than the remove label.
    const auto heart = control(QStringLiteral("Favourite"));
    ASSERT_TRUE(heart);
    EXPECT_TRUE(heart->disabled);
    EXPECT_NEAR(heart->opacity, 0.4, 1e-9);

    // "sparkles" is not a known name, so like "none" it leaves nothing visible.
    for (const char *kind : {"none", "sparkles"}) {
        defaults().set(settings::playerExtraButton, std::string(kind));
        time.advance(0.5);
        for (const DrawnItem &i : drawnItems(*tree))
            EXPECT_FALSE(i.isVisible()) << kind;
    }
}

// ---- Output picker -------------------------------------------------------------------------------

TEST_F(MediaControls, ThePickerFallsBackWithoutADeviceAndTogglesTheVolumeRow)
{
    // No outputs are set up on the simulated service in this test.
    show(view(OutputPicker{}), QSizeF(60, 60));
    // No outputs at all: the speaker, "Output", an empty menu, and a working toggle.
    EXPECT_EQ(visibleSymbols(), std::vector<QString>{QStringLiteral("hifispeaker.fill")});
    const auto button = control(QStringLiteral("Output"));
    ASSERT_TRUE(button);
    EXPECT_EQ(tree->tooltipAt(button->rect.center()), QStringLiteral("Output"));
    std::optional<std::vector<MenuItem>> menu;
    // The connection object c keeps the handler attached until the end of the test.
    auto c = tree->contextMenuRequested.connect([&](const std::vector<MenuItem> &items, QPointF) { menu = items; });
    // A right press asks for the context menu, and the request is made even when the list is
    // empty.
    tree->handlePointer(PointerEvent::press(button->rect.center(), Qt::RightButton));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->empty());
    EXPECT_NEAR(button->opacity, 1, 1e-9);
    // A left click toggles the model's showsVolume flag.
    click(button->rect.center());
    EXPECT_TRUE(model->showsVolume.peek());
    time.advance(1);
    // A second later, a second click switches it back off.
    click(button->rect.center());
    EXPECT_FALSE(model->showsVolume.peek());
}

TEST_F(MediaControls, TheMenuMarksTheCurrentOutputAndAChoiceComesBackFromTheServer)
{
    // Each entry is a device id, name and transport, then its volume and mute flag. The second
    // name holds a newline and markup, to test how it is shown.
    audioDevices.systemSetOutputs({{{1, QStringLiteral("Speakers & Sub"), AudioTransport::builtin}, 0.5f, false},
                                   {{2, QStringLiteral("Headset\n<b>x</b>"), AudioTransport::bluetooth}, 0.3f, false}});
    audioDevices.systemSetDefault(1u);
    // Delivers the service's reports, so the model knows both outputs and the current one before
    // the view is built.
    time.flush();
    show(view(OutputPicker{}), QSizeF(60, 60));
    ASSERT_EQ(model->currentOutputID.peek(), 1u);
    const auto button = control(QStringLiteral("Output"));  // the symbol is no rule's: "Output"
    ASSERT_TRUE(button);
    EXPECT_EQ(tree->tooltipAt(button->rect.center()), QStringLiteral("Speakers & Sub"));

    // Built straight from the service, the model's output list and the current id, without the
    // tree.
    const auto items = OutputPicker::menu(audioDevices, model->outputs.peek(), model->currentOutputID.peek());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, QStringLiteral("Speakers & Sub"));
    EXPECT_EQ(items[0].symbol, QStringLiteral("checkmark"));
    // Entries other than the current one carry their output's own symbol instead of the check
    // mark.
    EXPECT_EQ(items[1].symbol, model->outputs.peek()[1].symbol);
    EXPECT_NE(items[1].symbol, QStringLiteral("checkmark"));
    // No current device: no check mark anywhere.
    for (const MenuItem &item : OutputPicker::menu(audioDevices, model->outputs.peek(), std::nullopt))
        EXPECT_NE(item.symbol, QStringLiteral("checkmark"));

    // The choice is one write; nothing moves until the server reports it.
    items[1].action();
    // Exactly one default write, for id 2, and the model still says 1: the menu action does not
    // set the model's current output itself.
    EXPECT_EQ(audioDevices.defaultWrites(), std::vector<uint32_t>{2});
    EXPECT_EQ(model->currentOutputID.peek(), 1u);
    int announced = 0;
    auto c = audioDevices.defaultOutputChanged.connect([&] { ++announced; });
    // Flushing delivers the service's announcement once, and only then does the model move to 2.
    time.flush();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(model->currentOutputID.peek(), 2u);
    time.advance(0.5);
    // The newline in the name became a space, and the markup is kept as literal text.
    EXPECT_EQ(tree->tooltipAt(button->rect.center()), QStringLiteral("Headset <b>x</b>"));
    // Choosing the current one writes again and announces nothing.
    OutputPicker::menu(audioDevices, model->outputs.peek(), model->currentOutputID.peek())[1].action();
    time.flush();
    // The second write is recorded, but the default did not change, so the announcement count
    // stays at one.
    EXPECT_EQ(audioDevices.defaultWrites().size(), 2u);
    EXPECT_EQ(announced, 1);
}

// ---- Volume slider -------------------------------------------------------------------------------

TEST_F(MediaControls, TheSliderSetsTheVolumeUnmutesAndGivesOneHapticPerEnd)
{
    // One muted output at volume 0.6.
    audioDevices.systemSetOutputs({{{1, QStringLiteral("Speakers"), AudioTransport::builtin}, 0.6f, true}});
    audioDevices.systemSetDefault(1u);
    // startAudio and the half second after it let the model take up the output's level and mute
    // state.
    model->startAudio();
    time.advance(0.5);
    show(view(VolumeSlider{}).frame(200, 28), QSizeF(220, 40));
    // Muted at 0.6: an empty bar and the slashed speaker.
    EXPECT_FLOAT_EQ(model->volumeLevel.peek(), 0.6f);
    // The first visible symbol is the slider's speaker.
    EXPECT_EQ(visibleSymbols().front(), QStringLiteral("speaker.slash.fill"));
    const auto bar = control(QStringLiteral("volume"));
    ASSERT_TRUE(bar);
    // A click at 40 % sets 0.4, clears the mute and ends the interaction on release.
    click(at(*bar, 0.4));
    EXPECT_NEAR(model->volumeLevel.peek(), 0.4, 1e-4);
    EXPECT_FALSE(model->isMuted.peek());
    EXPECT_FALSE(model->isInteracting.peek());
    time.advance(0.5);
    EXPECT_EQ(visibleSymbols().front(), QStringLiteral("speaker.fill"));

    // Beyond the right end: 1 with one haptic however long the pointer stays out there.
    const size_t before = patternsOf(*model).size();
    press(at(*bar, 0.5));
    EXPECT_TRUE(model->isInteracting.peek());
    // Two moves past the right end clamp the level at 1.
    moveTo(at(*bar, 1.2));
    moveTo(at(*bar, 1.5));
    EXPECT_FLOAT_EQ(model->volumeLevel.peek(), 1);
    moveTo(at(*bar, -0.3));
    moveTo(at(*bar, -0.6));
    EXPECT_FLOAT_EQ(model->volumeLevel.peek(), 0);
    release(at(*bar, -0.6));
    EXPECT_FALSE(model->isInteracting.peek());
    const auto patterns = patternsOf(*model);
    // Exactly two levelChange haptics over the drag: one on reaching 1 and one on reaching 0. The
    // repeated moves beyond each end add none.
    EXPECT_EQ(std::count(patterns.begin() + long(before), patterns.end(), HapticPattern::levelChange), 2);
    time.advance(0.5);
    // A level of 0 shows the slashed speaker without setting the mute flag.
    EXPECT_EQ(visibleSymbols().front(), QStringLiteral("speaker.slash.fill"));  // volume 0, not muted
    EXPECT_FALSE(model->isMuted.peek());
}

// ---- Scrubber ------------------------------------------------------------------------------------

TEST(ScrubberFormat, RoundsDownAndReadsHours)
{
    // Seconds are floored: 0.4 is 0:00, 224.6 is 3:44 and 3599.9 is 59:59.
    EXPECT_EQ(ScrubberView::format(0.4), QStringLiteral("0:00"));
    EXPECT_EQ(ScrubberView::format(225 - 0.4), QStringLiteral("3:44"));
    EXPECT_EQ(ScrubberView::format(3599.9), QStringLiteral("59:59"));
    EXPECT_EQ(ScrubberView::format(3600), QStringLiteral("1:00:00"));
    // 36249 s is 10 · 3600 + 4 · 60 + 9, shown as 10:04:09 once hours appear.
    EXPECT_EQ(ScrubberView::format(36249), QStringLiteral("10:04:09"));
    // Negative, NaN and infinite inputs all read 0:00.
    EXPECT_EQ(ScrubberView::format(-3), QStringLiteral("0:00"));
    EXPECT_EQ(ScrubberView::format(std::nan("")), QStringLiteral("0:00"));
    EXPECT_EQ(ScrubberView::format(INFINITY), QStringLiteral("0:00"));
    // The remaining time is duration minus position, 224.6 s, floored and shown with a minus.
    EXPECT_EQ(ScrubberView::remainingText(0.4, 225), QStringLiteral("-3:44"));
    // A position past the end clamps the remaining time to zero.
    EXPECT_EQ(ScrubberView::remainingText(230, 225), QStringLiteral("-0:00"));
    // A zero duration gives dashes instead of a time.
    EXPECT_EQ(ScrubberView::remainingText(12, 0), QStringLiteral("--:--"));
}

TEST(ScrubberFormat, LabelsAreAsWideAsTheWidestTextOfTheTrack)
{
    const Font &font = ScrubberView::labelFont();
    // labelFont returns the same object on every call.
    EXPECT_EQ(&font, &ScrubberView::labelFont());  // made once
    // The expected width is the text's advance rounded up plus one point, never below 28.
    auto widthOf = [&](const char *text) { return std::max(28.0, std::ceil(font.advance(QString::fromLatin1(text))) + 1); };
    // Sized for −3:45, the remaining time at position 0 of a 225 s track.
    EXPECT_DOUBLE_EQ(ScrubberView::labelWidth(10, 225), widthOf("-3:45"));
    EXPECT_DOUBLE_EQ(ScrubberView::labelWidth(10, 3723), widthOf("-1:02:03"));
    EXPECT_GT(ScrubberView::labelWidth(10, 3723), ScrubberView::labelWidth(10, 225));
    // A shown position beyond the duration widens it.
    EXPECT_DOUBLE_EQ(ScrubberView::labelWidth(3700, 100), widthOf("-1:01:40"));
}

TEST_F(MediaControls, TheScrubberShowsSeeksAndFollowsTheDrag)
{
    // A 200 s track at 0.4 s, playing.
    model->nowPlaying().track = track(200, 0.4);
    // The second argument false asks for no glass knob, and the third marks the row as shown.
    auto row = [&] { return view(ScrubberView{*model->nowPlaying().track.peek(), false, true}).frame(300, 16); };
    show(row(), QSizeF(320, 30));
    auto texts = visibleTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], QStringLiteral("0:00"));
    // 200 − 0.4 = 199.6 s, floored to 3:19.
    EXPECT_EQ(texts[1], QStringLiteral("-3:19"));
    const auto bar = control(QStringLiteral("scrubber"));
    ASSERT_TRUE(bar);

    // Dragging to the middle of a 200 s track shows 1:40 and -1:40 while held.
    press(at(*bar, 0.1));
    EXPECT_TRUE(model->isInteracting.peek());
    moveTo(at(*bar, 0.5));
    texts = visibleTexts();
    // 50 % of 200 s is 100 s: 1:40 elapsed and 1:40 remaining.
    EXPECT_EQ(texts[0], QStringLiteral("1:40"));
    EXPECT_EQ(texts[1], QStringLiteral("-1:40"));
    // Off the right end: pinned at the end; the seek goes to the last shown position.
    moveTo(at(*bar, 1.4));
    // The seek ignores the release point at 20 %. The last position shown while dragging wins,
    // pinned at 200 s by the move to 140 %.
    release(at(*bar, 0.2));
    EXPECT_DOUBLE_EQ(model->nowPlaying().track.peek()->elapsed, 200);
    EXPECT_FALSE(model->isInteracting.peek());

    // A click without movement at 30 % seeks to 30 %.
    tree->setRoot(row().environment(islandModel, model.get()));
    time.advance(0.01);
    click(at(*bar, 0.3));
    // 30 % of 200 s is 60 s.
    EXPECT_NEAR(model->nowPlaying().track.peek()->elapsed, 60, 1e-6);
}

TEST_F(MediaControls, WithoutADurationTheScrubberReadsDashesAndNeverSeeks)
{
    // A track with zero duration, paused at 12 s.
    model->nowPlaying().track = track(0, 12, false);
    show(view(ScrubberView{*model->nowPlaying().track.peek(), false, true}).frame(300, 16), QSizeF(320, 30));
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{QStringLiteral("0:12"), QStringLiteral("--:--")}));
    // Set beforehand, to check that the click still clears it though no seek happens.
    model->isInteracting = true;
    const auto bar = control(QStringLiteral("scrubber"));
    ASSERT_TRUE(bar);
    click(at(*bar, 0.5));
    // Without a duration, the click leaves the position at 12.
    EXPECT_DOUBLE_EQ(model->nowPlaying().track.peek()->elapsed, 12);
    EXPECT_FALSE(model->isInteracting.peek());
}

TEST_F(MediaControls, TheScrubberWakesTwiceASecondOnlyWhileShownAndPlaying)
{
    model->nowPlaying().track = track(200, 10, true);
    show(view(ScrubberView{*model->nowPlaying().track.peek(), false, true}).frame(300, 16), QSizeF(320, 30));
    uint64_t before = tree->evaluationCount();
    time.advance(2);
    // At least three evaluations in 2 s show the row waking about twice a second while playing.
    EXPECT_GE(tree->evaluationCount() - before, 3u);
    // 10 s plus the 2 s played reads 0:12.
    EXPECT_EQ(visibleTexts()[0], QStringLiteral("0:12"));

    // Hidden row, or a paused track: once an hour.
    for (bool visible : {false, true}) {
        Track t = track(200, 10, visible ? false : true);
        show(view(ScrubberView{t, false, visible}).frame(300, 16), QSizeF(320, 30));
        before = tree->evaluationCount();
        time.advance(60);
        // No evaluation over a whole minute.
        EXPECT_EQ(tree->evaluationCount(), before) << visible;
    }
}

TEST_F(MediaControls, TheGlassKnobShowsOnlyWhenAskedAndWhileActive)
{
    // Paused at 100 of 200 s, so the progress ends at 50 % of the bar.
    model->nowPlaying().track = track(200, 100, false);
    show(view(ScrubberView{*model->nowPlaying().track.peek(), false, true}).frame(300, 16), QSizeF(320, 30));
    EXPECT_TRUE(test::allOfKind(tree->root(), "Shadow").empty());
    show(view(ScrubberView{*model->nowPlaying().track.peek(), true, true}).frame(300, 16), QSizeF(320, 30));
    // The knob brings exactly one Shadow node.
    ASSERT_EQ(test::allOfKind(tree->root(), "Shadow").size(), 1u);
    const auto bar = control(QStringLiteral("scrubber"));
    ASSERT_TRUE(bar);
    const QImage resting = tree->render(1);
    // The pointer hovers at 70 %, but the knob is checked at the end of the progress, 50 %.
    moveTo(at(*bar, 0.7));  // hovered: the large knob at the progress' end
    time.advance(1);
    const QImage hovered = tree->render(1);
    const QPoint knobCentre(int(at(*bar, 0.5).x()), int(bar->rect.center().y()));
    // One pixel row inside the bar's top edge. It is almost clear at rest and almost opaque once
    // the enlarged knob covers it.
    EXPECT_LT(qAlpha(resting.pixel(knobCentre.x(), int(bar->rect.top()) + 1)), 30);
    EXPECT_GT(qAlpha(hovered.pixel(knobCentre.x(), int(bar->rect.top()) + 1)), 200);
}
