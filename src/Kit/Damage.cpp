// Which device pixels a frame must repaint: the old and new places of what changed or moved.
#include "Kit/Damage.h"

#include "Kit/LayerLimits.h"
#include "Kit/Layers.h"
#include "Kit/Modifiers.h"
#include "Kit/Node.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kit {

namespace {

constexpr double reachOfAll = 1e7;
const QRectF everywhere(-reachOfAll, -reachOfAll, 2 * reachOfAll, 2 * reachOfAll);

QRectF unite(const QRectF &a, const QRectF &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // Mostly `a` holds `b` already (every ancestor of a loop, frame after frame): four
    // comparisons instead of a call into Qt that would give `a` back.
    if (a.left() <= b.left() && a.top() <= b.top() && a.right() >= b.right() && a.bottom() >= b.bottom())
        return a;
    return a.united(b);
}

QRectF grown(const QRectF &r, double by) { return r.isEmpty() ? r : r.adjusted(-by, -by, by, by); }

// `local` in device pixels; drawing that projects past the eye (or anywhere absurd) is unbounded.
QRectF onDevice(const QTransform &t, const QRectF &local)
{
    if (local.isEmpty())
        return {};
    const QRectF r = t.mapRect(local);
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height())
        || r.width() > reachOfAll || r.height() > reachOfAll)
        return everywhere;
    return r;
}

// The node's drawing given its content's (`content`, device pixels), as its paint makes it. A layer
// holds all that is drawn into it, so what is drawn through one covers the layer's rectangle (in
// the content's coordinates, mapped by `inner`; a transition's in the node's, by `own`), with the
// stretch of a layer drawn at a reduced resolution.
QRectF withEffects(const Node &node, const QTransform &own, const QTransform &inner, QRectF content,
                   const Layering &layering, const Layering &transition)
{
    auto onLayer = [](const QTransform &t, const QRectF &local, bool reduced) {
        return grown(onDevice(t, local), reduced ? layerLimits::reducedStretch : 1);
    };
    if (layering.layered) {
        const QRectF layer = onLayer(inner, layerRect(subtreeBounds(node), {.outset = layering.outset, .shift = layering.shift}),
                                     layering.reduced);
        content = layering.besideContent ? unite(content, layer) : layer;
    }
    if (transition.layered)
        content = onLayer(own, layerRect(ownDrawing(node), transition), transition.reduced);
    return content;
}

class Walk {
public:
    Walk(uint64_t since, bool commit, LoopPlan *plan = nullptr) : since_(since), commit_(commit), plan_(plan)
    {
        if (plan_)
            *plan_ = {};
    }

    struct Seen {
        QRectF device;
        bool changed = false;  // something in the subtree changed or moves
        bool still = false;    // as DrawnRecord::still, now
    };

    // `clip`: the device rectangle the clips around the node leave (everywhere when none);
    // `shows`: nothing around it fades it out or hides it.
    Seen visit(const Node &node, const QTransform &parent, bool ancestorDirty, const QRectF &clip, bool shows)
    {
        const bool showsAround = shows;
        DrawnRecord &record = node.drawn;
        // A still subtree in which nothing changed since covers what it covered, and adds no damage
        // and no layer: the full walk below would find every node in it unchanged.
        if (!ancestorDirty && record.known && record.still && node.subtreeChangedAt() <= since_)
            return {record.device, false, true};
        const bool moving = node.isAnimating();
        const bool dirty = !record.known || record.moving || moving || node.changedAt() > since_;
        const bool fresh = dirty || ancestorDirty;

        const Spec &spec = node.spec();
        const QRectF f = node.frame();
        QTransform own = QTransform::fromTranslate(f.x(), f.y()) * parent;
        // Most nodes never came in nor go: the question is asked of those only.
        const std::optional<TransitionEffect> shown = node.hasProp(Prop::appear) ? shownTransition(node) : std::nullopt;
        if (shown)
            own = transitionTransform(*shown, f.size()) * own;
        // What is faded out or hidden draws nothing, whatever moves inside.
        shows = shows && !spec.drawsNothing(node) && !(shown && shown->opacity <= layerLimits::invisible);
        if (!shows && record.known && record.hidden) {
            // Hidden now and at the last paint, when all of it was found to draw nothing: what it
            // draws has not changed, whatever moves inside, so it adds nothing and spreads nothing
            // through a blur around it (a page faded out while its bars loop is not walked).
            return {QRectF(), false, false};
        }
        // The outermost loops go into the plan with what this walk handed them; anything else
        // that changed, or a layer or transition above a loop, leaves no plan.
        const bool outermostLoop = plan_ && loopDepth_ == 0 && node.runningLoops();
        if (plan_ && loopDepth_ == 0) {
            if (outermostLoop && !ancestorDirty && layeredAncestors_ == 0)
                plan_->loops.push_back({&node, parent, clip, showsAround});
            else if (dirty || ancestorDirty)
                planSpoilt_ = true;
        }
        const Nesting nesting(*this, outermostLoop);
        // Most content sits where its node does: no product of matrices for it.
        const QTransform content = spec.contentTransform(node);
        const QTransform inner = content.type() == QTransform::TxNone ? own : content * own;
        const bool clips = spec.clipShape() != nullptr;
        const QRectF within = clips ? clip.intersected(onDevice(own, grown(QRectF(QPointF(0, 0), f.size()), 1))) : clip;
        // A curved clip is made alike only where the repainted region holds all of it.
        const bool curvedClip = shows && clips && clipIsCurved(node, own);
        if (curvedClip)
            pushWhole({onDevice(own, QRectF(QPointF(0, 0), f.size())), &node, own});
        const Layering layering = shows ? spec.layering(node) : Layering{};
        // A picture that will be kept once a part that draws nothing stops moving changes a
        // frame in which nothing else does: a walk of the loops alone would not see it.
        if (plan_ && loopDepth_ == 0 && layering.awaitsRest)
            planSpoilt_ = true;
        const Layering transition = shows && shown ? transitionLayering(node, *shown) : Layering{};
        const bool layered = layering.layered;
        const bool layersChildren = layered || transition.layered;
        if (commit_ && layered)
            spec.noteTracked(node);

        QRectF device;
        bool changed = dirty;
        bool still = !node.hasLoops();
        layeredAncestors_ += layersChildren;
        for (const auto &c : node.children()) {
            const Seen seen = visit(*c, inner, fresh, within, shows);
            device = unite(device, seen.device);
            changed = changed || seen.changed;
            still = still && seen.still;
        }
        layeredAncestors_ -= layersChildren;
        still = still && !curvedClip;
        if (!changed && !ancestorDirty) {
            // Nothing here changed: it covers what it covered.
            if (layered && layering.madeWhole) {
                const QRectF layer = withEffects(node, own, inner, QRectF(), layering, transition);
                pushLayer(layer);
                if (layering.redrawn)
                    add(layer);
                still = false;
            }
            if (commit_)
                record.still = still;
            return {record.device, false, still};
        }
        if (shows) {
            if (node.children().empty())
                device = spec.inkUnbounded() ? everywhere : grown(onDevice(own, spec.leafInk(node)), 1);
            device = withEffects(node, own, inner, device, layering, transition);
            // A layer made whole is made as in a full repaint: clips around it ignored, so that its
            // origin, and so its reduced pixels, are the same. A shadow's content and a kept subtree
            // not yet kept are drawn as usual, pixel for pixel, outside it.
            if ((layered && layering.madeWhole) || transition.madeWhole)
                pushLayer(withEffects(node, own, inner, QRectF(), layering, transition));
            device = device.intersected(clip);
        } else {
            device = QRectF();
        }
        // A blur or shadow spreads what changes inside it (a halo, the shadow of what moved): all
        // of it is repainted, where it was and where it is, also once it spreads nothing more (its
        // content gone or faded out).
        const bool spreadsNow = layered && layering.spreads;
        const bool spreads = spreadsNow || (layered && layering.redrawn) || (record.known && record.spread);
        if ((dirty || spreads) && !ancestorDirty)
            add(record.known ? unite(record.device, device) : device);
        if (commit_) {
            record.known = true;
            record.moving = moving;
            record.device = device;
            record.still = false;
            record.hidden = !shows;
            record.spread = spreadsNow;
        }
        return {device, changed, false};
    }

    // Layers damage must make whole, found by an earlier walk.
    void addLayers(const std::vector<WholePart> &layers) { layers_.insert(layers_.end(), layers.begin(), layers.end()); }

    // The damage cut to `target`, grown until it covers every layer it reaches into.
    QRegion finish(const QRect &target)
    {
        if (plan_)
            plan_->valid = commit_ && !planSpoilt_;
        if (everywhere_)
            return QRegion(target);
        QRegion damage = QRegion(target) & damage_;
        for (bool grew = true; grew;) {
            grew = false;
            for (const WholePart &part : layers_) {
                const QRect r = pixels(part.device) & target;
                if (r.isEmpty() || !damage.intersects(r))
                    continue;
                // A clip drawn alike is asked first: mostly one test of a box kept inside it (the
                // bars of a closed island), where the difference of two regions costs thousands
                // of instructions a frame.
                if (part.clip && clipDrawnAlike(part, damage))
                    continue;
                if ((QRegion(r) - damage).isEmpty())
                    continue;
                damage += r;
                grew = true;
            }
        }
        return damage;
    }

private:
    static QRect pixels(const QRectF &device) { return device.toAlignedRect().adjusted(-1, -1, 1, 1); }

    // Whether painting `damage` gives the clip's pixels as a whole repaint does: none of it holds
    // the clip's antialiased edge (all of it inside, where the clip may even be left unmade, or
    // clear of it).
    static bool clipDrawnAlike(const WholePart &clip, const QRegion &damage)
    {
        return !damageMeetsEdge(damage, clip.own, *clip.clip);
    }

    void pushLayer(const QRectF &layer) { pushWhole({layer}); }

    void pushWhole(const WholePart &layer)
    {
        layers_.push_back(layer);
        if (plan_ && loopDepth_ == 0)
            plan_->layers.push_back(layer);
    }

    // Counts the loops a visit is inside of while it lasts.
    class Nesting {
    public:
        Nesting(Walk &walk, bool loop) : walk_(walk), loop_(loop) { walk_.loopDepth_ += loop_; }
        ~Nesting() { walk_.loopDepth_ -= loop_; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Walk &walk_;
        bool loop_;
    };

    void add(const QRectF &device)
    {
        if (device.isEmpty())
            return;
        if (isUnbounded(device))
            everywhere_ = true;
        else if (!everywhere_)
            damage_ += pixels(device);
    }

    uint64_t since_;
    bool commit_;
    LoopPlan *plan_;
    int loopDepth_ = 0;          // looping nodes around the one visited
    int layeredAncestors_ = 0;   // nodes around it drawing it through a layer or transition
    bool planSpoilt_ = false;
    QRegion damage_;
    bool everywhere_ = false;
    std::vector<WholePart> layers_;
};

}  // namespace

bool isUnbounded(const QRectF &device) { return device.width() >= reachOfAll || device.height() >= reachOfAll; }

QRegion collectDamage(const Node &root, double scale, QRect target, uint64_t since, bool commit, LoopPlan *plan)
{
    Walk walk(since, commit, plan);
    walk.visit(root, QTransform::fromScale(scale, scale), false, everywhere, true);
    return walk.finish(target);
}

QRegion collectLoopDamage(const LoopPlan &plan, QRect target, uint64_t since, bool commit)
{
    Walk walk(since, commit);
    for (const LoopPlan::Entry &loop : plan.loops) {
        const QRectF device = walk.visit(*loop.node, loop.parent, false, loop.clip, loop.shows).device;
        if (commit && !device.isEmpty())
            for (const Node *n = loop.node->parent(); n; n = n->parent())
                n->drawn.device = unite(n->drawn.device, device);
    }
    walk.addLayers(plan.layers);
    return walk.finish(target);
}

void beginRepaint(QPainter &painter, const QRegion &clip, const QRegion &cleared)
{
    if (!clip.isEmpty())
        painter.setClipRegion(clip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : cleared)
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

bool touchesDamage(const Node &node, const QRegion &damage)
{
    const QRectF &device = node.drawn.device;
    if (!node.drawn.known || isUnbounded(device))
        return true;
    if (device.isEmpty())
        return false;
    return damage.intersects(device.toAlignedRect().adjusted(-1, -1, 1, 1));
}

}  // namespace kit
