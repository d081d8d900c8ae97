// Makes one virtual pointer on the compositor of WAYLAND_DISPLAY and keeps it until ended, so that
// a compositor without input devices has a pointer to offer and to move.
#include "wlr-virtual-pointer-unstable-v1-client.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

zwlr_virtual_pointer_manager_v1 *manager = nullptr;
// Only the first wl_seat announced is bound, so a later one cannot replace it; it stays null when
// none is announced and is passed on as it is.
wl_seat *seat = nullptr;

// Called for each global the registry announces; both interfaces are bound at version 1.
void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener listener{global, globalRemove};

}  // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland-pointer-device: no compositor\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    // This roundtrip has every global announced before the manager is checked.
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "wayland-pointer-device: the compositor makes no virtual pointers\n");
        return 1;
    }
    zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    // The second roundtrip lets the compositor handle the creation before "ready" is printed; the
    // flush sends that line at once even when stdout is a pipe.
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    // Dispatching until the connection fails keeps the process, and with it the pointer, alive.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
