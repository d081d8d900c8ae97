// The built program on the headless Wayland compositor with a real player: mpv with its MPRIS plugin
// plays a generated tone on a D-Bus daemon of the test's own, the island shows it beside the notch,
// opens on its media page with the track's title, and its play/pause button, clicked with the
// compositor's pointer, pauses and resumes mpv.
#include "Views/LockScreen/PrivateBusSupport.h"
#include "App/SignalSupport.h"
#include "WaylandSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#ifdef VESK_WAYLAND

using namespace vesk::test;

namespace {

const QString title = QStringLiteral("Sway Test Tone");
const QString mprisPlugin = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");

class MediaOnSwayE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!useSway())
            GTEST_SKIP() << "no test compositor";
        if (!QFile::exists(mprisPlugin))
            GTEST_SKIP() << "mpv-mpris is not installed";
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(pointerTo(200, 900));

        // A minute of tone with its title in its tags, played over and over without sound.
        const QString tone = home.path() + "/tone.ogg";
        ASSERT_TRUE(runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                                                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("--comment"),
                                                    QStringLiteral("TITLE=") + title, QStringLiteral("--add-comment"),
                                                    QStringLiteral("ARTIST=Vesk Tests"), tone, QStringLiteral("synth"),
                                                    QStringLiteral("60"), QStringLiteral("sine"), QStringLiteral("440")}));
        auto playerEnv = QProcessEnvironment::systemEnvironment();
        playerEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        player.setProcessEnvironment(playerEnv);
        player.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--script=") + mprisPlugin,
                                             QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                                             QStringLiteral("--loop-file=inf"), QStringLiteral("--really-quiet"), tone});
        ASSERT_TRUE(player.waitForStarted(10000));
        mpris = bus.connect();
        ASSERT_TRUE(waitFor([&] { return playbackStatus() == QLatin1String("Playing"); })) << "mpv did not play";

        // Past the tour; the snapshots come from the diagnostics.
        auto env = veskEnvironment(home, R"({"hasSeenOnboarding":true})");
        ASSERT_FALSE(env.isEmpty());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("VESK_DEBUG_DIR"), snapshots());
        vesk.setProcessEnvironment(env);
        vesk.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
        ASSERT_TRUE(vesk.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return catchesSignal(vesk.processId(), SIGUSR2); }));
    }
    void TearDown() override
    {
        for (QProcess *process : {&vesk, &player}) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGTERM);
                process->waitForFinished(10000);
            }
        }
    }

    // mpv's own word on its playback, over MPRIS.
    QString playbackStatus()
    {
        const QDBusMessage reply = mpris.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.mpv"), QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus"),
            QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant().toString();
    }
    QString snapshots() const { return snapshotFiles.folder(); }
    QString listing(const char *file) const { return snapshotFiles.listing(file); }
    std::optional<Listed> find(const char *file, const QString &name) { return snapshotFiles.find(vesk.processId(), file, name); }
    // Where a control of the first island is drawn once it has stopped moving (the page springs
    // open), in panel points.
    std::optional<QRect> settledControl(const QString &name)
    {
        return settledRect([&]() -> std::optional<QRect> {
            const auto found = find("controls.txt", name);
            return found ? std::optional<QRect>(found->rect.toRect()) : std::nullopt;
        }, 15000);
    }
    // Clicks the middle of a rectangle of the island at the top centre of the first output, whose
    // panel is 760 points wide there at scale 1.
    static bool clickAt(const QRect &control)
    {
        const QPoint middle = control.center();
        return click(960 - 380 + middle.x(), middle.y());
    }

    PrivateBus bus;
    QDBusConnection mpris{QString()};
    QTemporaryDir home;
    IslandSnapshots snapshotFiles{home.path() + "/snapshots"};
    QProcess player;
    QProcess vesk;
};

TEST_F(MediaOnSwayE2ETest, ThePlayingTrackShowsBesideTheNotchAndItsPageDrivesThePlayer)
{
    // Compact while playing: the notch with the artwork and the bars beside it, each side at least
    // as wide as the island is high, once the new track's preview has gone.
    std::optional<QRect> compact;
    ASSERT_TRUE(waitFor([&] {
        compact = settledIsland(QStringLiteral("HEADLESS-1"), 5000);
        return compact && compact->width() >= 190 + 2 * compact->height() && compact->height() < 60;
    }, 20000)) << (compact ? compact->width() : -1) << " x " << (compact ? compact->height() : -1) << "\n"
               << vesk.readAllStandardError().toStdString();
    EXPECT_NEAR(compact->center().x(), 960, 2);

    // Under the pointer it swells; a click opens it on the media page, which names the track and
    // offers to pause it.
    const int x = 960 + 25, y = compact->height() / 2;
    ASSERT_TRUE(pointerTo(x, y));
    EXPECT_TRUE(waitFor([&] {
        const auto now = island(QStringLiteral("HEADLESS-1"));
        return now && now->width() > compact->width();
    }, 5000)) << "the island did not swell under the pointer";
    ASSERT_TRUE(click(x, y));
    // Open first, seen on the screen: a snapshot is slow to write on a busy disk, and each one
    // asked for while the island still opens costs seconds. The open page is told by its height:
    // it is barely a hundred points wider than a compact island that shows a track.
    std::optional<QRect> open;
    EXPECT_TRUE(waitFor([&] {
        open = island(QStringLiteral("HEADLESS-1"));
        return open && open->height() > 3 * compact->height() && open->width() > compact->width();
    }, 5000)) << "the click did not open the island: it is " << (open ? open->width() : -1) << " x "
              << (open ? open->height() : -1) << " pixels, compact it was " << compact->width() << " x " << compact->height();
    ASSERT_TRUE(waitFor([&] { return find("texts.txt", title).has_value(); }, 15000))
        << "the media page shows no title; it shows:\n" << listing("texts.txt").toStdString() << [&] {
               const auto now = island(QStringLiteral("HEADLESS-1"));
               return QStringLiteral("the island is %1 x %2 pixels, its controls:\n%3")
                   .arg(now ? now->width() : -1)
                   .arg(now ? now->height() : -1)
                   .arg(listing("controls.txt"))
                   .toStdString();
           }();

    const auto pause = settledControl(QStringLiteral("Pause"));
    ASSERT_TRUE(pause.has_value()) << listing("controls.txt").toStdString();
    ASSERT_TRUE(clickAt(*pause));
    EXPECT_TRUE(waitFor([&] { return playbackStatus() == QLatin1String("Paused"); }, 5000)) << playbackStatus().toStdString();
    const auto play = settledControl(QStringLiteral("Play"));
    ASSERT_TRUE(play.has_value()) << "the button did not follow the player:\n" << listing("controls.txt").toStdString();

    ASSERT_TRUE(clickAt(*play));
    EXPECT_TRUE(waitFor([&] { return playbackStatus() == QLatin1String("Playing"); }, 5000)) << playbackStatus().toStdString();
    EXPECT_TRUE(settledControl(QStringLiteral("Pause")).has_value());
}

}  // namespace

#else

TEST(MediaOnSwayE2ETest, BuiltWithoutWayland)
{
    GTEST_SKIP() << "built without Wayland";
}

#endif
