/*
 * Checks that rendered elements lay the pixels they should: colours, rounded shapes, strokes,
 * gradients, clips, images, custom painters, text and the tree's dump. Each test builds an
 * element, renders it through the fixture's tree (40 by 40 points unless it asks for another size
 * or scale) and probes pixel alphas and colours. The animated tests set the tree's root inside
 * withAnimation and advance the virtual clock to sample values partway through.
 */
#include "Kit/Kit.h"
#include "RenderFixtureSupport.h"

#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <functional>

using namespace kit;

namespace {

class Painting : public test::RenderFixture {
protected:
    // Every test starts from a 40 by 40 point tree.
    Painting() : RenderFixture({40, 40}) {}
};

}  // namespace

TEST_F(Painting, ColourWithOpacity)
{
    const QImage image = render(Fill(Color::rgb(1, 0, 0, 0.5)));
    const QRgb p = image.pixel(20, 20);
    EXPECT_NEAR(qAlpha(p), 128, 1);
    // Half opacity stores alpha 128, and with premultiplied pixels full red is scaled by the same
    // half, so red also reads about 128.
    EXPECT_NEAR(qRed(p), 128, 1);  // premultiplied
    EXPECT_EQ(qGreen(p), 0);
}

TEST_F(Painting, RoundedShapesLeaveTheirCornersEmpty)
{
    // In a 40 point square, pixels (1,1) and (38,38) lie outside every rounded outline in the
    // list, and the centre lies inside each one.
    for (const AnyShape &shape : {RoundedRectangle(10), RoundedRectangle(10, CornerStyle::continuous), Capsule(), Circle()}) {
        const QImage image = render(Fill(shape, Color::white()));
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << shape.name.toStdString();
        EXPECT_EQ(qAlpha(image.pixel(38, 38)), 0) << shape.name.toStdString();
        EXPECT_EQ(qAlpha(image.pixel(20, 20)), 255) << shape.name.toStdString();
    }
    // Continuous corners start further along the edge than circular ones of the same radius.
    const QImage circular = render(Fill(RoundedRectangle(10), Color::white()));
    const QImage continuous = render(Fill(RoundedRectangle(10, CornerStyle::continuous), Color::white()));
    // Pixel (11,0) sits on the top edge just past the 10 point radius: the circular corner has
    // already reached the edge there, so it covers more of that pixel.
    EXPECT_GT(qAlpha(circular.pixel(11, 0)), qAlpha(continuous.pixel(11, 0)));
}

TEST_F(Painting, StrokeHasItsWidthAndCaps)
{
    QPainterPath line;
    line.moveTo(10, 20);
    line.lineTo(30, 20);
    const QImage butt = render(Stroke(Path(line), Color::white(), {.width = 4, .cap = Qt::FlatCap}));
    // A 4 point pen centred on y=20 covers rows 18 to 21, so row 19 is full and row 23 is empty.
    EXPECT_EQ(qAlpha(butt.pixel(20, 19)), 255);
    EXPECT_EQ(qAlpha(butt.pixel(20, 23)), 0);
    EXPECT_EQ(qAlpha(butt.pixel(8, 20)), 0);  // a butt cap ends at the end point
    const QImage square = render(Stroke(Path(line), Color::white(), {.width = 4, .cap = Qt::SquareCap}));
    // A square cap reaches half the width, 2 points, past each end, so the line now starts at x=8.
    EXPECT_EQ(qAlpha(square.pixel(8, 20)), 255);
}

TEST_F(Painting, LinearGradientFollowsItsStops)
{
    const LinearGradient gradient{{{Color::white(0), 0.35}, {Color::white(0.22), 0.75}, {Color::white(0.45), 1.0}},
                                  UnitPoint::top(), UnitPoint::bottom()};
    // The gradient stays transparent up to its 0.35 stop, so row 10 of 100 is empty. Row 75 sits
    // on the 0.22 stop, and row 99 is just short of the last stop, hence the looser tolerance.
    const QImage image = render(Fill(Rectangle(), gradient), {10, 100});
    EXPECT_EQ(qAlpha(image.pixel(5, 10)), 0);
    EXPECT_NEAR(qAlpha(image.pixel(5, 75)), 0.22 * 255, 3);
    EXPECT_NEAR(qAlpha(image.pixel(5, 99)), 0.45 * 255, 4);
}

TEST_F(Painting, ClipToShapeAndToBounds)
{
    const QImage clipped = render(Fill(Color::white()).clipShape(Circle()));
    EXPECT_EQ(qAlpha(clipped.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(clipped.pixel(20, 20)), 255);
    // Content offset outside its frame shows unless clipped to the bounds.
    const Element spill = Fill(Color::white()).frame(10, 10).offset(10, 0).frame(10, 10);
    EXPECT_EQ(qAlpha(render(spill).pixel(26, 20)), 255);
    EXPECT_EQ(qAlpha(render(spill.clipped()).pixel(26, 20)), 0);
}

TEST_F(Painting, ARectangleUnderAClipLaysThePixelsItsWholeFillLaysThere)
{
    // A rectangle whose edges fall inside pixels, filled in a gradient and in a translucent
    // colour, under clips that cut it on every side (a rectangle, a region of two, a region with
    // a hole) and under none: the pixels must be those Qt lays filling the whole rectangle under
    // the same clip, whatever part of it the fill leaves out beyond the clip.
    const LinearGradient gradient{{{Color::white(0.1), 0}, {Color::rgb(1, 0.5, 0, 0.9), 0.6}, {Color::white(0.3), 1}},
                                  UnitPoint::topLeading(),
                                  UnitPoint::bottomTrailing()};
    const QRectF rect(0, 0, 37.3, 21.65);
    const QPointF at(3.37, 2.81);
    // This is the device image of the 50 by 30 point tree at scale 2; the hole clip is taken out
    // of it.
    const QRegion window(0, 0, 100, 60);
    const std::vector<std::pair<const char *, QRegion>> clips = {
        {"none", QRegion()},
        {"rectangle", QRegion(20, 12, 31, 17)},
        {"two rectangles", QRegion(9, 7, 12, 40) + QRegion(60, 20, 30, 9)},
        {"a hole", window - QRegion(25, 15, 30, 20)},
        {"a sliver at the far edge", QRegion(76, 8, 2, 40)},
        {"clear of it", QRegion(90, 55, 5, 5)},
    };
    for (const Paint &paint : {Paint(gradient), Paint(Color::rgb(0.2, 0.6, 1, 0.7))}) {
        // Upright, and mirrored (its left side on the device is its right one).
        for (const bool mirrored : {false, true}) {
            tree.setSize({50, 30});
            const Element fill = Fill(Rectangle(), paint).frame(rect.width(), rect.height());
            // Pinned top-leading in a 50 by 30 frame, the rectangle's origin lands exactly at
            // `at`, which is what the reference translates by.
            tree.setRoot((mirrored ? fill.scaleEffect(-1.0, 1.0, UnitPoint::center()) : fill)
                             .offset(at.x(), at.y())
                             .frame(50, 30, Alignment::topLeading()));
            for (const auto &[name, clip] : clips) {
                // Both pictures pass through the same setup. The clip is set before the scale, so
                // it is in device pixels. An empty region stands for no clip at all, so it is not
                // set.
                const auto drawn = [&](const std::function<void(QPainter &)> &draw) {
                    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    if (!clip.isEmpty())
                        p.setClipRegion(clip);
                    p.scale(2, 2);
                    draw(p);
                    return image;
                };
                const QImage kit = drawn([&](QPainter &p) { tree.paint(p, 2); });
                const QImage whole = drawn([&](QPainter &p) {
                    QPainterPath path;
                    path.addRect(rect);
                    p.translate(at);
                    // This flips about the rectangle's centre, as scaleEffect(-1, 1) around
                    // UnitPoint::center() does on the tree's side.
                    if (mirrored) {
                        p.translate(rect.width() / 2, rect.height() / 2);
                        p.scale(-1, 1);
                        p.translate(-rect.width() / 2, -rect.height() / 2);
                    }
                    // The reference always fills the whole rectangle under the clip, so any part
                    // the tree leaves out beyond the clip must not change a pixel.
                    p.fillPath(path, brushFor(paint, rect));
                });
                int inked = 0;
                for (int y = 0; y < kit.height(); ++y)
                    for (int x = 0; x < kit.width(); ++x) {
                        // ASSERT ends the test at the first mismatch, so a failure reports one
                        // pixel instead of thousands.
                        ASSERT_EQ(kit.pixel(x, y), whole.pixel(x, y))
                            << name << (mirrored ? ", mirrored" : "") << ": pixel " << x << "," << y;
                        inked += qAlpha(kit.pixel(x, y)) > 0;
                    }
                // The rectangle's device extent ends near (81.3, 48.9), so the clip at (90, 55)
                // inks nothing. The sliver at x 76 to 78 still falls inside it.
                if (QString(name) != "clear of it") {
                    EXPECT_GT(inked, 0) << name;
                }
            }
        }
    }
}

TEST_F(Painting, ImagesFitOrFillAndCrop)
{
    QImage source(100, 50, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    // The left half is red and the right half blue.
    for (int x = 50; x < 100; ++x)
        for (int y = 0; y < 50; ++y)
            source.setPixel(x, y, qRgb(0, 0, 255));
    const QImage fit = render(Image(source, {.mode = ContentMode::fit}), {40, 40});
    // Fitting 100 by 50 into 40 by 40 gives 40 by 20, centred on rows 10 to 30, so row 2 is empty.
    EXPECT_EQ(qAlpha(fit.pixel(20, 2)), 0);  // letterboxed above and below
    EXPECT_EQ(qAlpha(fit.pixel(20, 20)), 255);
    const QImage fill = render(Image(source, {.mode = ContentMode::fill}), {40, 40});
    // Filling scales to 80 by 40 and centres it, cutting 20 points off each side, so every edge
    // column is covered.
    EXPECT_EQ(qAlpha(fill.pixel(20, 2)), 255);  // covers, centred: cut at the sides
    EXPECT_EQ(qAlpha(fill.pixel(0, 20)), 255);
    EXPECT_EQ(qAlpha(fill.pixel(41 - 2, 20)), 255);
    // Cropped to the right half: all blue.
    const QImage crop = render(Image(source, {.crop = QRectF(50, 0, 50, 50)}), {40, 40});
    EXPECT_EQ(qBlue(crop.pixel(2, 20)), 255);
    EXPECT_EQ(qRed(crop.pixel(2, 20)), 0);
    // Not resizable: its own size in points.
    tree.setRoot(Image(source, {.resizable = false, .pointScale = 2}).id(1));
    // 100 by 50 pixels at pointScale 2 give a frame of 50 by 25 points.
    EXPECT_EQ(tree.find(1)->frame().size(), QSizeF(50, 25));
}

TEST_F(Painting, CustomPainterGetsItsRectangleAndAnimatedValues)
{
    QRectF seen;
    std::vector<double> values;
    render(Painter(AnyValue::of(1), {0.25},
                   [&](QPainter &p, const QRectF &r, const std::vector<double> &v) {
                       seen = r;
                       values = v;
                       // The painter fills the share v[0] of its rectangle's width.
                       p.fillRect(QRectF(r.x(), r.y(), r.width() * v[0], r.height()), Qt::white);
                   })
               .frame(20, 10),
           {20, 10});
    EXPECT_EQ(seen, QRectF(0, 0, 20, 10));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], 0.25);
    // Its values animate like any property.
    withAnimation(Animation::linear(1), [&] {
        // The value moves linearly from 0.25 to 1.0 over one second, so at 0.5 s it is 0.25 + 0.5
        // × 0.75 = 0.625.
        tree.setRoot(Painter(AnyValue::of(1), {1.0}, [&](QPainter &, const QRectF &, const std::vector<double> &v) { values = v; })
                         .frame(20, 10));
    });
    time.advance(0.5);
    tree.render(1);
    EXPECT_NEAR(values[0], 0.625, 1e-6);
}

TEST_F(Painting, APainterWithManyValuesAnimatesEachOfThem)
{
    // Sixty numbers: more than a node keeps by its mask, so the rest are kept in order beside them.
    std::vector<double> from(60), to(60), values;
    for (size_t i = 0; i < from.size(); ++i) {
        from[i] = double(i);
        // Each value i goes from i to 100 + 2i.
        to[i] = 100.0 + 2.0 * double(i);
    }
    const auto painter = [&](const std::vector<double> &v) {
        return Painter(AnyValue::of(1), v, [&](QPainter &, const QRectF &, const std::vector<double> &d) { values = d; })
            .frame(20, 10);
    };
    render(painter(from), {20, 10});
    ASSERT_EQ(values, from);
    withAnimation(Animation::linear(1), [&] { tree.setRoot(painter(to)); });
    time.advance(0.25);
    tree.render(1);
    ASSERT_EQ(values.size(), 60u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], from[i] + 0.25 * (to[i] - from[i]), 1e-6) << "value " << i;
    // By 1.25 s the one second animation has ended, so every value has landed on its target.
    time.advance(1);
    tree.render(1);
    EXPECT_EQ(values, to);
}

TEST_F(Painting, RenderScaleSetsThePixelSize)
{
    // Pixel sizes are the point size times the scale, rounded up: 10.5 × 2 gives 21 by 14, and
    // 10.2 × 1.5 = 15.3 and 7 × 1.5 = 10.5 give 16 by 11.
    EXPECT_EQ(render(Fill(Color::white()), {10.5, 7}, 2).size(), QSize(21, 14));
    EXPECT_EQ(render(Fill(Color::white()), {10.2, 7}, 1.5).size(), QSize(16, 11));
    // At scale 2 a 1-point hairline covers two pixel rows.
    const QImage image = render(Fill(Color::white()).frame(10, 1).frame(10, 10, Alignment::top()), {10, 10}, 2);
    EXPECT_EQ(qAlpha(image.pixel(5, 1)), 255);
    EXPECT_EQ(qAlpha(image.pixel(5, 2)), 0);
}

TEST_F(Painting, TextDrawsInTheEnvironmentColour)
{
    const QImage image = render(Text(QStringLiteral("HH")).font(Font::system(20, Weight::bold)).foreground(Color::rgb(0, 1, 0)),
                                {60, 40});
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += qAlpha(image.pixel(x, y)) == 255 && qGreen(image.pixel(x, y)) == 255 ? 1 : 0;
    EXPECT_GT(green, 20);
}

TEST_F(Painting, DumpListsKindFrameAndDetails)
{
    tree.setSize({100, 40});
    tree.setRoot(HStack({.spacing = 4}, Text(QStringLiteral("Hi"), Font::system(13)), Fill(Capsule(), Color::white()).frame(20, 10))
                     .opacity(0.5));
    const QString dump = tree.dump();
    const QStringList lines = dump.split(u'\n', Qt::SkipEmptyParts);
    // The dump has one line per node, each child indented two spaces deeper than its parent.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Opacity (")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("opacity=0.5")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  HStack (")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Text")) && lines[2].contains(QStringLiteral("\"Hi\" Inter 13 regular")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("Shape (0,0 20x10) capsule")));
    // A second dump gives the same text, so dumping itself changes nothing it reports.
    EXPECT_EQ(tree.dump(), dump);
}

TEST_F(Painting, EmptyTreeRendersNoImage)
{
    tree.setSize({0, 10});
    tree.setRoot(Fill(Color::white()));
    // A tree with zero width renders a null image.
    EXPECT_TRUE(tree.render(2).isNull());
}
