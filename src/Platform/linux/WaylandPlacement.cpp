/*
 * Turns what the island knows in desktop pixels and the compositor's pointer reports into what a
 * Wayland panel needs. placeLayerSurface chooses an output by how far the frame's top centre lies
 * from each output's pixel frame and converts the frame into logical size, buffer size and
 * margins. surfaceRegion turns a pixel region into surface units, panelButton maps button codes,
 * and scrollEvents turns one wl_pointer frame's axis data into scroll events. The functions share
 * no state and may be called in any order.
 */
#include "Platform/linux/WaylandPlacement.h"

#include <cmath>
#include <limits>

namespace vesk {

LayerPlacement placeLayerSurface(const QRect &frame, const std::vector<WaylandOutputGeometry> &outputs)
{
    LayerPlacement placement;
    if (outputs.empty() || frame.isEmpty())
        return placement;
    // Only the top centre decides the output, so a frame hanging off an edge still goes with the
    // display it starts on.
    const QPointF anchor(frame.x() + frame.width() / 2.0, frame.y());
    // An output's pixel frame keeps its logical origin and multiplies only its size, matching the
    // island's pixels; a scale below 1 counts as 1.
    const auto pixelFrame = [](const WaylandOutputGeometry &o) {
        return QRectF(o.logical.topLeft(), QSizeF(o.logical.size()) * std::max(o.scale, 1));
    };
    double best = std::numeric_limits<double>::max();
    // The squared distance is 0 for an anchor inside an output, and the strict less-than keeps the
    // earliest output on a tie. Every empty output is skipped, so all of them being empty leaves
    // output at -1.
    for (size_t i = 0; i < outputs.size(); ++i) {
        const QRectF r = pixelFrame(outputs[i]);
        if (r.isEmpty())
            continue;
        const double dx = anchor.x() < r.left() ? r.left() - anchor.x() : anchor.x() >= r.right() ? anchor.x() - r.right() + 1 : 0;
        const double dy = anchor.y() < r.top() ? r.top() - anchor.y() : anchor.y() >= r.bottom() ? anchor.y() - r.bottom() + 1 : 0;
        const double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            placement.output = int(i);
        }
    }
    if (placement.output < 0)
        return placement;
    const WaylandOutputGeometry &o = outputs[size_t(placement.output)];
    const int scale = std::max(o.scale, 1);
    placement.scale = scale;
    // Ceiling division, so the buffer always covers the frame. Example: frame (2000, 0, 301, 40)
    // on an output at (1920, 0, 1280x720) with scale 2 gives size 151x20, buffer 302x40 and
    // margins (40, 0).
    placement.size = QSize((frame.width() + scale - 1) / scale, (frame.height() + scale - 1) / scale);
    placement.bufferSize = placement.size * scale;
    placement.margin = QPoint(int(std::lround(double(frame.x() - o.logical.x()) / scale)),
                              int(std::lround(double(frame.y() - o.logical.y()) / scale)));
    return placement;
}

QRegion surfaceRegion(const QRegion &pixels, int scale)
{
    scale = std::max(scale, 1);
    if (scale == 1)
        return pixels;
    QRegion out;
    // Floor and ceiling division that also round correctly for negative coordinates. Example at
    // scale 2: pixels x -3 to 1 become units -2 to 1, which is pixels -4 to 2 and holds the
    // original.
    const auto down = [scale](int v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
    const auto up = [scale](int v) { return v >= 0 ? (v + scale - 1) / scale : -(-v / scale); };
    for (const QRect &r : pixels) {
        const int left = down(r.x()), top = down(r.y());
        out += QRect(left, top, up(r.x() + r.width()) - left, up(r.y() + r.height()) - top);
    }
    return out;
}

int panelButton(uint32_t linuxButton)
{
    switch (linuxButton) {
    case 0x110: return 1;  // BTN_LEFT
    case 0x111: return 3;  // BTN_RIGHT
    case 0x112: return 2;  // BTN_MIDDLE
    case 0x113: return 8;  // BTN_SIDE
    case 0x114: return 9;  // BTN_EXTRA
    default: return 0;
    }
}

std::vector<PanelScrollEvent> scrollEvents(const PointerAxisFrame &frame)
{
    std::vector<PanelScrollEvent> out;
    using Source = PointerAxisFrame::Source;
    // A source the compositor did not name still counts as a wheel when notches came with it.
    const bool wheel = frame.source == Source::wheel || frame.source == Source::wheelTilt
                       || (frame.source == Source::unknown && (frame.discrete[0] || frame.discrete[1]));
    if (wheel) {
        for (int axis = 0; axis < 2; ++axis) {
            int notches = frame.discrete[axis];
            // Without notches, the travel is rounded to notches. Example: a value of 40 gives
            // lround(2.67) = 3 notches, and 7 gives 0, which the next step raises to one notch.
            if (!notches && frame.hasValue[axis])
                notches = int(std::lround(frame.value[axis] / wheelUnitsPerNotch));
            if (!notches && frame.hasValue[axis] && frame.value[axis] != 0)
                notches = frame.value[axis] > 0 ? 1 : -1;
            for (int n = 0; n < std::abs(notches); ++n) {
                PanelScrollEvent e;
                e.timestamp = frame.timestamp;
                (axis == 0 ? e.dy : e.dx) = notches > 0 ? 1 : -1;
                out.push_back(e);
            }
        }
        return out;
    }
    // A stop carries no travel: the stroke simply has no more deltas.
    const double dy = frame.hasValue[0] ? frame.value[0] : 0, dx = frame.hasValue[1] ? frame.value[1] : 0;
    if (dx == 0 && dy == 0)
        return out;
    PanelScrollEvent e;
    e.timestamp = frame.timestamp;
    e.dx = dx;
    e.dy = dy;
    e.precise = true;
    out.push_back(e);
    return out;
}

}  // namespace vesk
