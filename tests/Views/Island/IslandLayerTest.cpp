/*
 * Tests the island's view helpers on a virtual clock: a layer that hides its content as blurred,
 * transparent and unhittable and shows it after a delay; content that stays mounted for 0.6 s
 * after a hide or, once wanted, for good; a width that freezes half a second after hiding; and a
 * pulse that transitions on each new version. Each test changes an observed value, flushes so the
 * tree rebuilds, then advances the clock and reads blur, opacity, hit tests or node identity.
 */
#include "Views/Island/IslandHover.h"
#include "Views/Island/IslandLayer.h"

#include "KitNodeSupport.h"
#include "Kit/Kit.h"
#include "Base/Observed.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace vesk;
using test::findKind;

namespace {

// The shared clock drives every animation and delay here, so the tests advance it explicitly. The
// two observed values start as hidden and 200 wide.
class IslandLayers : public ::testing::Test {
protected:
    // The flush runs the first build and any pending updates, so assertions right after `show` see
    // the built tree.
    void show(Element root)
    {
        tree.setRoot(std::move(root));
        time.flush();
    }
    // These read 0 blur and full opacity when the property is unset.
    double blur() const { return findKind(tree.root(), "Blur")->value(Prop::blur, 0); }
    double opacity() const { return findKind(tree.root(), "Opacity")->value(Prop::opacity, 1); }

    VirtualTime time;
    Tree tree{QSizeF(200, 100)};
    Observed<bool> visible{false};
    Observed<double> width{200};
};

// A layer of a white box that records what its inside reads as its layer's visibility.
Element layer(const Observed<bool> &visible, double delay, bool *seenVisible)
{
    // The outer closure reads `visible.get()`, so a change to `visible` rebuilds the layer. The
    // inner closure reads only the environment that `islandLayer` passes down.
    return Observe([&visible, delay, seenVisible](const Env &) {
        Element box = Observe([seenVisible](const Env &env) {
            *seenVisible = env[isIslandLayerVisible];
            return Fill(Color::white()).frame(100, 50);
        });
        return islandLayer(box, visible.get(), delay);
    });
}

}  // namespace

// Hidden means blur 12, opacity 0 and no hit, yet the frame keeps its 100 x 50 size. After
// showing, a flush alone is enough for the inside to read itself as visible. Hits and the cleared
// blur and opacity are checked only after one more second, once the fade has run.
TEST_F(IslandLayers, HiddenLayerIsBlurredTransparentAndDeaf)
{
    bool seen = true;
    show(layer(visible, 0, &seen));
    EXPECT_DOUBLE_EQ(blur(), 12);
    EXPECT_DOUBLE_EQ(opacity(), 0);
    EXPECT_FALSE(tree.hitsSomething(QPointF(100, 50)));
    EXPECT_FALSE(seen);
    // Still in place: it keeps its frame.
    EXPECT_EQ(findKind(tree.root(), "Blur")->frame().size(), QSizeF(100, 50));

    visible = true;
    time.flush();
    EXPECT_TRUE(seen);
    time.advance(1);
    EXPECT_TRUE(tree.hitsSomething(QPointF(100, 50)));
    EXPECT_DOUBLE_EQ(blur(), 0);
    EXPECT_DOUBLE_EQ(opacity(), 1);
}

// With a 0.2 s delay, nothing has moved at 0.19 s and the fade is under way at 0.25 s. Hiding
// ignores the delay: the fade is partway after 0.1 s and done by 0.3 s.
TEST_F(IslandLayers, ShowingWaitsItsDelayHidingDoesNot)
{
    bool seen = false;
    show(layer(visible, 0.2, &seen));
    visible = true;
    time.flush();
    time.advance(0.19);
    EXPECT_DOUBLE_EQ(opacity(), 0);
    EXPECT_DOUBLE_EQ(blur(), 12);
    time.advance(0.06);
    EXPECT_GT(opacity(), 0);
    EXPECT_LT(blur(), 12);
    time.advance(1);
    EXPECT_NEAR(opacity(), 1, 1e-3);
    EXPECT_NEAR(blur(), 0, 1e-2);

    // Hiding starts at once (after the fade curves' own short lead of 0.04 s), never after 0.2 s.
    visible = false;
    time.flush();
    EXPECT_FALSE(tree.hitsSomething(QPointF(100, 50)));
    time.advance(0.1);
    EXPECT_LT(opacity(), 1);
    EXPECT_GT(blur(), 0);
    time.advance(0.2);
    EXPECT_DOUBLE_EQ(opacity(), 0);
    EXPECT_DOUBLE_EQ(blur(), 12);
}

// Timeline: the first hide is at 0, the show is at 0.5 s, and 0.8 s after that hide the node is
// unchanged. After the last hide, opacity is already 0 at 0.59 s while the node remains, so the
// fade ends before removal. By 0.61 s plus a second it is gone.
TEST_F(IslandLayers, MountedWhileShownOutlivesAHideBy0_6Seconds)
{
    int builds = 0;
    visible = true;
    show(Observe([&](const Env &) {
        return MountedWhileShown(visible.get(), [&] {
            ++builds;
            return Fill(Color::white()).frame(100, 50).id(QStringLiteral("content"));
        });
    }));
    const Node *content = tree.find(QStringLiteral("content"));
    ASSERT_NE(content, nullptr);

    // Hidden, then shown again within 0.6 s: the very same content node, state and all.
    visible = false;
    time.flush();
    time.advance(0.5);
    EXPECT_EQ(tree.find(QStringLiteral("content")), content);
    visible = true;
    time.flush();
    time.advance(0.3);  // the first hide's unmount would have fallen here
    EXPECT_EQ(tree.find(QStringLiteral("content")), content);

    // Only the last hide unmounts, 0.6 s after it.
    visible = false;
    time.flush();
    time.advance(0.59);
    EXPECT_EQ(tree.find(QStringLiteral("content")), content);
    EXPECT_DOUBLE_EQ(opacity(), 0);
    time.advance(0.02);
    time.advance(1);  // let the removal finish
    EXPECT_EQ(tree.find(QStringLiteral("content")), nullptr);

    // Showing it again builds it anew.
    const int before = builds;
    visible = true;
    time.flush();
    EXPECT_NE(tree.find(QStringLiteral("content")), nullptr);
    EXPECT_GT(builds, before);
}

// A constant false never calls the builder, even after a second.
TEST_F(IslandLayers, MountedWhileShownMadeHiddenShowsNothing)
{
    int builds = 0;
    show(MountedWhileShown(false, [&] {
        ++builds;
        return Fill(Color::white()).frame(100, 50);
    }));
    time.advance(1);
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(tree.hitsSomething(QPointF(100, 50)));
}

// Hiding for 5 s and showing again keeps the pointer-identical node, so no rebuild happens after
// the first want.
TEST_F(IslandLayers, MountedOnceWantedIsBuiltAtTheFirstWantAndKeptForGood)
{
    int builds = 0;
    visible = false;
    show(Observe([&](const Env &) {
        return MountedOnceWanted(visible.get(), [&] {
            ++builds;
            return Fill(Color::white()).frame(100, 50).id(QStringLiteral("content"));
        });
    }));
    time.advance(1);
    EXPECT_EQ(builds, 0) << "never wanted, never built";
    EXPECT_EQ(tree.find(QStringLiteral("content")), nullptr);

    visible = true;
    time.flush();
    const Node *content = tree.find(QStringLiteral("content"));
    ASSERT_NE(content, nullptr);

    // No longer wanted, it stays: the very same node, long after.
    visible = false;
    time.flush();
    time.advance(5);
    EXPECT_EQ(tree.find(QStringLiteral("content")), content);
    visible = true;
    time.flush();
    EXPECT_EQ(tree.find(QStringLiteral("content")), content);
}

// `withoutAnimation` makes width changes land at once, so widths compare exactly. Timeline: the
// hide is at 0, width 150 at 0.2 s is followed, and at 0.51 s the width reverts to 200, the width
// at the moment of hiding. A show restores the live width at once.
TEST_F(IslandLayers, IslandWidthFollowsThenFreezesHalfASecondAfterHiding)
{
    visible = true;
    show(Observe([&](const Env &) {
        return IslandWidth(Fill(Color::white()).id(QStringLiteral("content")), width.get(), visible.get());
    }));
    auto contentWidth = [&] { return tree.find(QStringLiteral("content"))->frame().width(); };
    EXPECT_DOUBLE_EQ(contentWidth(), 200);

    withoutAnimation([&] { visible = false; });
    time.flush();
    time.advance(0.2);
    withoutAnimation([&] { width = 150; });
    time.flush();
    EXPECT_DOUBLE_EQ(contentWidth(), 150);  // still following while it fades
    time.advance(0.31);
    EXPECT_DOUBLE_EQ(contentWidth(), 200);  // frozen at the width of the moment it hid
    withoutAnimation([&] { width = 320; });
    time.flush();
    EXPECT_DOUBLE_EQ(contentWidth(), 200);

    withoutAnimation([&] { visible = true; });
    time.flush();
    EXPECT_DOUBLE_EQ(contentWidth(), 320);  // shown again: the live width at once

    // A hide cancelled by a show before 0.5 s never freezes.
    withoutAnimation([&] { visible = false; });
    time.flush();
    time.advance(0.3);
    withoutAnimation([&] { visible = true; });
    time.flush();
    time.advance(0.5);
    withoutAnimation([&] { width = 100; });
    time.flush();
    EXPECT_DOUBLE_EQ(contentWidth(), 100);
}

// `leaving` counts stack children in their leaving transition. Setting the same version 1 starts
// none, and each new version leaves exactly one child at 0.05 s, which is gone within 2 s.
TEST_F(IslandLayers, SwitchPulseTransitionsOncePerNewVersion)
{
    Observed<int> version{1};
    show(Observe([&](const Env &) {
        return switchPulse(Fill(Color::white()).frame(100, 20), version.get());
    }));
    const Node *stack = findKind(tree.root(), "ZStack");
    ASSERT_NE(stack, nullptr);
    auto leaving = [&] {
        int count = 0;
        for (const auto &c : stack->children())
            count += c->isLeaving() ? 1 : 0;
        return count;
    };
    version = 1;
    time.flush();
    EXPECT_EQ(leaving(), 0);

    version = 2;
    time.flush();
    time.advance(0.05);
    EXPECT_EQ(leaving(), 1);
    time.advance(2);
    EXPECT_EQ(leaving(), 0);

    version = 3;
    time.flush();
    time.advance(0.05);
    EXPECT_EQ(leaving(), 1);
}
