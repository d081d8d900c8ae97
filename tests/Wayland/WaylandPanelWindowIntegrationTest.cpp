// The panel as a layer surface on the headless compositor that scripts/run-tests starts: where it
// lands on outputs of scale 1 and 2 and how sharp, which pointer input it takes and which it lets
// through to a window beneath, and what becomes of it when its output's scale changes.
#include "WaylandSupport.h"

#include <gtest/gtest.h>

#ifdef VESK_WAYLAND

#include "Platform/linux/Wayland/WaylandConnection.h"
#include "Platform/linux/Wayland/WaylandPanelWindow.h"

#include <QPainter>

#include <vector>

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr int islandWidth = 760, islandHeight = 300;
// The opaque part of the test picture, in points: a bar at the top centre, as the closed island.
const QRect bar(280, 0, 200, 40);

// The test picture at `scale`: transparent around a bar of one-pixel columns, white and black in
// turn, so that a picture shown at another scale than it was drawn for loses its columns.
QImage picture(int scale)
{
    QImage image(islandWidth * scale, islandHeight * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRect r(bar.topLeft() * scale, bar.size() * scale);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            image.setPixel(x, y, (x - r.left()) % 2 ? 0xff000000u : 0xffffffffu);
    return image;
}

// Whether `shot` shows the columns of picture() with the bar's top-left at `origin`, one device
// pixel each, over `width` pixels.
bool showsColumns(const QImage &shot, QPoint origin, int width)
{
    if (shot.isNull())
        return false;
    for (int x = 0; x < width; ++x) {
        const QRgb p = shot.pixel(origin.x() + x, origin.y() + 4);
        const int expected = x % 2 ? 0 : 255;
        if (std::abs(qRed(p) - expected) > 8 || std::abs(qBlue(p) - expected) > 8)
            return false;
    }
    return true;
}

const WaylandOutput *output(WaylandConnection &c, const QString &name)
{
    for (const WaylandOutput *o : c.outputs())
        if (o->connector == name)
            return o;
    return nullptr;
}

class WaylandPanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!useSway())
            GTEST_SKIP() << "no test compositor";
        connection = WaylandConnection::shared();
        ASSERT_NE(connection, nullptr) << "the compositor offers no layer shell";
        ASSERT_TRUE(secondOutputAtScale2());
        ASSERT_TRUE(waitFor([&] {
            const WaylandOutput *second = output(*connection, QStringLiteral("HEADLESS-2"));
            return second && second->geometry.scale == 2 && second->geometry.logical == QRect(1920, 0, 960, 540);
        }));
    }

    // The panel's frame in desktop pixels for the top centre of an output at (x, 0) whose logical
    // width is `width` at `scale`, as the island's controller computes it.
    static QRect topCentre(int x, int width, int scale)
    {
        return QRect(x + width * scale / 2 - islandWidth * scale / 2, 0, islandWidth * scale, islandHeight * scale);
    }

    WaylandConnection *connection = nullptr;
};

TEST_F(WaylandPanelWindowTest, LandsAtTheTopCentreOfEachOutputAndIsSharpAtScale2)
{
    WaylandPanelWindow first(*connection), second(*connection);
    first.setFrame(topCentre(0, 1920, 1));
    second.setFrame(topCentre(1920, 960, 2));
    first.setContent(picture(1));
    second.setContent(picture(2));
    first.show();
    second.show();

    EXPECT_TRUE(waitFor([&] { return first.outputName() == QStringLiteral("HEADLESS-1"); }));
    EXPECT_TRUE(waitFor([&] { return second.outputName() == QStringLiteral("HEADLESS-2"); }));
    // On the first output the bar's left edge is at 1920 / 2 - 380 + 280 = 860.
    EXPECT_TRUE(waitFor([&] { return showsColumns(screenshot(QStringLiteral("HEADLESS-1")), {860, 0}, 200); }, 5000));
    // On the second, in its own device pixels, at (480 - 380 + 280) * 2 = 760: every column of the
    // picture drawn for scale 2 is one pixel there, none doubled or blended.
    EXPECT_TRUE(waitFor([&] { return showsColumns(screenshot(QStringLiteral("HEADLESS-2")), {760, 0}, 400); }, 5000));
    // Around the bar the panel is clear: the desktop shows.
    const QImage shot = screenshot(QStringLiteral("HEADLESS-1"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixel(1920 / 2 - 380 + 10, 100), screenshot(QStringLiteral("HEADLESS-1")).pixel(10, 500));
}

TEST_F(WaylandPanelWindowTest, TakesThePointerOverItsShapeAloneAndKeepsTheFocusWhereItWas)
{
    // The new window opens on the focused output.
    ASSERT_TRUE(swaymsg({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")}));
    NativeWindow beneath("vesk-test-beneath");
    ASSERT_TRUE(waitFor([&] {
        beneath.dispatch();
        return beneath.mapped() && focusedAppId() == QStringLiteral("vesk-test-beneath");
    }));

    WaylandPanelWindow panel(*connection);
    std::vector<PanelPointerEvent> events;
    Connection listening = panel.pointer.connect([&](const PanelPointerEvent &e) { events.push_back(e); });
    panel.setFrame(topCentre(0, 1920, 1));
    panel.setContent(picture(1));
    panel.setShapeRegion(QRegion(bar));
    panel.setIgnoresPointer(false);
    panel.show();
    ASSERT_TRUE(waitFor([&] { return showsColumns(screenshot(QStringLiteral("HEADLESS-1")), {860, 0}, 200); }, 5000));

    // Over the bar: the panel sees the pointer in its own pixels, and the click.
    ASSERT_TRUE(click(960, 20));
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(events.begin(), events.end(),
                           [](const PanelPointerEvent &e) { return e.kind == PanelPointerEvent::Kind::release; });
    }));
    const auto press = std::find_if(events.begin(), events.end(),
                                    [](const PanelPointerEvent &e) { return e.kind == PanelPointerEvent::Kind::press; });
    ASSERT_NE(press, events.end());
    EXPECT_EQ(press->button, 1);
    EXPECT_NEAR(press->position.x(), 960 - 580, 1);
    EXPECT_NEAR(press->position.y(), 20, 1);
    beneath.dispatch();
    EXPECT_EQ(beneath.presses(), 0);
    // A click on the island leaves the keyboard with the window that had it.
    EXPECT_EQ(focusedAppId(), QStringLiteral("vesk-test-beneath"));

    // Beside the bar, inside the panel's frame: the click goes through to the window beneath, and
    // the panel hears the pointer leave.
    events.clear();
    ASSERT_TRUE(click(700, 100));
    EXPECT_TRUE(waitFor([&] {
        beneath.dispatch();
        return beneath.presses() == 1;
    }));
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(events.begin(), events.end(),
                           [](const PanelPointerEvent &e) { return e.kind == PanelPointerEvent::Kind::leave; });
    }));
    EXPECT_FALSE(std::any_of(events.begin(), events.end(),
                             [](const PanelPointerEvent &e) { return e.kind == PanelPointerEvent::Kind::press; }));

    // Ignoring the pointer, the panel lets even the bar's clicks through.
    panel.setIgnoresPointer(true);
    events.clear();
    connection->flush();
    ASSERT_TRUE(click(960, 20));
    EXPECT_TRUE(waitFor([&] {
        beneath.dispatch();
        return beneath.presses() == 2;
    }));
    EXPECT_TRUE(events.empty());
}

TEST_F(WaylandPanelWindowTest, FollowsItsOutputsScaleWhenItChanges)
{
    // (Sway 1.7's headless outputs cannot be disabled, so an output's going is not tried here; its
    // scale changing makes the panel give up its surface and make another all the same.)
    WaylandPanelWindow panel(*connection);
    panel.setFrame(topCentre(1920, 960, 2));
    panel.setContent(picture(2));
    panel.show();
    ASSERT_TRUE(waitFor([&] { return showsColumns(screenshot(QStringLiteral("HEADLESS-2")), {760, 0}, 400); }, 5000));

    ASSERT_TRUE(swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("scale"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] {
        const WaylandOutput *second = output(*connection, QStringLiteral("HEADLESS-2"));
        return second && second->geometry.scale == 1;
    }));
    // The island's controller places it anew for the output's new size; the panel draws at 1x.
    panel.setFrame(topCentre(1920, 1920, 1));
    panel.setContent(picture(1));
    EXPECT_TRUE(waitFor([&] { return showsColumns(screenshot(QStringLiteral("HEADLESS-2")), {860, 0}, 200); }, 5000));
    EXPECT_EQ(panel.outputName(), QStringLiteral("HEADLESS-2"));

    ASSERT_TRUE(swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("scale"), QStringLiteral("2")}));
    ASSERT_TRUE(waitFor([&] {
        const WaylandOutput *second = output(*connection, QStringLiteral("HEADLESS-2"));
        return second && second->geometry.scale == 2;
    }));
    panel.setFrame(topCentre(1920, 960, 2));
    panel.setContent(picture(2));
    EXPECT_TRUE(waitFor([&] { return showsColumns(screenshot(QStringLiteral("HEADLESS-2")), {760, 0}, 400); }, 5000));
}

TEST_F(WaylandPanelWindowTest, ReusesItsBuffersFrameAfterFrame)
{
    WaylandPanelWindow panel(*connection);
    panel.setFrame(topCentre(0, 1920, 1));
    QImage image = picture(1);
    panel.setContent(image);
    panel.show();
    ASSERT_TRUE(waitFor([&] { return showsColumns(screenshot(QStringLiteral("HEADLESS-1")), {860, 0}, 200); }, 5000));
    // Sixty small changes, each waited for on screen: the compositor hands buffers back, and the
    // panel keeps drawing into the same few.
    for (int i = 0; i < 60; ++i) {
        const QRect r(bar.x(), 50 + i % 20, 20, 1);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(r, Qt::red);
        panel.updateContent(image, QRegion(QRect(0, 0, islandWidth, islandHeight)));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QRect last(bar.x(), 50 + 59 % 20, 20, 1);
    EXPECT_TRUE(waitFor([&] {
        const QImage shot = screenshot(QStringLiteral("HEADLESS-1"));
        return !shot.isNull() && qRed(shot.pixel(580 + last.x() + 5, last.y())) > 200;
    }, 5000));
    EXPECT_LE(panel.bufferCount(), 3u);
    EXPECT_GE(panel.bufferCount(), 1u);
}

}  // namespace

#else

TEST(WaylandPanelWindowTest, BuiltWithoutWayland)
{
    GTEST_SKIP() << "built without Wayland";
}

#endif
