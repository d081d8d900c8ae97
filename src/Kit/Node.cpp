/*
 * Keeps each node's animated numbers, change stamps and presented rectangle. Every property lives
 * in an Animator in props_, keyed by Prop. value() reads running loops first, then the animator at
 * the tree's current time, then the caller's fallback. Each change gets a stamp from the tree, and
 * the stamp climbs through the ancestors' subtreeChangedAt_. setProp, setPropWith and jumpProp
 * keep moving_ in step with the animators, and stepAnimations advances them all.
 */
#include "Kit/Node.h"

#include "Kit/Layers.h"
#include "Kit/Loop.h"
#include "Kit/Tree.h"

#include <algorithm>

namespace kit {

Node::Node(Tree &tree, Node *parent, std::shared_ptr<const Spec> spec)
    : tree_(tree), parent_(parent), spec_(std::move(spec))
{
    stamp(tree.nextChangeStamp());
}

void Node::noteChanged() { stamp(tree_.nextChangeStamp()); }

void Node::stamp(uint64_t at)
{
    changedAt_ = at;
    // The climb stops at the first ancestor already stamped at or after `at`. Every earlier climb
    // raised all ancestors to its own stamp, so a parent's subtree stamp is never below a child's,
    // and everything above that ancestor is current too.
    for (Node *n = this; n && n->subtreeChangedAt_ < at; n = n->parent_)
        n->subtreeChangedAt_ = at;
}

void Node::setLoops(std::shared_ptr<const LoopBindings> loops)
{
    // Passing the same pointer again records no change.
    if (loops == loops_)
        return;
    loops_ = std::move(loops);
    noteChanged();
}

Node::~Node()
{
    // Children are destroyed first, so each descendant is forgotten by the tree before this node
    // is.
    children_.clear();
    tree_.forgetNode(*this);
}

std::vector<Node *> Node::liveChildren() const
{
    std::vector<Node *> out;
    out.reserve(children_.size());
    for (const auto &c : children_)
        if (!c->leaving_)
            out.push_back(c.get());
    return out;
}

Node *Node::firstLiveChild() const
{
    for (const auto &c : children_)
        if (!c->leaving_)
            return c.get();
    return nullptr;
}

double Node::animatedValue(Prop prop, double fallback) const
{
    const Animator *a = props_.find(int(prop));
    return a ? a->value(tree_.now()) : fallback;
}

const LoopBindings *Node::runningLoops() const { return loops_ && tree_.presentsLoops() ? loops_.get() : nullptr; }

double Node::value(Prop prop, double fallback) const
{
    if (const LoopBindings *loops = runningLoops())
        if (const auto v = loopedValue(*loops, prop, tree_.now()))
            return *v;
    return animatedValue(prop, fallback);
}

double Node::target(Prop prop, double fallback) const
{
    const Animator *a = props_.find(int(prop));
    return a ? a->target() : fallback;
}

QRectF Node::frame() const
{
    // At rest and without loops, the four numbers change only with the node (noteChanged).
    const bool still = !moving_ && !loops_;
    // The cache holds only while it was filled at the node's current change stamp. Any noteChanged
    // makes it stale.
    if (still && frameCachedAt_ == changedAt_)
        return frameCache_;
    QRectF f(value(Prop::x, 0), value(Prop::y, 0), std::max(0.0, value(Prop::width, 0)),
             std::max(0.0, value(Prop::height, 0)));
    // A looping size grows and shrinks about the centre of the rectangle it was given, as a layer's
    // bounds do about its position.
    if (runningLoops())
        f.translate((std::max(0.0, animatedValue(Prop::width, 0)) - f.width()) / 2,
                    (std::max(0.0, animatedValue(Prop::height, 0)) - f.height()) / 2);
    if (still) {
        frameCache_ = f;
        frameCachedAt_ = changedAt_;
    }
    return f;
}

QRectF Node::targetFrame() const
{
    return {target(Prop::x, 0), target(Prop::y, 0), target(Prop::width, 0), target(Prop::height, 0)};
}

QRectF Node::frameInTree() const
{
    QRectF f = frame();
    // Each ancestor adds its frame origin plus its own offset. A parent at (10,20) with offset
    // (0,5) moves a child frame at (3,4) to (13,29), before the child's own offset is added.
    for (const Node *p = parent_; p; p = p->parent_)
        f.translate(p->frame().topLeft() + QPointF(p->value(Prop::offsetX, 0), p->value(Prop::offsetY, 0)));
    f.translate(value(Prop::offsetX, 0), value(Prop::offsetY, 0));
    return f;
}

bool Node::isAnimating() const { return moving_ || runningLoops(); }

void Node::noteMotionEnded()
{
    // This one animator may have been the last in motion, so all of them are checked again.
    moving_ = std::any_of(props_.begin(), props_.end(), [](const Animator &a) { return a.isActive(); });
}

Animator &Node::animator(Prop prop, double initial)
{
    bool made = false;
    Animator &a = props_.obtain(int(prop), initial, made);
    if (made)
        noteChanged();
    return a;
}

void Node::setProp(Prop prop, double value, const ReconcileContext &ctx,
                   const std::optional<std::optional<Animation>> &own)
{
    // A new node, or a property set for the first time, takes its value at once with no animation.
    if (created_ || !hasProp(prop)) {
        jumpProp(prop, value);
        return;
    }
    // An engaged outer optional is the modifier's own choice, and it overrides the transaction
    // even when it holds no animation.
    std::optional<Animation> animation = own ? *own : ctx.transaction.animation;
    if (ctx.transaction.disablesAnimations)
        animation.reset();
    setPropWith(prop, value, animation, ctx.transaction.completion);
}

void Node::setPropWith(Prop prop, double value, const std::optional<Animation> &animation,
                       std::shared_ptr<void> completion)
{
    Animator &a = animator(prop, value);
    // The same target again leaves a motion towards it undisturbed, whatever the transaction.
    if (a.target() == value)
        return;
    a.set(value, animation, tree_.now(), std::move(completion));
    noteChanged();
    if (a.isActive()) {
        moving_ = true;
        tree_.noteMotion();
    } else if (moving_) {
        noteMotionEnded();
    }
}

void Node::jumpProp(Prop prop, double value)
{
    Animator &a = animator(prop, value);
    // The node is stamped only when its target differs or a running motion is cut short.
    if (a.target() != value || a.isActive())
        noteChanged();
    a.jump(value);
    if (moving_)
        noteMotionEnded();
}

bool Node::stepAnimations(double now)
{
    bool moving = false;
    for (Animator &a : props_)
        moving = a.step(now) || moving;
    moving_ = moving;
    return moving;
}

}  // namespace kit
