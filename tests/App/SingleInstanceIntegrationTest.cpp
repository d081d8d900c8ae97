// Two starts of Vesk on one display, played out with two SingleInstance objects over the real
// local socket.
#include "App/SingleInstance.h"
#include "Base/VirtualTime.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

using vesk::SingleInstance;
using vesk::test::ScopedEnv;
using vesk::test::waitFor;

namespace {

class SingleInstanceIntegrationTest : public ::testing::Test {
protected:
    // A start on display :5 that runs without the single-instance check, having said why in one line.
    static void expectUnchecked(const std::string &why)
    {
        vesk::test::CapturedLog log;
        SingleInstance start(QStringLiteral(":5"));
        EXPECT_EQ(start.claim(), SingleInstance::Role::primary);
        EXPECT_EQ(log.lines, std::vector<std::string>{"Vesk: " + why + "; running without the single-instance check"});
    }

    // The running instance on display :5, counting the reopens it is asked for.
    SingleInstance &runFirst()
    {
        first_ = std::make_unique<SingleInstance>(QStringLiteral(":5"));
        first_->onReopen = [this] { ++reopened; };
        EXPECT_EQ(first_->claim(), SingleInstance::Role::primary);
        return *first_;
    }
    // Writes `bytes` on a connection of its own to the running instance; true once that instance
    // closed it.
    bool sendAndBeDropped(const QByteArray &bytes)
    {
        QLocalSocket client;
        client.connectToServer(first_->socketPath());
        if (!client.waitForConnected(5000))
            return false;
        client.write(bytes);
        return waitFor([&] { return client.state() == QLocalSocket::UnconnectedState; });
    }

    QTemporaryDir runtime;
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().toStdString()};
    int reopened = 0;

private:
    std::unique_ptr<SingleInstance> first_;
};

TEST_F(SingleInstanceIntegrationTest, SecondStartHandsReopenToTheFirst)
{
    vesk::VirtualTime time;
    vesk::test::CapturedLog log;
    SingleInstance first(QStringLiteral(":5"));
    int reopened = 0;
    first.onReopen = [&] { ++reopened; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    EXPECT_TRUE(first.socketPath().startsWith(runtime.path()));
    struct stat socket {};
    ASSERT_EQ(::stat(first.socketPath().toLocal8Bit().constData(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 077, 0u) << "only this user may connect";

    SingleInstance second(QStringLiteral(":5"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    EXPECT_TRUE(waitFor([&] { return time.flush(), reopened == 1; }));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Vesk: asked to reopen by a second start"});

    time.advance(1);
    SingleInstance third(QStringLiteral(":5"));
    EXPECT_EQ(third.claim(), SingleInstance::Role::secondary);
    EXPECT_TRUE(waitFor([&] { return time.flush(), reopened == 2; }));
}

TEST_F(SingleInstanceIntegrationTest, EachDisplayHasItsOwnInstance)
{
    SingleInstance one(QStringLiteral(":5"));
    SingleInstance other(QStringLiteral(":6"));
    EXPECT_EQ(one.claim(), SingleInstance::Role::primary);
    EXPECT_EQ(other.claim(), SingleInstance::Role::primary);
    EXPECT_NE(one.socketPath(), other.socketPath());
}

TEST_F(SingleInstanceIntegrationTest, OnWaylandTheWaylandDisplayDecidesHoweverItIsNamed)
{
    // The session's compositor, named by its socket's name in the runtime folder, by its full
    // path, or through a link to that folder: one display, one Vesk.
    const QString session = SingleInstance::waylandSocket(QStringLiteral("wayland-1"), runtime.path());
    EXPECT_EQ(session, runtime.path() + QStringLiteral("/wayland-1"));
    SingleInstance first(session);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    EXPECT_EQ(first.socketPath(), runtime.path() + QStringLiteral("/vesk-wayland-1.socket"));
    SingleInstance byPath(SingleInstance::waylandSocket(runtime.path() + QStringLiteral("/wayland-1"), runtime.path()));
    EXPECT_EQ(byPath.claim(), SingleInstance::Role::secondary);
    QTemporaryDir elsewhere;
    const QString link = elsewhere.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QFile::link(runtime.path(), link));
    SingleInstance throughLink(link + QStringLiteral("/wayland-1"));
    EXPECT_EQ(throughLink.claim(), SingleInstance::Role::secondary);

    // Another compositor of the same session, and one of the same name in another folder (a
    // nested or a test compositor), each have their own; so does the X display.
    SingleInstance second(SingleInstance::waylandSocket(QStringLiteral("wayland-2"), runtime.path()));
    EXPECT_EQ(second.claim(), SingleInstance::Role::primary);
    SingleInstance nested(elsewhere.path() + QStringLiteral("/wayland-1"));
    EXPECT_EQ(nested.claim(), SingleInstance::Role::primary);
    EXPECT_NE(nested.socketPath(), first.socketPath());
    EXPECT_LT(nested.socketPath().size(), runtime.path().size() + 40) << "a short name whatever the folder";
    SingleInstance x11(QStringLiteral(":1"));
    EXPECT_EQ(x11.claim(), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceIntegrationTest, TheDisplayIsTheOneQtsWindowsGoTo)
{
    ScopedEnv x("DISPLAY", ":3");
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-7");
        EXPECT_EQ(SingleInstance::sessionDisplay(vesk::DisplayServer::wayland),
                  runtime.path() + QStringLiteral("/wayland-7"));
        // On X11 (or XWayland, where no layer shell is offered) the X display, whatever else is set.
        EXPECT_EQ(SingleInstance::sessionDisplay(vesk::DisplayServer::x11), QStringLiteral(":3"));
    }
    ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_EQ(SingleInstance::sessionDisplay(vesk::DisplayServer::wayland),
              runtime.path() + QStringLiteral("/wayland-0"))
        << "the name clients take when none is set";
    ScopedEnv absolute("WAYLAND_DISPLAY", "/tmp/sway/wayland-1");
    EXPECT_EQ(SingleInstance::sessionDisplay(vesk::DisplayServer::wayland), QStringLiteral("/tmp/sway/wayland-1"));
}

TEST_F(SingleInstanceIntegrationTest, SocketLeftByACrashedInstanceDoesNotBlockAStart)
{
    // A socket file with nobody holding the lock: what a killed instance leaves behind.
    const QString path = SingleInstance(QStringLiteral(":5")).socketPath();
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(QStringLiteral(":5"));
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
    SingleInstance after(QStringLiteral(":5"));
    EXPECT_EQ(after.claim(), SingleInstance::Role::secondary) << "and it really listens";
}

TEST_F(SingleInstanceIntegrationTest, FinishedInstanceFreesTheDisplay)
{
    QString socketPath;
    {
        SingleInstance first(QStringLiteral(":5"));
        ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
        socketPath = first.socketPath();
        ASSERT_TRUE(QFileInfo::exists(socketPath));
    }
    EXPECT_FALSE(QFileInfo::exists(socketPath)) << "the socket goes with its instance";
    SingleInstance again(QStringLiteral(":5"));
    EXPECT_EQ(again.claim(), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceIntegrationTest, WithoutRuntimeDirectoryEveryStartRuns)
{
    ScopedEnv none("XDG_RUNTIME_DIR", std::nullopt);
    SingleInstance first(QStringLiteral(":5"));
    SingleInstance second(QStringLiteral(":5"));
    EXPECT_EQ(first.claim(), SingleInstance::Role::primary);
    EXPECT_EQ(second.claim(), SingleInstance::Role::primary);
    EXPECT_TRUE(first.socketPath().isEmpty());
}

}  // namespace

TEST_F(SingleInstanceIntegrationTest, UnusableRuntimeFolderRunsAndSaysSo)
{
    // A runtime folder that cannot hold the lock (here: a path through a regular file, which fails
    // for root too) says nothing about another instance.
    const std::string notAFolder = runtime.path().toStdString() + "/file";
    QFile(QString::fromStdString(notAFolder)).open(QIODevice::WriteOnly);
    ScopedEnv unusable("XDG_RUNTIME_DIR", notAFolder + "/run");
    vesk::test::CapturedLog log;
    SingleInstance first(QStringLiteral(":5"));
    EXPECT_EQ(first.claim(), SingleInstance::Role::primary);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Vesk: cannot open the single-instance lock ", 0), 0u);
}

TEST_F(SingleInstanceIntegrationTest, ClientSendingALongLineIsDropped)
{
    runFirst();
    EXPECT_TRUE(sendAndBeDropped(QByteArray(1 << 20, 'x') + "\nreopen\n"));
    EXPECT_EQ(reopened, 0);

    SingleInstance second(QStringLiteral(":5"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    EXPECT_TRUE(waitFor([&] { return reopened == 1; }));
}

TEST_F(SingleInstanceIntegrationTest, AFolderOthersMayWriteToIsNotTrusted)
{
    // A shared runtime folder, where another user's lock and socket could stand.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::Permissions(0x7777)));
    for (int start = 0; start < 2; ++start)
        expectUnchecked("the runtime folder " + runtime.path().toStdString() + " is not private to this user");
    EXPECT_TRUE(QDir(runtime.path()).isEmpty()) << "neither lock nor socket made there";
}

TEST_F(SingleInstanceIntegrationTest, AnotherUsersLockOrSocketIsNotHandedOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making files of another user needs root";
    const uid_t nobody = 65534;
    const QString socketPath = SingleInstance(QStringLiteral(":5")).socketPath();
    const QByteArray lockPath = (socketPath + ".lock").toLocal8Bit();
    {
        // Another user's instance holds its lock.
        const int theirs = ::open(lockPath.constData(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(theirs, 0);
        ASSERT_EQ(::fchown(theirs, nobody, nobody), 0);
        ASSERT_EQ(::flock(theirs, LOCK_EX), 0);
        expectUnchecked("the single-instance lock " + lockPath.toStdString() + " is not a file of this user");
        ::close(theirs);
        QFile::remove(QString::fromLocal8Bit(lockPath));
    }
    // Our lock is held, but the socket at the name is another user's.
    SingleInstance first(QStringLiteral(":5"));
    int reopened = 0;
    first.onReopen = [&] { ++reopened; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    ASSERT_EQ(::chown(socketPath.toLocal8Bit().constData(), nobody, nobody), 0);
    // Our own lock is held, so another Vesk of ours runs: this start never runs beside it.
    vesk::test::CapturedLog log;
    SingleInstance second(QStringLiteral(":5"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Vesk: another Vesk runs, but the single-instance socket "
                                                  + socketPath.toStdString()
                                                  + " belongs to another user; cannot ask it to reopen"});
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened, 0);
}

TEST_F(SingleInstanceIntegrationTest, ALinkAtTheLockIsNotFollowed)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + "/planted";
    const QString socketPath = SingleInstance(QStringLiteral(":5")).socketPath();
    ASSERT_TRUE(QFile::link(target, socketPath + ".lock"));  // dangling
    vesk::test::CapturedLog log;
    SingleInstance first(QStringLiteral(":5"));
    EXPECT_EQ(first.claim(), SingleInstance::Role::primary);
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Vesk: cannot open the single-instance lock ", 0), 0u) << log.lines[0];
}

TEST_F(SingleInstanceIntegrationTest, AFolderAtTheSocketSaysSoInsteadOfWaiting)
{
    const QString socketPath = SingleInstance(QStringLiteral(":5")).socketPath();
    ASSERT_TRUE(QDir().mkdir(socketPath));
    vesk::test::CapturedLog log;
    SingleInstance first(QStringLiteral(":5"));
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Vesk: single-instance socket unavailable: ", 0), 0u) << log.lines[0];
    SingleInstance second(QStringLiteral(":5"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "Vesk: another Vesk runs, but " + socketPath.toStdString()
                                + " is not its socket; cannot ask it to reopen");
}

// Descriptors this process has open.
static int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot).size()); }

// A raw client of the socket that connects without blocking: false when the backlog was full.
static int connectTo(const QString &path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

TEST_F(SingleInstanceIntegrationTest, AStartThatFindsTheBacklogFullWaitsAndNeverRunsBeside)
{
    // The running instance does not accept (its main thread stalled, or stopped): starts fill its
    // backlog, and the next ones find it full.
    SingleInstance &first = runFirst();
    std::vector<int> queued;
    for (int fd = connectTo(first.socketPath()); fd >= 0; fd = connectTo(first.socketPath()))
        queued.push_back(fd);
    ASSERT_FALSE(queued.empty());
    {
        vesk::test::CapturedLog log;
        SingleInstance late(QStringLiteral(":5"));
        EXPECT_EQ(late.claim(), SingleInstance::Role::secondary);
        EXPECT_EQ(log.lines, std::vector<std::string>{"Vesk: another Vesk runs, but did not answer on "
                                                      + first.socketPath().toStdString()});
    }
    for (int fd : queued)
        ::close(fd);

    // Once it accepts again, a start is served and reopens it.
    std::atomic<int> role{-1};
    std::thread start([&] { role = int(SingleInstance(QStringLiteral(":5")).claim()); });
    EXPECT_TRUE(waitFor([&] { return reopened == 1 && role != -1; }));
    start.join();
    EXPECT_EQ(role, int(SingleInstance::Role::secondary));
}

TEST_F(SingleInstanceIntegrationTest, AFloodOfRequestsOnOneConnectionReopensOnceAndIsDropped)
{
    runFirst();
    QByteArray lines;
    for (int i = 0; i < 150000; ++i)
        lines += "reopen\n";
    EXPECT_TRUE(sendAndBeDropped(lines));
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened, 1);
}

TEST_F(SingleInstanceIntegrationTest, ABurstOfConnectionsReopensAtItsStartAndEndAndALaterOneAgain)
{
    // Starts that connect, ask and hang up one after another, each served before the next comes,
    // 50 ms apart: one burst, answered at once and once more when it is over (its last request may
    // come after the window was closed). A request after a second of quiet is a new one.
    vesk::VirtualTime time;
    runFirst();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(sendAndBeDropped("reopen\n"));
        time.flush();
        time.advance(0.05);
    }
    EXPECT_EQ(reopened, 1);
    time.advance(1);
    time.flush();
    EXPECT_EQ(reopened, 2);
    time.advance(1);
    ASSERT_TRUE(sendAndBeDropped("reopen\n"));
    time.flush();
    EXPECT_EQ(reopened, 3);
}

TEST_F(SingleInstanceIntegrationTest, ASecondRequestSoonAfterTheFirstIsNotLost)
{
    // The window opened, closed at once and asked for again within the second.
    vesk::VirtualTime time;
    runFirst();
    ASSERT_TRUE(sendAndBeDropped("reopen\n"));
    time.flush();
    ASSERT_EQ(reopened, 1);
    time.advance(0.3);
    ASSERT_TRUE(sendAndBeDropped("reopen\n"));
    time.flush();
    EXPECT_EQ(reopened, 1);  // within the burst
    time.advance(1);
    EXPECT_EQ(reopened, 2);
}

TEST_F(SingleInstanceIntegrationTest, ConnectionsHeldOpenTakeFewDescriptorsAndGoWhenSilent)
{
    SingleInstance &first = runFirst();
    const int before = openDescriptors();
    // Clients that connect and say nothing. Those served at once are few; the others wait in the
    // backlog, and get in only as the silent ones served before them are dropped.
    std::vector<int> silent;
    int mostServed = 0;
    ASSERT_TRUE(waitFor([&] {
        for (int fd = connectTo(first.socketPath()); fd >= 0; fd = connectTo(first.socketPath()))
            silent.push_back(fd);
        mostServed = std::max(mostServed, openDescriptors() - before - int(silent.size()));
        return silent.size() > 60;
    }, 15000)) << silent.size() << " connections made";
    EXPECT_LE(mostServed, 20) << "descriptors the running instance held at once";
    for (int fd : silent)
        ::close(fd);

    // A start is served as before.
    std::atomic<int> role{-1};
    std::thread start([&] { role = int(SingleInstance(QStringLiteral(":5")).claim()); });
    EXPECT_TRUE(waitFor([&] { return role != -1 && reopened == 1; }));
    start.join();
    EXPECT_EQ(role, int(SingleInstance::Role::secondary));
}
