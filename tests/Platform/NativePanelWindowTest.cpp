// What the X11 and the Wayland panel share: each setter stores the value and hands a change, and only
// a change, to the server's own step; content arrives as the pixels that changed.
#include "Platform/linux/NativePanelWindow.h"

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

private:
    void frameChanged() override { steps.push_back("frame"); }
    void contentChanged(const QRegion &changed, bool resized) override
    {
        steps.push_back("content");
        lastChanged = changed;
        lastResized = resized;
    }
    void opacityChanged() override { steps.push_back("opacity"); }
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
