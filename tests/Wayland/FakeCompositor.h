// A small Wayland compositor in the test's own thread, for unit tests of the Wayland panel: it
// offers what the panels bind (wl_compositor, wl_shm, wl_output with xdg-output, the layer shell,
// and fractional scales with viewports unless told not to), answers only when the test calls
// answer(), and records what the client did to each layer surface. Outputs come and go as the
// test says, which a real headless compositor cannot always do.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::test {

struct FakeOutput {
    QString name;          // "FAKE-1"
    QSize mode;            // the current mode, in pixels
    int scale = 1;         // the integer scale wl_output announces
    QRect logical;         // xdg-output's logical place and size
    int preferredScale120 = 0;  // what surfaces on it are told by wp_fractional_scale_v1; 0: the integer scale
};

// What the compositor holds of one layer surface, as its client last committed it.
struct FakeLayerSurface {
    bool alive = true;  // neither the surface nor its layer role is destroyed
    QString output;     // the output it was asked for
    QString nameSpace;
    uint32_t layer = 0;
    uint32_t anchor = 0;
    int32_t exclusiveZone = 0;
    uint32_t keyboard = 0;
    QSize size;         // set_size, logical units
    QPoint margin;      // left, top
    QSize bufferSize;   // the attached buffer's pixels, none before the first
    int bufferScale = 1;
    bool hasViewport = false;
    QSize viewportDestination;  // invalid while none is set
    std::optional<QRegion> inputRegion;  // none: the whole surface takes input
    QRegion damage;     // buffer pixels of the last commit that brought a buffer
    // What the compositor shows: each buffer's pixels read where its commit damaged them (as a
    // compositor keeps the rest), premultiplied ARGB; whole for a buffer of a new size.
    QImage picture;
    int commits = 0;
    int framesWithBuffer = 0;
    uint32_t preferredScaleSent = 0;  // the last preferred_scale told, 0 for none
};

class FakeCompositor {
public:
    struct Offers {
        bool fractionalScale = true;  // wp_fractional_scale_manager_v1
        bool viewporter = true;       // wp_viewporter
    };
    explicit FakeCompositor(Offers offers);
    FakeCompositor() : FakeCompositor(Offers{}) {}
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor &) = delete;
    FakeCompositor &operator=(const FakeCompositor &) = delete;

    // The client's end of the one connection, for wl_display_connect_to_fd (taken over by it).
    int clientFd();

    // Handles what the client sent and sends what answers it.
    void answer();

    void addOutput(const FakeOutput &output);
    // Its layer surfaces are closed (unless not to be), then the global goes.
    void removeOutput(const QString &name, bool closeLayerSurfaces = true);
    // A new preferred scale for the surfaces on the output.
    void setPreferredScale(const QString &output, int scale120);

    // Every layer surface made so far, in order, the destroyed ones too.
    std::vector<const FakeLayerSurface *> layerSurfaces() const;
    // The one live layer surface on `output`, null when none or several.
    const FakeLayerSurface *layerSurfaceOn(const QString &output) const;
    // How many objects of the interface the client holds now ("wl_surface", "wl_buffer").
    int objects(const char *interface) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vesk::test
