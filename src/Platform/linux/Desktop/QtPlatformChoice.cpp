#include "Platform/QtPlatformChoice.h"

#include "Platform/linux/Wayland/WaylandConnection.h"

#include <QGuiApplication>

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
    if (std::exchange(chosen, false))
        ::unsetenv("QT_QPA_PLATFORM");
}

bool nativeWaylandRun()
{
#ifdef VESK_WAYLAND
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("wayland") && waylandLayerShellOffered();
#else
    return false;
#endif
}

}  // namespace vesk
