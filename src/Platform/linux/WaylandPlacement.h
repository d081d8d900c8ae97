#pragma once

#include "Platform/PanelWindow.h"

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <vector>

namespace vesk {

// What the Wayland panel knows of an output: its place and size in the compositor's logical
// coordinates (xdg-output's, which are also Qt's desktop coordinates on Wayland) and its integer
// scale.
struct WaylandOutputGeometry {
    QRect logical;
    int scale = 1;
};

// Where a panel whose frame is given in the island's desktop pixels goes as a layer surface. Those
// pixels keep each display's logical origin and scale only its size (Screen::pixelFrame), so a frame
// belongs to the output whose pixel frame holds its top centre; on no output, to the nearest one.
struct LayerPlacement {
    int output = -1;     // index into the outputs, -1 when there is none
    int scale = 1;       // the output's buffer scale
    QSize size;          // the surface's size in logical units, rounded up so a buffer fits it
    QPoint margin;       // left and top margins from the output's top-left corner, logical units
    QSize bufferSize;    // size * scale: the buffer covers the frame and any rounding
};
LayerPlacement placeLayerSurface(const QRect &frame, const std::vector<WaylandOutputGeometry> &outputs);

// A region of window pixels in surface units at `scale`, each rectangle grown to whole units so
// that no pixel of the original falls outside.
QRegion surfaceRegion(const QRegion &pixels, int scale);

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
