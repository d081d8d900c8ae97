/*
 * Keeps a private xcb connection for the keyboard and caches what it reads. The constructor reads
 * the core keymap, then sets up XKB, which selects lock, name, new-keyboard and map notifications
 * and reads the current locks and group name. Only after that does it start a socket notifier and
 * an aboutToBlock hook, and both call dispatch. dispatch passes each event to handle, which
 * refreshes the caches and then emits key, keymapChanged or stateChanged. shared() creates the
 * single instance on first use.
 */
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "Platform/linux/X11/XcbKeyboard.h"

#include "Platform/linux/X11/XcbDisplay.h"

// The XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace vesk {

namespace {
// Owns an xcb reply. xcb allocates replies with malloc and leaves freeing them to the caller; a
// failed request yields a null pointer.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}
}  // namespace

XcbKeyboard *XcbKeyboard::shared()
{
    // Opened once; a display that cannot be opened is not retried (the session has none).
    static XcbKeyboard *instance = []() -> XcbKeyboard * {
        // The static is initialised only once, so a call made before the application exists
        // returns null for the rest of the process.
        if (!QCoreApplication::instance())
            return nullptr;
        const XcbDisplay display = connectXcbDisplay();
        if (!display.connection)
            return nullptr;
        return new XcbKeyboard(display.connection, display.root);
    }();
    return instance;
}

XcbKeyboard::XcbKeyboard(xcb_connection_t *connection, xcb_window_t root) : connection_(connection), root_(root)
{
    readKeymap();
    setUpXkb();
    // The notifier fires when the socket has bytes to read; dispatch then drains them with
    // xcb_poll_for_event.
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatch(); });
    // Replies read events into xcb's queue, where the socket notifier cannot see them.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(), [this] { dispatch(true); });
}

XcbKeyboard::~XcbKeyboard()
{
    // The notifier is released before the descriptor it watches is closed by xcb_disconnect;
    // member destruction would otherwise come after it.
    notifier_.reset();
    xcb_disconnect(connection_);
}

void XcbKeyboard::setUpXkb()
{
    const auto *extension = xcb_get_extension_data(connection_, &xcb_xkb_id);
    // Without XKB, xkbEventBase_ stays -1, so hasXkb() is false and handle ignores every XKB event
    // type.
    if (!extension || !extension->present)
        return;
    auto use = reply(xcb_xkb_use_extension_reply(
        connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    // The XKB protocol requires use_extension to succeed before any other XKB request.
    if (!use || !use->supported)
        return;
    // All XKB events share this one response type; handle finds the kind in the event's second
    // byte.
    xkbEventBase_ = extension->first_event;
    // A held key repeats as presses alone, without a release before each.
    const uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The reply is only awaited and then freed; its contents are not needed.
    free(xcb_xkb_per_client_flags_reply(
        connection_, xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, repeat, repeat, 0, 0, 0), nullptr));
    const uint16_t events = XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_NAMES_NOTIFY
        | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    // The types in `whole` are passed as selectAll, so every detail of them is delivered; state
    // notifications are narrowed by `details`, and 0xFF selects every map part for map
    // notifications.
    const uint16_t whole = XCB_XKB_EVENT_TYPE_NAMES_NOTIFY | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY;
    // Of the state, only the locks: a Shift press or a mouse click need not wake the process.
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_LOCK;
    details.stateDetails = details.affectState;
    xcb_xkb_select_events_aux(connection_, XCB_XKB_ID_USE_CORE_KBD, events, 0, whole, 0xFF, 0xFF, &details);
    // The state is read after the selection, so a change that happens after this read still
    // arrives as a notification.
    readState();
    readGroupName();
}

void XcbKeyboard::readKeymap()
{
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    // For example, keycodes 8 to 255 give 248, which fits the uint8_t count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = reply(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)), nullptr));
    keymap_.clear();
    keysymsPerKeycode_ = 0;
    // On failure the keymap stays empty and keysymsPerKeycode_ stays 0, and keycodes() then finds
    // nothing.
    if (!mapping)
        return;
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // The keysyms form one row of keysymsPerKeycode_ entries per keycode, starting at minKeycode_.
    keymap_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
}

std::vector<xcb_keycode_t> XcbKeyboard::keycodes(xcb_keysym_t keysym) const
{
    std::vector<xcb_keycode_t> codes;
    if (keysymsPerKeycode_ <= 0)
        return codes;
    for (size_t i = 0; i < keymap_.size(); ++i) {
        if (keymap_[i] == keysym) {
            // With keycodes starting at 8 and 4 keysyms each, index 9 lies in row 2, which is
            // keycode 10.
            const auto code = xcb_keycode_t(minKeycode_ + i / size_t(keysymsPerKeycode_));
            // Codes come out in ascending order, so checking only the last one is enough to drop
            // every duplicate.
            if (codes.empty() || codes.back() != code)
                codes.push_back(code);
        }
    }
    return codes;
}

void XcbKeyboard::readState()
{
    auto state = reply(xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD),
                                               nullptr));
    if (!state)
        return;
    lockedMods_ = state->lockedMods;
    lockedGroup_ = state->lockedGroup;
}

bool XcbKeyboard::isUsableName(const std::string &text)
{
    if (text.empty())
        return false;
    const auto name = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // fromUtf8 replaces invalid sequences, so encoding again gives back the original bytes only
    // when they were valid UTF-8.
    return name.toUtf8() == QByteArray(text.data(), qsizetype(text.size()));
}

void XcbKeyboard::readGroupName()
{
    // Cleared first, so any failed step below leaves no name instead of the previous group's.
    groupName_.reset();
    auto names = reply(xcb_xkb_get_names_reply(
        connection_, xcb_xkb_get_names(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_GROUP_NAMES),
        nullptr));
    if (!names)
        return;
    xcb_xkb_get_names_value_list_t list{};
    // The value list has variable length, so the counts and the `which` mask from the reply are
    // needed to find the group-name atoms in it.
    xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(names.get()), names->nTypes, names->indicators,
                                        names->virtualMods, names->groupNames, names->nKeys, names->nKeyAliases,
                                        names->nRadioGroups, names->which, &list);
    const int count = xcb_xkb_get_names_value_list_groups_length(names.get(), &list);
    if (lockedGroup_ >= count || !list.groups)
        return;
    const xcb_atom_t atom = list.groups[lockedGroup_];
    if (atom == XCB_ATOM_NONE)
        return;
    auto atomName = reply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!atomName)
        return;
    std::string text(xcb_get_atom_name_name(atomName.get()), size_t(xcb_get_atom_name_name_length(atomName.get())));
    if (isUsableName(text))
        groupName_ = std::move(text);
}

void XcbKeyboard::dispatch(bool queuedOnly)
{
    // Requests queued on connection() since the last dispatch, such as grabs, are sent even when
    // no event is waiting.
    xcb_flush(connection_);
    // Before the loop sleeps only what replies already read needs handling; the socket has its
    // notifier, and reading it there would cost a system call on every wake-up.
    auto next = [&] { return queuedOnly ? xcb_poll_for_queued_event(connection_) : xcb_poll_for_event(connection_); };
    while (xcb_generic_event_t *event = next()) {
        handle(event);
        // xcb allocates each event with malloc and hands it to the caller to free.
        std::free(event);
    }
}

void XcbKeyboard::handle(const xcb_generic_event_t *event)
{
    // The top bit marks events delivered through SendEvent; masking it handles those the same way.
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        key(*reinterpret_cast<const xcb_key_press_event_t *>(event), type == XCB_KEY_PRESS);
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD) {
            readKeymap();
            keymapChanged();
        }
        return;
    }
    if (xkbEventBase_ < 0 || type != xkbEventBase_)
        return;
    // Every XKB event stores its kind in the second byte.
    const uint8_t xkbType = reinterpret_cast<const uint8_t *>(event)[1];
    switch (xkbType) {
    case XCB_XKB_STATE_NOTIFY: {
        const auto *state = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
        // Notifications that leave the cached locks as they are wake no listener.
        if (state->lockedMods == lockedMods_ && state->lockedGroup == lockedGroup_)
            return;
        const bool groupChanged = state->lockedGroup != lockedGroup_;
        lockedMods_ = state->lockedMods;
        lockedGroup_ = state->lockedGroup;
        if (groupChanged)
            readGroupName();
        stateChanged();
        break;
    }
    case XCB_XKB_NAMES_NOTIFY:
        readGroupName();
        stateChanged();
        break;
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        readKeymap();
        // A new keyboard may bring different locks and names, while a map notification changes
        // only the keymap.
        if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
            readState();
            readGroupName();
            stateChanged();
        }
        keymapChanged();
        break;
    default:
        break;
    }
}

}  // namespace vesk
