/*
 * Animates one value toward a target. set() starts a Motion from the value and velocity the
 * current motion will have when the new one begins. value() and velocity() evaluate that motion in
 * closed form: as a damped spring, or as a cubic timing curve with repeats and autoreverse. step()
 * keeps reporting activity until the motion settles, then jump() drops it. During a delay, a copy
 * of the previous animator (before) keeps supplying values.
 */
#include "Kit/Animator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {
// Absolute floors for settling: a spring is finished only when it is within this distance of its
// target and slower than this speed.
constexpr double kSettleDistance = 1e-3;
constexpr double kSettleSpeed = 1e-2;
// A spring's last stretch is judged against the distance it set out to travel: an island growing
// by 200 points spends a third of a second more creeping the last tenth of a point than it took
// to come within it, and every frame of that repaints all of it.
constexpr double kSettleShare = 5e-4;
}  // namespace

// The angular frequency is w = 2π/response. With a response of 0.5 s, w ≈ 12.57 and the stiffness
// is w² ≈ 158.
double Spring::stiffness() const
{
    const double w = 2 * std::numbers::pi / response;
    return w * w;
}

// Equals 2·dampingFraction·w. With dampingFraction 1 this is 2√stiffness, the critical damping.
double Spring::damping() const { return 4 * std::numbers::pi * dampingFraction / response; }

// x0 is the start's offset from the target. The damping fraction picks the regime: below 1 the
// spring oscillates, at exactly 1 it is critically damped, and above 1 it is overdamped.
double Spring::displacement(double x0, double v0, double t) const
{
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return std::exp(-z * w0 * t) * (x0 * std::cos(wd * t) + (v0 + z * w0 * x0) / wd * std::sin(wd * t));
    }
    if (z == 1)
        return std::exp(-w0 * t) * (x0 + (v0 + w0 * x0) * t);
    // Two negative real roots. The constants satisfy c1 + c2 = x0 and c1·r1 + c2·r2 = v0.
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s), r2 = -w0 * (z + s);
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

// The time derivative of displacement(), regime by regime.
double Spring::velocity(double x0, double v0, double t) const
{
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        const double a = x0, b = (v0 + z * w0 * x0) / wd;
        const double e = std::exp(-z * w0 * t), c = std::cos(wd * t), s = std::sin(wd * t);
        return e * (-z * w0 * (a * c + b * s) + (-a * wd * s + b * wd * c));
    }
    if (z == 1) {
        const double b = v0 + w0 * x0;
        return std::exp(-w0 * t) * (b - w0 * (x0 + b * t));
    }
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s), r2 = -w0 * (z + s);
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

// Cubic Bézier control points (x1, y1, x2, y2). Any other kind, springs included, gets the linear
// curve.
TimingCurve TimingCurve::of(Animation::Kind kind)
{
    switch (kind) {
    case Animation::Kind::easeIn: return {0.42, 0, 1, 1};
    case Animation::Kind::easeOut: return {0, 0, 0.58, 1};
    case Animation::Kind::easeInOut: return {0.42, 0, 0.58, 1};
    default: return {0, 0, 1, 1};
    }
}

// Finds the parameter t at which the curve's x equals the given x, then returns y at t. Inputs
// outside [0, 1] are clamped.
double TimingCurve::valueAt(double x) const
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    auto bez = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto dbez = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    // Newton first; bisection where the slope is too flat to trust.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bez(x1, x2, t) - x;
        if (std::abs(err) < 1e-9)
            return bez(y1, y2, t);
        const double d = dbez(x1, x2, t);
        if (std::abs(d) < 1e-6)
            break;
        t -= err / d;
    }
    // The bisection assumes x grows with t along the curve, which holds while x1 and x2 lie in [0,
    // 1]. It is capped at 60 halvings.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double v = bez(x1, x2, t);
        if (std::abs(v - x) < 1e-10)
            break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bez(y1, y2, t);
}

// The copy gets its own Motion, so a snapshot taken as before stays fixed while the original
// changes.
Animator::Animator(const Animator &other)
    : target_(other.target_), motion_(other.motion_ ? std::make_unique<Motion>(*other.motion_) : nullptr)
{
}

Animator &Animator::operator=(const Animator &other)
{
    if (this != &other) {
        target_ = other.target_;
        motion_ = other.motion_ ? std::make_unique<Motion>(*other.motion_) : nullptr;
    }
    return *this;
}

Animator::~Animator() = default;

void Animator::jump(double value)
{
    target_ = value;
    // At rest before what the motion held goes: a completion that runs when it is let go sees the
    // value settled.
    if (const std::unique_ptr<Motion> ended = std::move(motion_)) {
        ended->before.reset();
        ended->completion.reset();
    }
}

void Animator::set(double target, const std::optional<Animation> &animation, double now,
                   std::shared_ptr<void> completion)
{
    if (!animation) {
        jump(target);
        return;
    }
    // Nothing new: the same target under the same animation keeps the motion as it is (a loop
    // set again continues without a jump).
    if (target == target_ && (!motion_ || *animation == motion_->animation))
        return;
    // A negative delay counts as none.
    const double delay = std::max(0.0, animation->delay);
    // The motion in flight goes on during the delay; the new one begins from where it will be.
    std::shared_ptr<const Animator> before;
    if (delay > 0)
        before = std::make_shared<const Animator>(*this);
    // Sampled before motion_ changes, so the new motion starts where the old one will be when the
    // delay ends.
    const double startValue = value(now + delay);
    const double startVelocity = velocity(now + delay);
    if (!motion_)
        motion_ = std::make_unique<Motion>();
    Motion &m = *motion_;
    target_ = target;
    m.animation = *animation;
    m.start = now + delay;
    // A repeating curve animation whose beginTime lies between zero and its computed start is
    // counted from beginTime. For example, with beginTime 2 and a start of 5, it counts from 2 and
    // is already three seconds into its cycle.
    if (!animation->isSpring() && animation->repeats != 0 && animation->beginTime >= 0 && animation->beginTime <= m.start)
        m.start = animation->beginTime;
    m.from = startValue;
    // Curve animations start at rest. Only a spring carries over the velocity of the motion it
    // replaces.
    m.v0 = animation->isSpring() ? startVelocity : 0;
    m.before = std::move(before);
    m.completion = std::move(completion);
}

// Worked example with duration 1 and repeats 1, so two runs. At elapsed 1.5 the motion is in run 1
// at fraction 0.5, reversed under autoreverse. From elapsed 2 it is past the last run, and
// autoreverse with an even run count ends at 0. Negative repeats loop forever.
double Animator::curveProgress(double elapsed) const
{
    const Animation &a = motion_->animation;
    const double d = a.duration;
    if (d <= 0)
        return 1;
    const double runs = double(a.repeats) + 1;
    double run = std::floor(elapsed / d);
    if (a.repeats >= 0 && run >= runs)
        return (a.autoreverses && int(runs) % 2 == 0) ? 0 : 1;
    double fraction = (elapsed - run * d) / d;
    if (a.autoreverses && int(run) % 2 == 1)
        fraction = 1 - fraction;
    return TimingCurve::of(a.kind).valueAt(fraction);
}

double Animator::value(double now) const
{
    if (!motion_)
        return target_;
    const Motion &m = *motion_;
    const double t = now - m.start;
    if (t < 0)
        return m.before ? m.before->value(now) : m.from;
    // A spring is evaluated without clamping, so an underdamped one overshoots its target.
    if (m.animation.isSpring())
        return target_ + Spring{m.animation.response, m.animation.dampingFraction}.displacement(m.from - target_, m.v0, t);
    if (finishedAt(now))
        return target_;
    return m.from + (target_ - m.from) * curveProgress(t);
}

double Animator::velocity(double now) const
{
    if (!motion_)
        return 0;
    const Motion &m = *motion_;
    const double t = now - m.start;
    if (t < 0)
        return m.before ? m.before->velocity(now) : 0;
    if (m.animation.isSpring())
        return Spring{m.animation.response, m.animation.dampingFraction}.velocity(m.from - target_, m.v0, t);
    // For curves, a forward difference over 0.1 ms.
    const double h = 1e-4;
    return (value(now + h) - value(now)) / h;
}

// Requires a motion in place. A motion that has not started yet is never finished.
bool Animator::finishedAt(double now) const
{
    const Motion &m = *motion_;
    const double t = now - m.start;
    if (t < 0)
        return false;
    if (m.animation.isSpring()) {
        const Spring spring{m.animation.response, m.animation.dampingFraction};
        const double x0 = m.from - target_;
        // How far the motion reaches: its start, or where its start's speed alone would carry it.
        const double travel = std::max(std::abs(x0), std::abs(m.v0) * m.animation.response / (2 * std::numbers::pi));
        // Worked example: x0 = 200 and v0 = 0 give travel 200, a settle distance of max(0.001,
        // 0.1) = 0.1 and a settle speed of max(0.01, 10·0.1) = 1.
        const double distance = std::max(kSettleDistance, kSettleShare * travel);
        const double speed = std::max(kSettleSpeed, kSettleSpeed / kSettleDistance * distance);
        return std::abs(spring.displacement(x0, m.v0, t)) <= distance
            && std::abs(spring.velocity(x0, m.v0, t)) <= speed;
    }
    // Negative repeats never finish.
    if (m.animation.repeats < 0)
        return false;
    return t >= m.animation.duration * (m.animation.repeats + 1);
}

// Returns true while the value is still moving. The snapshot of the earlier motion is dropped once
// the new motion has started. On settling, jump() discards the motion, releasing its completion.
bool Animator::step(double now)
{
    if (!motion_)
        return false;
    if (motion_->before && now >= motion_->start)
        motion_->before.reset();
    if (!finishedAt(now))
        return true;
    jump(target_);
    return false;
}

}  // namespace kit
