/*
 * Tells, before any window opens, why no display can be used: an empty string when Qt is told to
 * use a platform other than xcb or when the X display opens, otherwise a message for the user.
 * When WAYLAND_DISPLAY is set, waylandReason explains why that compositor was passed over, and the
 * message leads with it. The X check opens a connection only to see whether it succeeds and closes
 * it at once.
 */
#include "Platform/DisplayAccess.h"

#include "Platform/WaylandSocket.h"
#ifdef VESK_WAYLAND
#include "Platform/linux/Wayland/WaylandConnection.h"
#endif

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {

// Why the session's Wayland compositor is not used, when WAYLAND_DISPLAY names one.
std::string waylandReason()
{
    const char *name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        return {};
    const std::string socket = waylandSocketPath();
#ifdef VESK_WAYLAND
    // A compositor that answers the probe is reachable, so the message blames its missing layer
    // shell rather than its socket.
    if (WaylandConnection::probe())
        return "the Wayland compositor at " + (socket.empty() ? std::string(name) : socket) + " offers no layer shell";
#endif
    if (socket.empty())
        return "cannot reach the Wayland compositor's socket " + std::string(name)
            + " (WAYLAND_DISPLAY; XDG_RUNTIME_DIR, where it would lie, is not set)";
    return "cannot reach the Wayland compositor's socket " + socket + " (WAYLAND_DISPLAY)";
}

}  // namespace

std::string displayUnavailableReason()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    // Comparing three characters accepts "xcb" and anything that starts with it; any other named
    // platform gives no reason here.
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return {};
    const std::string wayland = waylandReason();
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        if (!wayland.empty())
            return "Vesk: " + wayland + ", and there is no X display for it (DISPLAY is not set): start it from a "
                   "desktop session";
        return "Vesk: needs an X11 display to show its island (or a Wayland compositor that offers a layer shell), "
               "and neither DISPLAY nor WAYLAND_DISPLAY is set: start it from a desktop session";
    }
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display, &screen);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect returns a connection object even when it fails, so it is disconnected in either
    // case once the error has been read.
    xcb_disconnect(connection);
    if (error)
        return "Vesk: " + (wayland.empty() ? std::string() : wayland + ", and ") + "cannot open the X display "
            + display + " (no X server there, or it refused the connection): start it from a desktop session";
    return {};
}

}  // namespace vesk
