// Hit testing and pointer handling: which node is under the pointer, and who hears about it.
#include "Kit/Interaction.h"
#include "Kit/InteractionNodes.h"

#include "Kit/DrawnItems.h"

#include "Kit/EffectNodes.h"
#include "Kit/Layout.h"
#include "Kit/Modifiers.h"
#include "Kit/Tree.h"

#include <algorithm>
#include <cmath>

namespace kit {

// ---- Coordinates --------------------------------------------------------------------------------

QPointF mapFromTree(const Node &node, QPointF p)
{
    // The recursion reaches the root first, so each ancestor's child mapping is applied from the
    // outermost inwards before this node's frame origin is subtracted. For example, a child at
    // frame origin (10,20) under a root at (0,0) whose mapping leaves points unchanged turns the
    // tree point (15,25) into (5,5).
    QPointF local = p;
    if (const Node *parent = node.parent())
        local = parent->spec().toChildCoordinates(*parent, mapFromTree(*parent, p));
    return local - node.frame().topLeft();
}

// ---- Hit testing --------------------------------------------------------------------------------

bool hitTestNode(const Node &node, QPointF inParent, std::vector<Hit> &chain)
{
    // These checks run before any child is tested, so a rejected node hides its whole subtree from
    // hits.
    if (node.isLeaving())
        return false;
    // A node fading out through its transition is on its way out of the tree.
    if (node.hasProp(Prop::appear) && node.value(Prop::appear, 1) <= 0.001)
        return false;
    if (!node.spec().allowsHits(node))
        return false;
    // Subtracting the frame origin turns the parent's point into this node's own coordinates; the
    // spec then decides how children and its own shape are tested.
    return node.spec().hit(node, inParent - node.frame().topLeft(), chain);
}

// The last stored child is tried first. A first-child-only spec tests just its first live child,
// or nothing when it has none.
std::vector<const Node *> Spec::hitOrder(const Node &node) const
{
    std::vector<const Node *> order;
    if (showsFirstChildOnly()) {
        // A mask only shapes the content; it takes no hits of its own.
        if (const Node *content = node.firstLiveChild())
            order.push_back(content);
        return order;
    }
    order.reserve(node.children().size());
    for (auto it = node.children().rbegin(); it != node.children().rend(); ++it)
        order.push_back(it->get());
    return order;
}

// The first child that reports a hit ends the search, and this node is appended after that child's
// entries, so the chain grows innermost first. This node's own shape is asked only when no child
// hits.
bool Spec::hit(const Node &node, QPointF local, std::vector<Hit> &chain) const
{
    const QPointF inner = toChildCoordinates(node, local);
    for (const Node *child : hitOrder(node)) {
        if (hitTestNode(*child, inner, chain)) {
            chain.push_back({&node, local});
            return true;
        }
    }
    if (containsPoint(node, local)) {
        chain.push_back({&node, local});
        return true;
    }
    return false;
}

// ---- The tree's pointer -------------------------------------------------------------------------

namespace {

bool isEnabled(const Node &node) { return node.environment()[env::isEnabled]; }

}  // namespace

// The chain comes back innermost first. Reversing it puts the root at index 0 and the innermost
// node last, which is why callers walk it with rbegin. It stays empty when there is no root or
// nothing is hit.
std::vector<Hit> Tree::hitTest(QPointF point) const
{
    std::vector<Hit> chain;
    if (root_)
        hitTestNode(*root_, point, chain);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::function<void(bool)> Tree::hoverHandlerOf(const Node &node)
{
    // An empty function stands for no hover handler, so callers test the result before calling it.
    const auto *handler = node.spec().hoverHandler();
    return handler ? *handler : nullptr;
}

std::optional<QString> Tree::tooltipAt(QPointF point) const
{
    const std::vector<Hit> hits = hitTest(point);
    ControlNames names;
    // Each spec, from the innermost outward, may fill in names; the first tooltip found ends the
    // search.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        it->node->spec().nameControl(names);
        if (names.hasTooltip)
            return names.tooltip;
    }
    return std::nullopt;
}

void Tree::updateHover(QPointF point)
{
    const std::vector<Hit> hits = hitTest(point);
    std::vector<const Node *> now;
    for (const Hit &h : hits)
        if (h.node->spec().hoverHandler())
            now.push_back(h.node);
    // Leaves first (innermost first), then enters (outermost first): every enter gets its leave.
    const std::vector<const Node *> before = hovered_;
    // The new set is stored before any handler runs.
    hovered_ = now;
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        if (std::find(now.begin(), now.end(), *it) == now.end())
            if (const auto fn = hoverHandlerOf(**it))
                fn(false);
    for (const Node *n : now)
        if (std::find(before.begin(), before.end(), n) == before.end())
            if (const auto fn = hoverHandlerOf(*n))
                fn(true);

    // The innermost node that sets a cursor decides it, with the arrow as the default. A change is
    // reported only when the shape really changes.
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (const auto set = it->node->spec().cursorShape()) {
            shape = *set;
            break;
        }
    if (shape != cursor_) {
        cursor_ = shape;
        cursorChanged(shape);
    }
}

bool Tree::handlePointer(const PointerEvent &event)
{
    switch (event.type) {
    case PointerEvent::Type::leave: {
        // The pointer is forgotten, every hovered handler hears false (innermost first) and the
        // cursor returns to the arrow. A press target survives this.
        pointer_.reset();
        const std::vector<const Node *> before = std::move(hovered_);
        hovered_.clear();
        for (auto it = before.rbegin(); it != before.rend(); ++it)
            if (const auto fn = hoverHandlerOf(**it))
                fn(false);
        if (cursor_ != Qt::ArrowCursor) {
            cursor_ = Qt::ArrowCursor;
            cursorChanged(cursor_);
        }
        return false;
    }
    case PointerEvent::Type::move: {
        pointer_ = event.position;
        updateHover(event.position);
        // Hover is updated on every move. A move reaches pressMoved, in tree points, only while a
        // press is held.
        if (!pressTarget_)
            return false;
        pressTarget_->spec().pressMoved(*pressTarget_, event.position, press_);
        return true;
    }
    case PointerEvent::Type::press: {
        pointer_ = event.position;
        const std::vector<Hit> hits = hitTest(event.position);
        if (event.button == Qt::RightButton) {
            // The innermost node with menu items opens its menu at the global position.
            for (auto it = hits.rbegin(); it != hits.rend(); ++it)
                if (const auto *items = it->node->spec().menuItems()) {
                    contextMenuRequested(*items, event.globalPosition);
                    return true;
                }
            return false;
        }
        if (event.button != Qt::LeftButton)
            return false;
        // The innermost node that takes presses takes this one.
        for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
            const Spec &spec = it->node->spec();
            if (!spec.takesPress())
                continue;
            // A disabled innermost press-taker swallows the press: outer press-takers never see
            // it.
            if (!isEnabled(*it->node))
                return false;
            pressTarget_ = it->node;
            // The start is kept in tree points, and dragging is reset for each new press.
            press_ = {event.position, false};
            spec.pressBegan(const_cast<Node &>(*it->node), it->local, press_);
            return true;
        }
        return false;
    }
    case PointerEvent::Type::release: {
        pointer_ = event.position;
        // Any release ends the tracked press, but only a left release calls pressEnded.
        const Node *target = std::exchange(pressTarget_, nullptr);
        if (!target || event.button != Qt::LeftButton)
            return false;
        // The target is mapped directly because the pointer may have left it. Inside counts only
        // if the target is still in the chain under the release point.
        const QPointF local = mapFromTree(*target, event.position);
        const std::vector<Hit> hits = hitTest(event.position);
        const bool inside = std::any_of(hits.begin(), hits.end(), [&](const Hit &h) { return h.node == target; });
        target->spec().pressEnded(const_cast<Node &>(*target), local, inside, press_);
        press_.dragging = false;
        return true;
    }
    }
    return false;
}

}  // namespace kit
