/*
 * Declares the leaf specs for shapes, text, symbols, images and hand-drawn painters, each a kind
 * of LeafSpec that overrides the same set of Spec hooks: property comparison, applying to a node,
 * sizing against a proposal, painting, describing, and reporting where its ink lands. The
 * properties each spec is built from are public fields set by its constructor. The specs differ in
 * how they answer the inline hooks: Shape and Text report that painting leaves the painter state
 * untouched, Image and Painter report that it changes, and Symbol keeps the base class answer.
 */
#pragma once

#include "Kit/Element.h"
#include "Kit/Node.h"

namespace kit {

// A node without children that draws: a point hits it anywhere in its rectangle, unless its kind
// says otherwise (a shape hits inside its outline).
class LeafSpec : public Spec {
public:
    // Only ShapeSpec overrides this again; the other leaf kinds here keep this version.
    bool containsPoint(const Node &node, QPointF local) const override;
};

class ShapeSpec final : public LeafSpec {
public:
    // `stroke` is optional, so a shape can be filled without an outline.
    ShapeSpec(AnyShape shape, Paint paint, std::optional<StrokeStyle> stroke)
        : shape(std::move(shape)), fillPaint(std::move(paint)), stroke(stroke)
    {
    }
    const char *kind() const override { return "Shape"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    void describe(const Node &node, QString &out) const override;
    // Replaces the rectangle test inherited from LeafSpec with one that goes by the shape's
    // outline.
    bool containsPoint(const Node &node, QPointF local) const override;
    QRectF leafInk(const Node &node) const override;
    // Carries its own numbers in `data`, which are the parts of the outline that can animate.
    AnyShape shape;
    Paint fillPaint;
    std::optional<StrokeStyle> stroke;
};

class TextSpec final : public LeafSpec {
public:
    // Font and colour may be left unset; `multiline` defaults to false, so text keeps to one line
    // unless asked.
    TextSpec(QString text, std::optional<Font> font, std::optional<Color> color, bool multiline = false)
        : text(std::move(text)), font(font), color(color), multiline(multiline)
    {
    }
    const char *kind() const override { return "Text"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    void describe(const Node &node, QString &out) const override;
    // Overridden by Text and Symbol only among these leaves; Shape, Image and Painter keep the
    // Spec default.
    bool describeItem(const Node &node, DrawnItem &item) const override;
    QRectF leafInk(const Node &node) const override;
    // The line as drawn at the width layout gave it (with its ellipsis when truncated).
    QString shownText(const Node &node) const;
    QString text;
    std::optional<Font> font;
    std::optional<Color> color;
    bool multiline;  // wraps to its width (MultilineText) instead of keeping to one line
};

// Does not override changesPainterState, so its answer comes from Spec.
class SymbolSpec final : public LeafSpec {
public:
    SymbolSpec(QString name, double size, Weight weight, std::optional<Color> tint)
        : name(std::move(name)), size(size), weight(weight), tint(tint)
    {
    }
    const char *kind() const override { return "Symbol"; }
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    void describe(const Node &node, QString &out) const override;
    bool describeItem(const Node &node, DrawnItem &item) const override;
    QRectF leafInk(const Node &node) const override;
    // Takes the glyph name as a parameter instead of reading the `name` field, so a caller chooses
    // which glyph to draw.
    void paintGlyph(const Node &node, const QString &name, PaintContext &ctx) const;
    // The opacity of the tint on screen.
    double tintAlpha(const Node &node) const;
    QString name;
    double size;
    Weight weight;
    std::optional<Color> tint;
};

// Overrides neither leafInk nor containsPoint, so its ink and hit area come from the base classes.
class ImageSpec final : public LeafSpec {
public:
    ImageSpec(QImage image, ImageOptions options) : image(std::move(image)), options(options) {}
    const char *kind() const override { return "Image"; }
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    void describe(const Node &node, QString &out) const override;
    QImage image;
    ImageOptions options;
};

class PainterSpec final : public LeafSpec {
public:
    PainterSpec(AnyValue key, std::vector<double> values, PainterFn fn, std::optional<QSizeF> idealSize, PainterInk ink)
        : key(std::move(key)), values(std::move(values)), fn(std::move(fn)), idealSize(idealSize), ink(std::move(ink))
    {
    }
    const char *kind() const override { return "Painter"; }
    // Answers true whatever the node is.
    bool overlapsItself(const Node &) const override { return true; }  // what it draws may overlap
    bool sameProperties(const Spec &other) const override;
    void apply(Node &node, const Spec *previous, ReconcileContext &ctx) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    bool changesPainterState() const override { return true; }
    void describe(const Node &node, QString &out) const override;
    // Drawn by hand: it may draw anywhere, unless it says where.
    bool inkUnbounded() const override { return !ink; }
    QRectF leafInk(const Node &node) const override;
    // `key` and `values` are held apart from `fn`; a closure cannot be compared, but these can.
    AnyValue key;
    std::vector<double> values;
    PainterFn fn;
    // Optional: when empty, no preferred size is given.
    std::optional<QSizeF> idealSize;
    PainterInk ink;
};

}  // namespace kit
