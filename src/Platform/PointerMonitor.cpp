#include "Platform/PointerMonitor.h"

#include "Platform/DisplayServer.h"
#include "Platform/sim/SimPointerMonitor.h"
#include "Platform/linux/Wayland/WaylandConnection.h"

// Qt before Xlib: Xlib's macros (Bool, Status, None) break Qt headers read after them.
#include "Platform/linux/X11/XInputPointerMonitor.h"
#include "Platform/linux/X11/X11EventConnection.h"

namespace vesk {

std::unique_ptr<PointerMonitor> makePointerMonitor()
{
#ifdef VESK_WAYLAND
    // The panels are layer surfaces there, and their own events are all a client sees of the pointer.
    if (displayServer() == DisplayServer::wayland)
        if (WaylandConnection::shared())
            return nullptr;
#endif
    auto *connection = X11EventConnection::shared();
    if (connection && connection->xinputOpcode())
        return std::make_unique<XInputPointerMonitor>(*connection);
    return std::make_unique<SimPointerMonitor>();
}

}  // namespace vesk
