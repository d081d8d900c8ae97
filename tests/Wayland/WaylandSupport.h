// The headless compositor that scripts/run-tests starts for the Wayland tests, and a native window
// of another client beneath the panels. The compositor is named to the tests apart from the
// environment the other tests see (VESK_TEST_WAYLAND_DISPLAY, VESK_TEST_SWAYSOCK), so that no other
// test's program goes to it.
#pragma once

#include "SettledRect.h"
#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_surface;
struct wl_buffer;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;

namespace vesk::test {

// The compositor's socket (an absolute path), empty when the tests run without one.
inline QString swayDisplay() { return QString::fromLocal8Bit(std::getenv("VESK_TEST_WAYLAND_DISPLAY")); }

// Points this process's own Wayland connections at the test compositor. False without one.
inline bool useSway()
{
    if (swayDisplay().isEmpty())
        return false;
    ::setenv("WAYLAND_DISPLAY", qPrintable(swayDisplay()), 1);
    ::setenv("SWAYSOCK", std::getenv("VESK_TEST_SWAYSOCK") ? std::getenv("VESK_TEST_SWAYSOCK") : "", 1);
    return true;
}

// One swaymsg command; its output, none when it failed.
inline std::optional<QString> swaymsg(const QStringList &args) { return runTool(QStringLiteral("swaymsg"), args); }

// Whether the compositor has an output of that name, enabled or not.
inline bool swayHasOutput(const QString &name)
{
    const auto outputs = swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")});
    return outputs && outputs->contains(QStringLiteral("\"name\": \"") + name + QLatin1Char('"'));
}

// A second output of 1920x1080 pixels at scale 2, right of the first, made when there is none.
inline bool secondOutputAtScale2()
{
    if (!swayHasOutput(QStringLiteral("HEADLESS-2")) && !swaymsg({QStringLiteral("create_output")}))
        return false;
    return swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("enable"),
                    QStringLiteral("resolution"), QStringLiteral("1920x1080"), QStringLiteral("position"),
                    QStringLiteral("1920"), QStringLiteral("0"), QStringLiteral("scale"), QStringLiteral("2")})
        .has_value();
}

// The compositor's picture of one output, at that output's scale (device pixels).
inline QImage screenshot(const QString &output)
{
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-o"), output, QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("-")});
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Moves the seat's pointer to (x, y) of the layout and, when `button` is given, clicks it there.
inline bool pointerTo(int x, int y)
{
    return swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"), QStringLiteral("set"),
                    QString::number(x), QString::number(y)})
        .has_value();
}
inline bool click(int x, int y)
{
    return pointerTo(x, y)
           && swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"), QStringLiteral("press"),
                       QStringLiteral("button1")})
           && swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"), QStringLiteral("release"),
                       QStringLiteral("button1")});
}

// The island on a screenshot: the black run through the top centre a few pixels below the top, and
// the rows below with black in its left half. None when the top centre is not black.
std::optional<QRect> islandIn(const QImage &shot);
inline std::optional<QRect> island(const QString &output) { return islandIn(screenshot(output)); }
// The island once it has stopped changing.
inline std::optional<QRect> settledIsland(const QString &output, int timeoutMs = 15000)
{
    return settledRect([&] { return island(output); }, timeoutMs);
}

// The environment the built program runs in on the test compositor, as on a Wayland desktop
// without X: its settings file (`settings`, JSON) and runtime folder in `home`, no X display, no
// platform chosen for Qt, no debug switch, and no D-Bus or sound server. Empty when the settings
// could not be written.
QProcessEnvironment veskEnvironment(const QTemporaryDir &home, const QByteArray &settings);
// Starts the built program in that environment; false when it did not start.
bool startVesk(QProcess &vesk, const QTemporaryDir &home, const QByteArray &settings);
// Ends it as a session's end does (SIGTERM) and waits for it to go.
void endVesk(QProcess &vesk);

// One item of a snapshot's texts.txt or controls.txt: `x,y wxh "TEXT"`, in panel points.
struct Listed {
    QRectF rect;
    QString text;
};
std::vector<Listed> readListed(const QString &path);

// The snapshots of the first island that a program started with VESK_DEBUG_DIR=`folder` writes
// there on SIGUSR2.
class IslandSnapshots {
public:
    explicit IslandSnapshots(QString folder) : folder_(std::move(folder)) {}

    const QString &folder() const { return folder_; }
    // What the island of the program `pid` draws now, from a fresh snapshot: its texts
    // ("texts.txt") or its controls ("controls.txt"). Nothing when no snapshot came.
    std::vector<Listed> shown(qint64 pid, const char *file) const;
    std::optional<Listed> find(qint64 pid, const char *file, const QString &text) const;
    // The last snapshot's file as it stands, for a failure's message.
    QString listing(const char *file) const;

private:
    QString folder_;
};

// The compositor's enabled outputs by name, each with its place and size in the layout.
std::map<QString, QRect> swayOutputs();

// The app_id of the window that holds the keyboard focus, empty when none does.
QString focusedAppId();

// A headless compositor of the test's own, started as scripts/run-tests starts the shared one
// (as nobody when the test runs as root, in a runtime folder of its own, no XWayland, one output
// HEADLESS-1 of 1920x1080, a virtual pointer), for a test that changes what the shared one could
// not take back: sway 1.7 adds headless outputs but cannot disable them again. While it runs, this
// process's Wayland connections, swaymsg and veskEnvironment() go to it; the shared compositor's
// names come back when it ends.
class PrivateSway {
public:
    PrivateSway();
    ~PrivateSway();
    PrivateSway(const PrivateSway &) = delete;
    PrivateSway &operator=(const PrivateSway &) = delete;

    // Whether sway (and, as root, setpriv and the user nobody) is there to start.
    static bool available();
    // Starts it and waits until its seat has the pointer. False when it did not come up.
    bool start();
    // What it wrote, for a failure's message.
    QString log();

private:
    QTemporaryDir base_;
    QProcess sway_;
    QProcess pointer_;
    std::vector<std::unique_ptr<ScopedEnv>> environment_;  // the names it replaced, put back when it ends
};

// A plain window of another client (xdg-shell, filled with one colour), as a terminal or a browser
// would be beneath the island, counting the button presses that reach it.
class NativeWindow {
public:
    explicit NativeWindow(const char *appId, quint32 colour = 0xff2060a0);
    ~NativeWindow();

    // Handles what the compositor sent so far.
    void dispatch();
    bool mapped() const { return mapped_; }
    void setFullscreen(bool fullscreen);
    int presses() const { return presses_; }

private:
    void configured(int width, int height);
    static void pointerButton(void *data, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t state);

    wl_display *display_ = nullptr;
    wl_compositor *compositor_ = nullptr;
    wl_shm *shm_ = nullptr;
    wl_seat *seat_ = nullptr;
    wl_pointer *pointer_ = nullptr;
    xdg_wm_base *wmBase_ = nullptr;
    wl_surface *surface_ = nullptr;
    xdg_surface *xdgSurface_ = nullptr;
    xdg_toplevel *toplevel_ = nullptr;
    wl_buffer *buffer_ = nullptr;
    quint32 colour_;
    QSize bufferSize_;
    int width_ = 0;
    int height_ = 0;
    bool mapped_ = false;
    int presses_ = 0;

    friend struct NativeWindowListeners;
};

}  // namespace vesk::test
