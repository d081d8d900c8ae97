// Where a panel goes as a layer surface and what it makes of the pointer's scrolling: the parts of
// the Wayland panel that need no compositor.
#include "Platform/linux/Wayland/WaylandPlacement.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Two outputs side by side as a compositor lays them out: 1920x1080 at scale 1, then a 3840x2160
// panel at scale 2 (1920x1080 logical) right of it.
const std::vector<WaylandOutputGeometry> outputs{{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 1920, 1080), 2}};

TEST(WaylandPlacement, PutsAFrameOnTheOutputThatHoldsItsTopCentreInThatOutputsUnits)
{
    // The island's frame on the first output: 760x300 centred at the top.
    LayerPlacement first = placeLayerSurface(QRect(580, 0, 760, 300), outputs);
    EXPECT_EQ(first.output, 0);
    EXPECT_EQ(first.scale, 1);
    EXPECT_EQ(first.size, QSize(760, 300));
    EXPECT_EQ(first.margin, QPoint(580, 0));
    EXPECT_EQ(first.bufferSize, QSize(760, 300));

    // On the second, the frame's pixels keep the output's logical origin and double only the size:
    // 1920 + 3840 / 2 - 760 = 3080 wide 1520, which is 580 points from the output's left edge.
    LayerPlacement second = placeLayerSurface(QRect(3080, 0, 1520, 600), outputs);
    EXPECT_EQ(second.output, 1);
    EXPECT_EQ(second.scale, 2);
    EXPECT_EQ(second.size, QSize(760, 300));
    EXPECT_EQ(second.margin, QPoint(580, 0));
    EXPECT_EQ(second.bufferSize, QSize(1520, 600));
}

TEST(WaylandPlacement, RoundsAnOddFrameUpToWholePointsAndTakesTheNearestOutputWhenNoneHoldsIt)
{
    // 761x301 pixels at scale 2 need a 381x151 point surface, whose buffer is 762x302.
    LayerPlacement odd = placeLayerSurface(QRect(3080, 0, 761, 301), outputs);
    EXPECT_EQ(odd.size, QSize(381, 151));
    EXPECT_EQ(odd.bufferSize, QSize(762, 302));

    // Past the right edge of everything: the nearest output is the second.
    EXPECT_EQ(placeLayerSurface(QRect(9000, 0, 100, 100), outputs).output, 1);
    // Above the desktop: the output below it.
    EXPECT_EQ(placeLayerSurface(QRect(100, -500, 100, 100), outputs).output, 0);
    // Nothing to place on, or nothing to place.
    EXPECT_EQ(placeLayerSurface(QRect(0, 0, 100, 100), {}).output, -1);
    EXPECT_EQ(placeLayerSurface(QRect(), outputs).output, -1);
}

TEST(WaylandPlacement, WherePixelFramesOverlapTheOutputWhoseMiddleIsNearestTakesTheFrame)
{
    // 960x540 logical at scale 2 reaches 1920 pixels from its origin, over the whole of the
    // 1280-wide output right of it and past it: both hold the second one's island.
    const std::vector<WaylandOutputGeometry> row{
        {QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 960, 540), 2}, {QRect(2880, 0, 1280, 720), 1}};
    const LayerPlacement third = placeLayerSurface(QRect(2880 + 640 - 380, 0, 760, 300), row);
    EXPECT_EQ(third.output, 2);
    EXPECT_EQ(third.margin, QPoint(260, 0));
    // The scaled output's own island stays on it.
    const LayerPlacement second = placeLayerSurface(QRect(1920 + 960 - 760, 0, 1520, 600), row);
    EXPECT_EQ(second.output, 1);
    EXPECT_EQ(second.margin, QPoint(100, 0));
}

TEST(WaylandPlacement, InputRegionsGrowToWholePointsSoNoPixelOfTheShapeIsLost)
{
    EXPECT_EQ(surfaceRegion(QRegion(QRect(3, 5, 10, 10)), 1), QRegion(QRect(3, 5, 10, 10)));
    // Pixels 3..12 at scale 2 are points 1..6.
    EXPECT_EQ(surfaceRegion(QRegion(QRect(3, 5, 10, 10)), 2), QRegion(QRect(1, 2, 6, 6)));
    EXPECT_EQ(surfaceRegion(QRegion(QRect(-3, 0, 4, 2)), 2), QRegion(QRect(-2, 0, 3, 1)));
    EXPECT_TRUE(surfaceRegion(QRegion(), 2).isEmpty());
}

TEST(WaylandPlacement, AtAPreferredFractionalScaleTheBufferIsThatManyPixelsAPointShownThroughAViewport)
{
    // A 1920x1080 panel at 1.5, 1280x720 logical, right of the first output; the compositor
    // announces the integer scale 2 and prefers 180/120 for surfaces on it.
    const std::vector<WaylandOutputGeometry> mixed{{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 1280, 720), 2, 180}};
    EXPECT_EQ(mixed[1].pixelScale(), 1.5);
    EXPECT_EQ(mixed[1].pixelFrame(), QRectF(1920, 0, 1920, 1080));
    // The island at 1.5: 1140x450 pixels, 1920 + 1920 / 2 - 570 = 2310 across.
    const LayerPlacement island = placeLayerSurface(QRect(2310, 0, 1140, 450), mixed);
    EXPECT_EQ(island.output, 1);
    EXPECT_EQ(island.scale, 1.5);
    EXPECT_TRUE(island.viewport);
    EXPECT_EQ(island.bufferScale, 1);
    EXPECT_EQ(island.size, QSize(760, 300));
    EXPECT_EQ(island.bufferSize, QSize(1140, 450));
    EXPECT_EQ(island.margin, QPoint(260, 0));

    // An odd frame: the surface grows to whole points, the buffer to ceil(points x 1.25).
    const std::vector<WaylandOutputGeometry> quarter{{QRect(0, 0, 1536, 864), 2, 150}};
    const LayerPlacement odd = placeLayerSurface(QRect(10, 0, 101, 3), quarter);
    EXPECT_EQ(odd.size, QSize(81, 3));            // 101 / 1.25 = 80.8; 3 / 1.25 = 2.4
    EXPECT_EQ(odd.bufferSize, QSize(102, 4));     // 81 x 1.25 = 101.25; 3 x 1.25 = 3.75
    EXPECT_EQ(odd.margin, QPoint(8, 0));

    // An integer preference is still shown through the viewport, at buffer scale 1.
    const LayerPlacement two = placeLayerSurface(QRect(0, 0, 1520, 600), {{QRect(0, 0, 1920, 1080), 2, 240}});
    EXPECT_TRUE(two.viewport);
    EXPECT_EQ(two.bufferScale, 1);
    EXPECT_EQ(two.size, QSize(760, 300));
    EXPECT_EQ(two.bufferSize, QSize(1520, 600));
    // Without a preference the output's integer scale is the buffer's.
    const LayerPlacement integer = placeLayerSurface(QRect(0, 0, 1520, 600), {{QRect(0, 0, 1920, 1080), 2}});
    EXPECT_FALSE(integer.viewport);
    EXPECT_EQ(integer.bufferScale, 2);
}

TEST(WaylandPlacement, AtAFractionalScaleInputRegionsStillCoverEveryPixelOfTheShape)
{
    // 450 pixels at 1.5 are exactly 300 points; no rounding error adds a 301st.
    EXPECT_EQ(surfaceRegion(QRegion(QRect(0, 0, 1140, 450)), 1.5), QRegion(QRect(0, 0, 760, 300)));
    // Pixels 4..9 are points 2.67..6.67: points 2 to 6.
    EXPECT_EQ(surfaceRegion(QRegion(QRect(4, 4, 6, 6)), 1.5), QRegion(QRect(2, 2, 5, 5)));
    EXPECT_EQ(surfaceRegion(QRegion(QRect(-4, 0, 3, 3)), 1.5), QRegion(QRect(-3, 0, 3, 2)));
}

TEST(WaylandPlacement, ButtonsKeepTheIslandsNumbers)
{
    EXPECT_EQ(panelButton(0x110), 1);
    EXPECT_EQ(panelButton(0x112), 2);
    EXPECT_EQ(panelButton(0x111), 3);
    EXPECT_EQ(panelButton(0x113), 8);
    EXPECT_EQ(panelButton(0x114), 9);
    EXPECT_EQ(panelButton(0x115), 0);
}

TEST(WaylandPlacement, AWheelScrollsANotchAtATime)
{
    PointerAxisFrame frame;
    frame.source = PointerAxisFrame::Source::wheel;
    frame.value[0] = 30;
    frame.hasValue[0] = true;
    frame.discrete[0] = 2;
    frame.timestamp = 1.5;
    const auto events = scrollEvents(frame);
    ASSERT_EQ(events.size(), 2u);
    for (const auto &e : events) {
        EXPECT_EQ(e.dy, 1);
        EXPECT_EQ(e.dx, 0);
        EXPECT_FALSE(e.precise);
        EXPECT_EQ(e.timestamp, 1.5);
    }

    // A wheel that says nothing of notches: its units count, and a small turn still is one.
    PointerAxisFrame plain;
    plain.source = PointerAxisFrame::Source::wheel;
    plain.value[1] = -4;
    plain.hasValue[1] = true;
    const auto left = scrollEvents(plain);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].dx, -1);
    EXPECT_EQ(left[0].dy, 0);
}

TEST(WaylandPlacement, ATouchpadScrollsByItsTravelInPointsAndItsStopAddsNothing)
{
    PointerAxisFrame frame;
    frame.source = PointerAxisFrame::Source::finger;
    frame.value[0] = 7.5;
    frame.value[1] = -2.25;
    frame.hasValue[0] = frame.hasValue[1] = true;
    const auto events = scrollEvents(frame);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].precise);
    EXPECT_DOUBLE_EQ(events[0].dy, 7.5);
    EXPECT_DOUBLE_EQ(events[0].dx, -2.25);

    PointerAxisFrame stop;
    stop.source = PointerAxisFrame::Source::finger;
    stop.hasValue[0] = true;  // the axis event of value 0 that ends a stroke
    stop.stopped[0] = true;
    EXPECT_TRUE(scrollEvents(stop).empty());
}

}  // namespace
