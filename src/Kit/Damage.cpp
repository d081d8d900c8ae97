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
        // A still subtree in which nothing changed since covers what it covered, and adds no damage
        // and no layer: the full walk below would find every node in it unchanged.
        if (stillSince(node, ancestorDirty))
            return {node.drawn.device, false, true};
        Visit v = enter(node, parent, ancestorDirty, shows);
        // Hidden now and at the last paint: what it draws has not changed, whatever moves inside,
        // so it adds nothing and spreads nothing through a blur around it (a page faded out while
        // its bars loop is not walked). Whether it moves is noted all the same: a fade in that
        // ends between two frames shows it at the second with no change and no motion left, so
        // that frame walks it (and not the loops alone).
        if (staysHidden(v)) {
            if (commit_)
                node.drawn.moving = v.moving;
            if (plan_ && loopDepth_ == 0 && v.moving && !node.runningLoops())
                planSpoilt_ = true;
            return {QRectF(), false, false};
        }
        const Nesting nesting(*this, planLoop(v, parent, clip, shows));
        placeContent(v, clip);
        findLayers(v);
        const Seen inside = visitChildren(v);
        if (!inside.changed && !ancestorDirty)
            return coveredAsBefore(v, inside.still);
        const QRectF device = drawnNow(v, inside.device, clip);
        addDamage(v, device);
        if (commit_)
            commitRecord(v, device);
        return {device, inside.changed, false};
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
    // What a visit finds of its node on the way in, and what its steps hand each other.
    struct Visit {
        const Node &node;
        const Spec &spec;
        bool ancestorDirty;  // something around it changed: its drawing is found again
        bool moving;         // an animation or loop moves it now
        bool dirty;          // it changed in itself, moves, or moved at the last paint
        QSizeF size;
        QTransform own;      // its coordinates to the device, through its transition
        std::optional<TransitionEffect> shown;
        bool shows;          // neither it nor anything around it fades it out or hides it
        QTransform inner = {};  // its content's coordinates to the device
        QRectF within = {};     // the device rectangle its clip and those around it leave
        bool curvedClip = false;
        Layering layering = {};
        Layering transition = {};
    };

    // Whether the node is a still subtree in which nothing changed since the last tracked paint.
    bool stillSince(const Node &node, bool ancestorDirty) const
    {
        const DrawnRecord &record = node.drawn;
        return !ancestorDirty && record.known && record.still && node.subtreeChangedAt() <= since_;
    }

    // Where the node is on the device, whether it changed and whether it shows.
    Visit enter(const Node &node, const QTransform &parent, bool ancestorDirty, bool shows) const
    {
        const DrawnRecord &record = node.drawn;
        const bool moving = node.isAnimating();
        const bool dirty = !record.known || record.moving || moving || node.changedAt() > since_;
        const Spec &spec = node.spec();
        const QRectF f = node.frame();
        QTransform own = QTransform::fromTranslate(f.x(), f.y()) * parent;
        // Most nodes never came in nor go: the question is asked of those only.
        const std::optional<TransitionEffect> shown = node.hasProp(Prop::appear) ? shownTransition(node) : std::nullopt;
        if (shown)
            own = transitionTransform(*shown, f.size()) * own;
        // What is faded out or hidden draws nothing, whatever moves inside.
        shows = shows && !spec.drawsNothing(node) && !(shown && shown->opacity <= layerLimits::invisible);
        return {node, spec, ancestorDirty, moving, dirty, f.size(), own, shown, shows};
    }

    // Whether the node is hidden now and was at the last paint, when all of it was found to draw
    // nothing.
    static bool staysHidden(const Visit &v) { return !v.shows && v.node.drawn.known && v.node.drawn.hidden; }

    // The outermost loops go into the plan with what this walk handed them; anything else that
    // changed, or a layer or transition above a loop, leaves no plan. Whether the node is one.
    bool planLoop(const Visit &v, const QTransform &parent, const QRectF &clip, bool showsAround)
    {
        if (!plan_ || loopDepth_ != 0)
            return false;
        const bool outermostLoop = v.node.runningLoops() != nullptr;
        if (outermostLoop && !v.ancestorDirty && layeredAncestors_ == 0)
            plan_->loops.push_back({&v.node, parent, clip, showsAround});
        else if (v.dirty || v.ancestorDirty)
            planSpoilt_ = true;
        return outermostLoop;
    }

    // Where its content is drawn and what clips it; a curved clip is a part damage makes whole.
    void placeContent(Visit &v, const QRectF &clip)
    {
        // Most content sits where its node does: no product of matrices for it.
        const QTransform content = v.spec.contentTransform(v.node);
        v.inner = content.type() == QTransform::TxNone ? v.own : content * v.own;
        const bool clips = v.spec.clipShape() != nullptr;
        v.within = clips ? clip.intersected(onDevice(v.own, grown(QRectF(QPointF(0, 0), v.size), 1))) : clip;
        // A curved clip is made alike only where the repainted region holds all of it.
        v.curvedClip = v.shows && clips && clipIsCurved(v.node, v.own);
        if (v.curvedClip)
            pushWhole({onDevice(v.own, QRectF(QPointF(0, 0), v.size)), &v.node, v.own});
    }

    // The layers it draws its content and itself through now.
    void findLayers(Visit &v)
    {
        v.layering = v.shows ? v.spec.layering(v.node) : Layering{};
        // A picture that will be kept once a part that draws nothing stops moving changes a
        // frame in which nothing else does: a walk of the loops alone would not see it.
        if (plan_ && loopDepth_ == 0 && v.layering.awaitsRest)
            planSpoilt_ = true;
        v.transition = v.shows && v.shown ? transitionLayering(v.node, *v.shown) : Layering{};
        if (commit_ && v.layering.layered)
            v.spec.noteTracked(v.node);
    }

    // What the children cover now, whether anything in the subtree changed or moves, and whether
    // all of it holds still.
    Seen visitChildren(const Visit &v)
    {
        Seen inside{QRectF(), v.dirty, !v.node.hasLoops()};
        const bool layersChildren = v.layering.layered || v.transition.layered;
        layeredAncestors_ += layersChildren;
        for (const auto &c : v.node.children()) {
            const Seen seen = visit(*c, v.inner, v.dirty || v.ancestorDirty, v.within, v.shows);
            inside.device = unite(inside.device, seen.device);
            inside.changed = inside.changed || seen.changed;
            inside.still = inside.still && seen.still;
        }
        layeredAncestors_ -= layersChildren;
        inside.still = inside.still && !v.curvedClip;
        return inside;
    }

    // Nothing here changed: it covers what it covered; a layer made whole is still one.
    Seen coveredAsBefore(const Visit &v, bool still)
    {
        // A picture about to be shown, or waiting to be, is looked at again at the next frame.
        const Layering &l = v.layering;
        if (l.layered && (l.madeWhole || l.redrawn || l.awaitsRest)) {
            const QRectF layer = withEffects(v.node, v.own, v.inner, QRectF(), v.layering, v.transition);
            if (l.madeWhole)
                pushLayer(layer);
            if (v.layering.redrawn)
                add(layer);
            still = false;
        }
        if (commit_)
            v.node.drawn.still = still;
        return {v.node.drawn.device, false, still};
    }

    // What the node draws now on the device (its children's drawing `content`, or its own ink for
    // a leaf), through its effects and cut to the clips around it.
    QRectF drawnNow(const Visit &v, QRectF content, const QRectF &clip)
    {
        if (!v.shows)
            return QRectF();
        if (v.node.children().empty())
            content = v.spec.inkUnbounded() ? everywhere : grown(onDevice(v.own, v.spec.leafInk(v.node)), 1);
        content = withEffects(v.node, v.own, v.inner, content, v.layering, v.transition);
        // A layer made whole is made as in a full repaint: clips around it ignored, so that its
        // origin, and so its reduced pixels, are the same. A shadow's content and a kept subtree
        // not yet kept are drawn as usual, pixel for pixel, outside it.
        if ((v.layering.layered && v.layering.madeWhole) || v.transition.madeWhole)
            pushLayer(withEffects(v.node, v.own, v.inner, QRectF(), v.layering, v.transition));
        return content.intersected(clip);
    }

    // A blur or shadow spreads what changes inside it (a halo, the shadow of what moved).
    static bool spreadsNow(const Visit &v) { return v.layering.layered && v.layering.spreads; }

    // What changed here is repainted where it was and where it is; all of a layer that spreads,
    // also once it spreads nothing more (its content gone or faded out).
    void addDamage(const Visit &v, const QRectF &device)
    {
        const DrawnRecord &record = v.node.drawn;
        const bool spreads = spreadsNow(v) || (v.layering.layered && v.layering.redrawn) || (record.known && record.spread);
        if ((v.dirty || spreads) && !v.ancestorDirty)
            add(record.known ? unite(record.device, device) : device);
    }

    // What the node draws now becomes what the next walk compares with.
    void commitRecord(const Visit &v, const QRectF &device) const
    {
        DrawnRecord &record = v.node.drawn;
        record.known = true;
        record.moving = v.moving;
        record.device = device;
        record.still = false;
        record.hidden = !v.shows;
        record.spread = spreadsNow(v);
    }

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
