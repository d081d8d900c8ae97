#pragma once

#include "Base/MainQueue.h"
#include "Platform/linux/Desktop/NativePanelWindow.h"

#include <X11/Xlib.h>
// X.h names a constant CursorShape, which hides Qt::CursorShape; nothing here needs X's.
#undef CursorShape

#include <map>
#include <utility>
#include <vector>

namespace vesk {

class X11EventConnection;

// The panel as a plain X11 window with a 32-bit ARGB visual, managed by the window manager as a
// dock that stays above everything on every workspace (EWMH), drawn with XPutImage and shaped with
// the X Shape extension. Pointer, wheel and touchpad input come through XInput 2.
class X11PanelWindow final : public NativePanelWindow {
public:
    explicit X11PanelWindow(X11EventConnection &connection);
    ~X11PanelWindow() override;

    void show() override;
    void hide() override;
    void setKeyboardFocus(bool focused) override;
    void showTooltip(const QString &text, QPointF pixel) override;
    void hideTooltip() override;
    std::uint64_t nativeId() const override { return window_; }
    bool inputFollowsShape() const override;
    void setDrawnArea(const QRegion &area) override;

    // Device units of a touchpad's smooth-scroll valuator are the driver's "increments"; one
    // increment is taken as this many points of finger travel. It is the one calibration of
    // touchpad deltas: the island's thresholds (70 points to skip a track, 40 or 60 to step) are
    // in points.
    static constexpr double touchpadPointsPerIncrement = 15.0;

private:
    struct ScrollAxisInfo {
        int number = 0;
        bool vertical = true;
        double increment = 1;
    };
    struct DeviceInfo {
        bool touchpad = false;
        bool natural = false;
        std::vector<ScrollAxisInfo> axes;
        std::map<int, double> lastValue;  // valuator number -> last absolute value
    };

    void frameChanged() override;
    // Shows `copied` (content pixels just changed): the outline and the window's pixels there.
    void contentChanged(const QRegion &copied, bool resized) override;
    void opacityChanged() override;
    void inputChanged() override { applyShape(); }
    void cursorChanged() override;

    void handle(XEvent &event);
    // Whether the panel may raise itself once more now. It raises itself to answer other windows'
    // restacking; a window kept on top by someone else would be answered for ever, so at most
    // kRaisesPerSecond answers a second are given.
    bool mayRaise();
    static constexpr int kRaisesPerSecond = 10;
    void handleInput(int type, void *data);
    DeviceInfo &device(int id);
    // Sends all that is shown.
    void paint();
    // Sends `area` (window pixels) of what is shown, without flushing.
    void send(const QRect &area);
    // One X window showing a part of the frame. On XWayland, where a window takes the pointer over
    // its whole rectangle whatever its input shape, the frame is shown in one window for each
    // rectangle of the drawn area (the island's, the page dots' below it), so that nothing beside
    // what is drawn takes a click; elsewhere the one window shows all of it.
    struct Part {
        Window window = 0;
        QRect placed;  // the frame's pixels it shows (window pixels)
        std::vector<XRectangle> outline;  // the outline last sent while nothing composites
        bool outlineSent = false;
    };
    Window createWindow();
    // The parts of the frame the X windows cover (window pixels): all of it, or on XWayland the
    // rectangles of the drawn area.
    std::vector<QRect> placements() const;
    const Part *partOf(Window window) const;
    // The outline (the windows' bounding shape) and the input shape.
    void applyShape();
    // The outline alone, sent only when it changed.
    void applyOutline(Part &part);
    // The outline from the rows' opaque runs, read afresh when they are missing.
    std::vector<XRectangle> outlineRectangles();
    void setProperties();
    void setProperties(const Part &part);
    void place();
    // On XWayland, the whole window is sent again a few times after it is mapped (see show()).
    void resendAfterMap(int step);
    // The top-level X window the X server has the pointer over, none for its root, and where the
    // pointer is (root pixels) in `at`.
    Window windowUnderPointer(QPoint *at = nullptr) const;
    // On XWayland: the window manager named another window as the one with the keyboard focus.
    void activeWindowChanged(Time time);
    Window readActiveWindow() const;

    X11EventConnection &connection_;
    Display *display_;
    Window window_ = 0;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    int depth_ = 24;
    Visual *visual_ = nullptr;
    QImage shown_;  // content_ with opacity_ applied, while that is between 0 and 1
    double raisesSince_ = -1e9;
    int raises_ = 0;
    // The opaque runs of each row of content_.
    std::vector<std::vector<std::pair<int, int>>> rowRuns_;
    std::vector<Part> parts_;  // the first is window_
    Window previousFocus_ = 0;
    std::map<int, unsigned long> cursors_;  // Qt shape -> X cursor
    std::map<int, DeviceInfo> devices_;
    QRegion drawnArea_;  // set only on XWayland; empty for the whole frame
    WorkItem resend_;
    Atom activeWindowAtom_ = None;  // _NET_ACTIVE_WINDOW, watched on XWayland alone
    // The atoms the panel's properties name, asked for together as the panel is made.
    struct Atoms {
        Atom utf8String, name, pid, windowType, dock, state, above, sticky, skipTaskbar, skipPager, desktop, motifHints;
    };
    Atoms atoms_{};
    Window activeWindow_ = None;
    Connection eventConnection_;
    Connection compositorConnection_;
};

}  // namespace vesk
