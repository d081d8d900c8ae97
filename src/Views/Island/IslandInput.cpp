#include "Views/Island/IslandInput.h"

#include "Views/Island/NotchView.h"
#include "Views/Island/TabBar.h"

#include "Model/Motion.h"
#include "Base/Clock.h"
#include "Model/Defaults.h"

#include <QtGlobal>

#include <cmath>

namespace vesk {

namespace {
std::optional<IslandPage> pageForBubble(const Peek &bubble)
{
    switch (bubble.kind()) {
    case Peek::Kind::event:
        return IslandPage::calendar();
    case Peek::Kind::custom:
        return IslandPage::ext(bubble.as<Peek::Custom>()->activity.extensionID);
    case Peek::Kind::timer:
    case Peek::Kind::timerDone:
        return IslandPage::timer();
    default:
        return std::nullopt;
    }
}
// Whether more than `lockout` seconds separate two event timestamps. X stamps events in 32-bit
// milliseconds, which wrap after about 49.7 days: a timestamp behind the last one starts afresh
// rather than locking the wheel out until the clock catches up.
bool elapsed(double last, double now, double lockout)
{
    return now < last || now - last > lockout;
}
}  // namespace

IslandInput::IslandInput(IslandInputModel &model) : model_(model) {}

void IslandInput::setScreen(std::optional<QRectF> frame)
{
    screen_ = frame;
    const bool ignores = !screen_;
    if (ignores == ignoresMouseEvents_)
        return;
    ignoresMouseEvents_ = ignores;
    if (setIgnoresMouseEvents)
        setIgnoresMouseEvents(ignores);
}

QRectF IslandInput::islandBounds() const
{
    if (!screen_)
        return {};
    const IslandInputModel::Reading r = model_.reading();
    const double w = r.size.width(), h = r.size.height();
    const double bubbleExtra = r.bubble ? r.bubbleWidth + 6 : 0;
    const double topInset = r.style == IslandStyle::pill ? r.pillTopInset : 0;
    // Grown to the right only for the bubble and downwards for the page dots.
    return QRectF(screen_->center().x() - w / 2, screen_->top(), w + bubbleExtra,
                  h + topInset + pageDotsBounds().height());
}

QRectF IslandInput::pageDotsBounds() const
{
    if (!screen_)
        return {};
    const IslandInputModel::Reading r = model_.reading();
    if (r.state != NotchState::open || !r.showPageDots || r.pageCount < 2)
        return {};
    const double topInset = r.style == IslandStyle::pill ? r.pillTopInset : 0;
    // They hang below the island's middle, a gap beneath it.
    const double width = TabBar::width(r.pageCount);
    return QRectF(screen_->center().x() - width / 2, screen_->top() + r.size.height() + topInset, width,
                  NotchViewMetrics::labelGap + TabBar::height);
}

QRectF IslandInput::islandRect() const
{
    if (!screen_)
        return {};
    const IslandInputModel::Reading r = model_.reading();
    const double pad = r.isOpen || r.state == NotchState::onboarding ? 12 : 2;
    // It reaches 10 points above the display's top edge (a pointer pushed against the edge is
    // over the island) and `pad` beyond its other edges.
    return islandBounds().adjusted(-pad, -10, pad, pad);
}

bool IslandInput::pointerInside()
{
    const QPointF at = mouseLocation();
    if (unseenFrom_ && *unseenFrom_ == at)
        return false;
    unseenFrom_.reset();  // seen somewhere since
    return islandRect().contains(at);
}

void IslandInput::pointerLeftUnseen(bool clicked)
{
    unseenFrom_ = mouseLocation();
    pointerMoved(clicked);
}

void IslandInput::haptic(HapticPattern pattern)
{
    if (performHaptic)
        performHaptic(pattern);
}

void IslandInput::pointerMoved(bool clicked)
{
    const bool inside = pointerInside();
    // A drag never changes hover.
    if (anyButtonHeld() && !clicked)
        return;
    if (!inside && pendingOpen_.isPending()) {
        // The pointer left between a quick release and the open (a hand already moving away): it
        // took the click with it, as a release outside would. Opened after its leave, the island
        // would stay open behind it until the pointer came back.
        pendingOpen_.cancel();
        if (model_.reading().isPressed)
            model_.setPressed(false);
    }
    model_.setHovering(inside);
    if (!inside && clicked)
        model_.close(false);  // a click anywhere outside the island closes it
}

void IslandInput::pointer(const PointerStream::Event &event)
{
    using Kind = PointerStream::Event::Kind;
    switch (event.kind) {
    case Kind::move:
    case Kind::leave:
        if (event.toUnseenSurface) {
            pointerLeftUnseen(event.focusTaken);  // onto another program's window, through XWayland
            return;
        }
        // The panel's own report: in sight again, whatever was reported before.
        if (event.fromPanel())
            unseenFrom_.reset();
        pointerMoved(false);
        return;
    case Kind::press:
        if (event.button == 1 && event.overPanel)
            pressOnPanel(event.timestamp);
        else
            pointerMoved(event.button == 1 && !event.overOwnWindow);
        return;
    case Kind::release:
        pointerMoved(false);
        if (event.button == 1)
            leftReleased(event.timestamp);
        return;
    }
}

void IslandInput::pressOnPanel(double timestamp)
{
    unseenFrom_.reset();  // pressed on the panel, so over it
    pointerMoved(false);
    const IslandInputModel::Reading r = model_.reading();
    if (r.isOpen || isExpanded(r.state))
        return;
    std::optional<IslandPage> page;
    if (r.bubble && screen_ && mouseLocation().x() > screen_->center().x() + r.size.width() / 2 + 3)
        page = pageForBubble(*r.bubble);  // the click landed on the bubble
    pressStarted_ = PressStart{appClock().now(), timestamp};
    if (!r.isPressed)
        model_.setPressed(true);
    openOnRelease_ = [this, page] { model_.open(false, page); };
}

void IslandInput::leftReleased(double timestamp)
{
    if (model_.reading().isPressed)
        releasePress(timestamp);
}

bool IslandInput::quickRelease(double timestamp) const
{
    if (!pressStarted_)
        return false;
    // Server time stamps in 32-bit milliseconds that wrap: a release stamped before its press
    // falls back on the app's clock, as does an event without a stamp.
    const double stamped = pressStarted_->stamped;
    if (stamped > 0 && timestamp >= stamped)
        return timestamp - stamped < longPress;
    return appClock().now() - pressStarted_->handled < longPress;
}

void IslandInput::releasePress(double timestamp)
{
    const bool quick = quickRelease(timestamp);
    const bool inside = pointerInside();
    auto action = std::exchange(openOnRelease_, {});
    pressStarted_.reset();
    if (quick && inside && action) {
        // The pressed look stays until the island starts opening (unless the pointer leaves first,
        // see pointerMoved()).
        pendingOpen_ = mainQueue().after(releaseOpenDelay, [this, action = std::move(action)] {
            if (model_.reading().isPressed)
                model_.setPressed(false);
            action();
        });
        return;
    }
    if (model_.reading().isPressed)
        model_.setPressed(false);  // a long press or a release outside cancels
}

void IslandInput::scrolled(const IslandScrollEvent &event)
{
    const double dx = event.dx, dy = event.dy;
    const bool inv = event.inverted;
    const double vy = inv ? dy : -dy;

    if (event.phase == IslandScrollEvent::Phase::none && !event.momentum) {
        if (dx == 0 && dy == 0)
            return;
        if (!elapsed(lastWheelTurn_, event.timestamp, wheelLockout))
            return;
        lastWheelTurn_ = event.timestamp;
        if (std::abs(dy) < std::abs(dx)) {
            if (model_.reading().isOpen)
                model_.turnPage(dx < 0 ? +1 : -1);
            else
                skipTrack((inv ? dx : -dx) > 0);
        } else {
            model_.scrollStep(vy > 0);
        }
        return;
    }
    if (event.momentum)
        return;

    switch (event.phase) {
    case IslandScrollEvent::Phase::began:
        scrollAxis_ = Axis::none;
        lastScrollDelta_ = verticalTravel_ = sidewaysTravel_ = 0;
        return;
    case IslandScrollEvent::Phase::changed:
        if (scrollAxis_ == Axis::none) {
            if (std::max(std::abs(dx), std::abs(dy)) > axisLockThreshold) {
                scrollAxis_ = std::abs(dy) < std::abs(dx) ? Axis::horizontal : Axis::vertical;  // a tie is vertical
            } else {
                // Too small to choose an axis: it only settles what an earlier stroke left behind.
                endGesture(/*cancelled*/ true);
                return;
            }
        }
        if (scrollAxis_ == Axis::horizontal) {
            if (model_.reading().isOpen) {
                lastScrollDelta_ = dx;
                model_.dragPages(dx);
            } else if (canSkip()) {
                sidewaysTravel_ += inv ? dx : -dx;
                const double value = qBound(-skipLimit, sidewaysTravel_ / skipDistance, skipLimit);
                const IslandInputModel::Reading r = model_.reading();
                if ((std::abs(value) >= 1) != (std::abs(r.skipDrag) >= 1) && r.hapticFeedback)
                    haptic(HapticPattern::alignment);
                model_.setSkipDrag(value, skipDragAnimation);
            }
            return;
        }
        if (elapsed(lastScrollStep_, event.timestamp, stepLockout)) {
            verticalTravel_ += vy;
            if (std::abs(verticalTravel_) > (model_.reading().isOpen ? openStepTravel : closedStepTravel)) {
                model_.scrollStep(verticalTravel_ > 0);
                verticalTravel_ = 0;
                lastScrollStep_ = event.timestamp;
            }
        } else {
            // Travel made just after a step does not count towards the next one.
            verticalTravel_ = 0;
        }
        return;
    case IslandScrollEvent::Phase::ended:
    case IslandScrollEvent::Phase::cancelled:
        endGesture(event.phase == IslandScrollEvent::Phase::cancelled);
        return;
    case IslandScrollEvent::Phase::none:
        return;
    }
}

void IslandInput::endGesture(bool cancelled)
{
    if (scrollAxis_ == Axis::horizontal && model_.reading().isOpen)
        model_.endPageDrag(cancelled ? 0 : lastScrollDelta_);
    // Whatever happened during the gesture (the island may have opened under a sideways swipe),
    // the skip offset always returns to rest, and only a finished swipe on the closed island skips.
    if (const IslandInputModel::Reading r = model_.reading(); r.skipDrag != 0) {
        const double drag = r.skipDrag;
        if (!cancelled && !r.isOpen && std::abs(drag) >= 1)
            skipTrack(drag > 0);
        model_.setSkipDrag(0, Motion::close);
    }
    scrollAxis_ = Axis::none;
}

bool IslandInput::canSkip() const
{
    return UserDefaults::standard().value(settings::swipeToSkip) && model_.reading().hasTrack;
}

void IslandInput::skipTrack(bool next)
{
    if (!canSkip())
        return;
    model_.skipTrackCommand(next);
    if (model_.reading().hapticFeedback)
        haptic(HapticPattern::levelChange);
}

void ScrollPhaseSynthesizer::feed(double timestamp, double dx, double dy, bool precise, bool inverted)
{
    // The rules read deltas the other way round from X: negative scrolls down and right.
    const double rdx = dx == 0 ? 0 : -dx;
    const double rdy = dy == 0 ? 0 : -dy;
    if (!precise) {
        deliver_({timestamp, rdx, rdy, IslandScrollEvent::Phase::none, false, inverted});
        return;
    }
    if (!inGesture_) {
        inGesture_ = true;
        inverted_ = inverted;
        deliver_({timestamp, 0, 0, IslandScrollEvent::Phase::began, false, inverted});
    }
    lastTimestamp_ = timestamp;
    deliver_({timestamp, rdx, rdy, IslandScrollEvent::Phase::changed, false, inverted_});
    idle_ = mainQueue().after(idleGap, [this] { finish(IslandScrollEvent::Phase::ended); });
}

void ScrollPhaseSynthesizer::cancel()
{
    finish(IslandScrollEvent::Phase::cancelled);
}

void ScrollPhaseSynthesizer::finish(IslandScrollEvent::Phase phase)
{
    if (!inGesture_)
        return;
    inGesture_ = false;
    idle_.cancel();
    const double at = phase == IslandScrollEvent::Phase::ended ? lastTimestamp_ + idleGap : lastTimestamp_;
    deliver_({at, 0, 0, phase, false, inverted_});
}

}  // namespace vesk
