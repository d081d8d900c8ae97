// What the X11 and the Wayland panel share: each setter stores the value and hands a change, and only
// a change, to the server's own step; content arrives as the pixels that changed.
#include "Platform/linux/Desktop/NativePanelWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;

namespace {

// A panel whose server steps write down what they were told.
class RecordingPanel final : public NativePanelWindow {
public:
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    void setKeyboardFocus(bool focused) override { focused_ = focused; }
    std::uint64_t nativeId() const override { return 0; }

    std::vector<std::string> steps;
    QRegion lastChanged;
    bool lastResized = false;
    QRect lastInked;  // what the last opacity could change

private:
    void frameChanged() override { steps.push_back("frame"); }
    void contentChanged(const QRegion &changed, bool resized) override
    {
        steps.push_back("content");
        lastChanged = changed;
        lastResized = resized;
    }
    void opacityChanged() override
    {
        steps.push_back("opacity");
        lastInked = inked();
    }
    void inputChanged() override { steps.push_back("input"); }
    void cursorChanged() override { steps.push_back("cursor"); }
};

using Steps = std::vector<std::string>;

QImage filled(QSize size, QColor colour, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

}  // namespace

TEST(NativePanelWindow, EachSetterHandsOnAChangeOnceAndASameValueNotAtAll)
{
    RecordingPanel panel;
    panel.setFrame(QRect(10, 0, 200, 40));
    panel.setFrame(QRect(10, 0, 200, 40));
    panel.setFrame(QRect(30, 0, 0, 40));  // empty: kept out
    EXPECT_EQ(panel.frame(), QRect(10, 0, 200, 40));
    EXPECT_EQ(panel.steps, Steps{"frame"});

    panel.steps.clear();
    panel.setOpacity(3);  // held to 1, which it already is
    EXPECT_TRUE(panel.steps.empty());
    panel.setOpacity(-0.5);
    EXPECT_EQ(panel.opacity(), 0.0);
    panel.setOpacity(-2);
    panel.setOpacity(0.25);
    EXPECT_EQ(panel.opacity(), 0.25);
    EXPECT_EQ(panel.steps, (Steps{"opacity", "opacity"}));

    panel.steps.clear();
    panel.setShapeRegion(QRegion(0, 0, 50, 20));
    panel.setShapeRegion(QRegion(0, 0, 50, 20));
    panel.setIgnoresPointer(true);
    panel.setIgnoresPointer(true);
    EXPECT_TRUE(panel.ignoresPointer());
    panel.setCursor(Qt::ArrowCursor);  // the one it starts with
    panel.setCursor(Qt::PointingHandCursor);
    panel.setCursor(Qt::PointingHandCursor);
    EXPECT_EQ(panel.cursor(), Qt::PointingHandCursor);
    EXPECT_EQ(panel.steps, (Steps{"input", "input", "cursor"}));
}

TEST(NativePanelWindow, ContentIsHandedOnAsWhatChangedAndWhetherItsSizeDid)
{
    RecordingPanel panel;
    panel.setContent(filled(QSize(40, 20), Qt::black));
    EXPECT_EQ(panel.lastChanged, QRegion(0, 0, 40, 20));
    EXPECT_TRUE(panel.lastResized);

    QImage next = filled(QSize(40, 20), Qt::black);
    next.setPixelColor(5, 7, Qt::white);
    panel.updateContent(next, QRegion(0, 0, 40, 20));
    EXPECT_EQ(panel.lastChanged, QRegion(0, 7, 40, 1)) << "the row that differs";
    EXPECT_FALSE(panel.lastResized);
    panel.updateContent(next, QRegion(0, 0, 40, 20));
    EXPECT_TRUE(panel.lastChanged.isEmpty()) << "nothing new";

    // Drawn in place at another size and format: kept premultiplied, the change cut to the content.
    panel.drawContent([](QImage &image) {
        image = filled(QSize(30, 10), Qt::red, QImage::Format_ARGB32);
        return QRegion(0, 0, 100, 100);
    });
    EXPECT_EQ(panel.lastChanged, QRegion(0, 0, 30, 10));
    EXPECT_TRUE(panel.lastResized);
    panel.drawContent([](QImage &image) {
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        image.setPixelColor(1, 1, Qt::blue);
        return QRegion(1, 1, 1, 1);
    });
    EXPECT_EQ(panel.lastChanged, QRegion(1, 1, 1, 1));
    EXPECT_FALSE(panel.lastResized);
    EXPECT_EQ(panel.steps.size(), 5u) << "every content call reaches the server, even an empty one";
}

TEST(NativePanelWindow, AnOpacityChangesOnlyWhereTheContentIsInkedAsItIsNow)
{
    RecordingPanel panel;
    QImage island = filled(QSize(200, 80), Qt::transparent);
    island.fill(Qt::transparent);
    for (int y = 0; y < 12; ++y)
        for (int x = 70; x < 130; ++x)
            island.setPixel(x, y, qRgba(0, 0, 0, 255));
    panel.setContent(island);
    panel.setOpacity(0.5);
    EXPECT_EQ(panel.lastInked, QRect(70, 0, 60, 12));

    // The island grows: the next opacity reaches as far.
    island.setPixel(40, 50, qRgba(0, 0, 0, 40));
    panel.updateContent(island, QRegion(40, 50, 1, 1));
    panel.setOpacity(0.6);
    EXPECT_EQ(panel.lastInked, QRect(QPoint(40, 0), QPoint(129, 50)));

    // Drawn smaller in place: the next opacity keeps to what is left.
    panel.drawContent([](QImage &pixels) {
        pixels.setPixel(40, 50, 0);
        return QRegion(40, 50, 1, 1);
    });
    panel.setOpacity(0.7);
    EXPECT_EQ(panel.lastInked, QRect(70, 0, 60, 12));

    panel.drawContent([](QImage &pixels) {
        pixels.fill(Qt::transparent);
        return QRegion(pixels.rect());
    });
    panel.setOpacity(0.8);
    EXPECT_TRUE(panel.lastInked.isEmpty()) << "a clear panel: no opacity changes any pixel";
}
