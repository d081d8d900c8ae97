#include "Platform/linux/Wayland/WaylandPlacement.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vesk {

namespace {
// Whole-number division rounded down and up, for negative numerators too.
int floorDiv(int64_t a, int64_t b) { return int(a / b - (a % b != 0 && (a < 0) != (b < 0))); }
int ceilDiv(int64_t a, int64_t b) { return int(a / b + (a % b != 0 && (a < 0) == (b < 0))); }
}  // namespace

void followOutput(Screen &screen, const WaylandOutputGeometry &output)
{
    const QRectF told = screen.frame;
    screen.frame = QRectF(output.logical);
    // The area panels and docks leave free moves with the display and stays within it.
    if (screen.visibleFrame == told || screen.visibleFrame.isEmpty())
        screen.visibleFrame = screen.frame;
    else
        screen.visibleFrame = screen.visibleFrame.translated(screen.frame.topLeft() - told.topLeft()) & screen.frame;
    screen.scale = output.pixelScale();
    // Each display keeps its logical origin; only its size is in pixels.
    screen.pixelFrame = QRectF(screen.frame.topLeft(), screen.frame.size() * screen.scale);
}

int outputHolding(const QPointF &point, const std::vector<WaylandOutputGeometry> &outputs)
{
    // Pixel frames overlap where an output of a scale above 1 has another to its right or below
    // (its pixels reach past its logical edge): of the outputs that hold the point, the one whose
    // middle is nearest it, as a panel centred at the top of its output is.
    int found = -1;
    std::pair<double, double> best{std::numeric_limits<double>::max(), 0};
    for (size_t i = 0; i < outputs.size(); ++i) {
        const QRectF r = outputs[i].pixelFrame();
        if (r.isEmpty())
            continue;
        const double dx = point.x() < r.left() ? r.left() - point.x() : point.x() >= r.right() ? point.x() - r.right() + 1 : 0;
        const double dy = point.y() < r.top() ? r.top() - point.y() : point.y() >= r.bottom() ? point.y() - r.bottom() + 1 : 0;
        const std::pair<double, double> score{dx * dx + dy * dy, std::abs(point.x() - r.center().x())};
        if (score < best) {
            best = score;
            found = int(i);
        }
    }
    return found;
}

LayerPlacement placeLayerSurface(const QRect &frame, const std::vector<WaylandOutputGeometry> &outputs)
{
    LayerPlacement placement;
    if (outputs.empty() || frame.isEmpty())
        return placement;
    placement.output = outputHolding(QPointF(frame.x() + frame.width() / 2.0, frame.y()), outputs);
    if (placement.output < 0)
        return placement;
    const WaylandOutputGeometry &o = outputs[size_t(placement.output)];
    // In 120ths throughout, so that 1.5 or 1.25 divide without a floating-point remainder.
    const int scale120 = o.preferredScale120 > 0 ? o.preferredScale120 : 120 * std::max(o.scale, 1);
    placement.scale = scale120 / 120.0;
    placement.viewport = o.preferredScale120 > 0;
    placement.bufferScale = placement.viewport ? 1 : std::max(o.scale, 1);
    placement.size = QSize(ceilDiv(int64_t(frame.width()) * 120, scale120), ceilDiv(int64_t(frame.height()) * 120, scale120));
    placement.bufferSize = QSize(ceilDiv(int64_t(placement.size.width()) * scale120, 120),
                                 ceilDiv(int64_t(placement.size.height()) * scale120, 120));
    placement.margin = QPoint(int(std::lround((frame.x() - o.logical.x()) * 120.0 / scale120)),
                              int(std::lround((frame.y() - o.logical.y()) * 120.0 / scale120)));
    return placement;
}

QRegion surfaceRegion(const QRegion &pixels, double scale)
{
    const int scale120 = std::max(1, int(std::lround(scale * 120)));
    if (scale120 == 120)
        return pixels;
    QRegion out;
    for (const QRect &r : pixels) {
        const int left = floorDiv(int64_t(r.x()) * 120, scale120), top = floorDiv(int64_t(r.y()) * 120, scale120);
        out += QRect(left, top, ceilDiv(int64_t(r.x() + r.width()) * 120, scale120) - left,
                     ceilDiv(int64_t(r.y() + r.height()) * 120, scale120) - top);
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
    const bool wheel = frame.source == Source::wheel || frame.source == Source::wheelTilt
                       || (frame.source == Source::unknown && (frame.discrete[0] || frame.discrete[1]));
    if (wheel) {
        for (int axis = 0; axis < 2; ++axis) {
            int notches = frame.discrete[axis];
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
