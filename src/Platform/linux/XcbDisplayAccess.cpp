/*
 * Tells, for builds without Wayland support, why no X display can be used. It returns an empty
 * string when Qt is told to use a platform other than xcb or when the display named by DISPLAY
 * accepts a connection; otherwise it returns a message telling the user to start from an X11
 * desktop session.
 */
#include "Platform/DisplayAccess.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vesk {

std::string displayUnavailableReason()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return {};
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "Vesk needs an X11 display to show its island (or a Wayland compositor that offers a layer "
               "shell), and DISPLAY is not set: start it from a desktop session";
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display, &screen);
    const int error = xcb_connection_has_error(connection);
    // The connection exists only for this test and is closed before the result is used.
    xcb_disconnect(connection);
    if (error)
        return std::string("Vesk cannot open the X display ") + display
            + " (no X server there, or it refused the connection): start it from an X11 desktop session";
    return {};
}

}  // namespace vesk
