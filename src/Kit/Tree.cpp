/*
 * Keeps a retained node tree in step with element descriptions, and drives its layout, animation
 * and painting. setRoot and update reconcile descriptions or re-evaluate components through
 * reconcile, reconcileChildren and evaluateComponent; every reconciliation raises the changes_
 * count through noteChange. After that come layout, a frame request while anything moves,
 * needsDisplay, and then the queued after-commit actions, in that order. Each frame (onFrame)
 * re-evaluates the every-frame components and steps animations only while motion_ is set. It also
 * drops leaving nodes whose removal transition has ended. Painting holds one instant of now() and
 * can repaint only the damage since the last takeDamage reference.
 */
#include "Kit/Tree.h"

#include "Kit/Layers.h"

#include "Base/Clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kit {

// ---- Tree ---------------------------------------------------------------------------------------

namespace {

// update uses this to group consecutive pending entries; all three fields must compare equal for
// two entries to share one evaluation pass and one layout.
bool sameTransaction(const Transaction &a, const Transaction &b)
{
    return a.animation == b.animation && a.disablesAnimations == b.disablesAnimations && a.completion == b.completion;
}

}  // namespace

Tree::Tree(QSizeF size) : size_(size) {}

Tree::~Tree()
{
    // Set before the root is destroyed so forgetNode, if reached meanwhile, queues no hover-leave
    // actions. The queued update and frame capture this, so they are cancelled first.
    tearingDown_ = true;
    updateItem_.cancel();
    frame_.cancel();
    root_.reset();
}

// While a HeldNow lives, heldNow_ is set, so every value read during one paint or damage walk sees
// the same instant.
double Tree::now() const { return heldNow_ ? *heldNow_ : vesk::appClock().now(); }

void Tree::setRoot(Element root)
{
    const Transaction transaction = Transaction::current();
    // Each setRoot starts a new generation, with the default environment and no forced evaluation.
    ReconcileContext ctx{*this, Env(), transaction, now(), false, ++generation_};
    // noteChange raises changes_ during reconciliation, so an equal count afterwards means nothing
    // in the description differed.
    const uint64_t before = changes_;
    // A root of the same kind is reconciled in place; otherwise a freshly built node tree replaces
    // it and the old one is destroyed on assignment.
    if (root_ && root_->spec().sameKind(*root.spec()))
        reconcile(*root_, root, ctx, false);
    else
        root_ = makeNode(nullptr, root, ctx);
    // An unchanged description needs no layout, no frame and no repaint.
    if (changes_ == before) {
        // Actions queued during reconciliation still run even when nothing changed.
        runAfterCommit();
        return;
    }
    layout(transaction);
    scheduleFrameIfAnimating();
    needsDisplay();
    // Nodes may have moved under a resting pointer, so hover is worked out again.
    if (pointer_)
        updateHover(*pointer_);
    runAfterCommit();
}

void Tree::setSize(QSizeF size)
{
    if (size == size_)
        return;
    size_ = size;
    layout(Transaction::current());
    scheduleFrameIfAnimating();
    needsDisplay();
}

void Tree::relayout(const Transaction &transaction)
{
    layout(transaction);
    scheduleFrameIfAnimating();
    needsDisplay();
}

// Passing created=true makes reconcile apply the spec against no previous one and always evaluate
// a component.
std::unique_ptr<Node> Tree::makeNode(Node *parent, const Element &element, ReconcileContext &ctx)
{
    auto node = std::make_unique<Node>(*this, parent, element.spec());
    reconcile(*node, element, ctx, true);
    return node;
}

void Tree::reconcile(Node &node, const Element &element, ReconcileContext &ctx, bool created)
{
    const std::shared_ptr<const Spec> &spec = element.spec();
    // An identical description with nothing invalidated inside is neither reconciled nor repainted.
    if (!created && node.spec_ == spec && !node.dirty_ && !ctx.forceEvaluate)
        return;
    // A null previous spec tells apply this is the first application, and it makes `same` false,
    // so creation always counts as a change.
    const std::shared_ptr<const Spec> previous = created ? nullptr : node.spec_;
    const bool same = previous && previous->sameProperties(*spec);
    if (!same)
        noteChange();
    node.spec_ = spec;
    // Stored so update can later re-evaluate this node alone in the environment it last had.
    node.env_ = ctx.env;

    ReconcileContext inner = ctx;
    inner.env = spec->childEnvironment(ctx.env);
    // Equal properties in an unchanged environment leave the node as it is.
    if (!same || ctx.forceEvaluate) {
        node.noteChanged();
        spec->apply(node, previous.get(), inner);
    }

    // A component is evaluated when it is new, has new properties, is dirty or is forced; other
    // nodes reconcile their children here unless their spec does it during layout.
    if (spec->isComponent()) {
        if (created || !same || node.dirty_ || ctx.forceEvaluate)
            evaluateComponent(node, inner);
    } else if (!spec->reconcilesChildrenInLayout()) {
        reconcileChildren(node, spec->children, inner);
    }
    // created_ stays true through the node's first reconcile so reconcileChildren gives its
    // children no appear animation; only the topmost inserted node fades in.
    node.created_ = false;
}

void Tree::evaluateComponent(Node &node, ReconcileContext &ctx)
{
    Element body;
    const Spec &spec = node.spec();
    const Env env = ctx.env;
    Node *target = &node;
    ++evaluations_;
    // The body is built while reads are tracked; a later change to anything read calls invalidate
    // on this node. Assigning drops the previous observation.
    node.observation_ =
        vesk::trackObservation([&] { body = spec.evaluateAt(node, env); }, [this, target] { invalidate(*target); });
    // Cleared after evaluation, so duplicate pending entries for this node are skipped by update.
    node.dirty_ = false;
    reconcileChildren(node, Elements{body}, ctx);
}

void Tree::reconcileChild(Node &parent, ReconcileContext &ctx, const Elements &children)
{
    reconcileChildren(parent, children, ctx);
}

void Tree::reconcileChildren(Node &node, const Elements &children, ReconcileContext &ctx)
{
    std::vector<std::unique_ptr<Node>> old;
    std::vector<std::pair<size_t, std::unique_ptr<Node>>> leaving;
    old.reserve(node.children_.size());
    // Leaving children sit out matching, so a new element never revives a node that is being
    // removed. They are put back at their old index afterwards.
    for (size_t i = 0; i < node.children_.size(); ++i) {
        if (node.children_[i]->leaving_)
            leaving.emplace_back(i, std::move(node.children_[i]));
        else
            old.push_back(std::move(node.children_[i]));
    }
    node.children_.clear();

    std::vector<std::unique_ptr<Node>> result;
    result.reserve(children.size());
    auto matches = [](const Node &n, const Spec &s) { return n.spec().sameKind(s); };
    // An element with an identity may match any old node with an equal identity and the same kind.
    // One without an identity matches only the old node at the same index, and only if that node
    // has no identity either. A matched slot is emptied, so a duplicate identity gets a new node.
    // Example: old [A id1, B], new [C, A id1]. C cannot take A at index 0, so C is created; A is
    // found at old[0] and counts as moved; B is removed.
    for (size_t i = 0; i < children.size(); ++i) {
        const Element &element = children[i];
        const Spec &spec = *element.spec();
        std::unique_ptr<Node> *match = nullptr;
        if (spec.identity) {
            for (auto &candidate : old)
                if (candidate && candidate->spec().identity && *candidate->spec().identity == *spec.identity
                    && matches(*candidate, spec)) {
                    match = &candidate;
                    break;
                }
        } else if (i < old.size() && old[i] && !old[i]->spec().identity && matches(*old[i], spec)) {
            match = &old[i];
        }
        if (match) {
            if (i >= old.size() || match != &old[i]) {
                noteChange();  // moved among its siblings
                node.noteChanged();
            }
            std::unique_ptr<Node> n = std::move(*match);
            reconcile(*n, element, ctx, false);
            result.push_back(std::move(n));
            continue;
        }
        std::unique_ptr<Node> n = makeNode(&node, element, ctx);
        noteChange();
        node.noteChanged();
        // Only the topmost inserted node transitions; what comes with it arrives inside it.
        const Transition *transition = transitionOf(*n);
        const auto animation = ctx.animation();
        // Insertion fades from appear 0 to 1 only under an animation, below a parent that already
        // existed, and when the transition neither inserts immediately nor has an empty insertion
        // effect.
        if (animation && !node.created_ && !(transition && transition->immediateInsertion)
            && !(transition && transition->insertion == TransitionEffect{})) {
            n->jumpProp(Prop::appear, 0);
            n->setPropWith(Prop::appear, 1, animation, ctx.transaction.completion);
        }
        result.push_back(std::move(n));
    }
    node.children_ = std::move(result);

    // What matched nothing leaves: at once, or drawn on through its removal transition.
    for (size_t i = 0; i < old.size(); ++i)
        if (old[i]) {
            noteChange();
            node.noteChanged();
            beginRemoval(std::move(old[i]), node, i, ctx);
        }
    // The index is clamped, so a leaving node whose old index lies past the new end goes last.
    for (auto &[index, n] : leaving)
        node.children_.insert(node.children_.begin() + std::min(index, node.children_.size()), std::move(n));
}

void Tree::beginRemoval(std::unique_ptr<Node> n, Node &parent, size_t index, const ReconcileContext &ctx)
{
    const Transition *transition = transitionOf(*n);
    const auto animation = ctx.animation();
    // Returning lets the unique_ptr destroy the node and its subtree at once.
    if (!animation || (transition && (transition->immediateRemoval || transition->removal == TransitionEffect{})))
        return;  // destroyed here
    n->leaving_ = true;
    noteMotion();  // removed when its transition ends, which a frame's step finds
    // A leaving node must not be re-evaluated, so it stops observing its reads.
    n->observation_.cancel();
    // Starting from the present appear value makes an interrupted insertion reverse from where it
    // stands. stepAll erases the node once appear stops animating.
    const double from = n->value(Prop::appear, 1);
    n->jumpProp(Prop::appear, from);
    n->setPropWith(Prop::appear, 0, animation, ctx.transaction.completion);
    parent.children_.insert(parent.children_.begin() + std::min(index, parent.children_.size()), std::move(n));
}

void Tree::invalidate(Node &node)
{
    node.dirty_ = true;
    // Each invalidation is queued with the transaction current at that moment, so update can
    // evaluate it in that transaction. One main-queue update is scheduled, at most, at a time.
    pending_.push_back({&node, Transaction::current()});
    if (!updateItem_.isPending())
        updateItem_ = vesk::mainQueue().after(0, [this] { update(); });
}

void Tree::markAnimationFired(Node &node, const Transaction &transaction)
{
    node.firedGeneration_ = generation_;
    // Under disabled animations no animation is recorded, only the completion.
    node.firedAnimation_ = transaction.disablesAnimations ? std::nullopt : transaction.animation;
    node.firedCompletion_ = transaction.completion;
}

void Tree::runEveryFrame(Node &node)
{
    // A node is listed once. A pending loops-only frame comes late, so a sooner one is asked for
    // in its place.
    if (std::find(everyFrame_.begin(), everyFrame_.end(), &node) == everyFrame_.end())
        everyFrame_.push_back(&node);
    if (!frame_.isPending() || loopFrame_)
        requestFrame(false);
}

void Tree::requestFrame(bool loopsOnly)
{
    loopFrame_ = loopsOnly;
    // A loops-only request waits the shortest loop interval; any other asks for the next frame.
    // The new request replaces the one held in frame_.
    frame_ = FrameDriver::shared().request([this](double t) { onFrame(t); }, loopsOnly ? loopFrameInterval() : 0);
}

void Tree::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    // Without loops, being shown changes nothing that is drawn.
    if (looping_.empty())
        return;
    // Loops start at the phase the clock gives them, or stop and leave the laid-out values.
    scheduleFrameIfAnimating();
    needsDisplay();
}

void Tree::noteLooping(Node &node, bool looping, double frameInterval)
{
    if (looping)
        looping_[&node] = frameInterval;
    else
        looping_.erase(&node);
}

double Tree::loopFrameInterval() const
{
    // Example: loops asking 0.5 s and 0.1 s give 0.1 s; with no loops, FrameDriver::loopInterval.
    auto shortest = std::min_element(looping_.begin(), looping_.end(),
                                     [](const auto &a, const auto &b) { return a.second < b.second; });
    return shortest == looping_.end() ? FrameDriver::loopInterval : shortest->second;
}

void Tree::runAfterCommit()
{
    // Actions may change models and queue more; those run after their own update.
    auto actions = std::move(afterCommit_);
    afterCommit_.clear();
    for (auto &fn : actions)
        fn();
}

void Tree::forgetNode(Node &node)
{
    if (std::find(hovered_.begin(), hovered_.end(), &node) != hovered_.end()) {
        // Every raw pointer to the node held by the tree is dropped here. The hover handler is
        // copied into the action before the node is gone.
        std::erase(hovered_, &node);
        // A hovered node that goes away still hears that the pointer left it, once the update
        // that removed it is done (never while the whole tree is being torn down).
        if (!tearingDown_)
            if (auto leave = hoverHandlerOf(node))
                afterCommit([leave] { leave(false); });
    }
    if (pressTarget_ == &node)
        pressTarget_ = nullptr;
    everyFrame_.erase(std::remove(everyFrame_.begin(), everyFrame_.end(), &node), everyFrame_.end());
    looping_.erase(&node);
    loopPlan_.valid = false;  // it may name the node
    // Pending entries are nulled rather than erased, because update walks pending_ by index and
    // then erases a counted prefix.
    for (auto &p : pending_)
        if (p.node == &node)
            p.node = nullptr;
}

void Tree::update()
{
    // The update may be called directly, so the scheduled one is cancelled.
    updateItem_.cancel();
    if (pending_.empty())
        return;
    // Evaluations and after-commit actions may queue more invalidations; the loop takes them in
    // this same update.
    while (!pending_.empty()) {
        // Changes made in one transaction are evaluated together and laid out once.
        const Transaction transaction = pending_.front().transaction;
        ++generation_;
        size_t i = 0;
        // Only consecutive entries group. Example: [n1 T1, n2 T1, n3 T2] gives two passes, but
        // [T1, T2, T1] gives three. Each pass gets one generation and one layout.
        for (; i < pending_.size() && sameTransaction(pending_[i].transaction, transaction); ++i) {
            Node *node = pending_[i].node;
            // Nodes forgotten, already evaluated by an earlier duplicate entry, or leaving are
            // skipped.
            if (!node || !node->dirty_ || node->leaving_)
                continue;
            ReconcileContext ctx{*this, node->env_, transaction, now(), false, generation_};
            withTransaction(transaction, [&] { evaluateComponent(*node, ctx); });
        }
        pending_.erase(pending_.begin(), pending_.begin() + i);
        layout(transaction);
        runAfterCommit();
    }
    scheduleFrameIfAnimating();
    needsDisplay();
    if (pointer_)
        updateHover(*pointer_);
}

void Tree::layout(const Transaction &transaction)
{
    if (!root_)
        return;
    LayoutContext ctx{*this, transaction, generation_, now()};
    // The root is proposed the tree's size and chooses its own. Example: a 200x100 tree with a
    // 50x20 root places it at (75, 40).
    const QSizeF fitted = ctx.sizeOf(*root_, Proposal::of(size_));
    // The root sits centred in the tree's rectangle, as content sits in a window.
    ctx.place(*root_, QRectF(QPointF((size_.width() - fitted.width()) / 2, (size_.height() - fitted.height()) / 2), fitted));
}

bool Tree::isAnimating() const
{
    if (!everyFrame_.empty() || runsLoops())
        return true;
    std::function<bool(const Node &)> any = [&](const Node &n) {
        if (n.isAnimating())
            return true;
        for (const auto &c : n.children_)
            if (any(*c))
                return true;
        return false;
    };
    return root_ && any(*root_);
}

void Tree::scheduleFrameIfAnimating()
{
    // A frame asked for the loops alone comes late: motion that starts meanwhile asks sooner.
    if (frame_.isPending() && !(loopFrame_ && motion_))
        return;
    if (isAnimating())
        requestFrame(!motion_ && everyFrame_.empty());
}

bool Tree::stepAll(Node &node, double now)
{
    bool moving = node.stepAnimations(now);
    auto &children = node.children_;
    for (auto it = children.begin(); it != children.end();) {
        Node &child = **it;
        const bool childMoving = stepAll(child, now);
        // beginRemoval always sets appear on a leaving node, so the lookup finds it. When its
        // animation ends, the node is erased and its own motion no longer counts.
        if (child.leaving_ && !child.props_.find(int(Prop::appear))->isActive()) {
            it = children.erase(it);
            node.noteChanged();
            continue;
        }
        moving = childMoving || moving;
        ++it;
    }
    return moving;
}

void Tree::onFrame(double now)
{
    // This request has fired; clearing it lets the checks below ask again.
    frame_ = {};
    // Components that follow the clock describe themselves again, without animation.
    if (!everyFrame_.empty()) {
        // A copy is walked because evaluation can add or remove every-frame nodes; those removed
        // meanwhile are skipped.
        const std::vector<Node *> nodes = everyFrame_;
        ++generation_;
        withoutAnimation([&] {
            for (Node *node : nodes) {
                if (std::find(everyFrame_.begin(), everyFrame_.end(), node) == everyFrame_.end())
                    continue;
                ReconcileContext ctx{*this, node->env_, Transaction::current(), now, false, generation_};
                evaluateComponent(*node, ctx);
                if (!node->spec().wantsFrames(*node, now))
                    everyFrame_.erase(std::remove(everyFrame_.begin(), everyFrame_.end(), node), everyFrame_.end());
            }
        });
        // Layout runs with animations disabled, so clock-driven changes land in place.
        layout(Transaction{std::nullopt, true, nullptr});
    }
    // Animations are stepped only after noteMotion. When nothing moves, motion_ clears and later
    // frames serve the loops alone.
    const bool moving = root_ && motion_ && stepAll(*root_, now);
    motion_ = moving;
    if (moving || !everyFrame_.empty() || runsLoops())
        requestFrame(!moving && everyFrame_.empty());
    needsDisplay();
    runAfterCommit();
}

Node *Tree::findId(const AnyValue &id) const
{
    // Depth first, parent before children, leaving nodes included.
    std::function<Node *(Node &)> search = [&](Node &n) -> Node * {
        if (n.spec().identity && *n.spec().identity == id)
            return &n;
        for (const auto &c : n.children_)
            if (Node *found = search(*c))
                return found;
        return nullptr;
    };
    return root_ ? search(*root_) : nullptr;
}

void Tree::paint(QPainter &painter, double scale) const
{
    if (!root_)
        return;
    const HeldNow held(*this);
    PaintContext ctx{painter, now(), scale};
    // A picture shows the loops where the clock puts them, also while the tree is not shown and
    // they are stopped; being stopped only means that no frames are asked for.
    const bool wasPainting = std::exchange(painting_, true);
    ctx.paintChild(*root_);
    painting_ = wasPainting;
}

namespace {

// `damage` with its rectangles that touch an edge of `target` carried on far past it. Only the
// target's pixels are ever painted, but a layer under a clip stops a blur's reach beyond the
// clip's bounds, and a full repaint's layers reach past the target's edges.
QRegion pastEdges(const QRegion &damage, const QRect &target)
{
    // Example: with a target of 0,0 to 99,99, a damage rectangle whose left is 0 gets its left
    // moved to -65536.
    constexpr int far = 1 << 16;
    QRegion out;
    for (QRect r : damage) {
        if (r.left() <= target.left())
            r.setLeft(target.left() - far);
        if (r.top() <= target.top())
            r.setTop(target.top() - far);
        if (r.right() >= target.right())
            r.setRight(target.right() + far);
        if (r.bottom() >= target.bottom())
            r.setBottom(target.bottom() + far);
        out += r;
    }
    return out;
}

}  // namespace

QRect Tree::deviceRect(double scale) const
{
    // The tiny subtraction keeps float error from adding a pixel. Example: 33.3333333 points at
    // scale 3 gives 100, not 101.
    return QRect(0, 0, int(std::ceil(size_.width() * scale - 1e-9)), int(std::ceil(size_.height() * scale - 1e-9)));
}

bool Tree::tracksAt(double scale) const
{
    // A reference counts only at the same scale and size, and once the root's drawn record is
    // known.
    return tracked_.valid && tracked_.scale == scale && tracked_.size == size_ && root_ && root_->drawn.known;
}

QRegion Tree::damage(double scale) const
{
    if (!root_)
        return {};
    if (!tracksAt(scale))
        return QRegion(deviceRect(scale));
    const HeldNow held(*this);
    // The final false leaves the records as they are, so the reference is unchanged.
    return collectDamage(*root_, scale, deviceRect(scale), tracked_.stamp, false);
}

QRegion Tree::takeDamage(double scale)
{
    if (!root_)
        return {};
    const bool tracking = tracksAt(scale);
    const HeldNow held(*this);
    QRegion damage;
    // When only loops moved since the plan was made, only the loops the plan names are walked.
    loopsOnlyWalk_ = tracking && onlyLoopsMovedSincePlan();
    if (loopsOnlyWalk_) {
        damage = collectLoopDamage(loopPlan_, deviceRect(scale), tracked_.stamp, true);
    } else {
        // Without a reference every node counts as changed, so every record is made again.
        damage = collectDamage(*root_, scale, deviceRect(scale), tracking ? tracked_.stamp : 0, true, &loopPlan_);
        loopPlanPresents_ = presentsLoops();
    }
    // Without a valid reference, the whole target is damage whatever the walk found.
    if (!tracking)
        damage = QRegion(deviceRect(scale));
    // The current stamp becomes the reference that the next call compares against.
    tracked_ = {true, scale, size_, stamp_};
    return damage;
}

bool Tree::onlyLoopsMovedSincePlan() const
{
    // The plan holds only while nothing animates, no component runs every frame, loop presentation
    // is unchanged and no node changed after the reference stamp.
    return loopPlan_.valid && !motion_ && everyFrame_.empty() && loopPlanPresents_ == presentsLoops()
           && root_->subtreeChangedAt() <= tracked_.stamp;
}

void Tree::paintDamage(QPainter &painter, double scale, const QRegion &damage) const
{
    if (!root_ || damage.isEmpty())
        return;
    const HeldNow held(*this);
    PaintContext ctx{painter, now(), scale, &damage};
    ctx.paintChild(*root_);
}

QRegion Tree::paintChanges(QImage &target, double scale)
{
    if (size_.isEmpty() || scale <= 0)
        return {};
    const HeldNow held(*this);
    const QRect pixels = deviceRect(scale);
    // A new or resized target starts transparent, and the dropped reference makes all of it
    // damage.
    if (target.size() != pixels.size() || target.format() != QImage::Format_ARGB32_Premultiplied) {
        target = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        tracked_.valid = false;
    }
    const QRegion damage = takeDamage(scale);
    if (damage.isEmpty())
        return damage;
    QPainter painter(&target);
    // Qt draws some things a level otherwise under any clip (a hairline, a glyph's edge): a
    // whole repaint is made without one, as render makes it.
    beginRepaint(painter, damage == QRegion(pixels) ? QRegion() : pastEdges(damage, pixels), damage);
    painter.scale(scale, scale);
    paintDamage(painter, scale, damage);
    return damage;
}

QImage Tree::render(double scale) const
{
    // An empty size or a scale of zero or less gives a null image.
    if (size_.isEmpty() || scale <= 0)
        return QImage();  // nothing to draw into
    QImage image(deviceRect(scale).size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    paint(painter, scale);
    return image;
}

QString Tree::dump() const
{
    QString out;
    // Values are rounded to two decimals, so 3.14159 prints as 3.14.
    auto num = [](double v) { return QString::number(std::round(v * 100) / 100, 'g', 10); };
    std::function<void(const Node &, int)> line = [&](const Node &n, int depth) {
        out += QString(depth * 2, u' ');
        out += QString::fromLatin1(n.spec().kind());
        const QRectF f = n.frame();
        out += QStringLiteral(" (%1,%2 %3x%4)").arg(num(f.x()), num(f.y()), num(f.width()), num(f.height()));
        if (n.spec().identity)
            out += QStringLiteral(" id=") + n.spec().identity->describe();
        // appear is printed only when it differs from 1 or the node is leaving.
        if (n.hasProp(Prop::appear) && (n.value(Prop::appear, 1) != 1 || n.leaving_))
            out += QStringLiteral(" appear=") + num(n.value(Prop::appear, 1));
        if (n.leaving_)
            out += QStringLiteral(" leaving");
        n.spec().describe(n, out);
        out += u'\n';
        for (const auto &c : n.children_)
            line(*c, depth + 1);
    };
    if (root_)
        line(*root_, 0);
    return out;
}

}  // namespace kit
