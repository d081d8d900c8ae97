#include <QApplication>
#include <QToolTip>

// Qt before Xlib: Xlib's macros (Bool, Status, None) break Qt headers read after them.
#include <QString>

#include "Platform/linux/X11/X11PanelWindow.h"

#include "Base/Clock.h"

#include "Platform/linux/X11/X11EventConnection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace vesk {

namespace {

std::vector<XRectangle> rectangles(const QRegion &region, QPoint offset)
{
    std::vector<XRectangle> out;
    for (const QRect &r : region)
        out.push_back({short(r.x() - offset.x()), short(r.y() - offset.y()), (unsigned short)r.width(),
                       (unsigned short)r.height()});
    return out;
}

// The opaque runs (start, end) of one row of a premultiplied image.
void opaqueRuns(const QImage &image, int y, std::vector<std::pair<int, int>> &runs)
{
    runs.clear();
    const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
    const int width = image.width();
    int start = -1;
    for (int x = 0; x <= width; ++x) {
        const bool opaque = x < width && qAlpha(row[x]) >= 128;
        if (opaque && start < 0) {
            start = x;
        } else if (!opaque && start >= 0) {
            runs.emplace_back(start, x);
            start = -1;
        }
    }
}

int qtKey(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        return Qt::Key_A + int(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z)
        return Qt::Key_A + int(sym - XK_A);
    if (sym >= XK_0 && sym <= XK_9)
        return Qt::Key_0 + int(sym - XK_0);
    switch (sym) {
    case XK_Return: case XK_KP_Enter: return Qt::Key_Return;
    case XK_Escape: return Qt::Key_Escape;
    case XK_Tab: return Qt::Key_Tab;
    case XK_BackSpace: return Qt::Key_Backspace;
    case XK_space: return Qt::Key_Space;
    case XK_Left: return Qt::Key_Left;
    case XK_Right: return Qt::Key_Right;
    case XK_Up: return Qt::Key_Up;
    case XK_Down: return Qt::Key_Down;
    default: return 0;
    }
}

// Every panel of this process: restacking one of them is never a reason to raise another.
std::set<Window> &panelWindows()
{
    static std::set<Window> windows;
    return windows;
}

bool nameLooksLikeTouchpad(const char *name)
{
    const QString lower = QString::fromUtf8(name).toLower();
    return lower.contains(QLatin1String("touchpad")) || lower.contains(QLatin1String("trackpad"));
}

}  // namespace

X11PanelWindow::X11PanelWindow(X11EventConnection &connection)
    : connection_(connection), display_(connection.display())
{
    XVisualInfo info;
    if (XMatchVisualInfo(display_, connection_.screen(), 32, TrueColor, &info)) {
        visual_ = info.visual;
        depth_ = 32;
        colormap_ = XCreateColormap(display_, connection_.root(), visual_, AllocNone);
    } else {
        visual_ = DefaultVisual(display_, connection_.screen());
        depth_ = DefaultDepth(display_, connection_.screen());
        colormap_ = DefaultColormap(display_, connection_.screen());
    }
    window_ = createWindow();
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    parts_.push_back({window_, placements().front()});
    // One round trip for all of them: asked one by one, they were a dozen before the first frame.
    const std::vector<Atom> a = connection_.atoms(
        {"UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STATE",
         "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
         "_NET_WM_DESKTOP", "_MOTIF_WM_HINTS"});
    atoms_ = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]};
    setProperties();
    applyShape();
    eventConnection_ = connection_.event.connect([this](XEvent &e) { handle(e); });
    compositorConnection_ = connection_.compositorChanged.connect([this] { applyShape(); });
    if (connection_.isXWayland()) {
        // A click on a native window that the pointer reached without crossing the panel reaches
        // no X client; the window manager's note of the window with the keyboard focus, on the
        // root window, is what changes with it.
        XWindowAttributes root{};
        if (XGetWindowAttributes(display_, connection_.root(), &root))
            XSelectInput(display_, connection_.root(), root.your_event_mask | PropertyChangeMask);
        activeWindowAtom_ = connection_.atom("_NET_ACTIVE_WINDOW");
        activeWindow_ = readActiveWindow();
    }
    connection_.flush();
}

Window X11PanelWindow::createWindow()
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.colormap = colormap_;
    // Window managers keep a focused full-screen window above every layer they manage (docks and
    // "above" windows included), so the panel stays out of their management and keeps itself on
    // top. Unmanaged windows are also never focused by the window manager, never in a taskbar,
    // pager or window cycling, and stay put on every workspace. The EWMH properties still say
    // what the window is, for tools that read them.
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask;
    const Window window = XCreateWindow(
        display_, connection_.root(), frame_.x(), frame_.y(), frame_.width(), frame_.height(), 0, depth_, InputOutput,
        visual_, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect, &attributes);
    panelWindows().insert(window);
    if (connection_.xinputOpcode()) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_ButtonPress);
        XISetMask(bits, XI_ButtonRelease);
        XISetMask(bits, XI_Motion);
        XISetMask(bits, XI_Enter);
        XISetMask(bits, XI_Leave);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display_, window, &mask, 1);
    }
    if (auto found = cursors_.find(int(cursorShape_)); found != cursors_.end())
        XDefineCursor(display_, window, found->second);
    return window;
}

X11PanelWindow::~X11PanelWindow()
{
    eventConnection_.reset();
    compositorConnection_.reset();
    if (focused_)
        setKeyboardFocus(false);
    for (const Part &part : parts_) {
        panelWindows().erase(part.window);
        XDestroyWindow(display_, part.window);
    }
    for (const auto &[shape, cursor] : cursors_)
        XFreeCursor(display_, cursor);
    XFreeGC(display_, gc_);
    if (depth_ == 32)
        XFreeColormap(display_, colormap_);
    XFlush(display_);
}

void X11PanelWindow::setProperties()
{
    for (const Part &part : parts_)
        setProperties(part);
}

void X11PanelWindow::setProperties(const Part &part)
{
    const Window window_ = part.window;
    XClassHint classHint{const_cast<char *>("vesk"), const_cast<char *>("Vesk")};
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = focused_ ? True : False;  // never focused by the window manager
    wmHints.initial_state = NormalState;
    XSizeHints sizeHints{};
    sizeHints.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
    const QRect placed = part.placed.translated(frame_.topLeft());
    sizeHints.x = placed.x();
    sizeHints.y = placed.y();
    sizeHints.width = sizeHints.min_width = sizeHints.max_width = placed.width();
    sizeHints.height = sizeHints.min_height = sizeHints.max_height = placed.height();
    char title[] = "Vesk";
    XTextProperty name;
    char *list[] = {title};
    XStringListToTextProperty(list, 1, &name);
    XSetWMProperties(display_, window_, &name, &name, nullptr, 0, &sizeHints, &wmHints, &classHint);
    XFree(name.value);

    XChangeProperty(display_, window_, atoms_.name, atoms_.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title), 4);
    const long pid = getpid();
    XChangeProperty(display_, window_, atoms_.pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    // A dock: window managers keep docks out of focus, taskbars and window cycling.
    XChangeProperty(display_, window_, atoms_.windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&atoms_.dock), 1);
    const Atom states[] = {atoms_.above, atoms_.sticky, atoms_.skipTaskbar, atoms_.skipPager};
    XChangeProperty(display_, window_, atoms_.state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(states), 4);
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display_, window_, atoms_.desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&allDesktops), 1);
    const long motif[5] = {2 /* decorations given */, 0, 0 /* none */, 0, 0};
    XChangeProperty(display_, window_, atoms_.motifHints, atoms_.motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(motif), 5);
}

void X11PanelWindow::frameChanged()
{
    place();
    connection_.flush();
}

std::vector<QRect> X11PanelWindow::placements() const
{
    const QRect whole(QPoint(0, 0), frame_.size());
    if (drawnArea_.isEmpty())
        return {whole};
    std::vector<QRect> out;
    for (const QRect &r : drawnArea_ & whole)
        out.push_back(r);
    // An X window is never empty: an area outside the frame keeps one pixel at its corner.
    if (out.empty())
        out.push_back(QRect(0, 0, 1, 1));
    return out;
}

void X11PanelWindow::place()
{
    const std::vector<QRect> placements = this->placements();
    // Windows beyond those needed go; the first, the panel's own, stays.
    while (parts_.size() > placements.size()) {
        panelWindows().erase(parts_.back().window);
        XDestroyWindow(display_, parts_.back().window);
        parts_.pop_back();
    }
    bool mapped = false;
    for (size_t i = 0; i < placements.size(); ++i) {
        if (i == parts_.size())
            parts_.push_back({createWindow(), {}});
        Part &part = parts_[i];
        const bool created = part.placed.isEmpty();
        part.placed = placements[i];
        part.outlineSent = false;
        setProperties(part);
        const QRect at = part.placed.translated(frame_.topLeft());
        XMoveResizeWindow(display_, part.window, at.x(), at.y(), unsigned(at.width()), unsigned(at.height()));
        if (created && visible_) {
            XMapRaised(display_, part.window);
            mapped = true;
        }
    }
    if (!mapped)
        return;
    // A new window has neither shapes nor pixels yet.
    applyShape();
    paint();
    if (connection_.isXWayland())
        resendAfterMap(0);
}

const X11PanelWindow::Part *X11PanelWindow::partOf(Window window) const
{
    for (const Part &part : parts_)
        if (part.window == window)
            return &part;
    return nullptr;
}

bool X11PanelWindow::inputFollowsShape() const
{
    return !connection_.isXWayland();
}

void X11PanelWindow::setDrawnArea(const QRegion &area)
{
    if (inputFollowsShape() || area == drawnArea_)
        return;
    drawnArea_ = area;
    place();
    // The shapes are in the X windows' own pixels, which moved; their pixels were dropped with the
    // resize and are sent again in the same flush, so no frame shows one empty.
    applyShape();
    paint();
}

void X11PanelWindow::contentChanged(const QRegion &copied, bool resized)
{
    if (resized)
        rowRuns_.clear();
    if (copied.isEmpty())
        return;
    // One rectangle goes to the server however many changed: each one sent is a request to the X
    // server and a damage event for the compositor, and the pixels between the changed parts are
    // as they were.
    const QRect sent = copied.boundingRect();
    if (opacity_ > 0 && opacity_ < 1) {
        if (shown_.size() != content_.size())
            shown_ = QImage(content_.size(), QImage::Format_ARGB32_Premultiplied);
        applyOpacity(shown_, content_, sent, opacity_);
    }
    if (connection_.compositorRunning()) {
        rowRuns_.clear();  // the outline is not used; read afresh should the compositor go
    } else {
        for (int y = sent.top(); y <= sent.bottom() && int(rowRuns_.size()) == content_.height(); ++y)
            opaqueRuns(content_, y, rowRuns_[size_t(y)]);
        for (Part &part : parts_)
            applyOutline(part);
    }
    send(sent);
    connection_.flush();
}

void X11PanelWindow::opacityChanged()
{
    // Where the content is clear every opacity shows the same: only its inked part is faded and
    // sent, not the whole panel.
    const QRect inked = this->inked();
    if (opacity_ > 0 && opacity_ < 1) {
        if (shown_.size() != content_.size()) {
            shown_ = QImage(content_.size(), QImage::Format_ARGB32_Premultiplied);
            shown_.fill(Qt::transparent);
        }
        applyOpacity(shown_, content_, inked, opacity_);
    } else {
        // Fully shown, the content is sent as it is; fully faded, the window's own clear
        // background is: a fade that starts from nothing neither fills nor keeps a picture of it.
        shown_ = QImage();
    }
    send(inked);
    connection_.flush();
}

void X11PanelWindow::show()
{
    // Window managers drop the EWMH state of a withdrawn window; state it again before mapping.
    setProperties();
    for (const Part &part : parts_)
        XMapRaised(display_, part.window);
    visible_ = true;
    connection_.flush();
    if (connection_.isXWayland())
        resendAfterMap(0);
}

void X11PanelWindow::resendAfterMap(int step)
{
    // XWayland hands a newly mapped window's surface to the compositor's X window manager, which
    // takes it in its own time: weston shows only what the surface commits after it has, and a
    // panel at rest commits nothing more, so the island stayed invisible until something moved in
    // it. Nothing tells an X client that the surface was taken, so everything shown is sent again
    // a few times within the first seconds (a request of the panel's few drawn pixels each): 0.25,
    // 1, 3, 6 and 12 s after mapping, since a loaded machine's weston has been seen taking the
    // surface more than three seconds after the map.
    static constexpr double delays[] = {0.25, 0.75, 2.0, 3.0, 6.0};
    if (step >= int(std::size(delays)))
        return;
    resend_ = mainQueue().after(delays[step], [this, step] {
        paint();
        resendAfterMap(step + 1);
    });
}

void X11PanelWindow::hide()
{
    if (!visible_)
        return;
    if (focused_)
        setKeyboardFocus(false);
    for (const Part &part : parts_)
        XWithdrawWindow(display_, part.window, connection_.screen());
    visible_ = false;
    resend_.cancel();
    connection_.flush();
}

std::vector<XRectangle> X11PanelWindow::outlineRectangles()
{
    if (int(rowRuns_.size()) != content_.height()) {
        rowRuns_.assign(size_t(content_.height()), {});
        for (int y = 0; y < content_.height(); ++y)
            opaqueRuns(content_, y, rowRuns_[size_t(y)]);
    }
    // A run that continues the one on the row above exactly grows that rectangle.
    std::vector<XRectangle> out;
    std::vector<size_t> above, current;
    for (size_t y = 0; y < rowRuns_.size(); ++y) {
        current.clear();
        size_t next = 0;
        for (const auto &[start, end] : rowRuns_[y]) {
            const auto width = (unsigned short)(end - start);
            while (next < above.size() && out[above[next]].x < start)
                ++next;
            if (next < above.size() && out[above[next]].x == start && out[above[next]].width == width) {
                ++out[above[next]].height;
                current.push_back(above[next]);
            } else {
                out.push_back({short(start), short(y), width, 1});
                current.push_back(out.size() - 1);
            }
        }
        std::swap(above, current);
    }
    return out;
}

void X11PanelWindow::applyShape()
{
    for (Part &part : parts_) {
        applyOutline(part);
        auto input = rectangles(ignoresPointer_ ? QRegion() : shape_, part.placed.topLeft());
        XShapeCombineRectangles(display_, part.window, ShapeInput, 0, 0, input.data(), int(input.size()), ShapeSet,
                                Unsorted);
    }
    connection_.flush();
}

void X11PanelWindow::applyOutline(Part &part)
{
    // With a compositor the window keeps its whole rectangle (its translucent edges blend) and only
    // input follows the shape. Without one, translucency cannot show, so the window is cut to
    // what it draws opaquely.
    if (connection_.compositorRunning()) {
        XShapeCombineMask(display_, part.window, ShapeBounding, 0, 0, None, ShapeSet);
        part.outlineSent = false;
        return;
    }
    auto visible = outlineRectangles();
    const QRect placed = part.placed;
    if (placed.topLeft() != QPoint(0, 0)) {
        // The outline is found in the frame's pixels; the X window covers only `placed` of them.
        std::vector<XRectangle> inside;
        for (const XRectangle &r : visible) {
            const QRect cut = QRect(r.x, r.y, r.width, r.height) & placed;
            if (!cut.isEmpty())
                inside.push_back({short(cut.x() - placed.x()), short(cut.y() - placed.y()), (unsigned short)cut.width(),
                                  (unsigned short)cut.height()});
        }
        visible = std::move(inside);
    }
    const auto same = [](const XRectangle &l, const XRectangle &r) {
        return l.x == r.x && l.y == r.y && l.width == r.width && l.height == r.height;
    };
    if (part.outlineSent && std::equal(visible.begin(), visible.end(), part.outline.begin(), part.outline.end(), same))
        return;
    XShapeCombineRectangles(display_, part.window, ShapeBounding, 0, 0, visible.data(), int(visible.size()), ShapeSet,
                            Unsorted);
    part.outline = std::move(visible);
    part.outlineSent = true;
}

void X11PanelWindow::paint()
{
    send(content_.rect());
    connection_.flush();
}

void X11PanelWindow::send(const QRect &area)
{
    if (!visible_)
        return;
    const QImage &shown = opacity_ < 1 ? shown_ : content_;
    XImage *image = nullptr;
    for (const Part &part : parts_) {
        const QRect r = area & content_.rect() & part.placed;
        if (r.isEmpty())
            continue;
        const QPoint to = r.topLeft() - part.placed.topLeft();
        if (opacity_ <= 0) {
            XClearArea(display_, part.window, to.x(), to.y(), unsigned(r.width()), unsigned(r.height()), False);
            continue;
        }
        if (!image)
            image = XCreateImage(display_, visual_, depth_, ZPixmap, 0,
                                 reinterpret_cast<char *>(const_cast<uchar *>(shown.constBits())), shown.width(),
                                 shown.height(), 32, int(shown.bytesPerLine()));
        if (!image)
            return;
        // Xlib copies the rows of a part narrower than the picture into a scratch buffer of its
        // own, which it keeps at its largest for the life of the display: a large part (the island
        // opening) goes in bands of a few rows, so that the buffer stays small.
        constexpr int bandBytes = 32 * 1024;
        const int bandRows = std::max(1, bandBytes / (r.width() * 4));
        for (int y = r.top(); y <= r.bottom(); y += bandRows) {
            const int rows = std::min(bandRows, r.bottom() + 1 - y);
            XPutImage(display_, part.window, gc_, image, r.x(), y, to.x(), to.y() + (y - r.top()),
                      unsigned(r.width()), unsigned(rows));
        }
    }
    if (image) {
        image->data = nullptr;  // the pixels belong to the QImage
        XDestroyImage(image);
    }
}

void X11PanelWindow::cursorChanged()
{
    auto &cursor = cursors_[int(cursorShape_)];
    if (!cursor)
        cursor = XCreateFontCursor(display_, cursorShape_ == Qt::PointingHandCursor ? XC_hand2 : XC_left_ptr);
    for (const Part &part : parts_)
        XDefineCursor(display_, part.window, cursor);
    connection_.flush();
}

void X11PanelWindow::showTooltip(const QString &text, QPointF pixel)
{
    // Qt's tooltip needs the widgets application; without one there is no tooltip.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QString line = plainTooltipText(text);
    if (line.isEmpty()) {
        hideTooltip();
        return;
    }
    // Escaped inside a rich-text paragraph, so that "<b>x" shows as it stands.
    const QString shown = QStringLiteral("<p style='white-space:pre'>") + line.toHtmlEscaped() + QStringLiteral("</p>");
    const double ratio = qApp->devicePixelRatio();
    const QPointF global = QPointF(frame_.topLeft()) + pixel;
    // A little below the pointer, as tooltips sit.
    QToolTip::showText((global / (ratio > 0 ? ratio : 1)).toPoint() + QPoint(0, 18), shown);
}

void X11PanelWindow::hideTooltip()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QToolTip::hideText();
}

void X11PanelWindow::setKeyboardFocus(bool focused)
{
    if (focused == focused_)
        return;
    focused_ = focused;
    setProperties();
    if (focused) {
        Window current = 0;
        int revert = 0;
        XGetInputFocus(display_, &current, &revert);
        if (current != window_)
            previousFocus_ = current;
        // No window manager focuses an unmanaged window; it takes the focus itself (again once
        // mapped, if it is not yet).
        if (visible_)
            XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    } else {
        Window current = 0;
        int revert = 0;
        XGetInputFocus(display_, &current, &revert);
        if (current == window_) {
            XSetInputFocus(display_, previousFocus_ > PointerRoot ? previousFocus_ : PointerRoot,
                           RevertToPointerRoot, CurrentTime);
        }
        previousFocus_ = 0;
    }
    connection_.flush();
}

X11PanelWindow::DeviceInfo &X11PanelWindow::device(int id)
{
    auto found = devices_.find(id);
    if (found != devices_.end())
        return found->second;
    DeviceInfo &info = devices_[id];
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display_, id, &count);
    if (!devices)
        return info;
    for (int c = 0; c < devices[0].num_classes; ++c) {
        if (devices[0].classes[c]->type != XIScrollClass)
            continue;
        auto *scroll = reinterpret_cast<XIScrollClassInfo *>(devices[0].classes[c]);
        info.axes.push_back({scroll->number, scroll->scroll_type == XIScrollTypeVertical,
                             scroll->increment != 0 ? std::abs(scroll->increment) : 1.0});
    }
    info.touchpad = nameLooksLikeTouchpad(devices[0].name);
    XIFreeDeviceInfo(devices);

    auto readFlag = [&](const char *property, bool &exists) {
        Atom atom = XInternAtom(display_, property, True);
        exists = false;
        if (atom == None)
            return false;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        bool value = false;
        if (XIGetProperty(display_, id, atom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data)
                == Success
            && data && items > 0) {
            exists = true;
            value = format == 8 && data[0] != 0;
        }
        if (data)
            XFree(data);
        return value;
    };
    bool exists = false;
    readFlag("libinput Tapping Enabled", exists);
    info.touchpad = info.touchpad || exists;
    info.natural = readFlag("libinput Natural Scrolling Enabled", exists);
    return info;
}

bool X11PanelWindow::mayRaise()
{
    const double now = appClock().now();
    if (now - raisesSince_ >= 1.0) {
        raisesSince_ = now;
        raises_ = 0;
    }
    return raises_++ < kRaisesPerSecond;
}

void X11PanelWindow::handle(XEvent &e)
{
    if (e.type == GenericEvent) {
        if (e.xcookie.extension == connection_.xinputOpcode() && e.xcookie.data)
            handleInput(e.xcookie.evtype, e.xcookie.data);
        return;
    }
    if (e.type == PropertyNotify && e.xproperty.window == connection_.root()) {
        if (activeWindowAtom_ != None && e.xproperty.atom == activeWindowAtom_)
            activeWindowChanged(e.xproperty.time);
        return;
    }
    if (visible_ && (e.type == MapNotify || e.type == ConfigureNotify) && e.xany.window == connection_.root()) {
        // The island goes back on top whenever a window of the window manager's is mapped, or
        // restacked right above a panel (a window only moved or resized below the panels changes
        // nothing). Windows out of the window manager's hands (override-redirect) stay above it:
        // every program's menus, tooltips and drop-downs open over everything until dismissed, a
        // screen locker covers everything, and another Vesk's panel raising itself over this one
        // would be answered for ever.
        const Window changed = e.type == MapNotify ? e.xmap.window : e.xconfigure.window;
        const bool unmanaged = e.type == MapNotify ? e.xmap.override_redirect : e.xconfigure.override_redirect;
        const bool coversPanel = e.type == MapNotify || panelWindows().count(e.xconfigure.above);
        if (!unmanaged && !panelWindows().count(changed) && coversPanel && mayRaise()) {
            for (const Part &part : parts_)
                XRaiseWindow(display_, part.window);
            XFlush(display_);
        }
        return;
    }
    if (!partOf(e.xany.window))
        return;
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0)
            paint();
        break;
    case MapNotify:
        if (focused_ && e.xany.window == window_)
            XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        paint();
        break;
    case FocusIn:
    case FocusOut:
        break;
    case KeyPress:
    case KeyRelease: {
        char buffer[32] = {};
        KeySym sym = 0;
        const int length = XLookupString(&e.xkey, buffer, sizeof buffer - 1, &sym, nullptr);
        key({e.type == KeyPress, qtKey(sym), QString::fromLatin1(buffer, length)});
        break;
    }
    default:
        break;
    }
}

void X11PanelWindow::handleInput(int type, void *data)
{
    if (type == XI_Enter || type == XI_Leave) {
        auto *crossing = static_cast<XIEnterEvent *>(data);
        const Part *part = partOf(crossing->event);
        if (!part)
            return;
        // Smooth-scroll valuators restart counting after the pointer re-enters.
        for (auto &[id, info] : devices_)
            info.lastValue.clear();
        if (type == XI_Leave) {
            PanelPointerEvent leave{PanelPointerEvent::Kind::leave, 0,
                                    QPointF(crossing->event_x, crossing->event_y) + part->placed.topLeft(),
                                    crossing->time / 1000.0};
            const Window under = parts_.size() > 1 || connection_.isXWayland() ? windowUnderPointer() : None;
            // From one of the panel's windows onto another: the pointer is still over the panel.
            if (under != part->window && partOf(under))
                return;
            // XWayland follows the pointer only over its own windows: one that went on to the
            // compositor's is over no X window at all (and at the place it left from).
            leave.toUnseenSurface = connection_.isXWayland() && crossing->mode == XINotifyNormal && under == None;
            pointer(leave);
        }
        return;
    }
    if (type != XI_ButtonPress && type != XI_ButtonRelease && type != XI_Motion)
        return;
    auto *event = static_cast<XIDeviceEvent *>(data);
    const Part *part = partOf(event->event);
    if (!part)
        return;
    const double timestamp = event->time / 1000.0;
    const QPointF position = QPointF(event->event_x, event->event_y) + part->placed.topLeft();
    DeviceInfo &info = device(event->sourceid);

    if (type == XI_Motion) {
        pointer({PanelPointerEvent::Kind::move, 0, position, timestamp});
        if (!info.touchpad)
            return;
        double dx = 0, dy = 0;
        const double *values = event->valuators.values;
        for (int n = 0; n < event->valuators.mask_len * 8; ++n) {
            if (!XIMaskIsSet(event->valuators.mask, n))
                continue;
            const double value = *values++;
            for (const auto &axis : info.axes) {
                if (axis.number != n)
                    continue;
                auto last = info.lastValue.find(n);
                if (last != info.lastValue.end()) {
                    const double points = (value - last->second) / axis.increment * touchpadPointsPerIncrement;
                    (axis.vertical ? dy : dx) += points;
                }
                info.lastValue[n] = value;
            }
        }
        if (dx != 0 || dy != 0)
            scroll({timestamp, dx, dy, true, info.natural});
        return;
    }

    const int button = event->detail;
    if (button >= 4 && button <= 7) {
        // Touchpads scroll through their valuators; the buttons the server derives from them
        // would count every stroke twice.
        if (type == XI_ButtonRelease || (info.touchpad && (event->flags & XIPointerEmulated)))
            return;
        const double dx = button == 6 ? -1 : button == 7 ? 1 : 0;
        const double dy = button == 4 ? -1 : button == 5 ? 1 : 0;
        scroll({timestamp, dx, dy, false, info.natural});
        return;
    }
    pointer({type == XI_ButtonPress ? PanelPointerEvent::Kind::press : PanelPointerEvent::Kind::release, button,
             position, timestamp});
}

Window X11PanelWindow::windowUnderPointer(QPoint *at) const
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, connection_.root(), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return None;
    if (at)
        *at = QPoint(rootX, rootY);
    return child;
}

Window X11PanelWindow::readActiveWindow() const
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display_, connection_.root(), activeWindowAtom_, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data)
            == Success
        && data && format == 32 && items == 1)
        active = Window(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return active;
}

void X11PanelWindow::activeWindowChanged(Time time)
{
    const Window before = std::exchange(activeWindow_, readActiveWindow());
    // From an X window to none the X server shows: the focus went to a native window of the
    // compositor's. With the pointer off the panel that is a click there (a keyboard focus of the
    // panel's own, given up, is not).
    if (activeWindow_ != None || before == None || !visible_ || focused_)
        return;
    QPoint at;
    const Window under = windowUnderPointer(&at);
    if (partOf(under))
        return;
    PanelPointerEvent leave{PanelPointerEvent::Kind::leave, 0, QPointF(at - frame_.topLeft()), time / 1000.0};
    leave.toUnseenSurface = true;
    leave.focusTaken = true;
    pointer(leave);
}

}  // namespace vesk
