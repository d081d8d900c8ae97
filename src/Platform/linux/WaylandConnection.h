#pragma once

#include "Base/Signal.h"
#include "Platform/PanelWindow.h"
#include "Platform/PointerMonitor.h"
#include "Platform/linux/WaylandPlacement.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
};

// What a panel surface is told of the pointer, in surface units.
struct WaylandPointerTarget {
    std::function<void(const PanelPointerEvent &)> pointer;
    std::function<void(const PanelScrollEvent &)> scroll;
    // The pointer entered: the cursor is to be set with this serial.
    std::function<void(uint32_t serial)> entered;
};

// The application's own connection to the Wayland compositor for its panel surfaces, read on the
// Qt event loop (Qt keeps a connection of its own for its windows). The globals it binds: the
// compositor, shared memory, the layer shell, the outputs with their xdg-output descriptions, the
// seat's pointer, and fractional scales with viewports where both are offered.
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
    wl_pointer *pointer() const { return pointer_; }
    // Both or neither: a fractional scale is drawn through a viewport. Null where not offered.
    wp_fractional_scale_manager_v1 *fractionalScales() const { return fractionalScales_; }
    wp_viewporter *viewporter() const { return fractionalScales_ ? viewporter_ : nullptr; }

    // The outputs whose description is complete, in the order the compositor announced them.
    std::vector<const WaylandOutput *> outputs() const;
    // Their geometries, in the same order.
    std::vector<WaylandOutputGeometry> outputGeometries() const;
    // Once whenever an output comes, goes or changes; `removed` names one about to go, null else.
    Signal<const WaylandOutput *> outputsChanged;
    // What a surface on `output` was told is the preferred scale there, in 120ths: the output's
    // from then on (a change is one of the output's).
    void setPreferredScale(const WaylandOutput *output, int scale120);

    // Routes the pointer's events over `surface` to `target` until removed.
    void setPointerTarget(wl_surface *surface, WaylandPointerTarget target);
    void removePointerTarget(wl_surface *surface);
    // Shows `shape` as the cursor for the pointer that entered with `serial`, at `scale`.
    void setCursor(uint32_t serial, Qt::CursorShape shape, int scale);

    // The pointer over the panels, in pixels of the desktop, as the panels report it: all that a
    // Wayland client sees of the pointer. Leaving a panel is a move to `nowhere`.
    Signal<const PointerActivity &> pointerActivity;
    static constexpr double nowhere = -1e6;

    // Sends what was asked so far.
    void flush();
    // Reads and handles what the compositor sent, without waiting for more.
    void dispatch();
    // Waits until the compositor handled everything sent so far, and handles its answers.
    void roundtrip();

    // Every global of the registry, by interface name, with the version offered.
    const std::map<std::string, std::pair<uint32_t, uint32_t>> &globals() const { return globals_; }
    // Binds the global named `interface` (null when it is not offered) at most at `version`.
    void *bind(const char *interface, const wl_interface *type, uint32_t version);

    // The connection made to ask the compositor, with its globals read. Null without one.
    static WaylandConnection *probe();

private:
    WaylandConnection(wl_display *display, std::function<void()> answer);
    // Binds what the panels need and watches the connection on the event loop.
    void start();
    void listGlobals();
    void addOutput(uint32_t name, uint32_t version);
    void describeOutput(WaylandOutput &output);
    void outputChanged(WaylandOutput &output);
    void seatCapabilities(uint32_t capabilities);

    struct Listeners;
    struct PointerState;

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
    wl_seat *seat_ = nullptr;
    wl_pointer *pointer_ = nullptr;
    wl_surface *cursorSurface_ = nullptr;
    std::map<int, wl_cursor_theme *> cursorThemes_;  // scale -> theme
    std::map<std::string, std::pair<uint32_t, uint32_t>> globals_;  // interface -> (name, version)
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::map<wl_surface *, WaylandPointerTarget> targets_;
    std::unique_ptr<PointerState> pointerState_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool started_ = false;
};

}  // namespace vesk
