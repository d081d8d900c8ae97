/*
 * Declares the effect modifiers, each wrapping one element (two for a mask): blur, shadow, scale,
 * rotation about the y axis, mask, alpha threshold and a kept picture. Each spec holds the
 * parameters it was built with. `apply` writes the animatable ones onto the node as properties,
 * and `paint` reads the node's current values, falling back to the spec's fields, before drawing
 * the children, often through an offscreen layer. `layering` tells that layer machinery whether a
 * layer is needed and how far past the content it reaches. `sameProperties` casts `other` to its
 * own class, so it expects a spec of the same kind.
 */
#pragma once

#include "Kit/Element.h"
#include "Kit/LayerLimits.h"
#include "Kit/Node.h"

#include <QTransform>

namespace kit {

// A modifier with an optional curve of its own for its animated properties.
template <typename Derived>
class OwnCurveSpec : public Spec {
public:
    // Copies the whole derived spec through the CRTP cast and sets only `own` on the copy; this
    // spec stays as it was.
    std::shared_ptr<Spec> withOwnAnimation(std::optional<Animation> animation) const override
    {
        auto copy = std::make_shared<Derived>(static_cast<const Derived &>(*this));
        copy->own = animation;
        return copy;
    }
    // Two levels: the outer one tells whether a curve was given at all, and the inner one holds
    // that value, which may itself be empty. `apply` passes it to each `setProp`.
    std::optional<std::optional<Animation>> own;
};

class BlurSpec final : public OwnCurveSpec<BlurSpec> {
public:
    // The radius may be negative; `apply` and `paint` clamp it to 0. It is layered only from
    // `smallestBlur` up, reaching 3·r past its content, so r = 4 reaches 12 points.
    BlurSpec(Element child, double radius) : radius(radius) { children = {std::move(child)}; }
    const char *kind() const override { return "Blur"; }
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    // Narrows the general answer above per node: true only while the current blur is at least
    // `smallestBlur`.
    bool changesPainterStateFor(const Node &node) const override;
    void describe(const Node &node, QString &out) const override;
    Layering layering(const Node &node) const override;
    double radius;
};

class ShadowSpec final : public OwnCurveSpec<ShadowSpec> {
public:
    ShadowSpec(Element child, Color color, double radius, double x, double y) : color(color), radius(radius), x(x), y(y)
    {
        children = {std::move(child)};
    }
    const char *kind() const override { return "Shadow"; }
    bool overlapsItself(const Node &) const override { return true; }  // the content over its shadow
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    void describe(const Node &node, QString &out) const override;
    Layering layering(const Node &node) const override;
    // Its alpha is the shadow's opacity, stored as `Prop::shadowOpacity`; x and y are the offset,
    // applied as the layer's shift.
    Color color;
    double radius, x, y;
};

// Scales about `anchor` in the node's own rectangle. With the centre of 100×50 and s = 2, (50,25)
// stays put and (0,0) maps to (-50,-25).
class ScaleSpec final : public OwnCurveSpec<ScaleSpec> {
public:
    ScaleSpec(Element child, double sx, double sy, UnitPoint anchor) : sx(sx), sy(sy), anchor(anchor)
    {
        children = {std::move(child)};
    }
    const char *kind() const override { return "Scale"; }
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    bool changesPainterStateFor(const Node &node) const override;
    void describe(const Node &node, QString &out) const override;
    QTransform contentTransform(const Node &node) const override;
    double sx, sy;
    UnitPoint anchor;
};

// A perspective at or below 1e-6 projects flat, and an angle within 0.01° of 90 (mod 180) paints
// nothing.
class Rotation3DSpec final : public OwnCurveSpec<Rotation3DSpec> {
public:
    Rotation3DSpec(Element child, double degrees, UnitPoint anchor, double perspective)
        : degrees(degrees), anchor(anchor), perspective(perspective)
    {
        children = {std::move(child)};
    }
    const char *kind() const override { return "Rotation3D"; }
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    void describe(const Node &node, QString &out) const override;
    QTransform contentTransform(const Node &node) const override;
    double degrees;
    UnitPoint anchor;
    double perspective;
};

// The content drawn only where the mask (laid out over it, aligned) has alpha.
class MaskSpec final : public Spec {
public:
    MaskSpec(Element content, Element mask, Alignment alignment) : alignment(alignment)
    {
        // The order matters: `paint` takes the first live child as the content and every other
        // child as the mask.
        children = {std::move(content), std::move(mask)};
    }
    const char *kind() const override { return "Mask"; }
    bool sameProperties(const Spec &other) const override { return alignment == static_cast<const MaskSpec &>(other).alignment; }
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    Layering layering(const Node &) const override { return {.layered = true}; }
    bool showsFirstChildOnly() const override { return true; }
    Alignment alignment;
};

class ThresholdSpec final : public Spec {
public:
    // The threshold has no curve of its own and sets no properties, so `min`, `max` and `color`
    // are read straight from the spec at each paint.
    ThresholdSpec(Element child, double min, double max, Color color) : min(min), max(max), color(color)
    {
        children = {std::move(child)};
    }
    const char *kind() const override { return "AlphaThreshold"; }
    bool sameProperties(const Spec &other) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    void describe(const Node &node, QString &out) const override;
    Layering layering(const Node &) const override { return {.layered = true, .outset = layerLimits::thresholdReach}; }
    double min, max;
    Color color;
};

// Draws its subtree into a kept layer once the subtree has held still for a frame, and shows that
// picture again for as long as nothing inside changes or moves; while something does (and while
// not `enabled`), the subtree is drawn as usual. For content that mostly rests while other parts of
// its window move.
class KeptSpec final : public Spec {
public:
    KeptSpec(Element child, bool enabled) : enabled(enabled) { children = {std::move(child)}; }
    const char *kind() const override { return "Kept"; }
    bool sameProperties(const Spec &other) const override;
    // When `enabled` is false, `apply` drops the node's layer cache at once rather than waiting
    // for the next paint.
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    // Drawn as usual until it has held still, then through its picture.
    Layering layering(const Node &node) const override;
    // Records whether the picture was shown at this tracked paint. `layering` compares this
    // against `heldStill` to mark all of the layer redrawn when the two differ.
    void noteTracked(const Node &node) const override;
    bool enabled;

private:
    // Returns false when it first sees the subtree and whenever the subtree changed after the
    // recorded stamp. It returns true only once the current instant is later than the one
    // recorded.
    bool heldStill(const Node &node) const;
};

}  // namespace kit
