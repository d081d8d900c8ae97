// The EWMH workspace service against Xvfb and jwm as scripts/run-tests starts them. The cases run
// in one test, in order, because they share the desktop: a workspace switch would hide the windows
// of a case running beside it.
#include "Platform/linux/X11/EwmhWorkspace.h"

#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace vesk;
using vesk::test::waitFor;

namespace {

// Returns true only if xdotool finished within ten seconds, exited normally and returned 0; a
// timeout counts as failure.
bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A plain client window made with Xlib, as any application's would be.
class ProbeWindow {
public:
    // Creates a 200 x 100 window on the root and sets its WM_CLASS to instance "probe" with class
    // wmClass. It optionally sets _GTK_APPLICATION_ID as UTF8_STRING, then maps the window and
    // syncs, so the window manager can see it once the constructor returns.
    ProbeWindow(Display *display, const char *wmClass, const char *gtkApplicationId = nullptr) : d(display)
    {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
        XClassHint hint{const_cast<char *>("probe"), const_cast<char *>(wmClass)};
        XSetClassHint(d, w, &hint);
        if (gtkApplicationId) {
            XChangeProperty(d, w, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(gtkApplicationId), int(strlen(gtkApplicationId)));
        }
        XMapWindow(d, w);
        XSync(d, False);
    }
    // Destroying and syncing here removes each scoped window from the desktop before the next case
    // starts.
    ~ProbeWindow()
    {
        XDestroyWindow(d, w);
        XSync(d, False);
    }
    // Interns the atom, creating it if the server does not know it yet.
    Atom atom(const char *name) { return XInternAtom(d, name, False); }

    // Asks the window manager, as a pager would, to do something to this window.
    void request(const char *message, long a, long b = 0, long c = 0)
    {
        // An EWMH client message goes to the root window with both substructure masks so that the
        // window manager, not the window, receives it; data.l[0..2] carry the request's arguments.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom(message);
        e.xclient.format = 32;
        e.xclient.data.l[0] = a;
        e.xclient.data.l[1] = b;
        e.xclient.data.l[2] = c;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d, False);
    }
    // Source indication 2 marks the request as coming from a pager, with no timestamp.
    void activate() { request("_NET_ACTIVE_WINDOW", 2, CurrentTime); }
    // Action 1 adds the full-screen state and 0 removes it.
    void setFullscreen(bool on) { request("_NET_WM_STATE", on ? 1 : 0, long(atom("_NET_WM_STATE_FULLSCREEN"))); }
    // Iconifies through Xlib's request to the window manager, then syncs so the request has
    // reached the server.
    void minimise()
    {
        XIconifyWindow(d, w, DefaultScreen(d));
        XSync(d, False);
    }

    Display *d;
    Window w;
};

// Reads _NET_CURRENT_DESKTOP from the root as a single CARDINAL. It falls back to 0 if the
// property is missing or holds anything other than one item; Xlib returns 32-bit items in longs.
long currentDesktop(Display *d)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long desktop = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CURRENT_DESKTOP", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && count == 1)
        desktop = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return desktop;
}

}  // namespace

TEST(EwmhWorkspaceIntegrationTest, WorkspacesFullScreenAndTheFrontmostApplication)
{
    // XCloseDisplay runs even when an ASSERT returns early.
    std::unique_ptr<Display, int (*)(Display *)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    Display *d = connection.get();
    ASSERT_NE(d, nullptr) << "no X display";
    // The whole default screen, which isFullscreen is checked against.
    const QRectF display(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));

    EwmhWorkspace workspace;
    int spaceChanges = 0, windowChanges = 0;
    std::vector<std::optional<QString>> fronts;
    // a, b and c keep the three connections for the whole test; the counters and fronts record
    // what the service reports.
    auto a = workspace.activeSpaceChanged.connect([&] { ++spaceChanges; });
    auto b = workspace.windowsChanged.connect([&] { ++windowChanges; });
    auto c = workspace.frontmostApplicationChanged.connect([&](const std::optional<QString> &id) { fronts.push_back(id); });

    {
        SCOPED_TRACE("the frontmost application, from WM_CLASS or _GTK_APPLICATION_ID, lower-cased");
        ProbeWindow plain(d, "VeskProbe");
        plain.activate();
        // WM_CLASS "VeskProbe" is reported lower-cased as "veskprobe".
        ASSERT_TRUE(waitFor([&] { return workspace.frontmostApplication() == QString("veskprobe"); }));
        EXPECT_EQ(fronts.back(), QString("veskprobe"));
        // With both set, _GTK_APPLICATION_ID wins over WM_CLASS "Other": "org.Vesk.Player" becomes
        // "org.vesk.player".
        ProbeWindow gtk(d, "Other", "org.Vesk.Player");
        gtk.activate();
        ASSERT_TRUE(waitFor([&] { return workspace.frontmostApplication() == QString("org.vesk.player"); }));
        EXPECT_GT(windowChanges, 0);
        EXPECT_EQ(spaceChanges, 0) << "a focus change is not a workspace switch";
    }

    // This window outlives the remaining cases, which build on its full-screen state in order.
    ProbeWindow window(d, "VeskFull");
    window.activate();
    ASSERT_TRUE(waitFor([&] { return workspace.frontmostApplication() == QString("veskfull"); }));
    EXPECT_FALSE(workspace.isFullscreen(display)) << "an ordinary window is not full screen";
    {
        SCOPED_TRACE("a full-screen window covering the display");
        const int before = windowChanges;
        window.setFullscreen(true);
        ASSERT_TRUE(waitFor([&] { return workspace.isFullscreen(display); }));
        EXPECT_TRUE(waitFor([&] { return windowChanges > before; }));
        // A display rectangle widened 10 pixels to the left is no longer covered, so covering a
        // larger area does not count.
        EXPECT_FALSE(workspace.isFullscreen(display.adjusted(-10, 0, 0, 0))) << "it covers only this display";
        EXPECT_EQ(spaceChanges, 0) << "entering full screen is not a workspace switch";
    }
    {
        SCOPED_TRACE("switching workspaces");
        // Switches to the next desktop and back again; each switch must raise activeSpaceChanged
        // exactly once.
        const long home = currentDesktop(d);
        ASSERT_TRUE(xdotool({"set_desktop", QString::number(home + 1)}));
        ASSERT_TRUE(waitFor([&] { return spaceChanges == 1; }));
        EXPECT_FALSE(workspace.isFullscreen(display)) << "the full-screen window is on the other workspace";
        ASSERT_TRUE(xdotool({"set_desktop", QString::number(home)}));
        ASSERT_TRUE(waitFor([&] { return spaceChanges == 2; }));
        EXPECT_TRUE(waitFor([&] { return workspace.isFullscreen(display); }));
    }
    {
        SCOPED_TRACE("a minimised full-screen window");
        // Once minimised, the window no longer counts as full screen even though its state still
        // says so.
        window.minimise();
        EXPECT_TRUE(waitFor([&] { return !workspace.isFullscreen(display); }));
    }
}

TEST(EwmhWorkspaceIntegrationTest, WithoutADisplayTheServiceIsEmpty)
{
    // DISPLAY is unset only for this scope, so the service finds no server.
    vesk::test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    EwmhWorkspace workspace;
    EXPECT_FALSE(workspace.isFullscreen(QRectF(0, 0, 100, 100)));
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
}
