#pragma once

// Drawing a subtree into an offscreen layer and compositing it: how a subtree fades as one, blurs,
// casts a shadow or is kept as a picture while it holds still.

#include "Kit/LayerLimits.h"
#include "Kit/Node.h"
#include "Kit/Transition.h"

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

namespace kit {

// The rectangle the node's subtree may draw into, in its content's coordinates (before its own
// effects and content transform): its drawing leaves' ink (Spec::leafInk), mapped by every node
// on the way as it paints (content transforms, transitions) and widened by their layers' reach.
// Null where nothing inside draws.
QRectF subtreeBounds(const Node &node);
// What `node` draws into its parent's content coordinates: its subtree's bounds through its own
// layer, content transform, transition and frame.
QRectF drawnInParent(const Node &node);
// What `node` draws in its own coordinates (before its transition and frame): its subtree's bounds
// through its own layer and content transform.
QRectF ownDrawing(const Node &node);
// The layer a transition effect draws `node` through (a fade, a blur), in its own coordinates.
Layering transitionLayering(const Node &node, const TransitionEffect &effect);
// The rectangle a layer of `node` covers, in its content's coordinates, for `bounds` (its
// subtree's): shifted and widened as `layering` says.
QRectF layerRect(const QRectF &bounds, const Layering &layering);

// A finished layer kept on the node of the effect that drew it. It is shown again as it is while
// nothing inside the node has changed (subtreeSettledSince) or moves, the painter maps it onto the
// same device pixels, and the effect's own numbers (`params`) are the same; its allocation is reused
// when the layer must be drawn again at the same size.
struct LayerCache {
    bool valid = false;
    uint64_t version = 0;
    QTransform world;
    QRect pixels;
    int reduction = 1;
    double scale = 1;
    int hints = 0;
    std::vector<double> params;
    QImage picture;  // processed, before the opacity it is composited with
    // The parts of `picture` holding any pixel, found when it is first shown again.
    bool piecesKnown = false;
    std::vector<QRect> pieces;
};

// What paintLayer draws and how.
struct LayerOptions {
    // What the layer covers, in node coordinates.
    QRectF bounds;
    // The opacity the finished layer is composited with.
    double opacity = 1;
    // Draws the content into the layer.
    std::function<void(PaintContext &)> content;
    // Works on the layer's pixels before they are composited.
    std::function<void(QImage &, double deviceScale)> process = {};
    // Above 1, the layer is drawn at that fraction of the device resolution and scaled back up as it
    // is composited (for wide blurs).
    int reduction = 1;
    // Where given, set to the device rectangle the layer covers.
    QRectF *drawnAt = nullptr;
    // Where given, the finished layer is kept on it (LayerCache) and shown again while still right.
    const Node *keeper = nullptr;
    // The numbers besides the keeper's subtree that the picture depends on.
    std::vector<double> params = {};
    // How many device pixels `process` moves colour by (a blur's spread; 0 for work pixel by pixel):
    // the layer then stops that far outside the painter's clip, as nothing beyond could show.
    std::optional<double> reach = std::nullopt;
    // Where given and filled by `process`: the parts of the finished layer outside which it is
    // transparent. Only they are composited (and, kept, shown again).
    const std::optional<std::vector<QRect>> *pieces = nullptr;
};

// Paints `content` into an offscreen layer covering `bounds` at the device resolution of the
// painter, lets `process` work on the pixels, then composites the layer with `opacity`. This is how
// a subtree fades as one (no brighter overlaps) and how it blurs.
void paintLayer(PaintContext &ctx, LayerOptions options);

// Whether `node` draws nothing now: it, or a node down its chain of single children, is faded out
// or hidden.
bool paintsNothing(const Node &node);

// Whether anything in the node's subtree is moving now.
bool subtreeAnimating(const Node &node);
// The runs of square tiles of `layer` (`tile` pixels a side) holding a pixel with any of `bits`
// set, a run per row of tiles and stretch of neighbouring tiles, top to bottom and left to right.
std::vector<QRect> coveredRuns(const QImage &layer, uint32_t bits, int tile = 32);
// `runs` of small tiles (as coveredRuns gives them) widened to the tiles of `tile` pixels holding
// them, as coveredRuns gives those for a layer of `size`.
std::vector<QRect> widenedRuns(const std::vector<QRect> &runs, int tile, QSize size);
// `runs` (as coveredRuns gives them) joined down columns of the same span.
std::vector<QRect> joinedRuns(const std::vector<QRect> &runs);
// The tiles of `layer` holding any pixel, joined along each row of tiles and down columns of the
// same span (at most `limit` pieces; beyond that their bounding rectangle).
std::vector<QRect> coveredPieces(const QImage &layer, size_t limit);
// Whether nothing in the node's subtree moves now or has changed since the tree's change stamp
// `stamp` (Tree::changeStamp): a picture of it drawn at that stamp is still right.
bool subtreeSettledSince(const Node &node, uint64_t stamp);

// Paints a node's content through a transition effect (offset, scale about its anchor, blur,
// group opacity).
void paintWithEffect(const Node &node, const TransitionEffect &effect, PaintContext &ctx);

// Paints `paint` with group opacity `opacity` and a Gaussian blur of `blur` points. With `keep`,
// the layer is kept on `node` while it stays right (`paint` must then draw `node`'s subtree).
// What `paint` draws is `node`'s subtree (subtreeBounds), or with `wholeNode` the node's own drawing
// (ownDrawing); either is found only when a layer is made.
void paintFaded(const Node &node, double opacity, double blur, PaintContext &ctx,
                const std::function<void(PaintContext &)> &paint, bool keep = false, bool wholeNode = false);

}  // namespace kit
