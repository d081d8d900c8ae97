/*
 * Runs an in-process Wayland server with a single client connected over a socket pair, so a test
 * can hand the other end to the code under test and then inspect what it asked for. It offers
 * wl_shm, wl_compositor, the wlr layer shell and xdg-output, plus fractional scale and viewporter
 * when Offers ask for them; outputs are added and removed by the test. Each wl_surface gets a
 * Surface that gathers pending state from requests and, on commit, applies it to its
 * FakeLayerSurface record, copying damaged pixels out of shm buffers. Nothing runs by itself:
 * answer() must be called to dispatch the client's requests and flush the replies. Surfaces and
 * outputs stay allocated until the compositor is destroyed, so records stay readable after the
 * client's objects are gone.
 */
#include "FakeCompositor.h"

#include "fractional-scale-v1-server.h"
#include "viewporter-server.h"
#include "wlr-layer-shell-unstable-v1-server.h"
#include "xdg-output-unstable-v1-server.h"

#include <wayland-server.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace vesk::test {

namespace {

// A buffer the compositor holds on to, forgotten when its client destroys it.
struct BufferRef {
    wl_resource *resource = nullptr;
    // Kept as an initialised empty list link whenever not attached, so reset() can always unlink
    // it, even if no buffer was ever set.
    wl_listener listener{};

    BufferRef()
    {
        wl_list_init(&listener.link);
        listener.notify = gone;
    }
    ~BufferRef() { reset(); }
    BufferRef(const BufferRef &) = delete;
    BufferRef &operator=(const BufferRef &) = delete;

    // Unlinks from any earlier buffer first, so the listener is never on two destroy lists at
    // once; a null buffer just clears the reference.
    void set(wl_resource *buffer)
    {
        reset();
        resource = buffer;
        if (buffer)
            wl_resource_add_destroy_listener(buffer, &listener);
    }
    void reset()
    {
        wl_list_remove(&listener.link);
        wl_list_init(&listener.link);
        resource = nullptr;
    }
    // Runs when the client destroys the buffer: the BufferRef is recovered from its embedded
    // listener by subtracting the member offset, and cleared so resource never points at a freed
    // buffer.
    static void gone(wl_listener *l, void *)
    {
        reinterpret_cast<BufferRef *>(reinterpret_cast<char *>(l) - offsetof(BufferRef, listener))->reset();
    }
};

struct Output;

// One per wl_surface, owned by Impl::surfaces and kept until the compositor is destroyed, even
// after the client destroys the surface; it is the user data of the surface and of its frame,
// viewport and fractional scale objects.
struct Surface {
    wl_resource *resource = nullptr;
    bool isLayer = false;
    FakeLayerSurface record;
    // Null for a layer surface created without an output, and for plain surfaces.
    Output *output = nullptr;
    wl_resource *layer = nullptr;
    wl_resource *viewport = nullptr;
    wl_resource *fractional = nullptr;

    // What the next commit applies.
    BufferRef pending;
    // Tells an attach of a null buffer, which detaches on commit, apart from no attach at all.
    bool attached = false;
    int scale = 1;
    QRegion damage;
    // The outer optional says whether set_input_region is pending; an empty inner one means the
    // client passed no region.
    std::optional<std::optional<QRegion>> input;
    std::vector<wl_resource *> frames;
    // Pending set_destination; the destination itself is empty when the client unset it with -1 x
    // -1.
    bool destinationSet = false;
    QSize destination;
    QSize size;
    QPoint margin;
    uint32_t anchor = 0;
    int32_t zone = 0;
    uint32_t keyboard = 0;

    // The buffer last applied; kept so it can be released when a different buffer replaces it.
    BufferRef current;
    // Whether a layer configure was sent, and at which size, so commit only sends another when the
    // size changes.
    bool configured = false;
    QSize configuredSize;
};

struct Output {
    FakeOutput spec;
    wl_global *global = nullptr;
    std::vector<wl_resource *> resources;
    // Marks an output whose global was removed, so removeOutput never removes the same global
    // twice.
    bool removed = false;

    // In 120ths, as the fractional scale protocol sends it: an integer scale of 2 with no
    // preferred value gives 240, while a preferredScale120 of 150 is sent as is.
    int preferred() const { return spec.preferredScale120 > 0 ? spec.preferredScale120 : 120 * spec.scale; }
};

Surface *surfaceOf(wl_resource *resource) { return static_cast<Surface *>(wl_resource_get_user_data(resource)); }

// Needs both a fractional scale object and an output; the value sent is recorded for tests to
// check.
void tellPreferredScale(Surface &s)
{
    if (!s.fractional || !s.output)
        return;
    s.record.preferredScaleSent = uint32_t(s.output->preferred());
    wp_fractional_scale_v1_send_preferred_scale(s.fractional, s.record.preferredScaleSent);
}

}  // namespace

struct FakeCompositor::Impl {
    Offers offers;
    wl_display *display = nullptr;
    // The only client, created in the constructor; null when the socket pair could not be made.
    wl_client *client = nullptr;
    int clientFd = -1;
    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<std::unique_ptr<Surface>> surfaces;

    // Resources bound through offer() carry the Impl as user data.
    static Impl *of(wl_resource *resource) { return static_cast<Impl *>(wl_resource_get_user_data(resource)); }

    // wl_region
    static constexpr struct wl_region_interface region{
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
        [](wl_client *, wl_resource *r, int32_t x, int32_t y, int32_t w, int32_t h) {
            *static_cast<QRegion *>(wl_resource_get_user_data(r)) += QRect(x, y, w, h);
        },
        [](wl_client *, wl_resource *r, int32_t x, int32_t y, int32_t w, int32_t h) {
            *static_cast<QRegion *>(wl_resource_get_user_data(r)) -= QRect(x, y, w, h);
        },
    };

    // Copies the whole buffer when the picture is new or the buffer changed size, otherwise only
    // the damaged rectangles clipped to the buffer, row by row at 4 bytes per pixel; for damage
    // (10,0,5,2) rows 0 and 1 get bytes 40 to 59. Damage is taken in buffer pixels.
    static void readDamage(FakeLayerSurface &r, wl_shm_buffer *shm, const QRegion &damage)
    {
        wl_shm_buffer_begin_access(shm);
        const QImage buffer(static_cast<const uchar *>(wl_shm_buffer_get_data(shm)), r.bufferSize.width(),
                            r.bufferSize.height(), wl_shm_buffer_get_stride(shm), QImage::Format_ARGB32_Premultiplied);
        if (r.picture.size() != buffer.size()) {
            r.picture = buffer.copy();
        } else {
            for (const QRect &d : damage & QRegion(buffer.rect()))
                for (int y = d.top(); y <= d.bottom(); ++y)
                    std::memcpy(r.picture.scanLine(y) + size_t(d.x()) * 4, buffer.constScanLine(y) + size_t(d.x()) * 4,
                                size_t(d.width()) * 4);
        }
        wl_shm_buffer_end_access(shm);
    }

    // wl_surface
    static void commit(wl_client *, wl_resource *resource)
    {
        Surface &s = *surfaceOf(resource);
        FakeLayerSurface &r = s.record;
        ++r.commits;
        if (s.attached) {
            // A null buffer, or one that is not shm, is treated as a detach and leaves no buffer
            // size.
            if (wl_shm_buffer *shm = s.pending.resource ? wl_shm_buffer_get(s.pending.resource) : nullptr) {
                // The buffer shown until now is the client's again.
                if (s.current.resource && s.current.resource != s.pending.resource)
                    wl_buffer_send_release(s.current.resource);
                s.current.set(s.pending.resource);
                r.bufferSize = QSize(wl_shm_buffer_get_width(shm), wl_shm_buffer_get_height(shm));
                r.damage = s.damage;
                readDamage(r, shm, s.damage);
                ++r.framesWithBuffer;
            } else {
                s.current.reset();
                r.bufferSize = QSize();
            }
            s.pending.reset();
            s.attached = false;
        }
        // Pending damage is dropped on every commit, even one without an attach.
        s.damage = QRegion();
        r.bufferScale = s.scale;
        if (s.input) {
            r.inputRegion = *s.input;
            s.input.reset();
        }
        if (s.destinationSet) {
            r.viewportDestination = s.destination;
            s.destinationSet = false;
        }
        // Frame callbacks are answered at once with time 0; the list is emptied first, so each
        // callback's destructor finds nothing left to erase.
        for (wl_resource *frame : std::exchange(s.frames, {})) {
            wl_callback_send_done(frame, 0);
            wl_resource_destroy(frame);
        }
        if (!s.layer)
            return;
        r.size = s.size;
        r.margin = s.margin;
        r.anchor = s.anchor;
        r.exclusiveZone = s.zone;
        r.keyboard = s.keyboard;
        // A size change of a configured surface also gets a new configure; the preferred scale
        // goes out only with the first one.
        if (!s.configured || s.size != s.configuredSize) {
            // The first commit of a layer surface, or one with a new size, is answered with it.
            static uint32_t serial = 0;
            zwlr_layer_surface_v1_send_configure(s.layer, ++serial, uint32_t(s.size.width()), uint32_t(s.size.height()));
            if (!s.configured)
                tellPreferredScale(s);  // as the surface enters its output
            s.configured = true;
            s.configuredSize = s.size;
        }
    }
    // Damage given in surface coordinates, opaque regions, transforms and offsets are ignored;
    // only damage_buffer is collected.
    static constexpr struct wl_surface_interface surface{
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
        [](wl_client *, wl_resource *r, wl_resource *buffer, int32_t, int32_t) {
            Surface &s = *surfaceOf(r);
            s.pending.set(buffer);
            s.attached = true;
        },
        [](wl_client *, wl_resource *, int32_t, int32_t, int32_t, int32_t) {},
        [](wl_client *client, wl_resource *r, uint32_t id) {
            // The callback carries the surface as user data; if the client destroys it before
            // commit, the destructor takes it off the pending list.
            wl_resource *frame = wl_resource_create(client, &wl_callback_interface, 1, id);
            Surface *s = surfaceOf(r);
            wl_resource_set_implementation(frame, nullptr, s, [](wl_resource *gone) {
                auto &frames = surfaceOf(gone)->frames;
                frames.erase(std::remove(frames.begin(), frames.end(), gone), frames.end());
            });
            s->frames.push_back(frame);
        },
        [](wl_client *, wl_resource *, wl_resource *) {},
        [](wl_client *, wl_resource *r, wl_resource *region) {
            Surface &s = *surfaceOf(r);
            // The region is copied now, so changes the client makes to it later have no effect on
            // this surface.
            s.input = region ? std::optional<QRegion>(*static_cast<QRegion *>(wl_resource_get_user_data(region)))
                             : std::optional<QRegion>();
        },
        commit,
        [](wl_client *, wl_resource *, int32_t) {},
        [](wl_client *, wl_resource *r, int32_t scale) { surfaceOf(r)->scale = scale; },
        [](wl_client *, wl_resource *r, int32_t x, int32_t y, int32_t w, int32_t h) {
            surfaceOf(r)->damage += QRect(x, y, w, h);
        },
        [](wl_client *, wl_resource *, int32_t, int32_t) {},
    };

    // wl_compositor
    static constexpr struct wl_compositor_interface compositor{
        // The surface gets the version the client bound wl_compositor at; when destroyed, its
        // record is marked dead but the Surface stays in surfaces, and frame callbacks still
        // pending get no destructor, as their surface is no longer tracked.
        [](wl_client *client, wl_resource *r, uint32_t id) {
            Impl &impl = *of(r);
            impl.surfaces.push_back(std::make_unique<Surface>());
            Surface *s = impl.surfaces.back().get();
            s->resource = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(s->resource, &surface, s, [](wl_resource *gone) {
                Surface &dead = *surfaceOf(gone);
                dead.record.alive = false;
                for (wl_resource *frame : std::exchange(dead.frames, {}))
                    wl_resource_set_destructor(frame, nullptr);
                dead.resource = nullptr;
            });
        },
        [](wl_client *client, wl_resource *r, uint32_t id) {
            // Every region owns a fresh QRegion that its destructor deletes.
            wl_resource *region = wl_resource_create(client, &wl_region_interface, 1, id);
            wl_resource_set_implementation(region, &Impl::region, new QRegion,
                                           [](wl_resource *gone) { delete static_cast<QRegion *>(wl_resource_get_user_data(gone)); });
        },
    };

    // wl_output and xdg-output
    static void describe(wl_resource *resource, const Output &o)
    {
        wl_output_send_geometry(resource, o.spec.logical.x(), o.spec.logical.y(), 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Vesk",
                                "Fake", WL_OUTPUT_TRANSFORM_NORMAL);
        wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, o.spec.mode.width(), o.spec.mode.height(), 60000);
        if (wl_resource_get_version(resource) >= WL_OUTPUT_SCALE_SINCE_VERSION)
            wl_output_send_scale(resource, o.spec.scale);
        if (wl_resource_get_version(resource) >= WL_OUTPUT_NAME_SINCE_VERSION) {
            wl_output_send_name(resource, o.spec.name.toUtf8().constData());
            wl_output_send_description(resource, "fake output");
        }
        if (wl_resource_get_version(resource) >= WL_OUTPUT_DONE_SINCE_VERSION)
            wl_output_send_done(resource);
    }
    static constexpr struct wl_output_interface output{[](wl_client *, wl_resource *r) { wl_resource_destroy(r); }};
    static constexpr struct zxdg_output_v1_interface xdgOutput{[](wl_client *, wl_resource *r) { wl_resource_destroy(r); }};
    static constexpr struct zxdg_output_manager_v1_interface xdgOutputs{
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
        [](wl_client *client, wl_resource *r, uint32_t id, wl_resource *outputResource) {
            // Describes the output at once; from version 3 on, done is sent on the wl_output
            // rather than on the xdg-output.
            wl_resource *xdg = wl_resource_create(client, &zxdg_output_v1_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(xdg, &xdgOutput, nullptr, nullptr);
            const Output &o = *static_cast<Output *>(wl_resource_get_user_data(outputResource));
            zxdg_output_v1_send_logical_position(xdg, o.spec.logical.x(), o.spec.logical.y());
            zxdg_output_v1_send_logical_size(xdg, o.spec.logical.width(), o.spec.logical.height());
            if (wl_resource_get_version(xdg) >= ZXDG_OUTPUT_V1_NAME_SINCE_VERSION) {
                zxdg_output_v1_send_name(xdg, o.spec.name.toUtf8().constData());
                zxdg_output_v1_send_description(xdg, "fake output");
            }
            // From version 3 on, wl_output.done ends the description.
            if (wl_resource_get_version(xdg) >= 3)
                wl_output_send_done(outputResource);
            else
                zxdg_output_v1_send_done(xdg);
        },
    };

    // The layer shell
    static Surface *layerSurface(wl_resource *layer) { return static_cast<Surface *>(wl_resource_get_user_data(layer)); }
    // Layer requests only store pending values for the next commit; of the margins only top and
    // left are kept, and ack_configure and get_popup are ignored.
    static constexpr struct zwlr_layer_surface_v1_interface layer{
        [](wl_client *, wl_resource *r, uint32_t w, uint32_t h) {
            if (Surface *s = layerSurface(r))
                s->size = QSize(int(w), int(h));
        },
        [](wl_client *, wl_resource *r, uint32_t anchor) {
            if (Surface *s = layerSurface(r))
                s->anchor = anchor;
        },
        [](wl_client *, wl_resource *r, int32_t zone) {
            if (Surface *s = layerSurface(r))
                s->zone = zone;
        },
        [](wl_client *, wl_resource *r, int32_t top, int32_t, int32_t, int32_t left) {
            if (Surface *s = layerSurface(r))
                s->margin = QPoint(left, top);
        },
        [](wl_client *, wl_resource *r, uint32_t keyboard) {
            if (Surface *s = layerSurface(r))
                s->keyboard = keyboard;
        },
        [](wl_client *, wl_resource *, wl_resource *) {},
        [](wl_client *, wl_resource *, uint32_t) {},
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
        [](wl_client *, wl_resource *r, uint32_t l) {
            if (Surface *s = layerSurface(r))
                s->record.layer = l;
        },
    };
    static constexpr struct zwlr_layer_shell_v1_interface layerShell{
        // The layer role is kept in the wl_surface's Surface, which also becomes the layer
        // object's user data; configured is cleared so the next commit sends a configure.
        [](wl_client *client, wl_resource *r, uint32_t id, wl_resource *surfaceResource, wl_resource *outputResource,
           uint32_t layerNumber, const char *nameSpace) {
            Surface &s = *surfaceOf(surfaceResource);
            s.layer = wl_resource_create(client, &zwlr_layer_surface_v1_interface, wl_resource_get_version(r), id);
            s.isLayer = true;
            s.output = outputResource ? static_cast<Output *>(wl_resource_get_user_data(outputResource)) : nullptr;
            s.record.output = s.output ? s.output->spec.name : QString();
            s.record.layer = layerNumber;
            s.record.nameSpace = QString::fromUtf8(nameSpace);
            // Destroying the layer object marks the record dead and leaves the surface without a
            // layer, so later commits skip layer state.
            wl_resource_set_implementation(s.layer, &layer, &s, [](wl_resource *gone) {
                Surface *dead = layerSurface(gone);
                dead->record.alive = false;
                dead->layer = nullptr;
            });
            s.configured = false;
        },
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
    };

    // Fractional scales and viewports
    static constexpr struct wp_fractional_scale_v1_interface fractional{[](wl_client *, wl_resource *r) { wl_resource_destroy(r); }};
    static constexpr struct wp_fractional_scale_manager_v1_interface fractionalScales{
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
        [](wl_client *client, wl_resource *r, uint32_t id, wl_resource *surfaceResource) {
            Surface &s = *surfaceOf(surfaceResource);
            if (s.fractional) {
                wl_resource_post_error(r, WP_FRACTIONAL_SCALE_MANAGER_V1_ERROR_FRACTIONAL_SCALE_EXISTS, "one is enough");
                return;
            }
            s.fractional = wl_resource_create(client, &wp_fractional_scale_v1_interface, 1, id);
            wl_resource_set_implementation(s.fractional, &fractional, &s,
                                           [](wl_resource *gone) { surfaceOf(gone)->fractional = nullptr; });
            if (s.configured)
                tellPreferredScale(s);
        },
    };
    static constexpr struct wp_viewport_interface viewport{
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
        [](wl_client *, wl_resource *, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {},
        [](wl_client *, wl_resource *r, int32_t w, int32_t h) {
            Surface &s = *surfaceOf(r);
            // Only -1 x -1 unsets the destination; any other non-positive size, such as 0 x 10, is
            // a protocol error.
            if ((w <= 0 || h <= 0) && !(w == -1 && h == -1)) {
                wl_resource_post_error(r, WP_VIEWPORT_ERROR_BAD_VALUE, "destination %d x %d", w, h);
                return;
            }
            s.destinationSet = true;
            s.destination = w == -1 ? QSize() : QSize(w, h);
        },
    };
    static constexpr struct wp_viewporter_interface viewporter{
        [](wl_client *, wl_resource *r) { wl_resource_destroy(r); },
        [](wl_client *client, wl_resource *r, uint32_t id, wl_resource *surfaceResource) {
            Surface &s = *surfaceOf(surfaceResource);
            // A second viewport for one surface is a protocol error.
            if (s.viewport) {
                wl_resource_post_error(r, WP_VIEWPORTER_ERROR_VIEWPORT_EXISTS, "one is enough");
                return;
            }
            s.viewport = wl_resource_create(client, &wp_viewport_interface, 1, id);
            s.record.hasViewport = true;
            // Destroying the viewport clears the destination the record holds at once, not at the
            // next commit.
            wl_resource_set_implementation(s.viewport, &viewport, &s, [](wl_resource *gone) {
                Surface &owner = *surfaceOf(gone);
                owner.viewport = nullptr;
                owner.record.hasViewport = false;
                owner.record.viewportDestination = QSize();
            });
        },
    };

    // Creates a global whose bind makes a resource at the client's version, with the given
    // implementation and the Impl as user data and no destructor.
    template <typename Implementation>
    static void offer(wl_display *display, const wl_interface *type, int version, const Implementation *impl, Impl *self)
    {
        struct Binding {
            const wl_interface *type;
            const void *impl;
            Impl *self;
        };
        // The globals' data outlive the display: they are kept until the compositor goes.
        auto *binding = new Binding{type, impl, self};
        self->bindings.emplace_back(binding, [](void *b) { delete static_cast<Binding *>(b); });
        wl_global_create(display, type, version, binding, [](wl_client *client, void *data, uint32_t v, uint32_t id) {
            const auto &b = *static_cast<Binding *>(data);
            wl_resource *resource = wl_resource_create(client, b.type, int(v), id);
            wl_resource_set_implementation(resource, b.impl, b.self, nullptr);
        });
    }
    std::vector<std::unique_ptr<void, void (*)(void *)>> bindings;
};

// wl_shm comes from libwayland itself; the other globals are offered at fixed versions. If
// socketpair fails, client stays null and clientFd stays -1.
FakeCompositor::FakeCompositor(Offers offers) : d(std::make_unique<Impl>())
{
    d->offers = offers;
    d->display = wl_display_create();
    wl_display_init_shm(d->display);
    Impl::offer(d->display, &wl_compositor_interface, 4, &Impl::compositor, d.get());
    Impl::offer(d->display, &zwlr_layer_shell_v1_interface, 4, &Impl::layerShell, d.get());
    Impl::offer(d->display, &zxdg_output_manager_v1_interface, 3, &Impl::xdgOutputs, d.get());
    if (offers.fractionalScale)
        Impl::offer(d->display, &wp_fractional_scale_manager_v1_interface, 1, &Impl::fractionalScales, d.get());
    if (offers.viewporter)
        Impl::offer(d->display, &wp_viewporter_interface, 1, &Impl::viewporter, d.get());
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        d->client = wl_client_create(d->display, ends[0]);
        d->clientFd = ends[1];
    }
}

FakeCompositor::~FakeCompositor()
{
    // The client's objects go first: their destructors still find the surfaces' records.
    if (d->client)
        wl_client_destroy(d->client);
    // The end not yet taken by clientFd() is closed here.
    if (d->clientFd >= 0)
        ::close(d->clientFd);
    wl_display_destroy(d->display);
}

// Hands over the client end once; the caller owns it, and later calls return -1.
int FakeCompositor::clientFd() { return std::exchange(d->clientFd, -1); }

// Dispatches whatever requests are waiting without blocking, then flushes the events they caused;
// tests call it after the client has sent requests.
void FakeCompositor::answer()
{
    wl_event_loop_dispatch(wl_display_get_event_loop(d->display), 0);
    wl_display_flush_clients(d->display);
}

void FakeCompositor::addOutput(const FakeOutput &spec)
{
    d->outputs.push_back(std::make_unique<Output>());
    Output *o = d->outputs.back().get();
    o->spec = spec;
    // Every bind is remembered on the output and described at once.
    o->global = wl_global_create(d->display, &wl_output_interface, 4, o, [](wl_client *client, void *data, uint32_t v, uint32_t id) {
        auto *output = static_cast<Output *>(data);
        wl_resource *resource = wl_resource_create(client, &wl_output_interface, int(v), id);
        wl_resource_set_implementation(resource, &Impl::output, output, [](wl_resource *gone) {
            auto &list = static_cast<Output *>(wl_resource_get_user_data(gone))->resources;
            list.erase(std::remove(list.begin(), list.end(), gone), list.end());
        });
        output->resources.push_back(resource);
        Impl::describe(resource, *output);
    });
}

// Each matching output not yet removed loses its global; with closeLayerSurfaces, the layer
// surfaces on it get closed first. Surfaces keep their pointer to the Output, which stays
// allocated.
void FakeCompositor::removeOutput(const QString &name, bool closeLayerSurfaces)
{
    for (auto &o : d->outputs) {
        if (o->spec.name != name || o->removed)
            continue;
        if (closeLayerSurfaces) {
            for (auto &s : d->surfaces)
                if (s->layer && s->output == o.get())
                    zwlr_layer_surface_v1_send_closed(s->layer);
        }
        // Told now; destroyed with the compositor, when no client can bind it any more.
        wl_global_remove(o->global);
        o->removed = true;
    }
}

// Updates every output with that name, removed or not; only configured surfaces on it are told
// now, the others learn the scale with their first configure.
void FakeCompositor::setPreferredScale(const QString &name, int scale120)
{
    for (auto &o : d->outputs) {
        if (o->spec.name != name)
            continue;
        o->spec.preferredScale120 = scale120;
        for (auto &s : d->surfaces)
            if (s->output == o.get() && s->configured)
                tellPreferredScale(*s);
    }
}

// Includes dead layer surfaces, so tests can see that one went.
std::vector<const FakeLayerSurface *> FakeCompositor::layerSurfaces() const
{
    std::vector<const FakeLayerSurface *> out;
    for (const auto &s : d->surfaces)
        if (s->isLayer)
            out.push_back(&s->record);
    return out;
}

// Null when no live layer surface is on that output, and also when more than one is.
const FakeLayerSurface *FakeCompositor::layerSurfaceOn(const QString &output) const
{
    const FakeLayerSurface *found = nullptr;
    for (const FakeLayerSurface *s : layerSurfaces()) {
        if (!s->alive || s->output != output)
            continue;
        if (found)
            return nullptr;
        found = s;
    }
    return found;
}

// Counts the client's live resources whose interface name equals the argument, such as wl_surface;
// 0 when there is no client.
int FakeCompositor::objects(const char *interface) const
{
    struct Count {
        std::string name;
        int found = 0;
    } count{interface};
    if (!d->client)
        return 0;
    wl_client_for_each_resource(
        d->client,
        [](wl_resource *resource, void *data) {
            auto &c = *static_cast<Count *>(data);
            if (c.name == wl_resource_get_class(resource))
                ++c.found;
            return WL_ITERATOR_CONTINUE;
        },
        &count);
    return count.found;
}

}  // namespace vesk::test
