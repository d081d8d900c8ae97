#include "Kit/Layers.h"

#include "Kit/Blur.h"
#include "Kit/Tree.h"

#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

namespace {

// The OR of every pixel in the tiles of one row of tiles (`rows` rows from `first`), one word per
// whole tile, a tile's width known to the compiler: every frame of a masked title passes its
// whole layer here. Each tile's rows are read down its column, so a tile costs one store.
template <int tile>
void orTiles(const QImage &layer, int first, int rows, int columns, uint32_t *seen)
{
    static_assert(tile % 4 == 0);
    const auto *top = layer.constBits() + qsizetype(first) * layer.bytesPerLine();
    const qsizetype stride = layer.bytesPerLine();
    for (int c = 0; c < columns; ++c) {
        const uchar *p = top + qsizetype(c) * tile * 4;
#if defined(__SSE2__)
        __m128i any = _mm_setzero_si128();
        for (int y = 0; y < rows; ++y, p += stride)
            for (int k = 0; k < tile * 4; k += 16)
                any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k)));
        any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(1, 0, 3, 2)));
        any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(2, 3, 0, 1)));
        seen[c] = uint32_t(_mm_cvtsi128_si32(any));
#else
        uint64_t any = 0;
        for (int y = 0; y < rows; ++y, p += stride)
            for (int k = 0; k < tile * 4; k += 8) {
                uint64_t two;
                std::memcpy(&two, p + k, sizeof two);
                any |= two;
            }
        seen[c] = uint32_t(any) | uint32_t(any >> 32);
#endif
    }
}

}  // namespace

std::vector<QRect> coveredRuns(const QImage &layer, uint32_t bits, int tile)
{
    tile = std::max(1, tile);
    const int w = layer.width(), h = layer.height();
    const int columns = (w + tile - 1) / tile;
    // Tiles read whole by orTiles; a last, narrower one (and every tile of another size) is read
    // pixel by pixel.
    const int whole = tile == 8 || tile == 32 ? w / tile : 0;
    std::vector<uint32_t> seen(static_cast<size_t>(columns));
    std::vector<QRect> runs;
    for (int ty = 0; ty < h; ty += tile) {
        std::fill(seen.begin(), seen.end(), 0u);
        const int rows = std::min(tile, h - ty);
        if (tile == 8)
            orTiles<8>(layer, ty, rows, whole, seen.data());
        else if (tile == 32)
            orTiles<32>(layer, ty, rows, whole, seen.data());
        if (whole < columns) {
            for (int y = ty; y < ty + rows; ++y) {
                const auto *row = reinterpret_cast<const uint32_t *>(layer.constScanLine(y));
                for (int x = whole * tile; x < w; ++x)
                    seen[size_t(x / tile)] |= row[x];
            }
        }
        const auto covered = [&](int c) { return (seen[size_t(c)] & bits) != 0; };
        for (int c = 0; c < columns;) {
            if (!covered(c)) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && covered(c))
                ++c;
            runs.emplace_back(first * tile, ty, std::min(w, c * tile) - first * tile, rows);
        }
    }
    return runs;
}

std::vector<QRect> widenedRuns(const std::vector<QRect> &runs, int tile, QSize size)
{
    std::vector<QRect> wide;
    const int columns = (size.width() + tile - 1) / tile;
    std::vector<bool> seen(size_t(std::max(0, columns)));
    const auto flush = [&](int band) {
        const int top = band * tile, rows = std::min(tile, size.height() - top);
        for (int c = 0; c < columns;) {
            if (!seen[size_t(c)]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && seen[size_t(c)])
                seen[size_t(c++)] = false;
            wide.emplace_back(first * tile, top, std::min(size.width(), c * tile) - first * tile, rows);
        }
    };
    int band = -1;
    for (const QRect &run : runs) {
        if (run.top() / tile != band) {
            if (band >= 0)
                flush(band);
            band = run.top() / tile;
        }
        for (int c = run.left() / tile; c <= run.right() / tile; ++c)
            seen[size_t(c)] = true;
    }
    if (band >= 0)
        flush(band);
    return wide;
}

std::vector<QRect> joinedRuns(const std::vector<QRect> &runs)
{
    // A run continues the piece it lies directly under when it spans the same columns. Runs come
    // a row of tiles at a time, so the piece it may continue is among those begun or continued in
    // the row above; each row's runs are ordered left to right, which keeps the search a walk.
    std::vector<QRect> pieces;
    std::vector<size_t> above, current;
    int row = std::numeric_limits<int>::min();
    size_t next = 0;
    for (const QRect &run : runs) {
        if (run.top() != row) {
            above = std::move(current);
            current.clear();
            row = run.top();
            next = 0;
        }
        while (next < above.size() && pieces[above[next]].left() < run.left())
            ++next;
        if (next < above.size()) {
            QRect &piece = pieces[above[next]];
            if (piece.left() == run.left() && piece.width() == run.width() && piece.bottom() + 1 == run.top()) {
                piece.setBottom(run.bottom());
                current.push_back(above[next++]);
                continue;
            }
        }
        current.push_back(pieces.size());
        pieces.push_back(run);
    }
    return pieces;
}

std::vector<QRect> coveredPieces(const QImage &layer, size_t limit)
{
    std::vector<QRect> pieces = joinedRuns(coveredRuns(layer, ~0u));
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
    // Pieces name the layer's own pixels: a reduced layer is stretched whole.
    const std::vector<QRect> *pieces =
        options.pieces && *options.pieces && layer.size() == pixels.size() ? &**options.pieces : nullptr;
    if (!pieces || !pieces->empty())
        compositeLayer(painter, layer, pixels, r, options.opacity, pieces);
    if (cache) {
        cache->picture = std::move(layer);
        if (pieces) {
            cache->pieces = *pieces;
            cache->piecesKnown = true;
        }
    }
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
