// Where each kind of leaf lays its ink: its rectangle and a margin for what strays past it. The
// damage walk repaints there, and the layers around a leaf cover it.
#include "Kit/Modifiers.h"
#include "Kit/Node.h"
#include "Kit/Primitives.h"

#include <algorithm>

namespace kit {

namespace {

QRectF grown(const QRectF &r, double by) { return r.isEmpty() ? r : r.adjusted(-by, -by, by, by); }

// A leaf switching its content (a cross-fade, a roll of digits, a symbol's replacement) may draw
// the old or the new content a height away from its rectangle.
double switchingReach(const Node &node) { return node.value(Prop::content, 1) < 1 ? node.size().height() : 0; }

}  // namespace

QRectF ShapeSpec::leafInk(const Node &node) const
{
    if (drawsNothing(node))
        return {};
    const QRectF rect(QPointF(0, 0), node.size());
    const QRectF outline = shape.insideRect ? QRectF() : outlineOf(node, shape).boundingRect();
    // Antialiasing, and a stroke's outer half (longer at a mitred corner).
    double margin = 1;
    if (stroke)
        margin += stroke->width / 2 * (stroke->join == Qt::MiterJoin ? std::max(1.0, stroke->miterLimit) : 1.0);
    const QRectF drawn = outline.isEmpty() ? rect : rect.united(outline);
    // A stroke inks a shape flattened to a line (or a point) as well: its pen reaches past it.
    return stroke ? drawn.adjusted(-margin, -margin, margin, margin) : grown(drawn, margin);
}

// A text's ink is found beside its drawing (Primitives.cpp), which knows the line as shaped.

QRectF SymbolSpec::leafInk(const Node &node) const
{
    if (drawsNothing(node))
        return {};
    const QRectF rect(QPointF(0, 0), node.size());
    // A symbol's outline reaches past its square, and its bounce and weight grow it.
    const double margin = 2 + 0.3 * std::min(rect.width(), rect.height());
    const double switching = switchingReach(node);
    return rect.adjusted(-margin, -margin - switching, margin, margin + switching);
}

}  // namespace kit
