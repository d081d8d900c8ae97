// What a tree draws right now: its texts, symbols and controls, where they show.
#include "Kit/Kit.h"

#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kit;

namespace {

// Fixture with a virtual clock and a 200 x 100 tree; each test sets a root and then reads what
// drawnItems reports for it.
class DrawnItems : public ::testing::Test {
protected:
    vesk::VirtualTime time;
    Tree tree{QSizeF(200, 100)};

    // Keeps only items of one kind that pass isVisible(), in the order drawnItems lists them, so
    // tests can index results by position in the stack.
    std::vector<DrawnItem> visible(DrawnItem::Kind kind) const
    {
        std::vector<DrawnItem> out;
        for (const DrawnItem &i : drawnItems(tree))
            if (i.kind == kind && i.isVisible())
                out.push_back(i);
        return out;
    }
};

}  // namespace

TEST_F(DrawnItems, MapThroughPaddingOffsetsAndScalesAndMultiplyOpacities)
{
    // Edges{10, 20, 0, 0} puts the text at (20, 10). The symbol sits below that text with no
    // spacing, so its frame's top is 10 plus one line height.
    tree.setRoot(VStack({.alignment = Alignment::topLeading(), .spacing = 0},
                        Text(QStringLiteral("plain")).padding(Edges{10, 20, 0, 0}),
                        Symbol(QStringLiteral("bell.fill"), 10, Weight::regular, Color::white(0.5))
                            .frame(20, 20)
                            .scaleEffect(2, UnitPoint::topLeading())
                            .offset(5, 0)
                            .opacity(0.5))
                     .frame(200, 100, Alignment::topLeading()));
    const auto texts = visible(DrawnItem::Kind::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("plain"));
    EXPECT_EQ(texts[0].rect.topLeft(), QPointF(20, 10));
    const auto symbols = visible(DrawnItem::Kind::symbol);
    ASSERT_EQ(symbols.size(), 1u);
    // The 10-point symbol sits centred in its 20 x 20 frame, which is doubled about its corner.
    const double top = 10 + lineHeight(Font());
    // x is 5 from the offset plus the symbol's 5-point inset in its 20-point frame, doubled by the
    // scale about the top-left corner: 5 + 2 × 5 = 15. The 10-point width doubles to 20.
    EXPECT_NEAR(symbols[0].rect.x(), 5 + 10, 1e-9);
    EXPECT_NEAR(symbols[0].rect.y(), top + 10, 1e-9);
    EXPECT_NEAR(symbols[0].rect.width(), 20, 1e-9);
    // The modifier's 0.5 shows in opacity, while the colour's own 0.5 shows separately in
    // tintAlpha.
    EXPECT_DOUBLE_EQ(symbols[0].opacity, 0.5);
    EXPECT_DOUBLE_EQ(symbols[0].tintAlpha, 0.5);
}

TEST_F(DrawnItems, LeaveOutHiddenTransparentAndClippedAwayContent)
{
    // Five texts: one hidden, one at 0.005 opacity, one pushed 150 points past a clipped 100-wide
    // frame, one shown, and one empty. Only "shown" passes isVisible.
    tree.setRoot(ZStack({.alignment = Alignment::topLeading()},
                        Text(QStringLiteral("measured")).hidden(),
                        Text(QStringLiteral("faded")).opacity(0.005),
                        Text(QStringLiteral("clipped")).offset(150, 0).frame(100, 20, Alignment::topLeading()).clipped(),
                        Text(QStringLiteral("shown")).offset(0, 40),
                        Text(QString()))
                     .frame(200, 100, Alignment::topLeading()));
    std::vector<QString> names;
    for (const DrawnItem &i : visible(DrawnItem::Kind::text))
        names.push_back(i.text);
    EXPECT_EQ(names, std::vector<QString>{QStringLiteral("shown")});
    // Listed all the same when asked for everything, with the reason.
    const auto all = drawnItems(tree);
    // Unfiltered, drawnItems still lists the excluded items and flags why they are excluded.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const DrawnItem &i) { return i.hiddenOnPath; }));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const DrawnItem &i) { return i.clippedAway; }));
    // Hidden content takes no hits.
    bool tapped = false;
    // The root is replaced: the tap handler under hidden() must get neither a hit test nor a press
    // and release.
    tree.setRoot(Fill(Color::white()).onTap([&](QPointF) { tapped = true; }).hidden().frame(200, 100));
    EXPECT_FALSE(tree.hitsSomething(QPointF(100, 50)));
    tree.handlePointer(PointerEvent::press(QPointF(100, 50)));
    tree.handlePointer(PointerEvent::release(QPointF(100, 50)));
    EXPECT_FALSE(tapped);
}

TEST_F(DrawnItems, TruncateTextAsDrawnAndNameControls)
{
    bool disabled = true;
    // Each control takes its name from a different source: a button's text, a tooltip, an
    // accessibility label set together with a tooltip, and a debug name on a tap handler.
    tree.setRoot(VStack({.alignment = Alignment::leading(), .spacing = 0},
                        Text(QStringLiteral("a rather long line of text")).frame(60, 20),
                        Button(Text(QStringLiteral("OK")), [] {}),
                        Button(Fill(Color::white()).frame(10, 10), [] {}).tooltip(QStringLiteral("Tip")),
                        Button(Fill(Color::white()).frame(10, 10), [] {})
                            .tooltip(QStringLiteral("Tip"))
                            .accessibilityLabel(QStringLiteral("Label"))
                            .disabled(disabled),
                        Fill(Color::white()).frame(10, 10).onTap([](QPointF) {}).debugName(QStringLiteral("tapper")),
                        Button(Fill(Color::white()).frame(10, 10), [] {}).allowsHitTesting(false))
                     .frame(200, 100, Alignment::topLeading()));
    const auto texts = visible(DrawnItem::Kind::text);
    ASSERT_FALSE(texts.empty());
    // The line cannot fit in 60 points, so the drawn text is cut and ends with an ellipsis
    // character.
    EXPECT_TRUE(texts[0].text.endsWith(QChar(0x2026))) << texts[0].text.toStdString();
    const auto controls = visible(DrawnItem::Kind::control);
    // Five controls: four buttons and the tap fill, in stack order.
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(controls[0].text, QStringLiteral("OK"));
    EXPECT_EQ(controls[1].text, QStringLiteral("Tip"));
    // When both are set, the accessibility label is used over the tooltip.
    EXPECT_EQ(controls[2].text, QStringLiteral("Label"));
    EXPECT_TRUE(controls[2].disabled);
    EXPECT_FALSE(controls[1].disabled);
    EXPECT_EQ(controls[3].text, QStringLiteral("tapper"));
    // A control under allowsHitTesting(false) is still listed and visible, but it reports that it
    // takes no hits.
    EXPECT_FALSE(controls[4].takesHits) << "a control under allowsHitTesting(false) is not reachable";
}
