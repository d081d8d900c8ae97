#include "Kit/SymbolTable.h"

#include <QFont>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRawFont>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace kit {

namespace {

// Names of the design → Material Design Icons code points (the names in the comments are the
// font's own). Chosen by look, not by name: the closest glyph of the same meaning and weight.
const std::map<QString, char32_t> &glyphTable()
{
    static const std::map<QString, char32_t> table = {
        {QStringLiteral("play.fill"), 0xF40A},             // play
        {QStringLiteral("pause.fill"), 0xF3E4},            // pause
        {QStringLiteral("forward.fill"), 0xF211},          // fast-forward
        {QStringLiteral("backward.fill"), 0xF45F},         // rewind
        {QStringLiteral("goforward"), 0xF467},             // rotate-right
        {QStringLiteral("goforward.15"), 0xF467},          // rotate-right
        {QStringLiteral("gobackward"), 0xF465},            // rotate-left
        {QStringLiteral("gobackward.15"), 0xF465},         // rotate-left
        {QStringLiteral("arrow.clockwise"), 0xF450},       // refresh
        {QStringLiteral("arrow.counterclockwise"), 0xF459},  // replay
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xF06A},  // autorenew
        {QStringLiteral("arrow.left.arrow.right"), 0xF4E1},  // swap-horizontal
        {QStringLiteral("arrow.down"), 0xF045},
        {QStringLiteral("arrow.up"), 0xF05D},
        {QStringLiteral("arrow.right"), 0xF054},
        {QStringLiteral("arrow.down.circle"), 0xF048},     // arrow-down-bold-circle-outline
        {QStringLiteral("arrow.down.circle.fill"), 0xF047},  // arrow-down-bold-circle
        {QStringLiteral("bell.fill"), 0xF09A},
        {QStringLiteral("bolt.fill"), 0xF241},             // flash
        {QStringLiteral("calendar"), 0xF0ED},
        {QStringLiteral("checkmark"), 0xF12C},             // check
        {QStringLiteral("checkmark.circle.fill"), 0xF5E0},  // check-circle
        {QStringLiteral("chevron.left"), 0xF141},
        {QStringLiteral("chevron.right"), 0xF142},
        {QStringLiteral("circle"), 0xF43D},                // radiobox-blank
        {QStringLiteral("cpu"), 0xF61A},                   // chip
        {QStringLiteral("cursorarrow"), 0xF1B4},           // cursor-default
        {QStringLiteral("cursorarrow.click"), 0xF1B7},     // cursor-pointer
        {QStringLiteral("cursorarrow.click.2"), 0xF1B7},   // cursor-pointer
        {QStringLiteral("cursorarrow.motionlines"), 0xF1B4},  // cursor-default (a pointer, not the move cursor)
        {QStringLiteral("contextualmenu.and.cursorarrow"), 0xF35C},  // menu
        {QStringLiteral("drop.fill"), 0xF58C},             // water
        {QStringLiteral("gauge.with.dots.needle.50percent"), 0xF29A},  // gauge
        {QStringLiteral("gauge.with.dots.needle.67percent"), 0xF4C5},  // speedometer
        {QStringLiteral("gearshape.fill"), 0xF493},        // settings
        {QStringLiteral("headphones"), 0xF2CB},
        {QStringLiteral("airpodsmax"), 0xF2CB},            // headphones
        {QStringLiteral("airplayaudio"), 0xF118},          // cast
        {QStringLiteral("macbook"), 0xF322},               // laptop
        {QStringLiteral("desktopcomputer"), 0xF379},       // monitor
        {QStringLiteral("display"), 0xF379},
        {QStringLiteral("beats.headphones"), 0xF2CB},      // headphones
        {QStringLiteral("heart"), 0xF2D5},                 // heart-outline
        {QStringLiteral("heart.fill"), 0xF2D1},            // heart
        {QStringLiteral("hifispeaker.fill"), 0xF4C3},      // speaker
        {QStringLiteral("homepod.fill"), 0xF4C3},
        {QStringLiteral("homepodmini.fill"), 0xF4C3},
        {QStringLiteral("keyboard"), 0xF30C},
        {QStringLiteral("laptopcomputer"), 0xF322},        // laptop
        {QStringLiteral("lock.fill"), 0xF33E},
        {QStringLiteral("lock.open.fill"), 0xF33F},
        {QStringLiteral("magnifyingglass"), 0xF349},       // magnify
        {QStringLiteral("music.note"), 0xF387},
        {QStringLiteral("navigation"), 0xF390},
        {QStringLiteral("power"), 0xF425},                 // power
        {QStringLiteral("puzzlepiece.extension.fill"), 0xF431},  // puzzle
        {QStringLiteral("repeat"), 0xF456},
        {QStringLiteral("repeat.1"), 0xF458},              // repeat-once
        {QStringLiteral("shuffle"), 0xF49F},               // shuffle-variant
        {QStringLiteral("slider.horizontal.3"), 0xF62E},   // tune
        {QStringLiteral("sparkles"), 0xF068},              // auto-fix (a wand among sparkles)
        {QStringLiteral("stopwatch"), 0xF51B},             // timer (drawn as a stopwatch)
        {QStringLiteral("text.below.photo"), 0xF56A},      // view-agenda
        {QStringLiteral("thermometer.high"), 0xF50F},      // thermometer
        {QStringLiteral("timer"), 0xF51B},
    };
    return table;
}

// Symbols the font has no fair glyph for (its speakers have one wave for two levels, its suns read
// as cogs, its plug is a socket), drawn in the unit box. Each part is filled with the non-zero
// rule, so where a part crosses itself or another there is ink, not a hole.
using Parts = std::vector<SymbolPart>;

QPainterPath nonZero(QPainterPath path)
{
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Qt's path operations flatten curves to a tolerance in the path's own units, which in the unit box
// turns a circle into an octagon: they work on the parts at this many times their size.
constexpr double kDetail = 1024;

// `part` added to or cut from `shape`. The part is filled non-zero; the shape keeps its own rule, as
// the outcome of an earlier operation its cut-outs may wind the same way as its edge.
QPainterPath combined(const QPainterPath &shape, const QPainterPath &part, bool cut)
{
    const QTransform up = QTransform::fromScale(kDetail, kDetail);
    const QPainterPath big = up.map(shape), other = nonZero(up.map(part));
    return QTransform::fromScale(1 / kDetail, 1 / kDetail).map(cut ? big.subtracted(other) : big.united(other));
}

// The band `width` wide along `path`, with round ends and joins.
QPainterPath stroked(const QPainterPath &path, double width)
{
    QPainterPathStroker stroker;
    stroker.setCurveThreshold(1 / kDetail);
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return nonZero(stroker.createStroke(path));
}

// A bar `width` thick from `a` to `b`, with round ends beyond them.
QPainterPath bar(QPointF a, QPointF b, double width)
{
    QPainterPath line(a);
    line.lineTo(b);
    return stroked(line, width);
}

QPainterPath disc(QPointF centre, double radius)
{
    QPainterPath p;
    p.addEllipse(centre, radius, radius);
    return p;
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath p;
    p.addRoundedRect(rect, radius, radius);
    return p;
}

// The polygon grown by `round` all round, its corners rounded to that radius.
QPainterPath roundedPolygon(const QPolygonF &points, double round)
{
    QPainterPath p;
    p.addPolygon(points);
    p.closeSubpath();
    return combined(p, stroked(p, 2 * round), false);
}

// A band `width` thick along the arc of `radius` about `centre`, `span` degrees wide and facing
// right, with round ends.
QPainterPath arcBand(QPointF centre, double radius, double span, double width)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, -span / 2);
    arc.arcTo(box, -span / 2, span);
    return stroked(arc, width);
}

// What lies deeper than `depth` inside `shape`: cut away, it leaves the shape's outline.
QPainterPath inside(const QPainterPath &shape, double depth)
{
    return combined(shape, stroked(shape, 2 * depth), true);
}

QPainterPath rotatedAboutCentre(const QPainterPath &path, double degrees)
{
    return QTransform().translate(0.5, 0.5).rotate(degrees).translate(-0.5, -0.5).map(path);
}

// `count` bars through the centre, evenly turned, from `inner` of the edge to the other side.
Parts spokes(int count, double inner, double width)
{
    Parts parts;
    for (int i = 0; i < count; ++i) {
        QPainterPath spoke = roundedRect(QRectF(inner, 0.5 - width / 2, 1 - 2 * inner, width), width / 2);
        parts.push_back({rotatedAboutCentre(spoke, 180.0 * i / count)});
    }
    return parts;
}

// A speaker, facing right, with `waves` arcs of sound (0 to 3) or struck through. It stands in the
// same place whatever the level, so that one level replacing another does not move it.
Parts speaker(int waves, bool slashed)
{
    Parts parts;
    parts.push_back({roundedRect(QRectF(0.05, 0.36, 0.2, 0.28), 0.05)});
    parts.push_back({roundedPolygon(QPolygonF({{0.19, 0.39}, {0.34, 0.22}, {0.34, 0.78}, {0.19, 0.61}}), 0.03)});
    // Waves and the gaps between them a thirteenth wide each, so that at 13 pixels each wave
    // crosses the middle on a column of its own; the outer waves are shorter arcs, so that where
    // they curve their pixels do not touch the wave inside them.
    constexpr double pitch = 2.0 / 13, width = 1.0 / 13;
    const QPointF centre(0.34, 0.5);
    constexpr double spans[3] = {80, 64, 48};
    for (int i = 0; i < std::min(waves, 3); ++i)
        parts.push_back({arcBand(centre, 7.5 / 13 - centre.x() + i * pitch, spans[i], width)});
    if (slashed) {
        // Across the speaker, with a gap along its lower side that parts it from the speaker
        // below; above, it is one with the speaker.
        const QPointF from(0.08, 0.12), to(0.74, 0.88);
        const QPointF along = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
        constexpr double slash = 0.08, gap = 0.12;
        const QPointF below = QPointF(-along.y(), along.x()) * ((slash + gap) / 2);
        parts.push_back({bar(from + below, to + below, gap), true});
        parts.push_back({bar(from, to, slash)});
    }
    return parts;
}

// A disc and eight rays standing clear of it.
Parts sun(double discRadius, double rayFrom, double rayTo, double rayWidth)
{
    const QPointF c(0.5, 0.5);
    Parts parts{{disc(c, discRadius)}};
    for (int i = 0; i < 8; ++i) {
        const double a = std::numbers::pi * i / 4;
        const QPointF d(std::cos(a), std::sin(a));
        parts.push_back({bar(c + rayFrom * d, c + rayTo * d, rayWidth)});
    }
    return parts;
}

// A crescent lit on the left, whole or as its outline alone.
Parts moon(bool filled)
{
    const QPointF lit(0.47, 0.53), shadow(0.73, 0.3);
    const double litRadius = 0.41, shadowRadius = 0.33;
    Parts parts{{disc(lit, litRadius)}, {disc(shadow, shadowRadius), true}};
    if (!filled) {
        constexpr double line = 0.085;
        parts.push_back({combined(disc(lit, litRadius - line), disc(shadow, shadowRadius + line), true), true});
    }
    return parts;
}

// The Caps Lock key's arrow over its bar, whole or as outlines alone.
Parts capsLock(bool filled)
{
    const QPainterPath arrow = roundedPolygon(
        QPolygonF({{0.5, 0.08}, {0.86, 0.44}, {0.68, 0.44}, {0.68, 0.58}, {0.32, 0.58}, {0.32, 0.44}, {0.14, 0.44}}),
        0.035);
    const QPainterPath key = roundedRect(QRectF(0.3, 0.7, 0.4, 0.25), 0.05);
    Parts parts{{arrow}, {key}};
    if (!filled) {
        constexpr double line = 0.075;
        parts.push_back({inside(arrow, line), true});
        parts.push_back({inside(key, line), true});
    }
    return parts;
}

// Two earbuds side by side, their stems `stem` long below the outer side of each bud.
Parts earbuds(double stem)
{
    Parts parts;
    for (int side : {-1, 1}) {
        const double x = 0.5 + side * 0.215;
        parts.push_back({disc(QPointF(x, 0.33), 0.145)});
        parts.push_back({bar(QPointF(x + side * 0.08, 0.36), QPointF(x + side * 0.095, 0.36 + stem), 0.12)});
    }
    return parts;
}

const std::map<QString, Parts> &drawnTable()
{
    static const std::map<QString, Parts> table = [] {
        std::map<QString, Parts> t;
        t[QStringLiteral("asterisk")] = spokes(3, 0.14, 0.13);
        {
            // Six spokes, each with a V of two short branches towards its tip.
            Parts flake = spokes(3, 0.05, 0.08);
            for (int i = 0; i < 6; ++i)
                for (int side : {-1, 1}) {
                    const QPainterPath twig = bar(QPointF(0, 0), QPointF(0.13, 0), 0.07);
                    flake.push_back(
                        {QTransform().translate(0.5, 0.5).rotate(i * 60).translate(0.24, 0).rotate(side * 50).map(twig)});
                }
            t[QStringLiteral("snowflake")] = flake;
        }
        {
            // Four fingers apart over the palm, the thumb out to the left.
            Parts hand{{roundedRect(QRectF(0.24, 0.44, 0.6, 0.5), 0.2)}};
            const double tops[4] = {0.2, 0.07, 0.1, 0.22};
            for (int i = 0; i < 4; ++i)
                hand.push_back({roundedRect(QRectF(0.24 + i * 0.165, tops[i], 0.105, 0.6 - tops[i]), 0.0525)});
            hand.push_back({bar(QPointF(0.33, 0.74), QPointF(0.12, 0.47), 0.11)});
            t[QStringLiteral("hand.raised.fill")] = hand;
        }
        {
            Parts badge{{roundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.18)}};
            for (const QRectF &stroke : {QRectF(0.34, 0.28, 0.1, 0.44), QRectF(0.34, 0.28, 0.32, 0.09),
                                         QRectF(0.34, 0.455, 0.28, 0.09), QRectF(0.34, 0.63, 0.32, 0.09)}) {
                QPainterPath p;
                p.addRect(stroke);
                badge.push_back({p, true});
            }
            t[QStringLiteral("e.square.fill")] = badge;
        }
        t[QStringLiteral("rectangle.topthird.inset.filled")] = {
            {roundedRect(QRectF(0.08, 0.18, 0.84, 0.64), 0.12)},
            {roundedRect(QRectF(0.15, 0.25, 0.7, 0.5), 0.06), true},
            {roundedRect(QRectF(0.22, 0.31, 0.56, 0.14), 0.04)},
        };
        {
            QPainterPath shaft;
            shaft.addRect(QRectF(0.22, 0.46, 0.56, 0.08));
            Parts arrows{{shaft}};
            for (int side : {-1, 1}) {
                QPainterPath head;
                head.addPolygon(QPolygonF({{0.5 + side * 0.44, 0.5}, {0.5 + side * 0.2, 0.3}, {0.5 + side * 0.2, 0.7}}));
                head.closeSubpath();
                arrows.push_back({head});
            }
            t[QStringLiteral("arrow.left.and.right")] = arrows;
            for (SymbolPart &part : arrows)
                part.path = rotatedAboutCentre(part.path, 90);
            t[QStringLiteral("arrow.up.and.down")] = arrows;
            t[QStringLiteral("bounds.size.height")] = arrows;
        }
        t[QStringLiteral("speaker.fill")] = speaker(0, false);
        t[QStringLiteral("speaker.wave.1.fill")] = speaker(1, false);
        t[QStringLiteral("speaker.wave.2.fill")] = speaker(2, false);
        t[QStringLiteral("speaker.wave.3.fill")] = speaker(3, false);
        t[QStringLiteral("speaker.slash.fill")] = speaker(0, true);
        t[QStringLiteral("sun.min.fill")] = sun(0.18, 0.33, 0.37, 0.1);
        t[QStringLiteral("sun.max.fill")] = sun(0.2, 0.33, 0.45, 0.09);
        t[QStringLiteral("info.circle.fill")] = {
            {disc(QPointF(0.5, 0.5), 0.44)},
            {roundedRect(QRectF(0.445, 0.44, 0.11, 0.33), 0.03), true},
            {disc(QPointF(0.5, 0.265), 0.072), true},
        };
        t[QStringLiteral("powerplug.fill")] = {
            {bar(QPointF(0.37, 0.1), QPointF(0.37, 0.3), 0.09)},
            {bar(QPointF(0.63, 0.1), QPointF(0.63, 0.3), 0.09)},
            {roundedPolygon(QPolygonF({{0.28, 0.34}, {0.72, 0.34}, {0.72, 0.55}, {0.58, 0.68}, {0.42, 0.68}, {0.28, 0.55}}),
                            0.04)},
            {bar(QPointF(0.5, 0.7), QPointF(0.5, 0.92), 0.1)},
        };
        t[QStringLiteral("moon.fill")] = moon(true);
        t[QStringLiteral("moon")] = moon(false);
        t[QStringLiteral("capslock.fill")] = capsLock(true);
        t[QStringLiteral("capslock")] = capsLock(false);
        // Earbuds: long stems for AirPods, short ones for the rest.
        t[QStringLiteral("airpods")] = earbuds(0.5);
        for (const char *name : {"airpodspro", "beats.fitpro", "beats.powerbeatspro", "beats.studiobuds", "beats.earphones"})
            t[QString::fromLatin1(name)] = earbuds(0.34);
        return t;
    }();
    return table;
}

// Symbols that stand for levels of one thing and replace one another as it changes.
const std::vector<QStringList> &levelFamilies()
{
    static const std::vector<QStringList> families = {
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("speaker.fill"), QStringLiteral("speaker.wave.1.fill"),
         QStringLiteral("speaker.wave.2.fill"), QStringLiteral("speaker.wave.3.fill")},
        {QStringLiteral("sun.min.fill"), QStringLiteral("sun.max.fill")},
    };
    return families;
}

// The drawn parts as one outline: each added to or cut from what the parts before it made.
QPainterPath assembled(const Parts &parts)
{
    QPainterPath out;
    for (const SymbolPart &part : parts)
        out = combined(out, part.path, part.cut);
    return out;
}

const QRawFont &iconFont()
{
    static const QRawFont font = [] {
        QFont f(QStringLiteral("Material Design Icons"));
        f.setPixelSize(512);
        f.setHintingPreference(QFont::PreferNoHinting);
        QRawFont raw = QRawFont::fromFont(f);
        if (!raw.isValid() || raw.familyName() != QStringLiteral("Material Design Icons"))
            return QRawFont();
        return raw;
    }();
    return font;
}

}  // namespace

bool SymbolTable::fontHasGlyph(char32_t codePoint)
{
    const QRawFont &font = iconFont();
    return font.isValid() && font.supportsCharacter(uint(codePoint));
}

char32_t SymbolTable::codePoint(const QString &name)
{
    auto it = glyphTable().find(name);
    return it == glyphTable().end() ? 0 : it->second;
}

std::vector<SymbolPart> SymbolTable::parts(const QString &name)
{
    auto it = drawnTable().find(name);
    return it == drawnTable().end() ? std::vector<SymbolPart>() : it->second;
}

QStringList SymbolTable::levelsOf(const QString &name)
{
    for (const QStringList &family : levelFamilies())
        if (family.contains(name))
            return family;
    return {name};
}

bool SymbolTable::hasSymbol(const QString &name)
{
    return glyphTable().count(name) != 0 || drawnTable().count(name) != 0;
}

QStringList SymbolTable::names()
{
    QStringList out;
    for (const auto &[name, cp] : glyphTable())
        out << name;
    for (const auto &[name, path] : drawnTable())
        out << name;
    out.sort();
    return out;
}

std::optional<QPainterPath> SymbolTable::outline(const QString &name)
{
    static std::map<QString, QPainterPath> cache;
    if (auto it = cache.find(name); it != cache.end())
        return it->second;
    if (auto it = drawnTable().find(name); it != drawnTable().end())
        return cache[name] = assembled(it->second);
    const char32_t cp = codePoint(name);
    if (cp == 0)
        return std::nullopt;
    const QRawFont &font = iconFont();
    if (!font.isValid())
        return cache[name] = fallbackOutline();  // no icon font installed: still visible
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&cp, 1));
    if (glyphs.isEmpty() || glyphs.front() == 0)
        return cache[name] = fallbackOutline();
    QPainterPath path = font.pathForGlyph(glyphs.front());
    // The glyph sits on the baseline of an em square from the descent to the ascent.
    const double em = font.ascent() + font.descent();
    path = QTransform().scale(1 / em, 1 / em).translate(0, font.ascent()).map(path);
    path.setFillRule(Qt::WindingFill);
    return cache[name] = path;
}

QPainterPath SymbolTable::fallbackOutline()
{
    static const QPainterPath path = [] {
        QPainterPath outer;
        outer.addRoundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.12, 0.12);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(0.18, 0.18, 0.64, 0.64), 0.06, 0.06);
        QPainterPath mark;
        mark.addEllipse(QRectF(0.45, 0.64, 0.1, 0.1));
        mark.addRect(QRectF(0.45, 0.42, 0.1, 0.16));
        QPainterPath hook;
        hook.addEllipse(QRectF(0.33, 0.26, 0.34, 0.3));
        QPainterPath hole;
        hole.addEllipse(QRectF(0.43, 0.35, 0.14, 0.12));
        QPainterPath cut;
        cut.addRect(QRectF(0.3, 0.41, 0.15, 0.2));
        return outer.subtracted(inner).united(mark).united(hook.subtracted(hole).subtracted(cut));
    }();
    return path;
}

bool hasSymbol(const QString &name) { return SymbolTable::hasSymbol(name); }

}  // namespace kit
