// Which transition a node is drawn through, and how it moves the node's drawing: asked alike by
// painting, the damage walk, the layers' bounds and drawnItems.
#include "Kit/Transition.h"

#include "Kit/Node.h"

namespace kit {

const Transition *transitionOf(const Node &node)
{
    const Node *n = &node;
    while (n) {
        if (const Transition *t = n->spec().transition())
            return t;
        if (n->children().size() != 1)
            return nullptr;
        n = n->children().front().get();
    }
    return nullptr;
}

std::optional<TransitionEffect> shownTransition(const Node &node)
{
    if (!node.hasProp(Prop::appear))
        return std::nullopt;
    const double p = node.value(Prop::appear, 1);
    if (p >= 1 && !node.isLeaving())
        return std::nullopt;
    // Without a transition of its own a node fades.
    const Transition *t = transitionOf(node);
    const Transition fallback = Transition::opacity();
    if (!t)
        t = &fallback;
    return (node.isLeaving() ? t->removal : t->insertion).at(p);
}

QTransform transitionTransform(const TransitionEffect &e, QSizeF size)
{
    const QPointF a = e.anchor.in(QRectF(QPointF(0, 0), size));
    return QTransform::fromTranslate(-a.x(), -a.y()) * QTransform::fromScale(e.scale, e.scale)
           * QTransform::fromTranslate(a.x() + e.offsetX, a.y() + e.offsetY);
}

}  // namespace kit
