/*
 * Merges the panel window's pointer events and the desktop monitor's into one stream of Events in
 * points, so that an event both sources report goes out as one. Moves are paired by position
 * through lastMove_, and button events by kind, button and timestamp through sent_. A desktop
 * button event that the panel may also get waits in held_ until the panel's copy arrives or the
 * turn ends. endTurn then sends what is left and forgets sent_. send() points hearing_ at the
 * event being heard, and every path stops once a listener has destroyed the stream.
 */
#include "Platform/PointerStream.h"

#include <algorithm>
#include <utility>

namespace vesk {

namespace {
// The stream's kind of a panel's or the desktop monitor's event kind.
template <typename SourceKind>
PointerStream::Event::Kind kindOf(SourceKind kind)
{
    using Kind = PointerStream::Event::Kind;
    if (kind == SourceKind::press)
        return Kind::press;
    if (kind == SourceKind::release)
        return Kind::release;
    // Only the panel's kinds have a leave member; for the desktop's kinds this check compiles
    // away.
    if constexpr (requires { SourceKind::leave; })
        if (kind == SourceKind::leave)
            return Kind::leave;
    return Kind::move;
}

// Buttons 1 to 31 each get their own bit; 0 and out-of-range numbers get none, so they never mark
// or clear a held button.
unsigned buttonBit(int button) { return button > 0 && button < 32 ? 1u << button : 0; }

bool isButton(PointerStream::Event::Kind kind)
{
    return kind == PointerStream::Event::Kind::press || kind == PointerStream::Event::Kind::release;
}

bool sameButtonEvent(const PointerStream::Event &a, const PointerStream::Event &b)
{
    // Positions are left out of the comparison, since the two sources work out positions in their
    // own ways.
    return a.kind == b.kind && a.button == b.button && a.timestamp == b.timestamp;
}
}  // namespace

PointerStream::PointerStream(PanelWindow &panel, std::unique_ptr<PointerMonitor> desktop)
    : panel_(panel), desktop_(std::move(desktop))
{
    connections_.push_back(panel_.pointer.connect([this](const PanelPointerEvent &e) { fromPanel(e); }));
    if (desktop_)
        connections_.push_back(desktop_->activity.connect([this](const PointerActivity &a) { fromDesktop(a); }));
}

PointerStream::~PointerStream() = default;

void PointerStream::setScreen(const Screen &screen)
{
    mapping_ = {screen.pixelFrame.topLeft(), screen.frame.topLeft(), screen.scale};
}

QPointF PointerStream::toPoints(QPointF pixel) const
{
    // A scale of zero or less leaves pixels as they are.
    if (mapping_.scale <= 0)
        return pixel;
    // With the pixel frame at (1920,0), the point frame at (1280,0) and scale 1.5, pixel
    // (2070,300) maps to (1380,200).
    return mapping_.points + (pixel - mapping_.pixels) / mapping_.scale;
}

QPointF PointerStream::position() const
{
    // Without a desktop monitor, the last position sent is all that is known.
    if (!desktop_)
        return last_;
    // The desktop's monitor knows best, except that its own event tells where it was reported.
    if (hearing_ && hearingFrom_ == Source::desktop)
        return hearing_->position;
    return toPoints(desktop_->position());
}

bool PointerStream::anyButtonHeld() const { return desktop_ ? desktop_->anyButtonHeld() : panelButtons_ != 0; }

void PointerStream::fromPanel(const PanelPointerEvent &e)
{
    Event event;
    event.kind = kindOf(e.kind);
    event.button = e.button;
    event.timestamp = e.timestamp;
    event.panelPosition = e.position;
    event.toUnseenSurface = e.toUnseenSurface;
    event.focusTaken = e.focusTaken;
    const bool leave = event.kind == Event::Kind::leave;
    event.overPanel = event.overOwnWindow = !leave;
    // Without a desktop monitor nothing tells where the pointer went.
    const QPointF pixel = leave && !desktop_ ? QPointF(nowhere, nowhere) : panel_.frame().topLeft() + e.position;
    event.position = toPoints(pixel);

    // What the panel knows before anyone hears the event, as the display server did.
    overPanel_ = !leave;
    // Button bits change before the duplicate checks below, so panelMayGet sees a held press even
    // when this event itself is dropped.
    if (event.kind == Event::Kind::press)
        panelButtons_ |= buttonBit(e.button);
    else if (event.kind == Event::Kind::release)
        panelButtons_ &= ~buttonBit(e.button);
    else if (leave)
        panelButtons_ = 0;  // gone from the panel: whatever is held is another window's

    if (event.kind == Event::Kind::move) {
        // Each position is reported once; whichever source reports it second is dropped, and only
        // once.
        if (lastMove_ && lastMove_->from == Source::desktop && lastMove_->at == event.position) {
            lastMove_.reset();  // the desktop's report of this move went first
            return;
        }
    } else if (isButton(event.kind)) {
        // The panel's copy is the one sent, carrying panelPosition and overPanel, in place of the
        // held desktop copy.
        const auto twin = std::find_if(held_.begin(), held_.end(),
                                       [&](const Event &waiting) { return sameButtonEvent(waiting, event); });
        if (twin != held_.end()) {
            // The desktop's copy waited for this one: what came before it goes first.
            std::vector<Event> before(held_.begin(), twin);
            // held_ is trimmed before anything is sent, since a listener may call back in and the
            // stream may be gone after any send.
            held_.erase(held_.begin(), twin + 1);
            for (const Event &waiting : before)
                if (!send(waiting, Source::desktop))
                    return;
            send(event, Source::panel);
            return;
        }
        // Otherwise the desktop's copy may already have gone out this turn, and then this one is
        // dropped.
        if (takeSentTwin(event, Source::panel))
            return;
    }
    // Held desktop events go first to keep the order of arrival; false means a listener destroyed
    // the stream.
    if (!sendHeld())
        return;
    send(event, Source::panel);
}

bool PointerStream::panelMayGet(const PointerActivity &a) const
{
    // Over the panel's frame or any window of the process, the panel may report the same event
    // too.
    if (a.overOwnWindow || QRectF(panel_.frame()).contains(a.position))
        return true;
    // The panel holds the pointer from a press on it until its release, wherever that happens.
    return a.kind == PointerActivity::Kind::release && (panelButtons_ & buttonBit(a.button));
}

void PointerStream::fromDesktop(const PointerActivity &a)
{
    Event event;
    event.kind = kindOf(a.kind);
    event.button = a.button;
    event.timestamp = a.timestamp;
    event.position = toPoints(a.position);
    event.overOwnWindow = a.overOwnWindow;

    if (event.kind == Event::Kind::move) {
        // A desktop move inside the panel while the panel has the pointer is left to the panel's
        // own report.
        if (overPanel_ && QRectF(panel_.frame()).contains(a.position))
            return;
        if (lastMove_ && lastMove_->from == Source::panel && lastMove_->at == event.position) {
            lastMove_.reset();  // the panel's report of this move went first
            return;
        }
    } else {
        // A button event the panel has already sent this turn is dropped.
        if (takeSentTwin(event, Source::desktop))
            return;
        // The panel may still report this event, so it waits in held_ until the panel's twin
        // arrives or the turn ends.
        if (panelMayGet(a)) {
            held_.push_back(event);
            endTurnLater();
            return;
        }
    }
    if (!sendHeld())
        return;
    send(event, Source::desktop);
}

bool PointerStream::takeSentTwin(const Event &e, Source from)
{
    // Only a twin from the other source counts; the same source reporting twice gives two events.
    const auto twin = std::find_if(sent_.begin(), sent_.end(), [&](const Sent &s) {
        return s.from != from && s.kind == e.kind && s.button == e.button && s.timestamp == e.timestamp;
    });
    if (twin == sent_.end())
        return false;
    sent_.erase(twin);
    return true;
}

bool PointerStream::sendHeld()
{
    while (!held_.empty()) {
        // Each event is copied and erased before it is sent, so a nested send sees held_ without
        // it.
        const Event waiting = held_.front();
        held_.erase(held_.begin());
        if (!send(waiting, Source::desktop))
            return false;
    }
    return true;
}

bool PointerStream::send(const Event &e, Source from)
{
    // A leave clears lastMove_, so a later move at the same position is not taken for a twin.
    if (e.kind == Event::Kind::move)
        lastMove_ = Move{from, e.position};
    else if (e.kind == Event::Kind::leave)
        lastMove_.reset();
    if (isButton(e.kind)) {
        // Button events are kept until the turn ends, so the other source's copy can still be
        // dropped.
        sent_.push_back({from, e.kind, e.button, e.timestamp});
        endTurnLater();
    }
    last_ = e.position;
    // When alive() is false after the listeners ran, no member is touched again and false passes
    // up through sendHeld and the callers.
    auto alive = lifetime_.guard([] { return true; });
    // hearing_ and hearingFrom_ are saved and restored, so a send nested inside a listener leaves
    // the outer event current for position().
    const Event *outer = std::exchange(hearing_, &e);
    const Source outerFrom = std::exchange(hearingFrom_, from);
    event(e);
    if (!alive())
        return false;
    hearing_ = outer;
    hearingFrom_ = outerFrom;
    return true;
}

void PointerStream::endTurnLater()
{
    // Only one end of turn is pending at a time, and it is scheduled with a delay of 0.
    if (!turnEnd_.isPending())
        turnEnd_ = mainQueue().after(0, [this] { endTurn(); });
}

void PointerStream::endTurn()
{
    // By the end of the turn no twin can arrive any more: unmatched sent records are dropped and
    // held desktop events go out unpaired.
    sent_.clear();
    sendHeld();
}

}  // namespace vesk
