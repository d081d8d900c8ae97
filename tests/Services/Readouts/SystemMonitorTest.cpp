/*
 * Tests SystemMonitor against a simulated keyboard, a simulated Focus source and a virtual clock,
 * so no real time passes. The fixture's make() builds the monitor, points its three callbacks at
 * vectors that keep every report in order, then starts it. Each test sets the simulated state,
 * advances VirtualTime to let the scheduled polls run, and compares the vectors and the monitor's
 * readouts. Together the expectations fix a 0.1 s tick, a Focus read on every 20th tick, and polls
 * that leave the queue empty when nothing needs them.
 */
#include "Platform/sim/SimFocusStatus.h"
#include "Platform/sim/SimKeyboardState.h"
#include "Base/VirtualTime.h"
#include "Services/Readouts/SystemMonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;

namespace {

class SystemMonitorTest : public ::testing::Test {
protected:
    // Sets the callbacks before start(). A test that needs some keyboard or Focus state at
    // creation sets it before calling make().
    void make()
    {
        monitor = std::make_unique<SystemMonitor>(keyboard, focus);
        monitor->onCapsLock = [this](bool on) { caps.push_back(on); };
        monitor->onInputSource = [this](const std::string &name) { sources.push_back(name); };
        monitor->onFocus = [this](bool on) { focused.push_back(on); };
        monitor->start();
    }
    // Advancing this clock runs whatever the monitor has queued. It is the only way time passes in
    // these tests.
    VirtualTime time;
    SimKeyboardState keyboard;
    SimFocusStatus focus;
    // This is declared after keyboard and focus, so it is destroyed before the objects it was
    // given.
    std::unique_ptr<SystemMonitor> monitor;
    std::vector<bool> caps;
    std::vector<std::string> sources;
    std::vector<bool> focused;
};

}  // namespace

TEST_F(SystemMonitorTest, CapsLockIsReportedOnceWhicheverPathSeesIt)
{
    make();
    keyboard.setCapsLock(true);
    // Half a second is five 0.1 s ticks. The notification already reported true, and polls that
    // read the same value add nothing.
    time.advance(0.5);
    EXPECT_EQ(caps, std::vector<bool>{true}) << "the notification, then five polls";
    // The state changes without a notification, so only the 0.1 s poll can catch it.
    keyboard.replaceCapsLock(false);  // no notification: the poll sees it within one tick
    time.advance(0.1);
    EXPECT_EQ(caps, (std::vector<bool>{true, false}));
}

TEST_F(SystemMonitorTest, TheStateAtCreationIsTheBase)
{
    // Both values are set before make(), so they form the starting state rather than a change.
    keyboard.replaceCapsLock(true);
    keyboard.setLayout("German");
    make();
    time.advance(1);
    EXPECT_TRUE(caps.empty());
    EXPECT_TRUE(sources.empty());
    // The readout holds the layout even though no callback fired.
    EXPECT_EQ(monitor->inputSource(), "German");
}

TEST_F(SystemMonitorTest, TheStateAtTheStartIsTheBaseNotTheStateAtCreation)
{
    // The application makes the monitor before the island shows and starts it after: what the
    // keyboard did meanwhile is where it stands, not a change to report.
    monitor = std::make_unique<SystemMonitor>(keyboard, focus);
    // onFocus is not wired here, and this test does not check it.
    monitor->onCapsLock = [this](bool on) { caps.push_back(on); };
    monitor->onInputSource = [this](const std::string &name) { sources.push_back(name); };
    // These changes come after construction but before start(), and start() takes them as the
    // base.
    keyboard.replaceCapsLock(true);
    keyboard.setLayout("German");
    monitor->start();
    time.advance(1);
    EXPECT_TRUE(caps.empty());
    EXPECT_TRUE(sources.empty());
    EXPECT_TRUE(monitor->capsLock());
    EXPECT_EQ(monitor->inputSource(), "German");
}

TEST_F(SystemMonitorTest, TheSameLayoutAgainOrAnUnnamedOneReportsNothing)
{
    make();
    keyboard.setLayout("English (US)");
    // An unnamed layout makes no report and leaves the readout on the last name.
    keyboard.setLayout(std::nullopt);
    EXPECT_TRUE(sources.empty());
    EXPECT_EQ(monitor->inputSource(), "English (US)") << "an unreadable name keeps the last one";
    keyboard.setLayout("French");
    // The same name twice in a row is reported only once.
    keyboard.setLayout("French");
    EXPECT_EQ(sources, std::vector<std::string>{"French"});
}

TEST_F(SystemMonitorTest, FocusIsRecordedFirstAndReportedOnChangeEveryTwoSeconds)
{
    focus.focused = true;  // a Focus already on at launch
    make();
    // 2.01 rather than 2.0, so the twentieth tick falls inside the advance despite floating-point
    // drift.
    time.advance(2.01);  // twenty 0.1 s steps add up to a hair over 2
    EXPECT_EQ(monitor->isFocused(), true);
    EXPECT_TRUE(focused.empty()) << "the first known state is only recorded";
    focus.focused = false;
    // The clock is now at 3.91 s, which is short of the 40th tick at about 4.0 s.
    time.advance(1.9);
    EXPECT_TRUE(focused.empty());
    // The clock passes 4.0 s, and that read sees false, a change from the recorded true.
    time.advance(0.1);
    EXPECT_EQ(focused, std::vector<bool>{false});
    // A change undone before the next 20th tick is never seen.
    time.advance(0.5);
    // True at 4.51 s and back to false at 5.51 s. The 60th tick at about 6.0 s reads false, the
    // same as the last report.
    focus.focused = true;
    time.advance(1.0);
    focus.focused = false;
    time.advance(0.5);
    EXPECT_EQ(focused, std::vector<bool>{false});
}

TEST_F(SystemMonitorTest, WithoutAccessOrAnAnswerFocusStaysUnknown)
{
    // With access denied, the monitor never gets a Focus answer.
    focus.permission.setState(SimAccessPermission::State::denied);
    make();
    time.advance(4);
    EXPECT_FALSE(monitor->isFocused());
    focus.permission.setState(SimAccessPermission::State::granted);
    // Access is granted, but the source gives no answer, and an unknown answer changes nothing.
    focus.focused = std::nullopt;  // unknown: nothing changes
    time.advance(2);
    EXPECT_FALSE(monitor->isFocused());
    focus.focused = true;
    time.advance(2);
    // The first known value is recorded without a report, so focused stays empty.
    EXPECT_EQ(monitor->isFocused(), true);
    EXPECT_TRUE(focused.empty());
}

TEST_F(SystemMonitorTest, AFocusRequestAnswersOnTheMainQueue)
{
    // requestFocusAccess is static and finds the source through this global. It is cleared at the
    // end, before the fixture's focus object goes away.
    setFocusStatus(&focus);
    focus.permission.setState(SimAccessPermission::State::asks);
    std::optional<bool> answer;
    SystemMonitor::requestFocusAccess([&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer) << "never at once";
    // The answer is queued and only arrives when the queue is flushed.
    time.flush();
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(SystemMonitor::hasFocusAccess());
    setFocusStatus(nullptr);
}

TEST_F(SystemMonitorTest, AKeyboardThatAnnouncesEveryChangeIsNotPolled)
{
    keyboard.notifiesEvery = true;
    focus.focused = true;
    make();
    // With a keyboard that announces every change there is no 0.1 s poll, so the first wake-up is
    // the Focus read at 2 s.
    EXPECT_NEAR(*time.queue().nextDue(), 2.0, 1e-9) << "only the Focus query wakes the process";
    keyboard.setCapsLock(true);
    EXPECT_EQ(caps, std::vector<bool>{true}) << "the notification reports it at once";
    time.advance(2.0);
    EXPECT_EQ(monitor->isFocused(), true);
    focus.focused = false;
    time.advance(2.0);
    EXPECT_EQ(focused, std::vector<bool>{false}) << "still read on every 20th tick";

    // Another poll of every tick (the brightness watch) brings the tick back to 0.1 s; Focus keeps
    // its 2 s.
    int brightness = 0;
    // While this subscription is held, the tick runs every 0.1 s again.
    Connection watch = monitor->tick().subscribe([&] { ++brightness; });
    focus.focused = true;
    // From 4.0 s, 1.95 s covers ticks at 4.1 through 5.9, which is 19 ticks. The next Focus read
    // is due at 6.0 s, two seconds after the last one.
    time.advance(1.95);
    EXPECT_EQ(brightness, 19);
    EXPECT_EQ(focused, std::vector<bool>{false});
    // At 6.0 s the Focus read sees true and reports it.
    time.advance(0.05);
    EXPECT_EQ(focused, (std::vector<bool>{false, true}));
}

TEST_F(SystemMonitorTest, WithNothingToAskForFocusNothingWakesUntilASourceComes)
{
    keyboard.notifiesEvery = true;
    focus.focused = true;
    // Without a source, Focus is never asked, so nothing is scheduled.
    focus.source = false;  // no notification server, not GNOME
    make();
    time.advance(10);
    EXPECT_FALSE(time.queue().nextDue()) << "no poll waits on the queue";
    EXPECT_FALSE(monitor->isFocused());

    // When a source appears, the first Focus read is scheduled two seconds out.
    focus.setSource(true);
    EXPECT_NEAR(*time.queue().nextDue(), time.now() + 2.0, 1e-9);
    time.advance(2.0);
    EXPECT_EQ(monitor->isFocused(), true) << "the first answer is recorded";
    focus.focused = false;
    time.advance(2.0);
    EXPECT_EQ(focused, std::vector<bool>{false});

    // Losing the source cancels the poll but keeps the last known value.
    focus.setSource(false);
    time.advance(4.0);
    EXPECT_FALSE(time.queue().nextDue()) << "gone again, the poll stops";
    EXPECT_EQ(monitor->isFocused(), false) << "what was known stays";
}

TEST_F(SystemMonitorTest, TheCapsLockPollFollowsWhetherTheKeyboardCanMissAChange)
{
    // No light to read (no keyboard with one yet) and nothing to ask for Focus: nothing wakes.
    keyboard.notifiesEvery = true;
    // The keyboard announces every change and there is no Focus source, so nothing should be
    // queued.
    focus.source = false;
    make();
    EXPECT_FALSE(time.queue().nextDue());

    // A keyboard with a light comes, and with it a state only a poll follows.
    keyboard.notifiesEvery = false;
    keyboard.replaceCapsLock(true);
    // This notification makes the monitor read the state at once and start the 0.1 s poll.
    keyboard.modifiersChanged();
    EXPECT_EQ(caps, std::vector<bool>{true}) << "read as it comes";
    EXPECT_NEAR(*time.queue().nextDue(), time.now() + 0.1, 1e-9);
    keyboard.replaceCapsLock(false);
    time.advance(0.1);
    EXPECT_EQ(caps, (std::vector<bool>{true, false})) << "then polled";

    // It goes again: the poll stops.
    keyboard.notifiesEvery = true;
    // With announcements back, the next tick stops the poll and the queue empties.
    keyboard.modifiersChanged();
    time.advance(0.1);
    EXPECT_FALSE(time.queue().nextDue());
}
