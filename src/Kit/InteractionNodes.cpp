// What the interaction kinds do: a content shape's hit, the handlers of taps, presses, drags and
// buttons, the names controls give the query of what a tree draws, and the elements that make them.
#include "Kit/InteractionNodes.h"

#include "Kit/DrawnItems.h"
#include "Kit/ViewState.h"

#include <cmath>

namespace kit {

// ---- Hit testing --------------------------------------------------------------------------------

bool ContentShapeSpec::hit(const Node &node, QPointF local, std::vector<Hit> &chain) const
{
    // The content shape decides alone: anywhere in it hits (the innermost child there, or this
    // node), nowhere else does.
    if (!containsPoint(node, local))
        return false;
    // Children are tested only once the point is inside the shape. This node is appended even when
    // no child hits, so gaps inside the shape still hit.
    const QPointF inner = toChildCoordinates(node, local);
    for (auto it = node.children().rbegin(); it != node.children().rend(); ++it)
        if (hitTestNode(**it, inner, chain))
            break;
    chain.push_back({&node, local});
    return true;
}

// ---- What the handlers do -----------------------------------------------------------------------

void TapSpec::pressEnded(Node &, QPointF local, bool inside, const PressGesture &gesture) const
{
    // A tap fires only for a release inside the node, from a press that never became a drag, with
    // the release point.
    if (inside && !gesture.dragging && fn)
        fn(local);
}

// Begin and end report true and false with the local point, whether or not the release ends
// inside.
void PressSpec::pressBegan(Node &, QPointF local, PressGesture &) const
{
    if (fn)
        fn(true, local);
}

void PressSpec::pressEnded(Node &, QPointF local, bool, const PressGesture &) const
{
    if (fn)
        fn(false, local);
}

void DragSpec::pressBegan(Node &, QPointF local, PressGesture &gesture) const
{
    // A drag that needs no distance starts at the press: a click is a drag of no length.
    if (minimumDistance <= 0) {
        // With a positive distance, dragging stays false until pressMoved sees the pointer move
        // far enough.
        gesture.dragging = true;
        if (changed)
            changed({local, local});
    }
}

void DragSpec::pressMoved(const Node &node, QPointF treePoint, PressGesture &gesture) const
{
    // Both ends are mapped again on each move, so the drag follows the node's current position.
    // The distance is measured in tree points: a start at (0,0) and a move to (3,4) give 5, which
    // starts a drag at minimumDistance 5 but not at 10. Once set, dragging stays set for the rest
    // of the press.
    const DragValue value{mapFromTree(node, gesture.start), mapFromTree(node, treePoint)};
    const QPointF d = treePoint - gesture.start;
    if (!gesture.dragging && std::hypot(d.x(), d.y()) >= minimumDistance)
        gesture.dragging = true;
    if (gesture.dragging && changed)
        changed(value);
}

void DragSpec::pressEnded(Node &node, QPointF local, bool, const PressGesture &gesture) const
{
    // Ended reports only a press that became a drag, with the release point as its location.
    if (gesture.dragging && ended)
        ended({mapFromTree(node, gesture.start), local});
}

void ButtonSpec::pressBegan(Node &node, QPointF, PressGesture &) const { setPressed(node, true); }

void ButtonSpec::pressEnded(Node &node, QPointF, bool inside, const PressGesture &) const
{
    // The pressed look is always cleared, but the action runs only for a release inside.
    setPressed(node, false);
    if (inside && action)
        action();
}

// ---- What controls show ------------------------------------------------------------------------

bool ControlSpec::describeItem(const Node &, DrawnItem &item) const
{
    item.kind = DrawnItem::Kind::control;
    return true;
}

void LabelSpec::nameControl(ControlNames &names) const
{
    // A name that is already set is kept, so the first spec asked wins. Accessibility labels and
    // debug names fill separate slots.
    if (isAccessibility && !names.hasLabel) {
        names.label = text;
        names.hasLabel = true;
    } else if (!isAccessibility && !names.hasDebugName) {
        names.debugName = text;
        names.hasDebugName = true;
    }
}

void TooltipSpec::nameControl(ControlNames &names) const
{
    // The first tooltip set is kept.
    if (!names.hasTooltip) {
        names.tooltip = text;
        names.hasTooltip = true;
    }
}

// ---- Element API --------------------------------------------------------------------------------

Element Element::allowsHitTesting(bool allowed) const { return make<AllowsHitTestingSpec>(*this, allowed); }
// Each modifier wraps the element in one new spec node around it.
Element Element::contentShape(AnyShape shape) const { return make<ContentShapeSpec>(*this, std::move(shape)); }
Element Element::onHover(std::function<void(bool)> handler) const { return make<HoverSpec>(*this, std::move(handler)); }
Element Element::onTap(std::function<void(QPointF)> handler) const { return make<TapSpec>(*this, std::move(handler)); }
Element Element::onPress(std::function<void(bool, QPointF)> handler) const { return make<PressSpec>(*this, std::move(handler)); }
Element Element::onDrag(std::function<void(const DragValue &)> changed, std::function<void(const DragValue &)> ended,
                        double minimumDistance) const
{
    return make<DragSpec>(*this, std::move(changed), std::move(ended), minimumDistance);
}
Element Element::cursor(Qt::CursorShape shape) const { return make<CursorSpec>(*this, shape); }
Element Element::tooltip(const QString &text) const { return make<TooltipSpec>(*this, text); }
Element Element::contextMenu(std::vector<MenuItem> items) const { return make<ContextMenuSpec>(*this, std::move(items)); }
// Both names use LabelSpec; the flag picks the slot it fills.
Element Element::accessibilityLabel(const QString &text) const { return make<LabelSpec>(*this, text, true); }
Element Element::debugName(const QString &text) const { return make<LabelSpec>(*this, text, false); }

Element Button(Element label, std::function<void()> action)
{
    // The rectangle content shape lets the label's whole frame take the press, gaps included.
    return make<ButtonSpec>(std::move(label).contentShape(Rectangle()), std::move(action));
}

Element StyledButtonSpec::evaluateAt(const Node &node, const Env &) const
{
    // The pressed state outlives descriptions; reading it here describes the button again when a
    // press begins or ends.
    const auto pressed = sharedViewState<vesk::Observed<bool>>(node, false);
    const bool isPressed = pressed->get();
    return make<ButtonSpec>(style ? style(label, isPressed) : label, action,
                            [weak = std::weak_ptr<vesk::Observed<bool>>(pressed)](bool p) {
                                if (const auto held = weak.lock())
                                    held->set(p);
                            });
}

Element Button(Element label, std::function<void()> action, ButtonStyle style)
{
    return make<StyledButtonSpec>(std::move(label), std::move(action), std::move(style));
}

}  // namespace kit
