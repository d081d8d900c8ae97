// What a kind of node does where it says nothing of its own: lays out as large as its content,
// paints its children, draws them where it sits (moved by its offset) and clips nothing.
#include "Kit/Element.h"
#include "Kit/Node.h"

#include <QTransform>

namespace kit {

void Spec::apply(Node &, const Spec *, ReconcileContext &) const {}

QSizeF Spec::sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const
{
    // A modifier without layout of its own is as large as its content.
    if (Node *child = node.firstLiveChild())
        return ctx.sizeOf(*child, proposal);
    return {};
}

void Spec::placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const
{
    for (Node *child : node.liveChildren())
        ctx.place(*child, QRectF(QPointF(0, 0), size));
}

void Spec::paint(const Node &node, PaintContext &ctx) const { ctx.paintChildren(node); }


QTransform Spec::contentTransform(const Node &node) const
{
    // Offsets and a loop's run move the content.
    const double x = node.value(Prop::offsetX, 0), y = node.value(Prop::offsetY, 0);
    return x == 0 && y == 0 ? QTransform() : QTransform::fromTranslate(x, y);
}

QRectF Spec::leafInk(const Node &node) const
{
    return drawsNothing(node) ? QRectF() : QRectF(QPointF(0, 0), node.size()).adjusted(-1, -1, 1, 1);
}

QPointF Spec::toChildCoordinates(const Node &node, QPointF p) const
{
    const QTransform t = contentTransform(node);
    if (t.type() <= QTransform::TxTranslate)
        return p - QPointF(t.dx(), t.dy());
    bool invertible = false;
    const QTransform inverse = t.inverted(&invertible);
    return invertible ? inverse.map(p) : QPointF(-1e9, -1e9);
}

}  // namespace kit
