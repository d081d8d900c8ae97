// libical in the real program: not loaded at start while there are no calendar files, loaded once a
// calendar folder holds one, and where the library is missing the program runs on without it.
#include "Platform/linux/Calendar/IcsLibrary.h"
#include "SignalSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>

namespace {

using vesk::test::waitFor;

// unshare's arguments that run `program` in a mount namespace of its own where the file `hidden`
// reads as empty. The shell execs the program: its process is the one unshare started.
QStringList hiding(const QString &hidden, const QString &program)
{
    return {QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount --bind /dev/null \"$0\" && exec \"$@\""), hidden, program};
}

class CalendarLibraryE2ETest : public ::testing::Test {
protected:
    // Its own home and calendar roots, its diagnostics on (their signal hook is set once the
    // calendar store is made and asked for its first look).
    QProcessEnvironment environment() const
    {
        auto env = vesk::test::programEnvironment(home.path());
        vesk::test::awayFromSharedServices(env, home.path());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + "/data");
        env.insert(QStringLiteral("VESK_DEBUG_DIR"), home.path() + "/snapshots");
        return env;
    }
    QString calendars() const { return home.path() + "/data/vesk/calendars"; }
    // A calendar file of one event in the program's own calendar folder.
    void writeCalendar(const QByteArray &uid) const
    {
        ASSERT_TRUE(QDir().mkpath(calendars()));
        QFile file(calendars() + "/" + QString::fromLatin1(uid) + ".ics");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid
                   + "\r\nDTSTART:20991201T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    void writeSettings() const
    {
        QDir().mkpath(home.path() + "/config/vesk");
        QFile settings(home.path() + "/config/vesk/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasSeenOnboarding": true})");
    }
    void start(const QString &program, const QStringList &arguments = {})
    {
        writeSettings();
        vesk.setProcessEnvironment(environment());
        vesk.start(program, arguments);
        ASSERT_TRUE(vesk.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return vesk::test::catchesSignal(vesk.processId(), SIGUSR2); }))
            << vesk.readAllStandardError().toStdString();
    }
    bool libicalMapped() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(vesk.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + vesk::ics::libicalSoname);
    }
    void TearDown() override
    {
        if (vesk.state() != QProcess::NotRunning) {
            vesk::test::signalProcess(vesk.processId(), SIGTERM);
            vesk.waitForFinished(10000);
        }
    }

    QTemporaryDir home;
    QProcess vesk;
};

}  // namespace

TEST_F(CalendarLibraryE2ETest, LibicalIsLoadedOnlyOnceACalendarFolderHoldsAFile)
{
    ASSERT_TRUE(QDir().mkpath(calendars()));
    start(QStringLiteral(VESK_BUILD_DIR "/vesk"));
    EXPECT_FALSE(libicalMapped());
    writeCalendar("lunch");
    EXPECT_TRUE(waitFor([&] { return libicalMapped(); }));
}

TEST_F(CalendarLibraryE2ETest, WithoutLibicalACalendarFileIsLeftUnreadAndThatIsSaidOnce)
{
    // The installed library's file, hidden behind an empty one in a mount namespace of the program's
    // own (which needs the right to mount: root, or a container that grants it).
    void *handle = ::dlopen(vesk::ics::libicalSoname, RTLD_NOW | RTLD_LOCAL);
    Dl_info info{};
    if (!handle || !::dladdr(::dlsym(handle, "icalparser_parse_string"), &info) || !info.dli_fname)
        GTEST_SKIP() << vesk::ics::libicalSoname << " is not installed";
    const QString library = QFile::decodeName(info.dli_fname);
    QProcess probe;
    probe.start(QStringLiteral("unshare"), hiding(library, QStringLiteral("true")));
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no private mount namespace: "
                     << (probe.error() == QProcess::FailedToStart ? std::string("unshare is not installed")
                                                                  : probe.readAllStandardError().toStdString());

    writeCalendar("lunch");
    start(QStringLiteral("unshare"), hiding(library, QStringLiteral(VESK_BUILD_DIR "/vesk")));
    QByteArray log;
    const QByteArray line = QByteArray("Vesk: calendar: ") + vesk::ics::libicalSoname + " cannot be opened";
    EXPECT_TRUE(waitFor([&] {
        log += vesk.readAllStandardError();
        return log.contains(line);
    })) << log.toStdString();
    // A second file adds no line, and the program runs on.
    writeCalendar("dinner");
    waitFor([] { return false; }, 1500);  // past the half second a burst of changes settles in
    log += vesk.readAllStandardError();
    EXPECT_EQ(log.count(line), 1) << log.toStdString();
    EXPECT_FALSE(libicalMapped());
    EXPECT_EQ(vesk.state(), QProcess::Running);
    vesk::test::signalProcess(vesk.processId(), SIGTERM);
    ASSERT_TRUE(vesk.waitForFinished(10000));
    EXPECT_EQ(vesk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vesk.exitCode(), 0) << log.toStdString();
}
