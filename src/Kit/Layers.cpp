#include "Kit/Layers.h"

#include "Kit/Blur.h"
#include "Kit/Tree.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kit {

bool subtreeAnimating(const Node &node)
{
    if (node.isAnimating())
        return true;
    for (const auto &c : node.children())
        if (subtreeAnimating(*c))
            return true;
    return false;
}

bool subtreeSettledSince(const Node &node, uint64_t stamp)
{
    // Every change stamps the node's ancestors too, so the subtree's latest change is known here
    // without a walk; only what moves now is looked for inside.
    return node.subtreeChangedAt() <= stamp && !subtreeAnimating(node);
}

QRectF layerRect(const QRectF &bounds, const Layering &layering)
{
    if (bounds.isNull())
        return bounds;
    const double o = layering.outset;
    const QRectF layer = bounds.translated(layering.shift).adjusted(-o, -o, o, o);
    return layering.besideContent ? layer.united(bounds) : layer;
}

QRectF subtreeBounds(const Node &node)
{
    // Only leaves draw. A container's own frame can hold much empty room (a row's spacer and
    // padding, a page around a few lines), which a layer of it would clear, process and composite
    // for nothing.
    if (node.children().empty())
        return node.spec().leafInk(node);
    QRectF bounds;
    for (const auto &c : node.children()) {
        const QRectF child = drawnInParent(*c);
        if (!child.isNull())
            bounds = bounds.isNull() ? child : bounds.united(child);
    }
    return bounds;
}

QRectF ownDrawing(const Node &node)
{
    const Spec &spec = node.spec();
    QRectF drawn = subtreeBounds(node);
    if (drawn.isNull())
        return drawn;
    const Layering layering = spec.layering(node);
    if (layering.layered)
        drawn = layerRect(drawn, layering);
    if (!node.children().empty()) {
        const QTransform content = spec.contentTransform(node);
        if (!content.isIdentity())
            drawn = content.mapRect(drawn);
    }
    return drawn;
}

Layering transitionLayering(const Node &node, const TransitionEffect &e)
{
    const bool blurs = e.blur >= layerLimits::smallestBlur;
    return {.layered = e.opacity > layerLimits::invisible && !paintsNothing(node) && (blurs || e.opacity < layerLimits::opaque),
            .outset = 3 * e.blur,
            .reduced = blurs,
            .madeWhole = blurs};
}

QRectF drawnInParent(const Node &node)
{
    if (node.spec().drawsNothing(node))
        return {};
    QRectF drawn = ownDrawing(node);
    if (drawn.isNull())
        return drawn;
    if (const auto effect = shownTransition(node)) {
        drawn = transitionTransform(*effect, node.size()).mapRect(drawn);
        drawn.adjust(-3 * effect->blur, -3 * effect->blur, 3 * effect->blur, 3 * effect->blur);
    }
    return drawn.translated(node.frame().topLeft());
}

std::vector<QRect> coveredRuns(const QImage &layer, uint32_t bits)
{
    constexpr int tile = 32;
    const int w = layer.width(), h = layer.height();
    const int columns = (w + tile - 1) / tile;
    std::vector<uint32_t> seen(static_cast<size_t>(columns));
    std::vector<QRect> runs;
    for (int ty = 0; ty < h; ty += tile) {
        std::fill(seen.begin(), seen.end(), 0u);
        const int rows = std::min(tile, h - ty);
        for (int y = ty; y < ty + rows; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(layer.constScanLine(y));
            for (int c = 0; c < columns; ++c) {
                const int end = std::min(w, (c + 1) * tile);
                // Two pixels a step: every frame of a masked title passes its whole layer here.
                uint64_t pairs = 0;
                int x = c * tile;
                for (; x + 1 < end; x += 2) {
                    uint64_t two;
                    std::memcpy(&two, row + x, sizeof two);
                    pairs |= two;
                }
                uint32_t any = uint32_t(pairs) | uint32_t(pairs >> 32);
                if (x < end)
                    any |= row[x];
                seen[size_t(c)] |= any & bits;
            }
        }
        for (int c = 0; c < columns;) {
            if (!seen[size_t(c)]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && seen[size_t(c)])
                ++c;
            runs.emplace_back(first * tile, ty, std::min(w, c * tile) - first * tile, rows);
        }
    }
    return runs;
}

std::vector<QRect> coveredPieces(const QImage &layer, size_t limit)
{
    std::vector<QRect> pieces;
    for (const QRect &piece : coveredRuns(layer, ~0u)) {
        // A piece directly under one of the same columns continues it.
        if (!pieces.empty() && pieces.back().left() == piece.left() && pieces.back().width() == piece.width()
            && pieces.back().bottom() + 1 == piece.top())
            pieces.back().setBottom(piece.bottom());
        else
            pieces.push_back(piece);
    }
    if (pieces.size() > limit) {
        QRect all;
        for (const QRect &p : pieces)
            all |= p;
        pieces = {all};
    }
    return pieces;
}

namespace {

void compositeLayer(QPainter &painter, const QImage &layer, const QRect &pixels, int r, double opacity,
                    const std::vector<QRect> *pieces)
{
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    if (layer.size() == pixels.size()) {
        if (pieces) {
            // Only where the layer holds anything: the transparent rest would change nothing.
            for (const QRect &piece : *pieces)
                painter.drawImage(pixels.topLeft() + piece.topLeft(), layer, piece);
        } else {
            painter.drawImage(pixels.topLeft(), layer);
        }
    } else {
        // A reduced layer (a wide blur) is scaled back up, then drawn pixel for pixel: the painter's
        // own smooth scaling costs several times more. The pixels go through one buffer kept for
        // the purpose, as these layers come every frame while something blurs.
        static std::vector<uint32_t> buffer;
        const QSize size = layer.size() * r;
        buffer.resize(size_t(size.width()) * size_t(size.height()));
        QImage stretched(reinterpret_cast<uchar *>(buffer.data()), size.width(), size.height(), size.width() * 4,
                         QImage::Format_ARGB32_Premultiplied);
        enlargeInto(layer, stretched);
        painter.drawImage(pixels.topLeft(), stretched);
        // A rare very large layer does not hold its memory for good.
        if (buffer.size() > (size_t(1) << 20))
            std::vector<uint32_t>().swap(buffer);
    }
    painter.restore();
}

}  // namespace

bool paintsNothing(const Node &node)
{
    for (const Node *n = &node;;) {
        if (n->spec().drawsNothing(*n))
            return true;
        if (n->children().size() != 1)
            return false;
        n = n->children().front().get();
    }
}

void paintLayer(PaintContext &ctx, LayerOptions options)
{
    QPainter &painter = ctx.painter;
    const QTransform world = painter.worldTransform();
    QRectF whole = world.mapRect(options.bounds);
    // Nothing outside the target can show, so the layer stops at its edges (with room for a blur
    // to pull in what lies just outside).
    if (painter.device()) {
        const double pad = 64;
        const QRectF target(-pad, -pad, painter.device()->width() + 2 * pad, painter.device()->height() + 2 * pad);
        whole = whole.intersected(target);
    }
    // A layer drawn only for this frame stops where the painter's clip (with the process's reach)
    // does; one that is kept covers all of itself, so that later frames repainting another part of
    // it (the bars beside a still rim, their damage a row taller or shorter each frame) find it.
    // It keeps the top-left corner a whole layer has: Qt draws a glyph that starts left of or
    // above a picture's edge a level otherwise than the same glyph inside it, so content must lie
    // at the same place in the layer whatever part of it a repaint makes.
    const auto clipped = [&] {
        const QRect all = whole.toAlignedRect();
        if (!options.reach || !painter.hasClipping())
            return all;
        const double pad = std::ceil(*options.reach) + 1;
        const QRect trimmed =
            whole.intersected(world.mapRect(painter.clipBoundingRect()).adjusted(-pad, -pad, pad, pad)).toAlignedRect();
        return trimmed.isEmpty() ? trimmed : QRect(all.topLeft(), trimmed.bottomRight());
    };
    // A reduced layer is drawn at 1/reduction of the device resolution.
    const int r = std::max(1, options.reduction);

    LayerCache *cache = nullptr;
    QRect pixels;
    if (const Node *keeper = options.keeper) {
        if (!keeper->layerCache)
            keeper->layerCache = std::make_unique<LayerCache>();
        cache = keeper->layerCache.get();
        const int hints = int(painter.renderHints());
        pixels = whole.toAlignedRect();
        if (cache->valid && cache->world == world && cache->pixels == pixels && cache->reduction == r
            && cache->scale == ctx.scale && cache->hints == hints && cache->params == options.params
            && subtreeSettledSince(*keeper, cache->version)) {
            if (options.drawnAt)
                *options.drawnAt = QRectF(pixels.topLeft(), QSizeF(cache->picture.size() * r));
            if (!cache->piecesKnown) {
                cache->pieces = coveredPieces(cache->picture, 64);
                cache->piecesKnown = true;
            }
            if (!cache->pieces.empty())
                compositeLayer(painter, cache->picture, pixels, r, options.opacity, &cache->pieces);
            return;
        }
        const bool still = !subtreeAnimating(*keeper);
        if (!still)
            pixels = clipped();
        cache->valid = still;
        cache->version = keeper->tree().changeStamp();
        cache->world = world;
        cache->pixels = pixels;
        cache->reduction = r;
        cache->scale = ctx.scale;
        cache->hints = hints;
        cache->params = std::move(options.params);
        cache->piecesKnown = false;
    } else {
        pixels = clipped();
    }
    if (pixels.isEmpty()) {
        if (cache)
            cache->valid = false;
        return;
    }
    const QSize size = (pixels.size() + QSize(r - 1, r - 1)) / r;
    if (options.drawnAt)
        *options.drawnAt = QRectF(pixels.topLeft(), QSizeF(size * r));

    QImage layer;
    // The last layer's allocation serves again when nothing else holds it.
    if (cache && cache->picture.size() == size && cache->picture.format() == QImage::Format_ARGB32_Premultiplied) {
        layer = std::move(cache->picture);
        cache->picture = QImage();
    }
    if (layer.isNull() || !layer.isDetached())
        layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHints(painter.renderHints());
        inner.setWorldTransform(world * QTransform::fromTranslate(-pixels.x(), -pixels.y()) * QTransform::fromScale(1.0 / r, 1.0 / r));
        PaintContext innerCtx{inner, ctx.now, ctx.scale / r};
        options.content(innerCtx);
    }
    const double deviceScale = std::sqrt(std::abs(world.determinant())) / r;
    if (options.process)
        options.process(layer, deviceScale);
    compositeLayer(painter, layer, pixels, r, options.opacity, nullptr);
    if (cache)
        cache->picture = std::move(layer);
}

void paintFaded(const Node &node, double opacity, double blur, PaintContext &ctx,
                const std::function<void(PaintContext &)> &paint, bool keep, bool wholeNode)
{
    const bool hidden = opacity <= layerLimits::invisible || paintsNothing(node);
    if (hidden || (blur < layerLimits::smallestBlur && opacity >= layerLimits::opaque)) {
        // A look without a layer keeps none.
        if (keep)
            node.layerCache.reset();
        if (!hidden)
            paint(ctx);
        return;
    }
    const QRectF bounds = layerRect(wholeNode ? ownDrawing(node) : subtreeBounds(node), {.outset = 3 * blur});
    const double sigma = blur * std::sqrt(std::abs(ctx.painter.worldTransform().determinant()));
    const bool blurs = blur >= layerLimits::smallestBlur;
    const int reduction = blurs ? blurReduction(sigma) : 1;
    paintLayer(ctx, {.bounds = bounds,
                     .opacity = opacity,
                     .content = paint,
                     .process = [blur, blurs](QImage &image, double deviceScale) {
                         if (blurs)
                             gaussianBlur(image, blur * deviceScale);
                     },
                     .reduction = reduction,
                     .keeper = keep ? &node : nullptr,
                     .params = {blur},
                     .reach = blurs ? 3 * sigma : 0});
}

void paintWithEffect(const Node &node, const TransitionEffect &e, PaintContext &ctx)
{
    QPainter &painter = ctx.painter;
    painter.translate(e.offsetX, e.offsetY);
    if (e.scale != 1) {
        const QPointF anchor = e.anchor.in(QRectF(QPointF(0, 0), node.size()));
        painter.translate(anchor);
        painter.scale(e.scale, e.scale);
        painter.translate(-anchor);
    }
    paintFaded(node, e.opacity, e.blur, ctx, [&node](PaintContext &c) { node.spec().paint(node, c); }, false, true);
}

}  // namespace kit
