#pragma once

#include "Base/Lifetime.h"
#include "Base/MainQueue.h"
#include "Base/Signal.h"
#include "Platform/PanelWindow.h"
#include "Platform/PointerMonitor.h"
#include "Platform/Screens.h"

#include <QPointF>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

// The pointer as the owner of one panel window hears it: every move, press, release and leave
// once, in the order they happened, in points of the desktop, each saying whether the panel itself
// received it.
//
// Two sources may tell of one event. The panel tells what happens over it (and, while it holds a
// press, its release); the desktop's monitor, where the display server offers one (the X root
// window's raw events), tells of every move, press and release wherever it happens. Without one (a
// Wayland client sees the pointer over its own surfaces alone) the panel's events are all there is,
// and a pointer that has left the panel is nowhere.
//
// Of two reports of one event, one is passed on:
// - A press or release is the same when its kind, button and time stamp are. The X server sends the
//   root's copy first, but only the panel's copy says where on the panel it landed: the desktop's
//   copy of one the panel may get as well (over a window of the application, within the panel's
//   frame, or the release of a press the panel took) waits until the end of the main queue's turn,
//   and the panel's copy replaces it when it comes. Others go on at once, as does a panel's copy
//   that comes first; the other copy that follows within the turn is dropped.
// - A move is the same when the other source reported the pointer at that place just before. The
//   desktop's moves over the panel are dropped: the panel reports those itself.
//
// Main thread only.
class PointerStream {
public:
    struct Event {
        enum class Kind { move, press, release, leave };
        Kind kind = Kind::move;
        int button = 0;  // 1 = left, 2 = middle, 3 = right; 0 for moves and leaves
        // Where the pointer is, in desktop points (see setScreen()).
        QPointF position;
        // Seconds on the display server's monotonic time base (0 when unknown); only differences
        // mean anything.
        double timestamp = 0;
        // The panel received the event; `panelPosition` is then where, in window pixels. A leave is
        // the panel's too (the pointer left it), at the place the panel last knew.
        bool overPanel = false;
        QPointF panelPosition;
        // Over a window of this process (the panel, the settings window, ...): never a click
        // outside the application.
        bool overOwnWindow = false;
        // A leave onto a surface the display connection cannot see (see PanelPointerEvent).
        bool toUnseenSurface = false;
        // With toUnseenSurface: such a surface took the keyboard focus, as a click on it does.
        bool focusTaken = false;

        bool fromPanel() const { return overPanel || kind == Kind::leave; }
    };

    // Where a pointer without a desktop monitor is once it has left the panel, in pixels.
    static constexpr double nowhere = -1e6;

    // `desktop` may be null: the panel's events are then all there is.
    PointerStream(PanelWindow &panel, std::unique_ptr<PointerMonitor> desktop);
    ~PointerStream();
    PointerStream(const PointerStream &) = delete;
    PointerStream &operator=(const PointerStream &) = delete;

    // The display whose points positions are given in: desktop pixels are placed relative to its
    // pixel frame at its scale. Until one is set, points are pixels.
    void setScreen(const Screen &screen);

    // Where the pointer is (desktop points): where the desktop's monitor says (while one of its
    // events is heard, where it said then); without one, where the last event left it.
    QPointF position() const;
    // Whether any mouse button is held right now.
    bool anyButtonHeld() const;

    Signal<const Event &> event;

private:
    enum class Source { panel, desktop };
    struct Sent {
        Source from;
        Event::Kind kind;
        int button;
        double timestamp;
    };
    struct Move {
        Source from;
        QPointF at;
    };

    void fromPanel(const PanelPointerEvent &e);
    void fromDesktop(const PointerActivity &a);
    // Whether the panel may receive its own copy of a desktop press or release.
    bool panelMayGet(const PointerActivity &a) const;
    // Whether `e` from `from` was already passed on this turn from the other source; the record is
    // used up.
    bool takeSentTwin(const Event &e, Source from);
    // Passes on the desktop's events that waited, in order; false when the stream went meanwhile.
    bool sendHeld();
    // Passes one event on; false when the stream went while it was heard.
    bool send(const Event &e, Source from);
    // Two copies of one press or release meet within a turn of the main queue.
    void endTurnLater();
    void endTurn();
    QPointF toPoints(QPointF pixel) const;

    PanelWindow &panel_;
    std::unique_ptr<PointerMonitor> desktop_;
    struct Mapping {
        QPointF pixels;
        QPointF points;
        double scale = 0;  // none: points are pixels
    } mapping_;
    const Event *hearing_ = nullptr;
    Source hearingFrom_ = Source::panel;
    QPointF last_{nowhere, nowhere};
    bool overPanel_ = false;  // the panel reported the pointer over it and not yet its leave
    unsigned panelButtons_ = 0;  // bit n: button n pressed on the panel and not yet released
    std::vector<Event> held_;  // desktop presses and releases waiting for the panel's copy
    std::vector<Sent> sent_;  // presses and releases passed on this turn
    std::optional<Move> lastMove_;
    WorkItem turnEnd_;
    std::vector<Connection> connections_;
    Lifetime lifetime_;
};

}  // namespace vesk
