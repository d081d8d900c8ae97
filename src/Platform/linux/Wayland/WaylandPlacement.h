#pragma once

#include "Platform/PanelWindow.h"
#include "Platform/Screens.h"

#include <QRect>
#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesk {

// What the Wayland panel knows of an output: its place and size in the compositor's logical
// coordinates (xdg-output's, which are also Qt's desktop coordinates on Wayland), its integer
// scale and, where the compositor tells it, the fractional scale it prefers.
struct WaylandOutputGeometry {
    QRect logical;
    int scale = 1;
    // The scale the compositor prefers for surfaces on the output, in 120ths (180 is 1.5), as it
    // tells each surface there (wp_fractional_scale_v1); 0 until it did, and where it cannot.
    int preferredScale120 = 0;

    // Pixels a logical unit that a panel there is drawn at: the preferred scale where known, else
    // the integer one.
    double pixelScale() const { return preferredScale120 > 0 ? preferredScale120 / 120.0 : std::max(scale, 1); }
    // The output in the island's desktop pixels: its logical origin, its size at pixelScale().
    QRectF pixelFrame() const { return QRectF(logical.topLeft(), QSizeF(logical.size()) * pixelScale()); }
    bool operator==(const WaylandOutputGeometry &) const = default;
};

// Makes a display as Qt describes it agree with what the panels' connection last heard of its
// output: its place and size, and the scale the island is drawn at. Qt hears the compositor on a
// connection of its own, in its own time, and a new mode and scale that keep the logical size (3840
// x 2160 at 2 after 1920 x 1080 at 1) change nothing Qt reports; the panels are placed by what
// their own connection heard, and so is the island drawn.
void followOutput(Screen &screen, const WaylandOutputGeometry &output);

// The output (an index, -1 for none) that a point in the island's desktop pixels belongs to: the
// one whose pixel frame holds it, else the nearest. Where several hold it (pixel frames of mixed
// scales overlap), the one whose middle is nearest it.
int outputHolding(const QPointF &point, const std::vector<WaylandOutputGeometry> &outputs);

// Where a panel whose frame is given in the island's desktop pixels goes as a layer surface. Those
// pixels keep each display's logical origin and scale only its size (Screen::pixelFrame), so a frame
// belongs to the output whose pixel frame holds its top centre; on no output, to the nearest one.
// At an integer scale the buffer is that many pixels a unit (wl_surface.set_buffer_scale); at a
// preferred fractional one it is shown through a viewport at the surface's size, buffer scale 1.
struct LayerPlacement {
    int output = -1;       // index into the outputs, -1 when there is none
    double scale = 1;      // buffer pixels a logical unit: the output's pixelScale()
    int bufferScale = 1;   // the surface's buffer scale: the integer scale, 1 through a viewport
    bool viewport = false; // the buffer is shown at `size` through a viewport
    QSize size;            // the surface's size in logical units, rounded up so that the frame fits
    QPoint margin;         // left and top margins from the output's top-left corner, logical units
    QSize bufferSize;      // size at `scale`, rounded up: the buffer covers the frame and any rounding
    bool operator==(const LayerPlacement &) const = default;
};
LayerPlacement placeLayerSurface(const QRect &frame, const std::vector<WaylandOutputGeometry> &outputs);

// A region of window pixels in surface units at `scale`, each rectangle grown to whole units so
// that no pixel of the original falls outside.
QRegion surfaceRegion(const QRegion &pixels, double scale);

// The island's button numbers (1 left, 2 middle, 3 right, 8 back, 9 forward) for the kernel's
// button codes that wl_pointer reports; 0 for any other.
int panelButton(uint32_t linuxButton);

// One wl_pointer frame's scrolling: what axis events, axis_discrete and axis_stop said about each
// axis (0 vertical, 1 horizontal) between two frame events, and where they came from.
struct PointerAxisFrame {
    enum class Source { unknown, wheel, finger, continuous, wheelTilt };
    Source source = Source::unknown;
    double value[2] = {0, 0};  // surface units; positive is down and right
    int discrete[2] = {0, 0};  // wheel notches
    bool hasValue[2] = {false, false};
    bool stopped[2] = {false, false};
    double timestamp = 0;
    bool empty() const { return !hasValue[0] && !hasValue[1] && !discrete[0] && !discrete[1]; }
};

// The scroll events a frame makes: a wheel's notches one at a time (a delta of 1 each, as on X), a
// touchpad's or other smooth device's travel as one precise delta in points (surface units at
// scale 1). A wheel that reports no notches counts one for every `wheelUnitsPerNotch` units.
std::vector<PanelScrollEvent> scrollEvents(const PointerAxisFrame &frame);
constexpr double wheelUnitsPerNotch = 15.0;

}  // namespace vesk
