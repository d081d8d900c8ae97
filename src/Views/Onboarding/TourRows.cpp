/*
 * Finds a tour row in a drawn tree by its title, for tools that inspect the tour. It takes the
 * first visible text item with an ancestor named rowNamePrefix plus the title, and that ancestor
 * is the row. It reports the row's rectangle and the first visible control inside it: the switch's
 * on or off, or the control's own text, and whether it takes clicks. A visible "Granted" text sets
 * the value while no control has been seen.
 */
#include "Views/Onboarding/TourRows.h"

#include "Kit/DrawnItems.h"
#include "Kit/Element.h"
#include "Kit/Interaction.h"
#include "Kit/Node.h"
#include "Views/Onboarding/TourKit.h"

namespace vesk {

using namespace kit;

namespace {

bool isInside(const Node *node, const Node *ancestor)
{
    // A node counts as inside itself.
    for (const Node *n = node; n; n = n->parent())
        if (n == ancestor)
            return true;
    return false;
}

// The row tag above `node`, when it carries `tag`.
const Node *taggedAncestor(const Node *node, const QString &tag)
{
    // Walks from the node up to the root and returns the nearest match.
    for (const Node *n = node; n; n = n->parent()) {
        ControlNames names;
        n->spec().nameControl(names);
        if (names.hasDebugName && names.debugName == tag)
            return n;
    }
    return nullptr;
}

// The node's own rectangle in tree points (translations and scales on its path; what rows see).
QRectF treeRect(const Node &node)
{
    // Maps two tree points into the node to get its scale per axis. For example, a node drawn at
    // (50, 20) at twice its size maps the tree origin to (-25, -10) and 100 tree points to 50, so
    // sx is 0.5; the rectangle then starts at 50 and its width is doubled.
    const QPointF a = mapFromTree(node, QPointF(0, 0));
    const QPointF b = mapFromTree(node, QPointF(100, 100));
    const double sx = (b.x() - a.x()) / 100, sy = (b.y() - a.y()) / 100;
    // A zero or flipped scale gives an empty rectangle.
    if (sx <= 0 || sy <= 0)
        return {};
    return QRectF(-a.x() / sx, -a.y() / sy, node.size().width() / sx, node.size().height() / sy);
}

}  // namespace

std::optional<TourRowState> findTourRow(const Tree &tree, const QString &title)
{
    const QString tag = QString::fromLatin1(TourMetrics::rowNamePrefix) + title;
    const std::vector<DrawnItem> items = drawnItems(tree);
    const Node *row = nullptr;
    // A tag with no visible text under it is not found.
    for (const DrawnItem &item : items) {
        if (item.kind == DrawnItem::Kind::text && item.isVisible())
            if ((row = taggedAncestor(item.node, tag)))
                break;
    }
    if (!row)
        return std::nullopt;
    TourRowState state;
    state.rect = treeRect(*row);
    for (const DrawnItem &item : items) {
        if (!item.isVisible() || !isInside(item.node, row))
            continue;
        // Only the first visible control is taken. It counts as disabled when it takes no hits or
        // is marked disabled.
        if (item.kind == DrawnItem::Kind::control && !state.accessory) {
            state.accessory = item.rect;
            state.disabled = !item.takesHits || item.disabled;
            if (item.text == QLatin1String(TourMetrics::switchOnName))
                state.value = QStringLiteral("on");
            else if (item.text == QLatin1String(TourMetrics::switchOffName))
                state.value = QStringLiteral("off");
            else
                state.value = item.text;
        } else if (item.kind == DrawnItem::Kind::text && item.text == QLatin1String("Granted") && !state.accessory) {
            // Set only while no control has been found. A control later in the list still replaces
            // this value.
            state.value = item.text;
        }
    }
    return state;
}

}  // namespace vesk
