/*
 * Tracks the compositor's toplevel windows through the wlr foreign toplevel protocol, to report
 * the frontmost application and whether a display shows a fullscreen window. Events for a handle
 * build up in pending_ and are copied to current_ on each done, so readers see only complete
 * states. closed removes the handle from both maps and destroys it. Each done or close recomputes
 * the frontmost application and signals that the windows changed, and the manager's finished event
 * destroys the manager and nulls manager_.
 */
#ifdef VESK_WAYLAND

#include "Platform/linux/Wayland/ForeignToplevelWorkspace.h"

#include "Platform/linux/Wayland/WaylandConnection.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

#include <wayland-client.h>

namespace vesk {

// Static callbacks for the protocol's C listeners; their user data is the
// ForeignToplevelWorkspace.
struct ForeignToplevelWorkspace::Listeners {
    static ForeignToplevelWorkspace *self(void *data) { return static_cast<ForeignToplevelWorkspace *>(data); }

    static void toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
    {
        // A new handle starts with an empty entry, so a handle that gets done with no other events
        // still appears.
        self(data)->pending_[handle] = {};
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &Listeners::handle, data);
    }
    static void finished(void *data, zwlr_foreign_toplevel_manager_v1 *manager)
    {
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self(data)->manager_ = nullptr;
    }
    // Listener members follow the protocol's event order: toplevel, then finished.
    static constexpr zwlr_foreign_toplevel_manager_v1_listener manager{toplevel, finished};

    // Titles and parents are not tracked.
    static void title(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
    static void appId(void *data, zwlr_foreign_toplevel_handle_v1 *h, const char *id)
    {
        self(data)->pending_[h].appId = QString::fromUtf8(id);
    }
    static void outputEnter(void *data, zwlr_foreign_toplevel_handle_v1 *h, wl_output *output)
    {
        self(data)->pending_[h].outputs.insert(output);
    }
    static void outputLeave(void *data, zwlr_foreign_toplevel_handle_v1 *h, wl_output *output)
    {
        self(data)->pending_[h].outputs.erase(output);
    }
    static void state(void *data, zwlr_foreign_toplevel_handle_v1 *h, wl_array *states)
    {
        Toplevel &t = self(data)->pending_[h];
        // Each state event lists every state anew, so all three flags are reset before the list is
        // read.
        t.activated = t.fullscreen = t.minimized = false;
        const auto *entry = static_cast<const uint32_t *>(states->data);
        // The array holds 32-bit state values; unknown states are ignored.
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
            switch (entry[i]) {
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED: t.activated = true; break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN: t.fullscreen = true; break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED: t.minimized = true; break;
            default: break;
            }
        }
    }
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *h) { self(data)->done(h); }
    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *h) { self(data)->closed(h); }
    static void parent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handle{title, appId, outputEnter, outputLeave,
                                                                      state, done,  closed, parent};
};

ForeignToplevelWorkspace::ForeignToplevelWorkspace(WaylandConnection &connection) : connection_(connection)
{
    // Bound at version 3; without the global, manager_ stays null and no windows are ever
    // reported.
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        connection_.bind("zwlr_foreign_toplevel_manager_v1", &zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (manager_) {
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &Listeners::manager, this);
        connection_.flush();
    }
}

// Handles still known are destroyed and the manager is asked to stop; the flush sends both.
ForeignToplevelWorkspace::~ForeignToplevelWorkspace()
{
    for (auto &[handle, t] : pending_)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (manager_)
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
    connection_.flush();
}

void ForeignToplevelWorkspace::done(zwlr_foreign_toplevel_handle_v1 *handle)
{
    // pending_ keeps its state, since later events carry only what changed and build on it.
    current_[handle] = pending_[handle];
    refreshFrontmost();
    windowsChanged();
}

void ForeignToplevelWorkspace::closed(zwlr_foreign_toplevel_handle_v1 *handle)
{
    pending_.erase(handle);
    current_.erase(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    refreshFrontmost();
    windowsChanged();
}

void ForeignToplevelWorkspace::refreshFrontmost()
{
    // The first activated toplevel with an app id, in the map's order, wins in lower case; with
    // none the result is empty.
    std::optional<QString> now;
    for (const auto &[handle, t] : current_) {
        if (t.activated && !t.appId.isEmpty()) {
            now = t.appId.toLower();
            break;
        }
    }
    // Listeners hear only real changes.
    if (now == frontmost_)
        return;
    frontmost_ = now;
    frontmostApplicationChanged(frontmost_);
}

bool ForeignToplevelWorkspace::isFullscreen(const QRectF &displayPixels) const
{
    // The display is the output whose pixel frame (logical origin, size at its scale) it names.
    const auto outputs = connection_.outputs();
    // A negative index means no output holds the center, and the output found must also hold it
    // within its pixel frame.
    const int index = outputHolding(displayPixels.center(), connection_.outputGeometries());
    if (index < 0 || !outputs[size_t(index)]->geometry.pixelFrame().contains(displayPixels.center()))
        return false;
    wl_output *output = outputs[size_t(index)]->output;
    // Any fullscreen toplevel that is not minimized and is shown on that output counts.
    for (const auto &[handle, t] : current_)
        if (t.fullscreen && !t.minimized && t.outputs.count(output))
            return true;
    return false;
}

}  // namespace vesk

#endif
