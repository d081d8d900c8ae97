#pragma once

#include "Base/Signal.h"
#include "Platform/linux/Desktop/NativePanelWindow.h"
#include "Platform/linux/Wayland/WaylandPlacement.h"

#include <memory>
#include <vector>

struct wl_surface;
struct wl_callback;
struct wl_buffer;
struct zwlr_layer_surface_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace vesk {

class WaylandConnection;
struct WaylandOutput;

// The panel as a layer surface on the overlay layer of the output that holds its frame, anchored
// to the output's top-left corner by margins, reserving no room, taking no keyboard focus. Pixels
// go through shared-memory buffers at the output's scale, only the changed rectangles are sent,
// and no more often than the compositor shows frames. Where the compositor prefers a fractional
// scale it says so to the surface, which makes it the output's scale (and so the screen's, the
// island drawing at it); the buffer then has that many pixels a point and a viewport shows it at
// the surface's size. Pointer input counts only over the shape region: everywhere else it reaches
// the windows beneath.
class WaylandPanelWindow final : public NativePanelWindow {
public:
    explicit WaylandPanelWindow(WaylandConnection &connection);
    ~WaylandPanelWindow() override;

    void show() override;
    void hide() override;
    bool canTakeKeyboardFocus() const override { return false; }
    void setKeyboardFocus(bool focused) override;
    // A layer surface is no window of Qt's, so a menu cannot be its pop-up.
    bool hostsPopupMenus() const override { return false; }
    std::uint64_t nativeId() const override { return reinterpret_cast<std::uintptr_t>(surface_); }

    // The output the surface is on (its connector name), empty while there is no surface.
    QString outputName() const;
    // Buffers made so far for the present size (for tests of their reuse).
    size_t bufferCount() const { return buffers_.size(); }
    // The bytes of those buffers that hold memory now (for tests of the release of clear pages).
    size_t heldBufferBytes() const;

private:
    struct Buffer;
    struct Listeners;

    void frameChanged() override { place(); }
    void contentChanged(const QRegion &changed, bool) override { present(changed); }
    // Drawn here, as no protocol fades a surface: only where the content holds ink changes.
    void opacityChanged() override { present(QRegion(inked())); }
    void inputChanged() override { commitInputRegion(); }
    void releaseEmptyPages() override;
    void cursorChanged() override;

    void createSurface();
    void destroySurface();
    void place();
    void applyInputRegion();
    // The buffer's scale, or the viewport that shows it at the surface's size, for the next commit.
    void applyScale();
    int cursorScale() const;
    // The same, taking effect at once.
    void commitInputRegion();
    // Sends what changed since the last frame when the compositor is ready for one.
    void present(const QRegion &changed);
    void sendFrame();
    Buffer *freeBuffer();
    void outputsChanged(const WaylandOutput &output, bool removed);

    WaylandConnection &connection_;
    uint32_t enterSerial_ = 0;
    bool pointerInside_ = false;

    LayerPlacement placement_;
    const WaylandOutput *output_ = nullptr;
    WaylandOutputGeometry placedGeometry_;  // the output's when the panel was last placed
    wl_surface *surface_ = nullptr;
    zwlr_layer_surface_v1 *layer_ = nullptr;
    wp_viewport *viewport_ = nullptr;
    wp_fractional_scale_v1 *fractional_ = nullptr;
    wl_callback *frameCallback_ = nullptr;
    bool configured_ = false;
    bool awaitingFrame_ = false;  // placed at a new scale, committed with the next frame
    QRegion pending_;  // buffer pixels changed since the last frame sent
    std::vector<std::unique_ptr<Buffer>> buffers_;
    Connection outputsConnection_;
};

}  // namespace vesk
