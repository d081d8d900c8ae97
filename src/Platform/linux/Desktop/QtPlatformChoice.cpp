/*
 * Sets QT_QPA_PLATFORM before Qt starts, unless already set non-empty: wayland when the layer
 * shell is offered, else xcb. `chosen` marks a value set here, so only that one is unset again,
 * after displayServer() is called.
 */
#include "Platform/QtPlatformChoice.h"

#include "Platform/DisplayServer.h"
#include "Platform/linux/Wayland/WaylandConnection.h"

#include <cstdlib>
#include <utility>

namespace vesk {

namespace {
bool chosen = false;
}

void chooseQtPlatform()
{
    if (const char *set = std::getenv("QT_QPA_PLATFORM"); set && *set)
        return;
#ifdef VESK_WAYLAND
    if (waylandLayerShellOffered()) {
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        chosen = true;
        return;
    }
#endif
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    chosen = true;
}

void restoreQtPlatformEnvironment()
{
    // The platform Qt loaded is the answer every back-end asks for from now on.
    displayServer();
    // std::exchange clears the flag, so a second call unsets nothing.
    if (std::exchange(chosen, false))
        ::unsetenv("QT_QPA_PLATFORM");
}

bool nativeWaylandRun()
{
#ifdef VESK_WAYLAND
    return displayServer() == DisplayServer::wayland && waylandLayerShellOffered();
#else
    return false;
#endif
}

}  // namespace vesk
