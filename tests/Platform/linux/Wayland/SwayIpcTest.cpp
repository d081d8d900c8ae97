// Sway's IPC socket as the keyboard layout and workspace switches read it, against a fake sway on a
// socket of the test's own: the requests sent, the replies and events understood, and a peer that
// does not speak sway's framing dropped.
#include "Platform/linux/Wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace vesk;

namespace {

class FakeSway {
public:
    FakeSway()
    {
        path = dir.path() + QStringLiteral("/sway-ipc.sock");
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
    }
    ~FakeSway()
    {
        if (peer >= 0)
            ::close(peer);
        ::close(listener);
    }
    void accept() { peer = ::accept(listener, nullptr, nullptr); }
    // What the client sent so far.
    QByteArray received()
    {
        char buffer[4096];
        const ssize_t got = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        return got > 0 ? QByteArray(buffer, qsizetype(got)) : QByteArray();
    }
    void send(const QByteArray &bytes)
    {
        ASSERT_EQ(::send(peer, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
        // The client reads on the event loop; what was written is in its socket already.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QString path;
    int listener = -1;
    int peer = -1;
};

TEST(SwayIpc, AsksForTheInputsAndSubscribesToInputAndWorkspaceEvents)
{
    FakeSway sway;
    SwayIpc ipc(sway.path);
    ASSERT_TRUE(ipc.connected());
    sway.accept();
    EXPECT_EQ(sway.received(), SwayIpc::message(SwayIpc::getInputs, {})
                                   + SwayIpc::message(SwayIpc::subscribe, R"(["input","workspace"])"));
}

TEST(SwayIpc, FollowsTheFirstKeyboardsLayoutAndSaysOnlyWhenItChanges)
{
    FakeSway sway;
    SwayIpc ipc(sway.path);
    sway.accept();
    int changes = 0;
    Connection c = ipc.layoutChanged.connect([&] { ++changes; });
    EXPECT_FALSE(ipc.layoutName());

    sway.send(SwayIpc::message(SwayIpc::getInputs, R"json([
        {"identifier":"1:1:virtual","type":"pointer"},
        {"identifier":"2:2:kbd","type":"keyboard","xkb_active_layout_name":"English (US)"},
        {"identifier":"3:3:kbd","type":"keyboard","xkb_active_layout_name":"German"}])json"));
    EXPECT_EQ(ipc.layoutName(), std::optional<std::string>("English (US)"));
    EXPECT_EQ(changes, 1);

    const QByteArray german = SwayIpc::message(SwayIpc::inputEvent, R"({"change":"xkb_layout",
        "input":{"type":"keyboard","xkb_active_layout_name":"German"}})");
    sway.send(german);
    EXPECT_EQ(ipc.layoutName(), std::optional<std::string>("German"));
    EXPECT_EQ(changes, 2);
    sway.send(german);  // the same layout again
    EXPECT_EQ(changes, 2);
    // A pointer's event or a keyboard's other change says nothing of the layout.
    sway.send(SwayIpc::message(SwayIpc::inputEvent, R"({"change":"xkb_layout","input":{"type":"pointer"}})"));
    sway.send(SwayIpc::message(SwayIpc::inputEvent, R"({"change":"libinput_config",
        "input":{"type":"keyboard","xkb_active_layout_name":"French"}})"));
    EXPECT_EQ(ipc.layoutName(), std::optional<std::string>("German"));
    EXPECT_EQ(changes, 2);
}

TEST(SwayIpc, ReportsWorkspaceSwitchesAndReadsAMessageThatArrivesInPieces)
{
    FakeSway sway;
    SwayIpc ipc(sway.path);
    sway.accept();
    int switches = 0;
    Connection c = ipc.workspaceChanged.connect([&] { ++switches; });

    sway.send(SwayIpc::message(SwayIpc::workspaceEvent, R"({"change":"init"})"));
    EXPECT_EQ(switches, 0);
    const QByteArray focus = SwayIpc::message(SwayIpc::workspaceEvent, R"({"change":"focus","current":{"num":2}})");
    sway.send(focus.left(5));
    sway.send(focus.mid(5, 10));
    EXPECT_EQ(switches, 0);
    sway.send(focus.mid(15) + focus);
    EXPECT_EQ(switches, 2);
    EXPECT_TRUE(ipc.connected());
}

TEST(SwayIpc, DropsAPeerThatIsNotSwayAndStaysQuietWithoutOne)
{
    {
        FakeSway sway;
        SwayIpc ipc(sway.path);
        sway.accept();
        sway.send(QByteArray("HTTP/1.1 200 OK\r\n\r\n"));
        EXPECT_FALSE(ipc.connected());
    }
    {
        FakeSway sway;
        SwayIpc ipc(sway.path);
        sway.accept();
        // A length no reply of sway's comes near: dropped rather than waited for.
        QByteArray huge = SwayIpc::message(SwayIpc::getInputs, {});
        const uint32_t length = 0x7fffffff;
        std::memcpy(huge.data() + 6, &length, 4);
        sway.send(huge);
        EXPECT_FALSE(ipc.connected());
        EXPECT_FALSE(ipc.layoutName());
    }
    {
        FakeSway sway;
        SwayIpc ipc(sway.path);
        sway.accept();
        ::close(sway.peer);  // sway ends
        sway.peer = -1;
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(ipc.connected());
    }
    SwayIpc nowhere(QStringLiteral("/nonexistent/sway-ipc.sock"));
    EXPECT_FALSE(nowhere.connected());
}

}  // namespace
