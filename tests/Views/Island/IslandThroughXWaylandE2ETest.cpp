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
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

#include "X11ProbeSupport.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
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

// The nested compositor and its native window, started once for every test of a suite: the tests
// start and end their own `vesk` on it.
struct NestedCompositor {
    QTemporaryDir folder;
    QProcess process;
    std::vector<std::pair<QString, QString>> xEnvironment;
    QRect output;  // where it shows on the suite's X screen
    std::string skipped, failed;

    QString readFile(const char *name) const
    {
        QFile file(folder.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    ~NestedCompositor()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(10000);
        }
    }
};

template <const char *kind>
class NestedCompositorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        nested = std::make_unique<NestedCompositor>();
        startCompositor(*nested);
    }
    static void TearDownTestSuite() { nested.reset(); }

    void SetUp() override
    {
        if (!nested->failed.empty())
            FAIL() << nested->failed;
        if (!nested->skipped.empty())
            GTEST_SKIP() << nested->skipped;
        ASSERT_TRUE(probe.ok());
    }
    void TearDown() override { endVesk(); }

    // Starts the nested compositor of `kind` and waits for its native window and XWayland; says in
    // `skipped` or `failed` why where it cannot run here.
    static void startCompositor(NestedCompositor &n)
    {
        vesk::test::X11Probe probe;
        if (!std::getenv("DISPLAY") || !probe.ok())
            return void(n.skipped = "needs the X server of scripts/run-tests");
        if (::geteuid() != 0)
            return void(n.skipped = "needs root for a private mount and network namespace");
        for (const char *program : {kind, "unshare", "nsenter", "dbus-daemon"})
            if (!installed(program))
                return void(n.skipped = std::string(program) + " is not installed");
        const QString window = QStringLiteral(VESK_BUILD_DIR "/tests/Wayland/click-log-window");
        if (!QFile::exists(window))
            return void(n.skipped = "built without Wayland");
        n.process.setProcessChannelMode(QProcess::MergedChannels);
        n.process.start(QStringLiteral(VESK_TEST_DATA "/../Wayland/nested-compositor.sh"),
                        {QString::fromLatin1(kind), n.folder.path(),
                         QStringLiteral("%1x%2").arg(outputWidth).arg(outputHeight), window});
        if (!n.process.waitForStarted(10000))
            return void(n.failed = "nested-compositor.sh did not start");
        // The script ends at once when the compositor does.
        QString environment;
        waitFor(
            [&] {
                QFile file(n.folder.path() + "/environment");
                if (file.open(QIODevice::ReadOnly))
                    environment = QString::fromUtf8(file.readAll());
                return !environment.isEmpty() || n.process.state() == QProcess::NotRunning;
            },
            30000);
        if (environment.isEmpty()) {
            const std::string why = n.process.readAll().toStdString() + n.readFile("compositor.log").toStdString();
            // weston is the second opinion, checked where it runs at all: one that does not come up
            // says nothing of Vesk.
            if (std::string_view(kind) == "weston")
                n.skipped = "weston did not run here: " + why;
            else
                n.failed = std::string(kind) + " did not come up: " + why;
            return;
        }
        for (const QString &line : environment.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            n.xEnvironment.emplace_back(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        // Where the compositor's window shows on the suite's screen (its window manager may frame it).
        if (!waitFor([&] { return findOutput(probe, n.output); }, 10000))
            return void(n.failed = "no window of the nested compositor's size on the X screen");
        // The native window takes a click in its corner before anything else starts.
        const bool heard = waitFor(
            [&] { return clickAt(n, {QPoint(20, outputHeight - 20)}, 0.3) && !logged(n, "press").empty(); }, 15000);
        if (!heard)
            n.failed = "the native window never took a click: " + n.readFile("clicks.log").toStdString();
    }

    static bool findOutput(vesk::test::X11Probe &probe, QRect &output)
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

    QString readFile(const char *name) { return nested->readFile(name); }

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
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), nested->folder.path() + "/run/wayland-0");
        for (const auto &[name, value] : nested->xEnvironment)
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
        vesk.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(nested->process.processId()),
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
    // Sends `signal` and waits until it is delivered: the kernel merges a signal sent while another
    // of its kind is still pending, and each must be its own step.
    void signalVesk(int signal)
    {
        ASSERT_TRUE(waitFor([&] { return catches(signal); })) << "vesk does not catch signal " << signal;
        ASSERT_TRUE(vesk::test::signalProcess(vesk.processId(), signal));
        ASSERT_TRUE(waitFor([&] { return !pending(signal); })) << "signal " << signal << " was never delivered";
    }
    // Whether the process's status line `field` (a mask of signals) has `signal` in it.
    bool statusHas(const char *field, int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(vesk.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return (line.mid(int(std::strlen(field))).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }
    bool catches(int signal) { return statusHas("SigCgt:", signal); }
    bool pending(int signal) { return statusHas("ShdPnd:", signal) || statusHas("SigPnd:", signal); }

    // The top of the compositor's output as the suite's screen shows it, the pointer parked in
    // its bottom-left corner first (the compositor draws the cursor into its output).
    QImage topOfOutput(bool parkPointer = true)
    {
        if (parkPointer)
            parkPointerInCorner();
        const QRect output = nested->output;
        XImage *image = XGetImage(probe.display(), probe.root(), output.x(), output.y(), unsigned(outputWidth), 320,
                                  AllPlanes, ZPixmap);
        if (!image)
            return {};
        QImage out(outputWidth, 320, QImage::Format_RGB32);
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < out.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
            const auto *from = reinterpret_cast<const quint32 *>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < out.width(); ++x)
                row[x] = 0xff000000 | ((direct ? from[x] : XGetPixel(image, x, y)) & 0xffffff);
        }
        XDestroyImage(image);
        return out;
    }
    static bool drawn(const QImage &shot, int x, int y)
    {
        const QRgb c = reinterpret_cast<const QRgb *>(shot.constScanLine(y))[x];
        return std::abs(qRed(c) - beneath.red()) + std::abs(qGreen(c) - beneath.green())
                   + std::abs(qBlue(c) - beneath.blue())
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
    // What the island draws on `shot` as bands of rows with something drawn, each band's bounding
    // rectangle: the island's body (with its bubble or readout) and, apart below it, the page dots.
    static std::vector<QRect> drawnParts(const QImage &shot)
    {
        std::vector<QRect> out;
        QRect band;
        for (int y = 0; y < shot.height(); ++y) {
            QRect row;
            for (int x = 0; x < shot.width(); ++x)
                if (drawn(shot, x, y))
                    row |= QRect(x, y, 1, 1);
            if (!row.isEmpty()) {
                band |= row;
            } else if (!band.isEmpty()) {
                out.push_back(band);
                band = QRect();
            }
        }
        if (!band.isEmpty())
            out.push_back(band);
        return out;
    }
    // The island once it has stopped changing.
    std::optional<QRect> settledIsland(int timeoutMs = 15000)
    {
        return vesk::test::settledRect([&] { return drawnBounds(topOfOutput()); }, timeoutMs);
    }

    bool pointerTo(QPoint at)
    {
        const QRect output = nested->output;
        return xdotool({QStringLiteral("mousemove"), QString::number(output.x() + at.x()),
                        QString::number(output.y() + at.y())});
    }
    // Moves the pointer to the output's bottom-left corner, away from the island, and waits until
    // the native window has seen it there.
    void parkPointerInCorner()
    {
        const QPoint corner(5, outputHeight - 5);
        const auto seen = [&] {
            const auto moves = logged(*nested, "motion");
            return !moves.empty() && moves.back() == corner;
        };
        Window root = 0, child = 0;
        int x = 0, y = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        const QPoint at = nested->output.topLeft() + corner;
        const bool there = XQueryPointer(probe.display(), probe.root(), &root, &child, &x, &y, &windowX, &windowY, &mask)
                           && QPoint(x, y) == at;
        if (!there && pointerTo(corner))
            waitFor(seen, 2000);
    }
    // Clicks at each of `points` in one run of xdotool, each once the compositor has had `settle`
    // seconds to see the pointer arrive, and the next move that long after the click: it hands a
    // press on at the place of the last move it has taken in, which may be one before or after.
    static bool clickAt(const NestedCompositor &n, const std::vector<QPoint> &points, double settle)
    {
        // In runs of a few dozen, each well within the time xdotool() gives a run.
        for (size_t first = 0; first < points.size(); first += 30) {
            QStringList args;
            for (size_t i = first; i < std::min(points.size(), first + 30); ++i)
                args << QStringLiteral("mousemove") << QString::number(n.output.x() + points[i].x())
                     << QString::number(n.output.y() + points[i].y()) << QStringLiteral("sleep")
                     << QString::number(settle) << QStringLiteral("click") << QStringLiteral("--delay")
                     << QStringLiteral("0") << QStringLiteral("1") << QStringLiteral("sleep") << QString::number(settle);
            if (!xdotool(args))
                return false;
        }
        return true;
    }
    bool clickAt(QPoint at, double settle) { return clickAt(*nested, {at}, settle); }
    // The native window's log lines of `what` ("press", "motion"), in order.
    static std::vector<QPoint> logged(const NestedCompositor &n, const char *what)
    {
        std::vector<QPoint> out;
        for (const QString &line : n.readFile("clicks.log").split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() == 3 && words[0] == QLatin1String(what))
                out.emplace_back(words[1].toInt(), words[2].toInt());
        }
        return out;
    }
    std::vector<QPoint> presses() { return logged(*nested, "press"); }

    // The points to click around what is drawn (output pixels): a coarse grid over the top 300
    // pixels around the output's centre (the panel's 760 and more), and close around each drawn
    // rectangle, just beyond the margin and a little further, along its sides and below it, where
    // a window a few pixels too large would take them.
    static std::vector<QPoint> grid(const std::vector<QRect> &around)
    {
        std::vector<QPoint> out;
        for (int y : {3, 60, 150, 295})
            for (int x = outputWidth / 2 - 400; x <= outputWidth / 2 + 400; x += 100)
                out.emplace_back(x, y);
        for (const QRect &r : around) {
            for (int d : {besideMargin + 2, besideMargin + 14}) {
                for (int i = 0; i < 4; ++i) {
                    const int y = r.top() + 2 + (r.height() + d - 2) * i / 3;
                    out.emplace_back(r.left() - d, y);
                    out.emplace_back(r.right() + d, y);
                }
                for (int i = 1; i < 5; ++i)
                    out.emplace_back(r.left() + r.width() * i / 5, r.bottom() + d);
            }
        }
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
    // Clicks every point of the grid beside the island as `shots` show it and expects each click on
    // the native window, at its place. Returns how many were clicked.
    int expectClicksBesideReachTheWindow(const std::vector<QImage> &shots, const char *state)
    {
        std::vector<QRect> drawnRects, largest;
        for (const QImage &shot : shots) {
            const std::vector<QRect> parts = drawnParts(shot);
            drawnRects.insert(drawnRects.end(), parts.begin(), parts.end());
            if (area(parts) > area(largest))
                largest = parts;
        }
        const size_t before = presses().size();
        std::vector<QPoint> clicked;
        std::set<std::pair<int, int>> seen;
        for (const QPoint &p : grid(largest))
            if (QRect(0, 0, outputWidth, 300).contains(p) && beside(drawnRects, p) && seen.insert({p.x(), p.y()}).second)
                clicked.push_back(p);
        EXPECT_TRUE(clickAt(*nested, clicked, 0.03));
        // weston, drawing with pixman, may take its time over a backlog of moves.
        waitFor([&] { return presses().size() >= before + clicked.size(); }, 20000);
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
    // Moves onto the `closed` island, which swells once it has seen the pointer (the cursor drawn
    // over it changes nothing of its width), and clicks it open.
    void openByClickingIt(const QRect &closed)
    {
        ASSERT_TRUE(pointerTo(QPoint(closed.center().x(), closed.top() + closed.height() / 2)));
        ASSERT_TRUE(waitFor([&] {
            const auto now = drawnBounds(topOfOutput(false));
            return now && now->width() > closed.width();
        })) << "the island did not swell under the pointer";
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitFor([&] {
            const auto now = drawnBounds(topOfOutput(false));
            return now && now->height() > 100;
        })) << "a click on the island did not open it";
    }
    static int area(const std::vector<QRect> &rects)
    {
        int sum = 0;
        for (const QRect &r : rects)
            sum += r.width() * r.height();
        return sum;
    }

    static std::unique_ptr<NestedCompositor> nested;
    vesk::test::X11Probe probe;
    QTemporaryDir home;
    QProcess vesk;
};

template <const char *kind>
std::unique_ptr<NestedCompositor> NestedCompositorTest<kind>::nested;

constexpr char mutter[] = "mutter";
constexpr char weston[] = "weston";
using IslandThroughXWaylandE2ETest = NestedCompositorTest<mutter>;
using IslandThroughXWaylandOnWestonE2ETest = NestedCompositorTest<weston>;

TEST_F(IslandThroughXWaylandE2ETest, ClicksBesideTheClosedAndTheSwelledIslandReachTheNativeWindow)
{
    startVesk(R"({"hasSeenOnboarding":true})");
    const auto closed = settledIsland();
    ASSERT_TRUE(closed.has_value()) << vesk.readAll().toStdString();
    EXPECT_NEAR(closed->center().x(), outputWidth / 2, 4) << "at the top centre";
    EXPECT_GT(expectClicksBesideReachTheWindow({topOfOutput()}, "closed"), 50);

    // Swelled, as under the pointer (pinned there by the debug signal).
    signalVesk(SIGPWR);
    const auto swelled = settledIsland();
    ASSERT_TRUE(swelled.has_value());
    EXPECT_GT(swelled->width(), closed->width());
    expectClicksBesideReachTheWindow({topOfOutput()}, "swelled");
}

TEST_F(IslandThroughXWaylandE2ETest, ClicksBesideAReadoutReachTheNativeWindow)
{
    // A readout stays for the whole of its clicks.
    startVesk(R"({"hasSeenOnboarding":true,"hudDuration":30})");
    const auto closed = settledIsland();
    ASSERT_TRUE(closed.has_value()) << vesk.readAll().toStdString();

    // A readout beside the closed island, once it has come to its size.
    signalVesk(SIGWINCH);
    ASSERT_TRUE(waitFor([&] {
        const auto now = drawnBounds(topOfOutput());
        return now && now->width() > closed->width() + 20;
    })) << "no readout showed";
    const auto readout = settledIsland();
    ASSERT_TRUE(readout && readout->width() > closed->width() + 20) << "the readout did not stay";
    expectClicksBesideReachTheWindow({topOfOutput()}, "readout");
}

TEST_F(IslandThroughXWaylandE2ETest, ClicksBesideTheOpenIslandReachTheNativeWindow)
{
    startVesk(R"({"hasSeenOnboarding":true})");
    ASSERT_TRUE(settledIsland().has_value()) << vesk.readAll().toStdString();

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
    EXPECT_GT(expectClicksBesideReachTheWindow(shots, "opening and closing"), 40);
}

TEST_F(IslandThroughXWaylandE2ETest, LeavingTheOpenIslandForANativeWindowClosesIt)
{
    startVesk(R"({"hasSeenOnboarding":true})");
    const auto closed = settledIsland();
    ASSERT_TRUE(closed.has_value()) << vesk.readAll().toStdString();

    openByClickingIt(*closed);
    if (HasFatalFailure())
        return;
    // Straight from the island onto the native window far below, in one jump, and a click there.
    const size_t before = presses().size();
    ASSERT_TRUE(clickAt(QPoint(outputWidth / 2, 500), 0.3));
    ASSERT_TRUE(waitFor([&] { return presses().size() == before + 1; }, 5000)) << "the click below missed the window";
    const auto after = settledIsland();
    ASSERT_TRUE(after.has_value());
    EXPECT_LE(after->height(), closed->height() + 2) << "the island stayed open once the pointer left it";
}

TEST_F(IslandThroughXWaylandE2ETest, AClickThatGivesANativeWindowTheFocusClosesTheOpenIsland)
{
    if (!installed("xmessage"))
        GTEST_SKIP() << "xmessage is not installed";
    // Closing on the pointer's leave waits long enough that only the click can close it in time.
    startVesk(R"({"hasSeenOnboarding":true,"closeDelay":60})");
    const auto closed = settledIsland();
    ASSERT_TRUE(closed.has_value()) << vesk.readAll().toStdString();
    // An X window of another program has the focus: clicked, as the window manager focuses it.
    QProcess other;
    auto env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : nested->xEnvironment)
        env.insert(name, value);
    other.setProcessEnvironment(env);
    other.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(nested->process.processId()),
                                            QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("--"),
                                            QStringLiteral("xmessage"), QStringLiteral("-geometry"),
                                            QStringLiteral("+100+420"), QStringLiteral("an X window")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const auto end = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(5000);
    });
    const QPoint onOther(130, 440);
    ASSERT_TRUE(waitFor([&] {
        const QColor shown = probe.pixel(nested->output.topLeft() + onOther);
        return std::abs(shown.red() - beneath.red()) + std::abs(shown.blue() - beneath.blue()) > 24;
    })) << "no X window showed";
    ASSERT_TRUE(clickAt(onOther, 0.2));

    openByClickingIt(*closed);
    if (HasFatalFailure())
        return;

    // Onto the native window far below and a click there, which gives it the focus.
    const size_t beforeNative = presses().size();
    ASSERT_TRUE(clickAt(QPoint(outputWidth / 2, 600), 0.3));
    ASSERT_TRUE(waitFor([&] { return presses().size() == beforeNative + 1; }, 5000)) << "the click missed the window";
    EXPECT_TRUE(waitFor([&] {
        const auto now = drawnBounds(topOfOutput());
        return now && now->height() <= closed->height() + 2;
    }, 5000)) << "the island stayed open after a click on another window";
}

// weston takes an XWayland window's surface in its own time and shows only what the surface
// commits after that: an island at rest commits nothing more.
TEST_F(IslandThroughXWaylandOnWestonE2ETest, TheIslandShowsBeforeThePointerComesNear)
{
    pointerTo(QPoint(5, outputHeight - 5));
    startVesk(R"({"hasSeenOnboarding":true})");
    // The pointer stays in its corner all along. weston starts its XWayland as the program
    // connects, and on a loaded machine takes the panel's surface some seconds later; the panel
    // sends what it shows again up to 12 s after mapping.
    EXPECT_TRUE(waitFor([&] { return drawnBounds(topOfOutput()).has_value(); }, 15000))
        << "nothing drawn 15 s after start: " << vesk.readAll().toStdString();
    const auto island = drawnBounds(topOfOutput());
    ASSERT_TRUE(island.has_value());
    EXPECT_NEAR(island->center().x(), outputWidth / 2, 4);
}

}  // namespace
