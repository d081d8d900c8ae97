// The built program's command line: what it prints and the status it exits with, with and without
// a display, and that answering touches neither the settings nor the single-instance lock.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    bool crashed = false;
    QByteArray out, err;
};

class CommandLineE2ETest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Set for the next runs beside DISPLAY (WAYLAND_DISPLAY, say).
    std::map<QString, QString> extraEnvironment;
    // Where the next runs' standard output goes instead of the test (/dev/full, say).
    QString outputFile;

    // Runs vesk with `arguments`; `display` replaces DISPLAY (empty: unset). The runtime and
    // configuration folders are fresh and empty.
    Outcome vesk(const QStringList &arguments, const QString &display)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/config");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + "/run");
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), display);
        for (const auto &[name, value] : extraEnvironment)
            env.insert(name, value);
        QDir().mkpath(home.path() + "/run");
        QProcess process;
        process.setProcessEnvironment(env);
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        process.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), arguments);
        Outcome run;
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "vesk " << arguments.join(' ').toStdString() << " did not exit";
            return run;
        }
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Nothing was written: no settings folder, nothing in the runtime folder (no lock, no socket).
    void expectNothingTouched()
    {
        EXPECT_FALSE(QDir(home.path() + "/config").exists());
        EXPECT_TRUE(QDir(home.path() + "/run").isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    static QString testDisplay() { return qEnvironmentVariable("DISPLAY"); }
};

TEST_F(CommandLineE2ETest, HelpAndVersionAnswerWithAndWithoutADisplayAndExitZero)
{
    ASSERT_FALSE(testDisplay().isEmpty()) << "run under scripts/run-tests";
    for (const QString &display : {QString(), testDisplay()}) {
        SCOPED_TRACE(display.isEmpty() ? "no display" : "on the test display");
        for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Outcome help = vesk({option}, display);
            EXPECT_FALSE(help.crashed);
            EXPECT_EQ(help.status, 0);
            EXPECT_TRUE(help.out.startsWith("Usage: vesk")) << help.out.toStdString();
            EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        }
        const Outcome version = vesk({QStringLiteral("--version")}, display);
        EXPECT_FALSE(version.crashed);
        EXPECT_EQ(version.status, 0);
        EXPECT_TRUE(QString::fromUtf8(version.out).contains(QRegularExpression(QStringLiteral("^Vesk \\d+\\.\\d+\\.\\d+ \\(build \\d+\\)\\n$"))))
            << version.out.toStdString();
        EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
        expectNothingTouched();
    }
}

TEST_F(CommandLineE2ETest, AnUnknownOptionIsOneLineOnStandardErrorAndStatusTwo)
{
    for (const QString &display : {QString(), testDisplay()}) {
        for (const QStringList &arguments : {QStringList{QStringLiteral("--frobnicate")},
                                             QStringList{QStringLiteral("--version"), QStringLiteral("-z")},
                                             QStringList{QStringLiteral("stray")}}) {
            const Outcome run = vesk(arguments, display);
            EXPECT_FALSE(run.crashed);
            EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(arguments.last().toUtf8())) << run.err.toStdString();
        }
    }
    expectNothingTouched();
}

TEST_F(CommandLineE2ETest, AnAnswerThatCannotBeWrittenExitsOneAndSaysWhy)
{
    outputFile = QStringLiteral("/dev/full");
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        const Outcome run = vesk({option}, QString());
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.status, 1) << option.toStdString();
        EXPECT_TRUE(run.err.startsWith("Vesk: cannot write to standard output")) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    }
    expectNothingTouched();
}

TEST_F(CommandLineE2ETest, DoubleDashEndsTheOptionsAndAStrayArgumentStaysOneSafeLine)
{
    // "--" alone asks for an ordinary start: with no display that is the display's line.
    const Outcome plain = vesk({QStringLiteral("--")}, QString());
    EXPECT_EQ(plain.status, 1) << plain.err.toStdString();
    EXPECT_TRUE(plain.err.startsWith("Vesk: ")) << plain.err.toStdString();
    const Outcome version = vesk({QStringLiteral("--version"), QStringLiteral("--")}, QString());
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    const Outcome after = vesk({QStringLiteral("--"), QStringLiteral("--help")}, QString());
    EXPECT_EQ(after.status, 2) << after.err.toStdString();
    EXPECT_TRUE(after.out.isEmpty()) << after.out.toStdString();
    // A line feed and an escape sequence in the argument do not reach the terminal as such.
    const Outcome hostile = vesk({QStringLiteral("--x\n\x1b[2Jy")}, QString());
    EXPECT_EQ(hostile.status, 2);
    EXPECT_EQ(hostile.err.count('\n'), 1) << hostile.err.toStdString();
    EXPECT_FALSE(hostile.err.contains('\x1b')) << hostile.err.toStdString();
    EXPECT_TRUE(hostile.err.contains("'--x\\n\\x1b[2Jy'")) << hostile.err.toStdString();
    expectNothingTouched();
}

TEST_F(CommandLineE2ETest, AWaylandSocketThatCannotBeReachedIsNamed)
{
    // Something that is not a compositor's socket, and a socket that never comes (after the wait
    // for a compositor that starts late).
    const QString notASocket = home.path() + "/wayland-file";
    QFile file(notASocket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString &socket : {notASocket, home.path() + "/wayland-never"}) {
        SCOPED_TRACE(socket.toStdString());
        extraEnvironment[QStringLiteral("WAYLAND_DISPLAY")] = socket;
        const Outcome run = vesk({}, QString());
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("Vesk: cannot reach the Wayland compositor's socket " + socket.toUtf8()))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("DISPLAY is not set")) << run.err.toStdString();
    }
    // Relative to the runtime folder, it is named by its full path there.
    extraEnvironment[QStringLiteral("WAYLAND_DISPLAY")] = QStringLiteral("wayland-none");
    const Outcome relative = vesk({}, QStringLiteral(":987"));
    EXPECT_EQ(relative.status, 1) << relative.err.toStdString();
    EXPECT_TRUE(relative.err.contains((home.path() + "/run/wayland-none").toUtf8())) << relative.err.toStdString();
    EXPECT_TRUE(relative.err.contains("cannot open the X display :987")) << relative.err.toStdString();
}

TEST_F(CommandLineE2ETest, WithoutADisplayOrWithARefusedOneItSaysSoOnOneLineAndExitsOne)
{
    // No DISPLAY at all, a display number no server serves, and a display that refuses the connection
    // (a TCP display on the loopback where nothing listens refuses the connection at once).
    for (const QString &display : {QString(), QStringLiteral(":987"), QStringLiteral("127.0.0.1:97")}) {
        SCOPED_TRACE(display.toStdString());
        const Outcome run = vesk({}, display);
        EXPECT_FALSE(run.crashed) << "killed by a signal: " << run.err.toStdString();
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("X11") || run.err.contains("X display")) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("Vesk: ")) << run.err.toStdString();
        if (!display.isEmpty()) {
            EXPECT_TRUE(run.err.contains(display.toUtf8())) << run.err.toStdString();
        }
        EXPECT_TRUE(run.out.isEmpty());
        expectNothingTouched();
    }
}

}  // namespace
