#pragma once

#include <string_view>

namespace vesk {

// The display server Qt's windows go to, which decides every other back-end: the panels', the
// pointer's, the screens' and the workspace's.
enum class DisplayServer {
    // No application object yet: nothing is shown anywhere.
    none,
    // An X server (XWayland's on a compositor without a layer shell).
    x11,
    // The Wayland compositor itself.
    wayland,
    // Windows drawn into memory only (the tests, the developer tools).
    offscreen,
    // Another of Qt's platforms (minimal, vnc, eglfs): no desktop to place panels on.
    other,
};

// The answer for this run, read once the application object has loaded its platform and the same
// for the rest of the process. `none` before that.
DisplayServer displayServer();

// The display server behind one of Qt's platform names ("xcb", "wayland", "wayland-egl", ...).
DisplayServer displayServerOfQtPlatform(std::string_view name);

// Whether the desktop session is a Wayland one (WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says
// so), whatever server Qt's windows go to: X clients there see the keyboard only while an X window
// has the focus.
bool sessionIsWayland();

}  // namespace vesk
