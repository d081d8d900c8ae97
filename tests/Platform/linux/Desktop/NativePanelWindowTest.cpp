// What the X11 and the Wayland panel share: each setter stores the value and hands a change, and only
// a change, to the server's own step; content arrives as the pixels that changed.
#include "Platform/linux/Desktop/NativePanelWindow.h"

#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
    int releases = 0;

    const QImage &content() const { return content_; }

private:
    void releaseEmptyPages() override
    {
        ++releases;
        NativePanelWindow::releaseEmptyPages();
    }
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

// How many of the whole memory pages in `image`'s rows [first, last] are resident.
int residentPages(const QImage &image, int first, int last)
{
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(image.constScanLine(first)) + page - 1) / page * page;
    const auto end = reinterpret_cast<uintptr_t>(image.constScanLine(last) + image.bytesPerLine()) / page * page;
    if (end <= begin)
        return 0;
    std::vector<unsigned char> flags((end - begin) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void *>(begin), end - begin, flags.data()), 0);
    return int(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return (f & 1) != 0; }));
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

TEST(NativePanelWindow, ClearPagesOfTheContentGoBackOnlyOnceALargeChangeHasRestedASecond)
{
    VirtualTime time;
    RecordingPanel panel;
    // An island of 760 x 300 pixels, inked only in its top rows, as a closed one is.
    QImage island = filled(QSize(760, 300), Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 280; x < 480; ++x)
            island.setPixel(x, y, qRgba(0, 0, 0, 255));
    panel.setContent(filled(QSize(760, 300), Qt::black));  // the open island, every page written
    time.advance(0.6);
    panel.updateContent(island, QRegion(island.rect()));  // it closes before the first has rested
    time.advance(0.9);
    EXPECT_EQ(panel.releases, 0) << "the close restarted the wait";
    time.advance(0.1);
    ASSERT_EQ(panel.releases, 1);
    EXPECT_EQ(residentPages(panel.content(), 60, 299), 0) << "its clear rows hold no memory";
    EXPECT_GT(residentPages(panel.content(), 0, 38), 0);
    EXPECT_EQ(panel.content(), island) << "the content reads as before";

    // The bars of a live activity: small changes leave the release as it is and ask for none.
    for (int i = 0; i < 20; ++i) {
        QImage bars = panel.content().copy();
        bars.setPixel(300 + i, 10, qRgba(255, 255, 255, 255));
        panel.updateContent(bars, QRegion(300, 10, 20, 1));
        time.advance(0.05);
    }
    time.advance(2);
    EXPECT_EQ(panel.releases, 1);
}
