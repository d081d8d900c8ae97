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
    void setDrawnArea(const QRect &area) override;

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
    void releaseEmptyPagesLater(const QRegion &copied, bool resized);
    // The outline (the window's bounding shape) and the input shape.
    void applyShape();
    // The outline alone, sent only when it changed.
    void applyOutline();
    // The outline from the rows' opaque runs, read afresh when they are missing.
    std::vector<XRectangle> outlineRectangles();
    void setProperties();
    // The part of the frame the X window covers (window pixels): all of it, or on XWayland the
    // drawn area.
    QRect placed() const;
    void place();
    // On XWayland, the whole window is sent again a few times after it is mapped (see show()).
    void resendAfterMap(int step);
    // Whether the X server has the pointer over any window but its root.
    bool pointerOverXWindow() const;

    X11EventConnection &connection_;
    Display *display_;
    Window window_ = 0;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    int depth_ = 24;
    Visual *visual_ = nullptr;
    QImage shown_;  // content_ with opacity_ applied, while that is between 0 and 1
    // Hands content_'s empty pages back once large changes have settled (releaseEmptyPagesLater()).
    WorkItem releaseEmpty_;
    double raisesSince_ = -1e9;
    int raises_ = 0;
    // The opaque runs of each row of content_, and the outline last sent while nothing composites.
    std::vector<std::vector<std::pair<int, int>>> rowRuns_;
    std::vector<XRectangle> outline_;
    bool outlineSent_ = false;
    Window previousFocus_ = 0;
    std::map<int, unsigned long> cursors_;  // Qt shape -> X cursor
    std::map<int, DeviceInfo> devices_;
    QRect drawnArea_;  // set only on XWayland; empty for the whole frame
    WorkItem resend_;
    Connection eventConnection_;
    Connection compositorConnection_;
};

}  // namespace vesk
