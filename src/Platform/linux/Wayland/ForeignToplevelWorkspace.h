#pragma once

#include "Platform/Workspace.h"

#include <map>
#include <memory>
#include <set>

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
struct wl_output;

namespace vesk {

class WaylandConnection;

// Full screen and the frontmost application from a wlroots compositor's list of top-level windows
// (zwlr_foreign_toplevel_manager_v1): a display is full screen while a window on it, not
// minimised, says it is; the frontmost application is the activated window's application id.
// Each window's changes count once its description is done. Workspace switches are not told by
// this list: activeSpaceChanged never fires. Without the list it is empty and silent.
class ForeignToplevelWorkspace final : public Workspace {
public:
    explicit ForeignToplevelWorkspace(WaylandConnection &connection);
    ~ForeignToplevelWorkspace() override;

    // Whether the compositor offered the list.
    bool available() const { return manager_ != nullptr; }

    bool isFullscreen(const QRectF &displayPixels) const override;
    std::optional<QString> frontmostApplication() const override { return frontmost_; }

private:
    struct Toplevel {
        QString appId;
        std::set<wl_output *> outputs;
        bool activated = false;
        bool fullscreen = false;
        bool minimized = false;
    };
    struct Listeners;

    void done(zwlr_foreign_toplevel_handle_v1 *handle);
    void closed(zwlr_foreign_toplevel_handle_v1 *handle);
    void refreshFrontmost();

    WaylandConnection &connection_;
    zwlr_foreign_toplevel_manager_v1 *manager_ = nullptr;
    std::map<zwlr_foreign_toplevel_handle_v1 *, Toplevel> pending_;  // as described so far
    std::map<zwlr_foreign_toplevel_handle_v1 *, Toplevel> current_;  // as of their last done
    std::optional<QString> frontmost_;
};

}  // namespace vesk
