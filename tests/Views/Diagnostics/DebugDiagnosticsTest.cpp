/*
 * Drives DebugDiagnostics through the DiagnosticsTest fixture, which supplies host callbacks, a
 * fake clock, a main island model with its mirror, the settings store and a folder for output.
 * Each test constructs the diagnostics, installs them into a folder and raises signals through the
 * recorded hooks, then checks the islands, the settings, the host calls or the files written.
 * Nothing reacts before install, and timers only move when the test calls time.advance, so delayed
 * effects are checked just before and just after their deadline.
 */
#include "DiagnosticsTestSupport.h"

#include "Kit/Palette.h"
#include "Views/Diagnostics/LayerDump.h"

#include <QDir>
#include <QWidget>

#include <QFile>

using namespace vesk;
using vesk::test::DiagnosticsTest;

namespace {

// Looks up the entry of pages() at the model's current page index, so tests can compare the shown
// page by value.
std::optional<IslandPage> currentPage(const NotchViewModel &m) { return m.pages().at(size_t(m.page())); }

}  // namespace

// Constructing records no hook; install registers six, in the fixed order that hookedSignals()
// also reports, and a second install adds none, so the count stays at six.
TEST_F(DiagnosticsTest, SixHooksInTheirOrderAndNothingBeforeInstalling)
{
    DebugDiagnostics diagnostics(host, {}, recordHooks());
    EXPECT_TRUE(hooks.empty());
    diagnostics.install(folder.path().toStdString());
    EXPECT_EQ(hookOrder, (std::vector<int>{SIGUSR1, SIGUSR2, SIGWINCH, SIGPWR, SIGVTALRM, SIGHUP}));
    EXPECT_EQ(hookOrder, DebugDiagnostics::hookedSignals());
    diagnostics.install(folder.path().toStdString());  // once only
    EXPECT_EQ(hookOrder.size(), 6u);
}

// The diagnostics are destroyed while their recorded hooks stay; a SIGUSR1 afterwards must leave
// the state override empty.
TEST_F(DiagnosticsTest, HooksOutlivingTheDiagnosticsDoNothing)
{
    install().reset();
    raise(SIGUSR1);
    EXPECT_FALSE(model->stateOverride.peek());
}

// SIGUSR1 cycles through five steps: live, trackPreview, peek, then the override cleared with the
// island pinned open, then the plain closed island with usr1Step back at 0, after which the sixth
// signal starts again at live.
TEST_F(DiagnosticsTest, Usr1StepsThroughTheStatesAndBack)
{
    auto diagnostics = install();
    raise(SIGUSR1);
    EXPECT_EQ(model->stateOverride.peek(), NotchState::live);
    raise(SIGUSR1);
    EXPECT_EQ(model->stateOverride.peek(), NotchState::trackPreview);
    raise(SIGUSR1);
    EXPECT_EQ(model->stateOverride.peek(), NotchState::peek);
    // The volume at 60 % on every island, for 30 s.
    for (auto *island : {model.get(), mirror.get()}) {
        ASSERT_TRUE(island->peek.peek()) << "island without the readout";
        EXPECT_EQ(*island->peek.peek(), Peek(Peek::Volume{0.6f, false}));
    }
    // 29.9 s of the 30 s readout have passed, so the volume readout must still be showing.
    time.advance(29.9);
    EXPECT_TRUE(model->peek.peek());
    raise(SIGUSR1);
    EXPECT_FALSE(model->stateOverride.peek());
    EXPECT_TRUE(model->isOpen.peek());
    EXPECT_TRUE(model->isPinnedOpen.peek());
    // Pinned open, so this close is refused and the island stays open.
    model->close(true);  // pinned: refused
    EXPECT_TRUE(model->isOpen.peek());
    raise(SIGUSR1);  // the fifth: the plain closed island
    EXPECT_EQ(diagnostics->usr1Step(), 0);
    EXPECT_FALSE(model->stateOverride.peek());
    EXPECT_FALSE(model->isOpen.peek());
    EXPECT_FALSE(model->isPinnedOpen.peek());
    raise(SIGUSR1);
    EXPECT_EQ(model->stateOverride.peek(), NotchState::live);
}

// SIGWINCH steps through the eleven samples in the order of kinds, each forwarded to the mirror,
// then step twelve clears the sample and starts a 1500 s timer, thirteen opens the timer page
// pinned, fourteen the calendar page, fifteen the media page with volume and resets winchIndex to
// -1, and sixteen wraps to brightness.
TEST_F(DiagnosticsTest, WinchToursTheSamplesThenTheTimerAndThePages)
{
    const double installedAt = time.wallNow();
    auto diagnostics = install();
    const auto &samples = diagnostics->samples();
    ASSERT_EQ(samples.size(), 11u);
    const std::vector<Peek::Kind> kinds = {Peek::Kind::brightness, Peek::Kind::volume,      Peek::Kind::device,
                                           Peek::Kind::focus,      Peek::Kind::capsLock,    Peek::Kind::inputSource,
                                           Peek::Kind::download,   Peek::Kind::downloadDone, Peek::Kind::event,
                                           Peek::Kind::timerDone,  Peek::Kind::battery};
    for (size_t i = 0; i < samples.size(); ++i) {
        raise(SIGWINCH);
        ASSERT_TRUE(model->peek.peek()) << "signal " << i + 1;
        EXPECT_EQ(model->peek.peek()->kind(), kinds[i]) << "signal " << i + 1;
        EXPECT_EQ(mirror->peek.peek(), model->peek.peek()) << "forwarded";
        time.advance(1);
    }
    // The Standup event ends 300 s after install; the same check after 100 s more shows this end
    // is fixed when the samples are made, not recomputed per cycle.
    EXPECT_EQ(samples[8], Peek(Peek::Event{"Standup", 5, installedAt + 300, kit::palette::red.toQColor()}));
    // 12: the sample is cleared at once, a 25-minute timer and debug track 0.
    raise(SIGWINCH);
    time.advance(0.02);
    EXPECT_FALSE(model->peek.peek());
    EXPECT_TRUE(model->countdown().isRunning().peek());
    EXPECT_EQ(model->countdown().duration().peek(), 1500);
    // 13: the timer page, pinned open.
    raise(SIGWINCH);
    EXPECT_TRUE(model->isOpen.peek());
    EXPECT_EQ(currentPage(*model), IslandPage::timer());
    EXPECT_TRUE(model->isPinnedOpen.peek());
    // 14: one page back, still open.
    raise(SIGWINCH);
    EXPECT_TRUE(model->isOpen.peek());
    EXPECT_EQ(currentPage(*model), IslandPage::calendar());
    // 15: the first page with the volume row; the cycle starts over.
    raise(SIGWINCH);
    EXPECT_EQ(currentPage(*model), IslandPage::media());
    EXPECT_TRUE(model->showsVolume.peek());
    EXPECT_EQ(diagnostics->winchIndex(), -1);
    // 16: brightness again, on a closed island.
    time.advance(100);
    raise(SIGWINCH);
    EXPECT_FALSE(model->isOpen.peek());
    ASSERT_TRUE(model->peek.peek());
    EXPECT_EQ(*model->peek.peek(), Peek(Peek::Brightness{0.6f}));
    // The Standup sample does not move with the later cycle.
    EXPECT_EQ(diagnostics->samples()[8], Peek(Peek::Event{"Standup", 5, installedAt + 300, kit::palette::red.toQColor()}));
}

TEST_F(DiagnosticsTest, WinchWithTheEventSwitchShowsTheLongEventInsteadOfATimer)
{
    // With VESK_DEBUG_EVENT in the environment, step twelve previews a long event as ongoing
    // instead of starting the countdown.
    auto diagnostics = install(env({{"VESK_DEBUG_EVENT", ""}}));
    // Eleven signals pass over the samples, so the next one is step twelve; the event's end is
    // checked as 480 s after the time read in between.
    raise(SIGWINCH, 11);
    const double now = time.wallNow();
    raise(SIGWINCH);
    ASSERT_TRUE(model->ongoing.peek());
    EXPECT_EQ(*model->ongoing.peek(), Peek(Peek::Event{"Quarterly planning with the design team", 8, now + 480,
                                                       kit::palette::purple.toQColor()}));
    EXPECT_TRUE(model->isPreviewingEvent.peek());
    EXPECT_FALSE(model->countdown().isRunning().peek());
}

// SIGPWR toggles a pinned hover; while pinned, setHovering(false) is ignored, and the second
// signal clears both the pin and the hover.
TEST_F(DiagnosticsTest, PwrPinsTheHoverAndASecondOneLetsItGo)
{
    auto diagnostics = install();
    raise(SIGPWR);
    EXPECT_TRUE(model->isPinnedHovering.peek());
    EXPECT_TRUE(model->isHovering.peek());
    model->setHovering(false);  // the pointer leaving cannot end a pinned hover
    EXPECT_TRUE(model->isHovering.peek());
    raise(SIGPWR);
    EXPECT_FALSE(model->isPinnedHovering.peek());
    EXPECT_FALSE(model->isHovering.peek());
}

// Each SIGVTALRM stores the negation of notchDisplayPill; starting unset, the first gives true and
// the second false.
TEST_F(DiagnosticsTest, VtalrmNegatesTheStoredPillSetting)
{
    auto diagnostics = install();
    raise(SIGVTALRM);
    EXPECT_TRUE(defaults().value(settings::notchDisplayPill));
    raise(SIGVTALRM);
    EXPECT_FALSE(defaults().value(settings::notchDisplayPill));
}

// SIGHUP toggles the backdrop between hidden and colour and calls host.setLocked with true, then
// false.
TEST_F(DiagnosticsTest, HupTogglesTheLockOverTheColourBackdrop)
{
    auto diagnostics = install();
    EXPECT_EQ(diagnostics->backdrop(), DebugDiagnostics::Backdrop::hidden);
    raise(SIGHUP);
    EXPECT_EQ(diagnostics->backdrop(), DebugDiagnostics::Backdrop::colour);
    raise(SIGHUP);
    EXPECT_EQ(diagnostics->backdrop(), DebugDiagnostics::Backdrop::hidden);
    EXPECT_EQ(lockCalls, (std::vector<bool>{true, false}));
    // Without a lock-screen controller only the backdrop moves.
    host.setLocked = nullptr;
    // A second instance built after setLocked is cleared; its toggle still moves the backdrop,
    // while lockCalls keeps its two entries.
    auto bare = std::make_unique<DebugDiagnostics>(host, QProcessEnvironment{}, recordHooks());
    bare->install(folder.path().toStdString());
    raise(SIGHUP);
    EXPECT_EQ(bare->backdrop(), DebugDiagnostics::Backdrop::colour);
    EXPECT_EQ(lockCalls.size(), 2u);
}

// SIGUSR2 creates the nested folder that does not exist yet and writes island.png at 1520 by 600,
// layers.txt equal to LayerDump::text(tree), and hands the host a lock.png path in that folder.
TEST_F(DiagnosticsTest, Usr2WritesTheIslandFilesIntoAFolderItMakes)
{
    const std::string dir = folder.filePath("not/yet/there").toStdString();
    std::string lockPath;
    host.writeLockSnapshot = [&](const std::string &path) { lockPath = path; };
    auto diagnostics = install({}, dir);
    raise(SIGUSR2);
    const QString base = QString::fromStdString(dir) + "/";
    EXPECT_EQ(QImage(base + "island.png").size(), QSize(1520, 600));
    QFile layers(base + "layers.txt");
    ASSERT_TRUE(layers.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(layers.readAll()), LayerDump::text(tree));
    EXPECT_EQ(lockPath, dir + "/lock.png");
    // With the background: the screen under the window.
    WindowSnapshot::setGrabber([](const QRect &frame, double scale) {
        QImage screen(int(frame.width() * scale), int(frame.height() * scale), QImage::Format_RGB32);
        screen.fill(Qt::blue);
        return screen;
    });
    raise(SIGUSR2);
    EXPECT_EQ(QImage(base + "snapshot.png").pixelColor(2, 2), QColor(Qt::blue));
}

// texts.txt and controls.txt list one item per line ending in the quoted label; a text with
// opacity 0 is left out, a button's own text counts as a text, the Fill button is named by its
// accessibility label, and disabled adds a suffix.
TEST_F(DiagnosticsTest, Usr2ListsTheIslandsVisibleTextsAndControls)
{
    using namespace kit;
    tree.setRoot(VStack({.alignment = Alignment::leading(), .spacing = 0},
                        Text(QStringLiteral("Say \"hi\"")).frame(100, 20),
                        Text(QStringLiteral("faded")).frame(100, 20).opacity(0),
                        Button(Text(QStringLiteral("Play")), [] {}).frame(40, 20),
                        Button(Fill(Color::white()).frame(10, 10), [] {}).accessibilityLabel(QStringLiteral("Next")).disabled())
                     .frame(760, 300, Alignment::topLeading()));
    auto diagnostics = install();
    raise(SIGUSR2);
    QFile texts(folder.filePath("texts.txt")), controls(folder.filePath("controls.txt"));
    ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
    ASSERT_TRUE(controls.open(QIODevice::ReadOnly));
    // The faded text is not listed, a button's own text is a text too; quotes in a text are escaped.
    const QStringList textLines = QString::fromUtf8(texts.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(textLines.size(), 2) << textLines.join(u'|').toStdString();
    EXPECT_TRUE(textLines[0].endsWith(QStringLiteral(" \"Say \\\"hi\\\"\""))) << textLines[0].toStdString();
    EXPECT_TRUE(textLines[1].endsWith(QStringLiteral(" \"Play\""))) << textLines[1].toStdString();
    const QStringList controlLines = QString::fromUtf8(controls.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(controlLines.size(), 2) << controlLines.join(u'|').toStdString();
    EXPECT_TRUE(controlLines[0].endsWith(QStringLiteral(" \"Play\""))) << controlLines[0].toStdString();
    // In panel points: below the two texts above it, the faded one keeping its room.
    const int y = controlLines[0].section(u' ', 0, 0).section(u',', 1, 1).toInt();
    EXPECT_GE(y, 40) << controlLines[0].toStdString();
    EXPECT_LT(y, 60) << controlLines[0].toStdString();
    EXPECT_TRUE(controlLines[1].endsWith(QStringLiteral(" \"Next\" disabled"))) << controlLines[1].toStdString();
}

// With no island and no settings window, even one second later the folder holds no files.
TEST_F(DiagnosticsTest, Usr2WithoutIslandOrSettingsWindowWritesNothing)
{
    hasIsland = false;
    auto diagnostics = install();
    raise(SIGUSR2);
    time.advance(1);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

// SIGUSR2 calls raiseSettings once and grabs the window 0.5 s later: no file at 0.49 s, an image
// at 0.51 s; a window hidden before the deadline gives no file.
TEST_F(DiagnosticsTest, Usr2BringsTheSettingsWindowForwardAndGrabsItHalfASecondLater)
{
    QWidget window;
    window.resize(300, 200);
    int raised = 0;
    host.settingsWindow = [&] { return &window; };
    host.raiseSettings = [&] {
        ++raised;
        window.show();
    };
    auto diagnostics = install();
    raise(SIGUSR2);
    EXPECT_EQ(raised, 1);
    const QString path = folder.filePath("settings.png");
    time.advance(0.49);
    EXPECT_FALSE(QFile::exists(path));
    time.advance(0.02);
    EXPECT_FALSE(QImage(path).isNull());
    // Hidden by then: nothing new is written.
    QFile::remove(path);
    raise(SIGUSR2);
    window.hide();
    time.advance(0.5);
    EXPECT_FALSE(QFile::exists(path));
}

// parsePlay takes an optional sign followed by ASCII digits within the long long range; it rejects
// empty text, surrounding spaces, a lone or doubled sign, values one past either limit, exponent
// and hex forms, and non-ASCII digits.
TEST(DebugPlaySwitch, OnlyASignAndDigitsInRangeMakeATrackNumber)
{
    EXPECT_EQ(DebugDiagnostics::parsePlay("-1"), -1);
    EXPECT_EQ(DebugDiagnostics::parsePlay("+2"), 2);
    EXPECT_EQ(DebugDiagnostics::parsePlay("0"), 0);
    EXPECT_EQ(DebugDiagnostics::parsePlay("9223372036854775807"), LLONG_MAX);
    EXPECT_EQ(DebugDiagnostics::parsePlay("-9223372036854775808"), LLONG_MIN);
    for (const char *bad : {"", "2x", " 2", "2 ", "+", "-", "--1", "9223372036854775808", "-9223372036854775809",
                            "1e3", "0x10", "٣"})
        EXPECT_EQ(DebugDiagnostics::parsePlay(QString::fromUtf8(bad)), std::nullopt) << bad;
}
