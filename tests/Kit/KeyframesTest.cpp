/*
 * Tests keyframe animation under a virtual clock. It samples a KeyframeTrack directly, and checks
 * that a KeyframeAnimator and a bounce replay when their trigger value changes. It also covers an
 * AnimatedValue driven by a withAnimation transaction, and a Timeline that is described again on
 * each frame while shown. Each test advances a vesk::VirtualTime by hand, flushing after an
 * observed change so the tree is described again before time moves. It checks the sampled values
 * and that no frames stay scheduled once the animation ends.
 */
#include "Kit/Kit.h"

#include "Base/Observed.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace kit;

TEST(Keyframes, TrackMovesThroughItsKeyframesInTurn)
{
    // Starting at 1, the segments run from 0 to 0.1 up to 1.2, from 0.1 to 0.3 down to 0.9, and
    // from 0.3 to 0.4 back to 1, so the duration is 0.1 + 0.2 + 0.1 = 0.4.
    const KeyframeTrack track(1, {{1.2, 0.1, Animation::linear(0)}, {0.9, 0.2, Animation::easeInOut(0)}, {1, 0.1, Animation::linear(0)}});
    EXPECT_DOUBLE_EQ(track.duration(), 0.4);
    EXPECT_NEAR(track.value(0), 1, 1e-9);
    // 0.05 is half of the linear first segment: 1 + 0.5 × 0.2 = 1.1.
    EXPECT_NEAR(track.value(0.05), 1.1, 1e-6);
    EXPECT_NEAR(track.value(0.1), 1.2, 1e-6);
    EXPECT_NEAR(track.value(0.2), 1.05, 1e-6);  // half way down, symmetric curve
    // 0.35 is half way through the last segment: 0.9 + 0.5 × 0.1 = 0.95; past the end, the track
    // holds its final value exactly.
    EXPECT_NEAR(track.value(0.35), 0.95, 1e-6);
    EXPECT_EQ(track.value(5), 1);
}

TEST(Keyframes, AnimatorPlaysOnEachTriggerThenStops)
{
    vesk::VirtualTime time;
    vesk::Observed<int> trigger{0};
    const KeyframeTrack track(0, {{100, 0.5, Animation::linear(0)}});
    Tree tree(QSizeF(200, 20));
    tree.setRoot(Observe([&](const Env &) {
        return KeyframeAnimator(AnyValue::of(trigger.get()), track, [](double v) {
            return Fill(Color::white()).frame(10, 10).offset(v, 0).id(1);
        });
    }));
    auto offset = [&] { return tree.find(1)->children().front()->value(Prop::offsetX, -1); };
    EXPECT_EQ(offset(), 0);
    time.advance(1);
    EXPECT_EQ(offset(), 0);  // nothing plays before the trigger changes
    EXPECT_FALSE(tree.isAnimating());

    // The flush lets the changed trigger describe the tree again before time moves, so the track's
    // half second starts here.
    trigger = 1;
    time.flush();
    time.advance(0.25);
    EXPECT_NEAR(offset(), 50, 2);  // sampled at the last frame
    time.advance(0.5);
    EXPECT_EQ(offset(), 100);
    EXPECT_FALSE(tree.isAnimating());
    EXPECT_EQ(time.queue().pendingCount(), 0u);
}

TEST(AnimatedValue, FollowsTheTransactionAndSettles)
{
    vesk::VirtualTime time;
    AnimatedValue value(0);
    int frames = 0;
    value.onFrame = [&] { ++frames; };
    withAnimation(Animation::linear(0.5), [&] { value.set(10); });
    EXPECT_EQ(value.value(), 0);
    time.advance(0.25);
    EXPECT_NEAR(value.value(), 5, 1e-6);
    time.advance(0.5);
    EXPECT_EQ(value.value(), 10);
    EXPECT_FALSE(value.isAnimating());
    // Frames must have been reported throughout the half second, not only once at its end.
    EXPECT_GT(frames, 20);
    EXPECT_EQ(time.queue().pendingCount(), 0u);
    value.set(3);  // no transaction: jumps
    EXPECT_EQ(value.value(), 3);
    EXPECT_EQ(time.queue().pendingCount(), 0u);
}

TEST(Keyframes, BounceSqueezesAndSettlesBack)
{
    vesk::VirtualTime time;
    vesk::Observed<int> taps{0};
    Tree tree(QSizeF(40, 40));
    tree.setRoot(Observe([&](const Env &) { return Symbol(QStringLiteral("play.fill"), 20).bounce(taps.get(), true); }));
    auto scale = [&] {
        const Node *keyframes = tree.root()->children().front().get();
        return keyframes->children().front()->value(Prop::scaleX, -1);
    };
    EXPECT_EQ(scale(), 1);
    taps = 1;
    time.flush();
    time.advance(0.1);
    EXPECT_LT(scale(), 0.9);
    time.advance(1);
    EXPECT_EQ(scale(), 1);
    EXPECT_FALSE(tree.isAnimating());
}

TEST(Keyframes, EveryFrameTimelineFollowsTheClockWhileShown)
{
    vesk::VirtualTime time;
    vesk::Observed<bool> shown{true};
    std::vector<double> seen;
    Tree tree(QSizeF(40, 40));
    tree.setRoot(Observe([&](const Env &) {
        return If(shown.get(), Timeline(0, [&](double wall) {
            seen.push_back(wall);
            return Empty();
        }));
    }));
    time.advance(0.5);
    // Half a second of frames gives at least 29 calls, and their wall times span that same half
    // second.
    EXPECT_GE(seen.size(), 29u);
    EXPECT_NEAR(seen.back() - seen.front(), 0.5, 0.02);
    shown = false;
    time.flush();
    const size_t count = seen.size();
    time.advance(0.5);
    EXPECT_EQ(seen.size(), count);
    EXPECT_EQ(time.queue().pendingCount(), 0u);
}
