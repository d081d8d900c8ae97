#include "Kit/EffectNodes.h"

#include "Kit/Blur.h"
#include "Kit/Layers.h"
#include "Kit/Layout.h"
#include "Kit/Modifiers.h"
#include "Kit/Tree.h"
#include "Kit/ViewState.h"

#include <QPainter>
#include <QRegion>

#include <cmath>
#include <vector>

namespace kit {

namespace {

QString num(double v) { return QString::number(std::round(v * 100) / 100); }

}  // namespace

// ---- Blur ---------------------------------------------------------------------------------------

bool BlurSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const BlurSpec &>(other);
    return radius == o.radius && own == o.own;
}

void BlurSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    node.setProp(Prop::blur, std::max(0.0, radius), ctx, own);
}

void BlurSpec::paint(const Node &node, PaintContext &ctx) const
{
    const double r = std::max(0.0, node.value(Prop::blur, 0));
    // Blurring is linear, so a fade right inside the blur (past offsets only) fades the blurred
    // layer alike: it is applied as that layer is composited instead of in a layer of its own.
    QPointF shift;
    for (const Node *n = &node; r >= layerLimits::smallestBlur && n->children().size() == 1;) {
        n = n->children().front().get();
        if (n->hasProp(Prop::appear))
            break;
        shift += n->frame().topLeft();
        if (n->spec().onlyMoves()) {
            const QTransform run = n->spec().contentTransform(*n);
            shift += QPointF(run.dx(), run.dy());
            continue;
        }
        if (n->spec().fadesAsGroup()) {
            n->layerCache.reset();
            const double fade = std::clamp(n->value(Prop::opacity, 1), 0.0, 1.0);
            paintFaded(node, fade, r, ctx, [n, shift](PaintContext &c) {
                c.painter.translate(shift);
                c.paintChildren(*n);
            }, true);
            return;
        }
        break;
    }
    paintFaded(node, 1, r, ctx, [&node](PaintContext &c) { c.paintChildren(node); }, true);
}

// Unblurred it paints its content as it is (a blur that is a fade's only picture is at least this).
bool BlurSpec::changesPainterStateFor(const Node &node) const
{
    return node.value(Prop::blur, 0) >= layerLimits::smallestBlur;
}

Layering BlurSpec::layering(const Node &node) const
{
    const double r = node.value(Prop::blur, 0);
    return {.layered = r >= layerLimits::smallestBlur && !paintsNothing(node), .outset = 3 * r, .reduced = true,
            .madeWhole = true, .spreads = true};
}

void BlurSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" blur=") + num(std::max(0.0, node.value(Prop::blur, 0)));
}

// ---- Shadow -------------------------------------------------------------------------------------

bool ShadowSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const ShadowSpec &>(other);
    return color == o.color && radius == o.radius && x == o.x && y == o.y && own == o.own;
}

void ShadowSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    node.setProp(Prop::shadowRadius, radius, ctx, own);
    node.setProp(Prop::shadowX, x, ctx, own);
    node.setProp(Prop::shadowY, y, ctx, own);
    node.setProp(Prop::shadowOpacity, color.a, ctx, own);
}

void ShadowSpec::paint(const Node &node, PaintContext &ctx) const
{
    if (paintsNothing(node))
        return;
    const Layering layer = layering(node);
    if (!layer.layered) {
        ctx.paintChildren(node);
        return;
    }
    const double alpha = std::clamp(node.value(Prop::shadowOpacity, color.a), 0.0, 1.0);
    const double r = std::max(0.0, node.value(Prop::shadowRadius, radius));
    const QPointF shift = layer.shift;
    // The shadow's own layer: the content's silhouette, shifted and spread.
    const QRectF bounds = layerRect(subtreeBounds(node), {.outset = layer.outset, .shift = shift});
    const QColor tint = Color{color.r, color.g, color.b, alpha}.toQColor();
    // While nothing inside changes or moves, the shadow drawn last time is still right. One drawn
    // while something inside moved is not kept: loops that stop (a window hidden after a picture
    // of it was taken) change nothing that a change stamp would show. It is kept where every
    // effect keeps its layer (LayerCache), at the device rectangle it covers (`pixels`).
    if (!node.layerCache)
        node.layerCache = std::make_unique<LayerCache>();
    LayerCache &cache = *node.layerCache;
    const std::vector<double> params = {r, alpha, shift.x(), shift.y()};
    const QTransform world = ctx.painter.worldTransform();
    if (!cache.picture.isNull() && cache.valid && cache.world == world && cache.params == params
        && subtreeSettledSince(node, cache.version)) {
        // Kept at device resolution, stretched as its first frame was, so showing it again is a
        // plain copy of the same pixels.
        if (cache.picture.size() != cache.pixels.size()) {
            cache.picture = enlarged(cache.picture, cache.pixels.size());
            cache.piecesKnown = false;
        }
        // Only where it holds anything: the shadow of a few lines and buttons is mostly empty.
        if (!cache.piecesKnown) {
            cache.pieces = coveredPieces(cache.picture, 64);
            cache.piecesKnown = true;
        }
        ctx.painter.save();
        ctx.painter.resetTransform();
        for (const QRect &piece : cache.pieces)
            ctx.painter.drawImage(cache.pixels.topLeft() + piece.topLeft(), cache.picture, piece);
        ctx.painter.restore();
        ctx.paintChildren(node);
        return;
    }
    // The shadow is the content's alpha in the shadow colour, shifted and blurred, drawn under the
    // content. Only its silhouette matters, so it is drawn at a resolution the blur allows; the
    // content itself is then painted as usual on top.
    const double sigma = r * std::sqrt(std::abs(world.determinant()));
    const int reduction = blurReduction(sigma);
    cache.picture = QImage();
    const auto drawShifted = [&](PaintContext &c) {
        c.painter.translate(shift);
        c.paintChildren(node);
    };
    const auto tintAndBlur = [&](QImage &layer, double deviceScale) {
        {
            QPainter p(&layer);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(layer.rect(), tint);
        }
        gaussianBlur(layer, r * deviceScale);
        cache.picture = layer;
        cache.piecesKnown = false;
    };
    QRectF drawnAt = cache.pixels;
    paintLayer(ctx, {.bounds = bounds,
                     .content = drawShifted,
                     .process = tintAndBlur,
                     .reduction = reduction,
                     .drawnAt = &drawnAt,
                     .reach = 3 * sigma});
    cache.valid = !subtreeAnimating(node);
    cache.version = node.tree().changeStamp();
    cache.world = world;
    cache.params = params;
    cache.pixels = drawnAt.toRect();
    ctx.paintChildren(node);
}

Layering ShadowSpec::layering(const Node &node) const
{
    const double alpha = std::clamp(node.value(Prop::shadowOpacity, color.a), 0.0, 1.0);
    const double r = std::max(0.0, node.value(Prop::shadowRadius, radius));
    return {.layered = alpha > layerLimits::faintestShadow && !paintsNothing(node),
            .outset = 3 * r,
            .shift = QPointF(node.value(Prop::shadowX, x), node.value(Prop::shadowY, y)),
            .reduced = true,
            .madeWhole = true,
            .spreads = true,
            .besideContent = true};
}

void ShadowSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" shadow=(r%1 %2,%3 a%4)")
               .arg(num(node.value(Prop::shadowRadius, radius)), num(node.value(Prop::shadowX, x)),
                    num(node.value(Prop::shadowY, y)), num(node.value(Prop::shadowOpacity, color.a)));
}

// ---- Scale --------------------------------------------------------------------------------------

bool ScaleSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const ScaleSpec &>(other);
    return sx == o.sx && sy == o.sy && anchor == o.anchor && own == o.own;
}

void ScaleSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    node.setProp(Prop::scaleX, sx, ctx, own);
    node.setProp(Prop::scaleY, sy, ctx, own);
}

QTransform ScaleSpec::contentTransform(const Node &node) const
{
    const QPointF a = anchor.in(QRectF(QPointF(0, 0), node.size()));
    return QTransform::fromTranslate(-a.x(), -a.y())
           * QTransform::fromScale(node.value(Prop::scaleX, sx), node.value(Prop::scaleY, sy))
           * QTransform::fromTranslate(a.x(), a.y());
}

void ScaleSpec::paint(const Node &node, PaintContext &ctx) const
{
    ctx.painter.setTransform(contentTransform(node), true);
    ctx.paintChildren(node);
}

// At a scale of 1 its transform moves nothing.
bool ScaleSpec::changesPainterStateFor(const Node &node) const
{
    return node.value(Prop::scaleX, sx) != 1 || node.value(Prop::scaleY, sy) != 1;
}

void ScaleSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" scale=(%1,%2)").arg(num(node.value(Prop::scaleX, sx)), num(node.value(Prop::scaleY, sy)));
}

// ---- Rotation about the y axis ------------------------------------------------------------------

bool Rotation3DSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const Rotation3DSpec &>(other);
    return degrees == o.degrees && anchor == o.anchor && perspective == o.perspective && own == o.own;
}

void Rotation3DSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    node.setProp(Prop::rotationY, degrees, ctx, own);
}

QTransform Rotation3DSpec::contentTransform(const Node &node) const
{
    const QRectF rect(QPointF(0, 0), node.size());
    const QPointF a = anchor.in(rect);
    // The eye sits twice the node's larger side away, divided by the perspective factor (0 is
    // treated as a flat projection from far away).
    const double distance = perspective > 1e-6 ? 2 * std::max(rect.width(), rect.height()) / perspective : 1e9;
    const double radians = node.value(Prop::rotationY, degrees) * M_PI / 180;
    const QTransform rotation(std::cos(radians), 0, -std::sin(radians) / std::max(1.0, distance), 0, 1, 0, 0, 0, 1);
    return QTransform::fromTranslate(-a.x(), -a.y()) * rotation * QTransform::fromTranslate(a.x(), a.y());
}

void Rotation3DSpec::paint(const Node &node, PaintContext &ctx) const
{
    // Seen edge-on the content has no area left to draw.
    const double angle = std::fmod(std::abs(node.value(Prop::rotationY, degrees)), 180.0);
    if (std::abs(angle - 90) < 0.01)
        return;
    ctx.painter.setTransform(contentTransform(node), true);
    ctx.paintChildren(node);
}

void Rotation3DSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" rotationY=") + num(node.value(Prop::rotationY, degrees));
}

// ---- Mask ---------------------------------------------------------------------------------------

QSizeF MaskSpec::sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const
{
    return sizeOfContent(node, proposal, ctx);
}

void MaskSpec::placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const
{
    placeOverContent(node, size, alignment, ctx);
}

namespace {

// The parts of `layer` holding any coverage, outside which it is transparent: tiles of 8 pixels,
// joined along rows and down columns of the same span. A thin stroke (the light along an island's
// edge) covers a sliver of each tile of 32 pixels it crosses; in tiles of 8 the mask is drawn and
// applied on a quarter of that. Where that makes too many pieces for drawing the mask on each
// (the glyphs of a line), the tiles are of 32 pixels, and beyond that the pieces' bounding
// rectangle.
std::vector<QRect> coveredPiecesOfMask(const QImage &layer)
{
    constexpr size_t most = 48;
    const std::vector<QRect> runs = coveredRuns(layer, 0xff000000u, 8);
    std::vector<QRect> pieces = joinedRuns(runs);
    if (pieces.size() <= most)
        return pieces;
    pieces = joinedRuns(widenedRuns(runs, 32, layer.size()));
    if (pieces.size() <= most)
        return pieces;
    QRect all;
    for (const QRect &p : pieces)
        all |= p;
    return {all};
}

// Scales each pixel of `layer` in `rect` by the alpha of `mask` there (destination-in).
// Each channel c becomes (t + (t >> 8)) >> 8 with t = c * a + 128, two channels at a time in 16
// bits each (t stays below 65536, so no lane carries into the next): a title scrolling under a
// fading mask passes thousands of pixels through here every frame.
void keepUnderMask(QImage &layer, const QImage &mask, const QRect &rect)
{
    constexpr uint32_t lanes = 0x00ff00ffu, half = 0x00800080u;
    const int left = rect.left(), right = rect.right();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto *d = reinterpret_cast<uint32_t *>(layer.scanLine(y));
        const auto *m = reinterpret_cast<const uint32_t *>(mask.constScanLine(y));
        for (int x = left; x <= right; ++x) {
            const uint32_t p = d[x];
            const uint32_t a = m[x] >> 24;
            if (a == 255 || p == 0)
                continue;
            const uint32_t rb = (p & lanes) * a + half;
            const uint32_t ag = ((p >> 8) & lanes) * a + half;
            d[x] = (((rb + ((rb >> 8) & lanes)) >> 8) & lanes) | ((ag + ((ag >> 8) & lanes)) & ~lanes);
        }
    }
}

}  // namespace

void MaskSpec::paint(const Node &node, PaintContext &ctx) const
{
    Node *content = node.firstLiveChild();
    if (!content || paintsNothing(*content))
        return;
    std::vector<const Node *> masks;
    for (const auto &k : node.children())
        if (k.get() != content)
            masks.push_back(k.get());
    const QRectF bounds = subtreeBounds(node);
    QTransform layerWorld;
    QPainter::RenderHints hints;
    double layerScale = ctx.scale;
    const auto drawContent = [&](PaintContext &c) {
        c.paintChild(*content);
        layerWorld = c.painter.worldTransform();
        hints = c.painter.renderHints();
        layerScale = c.scale;
    };
    // Where the content drew: the mask is drawn, applied and composited there alone.
    std::optional<std::vector<QRect>> covered;
    const auto applyMask = [&](QImage &layer, double) {
        if (masks.empty())
            return;
        // The mask only matters where the content drew: a thin stroke under a gradient mask
        // leaves most of the layer empty, so the mask is drawn and applied on those tiles.
        covered = coveredPiecesOfMask(layer);
        const std::vector<QRect> &pieces = *covered;
        if (pieces.empty())
            return;
        // The mask's children are drawn source-over among themselves first, then cut the
        // content. Outside the pieces the mask is never read, so it is cleared only there.
        QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter mp(&mask);
            mp.setRenderHints(hints);
            PaintContext mc{mp, ctx.now, layerScale};
            mp.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &piece : pieces)
                mp.fillRect(piece, Qt::transparent);
            mp.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Drawn once under the pieces' region: each piece drawn on its own cost a whole
            // drawing of the mask's setup, for a few hundred pixels. The region's spans begin
            // where the pieces' rectangles do, so the pixels are those a piece's clip gives.
            QRegion region;
            for (const QRect &piece : pieces)
                region += piece;
            mp.setClipRegion(region);
            mp.setWorldTransform(layerWorld);
            for (const Node *m : masks)
                mc.paintChild(*m);
        }
        for (const QRect &piece : pieces)
            keepUnderMask(layer, mask, piece);
    };
    paintLayer(ctx,
               {.bounds = bounds,
                .content = drawContent,
                .process = applyMask,
                .keeper = &node,
                .reach = 0,
                .pieces = &covered});
}

// ---- Alpha threshold ----------------------------------------------------------------------------

bool ThresholdSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const ThresholdSpec &>(other);
    return min == o.min && max == o.max && color == o.color;
}

void ThresholdSpec::paint(const Node &node, PaintContext &ctx) const
{
    const QRectF bounds = layerRect(subtreeBounds(node), layering(node));
    paintLayer(ctx, {.bounds = bounds,
                     .content = [&node](PaintContext &c) { c.paintChildren(node); },
                     .process = [this](QImage &layer, double) { alphaThreshold(layer, min, max, color.toQColor()); },
                     .keeper = &node,
                     .reach = 0});
}

void ThresholdSpec::describe(const Node &, QString &out) const
{
    out += QStringLiteral(" threshold=(%1,%2)").arg(num(min), num(max));
}

// ---- Kept ---------------------------------------------------------------------------------------

bool KeptSpec::sameProperties(const Spec &other) const { return enabled == static_cast<const KeptSpec &>(other).enabled; }

void KeptSpec::apply(Node &node, const Spec *, ReconcileContext &) const
{
    // A subtree no longer kept may not be drawn again for a long time (a hidden page): its picture
    // goes now rather than at its next frame.
    if (!enabled)
        node.layerCache.reset();
}

namespace {

struct KeptState {
    bool seen = false;
    uint64_t stamp = 0;  // the tree's change stamp when the subtree was last seen changing
    double since = 0;    // and the instant
    bool shown = false;  // its picture was shown at the last tracked paint
};

}  // namespace

bool KeptSpec::heldStill(const Node &node) const
{
    KeptState &kept = viewState<KeptState>(node);
    const double now = node.tree().now();
    // Content that changed may change again at the next frame: a picture of it is made only once
    // it has held still since an earlier instant. Every paint and damage walk at one instant
    // (a frame and a picture of it) gets one answer.
    if (!kept.seen || !subtreeSettledSince(node, kept.stamp)) {
        // A picture of a hidden tree moves its loops for itself alone: it draws them as they are
        // and leaves what the tree's frames know of the subtree (and so their damage) as it was.
        const Tree &tree = node.tree();
        // Whether the picture was shown stays until a tracked paint says otherwise: the frame
        // that stops showing it repaints all of it.
        if (tree.isShown() || !tree.presentsLoops())
            kept = {true, tree.changeStamp(), now, kept.shown};
        return false;
    }
    return now > kept.since;
}

Layering KeptSpec::layering(const Node &node) const
{
    if (!enabled)
        return {};
    // Shown for the first time, the picture may differ by a level from the drawing it replaces
    // (text blended into a layer, a fade composited once): all of it is repainted. Once shown it
    // is made whole and kept, so damage reaching into it (a moving neighbour under a glow it
    // holds) repaints only that part of it, as does damage into content not yet kept.
    const bool still = heldStill(node);
    return {.layered = true,
            .besideContent = true,
            .redrawn = still != viewState<KeptState>(node).shown,
            .awaitsRest = !still};
}

void KeptSpec::noteTracked(const Node &node) const
{
    if (enabled)
        viewState<KeptState>(node).shown = heldStill(node);
}

void KeptSpec::paint(const Node &node, PaintContext &ctx) const
{
    if (!enabled || !heldStill(node)) {
        node.layerCache.reset();
        ctx.paintChildren(node);
        return;
    }
    paintLayer(ctx, {.bounds = subtreeBounds(node),
                     .content = [&node](PaintContext &c) { c.paintChildren(node); },
                     .keeper = &node,
                     .reach = 0});
}

// ---- Element API --------------------------------------------------------------------------------

Element Element::blur(double radius) const { return make<BlurSpec>(*this, radius); }
Element Element::shadow(Color color, double radius, double x, double y) const
{
    return make<ShadowSpec>(*this, color, radius, x, y);
}
Element Element::scaleEffect(double s, UnitPoint anchor) const { return make<ScaleSpec>(*this, s, s, anchor); }
Element Element::scaleEffect(double sx, double sy, UnitPoint anchor) const { return make<ScaleSpec>(*this, sx, sy, anchor); }
Element Element::rotation3D(double degrees, UnitPoint anchor, double perspective) const
{
    return make<Rotation3DSpec>(*this, degrees, anchor, perspective);
}
Element Element::mask(Element mask, Alignment alignment) const { return make<MaskSpec>(*this, std::move(mask), alignment); }
Element Element::keptWhileStill(bool enabled) const { return make<KeptSpec>(*this, enabled); }

Element Element::alphaThreshold(double min, double max, Color color) const
{
    return make<ThresholdSpec>(*this, min, max, color);
}

Element Glass(AnyShape shape, Color fallback)
{
    // No compositor-backed glass material on this platform: the plain fill stands in for it.
    return Fill(std::move(shape), fallback).environment(env::glassUsed, false);
}

}  // namespace kit
