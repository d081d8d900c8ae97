// The passes' own work: a layout pass sizing and placing nodes, a paint pass drawing each child
// where it sits (through its transition while it comes or goes).
#include "Kit/Node.h"

#include "Kit/Layers.h"
#include "Kit/Modifiers.h"
#include "Kit/Tree.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

QSizeF LayoutContext::sizeOf(Node &node, const Proposal &proposal)
{
    if (node.sizeCacheGeneration_ != generation || node.sizeCache_.empty()) {
        node.sizeCache_.clear();
        node.sizeCacheGeneration_ = generation;
    }
    for (const auto &entry : node.sizeCache_)
        if (entry.proposal == proposal)
            return entry.size;
    QSizeF size = node.spec().sizeThatFits(node, proposal, *this);
    size = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
    if (node.sizeCache_.size() >= 6)
        node.sizeCache_.erase(node.sizeCache_.begin());
    node.sizeCache_.push_back({proposal, size});
    return size;
}

Proposal LayoutContext::answeredProposal(const Node &node, QSizeF size) const
{
    if (node.sizeCacheGeneration_ == generation)
        for (auto it = node.sizeCache_.rbegin(); it != node.sizeCache_.rend(); ++it)
            if (std::abs(it->size.width() - size.width()) < 1e-9 && std::abs(it->size.height() - size.height()) < 1e-9)
                return it->proposal;
    return Proposal::of(size);
}

void LayoutContext::place(Node &child, const QRectF &rect)
{
    const Transaction saved = transaction;
    if (child.firedGeneration_ == tree.generation()) {
        transaction.animation = child.firedAnimation_;
        if (child.firedCompletion_)
            transaction.completion = child.firedCompletion_;
    }
    child.spec().adjustTransaction(transaction);
    std::optional<Animation> animation = transaction.disablesAnimations ? std::nullopt : transaction.animation;
    const bool fresh = !child.hasProp(Prop::x);
    const double values[4] = {rect.x(), rect.y(), rect.width(), rect.height()};
    const Prop keys[4] = {Prop::x, Prop::y, Prop::width, Prop::height};
    for (int i = 0; i < 4; ++i) {
        if (fresh)
            child.jumpProp(keys[i], values[i]);
        else
            child.setPropWith(keys[i], values[i], animation, transaction.completion);
    }
    child.spec().placeChildren(child, rect.size(), *this);
    transaction = saved;
}

void PaintContext::paintChildren(const Node &node)
{
    for (const auto &c : node.children())
        paintChild(*c);
}

void PaintContext::paintChild(const Node &child)
{
    if (damage && !touchesDamage(child, *damage))
        return;  // nothing of it is repainted
    const QRectF f = child.frame();
    if (!child.hasProp(Prop::appear) && !child.spec().changesPainterStateFor(child)) {
        // Nothing to restore but the position: saving the whole painter state for every node
        // would cost more than the drawing of many of them. Most modifiers sit where their parent
        // does, and moving the painter by nothing still costs Qt its matrix bookkeeping. The
        // transform is put back as it was, not moved back: a move there and back again is off in
        // its last bits, and a glyph drawn after a sibling that was skipped (outside the damage)
        // or drawn would land on either side of a subpixel step.
        const bool moves = !f.topLeft().isNull();
        const QTransform around = moves ? painter.worldTransform() : QTransform();
        if (moves)
            painter.translate(f.topLeft());
        child.spec().paint(child, *this);
        if (moves)
            painter.setWorldTransform(around);
        return;
    }
    painter.save();
    painter.translate(f.topLeft());
    if (const auto effect = shownTransition(child)) {
        paintWithEffect(child, *effect, *this);
        painter.restore();
        return;
    }
    child.spec().paint(child, *this);
    painter.restore();
}

QRectF PaintContext::damageInPainter() const
{
    if (!damage || damage->isEmpty())
        return {};
    bool invertible = false;
    const QTransform toLocal = painter.worldTransform().inverted(&invertible);
    if (!invertible)
        return {};
    return toLocal.mapRect(QRectF(damage->boundingRect()).adjusted(-1, -1, 1, 1));
}

}  // namespace kit
