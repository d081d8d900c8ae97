/*
 * Holds the panels' own connection to the Wayland compositor, apart from Qt's. It lists the
 * registry's globals, binds the compositor, shared memory, layer shell, xdg-output, seat and, when
 * built with them, fractional scale and viewporter, and keeps one WaylandOutput per wl_output with
 * its logical geometry. The callbacks in Listeners feed each finished output description into
 * outputChanged, which reports through outputsChanged, and turn pointer events into calls on the
 * WaylandPointerTarget registered for the surface under the pointer. probe() makes one
 * process-wide connection that only lists globals; shared() starts it once a Qt application
 * exists, hooking its socket into Qt's loop; connectTo() starts a test's connection at once.
 */
#ifdef VESK_WAYLAND

#include "Platform/linux/WaylandConnection.h"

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

#include <cstdlib>
#include <cstring>

namespace vesk {

// What the pointer callbacks carry between events: the surface under the pointer when it has a
// target, the last position in its surface units, the scroll gathered since the last frame, and
// the latest enter's serial.
struct WaylandConnection::PointerState {
    wl_surface *surface = nullptr;  // the surface the pointer is over, null when none of ours
    QPointF position;
    PointerAxisFrame axes;
    uint32_t enterSerial = 0;
};

// Static callbacks for libwayland; each gets back the connection or the WaylandOutput it was
// registered with as its data pointer.
struct WaylandConnection::Listeners {
    static void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<WaylandConnection *>(data);
        // Globals are kept by interface name, so of several under one name, as outputs are, the
        // last listed stands; outputs are bound only once start() has begun, which is why start()
        // lists the registry a second time.
        self->globals_[interface] = {name, version};
        if (self->started_ && std::strcmp(interface, "wl_output") == 0)
            self->addOutput(name, version);
    }
    static void globalRemove(void *data, wl_registry *, uint32_t name)
    {
        auto *self = static_cast<WaylandConnection *>(data);
        for (auto it = self->globals_.begin(); it != self->globals_.end(); ++it) {
            // The wl_output entry is left: it names only the last output listed, and outputs are
            // matched by their own name below.
            if (it->second.first == name && it->first != "wl_output") {
                self->globals_.erase(it);
                break;
            }
        }
        for (auto it = self->outputs_.begin(); it != self->outputs_.end(); ++it) {
            if ((*it)->name != name)
                continue;
            // Taken out of the list first, so that whatever answers outputsChanged sees the
            // remaining outputs while this object still exists.
            std::unique_ptr<WaylandOutput> gone = std::move(*it);
            self->outputs_.erase(it);
            // Panels on it let go of their surfaces before the output object goes.
            self->outputsChanged(gone.get());
            if (gone->xdgOutput)
                zxdg_output_v1_destroy(gone->xdgOutput);
            // From the version that has it, release also lets the compositor free its side;
            // earlier ones only destroy the proxy.
            if (wl_output_get_version(gone->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(gone->output);
            else
                wl_output_destroy(gone->output);
            return;
        }
    }
    static constexpr wl_registry_listener registry{global, globalRemove};

    // wl_output
    static void geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                         const char *, int32_t)
    {
        auto *o = static_cast<WaylandOutput *>(data);
        // With xdg-output bound its logical position is used instead; without it, wl_output's
        // position is taken as it is.
        if (!o->xdgOutput)
            o->geometry.logical.moveTopLeft(QPoint(x, y));
    }
    static void mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
    {
        auto *o = static_cast<WaylandOutput *>(data);
        // Without xdg-output the logical size is the current mode's divided by the scale.
        if (!o->xdgOutput && (flags & WL_OUTPUT_MODE_CURRENT))
            o->geometry.logical.setSize(QSize(width, height));
    }
    static void outputDone(void *data, wl_output *)
    {
        auto *o = static_cast<WaylandOutput *>(data);
        // Every wl_output.done ends one description, whatever it changed.
        o->connection->outputChanged(*o);
    }
    static void scale(void *data, wl_output *, int32_t factor)
    {
        // A zero or negative factor counts as 1, so the division in outputChanged never divides by
        // zero or flips the size.
        static_cast<WaylandOutput *>(data)->geometry.scale = factor > 0 ? factor : 1;
    }
    static void name(void *data, wl_output *, const char *name)
    {
        static_cast<WaylandOutput *>(data)->connector = QString::fromUtf8(name);
    }
    // Ignored, but the listener table needs an entry for every event the bound version can send.
    static void description(void *, wl_output *, const char *) {}
    // Entries follow the order of wl_output's events; an output bound at version 4 can send all
    // six.
    static constexpr wl_output_listener output{geometry, mode, outputDone, scale, name, description};

    // zxdg_output_v1
    static void logicalPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
    {
        static_cast<WaylandOutput *>(data)->geometry.logical.moveTopLeft(QPoint(x, y));
    }
    static void logicalSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
    {
        static_cast<WaylandOutput *>(data)->geometry.logical.setSize(QSize(width, height));
    }
    static void xdgDone(void *data, zxdg_output_v1 *xdg)
    {
        // From version 3 on, wl_output.done ends a description; before, this does.
        if (zxdg_output_v1_get_version(xdg) < 3) {
            auto *o = static_cast<WaylandOutput *>(data);
            o->connection->outputChanged(*o);
        }
    }
    static void xdgName(void *data, zxdg_output_v1 *, const char *name)
    {
        // Either name event sets the connector; whichever arrives last stands.
        static_cast<WaylandOutput *>(data)->connector = QString::fromUtf8(name);
    }
    static void xdgDescription(void *, zxdg_output_v1 *, const char *) {}
    static constexpr zxdg_output_v1_listener xdgOutput{logicalPosition, logicalSize, xdgDone, xdgName,
                                                       xdgDescription};

    // wl_seat
    static void capabilities(void *data, wl_seat *, uint32_t caps)
    {
        // Capabilities can change while connected, so this may run more than once.
        static_cast<WaylandConnection *>(data)->seatCapabilities(caps);
    }
    static void seatName(void *, wl_seat *, const char *) {}
    static constexpr wl_seat_listener seat{capabilities, seatName};

    // wl_pointer
    static WaylandConnection *self(void *data) { return static_cast<WaylandConnection *>(data); }
    // A pointer over none of the registered surfaces gives null, so every handler below checks it
    // before calling.
    static const WaylandPointerTarget *target(WaylandConnection *c)
    {
        auto found = c->targets_.find(c->pointerState_->surface);
        return found == c->targets_.end() ? nullptr : &found->second;
    }
    static void enter(void *data, wl_pointer *, uint32_t serial, wl_surface *surface, wl_fixed_t x, wl_fixed_t y)
    {
        auto *c = self(data);
        auto &state = *c->pointerState_;
        // A surface without a target is stored as null, so later motion, buttons and scrolling
        // over it go nowhere.
        state.surface = c->targets_.count(surface) ? surface : nullptr;
        state.position = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
        state.enterSerial = serial;
        // entered gets the serial first, which setCursor needs, before the target sees its first
        // move.
        if (const auto *t = target(c); t && t->entered)
            t->entered(serial);
        // Entering is where the pointer is first seen over the surface.
        if (const auto *t = target(c); t && t->pointer)
            t->pointer({PanelPointerEvent::Kind::move, 0, state.position, 0});
    }
    static void leave(void *data, wl_pointer *, uint32_t, wl_surface *surface)
    {
        auto *c = self(data);
        auto &state = *c->pointerState_;
        // Only the panel the pointer was over hears of the leave; the scroll gathered so far is
        // dropped, as no frame will bring it to that surface.
        if (const auto *t = target(c); t && state.surface == surface && t->pointer)
            t->pointer({PanelPointerEvent::Kind::leave, 0, state.position, 0});
        state.surface = nullptr;
        state.axes = {};
    }
    static void motion(void *data, wl_pointer *, uint32_t time, wl_fixed_t x, wl_fixed_t y)
    {
        auto *c = self(data);
        c->pointerState_->position = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
        // Event times are in milliseconds; targets get seconds, so 1500 becomes 1.5.
        if (const auto *t = target(c); t && t->pointer)
            t->pointer({PanelPointerEvent::Kind::move, 0, c->pointerState_->position, time / 1000.0});
    }
    static void button(void *data, wl_pointer *, uint32_t, uint32_t time, uint32_t button, uint32_t state)
    {
        auto *c = self(data);
        // Buttons the island has no number for give 0 and are dropped here.
        const int number = panelButton(button);
        if (const auto *t = target(c); t && t->pointer && number) {
            t->pointer({state == WL_POINTER_BUTTON_STATE_PRESSED ? PanelPointerEvent::Kind::press
                                                                 : PanelPointerEvent::Kind::release,
                        number, c->pointerState_->position, time / 1000.0});
        }
    }
    // Any axis other than horizontal counts as vertical, index 0.
    static int axisIndex(uint32_t axis) { return axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? 1 : 0; }
    static void axis(void *data, wl_pointer *pointer, uint32_t time, uint32_t axis, wl_fixed_t value)
    {
        auto &axes = self(data)->pointerState_->axes;
        const int i = axisIndex(axis);
        // Values add up, since several axis events may come before one frame.
        axes.value[i] += wl_fixed_to_double(value);
        axes.hasValue[i] = true;
        axes.timestamp = time / 1000.0;
        // Before frames existed every axis event stood alone.
        if (wl_pointer_get_version(pointer) < WL_POINTER_FRAME_SINCE_VERSION)
            frame(data, pointer);
    }
    static void frame(void *data, wl_pointer *)
    {
        auto *c = self(data);
        // Swapped for an empty frame first, so the next frame starts empty whether or not anything
        // is sent.
        PointerAxisFrame axes = std::exchange(c->pointerState_->axes, {});
        // A frame holding only a source or a stop makes no event.
        if (axes.empty())
            return;
        if (const auto *t = target(c); t && t->scroll) {
            for (const PanelScrollEvent &e : scrollEvents(axes))
                t->scroll(e);
        }
    }
    static void axisSource(void *data, wl_pointer *, uint32_t source)
    {
        using Source = PointerAxisFrame::Source;
        auto &axes = self(data)->pointerState_->axes;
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
        auto &axes = self(data)->pointerState_->axes;
        // The stop is only recorded; it adds no travel, and a frame with nothing else is empty and
        // dropped.
        axes.stopped[axisIndex(axis)] = true;
        axes.timestamp = time / 1000.0;
    }
    static void axisDiscrete(void *data, wl_pointer *, uint32_t axis, int32_t discrete)
    {
        // Notches add up within a frame, so three in one frame become three scroll events.
        self(data)->pointerState_->axes.discrete[axisIndex(axis)] += discrete;
    }
    static void axisValue120(void *data, wl_pointer *, uint32_t axis, int32_t value120)
    {
        // Integer division keeps whole notches only: 240 adds 2, while 60 adds 0 and leaves the
        // axis value to count notches in scrollEvents.
        self(data)->pointerState_->axes.discrete[axisIndex(axis)] += value120 / 120;
    }
    static constexpr wl_pointer_listener pointer{enter,      leave,    motion,       button,      axis, frame,
                                                 axisSource, axisStop, axisDiscrete, axisValue120};
};

// Returns the process-wide connection, made on the first call and kept for the process's life; it
// is null for good when WAYLAND_DISPLAY is unset or empty, no compositor can be reached, or
// listing the globals left a protocol error. It only lists globals: binding waits for start().
WaylandConnection *WaylandConnection::probe()
{
    // Asked once: a compositor that cannot be reached is not retried (the session has none).
    static WaylandConnection *instance = []() -> WaylandConnection * {
        const char *name = std::getenv("WAYLAND_DISPLAY");
        if (!name || !*name)
            return nullptr;
        // libwayland picks the socket from the environment itself when given no name.
        wl_display *display = wl_display_connect(nullptr);
        if (!display)
            return nullptr;
        // With no answer function, round trips block in wl_display_roundtrip.
        auto *connection = new WaylandConnection(display, {});
        connection->listGlobals();
        if (wl_display_get_error(display) != 0) {
            delete connection;
            return nullptr;
        }
        return connection;
    }();
    return instance;
}

// Wraps a display connected elsewhere, as a test's is, and starts it at once. Given an answer
// function, each round trip calls it while waiting, so a compositor in the same thread can reply.
// The connection owns the display and disconnects it when destroyed.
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
    wl_registry_add_listener(registry_, &Listeners::registry, this);
    roundtrip();
}

void WaylandConnection::roundtrip()
{
    // Without an answer function the ordinary blocking round trip is used.
    if (!answer_) {
        wl_display_roundtrip(display_);
        return;
    }
    bool done = false;
    // A lambda without captures converts to the C function pointer the listener needs; the
    // callback sets the local flag and destroys itself.
    static constexpr wl_callback_listener synced{[](void *data, wl_callback *callback, uint32_t) {
        *static_cast<bool *>(data) = true;
        wl_callback_destroy(callback);
    }};
    wl_callback *sync = wl_display_sync(display_);
    wl_callback_add_listener(sync, &synced, &done);
    // A compositor that answers each call in full needs one turn; a few more cover one that
    // answers in steps, and the bound keeps a silent one from holding the caller for ever.
    for (int turn = 0; !done && turn < 100 && wl_display_get_error(display_) == 0; ++turn) {
        wl_display_flush(display_);
        // Lets the other end run first, then dispatch reads and handles what it sent back.
        answer_();
        dispatch();
    }
}

// True only when the shared connection exists and its registry lists the layer shell; probing
// needs no Qt application.
bool waylandLayerShellOffered()
{
    WaylandConnection *connection = WaylandConnection::probe();
    return connection && connection->globals().count("zwlr_layer_shell_v1");
}

// The connection the panels use, started on first use. It is null without the layer shell, before
// a Qt application exists, since only then can start() hook the socket into Qt's loop, or when the
// compositor, shared memory or layer shell did not bind.
WaylandConnection *WaylandConnection::shared()
{
    if (!waylandLayerShellOffered() || !QCoreApplication::instance())
        return nullptr;
    WaylandConnection *connection = probe();
    // Starting happens only once; started_ is set at its beginning.
    if (!connection->started_)
        connection->start();
    return connection->layerShell_ && connection->compositor_ && connection->shm_ ? connection : nullptr;
}

WaylandConnection::WaylandConnection(wl_display *display, std::function<void()> answer)
    : display_(display), answer_(std::move(answer)), pointerState_(std::make_unique<PointerState>())
{
}

WaylandConnection::~WaylandConnection()
{
    // The shared connection lives as long as the process; this undoes one made for a test.
    notifier_.reset();
    targets_.clear();
    for (auto &output : outputs_) {
        if (output->xdgOutput)
            zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
    }
    outputs_.clear();
    // Each theme setCursor loaded for a scale is freed here, and its cursor buffers with it.
    for (auto &[scale, theme] : cursorThemes_)
        wl_cursor_theme_destroy(theme);
    if (cursorSurface_)
        wl_surface_destroy(cursorSurface_);
    if (pointer_)
        wl_pointer_destroy(pointer_);
    if (seat_)
        wl_seat_destroy(seat_);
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
    // The display goes last, after every proxy made on it is destroyed.
    wl_display_disconnect(display_);
}

// Binds a listed global at the lower of the wanted version and the offered one, or returns null
// when it is not listed: wl_compositor offered at 6 and wanted at 4 is bound at 4.
void *WaylandConnection::bind(const char *interface, const wl_interface *type, uint32_t version)
{
    auto found = globals_.find(interface);
    if (found == globals_.end())
        return nullptr;
    return wl_registry_bind(registry_, found->second.first, type, std::min(version, found->second.second));
}

// Binds the globals the panels use, lists the registry again so that outputs are bound, and with a
// Qt application hooks the display's socket into its loop. It needs the listing made by
// listGlobals first, since bind reads globals_.
void WaylandConnection::start()
{
    started_ = true;
    compositor_ = static_cast<wl_compositor *>(bind("wl_compositor", &wl_compositor_interface, 4));
    shm_ = static_cast<wl_shm *>(bind("wl_shm", &wl_shm_interface, 1));
    layerShell_ = static_cast<zwlr_layer_shell_v1 *>(bind("zwlr_layer_shell_v1", &zwlr_layer_shell_v1_interface, 4));
    // Kept so that requests introduced in later versions can be made only when the bound version
    // has them.
    if (layerShell_)
        layerShellVersion_ = zwlr_layer_shell_v1_get_version(layerShell_);
    xdgOutputs_ = static_cast<zxdg_output_manager_v1 *>(
        bind("zxdg_output_manager_v1", &zxdg_output_manager_v1_interface, 3));
#ifdef VESK_WAYLAND_FRACTIONAL
    fractionalScales_ = static_cast<wp_fractional_scale_manager_v1 *>(
        bind("wp_fractional_scale_manager_v1", &wp_fractional_scale_manager_v1_interface, 1));
    viewporter_ = static_cast<wp_viewporter *>(bind("wp_viewporter", &wp_viewporter_interface, 1));
    // A fractional scale is drawn through a viewport: one without the other is of no use.
    if (!fractionalScales_ || !viewporter_) {
        if (fractionalScales_)
            wp_fractional_scale_manager_v1_destroy(fractionalScales_);
        if (viewporter_)
            wp_viewporter_destroy(viewporter_);
        fractionalScales_ = nullptr;
        viewporter_ = nullptr;
    }
#endif
    // Version 7 reports wheel notches as axis_discrete; later ones in 120ths, handled too.
    seat_ = static_cast<wl_seat *>(bind("wl_seat", &wl_seat_interface, 7));
    if (seat_)
        wl_seat_add_listener(seat_, &Listeners::seat, this);
    // The registry lists every output under the one interface name: ask for them all again.
    wl_registry_destroy(registry_);
    globals_.clear();
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &Listeners::registry, this);
    roundtrip();  // every global, outputs bound as they are listed
    roundtrip();  // the outputs' descriptions and the seat's capabilities

    if (!QCoreApplication::instance())
        return;  // a test's connection, dispatched by the test
    // Each time the socket has something to read, it is dispatched once.
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatch(); });
    // Requests made while handling Qt's events leave just before the loop sleeps, and events that a
    // round trip read meanwhile are handled then too.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(), [this] {
            wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
        });
}

// Reads whatever the socket holds, handles the queued events and sends pending requests. When
// prepare_read fails, events are already queued, so they are handled without reading first.
void WaylandConnection::dispatch()
{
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

// Binds a listed output at version 4 at most, the highest whose events the listener table covers,
// and with xdg-output bound asks for its logical description too. The output counts in outputs()
// only once outputChanged finds it ready.
void WaylandConnection::addOutput(uint32_t name, uint32_t version)
{
    auto output = std::make_unique<WaylandOutput>();
    output->connection = this;
    output->name = name;
    output->output = static_cast<wl_output *>(wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 4u)));
    // The WaylandOutput is the listener's data, so its address must not move; being held by
    // unique_ptr, it keeps it when moved into the vector.
    wl_output_add_listener(output->output, &Listeners::output, output.get());
    if (xdgOutputs_) {
        output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, output->output);
        zxdg_output_v1_add_listener(output->xdgOutput, &Listeners::xdgOutput, output.get());
    }
    outputs_.push_back(std::move(output));
}

// Runs at the end of each output description. Without xdg-output a mode of 3840 x 2160 at scale 2
// gives 1920 x 1080; the division happens only while the output is not yet ready, so later done
// events do not halve the size again.
void WaylandConnection::outputChanged(WaylandOutput &output)
{
    if (!output.xdgOutput && output.geometry.scale > 1 && !output.ready) {
        // The mode is in pixels; logical units are those divided by the scale.
        output.geometry.logical.setSize(output.geometry.logical.size() / output.geometry.scale);
    }
    // An output counts once it has a size; every description of a ready output, changed or not,
    // reports outputsChanged(nullptr).
    output.ready = !output.geometry.logical.isEmpty();
    if (output.ready)
        outputsChanged(nullptr);
}

// Records a preferred scale in 120ths for the given output; an unknown output or an unchanged
// value does nothing, and only a ready output reports the change.
void WaylandConnection::setPreferredScale(const WaylandOutput *output, int scale120)
{
    for (auto &o : outputs_) {
        if (o.get() != output || o->geometry.preferredScale120 == scale120)
            continue;
        o->geometry.preferredScale120 = scale120;
        if (o->ready)
            outputsChanged(nullptr);
        return;
    }
}

// Only ready outputs, in the order they were bound.
std::vector<const WaylandOutput *> WaylandConnection::outputs() const
{
    std::vector<const WaylandOutput *> out;
    for (const auto &o : outputs_)
        if (o->ready)
            out.push_back(o.get());
    return out;
}

// The geometries in the same order as outputs(), so an index from outputHolding or
// placeLayerSurface names the same output in both.
std::vector<WaylandOutputGeometry> WaylandConnection::outputGeometries() const
{
    std::vector<WaylandOutputGeometry> out;
    for (const WaylandOutput *o : outputs())
        out.push_back(o->geometry);
    return out;
}

// Takes the pointer when the seat gains one and lets it go when it loses it; losing it also
// forgets the surface it was over.
void WaylandConnection::seatCapabilities(uint32_t capabilities)
{
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (hasPointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &Listeners::pointer, this);
    } else if (!hasPointer && pointer_) {
        if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer_);
        else
            wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerState_->surface = nullptr;
    }
}

// One target per surface; setting it again replaces its callbacks.
void WaylandConnection::setPointerTarget(wl_surface *surface, WaylandPointerTarget target)
{
    targets_[surface] = std::move(target);
}

void WaylandConnection::removePointerTarget(wl_surface *surface)
{
    // Forgets the surface under the pointer when it is this one, so later events find no target
    // for it.
    targets_.erase(surface);
    if (pointerState_->surface == surface)
        pointerState_->surface = nullptr;
}

// Shows a themed cursor for the enter with this serial: the pointing hand when asked for and the
// theme has one, else the arrow. Themes are loaded once per scale at XCURSOR_SIZE, or 24 when
// unset or not positive, times the scale, from XCURSOR_THEME or the default theme when unset; at
// scale 2 and no size set that is 48.
void WaylandConnection::setCursor(uint32_t serial, Qt::CursorShape shape, int scale)
{
    if (!pointer_ || !shm_ || !compositor_)
        return;
    scale = std::max(scale, 1);
    // A reference into the map, so a theme loaded here stays for that scale; a failed load leaves
    // null there and is tried again on the next call.
    wl_cursor_theme *&theme = cursorThemes_[scale];
    if (!theme) {
        const char *name = std::getenv("XCURSOR_THEME");
        const char *size = std::getenv("XCURSOR_SIZE");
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
    // Looks only while no cursor has been found.
    for (const char *name : {"default", "left_ptr"})
        if (!cursor)
            cursor = wl_cursor_theme_get_cursor(theme, name);
    if (!cursor || cursor->image_count == 0)
        return;
    // Only the first image is shown, so an animated cursor stays still.
    wl_cursor_image *image = cursor->images[0];
    wl_buffer *buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    if (!cursorSurface_)
        cursorSurface_ = wl_compositor_create_surface(compositor_);
    // The image is scale times the theme's size, so the buffer scale shows it at that size, and
    // the hotspot is given in surface units: a hotspot at 10 at scale 2 becomes 5.
    wl_surface_set_buffer_scale(cursorSurface_, scale);
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage_buffer(cursorSurface_, 0, 0, int32_t(image->width), int32_t(image->height));
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(pointer_, serial, cursorSurface_, int32_t(image->hotspot_x) / scale,
                          int32_t(image->hotspot_y) / scale);
    // Sent at once rather than left for the event loop.
    flush();
}

}  // namespace vesk

#endif
