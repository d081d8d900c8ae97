// Leaf node kinds: shapes, images and custom painters (text and symbols: GlyphLeaves.cpp).
#include "Kit/Primitives.h"
#include "Kit/LeafSupport.h"

#include "Kit/Modifiers.h"
#include "Kit/SymbolTable.h"
#include "Kit/SymbolWeight.h"
#include "Kit/Tree.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kit {

namespace leaf {

// Leaves take what they are offered, or `ideal` where nothing (or everything) is offered.
QSizeF offered(const Proposal &p, QSizeF ideal)
{
    auto pick = [](std::optional<double> v, double fallback) {
        return v && std::isfinite(*v) ? *v : fallback;
    };
    return {pick(p.width, ideal.width()), pick(p.height, ideal.height())};
}

void applyColor(Node &node, const Color &c, const ReconcileContext &ctx)
{
    node.setProp(Prop::colorR, c.r, ctx);
    node.setProp(Prop::colorG, c.g, ctx);
    node.setProp(Prop::colorB, c.b, ctx);
    node.setProp(Prop::colorA, c.a, ctx);
}

Color presentedColor(const Node &node)
{
    return {node.value(Prop::colorR, 0), node.value(Prop::colorG, 0), node.value(Prop::colorB, 0),
            node.value(Prop::colorA, 1)};
}

QString num(double v) { return QString::number(std::round(v * 1000) / 1000); }

}  // namespace leaf

using namespace leaf;

bool LeafSpec::containsPoint(const Node &node, QPointF local) const
{
    return QRectF(QPointF(0, 0), node.size()).contains(local);
}

// ---- Shapes -------------------------------------------------------------------------------------

namespace {

// Whether Qt's raster engine draws a pen of `width` through `t` as a thin line: a transform that
// scales both axes alike (turned or not), and the pen no wider than a device pixel through it.
bool thinOnDevice(const QTransform &t, double width)
{
    if (t.type() <= QTransform::TxTranslate)
        return width <= 1;
    if (t.type() == QTransform::TxScale)
        return qFuzzyCompare(std::abs(t.m11()), std::abs(t.m22()))
            && width * std::max(std::abs(t.m11()), std::abs(t.m22())) <= 1;
    if (t.type() != QTransform::TxRotate)
        return false;
    const double columns[] = {t.m11() * t.m11() + t.m21() * t.m21(), t.m12() * t.m12() + t.m22() * t.m22()};
    const double rows[] = {t.m11() * t.m11() + t.m12() * t.m12(), t.m21() * t.m21() + t.m22() * t.m22()};
    const double *pair = std::abs(columns[0] - columns[1]) > std::abs(rows[0] - rows[1]) ? columns : rows;
    return qFuzzyCompare(pair[0], pair[1]) && width * std::sqrt(std::max(pair[0], pair[1])) <= 1;
}

// The part of a plain rectangle `rect` the painter's clip may let through, widened by a device
// pixel, when the clip leaves some of it out; null when it leaves out nothing (or the rectangle is
// turned or mirrored). Qt works out the coverage of a filled outline over the whole of it, whatever little the
// clip lets through: a mask drawn on the thin pieces a stroke covers fills its rectangle once per
// piece. Cut where no pixel of the clip lies, the rectangle lays the same pixels: a pixel's
// coverage comes from the edges beside it, and those stay.
std::optional<QRectF> clippedRectangle(const QPainter &painter, const QRectF &rect)
{
    const QTransform toDevice = painter.worldTransform();
    // Upright and not mirrored, so that each side of the rectangle stays that side on the device.
    if (!painter.hasClipping() || toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0)
        return std::nullopt;
    bool invertible = false;
    const QTransform toLocal = toDevice.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    const QRectF device = toDevice.mapRect(rect);
    const QRectF reach = QRectF(toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1));
    if (reach.contains(device))
        return std::nullopt;
    const QRectF inside = toLocal.mapRect(reach);
    // Only the sides the clip cuts move; the others keep their numbers as they were.
    QRectF cut = rect;
    if (reach.left() > device.left())
        cut.setLeft(inside.left());
    if (reach.right() < device.right())
        cut.setRight(inside.right());
    if (reach.top() > device.top())
        cut.setTop(inside.top());
    if (reach.bottom() < device.bottom())
        cut.setBottom(inside.bottom());
    return cut.isValid() ? cut : QRectF();
}

}  // namespace

bool ShapeSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const ShapeSpec &>(other);
    return shape == o.shape && fillPaint == o.fillPaint && stroke == o.stroke;
}

void ShapeSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const
{
    applyShapeData(node, shape.data, ctx);
    if (const auto *color = std::get_if<Color>(&fillPaint))
        applyColor(node, *color, ctx);
}

QSizeF ShapeSpec::sizeThatFits(Node &, const Proposal &proposal, LayoutContext &) const
{
    return offered(proposal, QSizeF(10, 10));
}

void ShapeSpec::paint(const Node &node, PaintContext &ctx) const
{
    const QRectF rect(QPointF(0, 0), node.size());
    QBrush brush;
    if (std::holds_alternative<Color>(fillPaint)) {
        const QColor colour = presentedColor(node).toQColor();
        // A clear colour lays no ink over what is there: a grid of clear circles, one under each
        // day but today, would cost a curve each to draw nothing.
        if (colour.rgba64().alpha() == 0)
            return;
        brush = QBrush(colour);
    } else if (const LoopBindings *loops = node.runningLoops())
        brush = loopedGradient(std::get<LinearGradient>(fillPaint), *loops, ctx.now).brush(rect);
    else
        brush = brushFor(fillPaint, rect);
    // The outline kept in the node while its size and numbers stay: building curves every frame
    // costs more than some fills do.
    const QPainterPath path = outlineOf(node, shape);
    if (!stroke) {
        // Where every pixel being repainted lies inside the shape, filling them is all the fill
        // does there; a curved outline is costly to fill for the few pixels a frame changes.
        const QRectF repainted = brush.style() == Qt::SolidPattern ? ctx.damageInPainter() : QRectF();
        if (!repainted.isEmpty() && path.contains(repainted)) {
            ctx.painter.fillRect(repainted, brush);
            return;
        }
        static const AnyShape::Builder rectangle = Rectangle().build;
        if (shape.build == rectangle && !shape.fixed) {
            if (const std::optional<QRectF> cut = clippedRectangle(ctx.painter, rect)) {
                if (!cut->isEmpty()) {
                    QPainterPath part;
                    part.addRect(*cut);
                    ctx.painter.fillPath(part, brush);
                }
                return;
            }
        }
        ctx.painter.fillPath(path, brush);
        return;
    }
    QPen pen(brush, stroke->width, Qt::SolidLine, stroke->cap, stroke->join);
    pen.setMiterLimit(stroke->miterLimit);
    // Qt draws a pen no wider than a device pixel as a thin line, and draws it a few levels
    // otherwise under a clip than without one, most where the line turns sharply (a tiny circle, a
    // capsule's small end): a repaint would not give what a whole render gives. Its outline is
    // filled instead, alike with a clip and without.
    if (thinOnDevice(ctx.painter.worldTransform(), stroke->width)) {
        ctx.painter.fillPath(QPainterPathStroker(pen).createStroke(path), brush);
        return;
    }
    ctx.painter.strokePath(path, pen);
}

void ShapeSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" ") + shape.name + (stroke ? QStringLiteral(" stroke=") + num(stroke->width) : QString());
    if (std::holds_alternative<Color>(fillPaint)) {
        const Color c = presentedColor(node);
        out += QStringLiteral(" color=(%1,%2,%3,%4)").arg(num(c.r), num(c.g), num(c.b), num(c.a));
    } else {
        out += QStringLiteral(" gradient");
    }
    if (!shape.data.empty()) {
        QStringList values;
        for (double v : presentedData(node, shape.data.size()))
            values << num(v);
        out += QStringLiteral(" data=(") + values.join(u',') + u')';
    }
}

bool ShapeSpec::containsPoint(const Node &node, QPointF local) const
{
    const QPainterPath path = shape.path(QRectF(QPointF(0, 0), node.size()), presentedData(node, shape.data.size()));
    if (!stroke)
        return path.contains(local);
    QPainterPathStroker stroker;
    stroker.setWidth(stroke->width);
    return stroker.createStroke(path).contains(local);
}

namespace {

QRectF grown(const QRectF &r, double by) { return r.isEmpty() ? r : r.adjusted(-by, -by, by, by); }

}  // namespace

QRectF ShapeSpec::leafInk(const Node &node) const
{
    if (drawsNothing(node))
        return {};
    const QRectF rect(QPointF(0, 0), node.size());
    const QRectF outline = shape.insideRect ? QRectF() : outlineOf(node, shape).boundingRect();
    // Antialiasing, and a stroke's outer half (longer at a mitred corner).
    double margin = 1;
    if (stroke)
        margin += stroke->width / 2 * (stroke->join == Qt::MiterJoin ? std::max(1.0, stroke->miterLimit) : 1.0);
    const QRectF drawn = outline.isEmpty() ? rect : rect.united(outline);
    // A stroke inks a shape flattened to a line (or a point) as well: its pen reaches past it.
    return stroke ? drawn.adjusted(-margin, -margin, margin, margin) : grown(drawn, margin);
}

Element Fill(AnyShape shape, Paint paint) { return make<ShapeSpec>(std::move(shape), std::move(paint), std::nullopt); }
Element Stroke(AnyShape shape, Paint paint, StrokeStyle style)
{
    return make<ShapeSpec>(std::move(shape), std::move(paint), style);
}

// ---- Images -------------------------------------------------------------------------------------

namespace {
// The image scaled to the device sizes it was last drawn at, newest first. Two, because a picture
// under a shadow is drawn twice a frame: once for the shadow's silhouette at the shadow's reduced
// resolution, once itself.
struct ImageCache {
    struct Scaled {
        QSize device;
        QRectF target;
        QImage image;
    };
    std::array<Scaled, 2> sizes;
};
}  // namespace

bool ImageSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const ImageSpec &>(other);
    return image.cacheKey() == o.image.cacheKey() && options.resizable == o.options.resizable
           && options.mode == o.options.mode && options.crop == o.options.crop && options.smooth == o.options.smooth
           && options.pointScale == o.options.pointScale;
}

void ImageSpec::apply(Node &node, const Spec *previous, ReconcileContext &) const
{
    if (!previous || !sameProperties(*previous))
        node.state = ImageCache{};
}

QSizeF ImageSpec::sizeThatFits(Node &, const Proposal &proposal, LayoutContext &) const
{
    const QRectF source = options.crop ? *options.crop : QRectF(image.rect());
    const QSizeF natural = source.size() / std::max(0.01, options.pointScale);
    if (!options.resizable)
        return natural;
    return offered(proposal, natural);
}

void ImageSpec::paint(const Node &node, PaintContext &ctx) const
{
    if (image.isNull())
        return;
    const QRectF bounds(QPointF(0, 0), node.size());
    const QRectF source = options.crop ? *options.crop : QRectF(image.rect());
    QRectF target = bounds;
    if (options.resizable && !source.isEmpty()) {
        const double sx = bounds.width() / source.width(), sy = bounds.height() / source.height();
        const double s = options.mode == ContentMode::fit ? std::min(sx, sy) : std::max(sx, sy);
        const QSizeF drawn = source.size() * s;
        target = QRectF(bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    } else if (!options.resizable) {
        target = QRectF(QPointF(0, 0), source.size() / std::max(0.01, options.pointScale));
    }
    // Scaling a large image every frame is the expensive part: keep it scaled to the device size
    // it was last drawn at.
    const QTransform &world = ctx.painter.worldTransform();
    const bool axisAligned = world.type() <= QTransform::TxScale;
    auto *cache = std::any_cast<ImageCache>(&node.state);
    if (axisAligned && cache) {
        auto &c = *cache;
        const QRectF deviceRect = world.mapRect(target);
        const QSize device = deviceRect.size().toSize();
        if (c.sizes[1].device == device && c.sizes[1].target == target)
            std::swap(c.sizes[0], c.sizes[1]);
        if (c.sizes[0].device != device || c.sizes[0].target != target) {
            c.sizes[1] = std::move(c.sizes[0]);
            c.sizes[0] = {device, target,
                          image.copy(source.toAlignedRect())
                              .scaled(device, Qt::IgnoreAspectRatio,
                                      options.smooth ? Qt::SmoothTransformation : Qt::FastTransformation)};
        }
        const QImage &scaled = c.sizes[0].image;
        ctx.painter.save();
        ctx.painter.setClipRect(bounds, Qt::IntersectClip);
        const QPointF topLeft = world.map(target.topLeft());
        ctx.painter.resetTransform();
        ctx.painter.drawImage(wholeDevicePixel(topLeft), scaled);
        ctx.painter.restore();
        return;
    }
    ctx.painter.save();
    ctx.painter.setRenderHint(QPainter::SmoothPixmapTransform, options.smooth);
    ctx.painter.setClipRect(bounds, Qt::IntersectClip);
    ctx.painter.drawImage(target, image, source);
    ctx.painter.restore();
}

void ImageSpec::describe(const Node &, QString &out) const
{
    out += QStringLiteral(" %1x%2 %3").arg(image.width()).arg(image.height())
               .arg(options.mode == ContentMode::fit ? QStringLiteral("fit") : QStringLiteral("fill"));
}

Element Image(const QImage &image, ImageOptions options) { return make<ImageSpec>(image, options); }

// ---- Custom painters ----------------------------------------------------------------------------

bool PainterSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const PainterSpec &>(other);
    return key == o.key && values == o.values && idealSize == o.idealSize;
}

void PainterSpec::apply(Node &node, const Spec *, ReconcileContext &ctx) const { applyShapeData(node, values, ctx); }

QSizeF PainterSpec::sizeThatFits(Node &, const Proposal &proposal, LayoutContext &) const
{
    return offered(proposal, idealSize.value_or(QSizeF(10, 10)));
}

void PainterSpec::paint(const Node &node, PaintContext &ctx) const
{
    ctx.painter.save();
    fn(ctx.painter, QRectF(QPointF(0, 0), node.size()), presentedData(node, values.size()));
    ctx.painter.restore();
}

QRectF PainterSpec::leafInk(const Node &node) const
{
    const QRectF rect(QPointF(0, 0), node.size());
    if (!ink)
        return Spec::leafInk(node);
    // A point more, as for every leaf: antialiasing strays past the drawing's own bounds.
    const QRectF drawn = ink(rect, presentedData(node, values.size()));
    return drawn.isEmpty() ? QRectF() : drawn.adjusted(-1, -1, 1, 1);
}

void PainterSpec::describe(const Node &node, QString &out) const
{
    out += QStringLiteral(" key=") + key.describe();
    if (!values.empty()) {
        QStringList v;
        for (double d : presentedData(node, values.size()))
            v << num(d);
        out += QStringLiteral(" values=(") + v.join(u',') + u')';
    }
}

Element Painter(AnyValue key, std::vector<double> values, PainterFn paint, std::optional<QSizeF> idealSize,
                PainterInk ink)
{
    return make<PainterSpec>(std::move(key), std::move(values), std::move(paint), idealSize, std::move(ink));
}

}  // namespace kit
