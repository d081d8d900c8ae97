// Leaves drawn from glyphs: text (one line or several) and symbols, both switching their content
// through a content transition.
#include "Kit/Primitives.h"
#include "Kit/LeafSupport.h"

#include "Kit/DrawnItems.h"
#include "Kit/Modifiers.h"
#include "Kit/SymbolTable.h"
#include "Kit/SymbolWeight.h"
#include "Kit/Tree.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

using namespace leaf;

// ---- Text ---------------------------------------------------------------------------------------

namespace {
struct TextState {
    Font font;
    double idealWidth = 0;
    double minimumScale = 1;  // how far the font may shrink before the text is cut
    // Multi-line text: its limit and alignment from the environment.
    std::optional<int> lineLimit;
    TextAlignment alignment = TextAlignment::leading;
    // The line as last drawn, shaped, for the width it was laid out at, and the height of the
    // (possibly shrunk) font it was shaped in.
    double shapedWidth = -1;
    ShapedLine shaped;
    double shapedLineHeight = 0;
    // During a content transition: the previous text, shaped, and how it leaves.
    ShapedLine previous;
    double previousHeight = 0;
    QSizeF previousExtent;  // how far the previous text reaches from where it is drawn
    ContentTransition transition = ContentTransition::identity;
    // The last few sizes measured, by the width offered (-1 for none): layout asks again on every
    // frame that moves anything, and measuring means shaping the text. A new description or
    // environment makes a new state, so they never outlive what they measured.
    struct Measured {
        double offered = 0;
        QSizeF size;
    };
    std::array<Measured, 4> measured;
    int measuredCount = 0;
    int measuredNext = 0;

    const QSizeF *measuredAt(double offered) const
    {
        for (int i = 0; i < measuredCount; ++i)
            if (measured[size_t(i)].offered == offered)
                return &measured[size_t(i)].size;
        return nullptr;
    }
    QSizeF remember(double offered, QSizeF size)
    {
        measured[size_t(measuredNext)] = {offered, size};
        measuredNext = (measuredNext + 1) % int(measured.size());
        measuredCount = std::min(measuredCount + 1, int(measured.size()));
        return size;
    }
};

// The look of the leaving (old) or arriving content at progress p of a content transition.
struct ContentLook {
    double opacity = 1, dy = 0, scale = 1;
};

ContentLook contentLook(ContentTransition t, double p, bool leaving, double height)
{
    const double q = std::clamp(p, 0.0, 1.0);
    switch (t) {
    case ContentTransition::identity: return {leaving ? 0.0 : 1.0, 0, 1};
    case ContentTransition::opacity: return {leaving ? 1 - q : q, 0, 1};
    case ContentTransition::numericText:
        return leaving ? ContentLook{1 - q, -0.6 * height * q, 1} : ContentLook{q, 0.6 * height * (1 - q), 1};
    case ContentTransition::symbolReplace:
        return leaving ? ContentLook{1 - q, 0, 1 - 0.5 * q} : ContentLook{q, 0, 0.5 + 0.5 * q};
    }
    return {};
}

// Starts a content transition on `node` when its content changed in an animated change.
bool beginContentTransition(Node &node, const ReconcileContext &ctx)
{
    const ContentTransition t = ctx.env[env::contentTransition];
    const auto animation = ctx.animation();
    if (t == ContentTransition::identity || !animation)
        return false;
    node.jumpProp(Prop::content, 0);
    node.setPropWith(Prop::content, 1, animation, ctx.transaction.completion);
    return true;
}

// A multi-line text's lines shaped as one drawing: each line one line height below the last,
// centred lines placed in `width`.
ShapedLine shapeBlock(const TextBlock &block, const Font &font, TextAlignment alignment, double width)
{
    ShapedLine shaped;
    const double height = font.lineHeight();
    for (size_t i = 0; i < block.lines.size(); ++i) {
        const TextLine &line = block.lines[i];
        const double x = alignment == TextAlignment::center ? (width - line.width) / 2 : 0;
        for (ShapedLine::Piece &piece : shapeLine(line, font).pieces) {
            piece.origin += QPointF(x, double(i) * height);
            shaped.pieces.push_back(std::move(piece));
        }
    }
    return shaped;
}

// The font the text is drawn in at `width`: its own, or shrunk (no further than its minimum
// scale) so that the text fits.
Font fittedFont(const TextState &state, double width)
{
    if (state.minimumScale >= 1 || width >= state.idealWidth || state.idealWidth <= 0)
        return state.font;
    // Widths are rounded up to whole points, so aim a little under the offer.
    const double scale = std::max(state.minimumScale, std::max(0.0, width - 1) / state.idealWidth);
    return state.font.withSize(state.font.size() * scale);
}
}  // namespace

bool TextSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const TextSpec &>(other);
    return text == o.text && font == o.font && color == o.color && multiline == o.multiline;
}

void TextSpec::apply(Node &node, const Spec *previous, ReconcileContext &ctx) const
{
    const Font resolved = font ? *font : ctx.env[env::font];
    TextState next{resolved, textWidth(text, resolved), ctx.env[env::minimumScaleFactor]};
    if (multiline) {
        next.minimumScale = 1;
        next.lineLimit = ctx.env[env::lineLimit];
        next.alignment = ctx.env[env::multilineTextAlignment];
    }
    const auto *old = static_cast<const TextSpec *>(previous);
    if (old && old->text != text && node.state.has_value() && beginContentTransition(node, ctx)) {
        const auto &was = std::any_cast<const TextState &>(node.state);
        next.previous = was.shapedWidth >= 0 ? was.shaped : shapeLine(layoutLine(old->text, was.font), was.font);
        next.previousHeight = was.font.lineHeight();
        next.previousExtent = QSizeF(was.shapedWidth >= 0 ? was.shapedWidth : was.idealWidth,
                                     std::max(next.previousHeight, was.shapedLineHeight));
        next.transition = ctx.env[env::contentTransition];
    }
    node.state = std::move(next);
    applyColor(node, color ? *color : ctx.env[env::foreground], ctx);
}

QSizeF TextSpec::sizeThatFits(Node &node, const Proposal &proposal, LayoutContext &) const
{
    auto &state = std::any_cast<TextState &>(node.state);
    const double height = state.font.lineHeight();
    if (multiline) {
        const bool bounded = proposal.width && std::isfinite(*proposal.width);
        if (bounded && *proposal.width <= 0)
            return {0, height};
        const double width = bounded ? *proposal.width : -1;
        if (const QSizeF *size = state.measuredAt(width))
            return *size;
        return state.remember(width, measureText(text, state.font, width, state.lineLimit));
    }
    if (proposal.width && *proposal.width <= 0)
        return {0, height};  // not even an ellipsis fits
    if (proposal.width && std::isfinite(*proposal.width) && *proposal.width < state.idealWidth) {
        const double width = *proposal.width;
        if (const QSizeF *size = state.measuredAt(width))
            return *size;
        const TextLine line = layoutLine(text, fittedFont(state, width), std::max(0.0, width));
        return state.remember(width, {std::ceil(line.width - 1e-9), height});
    }
    return {state.idealWidth, height};
}

void TextSpec::paint(const Node &node, PaintContext &ctx) const
{
    auto &state = std::any_cast<TextState &>(node.state);
    // Truncation follows where layout put the text, not the width on screen mid-animation.
    const double width = node.targetFrame().width();
    if (state.shapedWidth != width && multiline) {
        const TextBlock block = layoutText(text, state.font, width + 1e-6, state.lineLimit);
        state.shaped = shapeBlock(block, state.font, state.alignment, width);
        state.shapedWidth = width;
        state.shapedLineHeight = block.height;
    } else if (state.shapedWidth != width) {
        const Font drawn = fittedFont(state, width);
        state.shaped = shapeLine(layoutLine(text, drawn, width + 1e-6), drawn);
        state.shapedWidth = width;
        state.shapedLineHeight = drawn.lineHeight();
    }
    ctx.painter.setPen(presentedColor(node).toQColor());
    const double top = (node.size().height() - state.shapedLineHeight) / 2;
    const double p = node.value(Prop::content, 1);
    if (p >= 1 || state.transition == ContentTransition::identity) {
        drawShaped(ctx.painter, state.shaped, QPointF(0, top));
        return;
    }
    const double base = ctx.painter.opacity();
    for (bool leaving : {true, false}) {
        const ContentLook look = contentLook(state.transition, p, leaving, state.font.lineHeight());
        if (look.opacity <= 0.001)
            continue;
        ctx.painter.setOpacity(base * look.opacity);
        drawShaped(ctx.painter, leaving ? state.previous : state.shaped,
                   QPointF(0, (leaving ? (node.size().height() - state.previousHeight) / 2 : top) + look.dy));
    }
    ctx.painter.setOpacity(base);
}

QRectF TextSpec::leafInk(const Node &node) const
{
    if (drawsNothing(node))
        return {};
    const QSizeF size = node.size();
    QRectF ink(QPointF(0, 0), size);
    double lineHeight = size.height();
    if (const auto *state = std::any_cast<TextState>(&node.state)) {
        // The text is drawn as layout shaped it, at the width layout gave it, centred on the height
        // on screen: while its frame animates, the text may reach far past the frame on screen.
        const QSizeF laid = node.targetFrame().size();
        lineHeight = std::max(state->font.lineHeight(), laid.height());
        ink |= QRectF(0, (size.height() - lineHeight) / 2, laid.width(), lineHeight);
        // A text switching its content draws the old one too, a part of a line up or down.
        if (node.value(Prop::content, 1) < 1 && state->transition != ContentTransition::identity) {
            const double rise = 0.6 * std::max(state->font.lineHeight(), state->previousHeight);
            const QSizeF was = state->previousExtent;
            ink |= QRectF(0, (size.height() - state->previousHeight) / 2, was.width(), was.height());
            ink.adjust(0, -rise, 0, rise);
        }
    }
    // Glyph overhangs grow with the line.
    const double margin = 2 + 0.25 * std::min(lineHeight, 60.0);
    return ink.adjusted(-margin, -margin, margin, margin);
}

bool TextSpec::describeItem(const Node &node, DrawnItem &item) const
{
    item.kind = DrawnItem::Kind::text;
    item.text = shownText(node);
    return true;
}

QString TextSpec::shownText(const Node &node) const
{
    const auto *state = std::any_cast<TextState>(&node.state);
    if (!state)
        return text;
    if (multiline)
        return layoutText(text, state->font, node.targetFrame().width() + 1e-6, state->lineLimit).shown;
    return layoutLine(text, state->font, node.targetFrame().width() + 1e-6).shown;
}

void TextSpec::describe(const Node &node, QString &out) const
{
    const auto &state = std::any_cast<const TextState &>(node.state);
    out += QStringLiteral(" \"") + text + QStringLiteral("\" ") + state.font.describe();
    if (multiline) {
        out += QStringLiteral(" multiline");
        if (state.lineLimit)
            out += QStringLiteral(" lineLimit=") + QString::number(*state.lineLimit);
        if (state.alignment == TextAlignment::center)
            out += QStringLiteral(" centred");
    }
    const Color c = presentedColor(node);
    if (c.a != 1)
        out += QStringLiteral(" alpha=") + num(c.a);
}

Element Text(const QString &text) { return make<TextSpec>(text, std::nullopt, std::nullopt); }
Element Text(const QString &text, const Font &font, std::optional<Color> color) { return make<TextSpec>(text, font, color); }
Element MultilineText(const QString &text) { return make<TextSpec>(text, std::nullopt, std::nullopt, true); }
Element MultilineText(const QString &text, const Font &font, std::optional<Color> color)
{
    return make<TextSpec>(text, font, color, true);
}

// ---- Symbols ------------------------------------------------------------------------------------

bool SymbolSpec::sameProperties(const Spec &other) const
{
    const auto &o = static_cast<const SymbolSpec &>(other);
    return name == o.name && size == o.size && weight == o.weight && tint == o.tint;
}

namespace {
struct SymbolState {
    QString previous;
    ContentTransition transition = ContentTransition::identity;
};
}  // namespace

void SymbolSpec::apply(Node &node, const Spec *previous, ReconcileContext &ctx) const
{
    applyColor(node, tint ? *tint : ctx.env[env::foreground], ctx);
    const auto *old = static_cast<const SymbolSpec *>(previous);
    if (old && old->name != name && beginContentTransition(node, ctx))
        node.state = SymbolState{old->name, ctx.env[env::contentTransition]};
}

QSizeF SymbolSpec::sizeThatFits(Node &, const Proposal &, LayoutContext &) const { return {size, size}; }

void SymbolSpec::paint(const Node &node, PaintContext &ctx) const
{
    const double p = node.value(Prop::content, 1);
    const auto *state = std::any_cast<SymbolState>(&node.state);
    if (p < 1 && state && state->transition != ContentTransition::identity) {
        // The old symbol leaves while the new one arrives, each about the centre.
        const double base = ctx.painter.opacity();
        const QPointF centre(node.size().width() / 2, node.size().height() / 2);
        for (bool leaving : {true, false}) {
            const ContentLook look = contentLook(state->transition, p, leaving, node.size().height());
            if (look.opacity <= 0.001)
                continue;
            ctx.painter.save();
            ctx.painter.setOpacity(base * look.opacity);
            ctx.painter.translate(centre + QPointF(0, look.dy));
            ctx.painter.scale(look.scale, look.scale);
            ctx.painter.translate(-centre);
            paintGlyph(node, leaving ? state->previous : name, ctx);
            ctx.painter.restore();
        }
        return;
    }
    paintGlyph(node, name, ctx);
}

double SymbolSpec::tintAlpha(const Node &node) const { return presentedColor(node).a; }

void SymbolSpec::paintGlyph(const Node &node, const QString &name, PaintContext &ctx) const
{
    const QSizeF box = node.size();
    const double side = std::min(box.width(), box.height());
    const QPointF origin((box.width() - side) / 2, (box.height() - side) / 2);
    const Color tint = presentedColor(node);
    const QColor color = tint.toQColor();
    QPainter &painter = ctx.painter;
    const QTransform world = painter.worldTransform();
    const double s = world.m11();
    if (world.type() <= QTransform::TxScale && s > 0 && qFuzzyCompare(s, world.m22()) && side * s <= 256) {
        // The picture is opaque; a translucent tint fades it as a whole, so where the grown
        // outline overlaps the glyph there is no brighter rim.
        const QImage &image = symbolImage(name, side * s, weight, color);
        const QPointF at = world.map(origin) - QPointF(symbolImagePadding, symbolImagePadding);
        painter.save();
        painter.resetTransform();
        painter.setOpacity(painter.opacity() * std::clamp(tint.a, 0.0, 1.0));
        painter.drawImage(wholeDevicePixel(at), image);
        painter.restore();
        return;
    }
    const double scale = std::sqrt(std::abs(world.determinant()));
    const double extra = symbolEmboldening(name, side * scale, weight) / std::max(scale, 1e-6);
    painter.save();
    painter.translate(origin);
    painter.fillPath(emboldenedOutline(symbolOutline(name, side), extra), color);
    painter.restore();
}

void SymbolSpec::describe(const Node &, QString &out) const
{
    out += QStringLiteral(" \"") + name + u'"';
    if (!hasSymbol(name))
        out += QStringLiteral(" missing");
}

namespace {

// A leaf switching its content (a cross-fade, a roll of digits, a symbol's replacement) may draw
// the old or the new content a height away from its rectangle.
double switchingReach(const Node &node) { return node.value(Prop::content, 1) < 1 ? node.size().height() : 0; }

}  // namespace

QRectF SymbolSpec::leafInk(const Node &node) const
{
    if (drawsNothing(node))
        return {};
    const QRectF rect(QPointF(0, 0), node.size());
    // A symbol's outline reaches past its square, and its bounce and weight grow it.
    const double margin = 2 + 0.3 * std::min(rect.width(), rect.height());
    const double switching = switchingReach(node);
    return rect.adjusted(-margin, -margin - switching, margin, margin + switching);
}

bool SymbolSpec::describeItem(const Node &node, DrawnItem &item) const
{
    item.kind = DrawnItem::Kind::symbol;
    item.text = name;
    item.tintAlpha = tintAlpha(node);
    return true;
}

Element Symbol(const QString &name, double size, Weight weight, std::optional<Color> tint)
{
    return make<SymbolSpec>(name, size, weight, tint);
}

}  // namespace kit
