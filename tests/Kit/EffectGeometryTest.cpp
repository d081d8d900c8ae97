// Layers cover what their content draws, whatever transforms it on the way: a scaled group under a
// fade, a blur or a kept picture shows all of its ink, as it does without the layer.
#include "Kit/Kit.h"
#include "Kit/Layers.h"

#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

int inked(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// The rectangle of pixels with more than `faint` alpha.
QRect inkBounds(const QImage &image, int faint)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > faint)
                r |= QRect(x, y, 1, 1);
    return r;
}

class EffectGeometry : public ::testing::Test {
protected:
    QImage renderOf(const Element &root)
    {
        tree.setRoot(root);
        tree.update();
        return tree.render(2);
    }
    // The next frame's picture, a sixtieth of a second on.
    QImage nextFrame()
    {
        time.advance(1.0 / 60);
        return tree.render(2);
    }

    vesk::VirtualTime time;
    Tree tree{QSizeF(120, 80)};
};

Element twoFills()
{
    return ZStack({}, Fill(Color::white()).frame(20, 10), Fill(Color::white()).frame(20, 10).offset(3, 3));
}

}  // namespace

TEST_F(EffectGeometry, AScaledGroupShowsAllItsInkUnderAFadeAndABlur)
{
    // Two 20 x 10 fills overlapping by 17 x 7 cover 281 square points; scaled twice about a centre
    // on whole points, 1124, and 4496 device pixels at scale 2.
    const int plain = inked(renderOf(twoFills().scaleEffect(2)));
    EXPECT_EQ(plain, 4496);
    EXPECT_EQ(inked(renderOf(twoFills().scaleEffect(2).opacity(0.5))), plain) << "the fade's layer holds it all";
    EXPECT_GE(inked(renderOf(twoFills().scaleEffect(2).blur(0.5))), plain) << "a blur only spreads it";
    // Turned in perspective, faded at half: where it has a sixteenth of its ink or more, the fade
    // keeps a half of that.
    const QRect turned = inkBounds(renderOf(twoFills().rotation3D(30)), 16);
    EXPECT_TRUE(inkBounds(renderOf(twoFills().rotation3D(30).opacity(0.5)), 7).contains(turned));
}

TEST_F(EffectGeometry, AKeptPictureOfScaledContentShowsWhatDrawingItDoes)
{
    const QImage drawn = renderOf(Fill(Color::white()).frame(20, 10).scaleEffect(2).keptWhileStill());
    EXPECT_EQ(inked(drawn), 40 * 20 * 4);
    EXPECT_EQ(nextFrame(), drawn) << "the kept picture";
    EXPECT_EQ(nextFrame(), drawn);

    // A masked capsule's stroke, scaled inside a kept layer.
    const Element masked = Stroke(Capsule(), Color::white(), {.width = 2})
                               .frame(40, 16)
                               .mask(Fill(Rectangle(), LinearGradient{{{Color::white(), 0}, {Color::white(0.2), 1}}}))
                               .scaleEffect(1.38)
                               .keptWhileStill();
    const QImage stroke = renderOf(masked);
    EXPECT_GT(inked(stroke), 0);
    EXPECT_EQ(nextFrame(), stroke) << "kept, it shows what it drew";
}

TEST_F(EffectGeometry, BoundsFollowScalesRotationsAndTransitionsOnTheWay)
{
    tree.setRoot(ZStack({}, Fill(Color::white()).frame(20, 10).scaleEffect(2, 3, UnitPoint::topLeading())).opacity(0.5));
    tree.update();
    const Node *fade = tree.root();
    const QRectF bounds = subtreeBounds(*fade);
    // The fill's rectangle and a point for antialiasing, scaled from its top-left corner.
    const QRectF fill = fade->children().front()->children().front()->frame();
    EXPECT_NEAR(bounds.width(), 2 * (fill.width() + 2), 1e-9);
    EXPECT_NEAR(bounds.height(), 3 * (fill.height() + 2), 1e-9);

    // Hit testing maps a point through the same scale.
    bool tapped = false;
    tree.setRoot(Fill(Color::white()).frame(20, 10).onTap([&](QPointF) { tapped = true; }).scaleEffect(2));
    tree.update();
    const QPointF centre(60, 40);
    tree.handlePointer(PointerEvent::press(centre + QPointF(18, 0)));  // outside 20 x 10, inside 40 x 20
    tree.handlePointer(PointerEvent::release(centre + QPointF(18, 0)));
    EXPECT_TRUE(tapped);
}
