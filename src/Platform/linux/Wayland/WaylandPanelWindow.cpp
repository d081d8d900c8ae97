#ifdef VESK_WAYLAND

#include "Platform/linux/Wayland/WaylandPanelWindow.h"

#include "Base/ZeroPages.h"
#include "Platform/linux/Wayland/WaylandConnection.h"

#include "wlr-layer-shell-unstable-v1-client.h"
#ifdef VESK_WAYLAND_FRACTIONAL
#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"
#endif

#include <wayland-client.h>

#include <sys/mman.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace vesk {

// One shared-memory buffer the compositor reads from until it releases it.
struct WaylandPanelWindow::Buffer {
    wl_buffer *buffer = nullptr;
    void *data = nullptr;
    size_t bytes = 0;
    QImage image;       // the buffer's pixels, written in place
    bool busy = false;  // attached and not yet released
    bool retired = false;  // of a size no longer used: destroyed once released
    QRegion stale;      // pixels that changed since this buffer was last written

    ~Buffer()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data)
            munmap(data, bytes);
    }
};

struct WaylandPanelWindow::Listeners {
    static void release(void *data, wl_buffer *)
    {
        auto *buffer = static_cast<Buffer *>(data);
        buffer->busy = false;
    }
    static constexpr wl_buffer_listener buffer{release};

    static void frameDone(void *data, wl_callback *callback, uint32_t)
    {
        auto *self = static_cast<WaylandPanelWindow *>(data);
        wl_callback_destroy(callback);
        self->frameCallback_ = nullptr;
        if (!self->pending_.isEmpty())
            self->sendFrame();
    }
    static constexpr wl_callback_listener frame{frameDone};

    static void configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t, uint32_t)
    {
        auto *self = static_cast<WaylandPanelWindow *>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        // The first frame of a surface is whole; a later configure follows a new size, whose
        // frame is already pending.
        if (!self->configured_)
            self->pending_ += QRegion(QRect(QPoint(0, 0), self->placement_.bufferSize));
        self->configured_ = true;
        self->sendFrame();
    }
    static void closed(void *data, zwlr_layer_surface_v1 *)
    {
        // The compositor took the surface away (its output went): a new one is made when the
        // panel is placed again.
        static_cast<WaylandPanelWindow *>(data)->destroySurface();
    }
    static constexpr zwlr_layer_surface_v1_listener layer{configure, closed};

#ifdef VESK_WAYLAND_FRACTIONAL
    static void preferredScale(void *data, wp_fractional_scale_v1 *, uint32_t scale)
    {
        auto *self = static_cast<WaylandPanelWindow *>(data);
        // The output's scale from now on: every panel there, this one too, is placed again.
        if (self->output_ && scale > 0)
            self->connection_.setPreferredScale(self->output_, int(scale));
    }
    static constexpr wp_fractional_scale_v1_listener fractional{preferredScale};
#endif
};

WaylandPanelWindow::WaylandPanelWindow(WaylandConnection &connection) : connection_(connection)
{
    outputsConnection_ = connection_.outputsChanged.connect(
        [this](const WaylandOutput &output, bool removed) { outputsChanged(output, removed); });
}

WaylandPanelWindow::~WaylandPanelWindow()
{
    outputsConnection_.reset();
    destroySurface();
    connection_.flush();
}

QString WaylandPanelWindow::outputName() const
{
    return surface_ && output_ ? output_->connector : QString();
}

void WaylandPanelWindow::place()
{
    const auto outputs = connection_.outputs();
    const LayerPlacement placement = placeLayerSurface(frame_, connection_.outputGeometries());
    const WaylandOutput *output = placement.output >= 0 ? outputs[size_t(placement.output)] : nullptr;
    // A new integer buffer scale takes a new surface: the buffer still attached need not be a
    // multiple of it. Through a viewport the scale is 1 whatever the output's.
    if (surface_ && (output != output_ || (placement.bufferScale != placement_.bufferScale && !placement.viewport)))
        destroySurface();
    const bool resized = placement.bufferSize != placement_.bufferSize;
    const bool sameSize = placement.size == placement_.size;
    const bool moved = placement.margin != placement_.margin || placement.size != placement_.size
                       || placement.viewport != placement_.viewport || placement.bufferScale != placement_.bufferScale;
    placement_ = placement;
    output_ = output;
    placedGeometry_ = output ? output->geometry : WaylandOutputGeometry{};
    if (resized) {
        // Buffers of the old size go as soon as the compositor is done with them.
        for (auto it = buffers_.begin(); it != buffers_.end();) {
            if ((*it)->busy) {
                (*it)->retired = true;
                ++it;
            } else {
                it = buffers_.erase(it);
            }
        }
    }
    if (!surface_) {
        if (visible_)
            createSurface();
        return;
    }
    if (moved) {
        zwlr_layer_surface_v1_set_size(layer_, uint32_t(placement_.size.width()), uint32_t(placement_.size.height()));
        zwlr_layer_surface_v1_set_margin(layer_, placement_.margin.y(), 0, 0, placement_.margin.x());
        applyInputRegion();
        applyScale();
        if (resized)
            pending_ = QRegion(QRect(QPoint(0, 0), placement_.bufferSize));
        if (resized && sameSize && configured_) {
            // A new scale on a surface of the same size brings no configure to wait for. The new
            // scale goes with the first picture drawn at it, in one commit: the old one is never
            // shown at the new scale.
            awaitingFrame_ = true;
            return;
        }
        wl_surface_commit(surface_);
        connection_.flush();
    }
}

void WaylandPanelWindow::createSurface()
{
    if (surface_ || !output_ || !placement_.size.isValid() || placement_.size.isEmpty())
        return;
    surface_ = wl_compositor_create_surface(connection_.compositor());
    WaylandPointerTarget target;
    target.pointer = [this](const PanelPointerEvent &e) {
        PanelPointerEvent scaled = e;
        scaled.position = e.position * placement_.scale;
        pointerInside_ = e.kind != PanelPointerEvent::Kind::leave;
        pointer(scaled);
    };
    target.scroll = [this](const PanelScrollEvent &e) { scroll(e); };
    target.entered = [this](uint32_t serial) {
        enterSerial_ = serial;
        pointerInside_ = true;
        connection_.setCursor(serial, cursorShape_, cursorScale());
    };
    connection_.setPointerTarget(surface_, std::move(target));
#ifdef VESK_WAYLAND_FRACTIONAL
    if (connection_.fractionalScales()) {
        viewport_ = wp_viewporter_get_viewport(connection_.viewporter(), surface_);
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(connection_.fractionalScales(), surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &Listeners::fractional, this);
    }
#endif
    applyScale();
    layer_ = zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), surface_, output_->output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vesk");
    zwlr_layer_surface_v1_add_listener(layer_, &Listeners::layer, this);
    zwlr_layer_surface_v1_set_size(layer_, uint32_t(placement_.size.width()), uint32_t(placement_.size.height()));
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_margin(layer_, placement_.margin.y(), 0, 0, placement_.margin.x());
    // -1: the island sits at the very top of the output, over any bar's reserved strip, and
    // reserves none itself, as on X11 where it floats over everything.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    applyInputRegion();
    configured_ = false;
    // Every buffer is written whole again for the new surface.
    for (auto &b : buffers_)
        b->stale = QRegion(b->image.rect());
    wl_surface_commit(surface_);
    // The compositor answers this commit with the surface's configure at once. Read now, it lets
    // the first frame go out straight away instead of at the event loop's next look at the
    // connection, behind whatever else the start queued meanwhile.
    connection_.roundtrip();
}

void WaylandPanelWindow::destroySurface()
{
    if (!surface_)
        return;
    connection_.removePointerTarget(surface_);
    pointerInside_ = false;
    if (frameCallback_) {
        wl_callback_destroy(frameCallback_);
        frameCallback_ = nullptr;
    }
#ifdef VESK_WAYLAND_FRACTIONAL
    if (fractional_)
        wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
#endif
    fractional_ = nullptr;
    viewport_ = nullptr;
    zwlr_layer_surface_v1_destroy(layer_);
    wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    awaitingFrame_ = false;
    pending_ = QRegion();
    // The compositor releases nothing of a destroyed surface's: its buffers are not reused.
    buffers_.clear();
}

void WaylandPanelWindow::outputsChanged(const WaylandOutput &output, bool removed)
{
    if (removed) {
        if (&output == output_) {
            destroySurface();
            output_ = nullptr;
            placement_ = {};
        }
        return;
    }
    if (&output != output_) {
        // Another output's news matter only to a panel on none, or when the frame now lies there:
        // a change costs each panel elsewhere one look, however many outputs there are.
        const QPointF anchor(frame_.x() + frame_.width() / 2.0, frame_.y());
        if (output_ && !output.geometry.pixelFrame().contains(anchor))
            return;
        place();
        return;
    }
    // A new scale (integer or preferred, alone or with a new mode): what the panel shows was drawn
    // at the old one and its frame is in pixels of the old one. The island, told of the display's
    // new scale, draws at it and places the panel anew; until then it stays as it is (placed now, the
    // old picture would be shown at the new scale's size).
    if (surface_ && output.geometry.pixelScale() != placedGeometry_.pixelScale())
        return;
    // Its place or size changed: the panel may belong elsewhere now.
    place();
}

void WaylandPanelWindow::applyScale()
{
    wl_surface_set_buffer_scale(surface_, placement_.bufferScale);
#ifdef VESK_WAYLAND_FRACTIONAL
    if (viewport_) {
        if (placement_.viewport)
            wp_viewport_set_destination(viewport_, placement_.size.width(), placement_.size.height());
        else
            wp_viewport_set_destination(viewport_, -1, -1);
    }
#endif
}

int WaylandPanelWindow::cursorScale() const
{
    // The theme's cursors come in whole scales: the next one up stays sharp when scaled down.
    return int(std::ceil(placement_.scale - 1e-9));
}

void WaylandPanelWindow::applyInputRegion()
{
    if (!surface_)
        return;
    wl_region *region = wl_compositor_create_region(connection_.compositor());
    if (!ignoresPointer_) {
        for (const QRect &r : surfaceRegion(shape_, placement_.scale))
            wl_region_add(region, r.x(), r.y(), r.width(), r.height());
    }
    wl_surface_set_input_region(surface_, region);
    wl_region_destroy(region);
}

void WaylandPanelWindow::present(const QRegion &changed)
{
    if (changed.isEmpty())
        return;
    pending_ += changed;
    for (auto &b : buffers_)
        b->stale += changed;
    if (surface_ && configured_ && !frameCallback_)
        sendFrame();
}

WaylandPanelWindow::Buffer *WaylandPanelWindow::freeBuffer()
{
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        if ((*it)->retired && !(*it)->busy)
            it = buffers_.erase(it);
        else
            ++it;
    }
    for (auto &b : buffers_)
        if (!b->busy && !b->retired)
            return b.get();
    // Two are enough while the compositor releases a buffer before the next frame; a third
    // covers one that holds on to it longer.
    if (buffers_.size() >= 3)
        return nullptr;
    const QSize size = placement_.bufferSize;
    const int stride = size.width() * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    const int fd = memfd_create("vesk-panel", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto buffer = std::make_unique<Buffer>();
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    buffer->data = data;
    buffer->bytes = bytes;
    wl_shm_pool *pool = wl_shm_create_pool(connection_.shm(), fd, int32_t(bytes));
    buffer->buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer->buffer, &Listeners::buffer, buffer.get());
    // ARGB8888 in the compositor's words is Qt's premultiplied ARGB32 in memory.
    buffer->image = QImage(static_cast<uchar *>(data), size.width(), size.height(), stride,
                           QImage::Format_ARGB32_Premultiplied);
    buffer->stale = QRegion(buffer->image.rect());
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

size_t WaylandPanelWindow::heldBufferBytes() const
{
    // Shared memory's pages are in memory exactly while the memory holds them.
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    size_t held = 0;
    for (const auto &b : buffers_) {
        std::vector<unsigned char> flags((b->bytes + page - 1) / page);
        if (mincore(b->data, b->bytes, flags.data()) == 0)
            held += page * size_t(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return f & 1; }));
    }
    return held;
}

void WaylandPanelWindow::releaseEmptyPages()
{
    NativePanelWindow::releaseEmptyPages();
    // The buffers hold the same mostly clear picture. A buffer the compositor still reads may
    // lose its clear pages too: they read as zeros, as they did.
    for (auto &b : buffers_)
        releaseZeroPages(b->data, b->bytes, PageSharing::sharedMemory);
}

void WaylandPanelWindow::sendFrame()
{
    if (!surface_ || !configured_ || frameCallback_ || pending_.isEmpty())
        return;
    Buffer *buffer = freeBuffer();
    if (!buffer)
        return;  // sent when the next frame is asked for
    // The buffer last held an older frame: bring it up to date where anything changed since.
    const QRegion stale = buffer->stale & QRegion(buffer->image.rect());
    for (const QRect &r : stale) {
        // Beyond the content (before any, or in the rounding strip) the buffer stays clear.
        const QRect inside = r & content_.rect();
        for (const QRect &outside : QRegion(r) - QRegion(inside))
            for (int y = outside.top(); y <= outside.bottom(); ++y)
                std::memset(buffer->image.scanLine(y) + size_t(outside.x()) * 4, 0, size_t(outside.width()) * 4);
        if (!inside.isEmpty())
            applyOpacity(buffer->image, content_, inside, opacity_);
    }
    buffer->stale = QRegion();
    buffer->busy = true;
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    for (const QRect &r : pending_ & QRegion(buffer->image.rect()))
        wl_surface_damage_buffer(surface_, r.x(), r.y(), r.width(), r.height());
    pending_ = QRegion();
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &Listeners::frame, this);
    wl_surface_commit(surface_);
    awaitingFrame_ = false;
    connection_.flush();
}

void WaylandPanelWindow::show()
{
    visible_ = true;
    if (!surface_) {
        if (!output_)
            place();
        createSurface();
    }
}

void WaylandPanelWindow::hide()
{
    if (!visible_)
        return;
    visible_ = false;
    destroySurface();
    connection_.flush();
}

void WaylandPanelWindow::commitInputRegion()
{
    if (!surface_)
        return;
    applyInputRegion();
    if (awaitingFrame_)
        return;  // goes with the frame of the new scale
    wl_surface_commit(surface_);
    connection_.flush();
}

void WaylandPanelWindow::setKeyboardFocus(bool)
{
    // The layer surface asks the compositor for no keyboard (canTakeKeyboardFocus()): the focused
    // window keeps it.
}

void WaylandPanelWindow::cursorChanged()
{
    if (surface_ && pointerInside_)
        connection_.setCursor(enterSerial_, cursorShape_, cursorScale());
}

}  // namespace vesk

#endif
