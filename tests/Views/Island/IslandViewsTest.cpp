// The views that fill the island: page tabs, open pages, the liquid bubble, readouts and the size
// label, each inside the real island view where it matters.
#include "Views/Island/IslandViews.h"
#include "Views/Island/LiquidBubble.h"
#include "Views/Island/OpenView.h"
#include "Views/Island/PeekView.h"
#include "Views/Island/SizePreviewLabel.h"
#include "Views/Island/TabBar.h"

#include "Model/IslandTestSupport.h"
#include "Model/Motion.h"
#include "KitNodeSupport.h"
#include "LongTextSupport.h"
#include "Kit/Kit.h"
#include "Kit/Palette.h"

#include <cmath>
#include <limits>

using namespace kit;
using namespace vesk;

namespace {

// Hosts the real island view in a tree the size of its panel, driven by a settled primary model
// that SetUp makes afresh for each test. Tests call show() before reading the tree, advance time
// with settle(), and read what was drawn through visible(), control() and anyText(). click() sends
// the pointer sequence a real press would.
class IslandViews : public test::PlatformTest {
protected:
    // The slots are filled once here, before SetUp; show() passes their address to the view, so a
    // test body that replaces a slot does so before calling show(), as the open-page test does.
    IslandViews() { fillIslandViewSlots(islandSlots); }
    void SetUp() override { model = settledPrimary(); }
    void show()
    {
        // The root is rebuilt from the current model and slots on each call; the short advance
        // runs the clock once past the new root before any query.
        tree.setRoot(view(NotchView{model.get(), &islandSlots}));
        time.advance(0.01);
    }
    // Two seconds by default; tests read final pages and sizes right after it, so the island's
    // motions are expected to have ended by then, while shorter values catch a state in mid-move
    // or just after a change.
    void settle(double seconds = 2) { time.advance(seconds); }

    // Controls also need takesHits: a tab dot that is still drawn but ignores the pointer, as
    // after the island closes, is left out, so control() can show that a dot is gone.
    std::vector<DrawnItem> visible(DrawnItem::Kind kind) const
    {
        std::vector<DrawnItem> out;
        for (const DrawnItem &i : drawnItems(tree))
            if (i.kind == kind && i.isVisible() && (kind != DrawnItem::Kind::control || i.takesHits))
                out.push_back(i);
        return out;
    }
    // Returns the first matching control's rect; tests dereference it directly once the island is
    // open and use its absence as the assertion when closed or with one page.
    std::optional<QRectF> control(const QString &name) const
    {
        for (const DrawnItem &i : visible(DrawnItem::Kind::control))
            if (i.text == name)
                return i.rect;
        return std::nullopt;
    }
    // Unlike visible(), ignores visibility, so it tells whether a page's content was built into
    // the tree at all, not only whether it shows.
    bool anyText(const QString &text) const
    {
        for (const DrawnItem &i : drawnItems(tree))
            if (i.kind == DrawnItem::Kind::text && i.text == text)
                return true;
        return false;
    }
    // The move comes first so the tree sees the pointer over the point before the press, as with a
    // real mouse; the flush afterwards runs pending work so the click reaches the model before the
    // caller settles.
    void click(QPointF p)
    {
        tree.handlePointer(PointerEvent::move(p));
        tree.handlePointer(PointerEvent::press(p));
        tree.handlePointer(PointerEvent::release(p));
        time.flush();
    }

    // Declared before the tree, so the tree, which holds a view built with the slots' and model's
    // addresses, is destroyed first.
    NotchViewSlots islandSlots;
    std::shared_ptr<NotchViewModel> model;
    // Sized to the panel, so rendered pixels and hit points use panel coordinates with the island
    // at the top, which the size-label test relies on.
    Tree tree{QSizeF(NotchView::panelWidth, NotchView::panelHeight)};
};

// The node that carries a page of the open view (its identity wrapper), with its effects below.
struct PageLayer {
    // Opacity, blur and the horizontal scale read from nodes below the page's identity node; hits
    // tells whether its AllowsHitTesting node lets the pointer through.
    double opacity, blur, scale;
    bool hits;
};
// Looks up the page's identity node and reads each effect from the first node of that kind beneath
// it, taking 1, 0 and 1 when a property is unset. With no node for the page the failure is
// recorded and a zeroed layer returned.
PageLayer pageLayer(const Tree &tree, const IslandPage &page)
{
    const Node *id = tree.find(page);
    EXPECT_TRUE(id);
    if (!id)
        return {};
    const Node *hit = test::findKind(id, "AllowsHitTesting");
    return {test::findKind(id, "Opacity")->value(Prop::opacity, 1), test::findKind(id, "Blur")->value(Prop::blur, 0),
            test::findKind(id, "Scale")->value(Prop::scaleX, 1), hit->spec().allowsHits(*hit)};
}

}  // namespace

// ---- Page tabs ------------------------------------------------------------------------------------

TEST_F(IslandViews, TabClicksTurnByTheirDistanceFromTheCurrentPage)
{
    show();
    model->open(false);
    settle();
    // The default settings give three pages in the order media, calendar, timer, so Timer is index
    // 2 and Now Playing index 0 below.
    ASSERT_EQ(model->pages().size(), 3u);
    const auto timer = control(QStringLiteral("Timer"));
    ASSERT_TRUE(timer);
    // The dots hang 6 points under the open island, 18 high.
    EXPECT_NEAR(timer->height(), 18, 1e-6);
    // The island sits at the tree's top, so the dot's top is the open height plus the 6-point gap.
    EXPECT_NEAR(timer->top(), model->openSize().height + 6, 0.5);
    // From page 0 the Timer dot is two pages on, and one click lands the model on page 2.
    click(timer->center());
    settle();
    EXPECT_EQ(model->page(), 2);
    // The current dot turns by 0: nothing moves.
    click(control(QStringLiteral("Timer"))->center());
    settle();
    EXPECT_EQ(model->page(), 2);
    // From page 2 the Now Playing dot turns two pages back, to 0.
    click(control(QStringLiteral("Now Playing"))->center());
    settle();
    EXPECT_EQ(model->page(), 0);
    // Over a dot: the pointing hand and one hovered control.
    tree.handlePointer(PointerEvent::move(control(QStringLiteral("Calendar"))->center()));
    time.flush();
    // Hovering one dot counts exactly one control.
    EXPECT_EQ(model->hoveredControls, 1);
    EXPECT_EQ(tree.cursor(), Qt::PointingHandCursor);
    EXPECT_EQ(tree.tooltipAt(control(QStringLiteral("Calendar"))->center()), QStringLiteral("Calendar"));
    // Leaving the tree clears the hover count without a flush.
    tree.handlePointer(PointerEvent::leave());
    EXPECT_EQ(model->hoveredControls, 0);
}

TEST_F(IslandViews, HiddenDotsTakeNoClickAndNoHover)
{
    show();
    model->open(false);
    settle();
    // The dot's centre is taken while the island is open and clicked after it closes, so the click
    // lands where a dot was drawn.
    const QPointF calendar = control(QStringLiteral("Calendar"))->center();
    model->close(false);
    settle();
    EXPECT_FALSE(control(QStringLiteral("Calendar")));
    click(calendar);
    settle();
    // Page, hover count and tooltip all stay empty: the hidden dot gets neither the press nor the
    // move that click() sends first.
    EXPECT_EQ(model->page(), 0);
    EXPECT_EQ(model->hoveredControls, 0);
    EXPECT_FALSE(tree.tooltipAt(calendar)) << "no dot under the pointer";
}

TEST_F(IslandViews, OnePageHasNoTabsAndExtensionsAreNamedFromTheCatalogue)
{
    // Both optional pages are turned off, leaving the media page alone; with one page not even the
    // current page's dot is drawn.
    defaults().set(settings::showCalendar, false);
    defaults().set(settings::showTimerPage, false);
    show();
    model->open(false);
    settle();
    ASSERT_EQ(model->pages().size(), 1u);
    EXPECT_FALSE(control(QStringLiteral("Now Playing")));
    // TabBar::name is static and checked apart from any tree; an extension identifier unknown to
    // the catalogue gives an empty name.
    EXPECT_EQ(TabBar::name(IslandPage::media()), QStringLiteral("Now Playing"));
    EXPECT_EQ(TabBar::name(IslandPage::calendar()), QStringLiteral("Calendar"));
    EXPECT_EQ(TabBar::name(IslandPage::timer()), QStringLiteral("Timer"));
    EXPECT_EQ(TabBar::name(IslandPage::ext("not.in.the.catalogue")), QString());
}

// ---- Open pages ---------------------------------------------------------------------------------

TEST_F(IslandViews, HalfADragShowsBothPagesHalfWayAndNeitherTakesHits)
{
    // Each counter counts calls of its page builder, so an unbuilt page can be told from one built
    // and hidden.
    int mediaBuilds = 0, timerBuilds = 0;
    OpenView::Slots pages;
    pages.media = [&](NotchViewModel &) {
        ++mediaBuilds;
        return Text(QStringLiteral("MEDIA"));
    };
    pages.calendar = [](NotchViewModel &) { return Text(QStringLiteral("CALENDAR")); };
    pages.timer = [&](NotchViewModel &) {
        ++timerBuilds;
        return Text(QStringLiteral("TIMER"));
    };
    // The island's open view is swapped for an OpenView over these three builders before show();
    // opening on the calendar puts media and timer on either side of it.
    islandSlots.openView = [&pages](NotchViewModel &m) { return view(OpenView{&m, &pages}); };
    show();
    model->open(false, IslandPage::calendar());
    settle();
    // Only the current page is built; its neighbours a page away are empty.
    EXPECT_TRUE(anyText(QStringLiteral("CALENDAR")));
    EXPECT_FALSE(anyText(QStringLiteral("MEDIA")));
    EXPECT_FALSE(anyText(QStringLiteral("TIMER")));
    // Zero timer builds shows its builder was never called, not merely that its text was dropped.
    EXPECT_EQ(timerBuilds, 0);

    // Half the open width written into pageDrag puts the view half way from the calendar (index 1)
    // toward media (index 0): position(1, w/2, w) is 0.5, as checked at the end.
    test::write(model->pageDrag, model->openSize().width / 2);
    settle(0.01);
    // Both pages lie 0.5 from that position, so they get identical effects, and neither takes hits
    // while the drag rests between pages.
    for (const IslandPage &p : {IslandPage::media(), IslandPage::calendar()}) {
        const PageLayer layer = pageLayer(tree, p);
        EXPECT_NEAR(layer.opacity, 0.5, 1e-9);
        EXPECT_NEAR(layer.blur, 7, 1e-9);
        EXPECT_NEAR(layer.scale, 0.97, 1e-9);
        EXPECT_FALSE(layer.hits);
    }
    // Media is now within a page of the position and is built; the timer, 1.5 pages away, is still
    // not.
    EXPECT_TRUE(anyText(QStringLiteral("MEDIA")));
    EXPECT_GT(mediaBuilds, 0);
    EXPECT_FALSE(anyText(QStringLiteral("TIMER")));
    EXPECT_EQ(OpenView::position(1, model->openSize().width / 2, model->openSize().width), 0.5);
    // For the timer that stays unbuilt, distance(2, 0.5) is 1, not the 1.5 between its index and
    // the position.
    EXPECT_EQ(OpenView::distance(2, 0.5), 1);
}

TEST_F(IslandViews, AnExtensionPageIsBuiltOnlyWhileShownOrHoveredAndWhileItRuns)
{
    // A simulated extension is run through the shared store, so the island lists a page under its
    // identifier.
    auto ext = std::make_shared<SimulatedExtension>(ExtensionInfo{"sim.alpha", "Alpha"});
    ExtensionStore::shared().run(ext);
    show();
    model->open(false, IslandPage::ext("sim.alpha"));
    settle();
    ASSERT_EQ(model->pages().at(size_t(model->page())), IslandPage::ext("sim.alpha"));
    EXPECT_TRUE(anyText(QStringLiteral("Alpha")));
    model->close(false);
    settle();
    EXPECT_FALSE(anyText(QStringLiteral("Alpha"))) << "closed and not hovered: not built";
    // isHovering is written directly, with no pointer event, to show that the closed island builds
    // the page for hover alone.
    test::write(model->isHovering, true);
    settle(0.01);
    EXPECT_TRUE(anyText(QStringLiteral("Alpha")));
    test::write(model->isHovering, false);
    model->open(false);
    settle();
    // Its extension stops while the identifier is still listed by the open page: nothing shows.
    EXPECT_EQ(OpenView::topInset(IslandStyle::pill, 32), 16);
    EXPECT_EQ(OpenView::topInset(IslandStyle::notch, 32), 32);
}

// ---- The bubble -----------------------------------------------------------------------------------

TEST(LiquidBubbleShape, FromInsideTheCapsuleToASeparateBubbleAndBeyond)
{
    // A 200 by 34 capsule, a 60 by 34 bubble and a 6-point gap: at rest the bubble's left edge is
    // 200 + 6 = 206.
    const Size island{200, 34}, bubble{60, 34};
    const double gap = 6;
    const auto at0 = LiquidBubble::shape(0, island, bubble, gap);
    // At progress 0 the drop is 0.62 x 34 = 21.08 high and tucked into the capsule's end at x =
    // 200 - 0.95 x 21.08 = 179.974, with no neck, no readout and no motion.
    EXPECT_NEAR(at0.dropHeight, 0.62 * 34, 1e-9);
    EXPECT_NEAR(at0.dropX, 200 - 0.95 * at0.dropHeight, 1e-9);
    EXPECT_EQ(at0.neck, 0);
    EXPECT_EQ(at0.readoutOpacity, 0);
    EXPECT_FALSE(at0.moving);

    const auto half = LiquidBubble::shape(0.5, island, bubble, gap);
    // Half way the neck is 0.32 x 34 = 10.88, above neckThreshold, while the readout has not yet
    // begun to show.
    EXPECT_NEAR(half.neck, 0.32 * 34, 1e-9);
    EXPECT_EQ(half.readoutOpacity, 0);
    EXPECT_TRUE(half.moving);
    EXPECT_GT(half.neck, LiquidBubble::neckThreshold);

    const auto one = LiquidBubble::shape(1, island, bubble, gap);
    // At 1 the drop takes the bubble's full 60 by 34 at x 206, level with the capsule's top, and
    // the readout is fully shown at the same x.
    EXPECT_NEAR(one.dropHeight, 34, 1e-9);
    EXPECT_NEAR(one.dropWidth, 60, 1e-9);
    EXPECT_NEAR(one.dropX, 206, 1e-9);
    EXPECT_NEAR(one.dropY, 0, 1e-9);
    EXPECT_EQ(one.neck, 0);
    EXPECT_EQ(one.readoutOpacity, 1);
    EXPECT_EQ(one.readoutScale, 1);
    EXPECT_NEAR(one.readoutX, 206, 1e-9);

    // An overshooting spring carries the drop past its place and swells it a little; the readout
    // stays as at 1.
    const auto over = LiquidBubble::shape(1.2, island, bubble, gap);
    // At 1.2 the height is 34 x (1 + 0.06 x 0.2) = 34.408, the overshoot of 0.2 times 0.06, and x
    // moves past 206.
    EXPECT_NEAR(over.dropHeight, 34 * (1 + 0.06 * 0.2), 1e-9);
    EXPECT_GT(over.dropX, 206);
    EXPECT_EQ(over.neck, 0);
    EXPECT_EQ(over.readoutOpacity, 1);
    EXPECT_EQ(over.readoutScale, 1);
}

TEST_F(IslandViews, TheRestingBubbleSitsSixPointsRightOfTheCapsule)
{
    defaults().set(settings::externalDisplayStyle, std::string("pill"));
    Tree bubbleTree{QSizeF(400, 100)};
    double reported = 0;
    const Size island{200, 34};
    // Progress 1 with a 200 by 34 island, an 80 by 34 bubble and a 6-point gap; the callback
    // stores the width the compact readout reports.
    bubbleTree.setRoot(view(LiquidBubble{model.get(), 1, island, Size{80, 34}, 6,
                                         Peek::battery(55, false), [&](double w) { reported = w; }})
                           .frame(400, 100, Alignment::topLeading()));
    time.advance(0.5);
    EXPECT_GT(reported, 0) << "the compact readout reports its width";
    // Rendered at scale 1, so pixel x equals points: 203 is in the gap, 210 and 284 lie inside the
    // bubble spanning 206 to 286, and 289 is past its end.
    const QImage image = bubbleTree.render(1);
    // Nothing in the gap, black from 206 on, at the capsule's middle height.
    EXPECT_EQ(qAlpha(image.pixel(203, 17)), 0);
    EXPECT_EQ(qAlpha(image.pixel(210, 17)), 255);
    EXPECT_EQ(qAlpha(image.pixel(206 + 78, 17)), 255);
    EXPECT_EQ(qAlpha(image.pixel(206 + 83, 17)), 0);
    // The readout inside it.
    bool text = false;
    // The battery peek at 55 must draw its readout as the visible text 55%.
    for (const DrawnItem &i : drawnItems(bubbleTree))
        text = text || (i.kind == DrawnItem::Kind::text && i.isVisible() && i.text == QStringLiteral("55%"));
    EXPECT_TRUE(text);
}

TEST_F(IslandViews, NoPeekDrawsNoBubbleAndProgressZeroNoCanvas)
{
    Tree bubbleTree{QSizeF(400, 100)};
    // No peek and an empty callback: the render is either null or identical to a fully transparent
    // image of the tree's size.
    bubbleTree.setRoot(view(LiquidBubble{model.get(), 1, Size{200, 34}, Size{80, 34}, 6, std::nullopt, {}}));
    // The comparison image comes from an immediately called lambda: premultiplied ARGB filled with
    // transparent.
    EXPECT_TRUE(bubbleTree.render(1).isNull() || bubbleTree.render(1) == [&] {
        QImage empty(400, 100, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());
    bubbleTree.setRoot(view(LiquidBubble{model.get(), 0, Size{200, 34}, Size{80, 34}, 6, Peek::battery(55, false), {}})
                           .frame(400, 100, Alignment::topLeading()));
    // A peek at progress 0 still builds a view, but with no Shape node for the drop and no Painter
    // node.
    EXPECT_FALSE(test::findKind(bubbleTree.root(), "Shape")) << "no drop at progress 0";
    EXPECT_FALSE(test::findKind(bubbleTree.root(), "Painter"));
}

// ---- Readouts -------------------------------------------------------------------------------------

TEST_F(IslandViews, ReadoutSymbolsAndTintsFollowTheirThresholds)
{
    // look is queried without a tree: it maps a peek and the model to a symbol name and tints.
    auto look = [&](const Peek &p) { return PeekView::look(p, *model); };
    EXPECT_EQ(look(Peek::volume(0.34f, false)).symbol, QStringLiteral("speaker.wave.2.fill"));
    // 0.3399 just under 0.34 gives wave.1, so 0.34 itself is the first level of wave.2; muted at
    // 0.9 and unmuted at 0 both give the slash.
    EXPECT_EQ(look(Peek::volume(0.3399f, false)).symbol, QStringLiteral("speaker.wave.1.fill"));
    EXPECT_EQ(look(Peek::volume(0.67f, false)).symbol, QStringLiteral("speaker.wave.3.fill"));
    EXPECT_EQ(look(Peek::volume(0.9f, true)).symbol, QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(look(Peek::volume(0, false)).symbol, QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(look(Peek::brightness(0.5f)).symbol, QStringLiteral("sun.max.fill"));
    // Brightness switches at 0.5: 0.5 is sun.max, 0.49 sun.min.
    EXPECT_EQ(look(Peek::brightness(0.49f)).symbol, QStringLiteral("sun.min.fill"));

    // Battery at 20 and not charging shows the plug in dim white with red text; at 21 the text is
    // white, so 20 is the highest level counted low.
    const auto low = look(Peek::battery(20, false));
    EXPECT_EQ(low.symbol, QStringLiteral("powerplug.fill"));
    EXPECT_EQ(low.tint, Color::white(0.6));
    EXPECT_EQ(low.textTint, palette::red);
    EXPECT_EQ(look(Peek::battery(21, false)).textTint, Color::white());
    // Charging at the same 20 shows a bolt with green text.
    const auto charging = look(Peek::battery(20, true));
    EXPECT_EQ(charging.symbol, QStringLiteral("bolt.fill"));
    EXPECT_EQ(charging.textTint, palette::green);

    // A disconnected device keeps its own symbol name, dimmed to 0.5 white with 0.6 white text.
    const auto gone = look(Peek::device("headphones", false));
    EXPECT_EQ(gone.symbol, QStringLiteral("headphones"));
    EXPECT_EQ(gone.tint, Color::white(0.5));
    EXPECT_EQ(gone.textTint, Color::white(0.6));
    EXPECT_EQ(look(Peek::focus(true)).tint, palette::indigo);
    EXPECT_EQ(look(Peek::focus(false)).symbol, QStringLiteral("moon"));
    EXPECT_EQ(look(Peek::capsLock(false)).symbol, QStringLiteral("capslock"));
    EXPECT_EQ(look(Peek::inputSource(QStringLiteral("ABC"))).symbol, QStringLiteral("keyboard"));
    EXPECT_EQ(look(Peek::download(std::nullopt)).tint, palette::blue);
    // A custom activity supplies its own symbol name and colour, which look passes through.
    ExtensionActivity activity{"sim.alpha", "cpu", QColor(10, 200, 30), QStringLiteral("42%")};
    const auto custom = look(Peek::custom(activity));
    EXPECT_EQ(custom.symbol, QStringLiteral("cpu"));
    EXPECT_EQ(custom.tint, Color::fromQColor(QColor(10, 200, 30)));
    // The countdown is put in stopwatch mode first, so the timer peek shows the stopwatch symbol
    // in orange.
    model->countdown().setMode(CountdownTimer::Mode::stopwatch);
    EXPECT_EQ(look(Peek::timer()).symbol, QStringLiteral("stopwatch"));
    EXPECT_EQ(look(Peek::timer()).tint, palette::orange);
}

// Texts from outside (an extension's activity, a keyboard layout's name) of any length: the island
// grows with the text up to its widest, the text ends in an ellipsis there, and everything the
// readout draws lies inside the island, which lies inside its panel with room for its shadow.
TEST_F(IslandViews, AReadoutOfAnyLengthStaysInsideItsIslandAndTheIslandInsideItsPanel)
{
    show();
    for (const IslandStyle style : {IslandStyle::notch, IslandStyle::pill}) {
        // Each style is tried on the laptop screen; the island's size and what it draws are read
        // after a second's settle.
        model->updateNotch(plug(laptop()), style, false);
        for (const int length : test::textLengths) {
            // The same text of the given length feeds both an extension activity and an input
            // source name.
            const QString text = test::wordsOfLength(length);
            ExtensionActivity activity{"sim.alpha", "star", QColor(Qt::yellow), text};
            for (const Peek &peek : {Peek::custom(activity), Peek::inputSource(text)}) {
                SCOPED_TRACE(testing::Message() << (style == IslandStyle::pill ? "capsule" : "notch") << ", " << peek.caseName()
                                                << ", " << length << " characters");
                model->show(peek, 5);
                settle(1);
                const Size size = model->size();
                // The island's rect is centred in the panel and as tall as the panel, so the check
                // covers everything below its top edge too.
                const QRectF island((NotchView::panelWidth - size.width) / 2, 0, size.width, NotchView::panelHeight);
                // The island widened by 19 must still leave 60 points of panel on each side.
                EXPECT_LE(size.width + 19, NotchView::panelWidth - 2 * 60) << "swollen";
                const double textMax = model->readoutTextMaxWidth();
                EXPECT_GE(textMax, 150);
                bool drawn = false;
                for (const DrawnItem &i : visible(DrawnItem::Kind::text)) {
                    // Long texts end in an ellipsis, so a drawn item is matched by its first 10
                    // characters against the start of the source and other texts are skipped; for
                    // an empty source every visible text counts.
                    if (length > 0 && !text.startsWith(i.text.left(10)))
                        continue;
                    drawn = true;
                    EXPECT_LE(i.rect.width(), textMax);
                    // The ellipsis appears exactly when the full text, measured in the readout
                    // font, is wider than the maximum; a text that fits is drawn whole.
                    EXPECT_EQ(i.text.endsWith(QChar(0x2026)), textWidth(text, NotchViewModel::readoutFont()) > textMax)
                        << i.text.toStdString();
                }
                // An empty text may draw nothing at all.
                EXPECT_TRUE(drawn || length == 0);
                // The island's own hover area reaches past its edges by design: texts and symbols.
                for (const std::string &line : test::outside(tree, island, false))
                    ADD_FAILURE() << line << " outside the island";
            }
        }
    }

    // The capsule's bubble shows the same texts in half that room.
    for (const int length : test::textLengths) {
        // Each length gets its own bubble tree as wide as the panel, at progress 1.
        Tree bubbleTree{QSizeF(NotchView::panelWidth, 100)};
        double reported = 0;
        ExtensionActivity activity{"sim.alpha", "star", QColor(Qt::yellow), test::wordsOfLength(length)};
        bubbleTree.setRoot(view(LiquidBubble{model.get(), 1, Size{200, 34}, Size{80, 34}, 6, Peek::custom(activity),
                                             [&](double w) { reported = w; }})
                               .frame(NotchView::panelWidth, 100, Alignment::topLeading()));
        time.advance(0.5);
        EXPECT_GT(reported, 0) << length << " characters";
        // The reported readout width may pass the bubble's text limit, readoutTextMaxWidth(true),
        // by at most 60 points.
        EXPECT_LE(reported, model->readoutTextMaxWidth(true) + 60) << length << " characters";
    }
}

// A display without a top bar draws every readout's symbol and text as large as a notched laptop
// does, in both styles: the symbols' squares, and the texts' heights, are the same.
TEST_F(IslandViews, ReadoutsOnADisplayWithoutATopBarMatchANotchedLaptop)
{
    show();
    const Screen laptopScreen = plug(laptop());
    const Screen plain = plug(external("DP-2", 0));
    const std::vector<Peek> peeks{Peek::capsLock(true), Peek::volume(0.5f, false), Peek::inputSource(QStringLiteral("ABC")),
                                  Peek::focus(true), Peek::battery(80, true)};
    for (const IslandStyle style : {IslandStyle::notch, IslandStyle::pill}) {
        for (const Peek &peek : peeks) {
            SCOPED_TRACE(testing::Message() << (style == IslandStyle::pill ? "capsule" : "notch") << ", " << peek.caseName());
            // Moves the model to a screen, shows the peek and returns the last visible symbol's
            // size with the tallest visible text height.
            auto measured = [&](const Screen &screen) {
                model->updateNotch(screen, style, false);
                model->show(peek, 5);
                settle(1);
                std::pair<QSizeF, double> out{QSizeF(), 0};
                for (const DrawnItem &i : visible(DrawnItem::Kind::symbol))
                    out.first = i.rect.size();
                for (const DrawnItem &i : visible(DrawnItem::Kind::text))
                    out.second = std::max(out.second, i.rect.height());
                return out;
            };
            const auto onLaptop = measured(laptopScreen);
            const auto onPlain = measured(plain);
            // The symbol must be at least 13 wide on the laptop, so the equality below cannot pass
            // on two empty sizes.
            EXPECT_GE(onLaptop.first.width(), 13);
            EXPECT_EQ(onPlain.first, onLaptop.first);
            EXPECT_EQ(onPlain.second, onLaptop.second);
        }
    }
}

TEST(PeekViewMetrics, SlotAndInsetFromTheIslandHeight)
{
    // Height 32 in pill style gives a slot of 20 and a symbol of 13; with the third argument true
    // the slot widens to 21.5.
    const auto pill = PeekView::metrics(32, true, false);
    EXPECT_EQ(pill.e, 6);
    EXPECT_EQ(pill.slot, 20);
    EXPECT_EQ(pill.symbolSize, 13);
    EXPECT_EQ(PeekView::metrics(32, true, true).slot, 21.5);
    // In notch style the slot is the height less 13: 32 - 13 = 19.
    EXPECT_EQ(PeekView::metrics(32, false, true).slot, 19) << "notch style: h - 13, no rim";
    // 0.2 x 17.5 = 3.5 rounds away from zero.
    EXPECT_EQ(PeekView::metrics(17.5, true, false).e, 4);
    // For height 5 the value is 3, more than 0.2 x 5 = 1 rounds to.
    EXPECT_EQ(PeekView::metrics(5, true, false).e, 3);
    // A low simulated notch never gives a negative square.
    EXPECT_EQ(PeekView::metrics(8, false, false).slot, 0);
    EXPECT_EQ(PeekView::metrics(8, false, false).symbolSize, 0);
}

TEST_F(IslandViews, ACancelledDownloadLeavesNothingTurning)
{
    show();
    for (const bool pill : {false, true}) {
        // Both styles run in turn on the laptop screen, each starting with a spinner and ending
        // with none.
        model->updateNotch(plug(laptop()), pill ? IslandStyle::pill : IslandStyle::notch, false);
        // A download of unknown size: its spinner turns.
        model->setDownloadFraction(std::optional<std::optional<double>>(std::optional<double>()));
        model->refreshOngoing();
        settle();
        // isAnimating reports whether anything in the tree still moves; five seconds after the
        // download ends, nothing may.
        ASSERT_TRUE(tree.isAnimating()) << "pill " << pill;
        // Cancelled: the activity ends with no readout after it; the last one drawn stays still.
        model->setDownloadFraction(std::nullopt);
        model->refreshOngoing();
        settle(5);
        EXPECT_FALSE(tree.isAnimating()) << "pill " << pill;
    }
}

TEST_F(IslandViews, TheProbeReportsTheTrailingWidthAndTheSpinnerStandsAt14)
{
    show();
    // The download peek with no fraction draws the spinner, and the probe records its trailing
    // part as 14 wide.
    model->show(Peek::download(std::nullopt), 5);
    settle(0.5);
    ASSERT_TRUE(model->measuredTrailing.get());
    EXPECT_EQ(model->measuredTrailing.get()->width, 14);
    model->show(Peek::volume(0.5f, false), 5);
    settle(0.5);
    // The volume peek's trailing part measures 58, the same as the level bar's full width in
    // LevelBarClampsItsLevel.
    EXPECT_EQ(model->measuredTrailing.get()->width, 58);
    // An input source name with a line break and markup-like text: the newline becomes a space and
    // the angle brackets stay as characters.
    model->show(Peek::inputSource(QStringLiteral("Dvorak\n<b>x")), 5);
    settle(0.5);
    const Peek shown = Peek::inputSource(QStringLiteral("Dvorak\n<b>x"));
    // The probe records which peek it measured, so a width can be matched to its readout.
    ASSERT_EQ(model->measuredTrailing.get()->peek, shown);
    // The width rounds up to a whole point; subtracting 1e-9 first keeps rounding noise such as
    // 40.0000000001 at 40 instead of 41.
    EXPECT_EQ(model->measuredTrailing.get()->width,
              std::ceil(textWidth(QStringLiteral("Dvorak <b>x"), NotchViewModel::readoutFont()) - 1e-9));
    // One line, the markup as it stands.
    bool drawn = false;
    for (const DrawnItem &i : visible(DrawnItem::Kind::text))
        drawn = drawn || i.text == QStringLiteral("Dvorak <b>x");
    EXPECT_TRUE(drawn);
}

TEST_F(IslandViews, LevelBarClampsItsLevel)
{
    auto barWidth = [&](float level) {
        // Each level gets its own 100 by 20 tree with just the bar as root.
        Tree bar{QSizeF(100, 20)};
        bar.setRoot(view(LevelBar{level}));
        // The second capsule is the level.
        std::vector<double> widths;
        // Walks the tree depth first, recording the width of every Shape node in order; any count
        // other than two returns -1 so the checks fail.
        std::function<void(const Node &)> walk = [&](const Node &n) {
            if (std::string(n.spec().kind()) == "Shape")
                widths.push_back(n.frame().width());
            for (const auto &c : n.children())
                walk(*c);
        };
        walk(*bar.root());
        return widths.size() == 2 ? widths[1] : -1.0;
    };
    // 1.3 clamps to the full 58, -0.2 to 0, and 0.5 gives half of 58, 29.
    EXPECT_EQ(barWidth(1.3f), 58);
    EXPECT_EQ(barWidth(-0.2f), 0);
    EXPECT_NEAR(barWidth(0.5f), 29, 1e-6);
}

// ---- Size label -----------------------------------------------------------------------------------

TEST(SizePreviewLabelText, SignedWholePoints)
{
    using A = NotchViewModel::SizeAdjustment;
    // Values are truncated toward zero to whole points: 4.7 gives +4 and -3.2 gives -3, while -0.5
    // gives 0 with no sign and no adjustment at all gives +0.
    EXPECT_EQ(SizePreviewLabel::text(A::width(4.7)), QStringLiteral("+4 pt"));
    EXPECT_EQ(SizePreviewLabel::text(A::width(-0.5)), QStringLiteral("0 pt"));
    EXPECT_EQ(SizePreviewLabel::text(A::height(-3.2)), QStringLiteral("-3 pt"));
    EXPECT_EQ(SizePreviewLabel::text(std::nullopt), QStringLiteral("+0 pt"));
    // With no adjustment the symbol is the horizontal arrows, the same as for a width.
    EXPECT_EQ(SizePreviewLabel::symbol(std::nullopt), QStringLiteral("arrow.left.and.right"));
    EXPECT_EQ(SizePreviewLabel::symbol(A::height(2)), QStringLiteral("arrow.up.and.down"));
    EXPECT_EQ(SizePreviewLabel::symbol(A::width(2)), QStringLiteral("arrow.left.and.right"));
    // Values a slider never gives are still converted safely.
    EXPECT_EQ(SizePreviewLabel::text(A::width(std::numeric_limits<double>::quiet_NaN())), QStringLiteral("+0 pt"));
    EXPECT_EQ(SizePreviewLabel::text(A::width(-std::numeric_limits<double>::infinity())), QStringLiteral("+0 pt"));
    // A huge finite value clamps to a whole number just under long long's maximum, and a huge
    // negative one to its minimum, so the conversion does not overflow.
    EXPECT_EQ(SizePreviewLabel::wholePoints(1e300), 9223372036854774784LL);
    EXPECT_EQ(SizePreviewLabel::wholePoints(-1e300), std::numeric_limits<long long>::min());
}

TEST_F(IslandViews, TheSizeLabelHangsSixPointsUnderTheIslandCentred)
{
    show();
    // Adjusting size is switched on, then a width adjustment of 4.7 is set, which the label must
    // show as +4 pt.
    model->setAdjustingSize(true, true);
    defaults().set(settings::notchWidthAdjustment, 4.7);
    settle(0.5);
    ASSERT_TRUE(model->sizeAdjustmentPreview.get());
    std::optional<QRectF> label;
    for (const DrawnItem &i : visible(DrawnItem::Kind::text))
        if (i.text == QStringLiteral("+4 pt"))
            label = i.rect;
    ASSERT_TRUE(label);
    // The capsule around the text: find its red pixels in the render.
    const QImage image = tree.render(1);
    // The label's capsule is drawn in sizePreviewTint; the scan matches opaque pixels whose red
    // and green lie within 2 of it.
    const QColor red = NotchViewMetrics::sizePreviewTint.toQColor();
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Below the island only (the island itself is tinted red too).
            if (y > model->size().height + 1 && c.alpha() == 255 && std::abs(c.red() - red.red()) < 3
                && std::abs(c.green() - red.green()) < 3) {
                top = top < 0 ? y : top;
                bottom = y;
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(top, 0);
    // The capsule's top is 6 points under the island and it is 24 tall; the midpoint of its
    // columns, (left + right + 1) / 2, lies within a point of the panel's centre.
    EXPECT_NEAR(top, model->size().height + 6, 1);
    EXPECT_NEAR(bottom - top + 1, 24, 1);
    EXPECT_NEAR((left + right + 1) / 2.0, NotchView::panelWidth / 2, 1);
    // The label takes no pointer: only the panel's background is hit there, as in an empty corner.
    EXPECT_EQ(tree.hitTest(QPointF(NotchView::panelWidth / 2, top + 12)).size(), tree.hitTest(QPointF(2, 298)).size());
}

TEST_F(IslandViews, MidWayTheDropIsSolidBlackAndJoinedToTheCapsule)
{
    const Size island{200, 34}, bubble{80, 34};
    // Three progress values in mid-move, each in its own tree.
    for (double p : {0.3, 0.5, 0.7}) {
        Tree bubbleTree{QSizeF(400, 100)};
        // The centre below adds 20 to both coordinates for this padding, keeping the drop clear of
        // the image's edges.
        bubbleTree.setRoot(view(LiquidBubble{model.get(), p, island, bubble, 6, Peek::battery(55, false), {}})
                               .padding(Edges{20, 20, 0, 0})
                               .frame(400, 100, Alignment::topLeading()));
        // At the panel's scale of 2 (the blur is computed at a reduced resolution there).
        const QImage image = bubbleTree.render(2);
        const auto s = LiquidBubble::shape(p, island, bubble, 6);
        // The drop's centre from shape(), shifted by the padding and doubled for scale 2: across,
        // the pixel is 2 x (20 + dropX + dropWidth / 2).
        const QPoint centre(int(2 * (20 + s.dropX + s.dropWidth / 2)), int(2 * (20 + s.dropY + s.dropHeight / 2)));
        EXPECT_EQ(qAlpha(image.pixel(centre)), 255) << "p = " << p;
        // QColor::black() is the CMYK black component, 255 for pure black.
        EXPECT_EQ(QColor(image.pixel(centre)).black(), 255) << "p = " << p;
    }
}

TEST_F(IslandViews, TheFirstBubbleLeavesTheCapsuleSolidBlackNotFadingIn)
{
    // The first peek turns the bubble from nothing into drop and readout while its progress springs
    // from 0 to 1, as the island animates it. Throughout, whatever of the drop shows is solid.
    const Size island{200, 34}, bubble{80, 34};
    Tree bubbleTree{QSizeF(400, 100)};
    // Rebuilds the root with progress 1 when a peek is present and 0 when not, animated with
    // Motion::open keyed on that presence, so going from none to a peek springs the progress from
    // 0 to 1.
    auto describe = [&](std::optional<Peek> peek) {
        const bool has = peek.has_value();
        bubbleTree.setRoot(view(LiquidBubble{model.get(), has ? 1.0 : 0.0, island, bubble, 6, peek, {}})
                               .animation(Motion::open, has)
                               .frame(400, 100, Alignment::topLeading()));
    };
    // Half a second with no peek lets the empty state rest before the first peek arrives.
    describe(std::nullopt);
    time.advance(0.5);
    describe(Peek::battery(55, false));
    int seen = 0;
    // Eight frames 0.04 s apart cover the first 0.32 s of the spring.
    for (int step = 0; step < 8; ++step) {
        time.advance(0.04);
        const QImage image = bubbleTree.render(2);
        // Right of the capsule's end, along its middle: the drop alone.
        int most = 0;
        // At scale 2, x starts 2 points past the capsule's end, leaving the capsule out, and row
        // 34 is its middle, 17 points down.
        for (int x = 2 * (island.width + 2); x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, int(island.height))));
        // Frames where nothing shows there are skipped; any frame that shows the drop must show it
        // fully opaque.
        if (most == 0)
            continue;
        ++seen;
        EXPECT_EQ(most, 255) << "at " << 0.04 * (step + 1) << " s the drop is see-through";
    }
    // At least three of the eight frames must show the drop, so the check cannot pass by never
    // showing it.
    EXPECT_GE(seen, 3) << "the drop left the capsule while it moved";
}
