// The built program on a Wayland desktop whose compositor offers no layer shell, as on GNOME, where
// it runs on X through XWayland: a nested mutter (or weston) in the suite's X server, in a private
// mount and network namespace so that its XWayland display is its own, a native window of another
// client maximised beneath the island that logs the clicks it gets, and the pointer driven through
// the suite's X server. XWayland's windows take every click over their whole rectangle, whatever
// their input shape: every click beside what the island draws must still reach the window beneath.
#include "SettledRect.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

#include "X11ProbeSupport.h"

#include <unistd.h>

#include <csignal>
#include <set>
#include <utility>

using vesk::test::waitFor;
using vesk::test::xdotool;

namespace {

// The nested compositor's output: odd enough that no other window on the suite's screen has it.
constexpr int outputWidth = 1500, outputHeight = 700;
// What the native window is filled with (click-log-window's colour).
const QColor beneath(0x20, 0x60, 0xa0);
// A click counts as beside the island when it is more than this many pixels from the rectangle of
// what it draws (its body, with the bubble, the page dots and any readout).
constexpr int besideMargin = 4;

bool installed(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

class IslandThroughXWaylandE2ETest : public ::testing::Test {
protected:
    void TearDown() override
    {
        endVesk();
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(10000);
        }
    }

    // Starts the nested compositor of `kind` and waits for its native window and XWayland. False
    // (with the test skipped) where it cannot run here.
    bool startCompositor(const char *kind)
    {
        if (!std::getenv("DISPLAY") || !probe.ok())
            return skip("needs the X server of scripts/run-tests");
        if (::geteuid() != 0)
            return skip("needs root for a private mount and network namespace");
        for (const char *program : {kind, "unshare", "nsenter", "dbus-daemon"})
            if (!installed(program))
                return skip(std::string(program) + " is not installed");
        const QString window = QStringLiteral(VESK_BUILD_DIR "/tests/Wayland/click-log-window");
        if (!QFile::exists(window))
            return skip("built without Wayland");
        compositor.setProcessChannelMode(QProcess::MergedChannels);
        compositor.start(QStringLiteral(VESK_TEST_DATA "/../Wayland/nested-compositor.sh"),
                         {QString::fromLatin1(kind), folder.path(),
                          QStringLiteral("%1x%2").arg(outputWidth).arg(outputHeight), window});
        if (!compositor.waitForStarted(10000)) {
            ADD_FAILURE() << "nested-compositor.sh did not start";
            return false;
        }
        QString environment;
        const bool up = waitFor(
            [&] {
                QFile file(folder.path() + "/environment");
                if (compositor.state() == QProcess::NotRunning || !file.open(QIODevice::ReadOnly))
                    return false;
                environment = QString::fromUtf8(file.readAll());
                return true;
            },
            30000);
        if (!up) {
            const std::string why = compositor.readAll().toStdString() + readFile("compositor.log").toStdString();
            // weston is the second opinion, checked where it runs at all: one that does not come up
            // (weston 10's XWayland module crashes when it cannot bind its display) says nothing of
            // Vesk.
            if (std::string_view(kind) == "weston") {
                skipped = "weston did not run here: " + why;
                return false;
            }
            ADD_FAILURE() << kind << " did not come up: " << why;
            return false;
        }
        for (const QString &line : environment.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            xEnvironment.emplace_back(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        // Where the compositor's window shows on the suite's screen (its window manager may frame it).
        if (!waitFor([&] { return findOutput(); }, 10000)) {
            ADD_FAILURE() << "no window of " << outputWidth << "x" << outputHeight << " on the X screen";
            return false;
        }
        // The native window takes a click in its corner before anything else starts.
        const bool heard = waitFor([&] { return clickAt(QPoint(20, outputHeight - 20), 0.3) && !presses().empty(); },
                                   15000);
        if (!heard)
            ADD_FAILURE() << "the native window never took a click: " << readFile("clicks.log").toStdString();
        return heard;
    }

    bool skip(const std::string &why)
    {
        skipped = why;
        return false;
    }

    bool findOutput()
    {
        std::vector<Window> pending{probe.root()};
        while (!pending.empty()) {
            const Window w = pending.back();
            pending.pop_back();
            const QRect frame = probe.geometry(w);
            if (frame.size() == QSize(outputWidth, outputHeight) && probe.isViewable(w)) {
                output = frame;
                return true;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(probe.display(), w, &root, &parent, &children, &count)) {
                pending.insert(pending.end(), children, children + count);
                XFree(children);
            }
        }
        return false;
    }

    QString readFile(const char *name)
    {
        QFile file(folder.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the built program inside the compositor's namespace, on its XWayland, as a session
    // starts it there: WAYLAND_DISPLAY set, no platform chosen for Qt.
    void startVesk(const QByteArray &settings, const std::vector<std::pair<QString, QString>> &extra = {})
    {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/config/vesk"));
        QFile file(home.path() + "/config/vesk/settings.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
        file.close();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/config");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), folder.path() + "/run/wayland-0");
        for (const auto &[name, value] : xEnvironment)
            env.insert(name, value);
        vesk::test::awayFromSharedServices(env, home.path());
        for (const char *name : {"QT_QPA_PLATFORM", "VESK_DEBUG_DIR", "VESK_DEBUG_ONBOARDING", "VESK_DEBUG_RECORD",
                                 "VESK_DEBUG_STYLE", "VESK_DEBUG_BOUNCE"})
            env.remove(QString::fromLatin1(name));
        // The debug signals step the island through its states.
        env.insert(QStringLiteral("VESK_DEBUG_DIR"), home.path() + "/debug");
        for (const auto &[name, value] : extra)
            env.insert(name, value);
        vesk.setProcessEnvironment(env);
        vesk.setProcessChannelMode(QProcess::MergedChannels);
        vesk.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(compositor.processId()),
                                               QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("--"),
                                               QStringLiteral(VESK_BUILD_DIR "/vesk")});
        ASSERT_TRUE(vesk.waitForStarted(10000));
    }
    void endVesk()
    {
        if (vesk.state() == QProcess::NotRunning)
            return;
        vesk::test::signalProcess(vesk.processId(), SIGTERM);
        vesk.waitForFinished(10000);
    }
    void signalVesk(int signal)
    {
        vesk::test::signalProcess(vesk.processId(), signal);
        // The kernel merges signals sent close together; each must be its own step.
        waitFor([] { return false; }, 400);
    }

    // The top of the compositor's output as the suite's screen shows it, the pointer parked in
    // its bottom-left corner first (the compositor draws the cursor into its output).
    QImage topOfOutput(bool parkPointer = true)
    {
        if (parkPointer) {
            pointerTo(QPoint(5, outputHeight - 5));
            waitFor([] { return false; }, 150);
        }
        XImage *image = XGetImage(probe.display(), probe.root(), output.x(), output.y(), unsigned(outputWidth), 320,
                                  AllPlanes, ZPixmap);
        if (!image)
            return {};
        QImage out(outputWidth, 320, QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                out.setPixel(x, y, 0xff000000 | (XGetPixel(image, x, y) & 0xffffff));
        XDestroyImage(image);
        return out;
    }
    static bool drawn(const QImage &shot, int x, int y)
    {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.red() - beneath.red()) + std::abs(c.green() - beneath.green())
                   + std::abs(c.blue() - beneath.blue())
               > 24;
    }
    // What the island draws on `shot`: its bounding rectangle, none when nothing is drawn.
    static std::optional<QRect> drawnBounds(const QImage &shot)
    {
        QRect bounds;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (drawn(shot, x, y))
                    bounds |= QRect(x, y, 1, 1);
        return bounds.isEmpty() ? std::nullopt : std::optional<QRect>(bounds);
    }
    // The island once it has stopped changing.
    std::optional<QRect> settledIsland(int timeoutMs = 15000)
    {
        return vesk::test::settledRect([&] { return drawnBounds(topOfOutput()); }, timeoutMs);
    }

    bool pointerTo(QPoint at)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(output.x() + at.x()),
                        QString::number(output.y() + at.y())});
    }
    // Moves there and, once the compositor has had `settle` seconds to see the pointer arrive
    // (it may hand on a press before the move that came first), clicks.
    bool clickAt(QPoint at, double settle)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(output.x() + at.x()),
                        QString::number(output.y() + at.y()), QStringLiteral("sleep"), QString::number(settle),
                        QStringLiteral("click"), QStringLiteral("1")});
    }
    // The native window's log lines of `kind` ("press", "motion"), in order.
    std::vector<QPoint> logged(const char *kind)
    {
        std::vector<QPoint> out;
        for (const QString &line : readFile("clicks.log").split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() == 3 && words[0] == QLatin1String(kind))
                out.emplace_back(words[1].toInt(), words[2].toInt());
        }
        return out;
    }
    std::vector<QPoint> presses() { return logged("press"); }

    // A grid over the top 300 pixels around the output's centre (the panel's 760 and more), in
    // output pixels.
    static std::vector<QPoint> grid()
    {
        std::vector<QPoint> out;
        for (int y : {3, 12, 26, 45, 75, 110, 150, 190, 240, 290})
            for (int x = outputWidth / 2 - 400; x <= outputWidth / 2 + 400; x += 50)
                out.emplace_back(x, y);
        return out;
    }
    // Whether `point` is more than the margin away from each of the drawn rectangles.
    static bool beside(const std::vector<QRect> &drawnRects, QPoint point)
    {
        for (const QRect &r : drawnRects)
            if (r.adjusted(-besideMargin, -besideMargin, besideMargin, besideMargin).contains(point))
                return false;
        return true;
    }
    // Clicks every grid point beside the island as `shots` show it and expects each click on the
    // native window, at its place. Returns how many were clicked.
    int expectClicksBesideReachTheWindow(const std::vector<QImage> &shots, const char *state)
    {
        std::vector<QRect> drawnRects;
        for (const QImage &shot : shots)
            if (const auto bounds = drawnBounds(shot))
                drawnRects.push_back(*bounds);
        const size_t before = presses().size();
        std::vector<QPoint> clicked;
        for (const QPoint &p : grid()) {
            if (!beside(drawnRects, p))
                continue;
            EXPECT_TRUE(clickAt(p, 0.08));
            clicked.push_back(p);
        }
        waitFor([&] { return presses().size() >= before + clicked.size(); }, 5000);
        const std::vector<QPoint> got = presses();
        std::set<std::pair<int, int>> reached;
        for (size_t i = before; i < got.size(); ++i)
            reached.insert({got[i].x(), got[i].y()});
        int lost = 0;
        for (const QPoint &p : clicked) {
            if (!reached.count({p.x(), p.y()})) {
                ++lost;
                ADD_FAILURE() << state << ": the click at " << p.x() << "," << p.y()
                              << " beside the island did not reach the window beneath";
            }
        }
        EXPECT_EQ(lost, 0) << state << ": " << lost << " of " << clicked.size() << " clicks lost";
        return int(clicked.size());
    }

    vesk::test::X11Probe probe;
    QTemporaryDir folder;
    QTemporaryDir home;
    QProcess compositor;
    QProcess vesk;
    std::vector<std::pair<QString, QString>> xEnvironment;
    QRect output;
    std::string skipped;
};

#define START_COMPOSITOR(kind)                          \
    do {                                                \
        if (!startCompositor(kind)) {                   \
            if (!skipped.empty())                       \
                GTEST_SKIP() << skipped;                \
            return;                                     \
        }                                               \
    } while (false)

TEST_F(IslandThroughXWaylandE2ETest, ClicksBesideTheClosedAndTheSwelledIslandReachTheNativeWindow)
{
    START_COMPOSITOR("mutter");
    startVesk(R"({"hasSeenOnboarding":true})");
    const auto closed = settledIsland();
    ASSERT_TRUE(closed.has_value()) << vesk.readAll().toStdString();
    EXPECT_NEAR(closed->center().x(), outputWidth / 2, 4) << "at the top centre";
    EXPECT_GT(expectClicksBesideReachTheWindow({topOfOutput()}, "closed"), 150);

    // Swelled, as under the pointer (pinned there by the debug signal).
    signalVesk(SIGPWR);
    const auto swelled = settledIsland();
    ASSERT_TRUE(swelled.has_value());
    EXPECT_GT(swelled->width(), closed->width());
    expectClicksBesideReachTheWindow({topOfOutput()}, "swelled");
}

TEST_F(IslandThroughXWaylandE2ETest, ClicksBesideAReadoutAndTheOpenIslandReachTheNativeWindow)
{
    START_COMPOSITOR("mutter");
    startVesk(R"({"hasSeenOnboarding":true})");
    const auto closed = settledIsland();
    ASSERT_TRUE(closed.has_value()) << vesk.readAll().toStdString();

    // A readout beside the closed island.
    signalVesk(SIGWINCH);
    ASSERT_TRUE(waitFor([&] {
        const auto now = drawnBounds(topOfOutput());
        return now && now->width() > closed->width() + 20;
    })) << "no readout showed";
    expectClicksBesideReachTheWindow({topOfOutput()}, "readout");

    // Open (and pinned, so that it stays while the pointer clicks around it): live, track
    // preview, peek, then open.
    for (int step = 0; step < 4; ++step)
        signalVesk(SIGUSR1);
    ASSERT_TRUE(waitFor([&] {
        const auto now = settledIsland(3000);
        return now && now->height() > 100;
    }, 20000)) << "the island did not open";
    expectClicksBesideReachTheWindow({topOfOutput()}, "open");
}

TEST_F(IslandThroughXWaylandE2ETest, ClicksBesideTheIslandReachTheNativeWindowWhileItOpensAndCloses)
{
    START_COMPOSITOR("mutter");
    // Opening and closing every 0.9 s.
    startVesk(R"({"hasSeenOnboarding":true})", {{QStringLiteral("VESK_DEBUG_BOUNCE"), QStringLiteral("1")}});
    ASSERT_TRUE(waitFor([&] {
        const auto now = drawnBounds(topOfOutput());
        return now && now->height() > 100;
    }, 20000)) << "the island did not open";
    // Everything it draws over a few cycles, the largest open island included.
    std::vector<QImage> shots;
    for (int i = 0; i < 30; ++i)
        shots.push_back(topOfOutput());
    EXPECT_GT(expectClicksBesideReachTheWindow(shots, "opening and closing"), 100);
}

TEST_F(IslandThroughXWaylandE2ETest, LeavingTheOpenIslandForANativeWindowClosesIt)
{
    START_COMPOSITOR("mutter");
    startVesk(R"({"hasSeenOnboarding":true})");
    const auto closed = settledIsland();
    ASSERT_TRUE(closed.has_value()) << vesk.readAll().toStdString();

    // Onto the island, which swells once it has seen the pointer (the cursor drawn over it changes
    // nothing of its width), then a click.
    const QPoint onIsland(closed->center().x(), closed->top() + closed->height() / 2);
    ASSERT_TRUE(pointerTo(onIsland));
    ASSERT_TRUE(waitFor([&] {
        const auto now = drawnBounds(topOfOutput(false));
        return now && now->width() > closed->width();
    })) << "the island did not swell under the pointer";
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] {
        const auto now = drawnBounds(topOfOutput(false));
        return now && now->height() > 100;
    })) << "a click on the island did not open it";
    // Straight from the island onto the native window far below, in one jump, and a click there.
    const size_t before = presses().size();
    ASSERT_TRUE(clickAt(QPoint(outputWidth / 2, 500), 0.3));
    ASSERT_TRUE(waitFor([&] { return presses().size() == before + 1; }, 5000)) << "the click below missed the window";
    const auto after = settledIsland();
    ASSERT_TRUE(after.has_value());
    EXPECT_LE(after->height(), closed->height() + 2) << "the island stayed open once the pointer left it";
}

// weston takes an XWayland window's surface in its own time and shows only what the surface
// commits after that: an island at rest commits nothing more.
TEST_F(IslandThroughXWaylandE2ETest, TheIslandShowsOnWestonBeforeThePointerComesNear)
{
    START_COMPOSITOR("weston");
    pointerTo(QPoint(5, outputHeight - 5));
    startVesk(R"({"hasSeenOnboarding":true})");
    // The pointer stays in its corner all along.
    EXPECT_TRUE(waitFor([&] { return drawnBounds(topOfOutput()).has_value(); }, 4000))
        << "nothing drawn 4 s after start: " << vesk.readAll().toStdString();
    const auto island = drawnBounds(topOfOutput());
    ASSERT_TRUE(island.has_value());
    EXPECT_NEAR(island->center().x(), outputWidth / 2, 4);
}

}  // namespace
