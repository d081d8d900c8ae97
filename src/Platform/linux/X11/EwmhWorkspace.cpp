/*
 * Follows an EWMH window manager over its own xcb connection. The constructor interns the atoms,
 * asks for property changes on the root window and for property and structure changes on each
 * listed client, and reads the first desktop and frontmost application. From then on, socket
 * activity or a queued call runs readEvents. It drains every pending event into a few flags,
 * rereads only what those flags mark, and emits each signal at most once. isFullscreen asks every
 * client at once and then collects the replies. Any path that waits for replies calls scheduleRead
 * afterwards, because events read in while waiting stay in xcb's queue and would not wake the
 * socket notifier.
 */
#include "Platform/linux/X11/EwmhWorkspace.h"

#include "Platform/linux/X11/XcbDisplay.h"

#include <QObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace vesk {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kIconicState = 3;  // ICCCM WM_STATE of a minimised window

// Owns one property reply and frees it. A missing reply or one in another format reads as empty.
struct Reply {
    xcb_get_property_reply_t *r = nullptr;
    Reply(xcb_connection_t *c, xcb_get_property_cookie_t cookie) : r(xcb_get_property_reply(c, cookie, nullptr)) {}
    ~Reply() { std::free(r); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;

    std::vector<uint32_t> values() const
    {
        if (!r || r->format != 32)
            return {};
        auto *data = static_cast<const uint32_t *>(xcb_get_property_value(r));
        return {data, data + xcb_get_property_value_length(r) / 4};
    }
    QByteArray bytes() const
    {
        if (!r || r->format != 8)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    }
};

xcb_get_property_cookie_t ask(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property)
{
    // The length is given in 32-bit units, so at most 4096 bytes of a property are read.
    return xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

}  // namespace

// The connection, root window and interned atoms, plus the Qt objects that drive reading. Atoms
// stay 0 where interning failed, and c stays null without a display.
struct EwmhWorkspace::X {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<QObject> context;
    std::unique_ptr<QSocketNotifier> notifier;
    std::set<xcb_window_t> watched;
    // The last current desktop seen, so that readEvents reports only a real change and not every
    // property notification.
    std::optional<uint32_t> desktop;

    xcb_atom_t currentDesktop = 0, activeWindow = 0, clientList = 0, wmState = 0, wmStateFullscreen = 0,
               wmStateHidden = 0, wmDesktop = 0, gtkApplicationId = 0, icccmState = 0, frameExtents = 0;

    bool ok() const { return c && !xcb_connection_has_error(c); }

    // Waits for the reply. It yields the first 32-bit value, or `fallback` when the property is
    // absent or not 32-bit.
    uint32_t single(xcb_window_t w, xcb_atom_t property, uint32_t fallback) const
    {
        auto v = Reply(c, ask(c, w, property)).values();
        return v.empty() ? fallback : v.front();
    }
};

EwmhWorkspace::EwmhWorkspace() : x_(std::make_unique<X>())
{
    const XcbDisplay display = connectXcbDisplay();
    // Without a display the object stays empty: context is never made, so scheduleRead does
    // nothing and isFullscreen answers false.
    if (!display.connection)
        return;
    xcb_connection_t *c = display.connection;
    x_->c = c;
    x_->root = display.root;

    const std::pair<xcb_atom_t *, const char *> names[] = {
        {&x_->currentDesktop, "_NET_CURRENT_DESKTOP"}, {&x_->activeWindow, "_NET_ACTIVE_WINDOW"},
        {&x_->clientList, "_NET_CLIENT_LIST"},         {&x_->wmState, "_NET_WM_STATE"},
        {&x_->wmStateFullscreen, "_NET_WM_STATE_FULLSCREEN"}, {&x_->wmStateHidden, "_NET_WM_STATE_HIDDEN"},
        {&x_->wmDesktop, "_NET_WM_DESKTOP"},           {&x_->gtkApplicationId, "_GTK_APPLICATION_ID"},
        {&x_->icccmState, "WM_STATE"},                 {&x_->frameExtents, "_NET_FRAME_EXTENTS"},
    };
    // All intern requests are sent before the first reply is awaited, so the atoms cost a single
    // round trip.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (auto &[atom, name] : names)
        cookies.push_back(xcb_intern_atom(c, 0, uint16_t(strlen(name)), name));
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (auto *r = xcb_intern_atom_reply(c, cookies[i], nullptr)) {
            *names[i].first = r->atom;
            std::free(r);
        }
    }

    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, x_->root, XCB_CW_EVENT_MASK, &mask);
    x_->desktop = x_->single(x_->root, x_->currentDesktop, 0);
    watchClients();
    frontmost_ = readFrontmost();
    // Sends the event-mask changes, which nothing else would send before the loop reads again.
    xcb_flush(c);

    x_->context = std::make_unique<QObject>();
    x_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(x_->notifier.get(), &QSocketNotifier::activated, x_->context.get(), [this] { readEvents(); });
    // Events that arrived while we waited for the replies above are already queued.
    scheduleRead();
}

EwmhWorkspace::~EwmhWorkspace()
{
    // The notifier goes first so nothing watches the descriptor after disconnect. Destroying the
    // context drops any queued readEvents call bound to it.
    x_->notifier.reset();
    x_->context.reset();
    if (x_->c)
        xcb_disconnect(x_->c);
}

// Asks for events only on windows that are newly in _NET_CLIENT_LIST. Windows that left the list
// are forgotten without deselecting them.
void EwmhWorkspace::watchClients()
{
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::set<xcb_window_t> now;
    for (uint32_t w : Reply(x_->c, ask(x_->c, x_->root, x_->clientList)).values()) {
        now.insert(w);
        // A window that is already gone answers with an error event, which readEvents() skips.
        if (!x_->watched.count(w))
            xcb_change_window_attributes(x_->c, w, XCB_CW_EVENT_MASK, &mask);
    }
    x_->watched = std::move(now);
}

std::optional<QString> EwmhWorkspace::readFrontmost() const
{
    xcb_connection_t *c = x_->c;
    // Returns nullopt when no window is active (0 or the property is missing).
    const uint32_t active = x_->single(x_->root, x_->activeWindow, 0);
    if (!active)
        return std::nullopt;
    // Both requests go out before either reply is awaited.
    auto gtk = ask(c, active, x_->gtkApplicationId);
    auto wmClass = ask(c, active, XCB_ATOM_WM_CLASS);
    const QByteArray id = Reply(c, gtk).bytes();
    const QByteArray cls = Reply(c, wmClass).bytes();
    if (!id.isEmpty())
        return QString::fromUtf8(id).toLower();
    // WM_CLASS holds the instance name and then the class name, each ended by a NUL.
    const QList<QByteArray> parts = cls.split('\0');
    // Example: "xterm\0XTerm\0" splits into "xterm", "XTerm" and "", giving "xterm". The
    // _GTK_APPLICATION_ID, when set, wins over this.
    if (parts.size() >= 2 && !parts[1].isEmpty())
        return QString::fromUtf8(parts[1]).toLower();
    return std::nullopt;
}

QRect outerFrame(const QRect &inside, int border, const std::vector<uint32_t> &extents)
{
    QRect outer = inside.adjusted(-border, -border, border, border);
    if (extents.size() == 4)
        outer.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    return outer;
}

bool EwmhWorkspace::isFullscreen(const QRectF &display) const
{
    if (!x_->ok())
        return false;
    xcb_connection_t *c = x_->c;
    // Read afresh instead of from the cached desktop, since events may not have been handled yet.
    const uint32_t desktop = x_->single(x_->root, x_->currentDesktop, 0);
    const auto clients = Reply(c, ask(c, x_->root, x_->clientList)).values();

    struct Asked {
        xcb_get_property_cookie_t desktop, state, icccm, extents;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    // Six requests per client are all queued before any reply is awaited, so the check costs one
    // wait instead of one per client.
    std::vector<Asked> asked;
    for (uint32_t w : clients) {
        asked.push_back({ask(c, w, x_->wmDesktop), ask(c, w, x_->wmState), ask(c, w, x_->icccmState),
                         ask(c, w, x_->frameExtents), xcb_get_geometry(c, w),
                         xcb_translate_coordinates(c, w, x_->root, 0, 0)});
    }
    bool found = false;
    for (auto &a : asked) {
        // Every reply is collected, even after a match, so none is left behind on the connection.
        const auto onDesktop = Reply(c, a.desktop).values();
        const auto state = Reply(c, a.state).values();
        const auto icccm = Reply(c, a.icccm).values();
        const auto extents = Reply(c, a.extents).values();
        auto *geometry = xcb_get_geometry_reply(c, a.geometry, nullptr);
        auto *origin = xcb_translate_coordinates_reply(c, a.origin, nullptr);
        // A window without _NET_WM_DESKTOP counts as on the current desktop.
        const bool here = onDesktop.empty() || onDesktop.front() == desktop || onDesktop.front() == kAllDesktops;
        auto has = [&](xcb_atom_t atom) { return std::find(state.begin(), state.end(), atom) != state.end(); };
        const bool minimised = has(x_->wmStateHidden) || (!icccm.empty() && icccm.front() == kIconicState);
        // A window counts only if it is on this desktop, not hidden or iconic, marked full screen,
        // and its outer frame holds the whole display rectangle. Geometry gives only the size; the
        // root-relative origin comes from translate_coordinates.
        if (!found && here && !minimised && has(x_->wmStateFullscreen) && geometry && origin) {
            const QRect inside(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            found = QRectF(outerFrame(inside, geometry->border_width, extents)).contains(display);
        }
        std::free(geometry);
        std::free(origin);
    }
    // Events may have been queued while we waited for the replies.
    scheduleRead();
    return found;
}

void EwmhWorkspace::scheduleRead() const
{
    // At most one read is queued at a time. It is const because isFullscreen calls it, which is
    // why the flag is mutable.
    if (readScheduled_ || !x_->context)
        return;
    readScheduled_ = true;
    QMetaObject::invokeMethod(x_->context.get(), [this] { const_cast<EwmhWorkspace *>(this)->readEvents(); },
                              Qt::QueuedConnection);
}

void EwmhWorkspace::readEvents()
{
    // Cleared first so that a scheduleRead from inside this call queues another read.
    readScheduled_ = false;
    if (!x_->ok()) {
        x_->notifier.reset();
        return;
    }
    bool spaceChanged = false, windowsChanged = false, frontmostDirty = false, clientsDirty = false;
    // Drains every queued event before acting, so a burst of notifications leads to one reread and
    // one signal of each kind.
    while (xcb_generic_event_t *event = xcb_poll_for_event(x_->c)) {
        // The high bit only marks an event sent by another client.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            auto *e = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (e->window == x_->root) {
                if (e->atom == x_->currentDesktop) {
                    spaceChanged = true;
                } else if (e->atom == x_->activeWindow) {
                    // A change of the active window counts as a window change, and the frontmost
                    // application is reread as well.
                    windowsChanged = frontmostDirty = true;
                } else if (e->atom == x_->clientList) {
                    windowsChanged = clientsDirty = true;
                }
            } else if (e->atom == x_->wmState || e->atom == x_->wmDesktop || e->atom == x_->icccmState) {
                windowsChanged = true;
            } else if (e->atom == x_->gtkApplicationId || e->atom == XCB_ATOM_WM_CLASS) {
                frontmostDirty = true;
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            windowsChanged = true;
        }
        std::free(event);  // errors (type 0) about windows that went away need nothing
    }
    // Checked again because the connection can break while events are drained.
    if (!x_->ok()) {
        // The X server went away: from now on the service is empty.
        x_->notifier.reset();
        if (frontmost_) {
            frontmost_.reset();
            frontmostApplicationChanged(frontmost_);
        }
        return;
    }
    // These paths wait for replies below, so they may leave events queued in xcb with no socket
    // activity to announce them.
    const bool readSynchronously = clientsDirty || spaceChanged || frontmostDirty;
    if (clientsDirty)
        watchClients();
    if (spaceChanged) {
        const uint32_t desktop = x_->single(x_->root, x_->currentDesktop, 0);
        spaceChanged = desktop != x_->desktop;
        x_->desktop = desktop;
    }
    std::optional<QString> front = frontmost_;
    if (frontmostDirty)
        front = readFrontmost();
    xcb_flush(x_->c);
    // The reads above may have queued more events while they waited for their replies.
    if (readSynchronously)
        scheduleRead();

    // Signals are emitted last, after all state is updated, in the order desktop, windows,
    // frontmost.
    if (spaceChanged)
        activeSpaceChanged();
    if (windowsChanged)
        this->windowsChanged();
    if (front != frontmost_) {
        frontmost_ = front;
        frontmostApplicationChanged(frontmost_);
    }
}

}  // namespace vesk
