#pragma once

#include "Base/Signal.h"
#include "Platform/PanelWindow.h"
#include "Platform/linux/Wayland/WaylandPlacement.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointF>
#include <QSize>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_surface;
struct wl_output;
struct wl_cursor_theme;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct wl_interface;

namespace vesk {

// Whether the session's Wayland compositor (WAYLAND_DISPLAY) offers a layer shell, asked once; the
// connection made for asking is kept for the panels. False without a compositor.
bool waylandLayerShellOffered();

class WaylandConnection;

// One output of the compositor as the panels see it.
struct WaylandOutput {
    WaylandConnection *connection = nullptr;
    uint32_t name = 0;  // the registry's name for the global
    wl_output *output = nullptr;
    zxdg_output_v1 *xdgOutput = nullptr;
    QString connector;   // "HEADLESS-1", "DP-2"
    WaylandOutputGeometry geometry;
    bool ready = false;  // its first description is complete

    // What the compositor told of the output so far, each value as last told: a description comes
    // in pieces, in any order, and `geometry` is made of all of them when one ends.
    struct Told {
        QPoint position;     // wl_output.geometry's, used without xdg-output
        QSize mode;          // the current mode, in pixels
        int scale = 1;       // wl_output.scale
        QPoint logicalPosition;  // xdg-output's
        QSize logicalSize;
    } told;
};

// One seat of the compositor and its pointer, as far as it is over the panels.
struct WaylandSeat {
    WaylandConnection *connection = nullptr;
    uint32_t name = 0;  // the registry's name for the global
    wl_seat *seat = nullptr;
    wl_pointer *pointer = nullptr;
    wl_surface *cursorSurface = nullptr;
    wl_surface *over = nullptr;  // the panel surface the pointer is over, null when none of ours
    QPointF position;            // over it, in surface units
    uint32_t enterSerial = 0;
    PointerAxisFrame axes;       // the scrolling of the frame being told
};

// What a panel surface is told of the pointers over it, in surface units.
struct WaylandPointerTarget {
    std::function<void(const PanelPointerEvent &)> pointer;
    std::function<void(const PanelScrollEvent &)> scroll;
    // A seat's pointer entered: its cursor is to be set with this serial.
    std::function<void(uint32_t serial)> entered;
};

// The application's own connection to the Wayland compositor for its panel surfaces, read on the
// Qt event loop (Qt keeps a connection of its own for its windows). It binds the globals the panels
// use as the registry lists them, those that come later too: the compositor, shared memory, the
// layer shell, every output with its xdg-output description, every seat's pointer, and fractional
// scales with viewports where both are offered.
//
// Main thread only. shared() is null without a compositor or without a layer shell; the panels are
// then X11 windows as everywhere else.
class WaylandConnection {
public:
    static WaylandConnection *shared();

    // A connection of its own over `display` (taken over), started at once. `answer` lets the
    // compositor answer what was sent: a test's compositor runs in the same thread and answers
    // only when called, so the round trips call it instead of waiting.
    static std::unique_ptr<WaylandConnection> connectTo(wl_display *display, std::function<void()> answer);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection &) = delete;
    WaylandConnection &operator=(const WaylandConnection &) = delete;

    wl_display *display() const { return display_; }
    wl_compositor *compositor() const { return compositor_; }
    wl_shm *shm() const { return shm_; }
    zwlr_layer_shell_v1 *layerShell() const { return layerShell_; }
    uint32_t layerShellVersion() const { return layerShellVersion_; }
    // The seats, in the order the compositor announced them.
    const std::vector<std::unique_ptr<WaylandSeat>> &seats() const { return seats_; }
    // Both or neither: a fractional scale is drawn through a viewport. Null where not offered.
    wp_fractional_scale_manager_v1 *fractionalScales() const { return viewporter_ ? fractionalScales_ : nullptr; }
    wp_viewporter *viewporter() const { return fractionalScales_ ? viewporter_ : nullptr; }

    // The outputs whose description is complete, in the order the compositor announced them.
    std::vector<const WaylandOutput *> outputs() const;
    // Their geometries, in the same order.
    std::vector<WaylandOutputGeometry> outputGeometries() const;
    // Once for each output that comes, changes (a description ended, a new preferred scale) or
    // goes: the output, and whether it is about to go.
    Signal<const WaylandOutput &, bool> outputsChanged;
    // What a surface on `output` was told is the preferred scale there, in 120ths: the output's
    // from then on (a change is one of the output's).
    void setPreferredScale(const WaylandOutput *output, int scale120);

    // Routes the pointer's events over `surface` to `target` until removed.
    void setPointerTarget(wl_surface *surface, WaylandPointerTarget target);
    void removePointerTarget(wl_surface *surface);
    // Shows `shape` as the cursor of the pointer that entered with `serial`, at `scale`.
    void setCursor(uint32_t serial, Qt::CursorShape shape, int scale);

    // Sends what was asked so far.
    void flush();
    // Reads and handles what the compositor sent, without waiting for more.
    void dispatch();
    // Waits until the compositor handled everything sent so far, and handles its answers.
    void roundtrip();

    // One global of the registry.
    struct Global {
        uint32_t name = 0;
        std::string interface;
        uint32_t version = 0;
    };
    // Every global the registry lists now, in its order.
    const std::vector<Global> &globals() const { return globals_; }
    bool offers(const char *interface) const;
    // Binds the first global named `interface` (null when none is offered) at most at `version`.
    void *bind(const char *interface, const wl_interface *type, uint32_t version);

    // The connection made to ask the compositor, with its globals read. Null without one, and
    // where it offers no layer shell (the connection is then closed again).
    static WaylandConnection *probe();

private:
    WaylandConnection(wl_display *display, std::function<void()> answer);
    // Binds what the panels need and watches the connection on the event loop.
    void start();
    void listGlobals();
    // Binds a global the panels use as it is listed.
    void globalAdded(uint32_t name, const char *interface, uint32_t version);
    void globalRemoved(uint32_t name);
    void addOutput(uint32_t name, uint32_t version);
    void describe(WaylandOutput &output);
    void outputChanged(WaylandOutput &output);
    void addSeat(uint32_t name, uint32_t version);
    void seatCapabilities(WaylandSeat &seat, uint32_t capabilities);
    static void releasePointer(WaylandSeat &seat);
    static void destroySeat(WaylandSeat &seat);
    static void destroyOutput(WaylandOutput &output);

    struct Listeners;

    wl_display *display_ = nullptr;
    wl_registry *registry_ = nullptr;
    wl_compositor *compositor_ = nullptr;
    wl_shm *shm_ = nullptr;
    zwlr_layer_shell_v1 *layerShell_ = nullptr;
    uint32_t layerShellVersion_ = 0;
    zxdg_output_manager_v1 *xdgOutputs_ = nullptr;
    wp_fractional_scale_manager_v1 *fractionalScales_ = nullptr;
    wp_viewporter *viewporter_ = nullptr;
    std::function<void()> answer_;
    std::map<int, wl_cursor_theme *> cursorThemes_;  // scale -> theme
    std::vector<Global> globals_;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::vector<std::unique_ptr<WaylandSeat>> seats_;
    std::map<wl_surface *, WaylandPointerTarget> targets_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool started_ = false;
};

}  // namespace vesk
