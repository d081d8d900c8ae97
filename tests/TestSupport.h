#pragma once

// Small helpers shared by the tests.

#include "Base/Log.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk::test {

// Settings for keys a test makes up, with false, 0 or "" as their own defaults.
inline Setting<bool> boolSetting(const char *key) { return {key, false}; }
inline Setting<double> doubleSetting(const char *key) { return {key, 0.0}; }
inline Setting<std::string> stringSetting(const char *key) { return {key, ""}; }


// Sets (or unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<std::string> value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Captures "Vesk: " lines for the lifetime of the object.
class CapturedLog {
public:
    CapturedLog()
    {
        setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~CapturedLog() { setLogSink(nullptr); }
    std::vector<std::string> lines;
};

// Integration tests wait for an event with a deadline, never for a fixed time.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// An X server of the test's own: vesk's islands stay off the screen that other tests look at.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        QByteArray out;
        waitFor([&] {
            out += server_.readAllStandardOutput();
            return out.contains('\n') || server_.state() == QProcess::NotRunning;
        });
        if (out.contains('\n'))
            name_ = QStringLiteral(":") + QString::fromUtf8(out).trimmed();
    }
    ~PrivateDisplay()
    {
        server_.terminate();
        server_.waitForFinished(3000);
    }
    QString name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// Runs a command-line tool and returns its trimmed standard output, or none when it failed.
inline std::optional<QString> runTool(const QString &program, const QStringList &args, int timeoutMs = 10000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Signals one process of a test's own. An ended QProcess reports the id 0, and kill(0, ...) would
// signal the whole process group, the test runner included: ids below 1 are refused.
inline bool signalProcess(qint64 pid, int sig) { return pid > 0 && ::kill(pid_t(pid), sig) == 0; }

// The environment of a started `vesk`: the test's own without any VESK_ switch, with its settings
// and runtime folder in `home`.
inline QProcessEnvironment programEnvironment(const QString &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : env.keys()) {
        if (name.startsWith(QLatin1String("VESK_")))
            env.remove(name);
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/config");
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// Keeps a program a test starts away from the D-Bus buses and the sound server that the suite's
// other tests share: what they change there (a volume, a fake battery, do-not-disturb) would show as
// readouts on its island. Their addresses name files in `folder` that do not exist; a test that
// wants a bus gives it one of its own after this.
inline void awayFromSharedServices(QProcessEnvironment &env, const QString &folder)
{
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder + "/no-session-bus");
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder + "/no-system-bus");
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + folder + "/no-sound-server");
}

// Held by a test that changes the suite's sound server (its default output, or the volume of the
// default output) or reads back what it changed: such tests run one at a time, though the suite's
// other tests run beside them. Waits for the lock; released when it goes.
class SoundServerLock {
public:
    SoundServerLock()
    {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        const std::string path = std::string(runtime && *runtime ? runtime : "/tmp") + "/vesk-tests-sound-server.lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~SoundServerLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SoundServerLock(const SoundServerLock &) = delete;
    SoundServerLock &operator=(const SoundServerLock &) = delete;

private:
    int fd_ = -1;
};

// pactl's output, or none when it failed.
inline std::optional<QString> pactl(const QStringList &args) { return runTool(QStringLiteral("pactl"), args); }

}  // namespace vesk::test
