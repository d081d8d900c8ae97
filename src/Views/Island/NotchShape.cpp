/*
 * Builds the closed outline of a plain notch and wraps it as an animatable shape whose animated
 * values are its two radii.
 */
#include "Views/Island/NotchShape.h"

#include "Views/Island/IslandShape.h"

#include <algorithm>

namespace vesk {

QPainterPath NotchShape::path(const QRectF &r) const
{
    const double w = r.width(), h = r.height();
    // Each ear is capped at a quarter of the width so the two ears and two bottom corners always
    // fit: w = 40, topRadius = 14 gives t = 10.
    const double t = std::max(0.0, std::min(topRadius, w / 4));
    // The bottom radius is also capped at half the height, so the two bottom corners never overlap
    // vertically.
    const double b = std::max(0.0, std::min({bottomRadius, h / 2, w / 4}));
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();

    QPainterPath p;
    p.moveTo(minX, minY);
    addIslandCorner(p, {minX + t, minY + t}, {minX + t, minY});
    p.lineTo(minX + t, maxY - b);
    addIslandCorner(p, {minX + t + b, maxY}, {minX + t, maxY});
    p.lineTo(maxX - t - b, maxY);
    addIslandCorner(p, {maxX - t, maxY - b}, {maxX - t, maxY});
    p.lineTo(maxX - t, minY + t);
    addIslandCorner(p, {maxX, minY}, {maxX - t, minY});
    // Closing joins the two top corners along the top edge, making the outline fillable.
    p.closeSubpath();
    return p;
}

kit::AnyShape NotchShape::shape() const
{
    // The builder reads d[0] and d[1] as topRadius and bottomRadius, the order of the animated
    // list; no constants are needed.
    return {QStringLiteral("NotchShape"),
            [](const QRectF &rect, const std::vector<double> &d) { return NotchShape{d[0], d[1]}.path(rect); },
            {topRadius, bottomRadius},
            {},
            nullptr,
            false};
}

}  // namespace vesk
