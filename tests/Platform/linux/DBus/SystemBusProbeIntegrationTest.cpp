// A system bus daemon that accepts connections and never answers must not hold the start: the
// services that use the system bus wait for a probe off the main thread, and stay off when it
// finds the daemon silent.
#include "Platform/linux/DBus/DBusScreenLock.h"
#include "Platform/linux/Devices/SysfsPowerSupply.h"
#include "Platform/linux/DBus/SystemBusProbe.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk;
using vesk::test::waitFor;

namespace {

// A listening socket at `path` that nobody serves: the kernel completes connections into its
// backlog, and nothing is ever said on them.
int silentBus(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 64), 0);
    return fd;
}

TEST(SystemBusProbeIntegrationTest, ASilentDaemonFailsTheProbeAndAnAnsweringOnePassesIt)
{
    QTemporaryDir dir;
    const QString silent = dir.path() + "/silent";
    const int hung = silentBus(silent);
    EXPECT_FALSE(probeBusAddress("unix:path=" + silent, 0.5));
    EXPECT_FALSE(probeBusAddress("unix:path=" + dir.path() + "/nothing-here", 0.5));
    EXPECT_FALSE(probeBusAddress("tcp:host=127.0.0.1,port=9", 0.5));

    // A daemon that answers the authentication, as dbus-daemon does; the address list's first
    // unix entry counts, its value percent-escaped.
    const QString answering = dir.path() + "/answer ing";
    const int listener = silentBus(answering);
    std::thread daemon([listener] {
        const int client = ::accept(listener, nullptr, nullptr);
        char buffer[256];
        std::string said;
        while (said.find("\r\n") == std::string::npos) {
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0)
                break;
            said.append(buffer, size_t(got));
        }
        EXPECT_EQ(said.substr(0, 15), std::string("\0AUTH EXTERNAL ", 15));
        const std::string ok = "OK 0123456789abcdef0123456789abcdef\r\n";
        EXPECT_EQ(::write(client, ok.data(), ok.size()), ssize_t(ok.size()));
        ::close(client);
    });
    EXPECT_TRUE(probeBusAddress("tcp:host=127.0.0.1,port=9;unix:path=" + QString(QUrl::toPercentEncoding(answering, "/")), 5));
    daemon.join();
    ::close(listener);
    ::close(hung);
}

TEST(SystemBusProbeIntegrationTest, AHungSystemBusDoesNotHoldTheStart)
{
    // Played by this test program started again against the silent daemon: it makes the services
    // that use the system bus, as the start does, and runs its event loop until the probe settled.
    if (std::getenv("VESK_TEST_HUNG_SYSTEM_BUS")) {
        DBusScreenLock lock;
        SysfsPowerSupply power;
        power.watch([] {});
        bool settled = false;
        whenSystemBusAnswers(&lock, [&] { settled = true; });
        waitFor([] { return false; }, int(kProbeDeadline * 1000) + 500);
        std::printf("answered=%d settled=%d locked=%d\n", int(systemBusAnswered()), int(settled), int(lock.isLocked()));
        std::fflush(stdout);
        std::_Exit(0);
    }
    QTemporaryDir dir;
    const QString silent = dir.path() + "/system_bus_socket";
    const int hung = silentBus(silent);
    QProcess start;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_TEST_HUNG_SYSTEM_BUS"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), "unix:path=" + silent);
    start.setProcessEnvironment(env);
    start.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=SystemBusProbeIntegrationTest.AHungSystemBusDoesNotHoldTheStart")});
    ASSERT_TRUE(start.waitForStarted(10000));
    // libdbus alone would wait 25 s for each call the start makes.
    const bool finished = start.waitForFinished(15000);
    if (!finished)
        start.kill();
    EXPECT_TRUE(finished) << "the start waited on the silent bus";
    const QString output = QString::fromUtf8(start.readAllStandardOutput());
    EXPECT_TRUE(output.contains("answered=0 settled=0 locked=0")) << output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(start.readAllStandardError()).contains("the system bus does not answer"));
    ::close(hung);
}

}  // namespace
