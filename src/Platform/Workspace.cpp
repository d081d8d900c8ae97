#include "Platform/Workspace.h"

#include "Platform/DisplayServer.h"
#include "Platform/InstalledService.h"

#include "Platform/linux/X11/EwmhWorkspace.h"
#include "Platform/linux/Wayland/ForeignToplevelWorkspace.h"
#include "Platform/linux/Wayland/SwayIpc.h"
#include "Platform/linux/Wayland/WaylandConnection.h"

#include <memory>

namespace vesk {

namespace {

// EWMH where Qt's windows are on X11. On Wayland an X11 window manager (XWayland's) sees only X11
// windows, so there the compositor's list of windows tells, where it offers one, and sway's socket
// the workspace switches.
class DesktopWorkspace final : public Workspace {
public:
    DesktopWorkspace()
    {
        const bool wayland = displayServer() == DisplayServer::wayland;
        if (wayland) {
#ifdef VESK_WAYLAND
            if (auto *connection = WaylandConnection::shared()) {
                auto toplevels = std::make_unique<ForeignToplevelWorkspace>(*connection);
                if (toplevels->available())
                    workspace_ = std::move(toplevels);
            }
#endif
        } else {
            workspace_ = std::make_unique<EwmhWorkspace>();
        }
        if (!workspace_)
            return;
        // Sway tells its workspace switches over its own socket; no protocol does.
        if (wayland)
            if (SwayIpc *sway = SwayIpc::shared())
                swaySpace_ = sway->workspaceChanged.connect([this] { activeSpaceChanged(); });
        space_ = workspace_->activeSpaceChanged.connect([this] { activeSpaceChanged(); });
        windows_ = workspace_->windowsChanged.connect([this] { windowsChanged(); });
        frontmost_ = workspace_->frontmostApplicationChanged.connect(
            [this](const std::optional<QString> &app) { frontmostApplicationChanged(app); });
    }
    bool isFullscreen(const QRectF &displayPixels) const override
    {
        return workspace_ && workspace_->isFullscreen(displayPixels);
    }
    std::optional<QString> frontmostApplication() const override
    {
        return workspace_ ? workspace_->frontmostApplication() : std::nullopt;
    }

private:
    std::unique_ptr<Workspace> workspace_;
    Connection space_, windows_, frontmost_, swaySpace_;
};

InstalledService<Workspace, DesktopWorkspace> installed;

}  // namespace

Workspace &workspace() { return installed.get(); }

void setWorkspace(Workspace *service) { installed.install(service); }

}  // namespace vesk
