/*
 * X11Probe gives the X11 integration tests their own Xlib connection for looking at and staging
 * the screen. Construction takes an exclusive file lock and holds it until destruction, so test
 * processes that share the server run one at a time. The read-only queries cover window
 * properties, geometry, map state, top-level frames, shape rectangles, input focus, root stacking
 * order and single root pixels. createWindow maps coloured windows that the destructor destroys
 * again, and pressesOn counts the button presses queued for them. The free function xdotool runs
 * that tool to move and click the real pointer.
 */
#include <QProcess>

#include "X11ProbeSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace vesk::test {

X11Probe::X11Probe()
{
    // ctest runs test cases in parallel processes; cases that move the pointer, stack windows and
    // read the screen take turns.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR falls back to /tmp, so every process on the machine meets
    // at the same lock file.
    const QByteArray path = (runtime.isEmpty() ? QByteArray("/tmp") : runtime) + "/vesk-x11-tests.lock";
    // If the open fails, lock_ stays negative and the probe runs without taking turns; otherwise
    // flock blocks until the process holding the lock closes its descriptor.
    lock_ = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock_ >= 0)
        ::flock(lock_, LOCK_EX);
    // A null display is kept as it is; the destructor checks for it before touching windows.
    display_ = XOpenDisplay(nullptr);
}

X11Probe::~X11Probe()
{
    // Windows are only destroyed through a live connection; without one, none can have been
    // created.
    if (display_) {
        for (Window w : created_)
            XDestroyWindow(display_, w);
        XCloseDisplay(display_);
    }
    if (lock_ >= 0)
        ::close(lock_);  // releases the lock
}

namespace {

// The 32-bit items (at most 64) of a window property of `type`, in the longs Xlib hands them in.
std::vector<long> longValues(Display *display, Window window, const char *property, Atom type)
{
    std::vector<long> out;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // Reads from offset 0 for at most 64 32-bit units without deleting the property; later items
    // are dropped, and a property of any other format gives an empty result.
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, type, &actualType,
                           &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        // With format 32, Xlib hands each item back as a C long (8 bytes on LP64), so the data is
        // read as longs and not as 32-bit integers.
        auto *values = reinterpret_cast<long *>(data);
        out.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return out;
}

}  // namespace

std::vector<QString> X11Probe::atomList(Window window, const char *property)
{
    std::vector<QString> out;
    for (long atom : longValues(display_, window, property, XA_ATOM)) {
        char *name = XGetAtomName(display_, Atom(atom));
        out.push_back(QString::fromLatin1(name));
        XFree(name);
    }
    return out;
}

std::vector<long> X11Probe::cardinals(Window window, const char *property)
{
    // AnyPropertyType accepts whatever type the property has, as long as its items are 32-bit.
    return longValues(display_, window, property, AnyPropertyType);
}

QRect X11Probe::geometry(Window window)
{
    XWindowAttributes attributes;
    // An empty QRect means the window could not be read.
    if (!XGetWindowAttributes(display_, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child;
    // Translating the origin to the root gives desktop coordinates even when a window manager has
    // reparented the window into a frame.
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

bool X11Probe::isViewable(Window window)
{
    XWindowAttributes attributes;
    // IsViewable holds only while the window and all of its ancestors are mapped, so a window that
    // is mapped under an unmapped parent does not count.
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

// Climbs parents until the next parent is the root and returns the window just below it; for a
// reparented client that is the manager's frame. Returns 0 if a query fails.
Window X11Probe::topLevel(Window window)
{
    Window current = window;
    while (true) {
        Window rootReturn, parent;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, current, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootReturn)
            return current;
        current = parent;
    }
}

std::vector<QRect> X11Probe::shape(Window window, bool input)
{
    std::vector<QRect> out;
    int count = 0, ordering = 0;
    // Rectangles are relative to the window's origin; `input` chooses between the input region and
    // the bounding shape.
    XRectangle *rects = XShapeGetRectangles(display_, window, input ? ShapeInput : ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i)
        out.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    return out;
}

Window X11Probe::focus()
{
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    return window;
}

std::vector<Window> X11Probe::stacking()
{
    Window rootReturn, parent;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    // XQueryTree lists the root's children from bottom to top, so a larger index is higher in the
    // stack; the menu test compares positions on this basis.
    if (XQueryTree(display_, root(), &rootReturn, &parent, &children, &count) && children)
        out.assign(children, children + count);
    if (children)
        XFree(children);
    return out;
}

QColor X11Probe::pixel(QPoint point)
{
    // Grabs a 1 x 1 image of the root at `point`; a failed grab returns an invalid QColor, which
    // never equals the colours the tests compare against.
    XImage *image = XGetImage(display_, root(), point.x(), point.y(), 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {};
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Reads the pixel as 0xRRGGBB, the same packing createWindow uses for its background: for
    // example, 0x20a040 comes back as (0x20, 0xa0, 0x40).
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

Window X11Probe::createWindow(QRect frame, unsigned long rgb, WindowOptions options)
{
    XSetWindowAttributes attributes{};
    // The rgb value is used directly as the pixel value, which pixel() then reads back as red,
    // green and blue.
    attributes.background_pixel = rgb;
    attributes.event_mask = ButtonPressMask | StructureNotifyMask;
    // An override-redirect window bypasses the window manager: it gets no frame and is not
    // reparented.
    attributes.override_redirect = options.unmanaged;
    Window window = XCreateWindow(display_, root(), frame.x(), frame.y(), frame.width(), frame.height(), 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
    XSizeHints hints{};
    // User-specified position and size ask the manager to keep the given frame rather than place
    // the window itself.
    hints.flags = USPosition | USSize;
    hints.x = frame.x();
    hints.y = frame.y();
    hints.width = frame.width();
    hints.height = frame.height();
    XSetWMNormalHints(display_, window, &hints);
    // Undecorated, so that the window manager's title bar does not cover what the tests look at.
    const long motif[5] = {2, 0, 0, 0, 0};
    Atom motifAtom = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display_, window, motifAtom, motifAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(motif), 5);
    if (options.ownPid) {
        // Marks the window as belonging to this process, which is what the pointer monitor test
        // expects to be reported as the application's own window.
        const long pid = getpid();
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
    }
    if (options.fullscreen) {
        Atom state = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        // The fullscreen state is set before mapping, so the manager sees it when it first manages
        // the window.
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&state), 1);
    }
    XMapRaised(display_, window);
    // The flush sends the requests at once, so callers can wait for the window to become viewable.
    XFlush(display_);
    created_.push_back(window);
    return window;
}

int X11Probe::pressesOn(Window window)
{
    int presses = 0;
    XEvent event;
    // Drains ButtonPress events already queued for the window without blocking; each call counts
    // only the presses since the previous call. Windows select these events through the event mask
    // set in createWindow.
    while (XCheckTypedWindowEvent(display_, window, ButtonPress, &event))
        ++presses;
    return presses;
}

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // Waits up to 10 s; a timeout, a failure to start or a nonzero exit code all give false.
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

}  // namespace vesk::test
