/*
 * Declares the layout node kinds and the alignment helpers they share. Each kind answers a
 * Proposal in sizeThatFits by asking its children through ctx.sizeOf, then placeChildren offers
 * them again and puts each at a rectangle with ctx.place. guideX and guideY follow the
 * first-live-child chain through transparent wrappers to find a custom guide, and otherwise fall
 * back to defaultGuide. The sameProperties overrides static_cast the other spec, so they expect it
 * to be of the same kind.
 */
#pragma once

#include "Kit/Element.h"
#include "Kit/Node.h"

namespace kit {

// Alignment point of a laid-out child of `size`, honouring its custom guides.
double guideX(const Node &node, HAlign alignment, QSizeF size);
double guideY(const Node &node, VAlign alignment, QSizeF size);

// Layout of a node whose first live child (its content) decides its size, with every other child
// offered that size and placed over the content by `alignment`.
QSizeF sizeOfContent(Node &node, const Proposal &proposal, LayoutContext &ctx);
void placeOverContent(Node &node, QSizeF size, Alignment alignment, LayoutContext &ctx);

// A z stack offers every child the same proposal and takes the largest width and height among
// them. A linear stack hands out its main-axis length in this order: higher priority first,
// non-spacers before spacers, then the less flexible first. Each child gets an equal share of what
// is left, after reserving the minimums of the lower-priority children. Example: an HStack offered
// 100 with no spacing holds a text of ideal 60 and a spacer. The text is bounded, so it shares
// with no one, is offered 100 and takes 60; the spacer then gets the 40 that remains.
class StackSpec final : public Spec {
public:
    StackSpec(Axis axis, StackOptions options, Elements children);
    const char *kind() const override;
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    // A spacer looks up for this axis. For Axis::z it matches neither linear axis, so the spacer
    // stretches in both directions.
    std::optional<Axis> spacerAxis() const override { return axis; }
    Axis axis;
    // The spacing is added only between children whose spec is not an empty kind.
    StackOptions options;
};

class SpacerSpec final : public Spec {
public:
    explicit SpacerSpec(double minLength) : minLength(minLength) {}
    const char *kind() const override { return "Spacer"; }
    bool changesPainterState() const override { return false; }
    bool drawsNothing(const Node &) const override { return true; }
    bool sameProperties(const Spec &other) const override
    {
        return minLength == static_cast<const SpacerSpec &>(other).minLength;
    }
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    bool isSpacer() const override { return true; }
    // The spacer's length when nothing is offered, and its floor when an offer is smaller.
    double minLength;
};

// Each dimension that is set replaces the offer to the child and also the frame's own size; an
// unset dimension passes the offer through and takes the child's length.
class FrameSpec final : public Spec {
public:
    FrameSpec(Element child, std::optional<double> width, std::optional<double> height, Alignment alignment)
        : width(width), height(height), alignment(alignment)
    {
        children = {std::move(child)};
    }
    const char *kind() const override { return "Frame"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    void describe(const Node &node, QString &out) const override;
    std::optional<double> width, height;
    Alignment alignment;
};

// Example: with maxWidth 100 and an offer of 200, the child is offered 100; even if it takes 40,
// the frame is 100 wide. With only minWidth 50, a child taking 30 makes the frame 50. A non-finite
// result falls back to the child's length.
class FlexFrameSpec final : public Spec {
public:
    FlexFrameSpec(Element child, Element::Limits limits) : limits(limits) { children = {std::move(child)}; }
    const char *kind() const override { return "FlexFrame"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override;
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    Element::Limits limits;
};

class PaddingSpec final : public Spec {
public:
    // Example: an offer of 100 with edges 20 wide gives the child 80, floored at zero. A child
    // taking 60 makes the padding 80, and the child is placed at (leading, top).
    PaddingSpec(Element child, Edges edges) : edges(edges) { children = {std::move(child)}; }
    const char *kind() const override { return "Padding"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override { return edges == static_cast<const PaddingSpec &>(other).edges; }
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    Edges edges;
};

class FixedSizeSpec final : public Spec {
public:
    // Each flag drops the offer on that axis, so the child takes its ideal length there.
    FixedSizeSpec(Element child, bool h, bool v) : horizontal(h), vertical(v) { children = {std::move(child)}; }
    const char *kind() const override { return "FixedSize"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override
    {
        const auto &o = static_cast<const FixedSizeSpec &>(other);
        return horizontal == o.horizontal && vertical == o.vertical;
    }
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    bool horizontal, vertical;
};

// Content first, then the decoration; a background paints the decoration underneath.
class OverlaySpec final : public Spec {
public:
    OverlaySpec(Element content, Element decoration, Alignment alignment, bool background)
        : alignment(alignment), isBackground(background)
    {
        children = {std::move(content), std::move(decoration)};
    }
    const char *kind() const override { return isBackground ? "Background" : "Overlay"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &other) const override
    {
        const auto &o = static_cast<const OverlaySpec &>(other);
        return alignment == o.alignment && isBackground == o.isBackground;
    }
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    void paint(const Node &node, PaintContext &ctx) const override;
    std::vector<const Node *> hitOrder(const Node &node) const override;
    Alignment alignment;
    // When set, the content is painted after the decorations and is first in hit order.
    bool isBackground;
};

// Transparent, so guideX and guideY look through it to the child. The guide is given the child's
// size and returns the alignment point measured from the child's origin, but only for the
// alignment that matches.
class AlignmentGuideSpec final : public Spec {
public:
    AlignmentGuideSpec(Element child, std::optional<HAlign> h, std::optional<VAlign> v, std::function<double(QSizeF)> guide)
        : horizontal(h), vertical(v), guide(std::move(guide))
    {
        children = {std::move(child)};
    }
    const char *kind() const override { return "AlignmentGuide"; }
    bool changesPainterState() const override { return false; }
    // Guides are closures: they cannot be compared, so a new one always counts as a change.
    bool sameProperties(const Spec &) const override { return false; }
    bool isTransparent() const override { return true; }
    std::optional<double> alignmentGuide(HAlign alignment, QSizeF size) const override
    {
        return horizontal == alignment ? std::optional<double>(guide(size)) : std::nullopt;
    }
    std::optional<double> alignmentGuide(VAlign alignment, QSizeF size) const override
    {
        return vertical == alignment ? std::optional<double>(guide(size)) : std::nullopt;
    }
    std::optional<HAlign> horizontal;
    std::optional<VAlign> vertical;
    std::function<double(QSizeF)> guide;
};

// Takes the whole finite offer, or 10 on an axis that has no offer or an infinite one. Its content
// is built from the final size in placeChildren and reconciled there, within layout. Because
// sameProperties is always false, every update counts as a change.
class GeometryReaderSpec final : public Spec {
public:
    explicit GeometryReaderSpec(std::function<Element(QSizeF)> content) : content(std::move(content)) {}
    const char *kind() const override { return "GeometryReader"; }
    bool changesPainterState() const override { return false; }
    bool sameProperties(const Spec &) const override { return false; }
    bool reconcilesChildrenInLayout() const override { return true; }
    QSizeF sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &ctx) const override;
    void placeChildren(Node &node, QSizeF size, LayoutContext &ctx) const override;
    std::function<Element(QSizeF)> content;
};

}  // namespace kit
