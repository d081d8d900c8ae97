#include "Platform/linux/X11/EwmhWorkspace.h"

#include <gtest/gtest.h>

using vesk::outerFrame;

TEST(EwmhFrameTest, AWindowCoversItsInsideItsBorderAndItsFrame)
{
    // A full-screen xterm with a one-pixel X border on a 1920 x 1080 display: its inside is two
    // pixels short each way, and only with the border does it cover the display.
    const QRect inside(1, 1, 1918, 1078);
    EXPECT_FALSE(inside.contains(QRect(0, 0, 1920, 1080)));
    EXPECT_EQ(outerFrame(inside, 1, {}), QRect(0, 0, 1920, 1080));
    // The window manager's frame (left, right, top, bottom), around the border.
    EXPECT_EQ(outerFrame(QRect(100, 50, 800, 600), 2, {4, 5, 20, 6}), QRect(94, 28, 800 + 4 + 4 + 5, 600 + 4 + 20 + 6));
    // Anything but four extents is no frame.
    EXPECT_EQ(outerFrame(QRect(10, 10, 100, 100), 0, {4, 4}), QRect(10, 10, 100, 100));
    EXPECT_EQ(outerFrame(QRect(10, 10, 100, 100), 0, {}), QRect(10, 10, 100, 100));
}
