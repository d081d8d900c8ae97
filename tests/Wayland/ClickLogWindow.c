// A native Wayland window (xdg-shell, one colour, maximised) of a client other than Vesk, as a
// browser or a terminal would be beneath the island, that logs what its pointer gets on standard
// output, one line each, flushed at once:
//   ready WIDTHxHEIGHT      the window is drawn at that size (again after each new size)
//   press X Y               a button went down at (X, Y), surface pixels
//   enter X Y / leave       the pointer came onto the window, or went off it
//   motion X Y              the pointer moved to (X, Y) over it
// It runs until its standard input closes or it is ended. Used by the tests that run Vesk on a
// nested compositor where it must go through XWayland.
#define _GNU_SOURCE
#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

// All the state the callbacks share; main zeroes it and passes it as user data to every listener,
// so unset objects read as null and sizes as 0.
struct window {
    struct wl_compositor *compositor;
    struct wl_shm *shm;
    struct wl_seat *seat;
    struct wl_pointer *pointer;
    struct xdg_wm_base *wm_base;
    struct wl_surface *surface;
    struct xdg_surface *xdg_surface;
    struct xdg_toplevel *toplevel;
    struct wl_buffer *buffer;
    // A width or height of 0 means the compositor leaves the size to the client.
    int width, height;               // from the last toplevel configure
    int buffer_width, buffer_height; // of the buffer attached last
    // Last position from enter or motion; button events carry no position, so press reports this
    // one.
    double x, y;                     // the pointer on the surface
};

// Binds the four needed globals at fixed versions; only the first seat is taken, while a later
// compositor, shm or wm_base global would replace the earlier binding.
static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    struct window *w = data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        w->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        w->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !w->seat)
        w->seat = wl_registry_bind(registry, name, &wl_seat_interface, 5);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        w->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
// A removed global is not forgotten: the bound object stays in use.
static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

// Every ping is answered at once; the pong goes out at the next flush in the main loop.
static void ping(void *data, struct xdg_wm_base *base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

// Makes a new shm buffer only when the size differs from the buffer attached last; sizes of 0 fall
// back to 640 x 480, which is also what is drawn before any toplevel configure has set a size.
static void draw(struct window *w)
{
    const int width = w->width > 0 ? w->width : 640, height = w->height > 0 ? w->height : 480;
    // Two configures at 1920 x 1080 make one buffer and one ready line; the second returns here.
    if (w->buffer && width == w->buffer_width && height == w->buffer_height)
        return;
    // ARGB8888 takes 4 bytes a pixel: 1920 x 1080 gives a stride of 7680 and 8294400 bytes.
    const int stride = width * 4;
    const size_t bytes = (size_t)stride * (size_t)height;
    const int fd = memfd_create("click-log-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) {
        fprintf(stderr, "click-log-window: no memory for a %dx%d buffer\n", width, height);
        exit(1);
    }
    // The mapping is only for filling; the file keeps the pixels once it is unmapped.
    uint32_t *pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        exit(1);
    // Every pixel gets the same value, so the window is one colour.
    for (size_t i = 0; i < bytes / 4; ++i)
        pixels[i] = 0xff2060a0;
    munmap(pixels, bytes);
    // The pool spans the whole file and holds one buffer at offset 0; its size is cast to 32 bits.
    struct wl_shm_pool *pool = wl_shm_create_pool(w->shm, fd, (int32_t)bytes);
    if (w->buffer)
        wl_buffer_destroy(w->buffer);
    w->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the shared memory, so the pool and the descriptor can go right after it is
    // made.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Attach, full damage and commit are queued here and reach the compositor at the next flush in
    // the main loop.
    wl_surface_attach(w->surface, w->buffer, 0, 0);
    wl_surface_damage_buffer(w->surface, 0, 0, width, height);
    wl_surface_commit(w->surface);
    w->buffer_width = width;
    w->buffer_height = height;
    printf("ready %dx%d\n", width, height);
    fflush(stdout);
}

// The toplevel configure of the same sequence has already stored the size, so the ack comes first
// and draw then uses the new size.
static void surface_configure(void *data, struct xdg_surface *surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    draw(data);
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

// Only stores the size; it is applied when the xdg_surface configure ends the sequence. States are
// ignored.
static void toplevel_configure(void *data, struct xdg_toplevel *toplevel, int32_t width, int32_t height,
                               struct wl_array *states)
{
    struct window *w = data;
    (void)toplevel, (void)states;
    w->width = width;
    w->height = height;
}
// Close is ignored: the window ends only when standard input closes or the connection fails.
static void toplevel_close(void *data, struct xdg_toplevel *toplevel)
{
    (void)data, (void)toplevel;
}
// Bound at version 1: configure_bounds and wm_capabilities never come.
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, NULL, NULL};

// Positions are printed rounded to whole pixels, so 10.75 shows as 11.
static void enter(void *data, struct wl_pointer *pointer, uint32_t serial, struct wl_surface *surface, wl_fixed_t x,
                  wl_fixed_t y)
{
    struct window *w = data;
    (void)pointer, (void)serial, (void)surface;
    w->x = wl_fixed_to_double(x);
    w->y = wl_fixed_to_double(y);
    printf("enter %.0f %.0f\n", w->x, w->y);
    fflush(stdout);
}
// The last position is kept after leave.
static void leave(void *data, struct wl_pointer *pointer, uint32_t serial, struct wl_surface *surface)
{
    (void)data, (void)pointer, (void)serial, (void)surface;
    printf("leave\n");
    fflush(stdout);
}
static void motion(void *data, struct wl_pointer *pointer, uint32_t time, wl_fixed_t x, wl_fixed_t y)
{
    struct window *w = data;
    (void)pointer, (void)time;
    w->x = wl_fixed_to_double(x);
    w->y = wl_fixed_to_double(y);
    printf("motion %.0f %.0f\n", w->x, w->y);
    fflush(stdout);
}
// Only presses are logged, of any button, at the position from the last enter or motion.
static void button(void *data, struct wl_pointer *pointer, uint32_t serial, uint32_t time, uint32_t button,
                   uint32_t state)
{
    struct window *w = data;
    (void)pointer, (void)serial, (void)time, (void)button;
    if (state != WL_POINTER_BUTTON_STATE_PRESSED)
        return;
    printf("press %.0f %.0f\n", w->x, w->y);
    fflush(stdout);
}
static void axis(void *data, struct wl_pointer *pointer, uint32_t time, uint32_t axis, wl_fixed_t value)
{
    (void)data, (void)pointer, (void)time, (void)axis, (void)value;
}
static void frame(void *data, struct wl_pointer *pointer)
{
    (void)data, (void)pointer;
}
static void axis_source(void *data, struct wl_pointer *pointer, uint32_t source)
{
    (void)data, (void)pointer, (void)source;
}
static void axis_stop(void *data, struct wl_pointer *pointer, uint32_t time, uint32_t axis)
{
    (void)data, (void)pointer, (void)time, (void)axis;
}
static void axis_discrete(void *data, struct wl_pointer *pointer, uint32_t axis, int32_t discrete)
{
    (void)data, (void)pointer, (void)axis, (void)discrete;
}
// The seat is bound at version 5: axis_value120 never comes.
static const struct wl_pointer_listener pointer_listener = {enter, leave, motion, button, axis, frame,
                                                            axis_source, axis_stop, axis_discrete, NULL};

// The pointer is asked for the first time the capability appears; later capability events do not
// create a second one.
static void capabilities(void *data, struct wl_seat *seat, uint32_t caps)
{
    struct window *w = data;
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !w->pointer) {
        w->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w->pointer, &pointer_listener, w);
    }
}
static void seat_name(void *data, struct wl_seat *seat, const char *name)
{
    (void)data, (void)seat, (void)name;
}
static const struct wl_seat_listener seat_listener = {capabilities, seat_name};

int main(void)
{
    // A null name connects to the display named by the environment.
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "click-log-window: no Wayland display\n");
        return 1;
    }
    struct window w;
    memset(&w, 0, sizeof w);
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &w);
    // One roundtrip delivers all globals, so the check below sees every one that exists.
    wl_display_roundtrip(display);
    if (!w.compositor || !w.shm || !w.wm_base || !w.seat) {
        fprintf(stderr, "click-log-window: the compositor lacks a compositor, shm, seat or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(w.wm_base, &wm_base_listener, &w);
    wl_seat_add_listener(w.seat, &seat_listener, &w);
    w.surface = wl_compositor_create_surface(w.compositor);
    w.xdg_surface = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
    xdg_surface_add_listener(w.xdg_surface, &surface_listener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdg_surface);
    xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &w);
    xdg_toplevel_set_app_id(w.toplevel, "click-log-window");
    xdg_toplevel_set_title(w.toplevel, "click-log-window");
    // Maximising is asked before the first commit, so the first configure can already carry the
    // size.
    xdg_toplevel_set_maximized(w.toplevel);
    // This commit has no buffer; it asks for the first configure, whose handler draws.
    wl_surface_commit(w.surface);

    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        // Events already queued are dispatched until the read can be prepared, so poll never waits
        // with events unhandled.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        // Sends queued requests, such as commits and pongs, before waiting.
        wl_display_flush(display);
        // A failed poll must cancel the prepared read before leaving.
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            break;
        }
        // Reads the socket only when it is readable; otherwise the prepared read is cancelled.
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) != 0)
                break;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            break;
        // What arrives on standard input is read and discarded; end of file or a read error ends
        // the loop.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
        // The compositor hanging up or an error on its socket ends the loop.
        if (fds[0].revents & (POLLHUP | POLLERR))
            break;
    }
    // The exit status is 0 however the loop ended.
    wl_display_disconnect(display);
    return 0;
}
