#include "Kit/Font.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <tuple>

namespace kit {

struct FontFace {
    // Qt sizes a font in whole pixels, so a fractional size is shaped and measured `shaping` times
    // larger (a whole number of pixels) and every figure divided back down; glyphs are drawn from
    // a raw font at the true size. Sizes are kept in 1/64 point, so `shaping` is a power of two
    // up to 64 and the division is exact.
    FontFace(const QFont &font, double shaping);

    QFont font;  // at `shaping` times the size, for a 72-dpi device, where one point is one pixel
    double shaping = 1;
    QFontMetricsF metrics;  // of `font`, in its own (enlarged) units
    double ascent = 0, descent = 0, leading = 0;  // at the true size, as are the two below
    // The widest digit and the ellipsis, measured when first asked for: a face is often made for
    // its metrics alone, and shaping eleven strings costs more than loading it.
    double digitCell() const;
    double ellipsis() const;
    double advance(const QString &text) const { return metrics.horizontalAdvance(text) / shaping; }
    // Whether the face itself has a glyph for `c` (else a fallback font draws it).
    bool covers(char32_t c) const;
    double advance(QChar c) const { return metrics.horizontalAdvance(c) / shaping; }
    // A glyph run that shaping produced, moved to the true size: its raw font (the face itself
    // or a fallback for characters the face lacks) at 1/shaping of its size, its positions scaled.
    QGlyphRun drawnAtSize(QGlyphRun run) const;
    // Lets go of Qt's font (`font` and `metrics` start anew, unloaded); the figures above stay.
    void release(const QFont &fresh);

private:
    mutable std::optional<double> digitCell_, ellipsis_;
    mutable std::optional<QRawFont> raw_;  // the face itself, for `covers`
    // Raw fonts shaping produced, each with its clone at the true size, so the painter's glyph
    // cache of a clone is used again by every line drawn in it.
    mutable std::vector<std::pair<QRawFont, QRawFont>> drawnFonts_;
};

namespace {

constexpr auto kFamily = "Inter";

int qtWeight(Weight weight)
{
    switch (weight) {
    case Weight::light: return QFont::Light;
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

// Qt sizes a font by the logical DPI of the device it measures or paints on. A 72-dpi image makes
// Qt's points equal Kit's points; painting applies the same correction for the painter's device.
const QPaintDevice &pointDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);  // 72 dpi
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QFont makeQFont(double size, Weight weight, int logicalDpi)
{
    QFont font(QString::fromLatin1(kFamily));
    font.setPointSizeF(size * 72.0 / logicalDpi);
    font.setWeight(QFont::Weight(qtWeight(weight)));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferMatch));
    // Unhinted advances scale linearly, so a width measured once holds at every render scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Keyed by size in 1/64 point so that equal sizes written differently share one face. Faces live
// as long as the process: a Font keeps the address of its own.
std::map<std::pair<long, int>, std::unique_ptr<FontFace>> &faceCache()
{
    static std::map<std::pair<long, int>, std::unique_ptr<FontFace>> faces;
    return faces;
}

// The Qt font of a face: at `shaping` times its size (see FontFace).
QFont shapingFont(long sixtyFourths, long shaping, Weight weight)
{
    return makeQFont(double(sixtyFourths * shaping / 64), weight, 72);
}

const FontFace *faceFor(double size, Weight weight)
{
    auto &faces = faceCache();
    const long sixtyFourths = std::max(1L, std::lround(size * 64.0));
    const auto key = std::make_pair(sixtyFourths, int(weight));
    auto it = faces.find(key);
    if (it != faces.end())
        return it->second.get();
    const long shaping = 64 / std::gcd(sixtyFourths, 64L);
    auto face = std::make_unique<FontFace>(shapingFont(sixtyFourths, shaping, weight), double(shaping));
    return faces.emplace(key, std::move(face)).first->second.get();
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Characters the system face lacks come from a fallback font. In a semibold line they are shaped
// at bold weight, in runs of their own, so that the fallback (a CJK face) uses its bold face where
// it has one instead of its regular one beside the semibold letters. This is the face they are
// shaped with, or null where the weight needs none: a bold request already gets bold fallbacks,
// and lighter ones are nearer to a fallback's regular face.
const FontFace *fallbackFace(double size, Weight weight)
{
    return weight == Weight::semibold ? faceFor(size, Weight::bold) : nullptr;
}

// Whether a character decides which face a run is shaped with: spaces, punctuation and marks go
// with the run they are in.
bool isNeutral(char32_t c)
{
    const QChar::Category k = QChar::category(c);
    return QChar::isSpace(c) || (k >= QChar::Mark_NonSpacing && k <= QChar::Mark_Enclosing) ||
           (k >= QChar::Punctuation_Connector && k <= QChar::Punctuation_Other) || k == QChar::Other_Format;
}

// Whether a semibold line needs runs of its own for missing characters: only where it has
// characters beyond the face's Latin core, and none that run right to left (runs are placed left
// to right, so such a line stays one run, which Qt orders as a whole).
bool wantsFallbackRuns(QStringView text)
{
    bool beyondLatin = false;
    for (QChar c : text) {
        if (c.unicode() <= 0x2FF)
            continue;
        beyondLatin = true;
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI)
            return false;
    }
    return beyondLatin;
}

// Whether a run of a line split so (see above) holds characters the face lacks: runs are split
// where that changes, so its first character that decides it tells.
bool lacksFirst(QStringView run, const FontFace &face)
{
    for (qsizetype i = 0; i < run.size(); ++i) {
        char32_t c = run[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < run.size() && run[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(run[i], run[i + 1]);
        if (!isNeutral(c))
            return c > 0x2FF && !face.covers(c);
    }
    return false;
}

TextLine layoutRuns(QStringView text, const FontFace &face, bool monoDigits, const FontFace *boldFace = nullptr)
{
    TextLine line;
    double x = 0;
    auto pushPlain = [&](QStringView part, bool bold) {
        if (part.isEmpty())
            return;
        const double w = (bold ? *boldFace : face).advance(part.toString());
        line.runs.push_back({part.toString(), x, w, false});
        x += w;
    };
    // Text in the face's own scripts is one run; characters it lacks go into runs of their own
    // when they are to be shaped bold.
    if (boldFace && !wantsFallbackRuns(text))
        boldFace = nullptr;
    auto pushText = [&](QStringView part) {
        if (!boldFace) {
            pushPlain(part, false);
            return;
        }
        // Spaces and punctuation between the face's own letters and missing ones stay with the
        // face's run, which draws them.
        qsizetype start = 0, decidedEnd = 0;
        bool missing = false, decided = false;
        for (qsizetype i = 0; i < part.size();) {
            char32_t c = part[i].unicode();
            qsizetype n = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < part.size() && part[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(part[i], part[i + 1]);
                n = 2;
            }
            if (!isNeutral(c)) {
                const bool lacks = c > 0x2FF && !face.covers(c);
                if (decided && lacks != missing) {
                    const qsizetype cut = missing ? decidedEnd : i;
                    pushPlain(part.mid(start, cut - start), missing);
                    start = cut;
                }
                missing = lacks;
                decided = true;
                decidedEnd = i + n;
            }
            i += n;
        }
        if (missing && decidedEnd < part.size()) {
            pushPlain(part.mid(start, decidedEnd - start), true);
            start = decidedEnd;
            missing = false;
        }
        pushPlain(part.mid(start), missing);
    };
    if (!monoDigits) {
        pushText(text);
    } else {
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isDigit(text[i]))
                continue;
            pushText(text.mid(start, i - start));
            line.runs.push_back({QString(text[i]), x, face.digitCell(), true});
            x += face.digitCell();
            start = i + 1;
        }
        pushText(text.mid(start));
    }
    line.width = x;
    line.shown = text.toString();
    return line;
}

}  // namespace

FontFace::FontFace(const QFont &qfont, double scale)
    : font(qfont), shaping(scale), metrics(qfont, &pointDevice()), ascent(metrics.ascent() / scale),
      descent(metrics.descent() / scale), leading(metrics.leading() / scale)
{
}

double FontFace::digitCell() const
{
    if (!digitCell_) {
        double widest = 0;
        for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
            widest = std::max(widest, advance(digit));
        digitCell_ = widest;
    }
    return *digitCell_;
}

double FontFace::ellipsis() const
{
    if (!ellipsis_)
        ellipsis_ = advance(QStringLiteral("\u2026"));
    return *ellipsis_;
}

void FontFace::release(const QFont &fresh)
{
    font = fresh;
    metrics = QFontMetricsF(fresh, &pointDevice());
    raw_.reset();
    drawnFonts_.clear();
}

bool FontFace::covers(char32_t c) const
{
    if (!raw_)
        raw_ = QRawFont::fromFont(font);
    return raw_->supportsCharacter(c);
}

QGlyphRun FontFace::drawnAtSize(QGlyphRun run) const
{
    if (shaping == 1)
        return run;
    const QRawFont shaped = run.rawFont();
    auto it = std::find_if(drawnFonts_.begin(), drawnFonts_.end(), [&](const auto &p) { return p.first == shaped; });
    if (it == drawnFonts_.end()) {
        QRawFont drawn = shaped;
        drawn.setPixelSize(shaped.pixelSize() / shaping);
        if (!drawn.isValid())
            drawn = shaped;  // a face that cannot be resized (a bitmap fallback) still draws
        it = drawnFonts_.insert(drawnFonts_.end(), {shaped, drawn});
    }
    QList<QPointF> positions = run.positions();
    for (QPointF &p : positions)
        p /= shaping;
    run.setRawFont(it->second);
    run.setPositions(positions);
    const QRectF bounds = run.boundingRect();
    run.setBoundingRect(QRectF(bounds.topLeft() / shaping, bounds.size() / shaping));
    return run;
}

void releaseFontFaces()
{
    for (auto &[key, face] : faceCache())
        face->release(shapingFont(key.first, long(face->shaping), Weight(key.second)));
    // Qt keeps every font it has loaded in a cache of the thread's, used or not, and lets it go
    // only at exit or past several megabytes. Dropping the cache frees the fonts that no QFont,
    // glyph run or metrics still holds; a QFont resolved in the dropped cache notices and loads
    // its font again when it is next used.
    QFont::cleanup();
}

const FontFace &Font::face() const
{
    if (!face_)
        face_ = faceFor(size_, weight_);
    return *face_;
}

Font Font::system(double size, Weight weight)
{
    Q_ASSERT(size > 0);
    Font font;
    font.size_ = size;
    font.weight_ = weight;
    return font;
}

Font Font::monospacedDigits() const { return withDigits(true); }

QFont Font::qfont() const { return makeQFont(size_, weight_, 72); }

double Font::ascent() const { return face().ascent; }
double Font::descent() const { return face().descent; }
double Font::leading() const { return face().leading; }
double Font::lineHeight() const { return std::ceil(ascent() + descent() + leading()); }
double Font::digitCell() const { return face().digitCell(); }

double Font::advance(QStringView text) const
{
    return layoutRuns(text, face(), monoDigits_, fallbackFace(size_, weight_)).width;
}

QString Font::describe() const
{
    static const char *names[] = {"light", "regular", "medium", "semibold", "bold"};
    QString out = QStringLiteral("Inter %1 %2").arg(size_).arg(QString::fromLatin1(names[int(weight_)]));
    if (monoDigits_)
        out += QStringLiteral(" mono");
    return out;
}

double textWidth(QStringView text, const Font &font) { return std::ceil(font.advance(text) - 1e-9); }

double lineHeight(const Font &font) { return font.lineHeight(); }

TextLine layoutLine(const QString &text, const Font &font, double maxWidth)
{
    const FontFace &face = *faceFor(font.size(), font.weight());
    const FontFace *bold = fallbackFace(font.size(), font.weight());
    TextLine full = layoutRuns(text, face, font.hasMonospacedDigits(), bold);
    if (maxWidth < 0 || full.width <= maxWidth + 1e-6)
        return full;

    // Candidate cut points are grapheme boundaries; the longest prefix that fits with the
    // ellipsis wins. Widths grow with the prefix, so a binary search finds it.
    std::vector<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype pos = finder.toNextBoundary(); pos > 0 && pos < text.size(); pos = finder.toNextBoundary())
        cuts.push_back(pos);
    auto prefix = [&](qsizetype n) {
        QStringView view = QStringView(text).left(n);
        while (!view.isEmpty() && view.back().isSpace())
            view.chop(1);
        return view;
    };
    auto fits = [&](qsizetype n) {
        return layoutRuns(prefix(n), face, font.hasMonospacedDigits(), bold).width + face.ellipsis() <= maxWidth + 1e-6;
    };
    qsizetype lo = 0, hi = qsizetype(cuts.size());  // cuts[0..lo) fit
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (fits(cuts[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0 && face.ellipsis() > maxWidth + 1e-6)
        return TextLine{{}, 0, true, QString()};
    const qsizetype n = lo == 0 ? 0 : cuts[lo - 1];
    TextLine line = layoutRuns(prefix(n), face, font.hasMonospacedDigits(), bold);
    const QString ellipsis = QStringLiteral("\u2026");
    if (text.isRightToLeft()) {
        // A right-to-left line ends at its left: the ellipsis goes there, before what is kept.
        for (TextRun &run : line.runs)
            run.x += face.ellipsis();
        line.runs.insert(line.runs.begin(), {ellipsis, 0, face.ellipsis(), false});
    } else {
        line.runs.push_back({ellipsis, line.width, face.ellipsis(), false});
    }
    line.width += face.ellipsis();
    line.shown += ellipsis;
    line.truncated = true;
    return line;
}

ShapedLine shapeLine(const TextLine &line, const Font &font)
{
    ShapedLine shaped;
    const FontFace &own = *faceFor(font.size(), font.weight());
    const double baseline = own.ascent;
    const FontFace *bold = fallbackFace(font.size(), font.weight());
    if (bold && !wantsFallbackRuns(line.shown))
        bold = nullptr;
    for (const TextRun &run : line.runs) {
        const FontFace &face = bold && !run.digitCell && lacksFirst(run.text, own) ? *bold : own;
        QTextLayout layout(run.text, face.font, const_cast<QPaintDevice *>(&pointDevice()));
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        layout.endLayout();
        if (!textLine.isValid())
            continue;
        double x = run.x;
        if (run.digitCell)
            x += (run.width - textLine.naturalTextWidth() / face.shaping) / 2.0;
        // Glyph positions are relative to the layout's origin, with the baseline at the ascent.
        const QPointF origin(x, baseline - textLine.ascent() / face.shaping);
        for (const QGlyphRun &glyphs : layout.glyphRuns())
            shaped.pieces.push_back({origin, face.drawnAtSize(glyphs)});
    }
    return shaped;
}

namespace {

// A glyph's outline at its raw font's size, kept from the first time it was asked for. Qt loads
// an outline through the FreeType face that every size of a font file shares, and what it hands
// out moves by a little with whatever that face last rasterised: text turned in perspective
// (which Qt fills as outlines) would come out a few levels otherwise from one paint to the next
// where nothing about it changed, and a repaint of part of it would not match a whole render.
const QPainterPath &glyphOutline(const QRawFont &font, quint32 glyph)
{
    struct Key {
        QString family, style;
        double pixelSize;
        int weight;
        quint32 glyph;
        bool operator<(const Key &o) const
        {
            return std::tie(family, style, pixelSize, weight, glyph)
                < std::tie(o.family, o.style, o.pixelSize, o.weight, o.glyph);
        }
    };
    static std::map<Key, QPainterPath> outlines;
    const Key key{font.familyName(), font.styleName(), font.pixelSize(), font.weight(), glyph};
    auto it = outlines.find(key);
    if (it == outlines.end()) {
        // Turned text of a few sizes stays far below this; past it they are all got again.
        if (outlines.size() >= 4096)
            outlines.clear();
        it = outlines.emplace(key, font.pathForGlyph(glyph)).first;
    }
    return it->second;
}

}  // namespace

void drawShaped(QPainter &painter, const ShapedLine &shaped, QPointF topLeft)
{
    const QTransform world = painter.worldTransform();
    if (world.type() == QTransform::TxProject) {
        // Filled from kept outlines, as Qt fills any text it cannot draw from its glyph pictures.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const ShapedLine::Piece &piece : shaped.pieces) {
            const QRawFont font = piece.glyphs.rawFont();
            const QList<quint32> glyphs = piece.glyphs.glyphIndexes();
            const QList<QPointF> positions = piece.glyphs.positions();
            QPainterPath outlines;
            bool drawable = true;
            for (qsizetype i = 0; drawable && i < glyphs.size() && i < positions.size(); ++i) {
                const QPainterPath &outline = glyphOutline(font, glyphs[i]);
                // A glyph with ink but no outline (a colour or bitmap face) is left to Qt.
                drawable = !outline.isEmpty() || font.boundingRect(glyphs[i]).isEmpty();
                outlines.addPath(outline.translated(topLeft + piece.origin + positions[i]));
            }
            if (drawable)
                path.addPath(outlines);
            else
                painter.drawGlyphRun(topLeft + piece.origin, piece.glyphs);
        }
        // Qt fills such text antialiased whatever the painter says.
        const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
        if (!smooth)
            painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, painter.pen().brush());
        if (!smooth)
            painter.setRenderHint(QPainter::Antialiasing, false);
        return;
    }
    const double scale = world.m11();
    // Glyphs are rasterised once per scale they are drawn at, so under a scale that moves (a page
    // growing into place) every frame would rasterise the text anew. Text under a scale between
    // whole 1/32 steps is drawn at the nearest step (its glyphs at most 1.6 % off in size, too
    // little to see), each glyph still placed where the true scale puts it.
    const double step = std::round(scale * 32) / 32;
    if (world.type() != QTransform::TxScale || world.m22() != scale || step == scale || step <= 0) {
        for (const ShapedLine::Piece &piece : shaped.pieces)
            painter.drawGlyphRun(topLeft + piece.origin, piece.glyphs);
        return;
    }
    painter.save();
    painter.setWorldTransform(QTransform(step, 0, 0, step, world.dx(), world.dy()));
    const double stretch = scale / step;
    for (const ShapedLine::Piece &piece : shaped.pieces) {
        QGlyphRun run = piece.glyphs;
        QList<QPointF> positions = run.positions();
        for (QPointF &p : positions)
            p *= stretch;
        run.setPositions(positions);
        painter.drawGlyphRun((topLeft + piece.origin) * stretch, run);
    }
    painter.restore();
}

void drawLine(QPainter &painter, const TextLine &line, const Font &font, QPointF topLeft)
{
    if (!line.runs.empty())
        drawShaped(painter, shapeLine(line, font), topLeft);
}

}  // namespace kit
