/*
 * Tests additions to the kit under a virtual clock: Animatable describing its content again with
 * each in-between value, onSizeChange reporting laid-out sizes, and a Spinner that turns while
 * shown. The fixture owns a 200 × 100 tree and a VirtualTime. Each test changes an observed value
 * and flushes so the tree is described again, then advances time and reads back values, the tree's
 * dump or a render.
 */
#include "Kit/Kit.h"

#include "Base/Observed.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kit;

namespace {

class KitAdditions : public ::testing::Test {
protected:
    vesk::VirtualTime time;
    Tree tree{QSizeF(200, 100)};
};

}  // namespace

TEST_F(KitAdditions, AnimatableDescribesEveryFrameWhileMovingAndOvershootsWithASpring)
{
    vesk::Observed<double> target{0};
    std::vector<double> seen;
    tree.setRoot(Observe([&](const Env &) {
        return Animatable(target.get(), [&](double v) {
            seen.push_back(v);
            return Empty();
        });
    }));
    ASSERT_EQ(seen, std::vector<double>{0});
    withAnimation(Animation::spring(0.4, 0.5), [&] { target = 1; });
    time.flush();
    // 120 steps of 1/60 s run two seconds, enough for the spring to come to rest at exactly 1.
    for (int i = 0; i < 120; ++i)
        time.advance(1.0 / 60);
    ASSERT_GT(seen.size(), 20u);
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 1.0) << "an underdamped spring overshoots";
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    // At rest: no frames, no descriptions.
    EXPECT_FALSE(tree.isAnimating());
    const size_t settled = seen.size();
    time.advance(1);
    EXPECT_EQ(seen.size(), settled);
    // Without animation it jumps: one description with the new value.
    target = 0.25;
    time.flush();
    EXPECT_DOUBLE_EQ(seen.back(), 0.25);
    EXPECT_FALSE(tree.isAnimating());
}

TEST_F(KitAdditions, AnimatableFollowsAnImplicitAnimationOfItsChange)
{
    vesk::Observed<double> target{0};
    std::vector<double> seen;
    tree.setRoot(Observe([&](const Env &) {
        return Animatable(target.get(), [&](double v) {
                   seen.push_back(v);
                   return Empty();
               })
            .animation(Animation::linear(1), target.get());
    }));
    target = 10;
    time.flush();
    time.advance(0.5);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_NEAR(seen.back(), 5, 0.3);
    time.advance(1);
    EXPECT_DOUBLE_EQ(seen.back(), 10);
}

TEST_F(KitAdditions, OnSizeChangeReportsOnAppearingAndOnlyWhenTheLaidOutSizeChanges)
{
    vesk::Observed<QString> label{QStringLiteral("one")};
    vesk::Observed<int> unrelated{0};
    std::vector<QSizeF> sizes;
    tree.setRoot(Observe([&](const Env &) {
        unrelated.get();
        return Text(label.get()).fixedSize().onSizeChange([&](QSizeF s) { sizes.push_back(s); });
    }));
    ASSERT_EQ(sizes.size(), 1u);
    // The first report comes as the text appears, carrying its measured width.
    EXPECT_EQ(sizes[0].width(), textWidth(QStringLiteral("one"), Font()));
    unrelated = 1;  // described again, same size: nothing
    time.flush();
    EXPECT_EQ(sizes.size(), 1u);
    label = QStringLiteral("a longer label");
    time.flush();
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_GT(sizes[1].width(), sizes[0].width());
    // Animated layout reports the size layout decided, at once.
    withAnimation(Animation::linear(1), [&] { label = QStringLiteral("x"); });
    time.flush();
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[2].width(), textWidth(QStringLiteral("x"), Font()));
}

TEST_F(KitAdditions, SpinnerTurnsOnceASecondAndNeedsFramesOnlyWhileShown)
{
    vesk::Observed<bool> shown{true};
    tree.setRoot(Observe([&](const Env &) { return If(shown.get(), Spinner(20)); }));
    // The arc's angle, read from the dump: a quarter of a second turns it a quarter turn.
    auto angle = [&] {
        const QString dump = tree.dump();
        const int at = dump.indexOf(QStringLiteral("values=("));
        // 8 is the length of "values=(", so this takes the number between it and the next closing
        // parenthesis.
        return dump.mid(at + 8, dump.indexOf(u')', at) - at - 8).toDouble();
    };
    time.advance(0.1);
    const double a = angle();
    time.advance(0.25);
    const double b = angle();
    // Adding 360 before fmod keeps a wrapped difference positive: going from 350 to 80 degrees
    // gives fmod(-270 + 360, 360) = 90.
    EXPECT_NEAR(std::fmod(b - a + 360, 360), 90, 8);
    time.advance(1);
    // Shifting by 180 before fmod and back after maps the difference into -180 to 180, so after a
    // full turn a difference of 359 reads as -1 and one of 1 reads as 1, both near 0.
    EXPECT_NEAR(std::fmod(angle() - b + 360 + 180, 360) - 180, 0, 8) << "one turn a second";
    const QImage c = tree.render(1);
    // White on transparent.
    bool white = false;
    // Scans until it finds one fully opaque white pixel, showing that the arc is drawn in white.
    for (int y = 0; y < c.height() && !white; ++y)
        for (int x = 0; x < c.width() && !white; ++x)
            white = QColor(c.pixel(x, y)) == QColor(Qt::white) && qAlpha(c.pixel(x, y)) == 255;
    EXPECT_TRUE(white);
    EXPECT_TRUE(tree.isAnimating());
    shown = false;
    time.flush();
    // Once the spinner is hidden, its frames stop and the tree reports no animation.
    time.advance(0.1);
    EXPECT_FALSE(tree.isAnimating());
}
