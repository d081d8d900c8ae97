/*
 * Keeps one client connection to the Wayland compositor and the globals a layer-shell panel needs.
 * listGlobals() attaches the registry listener and binds each wanted global as it is announced.
 * start() then does a round trip, so outputs describe themselves and seats report capabilities,
 * and ties the display descriptor to Qt's event loop. Output events gather in WaylandOutput::told
 * and become a WaylandOutputGeometry in outputChanged(). Pointer events are routed, by the surface
 * under the pointer, to the WaylandPointerTarget registered for that surface. With an answer
 * callback, roundtrip() runs that callback instead of blocking.
 */
#ifdef VESK_WAYLAND

#include "Platform/linux/Wayland/WaylandConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#ifdef VESK_WAYLAND_FRACTIONAL
#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"
#endif

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace vesk {

// Static entry points for libwayland. Each one recovers its object from the data pointer given
// when the listener was added (the connection, a WaylandOutput or a WaylandSeat) and forwards to
// it. Each table's entries follow the protocol's event order.
struct WaylandConnection::Listeners {
    static void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
    {
        static_cast<WaylandConnection *>(data)->globalAdded(name, interface, version);
    }
    static void globalRemove(void *data, wl_registry *, uint32_t name)
    {
        static_cast<WaylandConnection *>(data)->globalRemoved(name);
    }
    static constexpr wl_registry_listener registry{global, globalRemove};

    // wl_output: each value is kept as told, and the description is put together when it ends.
    static WaylandOutput::Told &told(void *data) { return static_cast<WaylandOutput *>(data)->told; }
    // Only the position is kept; physical size, subpixel, make, model and transform are ignored.
    static void geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                         const char *, int32_t)
    {
        told(data).position = QPoint(x, y);
    }
    static void mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
    {
        // The compositor lists other modes too, and those are skipped.
        if (flags & WL_OUTPUT_MODE_CURRENT)
            told(data).mode = QSize(width, height);
    }
    static void outputDone(void *data, wl_output *)
    {
        auto *o = static_cast<WaylandOutput *>(data);
        o->connection->outputChanged(*o);
    }
    // A zero or negative factor becomes 1, so outputChanged can divide by it.
    static void scale(void *data, wl_output *, int32_t factor) { told(data).scale = factor > 0 ? factor : 1; }
    static void name(void *data, wl_output *, const char *name)
    {
        // xdgName writes the same field, so whichever name arrives last is kept.
        static_cast<WaylandOutput *>(data)->connector = QString::fromUtf8(name);
    }
    static void description(void *, wl_output *, const char *) {}
    static constexpr wl_output_listener output{geometry, mode, outputDone, scale, name, description};

    // zxdg_output_v1
    static void logicalPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
    {
        told(data).logicalPosition = QPoint(x, y);
    }
    static void logicalSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
    {
        told(data).logicalSize = QSize(width, height);
    }
    static void xdgDone(void *data, zxdg_output_v1 *xdg)
    {
        // From version 3 on, wl_output.done ends a description; before, this does too.
        if (zxdg_output_v1_get_version(xdg) < 3) {
            auto *o = static_cast<WaylandOutput *>(data);
            o->connection->outputChanged(*o);
        }
    }
    static void xdgName(void *data, zxdg_output_v1 *, const char *name)
    {
        static_cast<WaylandOutput *>(data)->connector = QString::fromUtf8(name);
    }
    static void xdgDescription(void *, zxdg_output_v1 *, const char *) {}
    static constexpr zxdg_output_v1_listener xdgOutput{logicalPosition, logicalSize, xdgDone, xdgName,
                                                       xdgDescription};

    // wl_seat
    static void capabilities(void *data, wl_seat *, uint32_t caps)
    {
        auto *seat = static_cast<WaylandSeat *>(data);
        seat->connection->seatCapabilities(*seat, caps);
    }
    static void seatName(void *, wl_seat *, const char *) {}
    static constexpr wl_seat_listener seat{capabilities, seatName};

    // wl_pointer, one for each seat that has one
    static WaylandSeat &seatOf(void *data) { return *static_cast<WaylandSeat *>(data); }
    // Returns the callbacks of the surface this seat's pointer is over, or null when it is over
    // none that registered.
    static const WaylandPointerTarget *target(const WaylandSeat &seat)
    {
        auto &targets = seat.connection->targets_;
        auto found = targets.find(seat.over);
        return found == targets.end() ? nullptr : &found->second;
    }
    static void enter(void *data, wl_pointer *, uint32_t serial, wl_surface *surface, wl_fixed_t x, wl_fixed_t y)
    {
        WaylandSeat &seat = seatOf(data);
        // Surfaces without a registered target are recorded as null, so later events on them go
        // nowhere.
        seat.over = seat.connection->targets_.count(surface) ? surface : nullptr;
        seat.position = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
        // setCursor uses this serial to find which seat a cursor request belongs to.
        seat.enterSerial = serial;
        if (const auto *t = target(seat); t && t->entered)
            t->entered(serial);
        // Entering is where the pointer is first seen over the surface.
        if (const auto *t = target(seat); t && t->pointer)
            t->pointer({PanelPointerEvent::Kind::move, 0, seat.position, 0});
    }
    static void leave(void *data, wl_pointer *, uint32_t, wl_surface *surface)
    {
        WaylandSeat &seat = seatOf(data);
        // Leave is reported only for the surface the seat recorded as entered.
        if (const auto *t = target(seat); t && seat.over == surface && t->pointer)
            t->pointer({PanelPointerEvent::Kind::leave, 0, seat.position, 0});
        seat.over = nullptr;
        // Scroll values gathered so far are dropped, so they do not carry over to the next
        // surface.
        seat.axes = {};
    }
    static void motion(void *data, wl_pointer *, uint32_t time, wl_fixed_t x, wl_fixed_t y)
    {
        WaylandSeat &seat = seatOf(data);
        seat.position = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
        if (const auto *t = target(seat); t && t->pointer)
            t->pointer({PanelPointerEvent::Kind::move, 0, seat.position, time / 1000.0});
    }
    static void button(void *data, wl_pointer *, uint32_t, uint32_t time, uint32_t button, uint32_t state)
    {
        WaylandSeat &seat = seatOf(data);
        const int number = panelButton(button);
        // A button for which panelButton gives 0 is not passed on.
        if (const auto *t = target(seat); t && t->pointer && number) {
            t->pointer({state == WL_POINTER_BUTTON_STATE_PRESSED ? PanelPointerEvent::Kind::press
                                                                 : PanelPointerEvent::Kind::release,
                        number, seat.position, time / 1000.0});
        }
    }
    // Index 0 is vertical and 1 horizontal; any other axis value counts as vertical.
    static int axisIndex(uint32_t axis) { return axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? 1 : 0; }
    static void axis(void *data, wl_pointer *pointer, uint32_t time, uint32_t axis, wl_fixed_t value)
    {
        auto &axes = seatOf(data).axes;
        const int i = axisIndex(axis);
        // Values add up until the frame, so several axis events in one frame arrive as one sum.
        axes.value[i] += wl_fixed_to_double(value);
        axes.hasValue[i] = true;
        axes.timestamp = time / 1000.0;
        // Before frames existed every axis event stood alone.
        if (wl_pointer_get_version(pointer) < WL_POINTER_FRAME_SINCE_VERSION)
            frame(data, pointer);
    }
    static void frame(void *data, wl_pointer *)
    {
        WaylandSeat &seat = seatOf(data);
        // The gathered values are taken and the seat's are cleared in one step, so the next frame
        // starts empty even when no target is found.
        PointerAxisFrame axes = std::exchange(seat.axes, {});
        if (axes.empty())
            return;
        if (const auto *t = target(seat); t && t->scroll) {
            for (const PanelScrollEvent &e : scrollEvents(axes))
                t->scroll(e);
        }
    }
    static void axisSource(void *data, wl_pointer *, uint32_t source)
    {
        using Source = PointerAxisFrame::Source;
        auto &axes = seatOf(data).axes;
        switch (source) {
        case WL_POINTER_AXIS_SOURCE_WHEEL: axes.source = Source::wheel; break;
        case WL_POINTER_AXIS_SOURCE_FINGER: axes.source = Source::finger; break;
        case WL_POINTER_AXIS_SOURCE_CONTINUOUS: axes.source = Source::continuous; break;
        case WL_POINTER_AXIS_SOURCE_WHEEL_TILT: axes.source = Source::wheelTilt; break;
        default: axes.source = Source::unknown; break;
        }
    }
    static void axisStop(void *data, wl_pointer *, uint32_t time, uint32_t axis)
    {
        auto &axes = seatOf(data).axes;
        axes.stopped[axisIndex(axis)] = true;
        axes.timestamp = time / 1000.0;
    }
    static void axisDiscrete(void *data, wl_pointer *, uint32_t axis, int32_t discrete)
    {
        // Notch counts add up within the frame, like the continuous values.
        seatOf(data).axes.discrete[axisIndex(axis)] += discrete;
    }
    static void axisValue120(void *data, wl_pointer *, uint32_t axis, int32_t value120)
    {
        // Only whole notches count: 240 adds 2, and 60 adds 0.
        seatOf(data).axes.discrete[axisIndex(axis)] += value120 / 120;
    }
    static constexpr wl_pointer_listener pointer{enter,      leave,    motion,       button,      axis, frame,
                                                 axisSource, axisStop, axisDiscrete, axisValue120};
};

WaylandConnection *WaylandConnection::probe()
{
    // Asked once: a compositor that cannot be reached is not retried (the session has none).
    static WaylandConnection *instance = []() -> WaylandConnection * {
        const char *name = std::getenv("WAYLAND_DISPLAY");
        if (!name || !*name)
            return nullptr;
        // wl_display_connect(nullptr) reads WAYLAND_DISPLAY itself. The check above only skips the
        // attempt when that variable is unset or empty.
        wl_display *display = wl_display_connect(nullptr);
        if (!display)
            return nullptr;
        // No answer callback is given, so its round trips block on the real socket.
        auto *connection = new WaylandConnection(display, {});
        connection->listGlobals();
        // Without a layer shell the panels are X11 windows: a connection nobody reads would only
        // fill up with the pointer's and the outputs' news.
        if (wl_display_get_error(display) != 0 || !connection->layerShell_) {
            delete connection;
            return nullptr;
        }
        return connection;
    }();
    return instance;
}

// Unlike probe(), the connection is started at once and belongs to the caller. `answer`, if set,
// runs during round trips so the other end can reply.
std::unique_ptr<WaylandConnection> WaylandConnection::connectTo(wl_display *display, std::function<void()> answer)
{
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display, std::move(answer)));
    connection->listGlobals();
    connection->start();
    return connection;
}

void WaylandConnection::listGlobals()
{
    registry_ = wl_display_get_registry(display_);
    // The listener is attached before the round trip, so no announcement is missed.
    wl_registry_add_listener(registry_, &Listeners::registry, this);
    roundtrip();  // every global, each bound as it is listed
}

void WaylandConnection::roundtrip()
{
    // With a real compositor, the library's blocking round trip is enough.
    if (!answer_) {
        wl_display_roundtrip(display_);
        return;
    }
    bool done = false;
    // A lambda without captures converts to the plain function pointer the listener table needs.
    // It marks `done` and frees the callback object.
    static constexpr wl_callback_listener synced{[](void *data, wl_callback *callback, uint32_t) {
        *static_cast<bool *>(data) = true;
        wl_callback_destroy(callback);
    }};
    wl_callback *sync = wl_display_sync(display_);
    wl_callback_add_listener(sync, &synced, &done);
    // A compositor that answers each call in full needs one turn; a few more cover one that
    // answers in steps, and the bound keeps a silent one from holding the caller for ever.
    for (int turn = 0; !done && turn < 100 && wl_display_get_error(display_) == 0; ++turn) {
        // Requests are flushed before answer_ runs so the other end can see them; dispatch() then
        // reads its replies.
        wl_display_flush(display_);
        answer_();
        dispatch();
    }
}

bool waylandLayerShellOffered()
{
    return WaylandConnection::probe() != nullptr;
}

WaylandConnection *WaylandConnection::shared()
{
    if (!QCoreApplication::instance())
        return nullptr;
    WaylandConnection *connection = probe();
    if (!connection)
        return nullptr;
    // probe() only lists globals. Outputs and seats are described, and the descriptor watched, on
    // the first shared() call.
    if (!connection->started_)
        connection->start();
    // The result is null unless layer shell, compositor and shm were all bound, but the connection
    // itself stays alive either way.
    return connection->layerShell_ && connection->compositor_ && connection->shm_ ? connection : nullptr;
}

WaylandConnection::WaylandConnection(wl_display *display, std::function<void()> answer)
    : display_(display), answer_(std::move(answer))
{
}

WaylandConnection::~WaylandConnection()
{
    // The shared connection lives as long as the process; this undoes one made for a test.
    notifier_.reset();
    targets_.clear();
    for (auto &output : outputs_)
        destroyOutput(*output);
    outputs_.clear();
    for (auto &seat : seats_)
        destroySeat(*seat);
    seats_.clear();
    for (auto &[scale, theme] : cursorThemes_)
        wl_cursor_theme_destroy(theme);
#ifdef VESK_WAYLAND_FRACTIONAL
    if (fractionalScales_)
        wp_fractional_scale_manager_v1_destroy(fractionalScales_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
#endif
    if (xdgOutputs_)
        zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (layerShell_)
        zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    // The display is disconnected last, after every proxy made on it has been destroyed.
    wl_display_disconnect(display_);
}

bool WaylandConnection::offers(const char *interface) const
{
    for (const Global &g : globals_)
        if (g.interface == interface)
            return true;
    return false;
}

// The first listed global with this interface is bound, at the lower of the asked and offered
// versions: asking for 4 from a compositor offering 3 binds 3. The result is null when the
// interface is not listed.
void *WaylandConnection::bind(const char *interface, const wl_interface *type, uint32_t version)
{
    for (const Global &g : globals_)
        if (g.interface == interface)
            return wl_registry_bind(registry_, g.name, type, std::min(version, g.version));
    return nullptr;
}

void WaylandConnection::globalAdded(uint32_t name, const char *interface, uint32_t version)
{
    // Every global is recorded, bound or not, so offers() and bind() can find it later.
    globals_.push_back({name, interface, version});
    const std::string_view is(interface);
    // Binds into the given member only when it is still empty, so a second announcement of the
    // same interface is ignored.
    auto bindOnce = [&](auto *&slot, const wl_interface *type, uint32_t most) {
        if (!slot)
            slot = static_cast<std::remove_reference_t<decltype(slot)>>(
                wl_registry_bind(registry_, name, type, std::min(version, most)));
    };
    if (is == "wl_output") {
        addOutput(name, version);
    } else if (is == "wl_seat") {
        addSeat(name, version);
    } else if (is == "wl_compositor") {
        bindOnce(compositor_, &wl_compositor_interface, 4);
    } else if (is == "wl_shm") {
        bindOnce(shm_, &wl_shm_interface, 1);
    } else if (is == "zwlr_layer_shell_v1") {
        bindOnce(layerShell_, &zwlr_layer_shell_v1_interface, 4);
        layerShellVersion_ = zwlr_layer_shell_v1_get_version(layerShell_);
    } else if (is == "zxdg_output_manager_v1" && !xdgOutputs_) {
        bindOnce(xdgOutputs_, &zxdg_output_manager_v1_interface, 3);
        // Outputs listed before it are described by it too.
        for (auto &output : outputs_)
            describe(*output);
#ifdef VESK_WAYLAND_FRACTIONAL
    } else if (is == "wp_fractional_scale_manager_v1") {
        bindOnce(fractionalScales_, &wp_fractional_scale_manager_v1_interface, 1);
    } else if (is == "wp_viewporter") {
        bindOnce(viewporter_, &wp_viewporter_interface, 1);
#endif
    }
}

namespace {
// Takes the seat or output that the registry names `name` out of `list`; null when none is.
template <typename T>
std::unique_ptr<T> takeNamed(std::vector<std::unique_ptr<T>> &list, uint32_t name)
{
    auto it = std::find_if(list.begin(), list.end(), [name](const auto &item) { return item->name == name; });
    if (it == list.end())
        return nullptr;
    std::unique_ptr<T> taken = std::move(*it);
    list.erase(it);
    return taken;
}
}  // namespace

void WaylandConnection::globalRemoved(uint32_t name)
{
    // A removed global is a seat, an output or neither; a name that is neither only leaves
    // globals_.
    std::erase_if(globals_, [name](const Global &g) { return g.name == name; });
    if (std::unique_ptr<WaylandSeat> gone = takeNamed(seats_, name)) {
        // The seat's pointer and cursor surface are released with it, and the WaylandSeat itself
        // is freed when `gone` leaves scope.
        destroySeat(*gone);
    } else if (std::unique_ptr<WaylandOutput> gone = takeNamed(outputs_, name)) {
        // Panels on it let go of their surfaces before the output object goes.
        outputsChanged(*gone, true);
        destroyOutput(*gone);
    }
}

void WaylandConnection::start()
{
    // started_ lets shared() start a probed connection only once.
    started_ = true;
    roundtrip();  // the outputs' descriptions and the seats' capabilities

    if (!QCoreApplication::instance())
        return;  // a test's connection, dispatched by the test
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    // Each readable notification runs dispatch(), which reads the socket and handles what arrived.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatch(); });
    // Requests made while handling Qt's events leave just before the loop sleeps, and events that a
    // round trip read meanwhile are handled then too.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(), [this] {
            wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
        });
}

void WaylandConnection::dispatch()
{
    // prepare_read fails while events are already queued; those are then dispatched without
    // reading.
    if (wl_display_prepare_read(display_) == 0) {
        if (wl_display_read_events(display_) < 0) {
            // The compositor went away: nothing more will come.
            if (notifier_)
                notifier_->setEnabled(false);
            return;
        }
    }
    wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
}

void WaylandConnection::flush()
{
    wl_display_flush(display_);
}

void WaylandConnection::addOutput(uint32_t name, uint32_t version)
{
    auto output = std::make_unique<WaylandOutput>();
    output->connection = this;
    output->name = name;
    // The version is capped at 4, which includes the name event.
    output->output = static_cast<wl_output *>(wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(output->output, &Listeners::output, output.get());
    // Logical geometry is asked for now if the xdg-output manager is already bound; otherwise
    // globalAdded asks when the manager appears.
    describe(*output);
    outputs_.push_back(std::move(output));
}

void WaylandConnection::describe(WaylandOutput &output)
{
    // There is at most one xdg_output per output, and none without a manager.
    if (!xdgOutputs_ || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &Listeners::xdgOutput, &output);
}

void WaylandConnection::destroyOutput(WaylandOutput &output)
{
    if (output.xdgOutput)
        zxdg_output_v1_destroy(output.xdgOutput);
    // release also tells the compositor; older versions can only destroy the proxy locally.
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.output);
    else
        wl_output_destroy(output.output);
}

void WaylandConnection::outputChanged(WaylandOutput &output)
{
    const WaylandOutput::Told &told = output.told;
    WaylandOutputGeometry geometry;
    geometry.scale = told.scale;
    // preferredScale120 comes from setPreferredScale, not from this description, so it is carried
    // over.
    geometry.preferredScale120 = output.geometry.preferredScale120;
    if (output.xdgOutput) {
        geometry.logical = QRect(told.logicalPosition, told.logicalSize);
    } else {
        // The mode is in pixels; logical units are those divided by the scale.
        geometry.logical = QRect(told.position, QSize((told.mode.width() + told.scale - 1) / told.scale,
                                                      (told.mode.height() + told.scale - 1) / told.scale));
    }
    // The first description counts as a change even when it equals the stored geometry.
    const bool changed = geometry != output.geometry || !output.ready;
    output.geometry = geometry;
    // An output with an empty logical area is not ready: outputs() hides it and no change is
    // announced.
    output.ready = !geometry.logical.isEmpty();
    if (output.ready && changed)
        outputsChanged(output, false);
}

void WaylandConnection::setPreferredScale(const WaylandOutput *output, int scale120)
{
    for (auto &o : outputs_) {
        // Only the matching output is updated. An unchanged value or an unknown pointer does
        // nothing.
        if (o.get() != output || o->geometry.preferredScale120 == scale120)
            continue;
        o->geometry.preferredScale120 = scale120;
        if (o->ready)
            outputsChanged(*o, false);
        return;
    }
}

std::vector<const WaylandOutput *> WaylandConnection::outputs() const
{
    std::vector<const WaylandOutput *> out;
    // Only outputs whose last description had a non-empty area are listed.
    for (const auto &o : outputs_)
        if (o->ready)
            out.push_back(o.get());
    return out;
}

std::vector<WaylandOutputGeometry> WaylandConnection::outputGeometries() const
{
    std::vector<WaylandOutputGeometry> out;
    for (const WaylandOutput *o : outputs())
        out.push_back(o->geometry);
    return out;
}

void WaylandConnection::addSeat(uint32_t name, uint32_t version)
{
    auto seat = std::make_unique<WaylandSeat>();
    seat->connection = this;
    seat->name = name;
    // Version 7 reports wheel notches as axis_discrete; later ones in 120ths, handled too.
    seat->seat = static_cast<wl_seat *>(wl_registry_bind(registry_, name, &wl_seat_interface, std::min(version, 7u)));
    wl_seat_add_listener(seat->seat, &Listeners::seat, seat.get());
    seats_.push_back(std::move(seat));
}

void WaylandConnection::seatCapabilities(WaylandSeat &seat, uint32_t capabilities)
{
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    // Capabilities can arrive more than once. A pointer is created only when the capability is
    // newly gained and released only when it is lost.
    if (hasPointer && !seat.pointer) {
        seat.pointer = wl_seat_get_pointer(seat.seat);
        wl_pointer_add_listener(seat.pointer, &Listeners::pointer, &seat);
    } else if (!hasPointer && seat.pointer) {
        releasePointer(seat);
    }
}

void WaylandConnection::releasePointer(WaylandSeat &seat)
{
    if (!seat.pointer)
        return;
    // release also tells the compositor; older versions only destroy the proxy locally.
    if (wl_pointer_get_version(seat.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(seat.pointer);
    else
        wl_pointer_destroy(seat.pointer);
    seat.pointer = nullptr;
    // The seat forgets its surface and pending scroll, so later events start from a clean state.
    seat.over = nullptr;
    seat.axes = {};
}

void WaylandConnection::destroySeat(WaylandSeat &seat)
{
    releasePointer(seat);
    if (seat.cursorSurface)
        wl_surface_destroy(seat.cursorSurface);
    if (wl_seat_get_version(seat.seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(seat.seat);
    else
        wl_seat_destroy(seat.seat);
}

void WaylandConnection::setPointerTarget(wl_surface *surface, WaylandPointerTarget target)
{
    // Replaces any earlier target for the same surface.
    targets_[surface] = std::move(target);
}

void WaylandConnection::removePointerTarget(wl_surface *surface)
{
    targets_.erase(surface);
    // Seats over the removed surface forget it, so setCursor no longer matches them.
    for (auto &seat : seats_)
        if (seat->over == surface)
            seat->over = nullptr;
}

void WaylandConnection::setCursor(uint32_t serial, Qt::CursorShape shape, int scale)
{
    // The seat whose pointer entered with that serial.
    WaylandSeat *seat = nullptr;
    // Only a seat whose pointer is over a registered surface and whose latest enter carried this
    // serial matches. If several match, the last one wins; a stale serial matches none and sets
    // nothing.
    for (auto &s : seats_)
        if (s->pointer && s->over && s->enterSerial == serial)
            seat = s.get();
    if (!seat || !shm_ || !compositor_)
        return;
    scale = std::max(scale, 1);
    // One theme is cached per scale. A failed load leaves a null entry, which is tried again on
    // the next call.
    wl_cursor_theme *&theme = cursorThemes_[scale];
    if (!theme) {
        const char *name = std::getenv("XCURSOR_THEME");
        const char *size = std::getenv("XCURSOR_SIZE");
        // The size falls back to 24 when XCURSOR_SIZE is unset, not a number or not positive. The
        // theme loads at size times scale, so 24 at scale 2 gives 48-pixel images; a null theme
        // name loads the default theme.
        const int points = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
        theme = wl_cursor_theme_load(name, points * scale, shm_);
        if (!theme)
            return;
    }
    // Themes name the hand differently; the arrow is always there.
    wl_cursor *cursor = nullptr;
    if (shape == Qt::PointingHandCursor) {
        for (const char *name : {"pointer", "hand2", "hand1", "pointing_hand"})
            if ((cursor = wl_cursor_theme_get_cursor(theme, name)))
                break;
    }
    for (const char *name : {"default", "left_ptr"})
        if (!cursor)
            cursor = wl_cursor_theme_get_cursor(theme, name);
    if (!cursor || cursor->image_count == 0)
        return;
    // Only the first image is used, so an animated cursor shows a single still frame.
    wl_cursor_image *image = cursor->images[0];
    wl_buffer *buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    // Each pointer shows its cursor on a surface of its own.
    if (!seat->cursorSurface)
        seat->cursorSurface = wl_compositor_create_surface(compositor_);
    // The buffer scale matches the theme's enlarged images, so the cursor shows at its logical
    // size.
    wl_surface_set_buffer_scale(seat->cursorSurface, scale);
    wl_surface_attach(seat->cursorSurface, buffer, 0, 0);
    wl_surface_damage_buffer(seat->cursorSurface, 0, 0, int32_t(image->width), int32_t(image->height));
    wl_surface_commit(seat->cursorSurface);
    // The hotspot is in buffer pixels and is divided by the scale to get surface units, so hotspot
    // 10 at scale 2 becomes 5.
    wl_pointer_set_cursor(seat->pointer, serial, seat->cursorSurface, int32_t(image->hotspot_x) / scale,
                          int32_t(image->hotspot_y) / scale);
    // The requests are sent now rather than when the loop next goes idle.
    flush();
}

}  // namespace vesk

#endif
