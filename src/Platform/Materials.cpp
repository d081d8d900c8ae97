#include "Platform/Materials.h"

#include "Platform/DisplayServer.h"
#include "Platform/InstalledService.h"

#include "Platform/linux/X11/OpaqueMaterials.h"
#include "Platform/linux/X11/X11EventConnection.h"

namespace vesk {

namespace {
InstalledService<Materials, OpaqueMaterials> installed;
}

bool OpaqueMaterials::hasShadows() const
{
    // The panels are X windows wherever Qt does not run on Wayland (makePanelWindow()); the
    // connection is open then, and the display server does not change under a running program.
    static const bool xwayland = [] {
        if (const DisplayServer server = displayServer();
            server == DisplayServer::none || server == DisplayServer::wayland)
            return false;
        const X11EventConnection *connection = X11EventConnection::shared();
        return connection && connection->isXWayland();
    }();
    return !xwayland;
}

Materials &materials() { return installed.get(); }

void setMaterials(Materials *materials) { installed.install(materials); }

}  // namespace vesk
