// What a panel window takes of new content: only the pixels that changed within what it was told.
#include "Platform/PanelWindow.h"
#include "Platform/sim/SimPanelWindow.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Makes a solid image in premultiplied ARGB32, the format a shown image is expected to keep.
QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

}  // namespace

TEST(PanelContent, TakesOnlyChangedRowsWithinTheChangedArea)
{
    QImage shown = filled(QSize(40, 30), Qt::transparent);
    QImage next = shown.copy();
    next.setPixelColor(12, 8, Qt::red);
    next.setPixelColor(14, 10, Qt::red);
    next.setPixelColor(35, 25, Qt::green);  // outside what the caller says changed
    // Inside the area at 10,5 of size 10x10, only rows 8 to 10 differ. So the taken region is
    // those three rows at the area's full width, QRegion(10, 8, 10, 3). The green pixel at 35,25
    // lies outside the area and is ignored.
    const QRegion taken = takeChangedPixels(shown, next, QRegion(10, 5, 10, 10));
    EXPECT_EQ(taken, QRegion(10, 8, 10, 3)) << "the rows between the first and last that differ";
    EXPECT_EQ(shown.pixelColor(12, 8), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(14, 10), QColor(Qt::red));
    EXPECT_EQ(qAlpha(shown.pixel(35, 25)), 0) << "not read outside the changed area";

    // shown now holds next's pixels within the area, so the same call finds no differing row and
    // returns an empty region. An empty changed area returns empty as well.
    EXPECT_TRUE(takeChangedPixels(shown, next, QRegion(10, 5, 10, 10)).isEmpty()) << "nothing new";
    EXPECT_TRUE(takeChangedPixels(shown, next, QRegion()).isEmpty());
}

TEST(PanelContent, AnotherSizeOrFormatTakesEverything)
{
    QImage shown = filled(QSize(10, 10), Qt::blue);
    const QImage larger = filled(QSize(20, 10), Qt::blue);
    // A size mismatch ignores the 1x1 changed area: shown becomes a copy of the whole 20x10 image,
    // and the full rect is returned.
    EXPECT_EQ(takeChangedPixels(shown, larger, QRegion(0, 0, 1, 1)), QRegion(0, 0, 20, 10));
    EXPECT_EQ(shown.size(), QSize(20, 10));
    QImage plain(20, 10, QImage::Format_RGB32);
    plain.fill(Qt::white);
    // A format mismatch also takes everything. shown takes plain's white pixels yet keeps its
    // premultiplied ARGB32 format.
    EXPECT_EQ(takeChangedPixels(shown, plain, QRegion(0, 0, 20, 10)), QRegion(0, 0, 20, 10));
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(Qt::white));
}

TEST(PanelContent, SimulatedWindowKeepsItsOwnCopy)
{
    SimPanelWindow window;
    QImage image = filled(QSize(8, 8), Qt::black);
    window.setContent(image);
    // setContent counts as a change of the whole 8x8 image, and the window stores its own copy. So
    // drawing on image afterwards leaves the window's content black.
    EXPECT_EQ(window.lastChanged, QRegion(0, 0, 8, 8));
    image.setPixelColor(2, 2, Qt::white);  // drawing on after handing it over
    EXPECT_EQ(window.content().pixelColor(2, 2), QColor(Qt::black));
    window.updateContent(image, QRegion(0, 0, 4, 4));
    // Within the 4x4 changed area only row 2 differs, so lastChanged is that one row at the area's
    // width. contentUpdates counts both setContent and updateContent.
    EXPECT_EQ(window.lastChanged, QRegion(0, 2, 4, 1));
    EXPECT_EQ(window.content().pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(window.contentUpdates, 2);
}

TEST(PanelContent, InkedBoundsHoldEveryPixelThatIsNotClear)
{
    QImage image = filled(QSize(60, 40), Qt::transparent);
    EXPECT_TRUE(inkedBounds(image).isEmpty());
    EXPECT_TRUE(inkedBounds(QImage()).isEmpty());

    // An alpha of 1 is enough to count as inked. A fully clear image, or a null one, has empty
    // bounds.
    image.setPixel(59, 39, qRgba(0, 0, 0, 1));  // the last pixel, barely there
    EXPECT_EQ(inkedBounds(image), QRect(59, 39, 1, 1));

    // Rows between the first and last inked one reach further out on either side.
    image.setPixel(30, 5, qRgba(255, 255, 255, 255));
    image.setPixel(2, 20, qRgba(10, 0, 0, 10));
    image.setPixel(0, 39, 0);  // clear stays clear
    // The bounds are the union over every inked pixel. x runs from 2 (row 20) to 59, and y runs
    // from 5 to 39; the clear pixel at 0,39 widens nothing.
    EXPECT_EQ(inkedBounds(image), QRect(QPoint(2, 5), QPoint(59, 39)));

    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    EXPECT_EQ(inkedBounds(image), image.rect());
}
