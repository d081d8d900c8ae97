/*
 * Tests the tour's building blocks on their own, on the TourTest fixture's tree: button sizes and
 * colours, the press spring, the switch, card heights, header wrapping and the mascot's pop-in.
 * Each test mounts one element, which sets the root and then runs the fixture's clock two seconds,
 * and reads back drawn items, nodes found by their kind, or rendered pixels. Animations run only
 * as the virtual clock advances, so a check made before settling sees a value partway through its
 * change.
 */
#include "Views/Onboarding/TourTestSupport.h"

#include "Kit/InteractionNodes.h"

using namespace vesk;
using namespace kit;

namespace {

class TourKit : public test::TourTest {
protected:
    void mount(Element content)
    {
        // The root is replaced whole, so a remount with new captured values shows a fresh
        // description of the content.
        tree.setRoot(std::move(content));
        settle();
    }
    // Depth-first in child order, the node itself first; leaving children are searched too.
    // Returns nullptr when nothing has that kind.
    static const Node *firstIn(const Node &node, const char *kind)
    {
        if (node.spec().kind() == std::string_view(kind))
            return &node;
        for (const auto &c : node.children())
            if (const Node *found = firstIn(*c, kind))
                return found;
        return nullptr;
    }
    // Appends every match in the same preorder as firstIn, the node itself included, without
    // skipping leaving nodes.
    static void allIn(const Node &node, const char *kind, std::vector<const Node *> &out)
    {
        if (node.spec().kind() == std::string_view(kind))
            out.push_back(&node);
        for (const auto &c : node.children())
            allIn(*c, kind, out);
    }
    // Callers dereference the result directly, so the kind must be present in the mounted tree.
    const Node *first(const char *kind) const { return firstIn(*tree.root(), kind); }
    // The colour of the image's pixel at tree point p (scale 1).
    QColor pixel(QPointF p) const { return tree.render(1).pixelColor(p.toPoint()); }
};

}  // namespace

TEST_F(TourKit, ButtonsAre26HighProminentWhiteOnBlackPlainGreyWithTheSymbolAfterTheTitle)
{
    mount(HStack({.spacing = 20}, view(TourButton{QStringLiteral("Next"), QStringLiteral("arrow.right"), true, {}}),
                 view(TourButton{QStringLiteral("Back"), std::nullopt, false, {}})));
    const auto next = control(QStringLiteral("Next"));
    const auto back = control(QStringLiteral("Back"));
    // On failure the message lists every visible control's name, joined by '|'.
    ASSERT_TRUE(next && back) << names(DrawnItem::Kind::control).join(u'|').toStdString();
    EXPECT_EQ(next->rect.height(), 26);
    EXPECT_EQ(back->rect.height(), 26);
    const auto symbols = visible(DrawnItem::Kind::symbol);
    ASSERT_EQ(symbols.size(), 1u) << "only the prominent button has a symbol";
    EXPECT_EQ(symbols[0].text, QStringLiteral("arrow.right"));
    EXPECT_EQ(symbols[0].rect.height(), 10);
    QRectF title;
    for (const DrawnItem &t : visible(DrawnItem::Kind::text))
        if (t.text == QLatin1String("Next"))
            title = t.rect;
    // The symbol starts 4 points past the title's right edge, and the title is inset 12 points
    // from the capsule's left.
    EXPECT_NEAR(symbols[0].rect.left(), title.right() + 4, 0.01) << "4 points after the title";
    EXPECT_NEAR(title.left(), next->rect.left() + 12, 0.01);

    // Inside the capsules: white behind the prominent title, dark grey behind the plain one.
    const QColor prominent = pixel(QPointF(next->rect.left() + 6, next->rect.center().y()));
    // The sample is 6 points inside the capsule's left edge, still left of the title, which starts
    // at 12, so it reads the fill and not a glyph.
    EXPECT_EQ(prominent, QColor(Qt::white));
    const QColor plain = pixel(QPointF(back->rect.left() + 6, back->rect.center().y()));
    // Dark grey: a red channel near 0.2 at about 0.85 alpha.
    EXPECT_NEAR(plain.redF(), 0.2, 0.02);
    EXPECT_NEAR(plain.alphaF(), 0.85, 0.02);
}

TEST_F(TourKit, APressedButtonShrinksAndSpringsBackWhetherOrNotTheClickCompletes)
{
    int clicks = 0;
    mount(view(TourButton{QStringLiteral("Allow"), std::nullopt, false, [&] { ++clicks; }}));
    const QPointF centre = control(QStringLiteral("Allow"))->rect.center();
    auto scale = [&] { return first("Scale")->value(Prop::scaleX, 1); };
    // A move first puts the pointer over the button, so the press that follows lands on it.
    tree.handlePointer(PointerEvent::move(centre));
    tree.handlePointer(PointerEvent::press(centre));
    // After 0.05 s the scale lies strictly between 1 and the pressed 0.94, which shows it springs
    // over time and does not jump.
    time.advance(0.05);
    EXPECT_LT(scale(), 1);
    EXPECT_GT(scale(), 0.94) << "springs on the clock, not at once";
    settle();
    EXPECT_NEAR(scale(), 0.94, 0.001);
    // Let go outside: no click, and the label springs back all the same.
    tree.handlePointer(PointerEvent::move(centre + QPointF(200, 0)));
    tree.handlePointer(PointerEvent::release(centre + QPointF(200, 0)));
    settle();
    EXPECT_NEAR(scale(), 1, 0.001);
    EXPECT_EQ(clicks, 0);
    // The fixture's click moves, presses and releases at one point, then flushes the clock.
    click(centre);
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_NEAR(scale(), 1, 0.001);
}

TEST_F(TourKit, TheSwitchFlipsOnClickMovesItsKnobAndIgnoresClicksWhenDisabled)
{
    bool on = false;
    auto build = [&](bool enabled) {
        // The switch is built with the current value of `on`, so after a flip the test must mount
        // it again to see the new state.
        return view(IslandSwitch{on, [&](bool v) { on = v; }}).disabled(!enabled);
    };
    mount(build(true));
    // Finds the 14-point-wide shape taken as the knob and returns its left edge in tree points; -1
    // when none is found. When several match, the last one walked wins.
    auto knobX = [&] {
        double x = -1;
        std::function<void(const Node &)> walk = [&](const Node &n) {
            if (n.spec().kind() == std::string_view("Shape") && std::abs(n.targetFrame().width() - 14) < 0.01)
                x = mapFromTree(n, QPointF(0, 0)).x() * -1;
            for (const auto &c : n.children())
                walk(*c);
        };
        walk(*tree.root());
        return x;
    };
    const auto off = control(QStringLiteral("switch off"));
    ASSERT_TRUE(off);
    EXPECT_EQ(off->rect.size(), QSizeF(32, 18));
    const double leftKnob = knobX();
    click(off->rect.center());
    EXPECT_TRUE(on);
    mount(build(true));
    EXPECT_TRUE(control(QStringLiteral("switch on")));
    // Between off and on the knob moves 32 − 18 = 14 points.
    EXPECT_NEAR(knobX() - leftKnob, 32 - 18, 0.01) << "the knob travels from side to side";
    // Mounted disabled while on: a click on it must leave `on` true.
    mount(build(false));
    click(control(QStringLiteral("switch on"))->rect.center());
    EXPECT_TRUE(on) << "disabled: the click changes nothing";
}

TEST_F(TourKit, CardsOfThreeTogglesAre96HighAndOfThreeAccessRows114)
{
    auto toggle = [](const char *title) { return StepToggle(QStringLiteral("timer"), QString::fromLatin1(title), true, {}); };
    mount(StepCard({toggle("a"), toggle("b"), toggle("c")}).frame(412, std::nullopt));
    EXPECT_EQ(tree.root()->targetFrame().height(), 96);
    auto access = [](const char *title) {
        return AccessRow(QStringLiteral("calendar"), QString::fromLatin1(title), QStringLiteral("detail"),
                         view(IslandSwitch{true, {}}));
    };
    mount(StepCard({access("a"), access("b"), access("c")}).frame(412, std::nullopt));
    // 114 is three 38-point rows, the height each access row is checked to have below.
    EXPECT_EQ(tree.root()->targetFrame().height(), 114);
    EXPECT_EQ(row(QStringLiteral("b"))->value, QStringLiteral("on"));
    EXPECT_EQ(row(QStringLiteral("b"))->rect.height(), 38);
}

TEST_F(TourKit, TheHeaderTextWrapsBesideTheMascotAndIsNeverCut)
{
    const QString text = QStringLiteral("Artwork and a visualiser sit beside me while music plays. Click me for the full player.");
    // A 412-point-wide frame aligned to the top, with free height, so the paragraph's height alone
    // sets the lines.
    mount(view(StepHeader{QStringLiteral("Title"), text}).frame(412, std::nullopt, Alignment::top()));
    QRectF paragraph;
    for (const DrawnItem &t : visible(DrawnItem::Kind::text))
        if (t.text == text)
            paragraph = t.rect;
    // An empty rect means no drawn text matched the full paragraph, so it was cut or missing.
    ASSERT_FALSE(paragraph.isEmpty()) << "shown whole, not cut";
    EXPECT_EQ(paragraph.height(), 2 * lineHeight(Font::system(11.5)));
    // The paragraph ends within 412 − 34 − 12 = 366 points of the root's left edge.
    EXPECT_LE(paragraph.right() - tree.root()->targetFrame().left(), 412 - 34 - 12 + 0.01) << "beside the 34-point mascot";
}

TEST_F(TourKit, TheMascotPopsInOnceAfterItsDelayAndStays)
{
    // Only the number changes between descriptions, so the mascot is described again under a
    // changed parent.
    auto described = [](int n) { return VStack({}, Text(QString::number(n)), view(Mascot{34})); };
    tree.setRoot(described(1));
    // Flushes the clock so the newly set root is in place before time advances.
    time.flush();
    // The opacity and horizontal scale of the first Opacity and Scale nodes, or -1 where the value
    // is absent.
    auto look = [&] { return std::pair(first("Opacity")->value(Prop::opacity, -1), first("Scale")->value(Prop::scaleX, -1)); };
    time.advance(0.1);
    // At 0.1 s, before the 0.15 s delay, the mascot is fully transparent at 0.6 scale.
    EXPECT_EQ(look(), std::pair(0.0, 0.6)) << "invisible and small until 0.15 s";
    time.advance(0.1);
    EXPECT_GT(look().first, 0);
    time.advance(2);
    EXPECT_NEAR(look().first, 1, 0.001);
    EXPECT_NEAR(look().second, 1, 0.001);
    // Described again (its parent changed), it does not pop in a second time.
    tree.setRoot(described(2));
    time.flush();
    // A short step after the redescription: had it popped in again, the opacity would be back near
    // 0.
    time.advance(0.01);
    EXPECT_NEAR(look().first, 1, 0.001);
}

TEST_F(TourKit, EveryMascotOfTheTourHasAppearedBeforeItsPageIsReached)
{
    show(0);
    model->setOnboardingPage(7);
    // Only 0.05 s into the move to page 7, so the done page has not finished appearing.
    time.advance(0.05);  // the done page only starts to fade in
    std::vector<const Node *> mascots;
    allIn(*tree.root(), "Mascot", mascots);
    // One mascot each for the welcome page, the six step headers and the done page.
    ASSERT_EQ(mascots.size(), 8u) << "welcome, six headers, done";
    // Each already shows at full opacity, so none waits for its page to pop in.
    for (const Node *mascot : mascots)
        EXPECT_NEAR(firstIn(*mascot, "Opacity")->value(Prop::opacity, -1), 1, 0.001);
}
