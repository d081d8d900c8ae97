#include "Kit/Modifiers.h"

#include <algorithm>

#include "Kit/Layers.h"
#include "Kit/Layout.h"
#include "Kit/Tree.h"

#include <cxxabi.h>

#include <cstdlib>
#include <optional>

namespace kit {

QString demangledTypeName(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return out;
}

// ---- Element ------------------------------------------------------------------------------------

namespace {
const std::shared_ptr<const Spec> &emptySpec()
{
    static const std::shared_ptr<const Spec> spec = std::make_shared<const EmptySpec>();
    return spec;
}
}  // namespace

Element::Element() : spec_(emptySpec()) {}

bool Element::isEmpty() const { return spec_->isEmptyKind(); }

Element Element::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const
{
    return make<FrameSpec>(*this, width, height, alignment);
}

Element Element::frame(const Limits &limits) const { return make<FlexFrameSpec>(*this, limits); }

Element Element::maxFrame(Alignment alignment) const
{
    Limits l;
    l.maxWidth = infinity;
    l.maxHeight = infinity;
    l.alignment = alignment;
    return frame(l);
}

Element Element::padding(const Edges &edges) const { return make<PaddingSpec>(*this, edges); }
Element Element::offset(double x, double y) const { return make<OffsetSpec>(*this, x, y); }

Element Element::overlay(Element decoration, Alignment alignment) const
{
    return make<OverlaySpec>(*this, std::move(decoration), alignment, false);
}

Element Element::background(Element decoration, Alignment alignment) const
{
    return make<OverlaySpec>(*this, std::move(decoration), alignment, true);
}

Element Element::alignmentGuide(HAlign which, std::function<double(QSizeF)> guide) const
{
    return make<AlignmentGuideSpec>(*this, which, std::nullopt, std::move(guide));
}

Element Element::alignmentGuide(VAlign which, std::function<double(QSizeF)> guide) const
{
    return make<AlignmentGuideSpec>(*this, std::nullopt, which, std::move(guide));
}

Element Element::fixedSize(bool horizontal, bool vertical) const { return make<FixedSizeSpec>(*this, horizontal, vertical); }

namespace {
class PrioritySpec final : public Spec {
public:
    PrioritySpec(Element child, double p) : value(p) { children = {std::move(child)}; }
    const char *kind() const override { return "LayoutPriority"; }
    bool sameProperties(const Spec &other) const override { return value == static_cast<const PrioritySpec &>(other).value; }
    double priority() const override { return value; }
    bool isTransparent() const override { return true; }
    double value;
};
}  // namespace

Element Element::layoutPriority(double priority) const { return make<PrioritySpec>(*this, priority); }
Element Element::withBounce(AnyValue trigger, bool downward) const
{
    // Squeeze, overshoot, settle: about half a second in all.
    const KeyframeTrack track(1, {{downward ? 0.82 : 1.18, 0.12, Animation::easeOut(0)},
                                  {1.0, 0.38, Animation::springDuration(0.38, 0.35)}});
    const Element content = *this;
    return KeyframeAnimator(std::move(trigger), track, [content](double s) { return content.scaleEffect(s); });
}

Element Element::withId(AnyValue id) const { return make<IdSpec>(*this, std::move(id)); }

Element Element::font(const Font &font) const { return withEnvironment(&env::font, AnyValue::of(font)); }
Element Element::foreground(const Color &color) const { return withEnvironment(&env::foreground, AnyValue::of(color)); }

Element Element::minimumScaleFactor(double factor) const
{
    return withEnvironment(&env::minimumScaleFactor, AnyValue::of(std::clamp(factor, 0.01, 1.0)));
}

Element Element::lineLimit(std::optional<int> lines) const
{
    if (lines)
        lines = std::max(1, *lines);
    return withEnvironment(&env::lineLimit, AnyValue::of(lines));
}

Element Element::withEnvironment(const void *key, AnyValue value) const
{
    return make<EnvironmentSpec>(*this, key, std::move(value));
}

Element Element::withImplicitAnimation(std::optional<Animation> animation, AnyValue value) const
{
    return make<ImplicitAnimationSpec>(*this, animation, std::move(value));
}

Element Element::animated(std::optional<Animation> animation) const
{
    if (auto copy = spec_->withOwnAnimation(animation))
        return Element(std::move(copy));
    // A modifier without properties of its own: the curve applies to everything inside it.
    return transaction([animation](Transaction &t) {
        if (!t.disablesAnimations)
            t.animation = animation;
    });
}

Element Element::transaction(std::function<void(Transaction &)> edit) const
{
    return make<TransactionSpec>(*this, std::move(edit));
}

Element Element::clipShape(AnyShape shape) const { return make<ClipSpec>(*this, std::move(shape)); }
Element Element::opacity(double opacity) const { return make<OpacitySpec>(*this, opacity); }
Element Element::hidden(bool hidden) const { return make<HiddenSpec>(*this, hidden); }
Element Element::onSizeChange(std::function<void(QSizeF)> fn) const { return make<SizeChangeSpec>(*this, std::move(fn)); }
Element Animatable(double value, std::function<Element(double presented)> content)
{
    return make<AnimatableSpec>(value, std::move(content));
}
Element Element::transition(const Transition &transition) const { return make<TransitionSpec>(*this, transition); }

Element Empty() { return Element(); }
Element Spacer(double minLength) { return make<SpacerSpec>(minLength); }
Element ZStack(const StackOptions &options, Elements children) { return make<StackSpec>(Axis::z, options, std::move(children)); }
Element HStack(const StackOptions &options, Elements children)
{
    return make<StackSpec>(Axis::horizontal, options, std::move(children));
}
Element VStack(const StackOptions &options, Elements children)
{
    return make<StackSpec>(Axis::vertical, options, std::move(children));
}
Element GeometryReader(std::function<Element(QSizeF)> content) { return make<GeometryReaderSpec>(std::move(content)); }
Element Observe(std::function<Element(const Env &)> body) { return make<ObserveSpec>(std::move(body)); }
Element KeyframeAnimator(AnyValue trigger, KeyframeTrack track, std::function<Element(double)> content)
{
    return make<KeyframeSpec>(std::move(trigger), std::move(track), std::move(content));
}

// ---- Specs --------------------------------------------------------------------------------------

void EnvironmentSpec::apply(Node &, const Spec *previous, ReconcileContext &ctx) const
{
    // Everything inside may read the value: views below evaluate again when it changed.
    if (previous && !sameProperties(*previous))
        ctx.forceEvaluate = true;
}

void ImplicitAnimationSpec::apply(Node &node, const Spec *previous, ReconcileContext &ctx) const
{
    if (!previous)
        return;
    const auto &old = static_cast<const ImplicitAnimationSpec &>(*previous);
    if (old.value == value)
        return;
    // The watched value changed: this animation governs the change inside, over any outer one.
    if (!ctx.transaction.disablesAnimations)
        ctx.transaction.animation = animation;
    ctx.tree.markAnimationFired(node, ctx.transaction);
}

namespace {
struct KeyframeState {
    std::optional<double> start;  // when the track last began
};
}  // namespace

void KeyframeSpec::apply(Node &node, const Spec *previous, ReconcileContext &ctx) const
{
    if (!node.state.has_value())
        node.state = KeyframeState{};
    if (!previous)
        return;
    if (static_cast<const KeyframeSpec &>(*previous).trigger == trigger)
        return;
    std::any_cast<KeyframeState &>(node.state).start = ctx.now;
    ctx.tree.runEveryFrame(node);
}

Element KeyframeSpec::evaluateAt(const Node &node, const Env &) const
{
    const auto *state = std::any_cast<KeyframeState>(&node.state);
    if (!state || !state->start)
        return content(track.initial());
    return content(track.value(node.tree().now() - *state->start));
}

bool KeyframeSpec::wantsFrames(const Node &node, double now) const
{
    const auto *state = std::any_cast<KeyframeState>(&node.state);
    return state && state->start && now - *state->start < track.duration();
}

void OffsetSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    node.setProp(Prop::offsetX, x, ctx, own);
    node.setProp(Prop::offsetY, y, ctx, own);
}

void OffsetSpec::paint(const Node &node, PaintContext &ctx) const
{
    const QPointF offset(node.value(Prop::offsetX, 0), node.value(Prop::offsetY, 0));
    // Put back as it was rather than moved back, which is off in the last bits (PaintContext::paintChild).
    const QTransform around = ctx.painter.worldTransform();
    ctx.painter.translate(offset);
    ctx.paintChildren(node);
    ctx.painter.setWorldTransform(around);
}

void OffsetSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" offset=(%1,%2)").arg(node.value(Prop::offsetX, 0)).arg(node.value(Prop::offsetY, 0));
}

std::shared_ptr<Spec> OffsetSpec::withOwnAnimation(std::optional<Animation> animation) const
{
    auto copy = std::make_shared<OffsetSpec>(*this);
    copy->own = animation;
    return copy;
}

void OpacitySpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    node.setProp(Prop::opacity, opacity, ctx, own);
}

bool drawsSinglePrimitive(const Node &node)
{
    const Node *n = &node;
    for (;; n = n->children().front().get()) {
        if (n->spec().overlapsItself(*n))
            return false;
        if (n->children().size() != 1)
            return n->children().empty();
    }
}

void OpacitySpec::paint(const Node &node, PaintContext &ctx) const
{
    const double o = std::clamp(node.value(Prop::opacity, 1), 0.0, 1.0);
    if (o <= layerLimits::invisible) {
        node.layerCache.reset();
        return;
    }
    if (o < 1 && drawsSinglePrimitive(node)) {
        ctx.painter.setOpacity(ctx.painter.opacity() * o);
        ctx.paintChildren(node);
        return;
    }
    paintFaded(node, o, 0, ctx, [&node](PaintContext &c) { c.paintChildren(node); }, true);
}

bool OpacitySpec::drawsNothing(const Node &node) const { return node.value(Prop::opacity, 1) <= layerLimits::invisible; }

bool fadesPartly(const Node &node)
{
    const double o = node.value(Prop::opacity, 1);
    return o > layerLimits::invisible && o < 1;
}

bool fadesThroughLayer(const Node &node)
{
    const double o = std::clamp(node.value(Prop::opacity, 1), 0.0, 1.0);
    return o > layerLimits::invisible && o < layerLimits::opaque && !drawsSinglePrimitive(node) && !paintsNothing(node);
}

Layering OpacitySpec::layering(const Node &node) const { return {.layered = fadesThroughLayer(node)}; }

double OpacitySpec::groupOpacity(const Node &node) const { return std::clamp(node.value(Prop::opacity, 1), 0.0, 1.0); }

namespace {

// A shape's outline as last built, kept in its node: a frame asks a clip for it when it finds its
// damage and again when it paints, a fade or blur around a shape when it sizes its layer, and a
// curve costs more to build than a frame of bars to draw.
struct KeptOutline {
    AnyShape shape;
    QSizeF size;
    std::vector<double> values;
    QPainterPath path;
    // A box found to lie inside it: the bars of a closed island repaint about the same box frame
    // after frame, and a test of a box against a curve costs more than all else a clip does then.
    QRectF inside;
};

// The node's kept outline of `shape`, built again where its rectangle or numbers changed; none
// where the node holds other state of its own.
KeptOutline *keptOutline(const Node &node, const AnyShape &shape)
{
    auto *kept = std::any_cast<KeptOutline>(&node.state);
    if (!kept && node.state.has_value())
        return nullptr;
    // The numbers compared where they are: a clip is asked several times a frame, mostly with
    // nothing changed, and a list of them made for each question cost an allocation each.
    if (kept && kept->size == node.size() && kept->values.size() == shape.data.size() && kept->shape == shape) {
        bool same = true;
        for (size_t i = 0; same && i < kept->values.size(); ++i)
            same = kept->values[i] == node.value(dataProp(int(i)), 0);
        if (same)
            return kept;
    }
    std::vector<double> values = presentedData(node, shape.data.size());
    QPainterPath path = shape.path(QRectF(QPointF(0, 0), node.size()), values);
    node.state = KeptOutline{shape, node.size(), std::move(values), std::move(path), QRectF()};
    return std::any_cast<KeptOutline>(&node.state);
}

}  // namespace

QPainterPath outlineOf(const Node &node, const AnyShape &shape)
{
    if (const KeptOutline *kept = keptOutline(node, shape))
        return kept->path;
    return shape.path(QRectF(QPointF(0, 0), node.size()), presentedData(node, shape.data.size()));
}

bool clipHolds(const Node &node, const QRectF &local)
{
    const AnyShape *shape = node.spec().clipShape();
    if (!shape || local.isEmpty())
        return false;
    KeptOutline *kept = keptOutline(node, *shape);
    if (!kept)
        return outlineOf(node, *shape).contains(local);
    if (kept->inside.contains(local))
        return true;
    if (!kept->path.contains(local))
        return false;
    if (local.width() * local.height() >= kept->inside.width() * kept->inside.height())
        kept->inside = local;
    return true;
}

QPainterPath clipOutline(const Node &node)
{
    const AnyShape *shape = node.spec().clipShape();
    return shape ? outlineOf(node, *shape) : QPainterPath();
}

bool damageMeetsEdge(const QRegion &damage, const QTransform &toDevice, const Node &clip)
{
    bool invertible = false;
    const QTransform toLocal = toDevice.inverted(&invertible);
    if (!invertible)
        return !damage.isEmpty();
    // Half a pixel of room for the curve's flattening and Qt's fixed-point coordinates.
    constexpr double room = 0.5;
    // Mostly all of it lies well inside (the bars of a closed island): one test of the curve.
    const QRectF around = QRectF(damage.boundingRect()).adjusted(-room, -room, room, room);
    if (clipHolds(clip, toLocal.mapRect(around)))
        return false;
    const QPainterPath outline = clipOutline(clip);
    // The control points hold the curve: what lies clear of them is clear of it.
    const QRectF reach = toDevice.mapRect(outline.controlPointRect()).adjusted(-1, -1, 1, 1);
    if (!around.intersects(reach))
        return false;
    // Pixels wholly outside the outline's box are none of the clip's: on the device, a rectangle
    // reaching past a straight edge on a pixel's border holds none of that edge's pixels (a
    // neighbour's damage poking a pixel or two past it, all along). Where the border falls
    // inside a pixel, that pixel stays in the rectangle and counts as the edge.
    const bool upright = toDevice.type() <= QTransform::TxScale;
    const QRectF outlineBox = upright ? toDevice.mapRect(outline.controlPointRect()) : QRectF();
    const QRectF onPixels(outlineBox.toAlignedRect());
    for (const QRect &r : damage) {
        QRectF box = QRectF(r).adjusted(-room, -room, room, room);
        if (!box.intersects(reach))
            continue;
        if (upright)
            box = QRectF(r).intersected(onPixels).adjusted(-room, -room, room, room).intersected(onPixels);
        if (box.isEmpty())
            continue;
        const QRectF local = toLocal.mapRect(box);
        if (!outline.contains(local) && outline.intersects(local))
            return true;
    }
    return false;
}

namespace {

// The clip's outline box, widened to whole device pixels (in the node's coordinates), when the
// part of `repainted` inside it lies wholly inside the outline: clipped to that box, the
// repainted pixels come out as the outline clips them. None otherwise.
std::optional<QRectF> pixelBoxHolding(const Node &node, const QRectF &repainted, const QTransform &toDevice)
{
    if (repainted.isEmpty() || toDevice.type() > QTransform::TxScale)
        return std::nullopt;
    bool invertible = false;
    const QTransform toLocal = toDevice.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    const QRectF device = toDevice.mapRect(clipOutline(node).controlPointRect());
    const QRectF onPixels(device.toAlignedRect());
    // A hair inside the box, so that an outline edge on its border is not taken for one crossing it.
    constexpr double hair = 1e-4;
    const QRectF inside = toDevice.mapRect(repainted).intersected(onPixels.adjusted(hair, hair, -hair, -hair));
    if (!inside.isEmpty() && !clipHolds(node, toLocal.mapRect(inside)))
        return std::nullopt;
    return toLocal.mapRect(onPixels);
}

QRectF wholeDevicePixels(const QRectF &local, const QTransform &toDevice)
{
    // Qt rounds a rectangular clip to whole pixels itself, but an edge on a half pixel goes one
    // way when the clip is a plain rectangle and the other when it joins a repaint's region, or
    // when a chain of transforms carries it a hair below the half: the edges are settled here,
    // the half going to the next pixel, and handed over on whole pixels Qt keeps as they are.
    bool invertible = false;
    const QTransform toLocal = toDevice.inverted(&invertible);
    if (!invertible)
        return {};
    const QRectF device = toDevice.mapRect(local);
    return toLocal.mapRect(QRectF(wholeDevicePixel(device.topLeft()), wholeDevicePixel(device.bottomRight())));
}

}  // namespace

bool clipIsCurved(const Node &node, const QTransform &toDevice)
{
    const AnyShape *shape = node.spec().clipShape();
    return shape && !(shape->build == Rectangle().build && !shape->fixed && toDevice.type() <= QTransform::TxScale);
}

bool OpacitySpec::allowsHits(const Node &node) const { return node.value(Prop::opacity, 1) > 0.001; }

bool OpacitySpec::changesPainterStateFor(const Node &node) const { return fadesPartly(node); }

void OpacitySpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" opacity=") + QString::number(std::round(node.value(Prop::opacity, 1) * 1000) / 1000);
}

std::vector<double> presentedData(const Node &node, size_t count)
{
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = node.value(dataProp(int(i)), 0);
    return out;
}

void applyShapeData(Node &node, const std::vector<double> &data, const ReconcileContext &ctx,
                    const std::optional<std::optional<Animation>> &own)
{
    for (size_t i = 0; i < data.size(); ++i)
        node.setProp(dataProp(int(i)), data[i], ctx, own);
}

void ClipSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const { applyShapeData(node, shape.data, ctx); }

void ClipSpec::paint(const Node &node, PaintContext &ctx) const
{
    // Making a clip of a curved path costs more than the little a frame often repaints inside it.
    const QRectF repainted = ctx.damageInPainter();
    if (!clipHolds(node, repainted)) {
        const QTransform toDevice = ctx.painter.combinedTransform();
        if (clipIsCurved(node, toDevice)) {
            // Where every repainted pixel in the outline's box lies inside the outline (motion
            // poking past a straight edge on a pixel border), the box on whole pixels clips alike.
            if (const auto box = pixelBoxHolding(node, repainted, toDevice))
                ctx.painter.setClipRect(*box, Qt::IntersectClip);
            else
                ctx.painter.setClipPath(clipOutline(node), Qt::IntersectClip);
        } else {
            ctx.painter.setClipRect(wholeDevicePixels(QRectF(QPointF(0, 0), node.size()), toDevice), Qt::IntersectClip);
        }
    }
    ctx.paintChildren(node);
}

void ClipSpec::describe(const Node &, QString &out) const { out += QStringLiteral(" shape=") + shape.name; }

void HiddenSpec::paint(const Node &node, PaintContext &ctx) const
{
    if (!hidden)
        ctx.paintChildren(node);
}

void HiddenSpec::describe(const Node &, QString &out) const
{
    if (hidden)
        out += QStringLiteral(" hidden");
}

namespace {
struct SizeChangeState {
    std::optional<QSizeF> reported;
    std::function<void(QSizeF)> fn;
};
}  // namespace

void SizeChangeSpec::apply(Node &node, const Spec *, ReconcileContext &) const
{
    // The newest closure reports; the size last reported stays with the node.
    auto *state = std::any_cast<std::shared_ptr<SizeChangeState>>(&node.state);
    if (!state) {
        node.state = std::make_shared<SizeChangeState>();
        state = std::any_cast<std::shared_ptr<SizeChangeState>>(&node.state);
    }
    (*state)->fn = fn;
}

void SizeChangeSpec::placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const
{
    Spec::placeChildren(node, size, ctx);
    const auto state = std::any_cast<std::shared_ptr<SizeChangeState>>(node.state);
    if (state->reported == size)
        return;
    state->reported = size;
    // After the whole update: the handler may change models, which must not re-enter layout.
    std::weak_ptr<SizeChangeState> weak = state;
    ctx.tree.afterCommit([weak, size] {
        if (const auto s = weak.lock(); s && s->fn && s->reported == size)
            s->fn(size);
    });
}

void AnimatableSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    node.setProp(Prop::data0, value, ctx);
    if (node.isAnimating())
        ctx.tree.runEveryFrame(node);
}

Element AnimatableSpec::evaluateAt(const Node &node, const Env &) const
{
    return content(node.value(Prop::data0, value));
}

bool AnimatableSpec::wantsFrames(const Node &node, double) const { return node.isAnimating(); }

void AnimatableSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" value=") + QString::number(std::round(node.value(Prop::data0, value) * 1000) / 1000);
}

}  // namespace kit
