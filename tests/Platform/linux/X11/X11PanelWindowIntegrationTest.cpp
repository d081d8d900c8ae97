// The panel's fades on the X server that scripts/run-tests starts: what the window holds at each
// opacity, read back from the server, whether the fade starts from nothing or ends there.
// Qt's and GoogleTest's headers come before Xlib's, whose macros they cannot take.
#include "TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

// The panel's header first: it keeps Xlib's CursorShape out of Qt's way.
#include "Platform/linux/X11/X11PanelWindow.h"
#include "Platform/linux/X11/X11EventConnection.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vesk;

namespace {

constexpr int side = 16;

// The window's pixels as the server holds them, row by row.
std::vector<quint32> windowPixels(Display *display, Window window)
{
    XSync(display, False);
    std::vector<quint32> pixels;
    XImage *image = XGetImage(display, window, 0, 0, side, side, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.push_back(quint32(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return pixels;
}

// The pointer's picture as the server shows it now: size, hot spot and pixels.
struct ShownCursor {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const ShownCursor &) const = default;
};

ShownCursor shownCursor(Display *display)
{
    XSync(display, False);
    ShownCursor shown;
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image)
        return shown;
    shown = {image->width, image->height, image->xhot, image->yhot,
             std::vector<unsigned long>(image->pixels, image->pixels + size_t(image->width) * image->height)};
    XFree(image);
    return shown;
}

QImage filled(quint32 pixel)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(pixel);
    return image;
}

// The suite's X server, which every test here needs.
class X11PanelWindowIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        connection = X11EventConnection::shared();
        ASSERT_NE(connection, nullptr);
        display = connection->display();
    }
    // Whether the server offers the 32-bit visual a translucent panel is drawn with.
    bool translucent() const
    {
        XVisualInfo info;
        return XMatchVisualInfo(display, connection->screen(), 32, TrueColor, &info) != 0;
    }

    X11EventConnection *connection = nullptr;
    Display *display = nullptr;
};

}  // namespace

TEST_F(X11PanelWindowIntegrationTest, EachOpacityShowsTheContentScaledAndNothingAtAll)
{
    if (!translucent())
        GTEST_SKIP() << "the server has no 32-bit visual";
    X11PanelWindow panel(*connection);
    panel.setFrame(QRect(0, 0, side, side));
    const Window window = Window(panel.nativeId());
    const QImage content = filled(0xff2040c0u);
    panel.updateContent(content, QRegion(content.rect()));

    // A fade in starts from nothing: the window is mapped clear.
    panel.setOpacity(0);
    panel.show();
    const std::vector<quint32> clear(size_t(side * side), 0u);
    EXPECT_EQ(windowPixels(display, window), clear);

    // Halfway, every channel (premultiplied) is scaled alike: 256ths, rounded down.
    panel.setOpacity(0.5);
    EXPECT_EQ(windowPixels(display, window), std::vector<quint32>(size_t(side * side), 0x7f102060u));

    panel.setOpacity(1);
    EXPECT_EQ(windowPixels(display, window), std::vector<quint32>(size_t(side * side), 0xff2040c0u));

    // A fade out ends with nothing shown, and a change while nothing is shown stays unseen until
    // the panel is shown again.
    panel.setOpacity(0);
    EXPECT_EQ(windowPixels(display, window), clear);
    const QImage next = filled(0xff808080u);
    panel.updateContent(next, QRegion(0, 0, side / 2, side));
    EXPECT_EQ(windowPixels(display, window), clear);
    panel.setOpacity(0.25);
    std::vector<quint32> quarter;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            quarter.push_back(x < side / 2 ? 0x3f202020u : 0x3f081030u);
    EXPECT_EQ(windowPixels(display, window), quarter);
    panel.hide();
}

TEST_F(X11PanelWindowIntegrationTest, AFadeSendsOnlyThePartOfThePanelThatHoldsInk)
{
    if (!translucent())
        GTEST_SKIP() << "the server has no 32-bit visual";
    X11PanelWindow panel(*connection);
    panel.setFrame(QRect(0, 0, side, side));
    const Window window = Window(panel.nativeId());
    // An island of 6 x 4 pixels in the top middle of an otherwise clear panel.
    QImage content = filled(0u);
    const QRect island(5, 0, 6, 4);
    for (int y = island.top(); y <= island.bottom(); ++y)
        for (int x = island.left(); x <= island.right(); ++x)
            content.setPixel(x, y, 0xff2040c0u);
    panel.updateContent(content, QRegion(content.rect()));
    panel.setOpacity(0);
    panel.show();
    windowPixels(display, window);
    panel.setOpacity(1);

    // A mark drawn into the window beside the island stays there unless the panel sends its
    // clear pixels again.
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0xff00ff00u);
    XFillRectangle(display, window, gc, 0, 10, side, 6);
    XFreeGC(display, gc);
    const auto expect = [&](quint32 inIsland, const char *when) {
        const std::vector<quint32> shown = windowPixels(display, window);
        ASSERT_EQ(shown.size(), size_t(side * side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const quint32 wanted = island.contains(x, y) ? inIsland : y >= 10 ? 0xff00ff00u : 0u;
                EXPECT_EQ(shown[size_t(y * side + x)], wanted) << when << " at " << x << "," << y;
                if (shown[size_t(y * side + x)] != wanted)
                    return;
            }
    };
    expect(0xff2040c0u, "before the fade");
    for (const auto &[opacity, pixel] : {std::pair{0.5, 0x7f102060u}, std::pair{0.0, 0u}, std::pair{1.0, 0xff2040c0u}}) {
        panel.setOpacity(opacity);
        expect(pixel, "faded");
    }
    panel.hide();
}

TEST_F(X11PanelWindowIntegrationTest, AFramesChangedPartsGoToTheServerAsTheOneRectangleAroundThem)
{
    if (!translucent())
        GTEST_SKIP() << "the server has no 32-bit visual";
    X11PanelWindow panel(*connection);
    panel.setFrame(QRect(0, 0, side, side));
    const Window window = Window(panel.nativeId());
    panel.updateContent(filled(0xff2040c0u), QRegion(0, 0, side, side));
    panel.show();
    // The map's news, read as the server is synced, is handled (the panel painted whole) before
    // the mark goes in.
    windowPixels(display, window);
    connection->flush();
    windowPixels(display, window);

    // A mark drawn into the window between the two parts that change stays there unless the
    // panel sends the pixels between them again.
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0xff00ff00u);
    XFillRectangle(display, window, gc, 0, 6, side, 4);
    XFreeGC(display, gc);
    const QRect top(2, 0, 3, 2), bottom(10, 14, 4, 2);
    panel.drawContent([&](QImage &pixels) {
        QPainter painter(&pixels);
        painter.fillRect(top, Qt::white);
        painter.fillRect(bottom, Qt::white);
        return QRegion(top) | QRegion(bottom);
    });
    const std::vector<quint32> shown = windowPixels(display, window);
    ASSERT_EQ(shown.size(), size_t(side * side));
    const QRect around = top | bottom;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Beside the rectangle around the two parts the mark stays; within it the panel's pixels.
            quint32 wanted = around.contains(x, y) || y < 6 || y > 9 ? 0xff2040c0u : 0xff00ff00u;
            if (top.contains(x, y) || bottom.contains(x, y))
                wanted = 0xffffffffu;
            ASSERT_EQ(shown[size_t(y * side + x)], wanted) << "at " << x << "," << y;
        }
    panel.hide();
}

TEST_F(X11PanelWindowIntegrationTest, ThePointerOverThePanelShowsTheShapeSetOnIt)
{
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
        GTEST_SKIP() << "the server cannot show its cursor";

    X11PanelWindow panel(*connection);
    panel.setFrame(QRect(0, 0, side, side));
    panel.updateContent(filled(0xff000000u), QRegion(0, 0, side, side));
    panel.setShapeRegion(QRegion(0, 0, side, side));  // the pointer passes through everywhere else
    panel.show();
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, side / 2, side / 2);

    panel.setCursor(Qt::PointingHandCursor);
    const ShownCursor hand = shownCursor(display);
    panel.setCursor(Qt::ArrowCursor);
    const ShownCursor arrow = shownCursor(display);
    ASSERT_GT(hand.width, 0);
    ASSERT_GT(arrow.width, 0);
    EXPECT_NE(hand, arrow);
    panel.setCursor(Qt::PointingHandCursor);
    EXPECT_EQ(shownCursor(display), hand) << "the hand again, as the server made it the first time";
    EXPECT_EQ(panel.cursor(), Qt::PointingHandCursor);
    panel.hide();
}

TEST_F(X11PanelWindowIntegrationTest, ALargePartOfThePanelArrivesWholeAndInPlace)
{
    if (!translucent())
        GTEST_SKIP() << "the server has no 32-bit visual";
    // An opening island: a part narrower than the panel and hundreds of rows high, every pixel
    // telling its place, so that a row sent out of place or twice shows.
    constexpr int width = 760, height = 300;
    X11PanelWindow panel(*connection);
    panel.setFrame(QRect(0, 0, width, height));
    const Window window = Window(panel.nativeId());
    QImage content(width, height, QImage::Format_ARGB32_Premultiplied);
    content.fill(0u);
    panel.updateContent(content, QRegion(content.rect()));
    panel.show();
    const QRect open(101, 7, 501, 263);
    for (int y = open.top(); y <= open.bottom(); ++y)
        for (int x = open.left(); x <= open.right(); ++x)
            content.setPixel(x, y, 0xff000000u | quint32(y) << 12 | quint32(x));
    panel.updateContent(content, QRegion(open));

    XSync(display, False);
    XImage *image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            wrong += quint32(XGetPixel(image, x, y)) != content.pixel(x, y);
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0);
    panel.hide();
}

// What window managers, taskbars and pagers read of the panel, as the server holds it: the atoms
// are asked for together, so each property must still carry its own.
TEST_F(X11PanelWindowIntegrationTest, ThePanelSaysWhatItIsToWindowManagersAndTaskbars)
{
    X11PanelWindow panel(*connection);
    panel.setFrame(QRect(0, 0, side, side));
    const Window window = Window(panel.nativeId());
    XSync(display, False);
    auto property = [&](const char *name) {
        std::vector<long> values;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success && data) {
            for (unsigned long i = 0; i < count; ++i)
                // Xlib hands 32-bit items back in longs, sign-extended.
                values.push_back(format == 32 ? long(uint32_t(reinterpret_cast<long *>(data)[i])) : long(data[i]));
            XFree(data);
        }
        return std::make_pair(type, values);
    };
    auto atom = [&](const char *name) { return long(XInternAtom(display, name, False)); };

    EXPECT_EQ(property("_NET_WM_WINDOW_TYPE"), std::make_pair(Atom(XA_ATOM), std::vector<long>{atom("_NET_WM_WINDOW_TYPE_DOCK")}));
    EXPECT_EQ(property("_NET_WM_STATE"),
              std::make_pair(Atom(XA_ATOM), std::vector<long>{atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY"),
                                                              atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                                              atom("_NET_WM_STATE_SKIP_PAGER")}));
    EXPECT_EQ(property("_NET_WM_DESKTOP"), std::make_pair(Atom(XA_CARDINAL), std::vector<long>{0xFFFFFFFFL}));
    EXPECT_EQ(property("_NET_WM_PID"), std::make_pair(Atom(XA_CARDINAL), std::vector<long>{long(getpid())}));
    EXPECT_EQ(property("_NET_WM_NAME"), std::make_pair(Atom(atom("UTF8_STRING")), std::vector<long>{'V', 'e', 's', 'k'}));
    const auto motif = property("_MOTIF_WM_HINTS");
    EXPECT_EQ(long(motif.first), atom("_MOTIF_WM_HINTS"));
    EXPECT_EQ(motif.second, (std::vector<long>{2, 0, 0, 0, 0})) << "no decorations";
}
