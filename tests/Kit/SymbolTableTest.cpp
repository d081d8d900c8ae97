#include "Kit/Kit.h"
#include "Kit/SymbolTable.h"
#include "Kit/SymbolWeight.h"

#include "Base/VirtualTime.h"

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Every symbol name written in the sources as Symbol("...") or SymbolName("...").
QStringList namesUsedInSources()
{
    QStringList names;
    const QRegularExpression call(QStringLiteral(R"re((?:\bSymbol|\bSymbolName)\(\s*(?:QStringLiteral\(|u)?"([^"]+)")re"));
    for (const char *root : {VESK_SOURCE_DIR "/src", VESK_SOURCE_DIR "/tools"}) {
    QDirIterator it(QString::fromLatin1(root), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();)
            names << m.next().captured(1);
    }
    }
    names.removeDuplicates();
    return names;
}

int inkOf(const QImage &image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return ink;
}

QImage renderSymbol(const QString &name, double size = 20, Weight weight = Weight::regular)
{
    Tree tree(QSizeF(size, size));
    tree.setRoot(Symbol(name, size, weight, Color::white()));
    return tree.render(2);
}

// The symbol's parts painted one by one, each on its own with everything its outline encloses as
// ink, as large and as placed as symbolImage draws the symbol: the ink it should have.
QImage paintedPartByPart(const std::vector<SymbolPart> &parts, double devicePixels)
{
    const int side = int(std::ceil(devicePixels)) + 2 * symbolImagePadding;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(symbolImagePadding, symbolImagePadding);
    p.scale(devicePixels, devicePixels);
    for (const SymbolPart &part : parts) {
        QPainterPath path = part.path;
        path.setFillRule(Qt::WindingFill);
        p.setCompositionMode(part.cut ? QPainter::CompositionMode_DestinationOut : QPainter::CompositionMode_SourceOver);
        p.fillPath(path, Qt::white);
    }
    return image;
}

// Pixels whose alphas differ by more than half: ink in one image and a hole in the other, where
// anti-aliasing alone moves an edge pixel's alpha a little either way.
int inkDifference(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 128 ? 1 : 0;
    return n;
}

QImage drawnAt(const char *name, double devicePixels, Weight weight = Weight::regular)
{
    return symbolImage(QString::fromLatin1(name), devicePixels, weight, Qt::white);
}

// The runs of ink across the row at `share` of the symbol's height.
int runsAcrossRow(const QImage &image, double share)
{
    const int y = int(share * (image.height() - 2 * symbolImagePadding)) + symbolImagePadding;
    int runs = 0;
    bool was = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool now = qAlpha(image.pixel(x, y)) >= 128;
        runs += now && !was ? 1 : 0;
        was = now;
    }
    return runs;
}

}  // namespace

// Every drawn symbol's ink is the union of its parts less its cut-outs: crossing parts are ink
// where they cross, not a hole (an asterisk's hub, a hand's fingers over its palm, a letter's
// strokes where they meet). The reference paints each part alone, so no fill rule of the whole
// decides it.
TEST(SymbolTable, EachDrawnSymbolIsItsPartsUnion)
{
    int drawn = 0;
    for (const QString &name : SymbolTable::names()) {
        const std::vector<SymbolPart> parts = SymbolTable::parts(name);
        if (parts.empty())
            continue;
        ++drawn;
        for (double px : {13.0, 26.0, 64.0}) {
            const QImage symbol = symbolImage(name, px, Weight::regular, Qt::white);
            const QImage reference = paintedPartByPart(parts, px);
            const InkShape got = inkShape(symbol), want = inkShape(reference);
            EXPECT_EQ(got, want) << name.toStdString() << " at " << px << " px: parts " << got.parts << "/"
                                 << want.parts << ", holes " << got.holes << "/" << want.holes;
            EXPECT_LE(inkDifference(symbol, reference), 0) << name.toStdString() << " at " << px << " px";
        }
    }
    EXPECT_GT(drawn, 20);
}

// The volume readout's levels are distinct drawings: one, two and three waves, each more ink than
// the one before, and the struck-through speaker apart from them, at 13 points on 1x and 2x
// screens, at the weight the readout draws them. The speaker itself is the same at every level.
TEST(SymbolTable, VolumeLevelsAreDistinctDrawings)
{
    for (double px : {13.0, 26.0}) {
        const QImage slashed = drawnAt("speaker.slash.fill", px, Weight::semibold);
        const QImage bare = drawnAt("speaker.fill", px, Weight::semibold);
        const QRect speaker(0, 0, symbolImagePadding + int(0.36 * px), bare.height());
        int previous = 0;
        for (const char *name : {"speaker.wave.1.fill", "speaker.wave.2.fill", "speaker.wave.3.fill"}) {
            const QImage image = drawnAt(name, px, Weight::semibold);
            EXPECT_GT(inkOf(image), previous) << name << " at " << px << " px";
            previous = inkOf(image);
            EXPECT_GT(inkDifference(image, slashed), int(px)) << name << " at " << px << " px";
            EXPECT_EQ(image.copy(speaker), bare.copy(speaker)) << name << " at " << px << " px";
        }
    }
    // The speaker and each wave apart, crossing the middle one after another, with no hole where
    // the curved waves come close.
    for (int waves = 0; waves <= 3; ++waves) {
        const QString name = waves ? QStringLiteral("speaker.wave.%1.fill").arg(waves) : QStringLiteral("speaker.fill");
        for (double px : {13.0, 26.0}) {
            const InkShape shape = inkShape(symbolImage(name, px, Weight::semibold, Qt::white));
            EXPECT_EQ(shape.parts, waves + 1) << waves << " waves at " << px << " px";
            EXPECT_EQ(shape.rowRuns, waves + 1) << waves << " waves at " << px << " px";
            EXPECT_EQ(shape.holes, 0) << waves << " waves at " << px << " px";
        }
    }
}

// Brightness is a disc with eight rays standing clear of it, short at the low level and long at the
// high one.
TEST(SymbolTable, SunsAreADiscWithSeparateRays)
{
    for (double px : {13.0, 26.0}) {
        const QImage low = drawnAt("sun.min.fill", px, Weight::semibold);
        const QImage high = drawnAt("sun.max.fill", px, Weight::semibold);
        EXPECT_EQ(inkShape(low).parts, 9) << px;
        EXPECT_EQ(inkShape(high).parts, 9) << px;
        EXPECT_EQ(inkShape(high).holes, 0) << px;
        // Across the middle: a ray, the disc, a ray.
        EXPECT_EQ(inkShape(high).rowRuns, 3) << px;
        EXPECT_GT(inkOf(high), inkOf(low)) << px;
    }
}

// The glyphs that are cut out, or outlined, keep their openings at the sizes they are drawn.
TEST(SymbolTable, CutOutAndOutlinedSymbolsKeepTheirShapes)
{
    // The About icon, as small as the settings sidebar draws it: the "i" and its dot cut from the
    // disc.
    for (double px : {11.0, 13.0, 22.0, 28.0}) {
        const InkShape info = inkShape(drawnAt("info.circle.fill", px, Weight::semibold));
        EXPECT_EQ(info.parts, 1) << px;
        EXPECT_EQ(info.holes, 2) << px;
        EXPECT_EQ(info.columnRuns, 3) << px;  // above the dot, between dot and stem, below the stem
    }
    // The readouts' symbols, at 13 points on 1x and 2x screens and between.
    for (double px : {13.0, 22.0, 26.0}) {
        // Caps Lock on and off are one shape, filled and outlined: the same silhouette.
        const QImage on = drawnAt("capslock.fill", px, Weight::semibold), off = drawnAt("capslock", px, Weight::semibold);
        EXPECT_EQ(inkShape(on).holes, 0) << px;
        EXPECT_EQ(inkShape(off).holes, 2) << px;
        EXPECT_EQ(inkShape(on).parts, inkShape(off).parts) << px;
        int outside = 0;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x)
                outside += qAlpha(off.pixel(x, y)) >= 128 && qAlpha(on.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_EQ(outside, 0) << px;
        // Focus: a plain crescent, and its outline when off.
        EXPECT_EQ(inkShape(drawnAt("moon.fill", px)).parts, 1) << px;
        EXPECT_EQ(inkShape(drawnAt("moon.fill", px)).holes, 0) << px;
        EXPECT_EQ(inkShape(drawnAt("moon", px)).holes, 1) << px;
        // A plug, not a socket: whole, its two prongs standing from its top.
        const QImage plug = drawnAt("powerplug.fill", px, Weight::semibold);
        EXPECT_EQ(inkShape(plug).parts, 1) << px;
        EXPECT_EQ(inkShape(plug).holes, 0) << px;
        EXPECT_EQ(runsAcrossRow(plug, 0.2), 2) << px;
        // Earbuds are two buds, not one headset.
        for (const char *name : {"airpods", "airpodspro"})
            EXPECT_EQ(inkShape(drawnAt(name, px)).parts, 2) << name << " at " << px;
    }
}

TEST(SymbolTable, EveryTableNameMapsToAGlyph)
{
    const QStringList names = SymbolTable::names();
    EXPECT_GT(names.size(), 60);
    for (const QString &name : names) {
        const char32_t cp = SymbolTable::codePoint(name);
        if (cp != 0) {
            EXPECT_TRUE(SymbolTable::fontHasGlyph(cp)) << name.toStdString();
        }
        const auto outline = SymbolTable::outline(name);
        ASSERT_TRUE(outline.has_value()) << name.toStdString();
        EXPECT_FALSE(outline->isEmpty()) << name.toStdString();
        // Inside the unit box, and not the fallback.
        EXPECT_TRUE(QRectF(-0.05, -0.05, 1.1, 1.1).contains(outline->boundingRect())) << name.toStdString();
        EXPECT_NE(*outline, SymbolTable::fallbackOutline()) << name.toStdString();
    }
}

TEST(SymbolTable, EveryNameUsedInTheCodeIsKnown)
{
    const QStringList used = namesUsedInSources();
    // The scan itself works: names written in the tools' scenes are found.
    EXPECT_TRUE(used.contains(QStringLiteral("forward.fill")));
    for (const QString &name : used)
        EXPECT_TRUE(hasSymbol(name)) << "unknown symbol name in the sources: " << name.toStdString();
}

TEST(SymbolTable, SymbolsDrawInkAndUnknownNamesAreVisible)
{
    vesk::VirtualTime time;
    const int play = inkOf(renderSymbol(QStringLiteral("play.fill")));
    EXPECT_GT(play, 100);
    EXPECT_FALSE(hasSymbol(QStringLiteral("no.such.symbol")));
    EXPECT_GT(inkOf(renderSymbol(QStringLiteral("no.such.symbol"))), 50);
    // Heavier weights draw more ink.
    EXPECT_GT(inkOf(renderSymbol(QStringLiteral("play.fill"), 20, Weight::bold)), play);
    // Different names draw different glyphs.
    EXPECT_NE(renderSymbol(QStringLiteral("play.fill")), renderSymbol(QStringLiteral("pause.fill")));
}

TEST(SymbolTable, SymbolTakesItsSizeAndTint)
{
    vesk::VirtualTime time;
    Tree tree(QSizeF(40, 40));
    tree.setRoot(Symbol(QStringLiteral("moon.fill"), 16, Weight::regular, Color::rgb(1, 0, 0)).id(1));
    EXPECT_EQ(tree.find(1)->frame().size(), QSizeF(16, 16));
    const QImage image = tree.render(1);
    bool red = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                red = red || (qRed(image.pixel(x, y)) == 255 && qGreen(image.pixel(x, y)) == 0);
    EXPECT_TRUE(red);
}
