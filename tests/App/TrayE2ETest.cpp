// The built program and a tray that starts after it: on an X server of the test's own with no tray
// and no session bus (so Qt's icon is an XEmbed one), the test itself becomes the tray once Vesk is
// up, as a panel that starts late at login does, and waits for the icon to ask to be docked.
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using vesk::test::PrivateDisplay;
using vesk::test::waitFor;

namespace {

constexpr uint32_t requestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK

// One X connection, with what the tray needs of it.
class XConnection {
public:
    explicit XConnection(const QString &display)
        : c_(xcb_connect(display.toLocal8Bit().constData(), &screenNumber_))
    {
        if (xcb_connection_has_error(c_))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber_; ++i)
            xcb_screen_next(&it);
        screen_ = it.data;
    }
    ~XConnection() { xcb_disconnect(c_); }
    bool ok() const { return screen_ != nullptr; }
    xcb_connection_t *get() const { return c_; }
    xcb_window_t root() const { return screen_->root; }
    int screenNumber() const { return screenNumber_; }

    xcb_atom_t atom(const char *name) const
    {
        const auto cookie = xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c_, cookie, nullptr),
                                                                             &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // The windows whose _NET_WM_PID is `pid`, among the root's children.
    int windowsOf(qint64 pid) const
    {
        const xcb_atom_t wmPid = atom("_NET_WM_PID");
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, root()), nullptr), &std::free);
        if (!tree)
            return 0;
        int found = 0;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
                xcb_get_property_reply(c_, xcb_get_property(c_, 0, children[i], wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
                &std::free);
            if (property && xcb_get_property_value_length(property.get()) == 4
                && *static_cast<const uint32_t *>(xcb_get_property_value(property.get())) == uint32_t(pid))
                ++found;
        }
        return found;
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t *c_;
    xcb_screen_t *screen_ = nullptr;
};

// Takes the screen's tray selection with a window of its own and says so to the clients, as a
// freedesktop.org system tray does when it starts.
xcb_window_t becomeTheTray(const XConnection &x)
{
    xcb_connection_t *c = x.get();
    const xcb_window_t tray = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, tray, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = x.atom(("_NET_SYSTEM_TRAY_S" + std::to_string(x.screenNumber())).c_str());
    xcb_set_selection_owner(c, tray, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = x.root();
    manager.type = x.atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = tray;
    xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
    xcb_flush(c);
    return tray;
}

// The window an icon asked the tray to dock, once one did.
std::optional<xcb_window_t> dockRequest(const XConnection &x, xcb_window_t tray, xcb_atom_t opcode)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(x.get())) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            continue;
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (message->window == tray && message->type == opcode && message->data.data32[1] == requestDock)
            return message->data.data32[2];
    }
    return std::nullopt;
}

TEST(TrayE2ETest, TheIconComesWhenATrayStartsAfterVesk)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    XConnection x(display.name());
    ASSERT_TRUE(x.ok());

    QTemporaryDir home;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No session bus, so no StatusNotifier watcher either: the icon waits for an XEmbed tray.
    vesk::test::awayFromSharedServices(env, home.path());
    QProcess vesk;
    vesk.setProcessEnvironment(env);
    vesk.setStandardOutputFile(QProcess::nullDevice());
    vesk.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
    ASSERT_TRUE(vesk.waitForStarted(10000));

    // Vesk is up once its island is on the screen; the tray icon is looked at on the turn after.
    ASSERT_TRUE(waitFor([&] { return x.windowsOf(vesk.processId()) > 0; }, 20000))
        << vesk.readAllStandardError().toStdString();
    QThread::msleep(1000);
    ASSERT_EQ(vesk.state(), QProcess::Running);

    const xcb_window_t tray = becomeTheTray(x);
    const xcb_atom_t opcode = x.atom("_NET_SYSTEM_TRAY_OPCODE");
    std::optional<xcb_window_t> icon;
    EXPECT_TRUE(waitFor([&] { return (icon = dockRequest(x, tray, opcode)).has_value(); }, 10000))
        << "no icon asked the tray that started after Vesk to dock it";

    vesk::test::signalProcess(vesk.processId(), SIGTERM);
    EXPECT_TRUE(vesk.waitForFinished(10000));
}

}  // namespace
