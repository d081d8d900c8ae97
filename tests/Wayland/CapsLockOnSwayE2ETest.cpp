// The built program on the headless Wayland compositor with no X server, reading Caps Lock from a
// keyboard's light as on a Wayland desktop. The machines the tests run on have no keyboard lights,
// so the program runs unchanged in a mount namespace of its own whose /sys/class/leds is a folder
// of the test's: a light "input9::capslock" whose brightness the test sets. Turned on, the island
// shows the Caps Lock readout (the filled symbol in green, "On") beside the notch; turned off, the
// readout says "Off"; each goes again after the readout's time.
#include "App/SignalSupport.h"
#include "WaylandSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#ifdef VESK_WAYLAND

using namespace vesk::test;

namespace {

const QString output = QStringLiteral("HEADLESS-1");
// How long a readout stays, the longest the settings offer: long enough to take a snapshot of it
// on a busy machine.
constexpr double readoutSeconds = 4.0;

// Mounts `$1` as the lights folder in a private mount namespace and runs the rest there. The
// sysfs of /sys/class cannot take a folder of its own, so an empty one covers it.
const QString inNamespace = QStringLiteral(
    "mount -t tmpfs none /sys/class && mkdir /sys/class/leds && mount --bind \"$1\" /sys/class/leds && shift && exec \"$@\"");

QStringList namespaceArguments(const QString &leds, const QStringList &command)
{
    return QStringList{QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), inNamespace,
                       QStringLiteral("sh"), leds}
           + command;
}

// The pixels of the readout's green (the Caps Lock symbol while on) within the island.
int greenPixels(const QImage &shot, const QRect &island)
{
    int count = 0;
    const QRect within = island.intersected(shot.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qGreen(c) > 150 && qRed(c) < 110 && qBlue(c) < 140)
                ++count;
        }
    }
    return count;
}

class CapsLockOnSwayE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!useSway())
            GTEST_SKIP() << "no test compositor";
        ASSERT_TRUE(QDir(leds.path()).mkpath(QStringLiteral("input9::capslock")));
        ASSERT_TRUE(setLight(false));
        // The namespace needs the right to mount (root, or a container that grants it).
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    namespaceArguments(leds.path(), {QStringLiteral("test"), QStringLiteral("-r"), brightness()}));
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no private mount namespace with a lights folder of the test's: "
                         << (probe.error() == QProcess::FailedToStart ? std::string("unshare is not installed")
                                                                      : probe.readAllStandardError().toStdString());
        ASSERT_TRUE(pointerTo(200, 900));

        // Past the tour; the snapshots come from the diagnostics.
        auto env = veskEnvironment(home, QByteArray(R"({"hasSeenOnboarding":true,"hudDuration":)")
                                             + QByteArray::number(readoutSeconds) + "}");
        ASSERT_FALSE(env.isEmpty());
        env.insert(QStringLiteral("VESK_DEBUG_DIR"), snapshots.folder());
        vesk.setProcessEnvironment(env);
        // The shell execs the program: its process is the one started here, which the signals reach.
        vesk.start(QStringLiteral("unshare"), namespaceArguments(leds.path(), {QStringLiteral(VESK_BUILD_DIR "/vesk")}));
        ASSERT_TRUE(vesk.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return catchesSignal(vesk.processId(), SIGUSR2); }))
            << vesk.readAllStandardError().toStdString();
    }
    void TearDown() override { endVesk(vesk); }

    QString brightness() const { return leds.path() + "/input9::capslock/brightness"; }
    // As the kernel changes it: the same file written over, which a reader that keeps it open sees.
    bool setLight(bool on) const
    {
        QFile file(brightness());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(on ? "1\n" : "0\n") == 2;
    }
    // The island drawn beside the notch wider than at rest.
    bool readoutShown(const QRect &rest, bool green)
    {
        const QImage shot = screenshot(output);
        const auto now = islandIn(shot);
        return now && now->width() > rest.width() + 20 && (greenPixels(shot, *now) > 0) == green;
    }
    bool readoutGone(const QRect &rest)
    {
        const auto now = island(output);
        return now && now->width() <= rest.width() + 2;
    }
    std::string failure(const char *what)
    {
        const auto now = island(output);
        return QStringLiteral("%1; the island is %2 x %3 pixels, its texts:\n%4")
            .arg(QString::fromUtf8(what))
            .arg(now ? now->width() : -1)
            .arg(now ? now->height() : -1)
            .arg(snapshots.listing("texts.txt"))
            .toStdString();
    }

    QTemporaryDir home;
    QTemporaryDir leds;
    IslandSnapshots snapshots{home.path() + "/snapshots"};
    QProcess vesk;
};

TEST_F(CapsLockOnSwayE2ETest, TheKeyboardLightShowsAsTheCapsLockReadoutWithoutX11)
{
    // The light off at the start is the base: nothing to show.
    const auto rest = settledIsland(output);
    ASSERT_TRUE(rest.has_value()) << vesk.readAllStandardError().toStdString();

    // On: the green symbol and "On" beside the notch, seen within the poll and a frame.
    ASSERT_TRUE(setLight(true));
    ASSERT_TRUE(waitFor([&] { return readoutShown(*rest, true); }, 5000)) << failure("no readout of the light turned on");
    EXPECT_TRUE(snapshots.find(vesk.processId(), "texts.txt", QStringLiteral("On")).has_value()) << failure("no \"On\"");
    // Then it goes, though the light stays on.
    EXPECT_TRUE(waitFor([&] { return readoutGone(*rest); }, int(readoutSeconds * 1000) + 5000))
        << failure("the readout stayed");

    // Off: the readout again, without the green, saying "Off", and it goes too.
    ASSERT_TRUE(setLight(false));
    ASSERT_TRUE(waitFor([&] { return readoutShown(*rest, false); }, 5000)) << failure("no readout of the light turned off");
    EXPECT_TRUE(snapshots.find(vesk.processId(), "texts.txt", QStringLiteral("Off")).has_value()) << failure("no \"Off\"");
    EXPECT_TRUE(waitFor([&] { return readoutGone(*rest); }, int(readoutSeconds * 1000) + 5000))
        << failure("the readout stayed");
}

}  // namespace

#else

TEST(CapsLockOnSwayE2ETest, BuiltWithoutWayland)
{
    GTEST_SKIP() << "built without Wayland";
}

#endif
