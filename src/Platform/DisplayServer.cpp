#include "Platform/DisplayServer.h"

#include <QGuiApplication>

#include <cstdlib>
#include <optional>

namespace vesk {

DisplayServer displayServerOfQtPlatform(std::string_view name)
{
    if (name.empty())
        return DisplayServer::none;
    if (name == "xcb")
        return DisplayServer::x11;
    // Qt's Wayland plugins all carry the name ("wayland-egl", "wayland-brcm").
    if (name.substr(0, 7) == "wayland")
        return DisplayServer::wayland;
    if (name == "offscreen")
        return DisplayServer::offscreen;
    return DisplayServer::other;
}

DisplayServer displayServer()
{
    // Qt loads one platform for the application object's whole life; the answer is kept from the
    // first question asked with one.
    static std::optional<DisplayServer> recorded;
    if (recorded)
        return *recorded;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return DisplayServer::none;
    recorded = displayServerOfQtPlatform(QGuiApplication::platformName().toStdString());
    return *recorded;
}

bool sessionIsWayland()
{
    const char *session = std::getenv("XDG_SESSION_TYPE");
    return std::getenv("WAYLAND_DISPLAY") || (session && std::string_view(session) == "wayland");
}

}  // namespace vesk
