// The query of what a tree draws, for developer tools and view tests.
#include "Kit/DrawnItems.h"

#include "Kit/InteractionNodes.h"
#include "Kit/Primitives.h"

#include <QTransform>

#include <algorithm>

namespace kit {

bool DrawnItem::isVisible() const
{
    return !hiddenOnPath && opacity > 0.01 && !clippedAway && !rect.isEmpty();
}

namespace {

struct PathState {
    QTransform toTree;  // this node's own coordinates to the tree's
    double opacity = 1;
    std::optional<QRectF> clip;  // in tree points
    bool hidden = false;
    bool hits = true;
};

ControlNames namesOf(const Node &control)
{
    ControlNames names;
    // Inside: the chain of single children (a label wrapped in modifiers).
    for (const Node *n = &control; n; n = n->children().size() == 1 ? n->children().front().get() : nullptr)
        n->spec().nameControl(names);
    // Around: the wrappers whose only child leads to the control.
    for (const Node *n = control.parent(); n && n->children().size() == 1; n = n->parent())
        n->spec().nameControl(names);
    return names;
}

class Walker {
public:
    std::vector<DrawnItem> items;

    void walk(const Node &node, const PathState &parent)
    {
        PathState s = parent;
        const QRectF f = node.frame();
        s.toTree = QTransform::fromTranslate(f.x(), f.y()) * parent.toTree;
        const Spec &spec = node.spec();
        if (node.isLeaving())
            s.hits = false;
        if (node.hasProp(Prop::appear) && node.value(Prop::appear, 1) <= 0.001)
            s.hits = false;
        if (const auto e = shownTransition(node)) {
            s.opacity *= std::clamp(e->opacity, 0.0, 1.0);
            s.toTree = transitionTransform(*e, f.size()) * s.toTree;
        }
        if (!spec.allowsHits(node))
            s.hits = false;
        if (spec.hidesContent())
            s.hidden = true;

        const QRectF own = s.toTree.mapRect(QRectF(QPointF(0, 0), f.size()));
        const bool clippedAway = s.clip && !s.clip->intersects(own) ;
        // The node itself, where it is an item (a text, a symbol, a control).
        std::optional<size_t> control;
        if (DrawnItem item; spec.describeItem(node, item)) {
            item.node = &node;
            item.rect = own;
            item.opacity = s.opacity;
            item.hiddenOnPath = s.hidden;
            item.clippedAway = clippedAway || own.isEmpty();
            item.takesHits = s.hits;
            item.disabled = !node.environment()[env::isEnabled];
            if (item.kind == DrawnItem::Kind::control)
                control = items.size();
            items.push_back(std::move(item));
        }

        // What this node does to its content.
        PathState inner = s;
        inner.opacity *= spec.groupOpacity(node);
        // Content moves as it is painted (a looping offset, a marquee's run, as a fixed one); a
        // 3-D rotation is left out: its content keeps its unrotated rectangle.
        if (const QTransform content = spec.contentTransform(node); content.isAffine())
            inner.toTree = content * s.toTree;
        if (spec.clipShape())
            inner.clip = s.clip ? s.clip->intersected(own) : own;

        if (spec.showsFirstChildOnly()) {
            if (const Node *content = node.firstLiveChild())
                walk(*content, inner);  // the mask itself draws nothing of its own
        } else {
            for (const auto &child : node.children())
                walk(*child, inner);
        }

        if (control) {
            const ControlNames names = namesOf(node);
            QString spoken;
            if (names.hasLabel)
                spoken = names.label;
            else if (names.hasTooltip)
                spoken = names.tooltip;
            else if (!names.hasDebugName)
                for (size_t i = *control + 1; i < items.size(); ++i)
                    if (items[i].kind == DrawnItem::Kind::text && items[i].isVisible()) {
                        spoken = items[i].text;
                        break;
                    }
            const bool developersOnly = !names.hasLabel && !names.hasTooltip && names.hasDebugName;
            items[*control].text = developersOnly ? names.debugName : spoken;
            items[*control].spokenName = spoken;
        }
    }
};

}  // namespace

std::vector<DrawnItem> drawnItems(const Tree &tree)
{
    Walker walker;
    if (tree.root())
        walker.walk(*tree.root(), PathState{});
    return std::move(walker.items);
}

}  // namespace kit
