// The panes that ask for access: the HUDs pane's replacement switch and waiting row over the
// simulated accessibility trust, the Live Activities pane's Focus request and footnote, and the
// calendar rows of both calendar panes before and after the service refreshes, and the calendar
// pane's preview strip dimmed while the page is off.
#include "Model/Defaults.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimAccessibilityTrust.h"
#include "Platform/sim/SimCalendarStore.h"
#include "Platform/sim/SimFocusStatus.h"
#include "Base/MainQueue.h"
#include "Base/VirtualTime.h"
#include "Services/Readouts/CalendarService.h"
#include "Views/Settings/PaneKit/KitWidget.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Views/Settings/PaneKit/SliderRow.h"
#include "Views/Settings/Panes/CalendarPane.h"
#include "Views/Settings/Panes/HUDsPane.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vesk;
using Kind = PaneForm::Kind;
using State = SimAccessPermission::State;

namespace {

class AccessPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh store, so no value written by an earlier test is seen.
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        // An empty QProcessEnvironment is passed instead of the process's own, so the registered
        // values do not follow the machine the tests run on.
        Defaults::registerTable(UserDefaults::standard(), QProcessEnvironment());
        // The global trust and Focus sources point at this fixture's simulators before any pane in
        // a test is built.
        setAccessibilityTrust(&trust);
        setFocusStatus(&focus);
    }
    void TearDown() override
    {
        // Both globals are cleared here, before the fixture's members are destroyed, so neither is
        // left pointing at a dead simulator.
        setAccessibilityTrust(nullptr);
        setFocusStatus(nullptr);
    }
    // Matches a whole line of the form's description, so a wanted line of "switch \"X\" on" does
    // not match "switch \"X\" on disabled"; each call asks the form afresh, so it sees changes
    // made since the pane was built.
    static bool shows(const PaneScaffold &pane, const std::string &line)
    {
        const auto lines = pane.form().describe();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // rfind with position 0 is a starts-with test; it is used where only a row's presence matters
    // and its trailing text, such as a button's title, is left out.
    static bool showsPrefix(const PaneScaffold &pane, const std::string &prefix)
    {
        const auto lines = pane.form().describe();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    }
    // ASSERT_TRUE in a void helper returns from the helper only, and the label goes into the
    // failure message; the click goes to the row's check box as a user's would, so a disabled
    // switch lets it pass with no effect.
    static void click(PaneScaffold &pane, const char *label)
    {
        auto *row = pane.form().find(Kind::switcher, QString::fromUtf8(label));
        ASSERT_TRUE(row) << label;
        row->checkBox->click();
    }
    void set(const Setting<bool> &setting, bool on) { UserDefaults::standard().set(setting, on); }
    bool stored(const Setting<bool> &setting) { return UserDefaults::standard().value(setting); }

    // The tests' clock: advance and flush run the panes' polls and the queued permission answers
    // with no real waiting.
    VirtualTime time;
    // Its permission state is set by the tests, and its request count and opened anchor are read
    // to see what the pane asked for.
    SimAccessibilityTrust trust;
    SimFocusStatus focus;
    SimCalendarStore store;
};

// Base texts of the two HUDs rows; tests append " on", " off disabled" or the button's title to
// get a full line.
const std::string replaceLine = "switch \"Replace the system volume and brightness HUD\"";
const std::string waitingRow = "button \"Waiting for Accessibility permission\"";

// The replacement is stored on while both readouts are off, so the switch draws off and disabled
// yet must leave the stored true alone.
TEST_F(AccessPanesTest, ReplacementSwitchShowsTheKeyOnlyWhileAReadoutIsOnAndNeverWritesByShowing)
{
    set(settings::replaceSystemHUD, true);
    set(settings::showVolumeHUD, false);
    set(settings::showBrightnessHUD, false);
    HUDsPane pane;
    EXPECT_TRUE(shows(pane, replaceLine + " off disabled"));
    click(pane, "Replace the system volume and brightness HUD");  // disabled: ignored
    EXPECT_TRUE(stored(settings::replaceSystemHUD));
    // The raw stored JSON is checked as well as the read value, because a read could fall back to
    // a default even if the key had been erased.
    EXPECT_EQ(UserDefaults::standard().storedValue(settings::replaceSystemHUD.key), nlohmann::json(true));

    set(settings::showBrightnessHUD, true);
    // Turning one readout on is enough to enable the switch, and the pane follows the key without
    // being rebuilt.
    EXPECT_TRUE(shows(pane, replaceLine + " on"));
    click(pane, "Replace the system volume and brightness HUD");
    EXPECT_FALSE(stored(settings::replaceSystemHUD));
}

TEST_F(AccessPanesTest, TrustedReplacementAsksNothingAndShowsNoWaitingRow)
{
    HUDsPane pane;
    pane.show();
    click(pane, "Replace the system volume and brightness HUD");
    // Flushing first lets any queued request run before the count is checked.
    time.flush();
    EXPECT_TRUE(stored(settings::replaceSystemHUD));
    EXPECT_EQ(trust.permission.requestCount(), 0);
    EXPECT_FALSE(showsPrefix(pane, waitingRow));
}

TEST_F(AccessPanesTest, UntrustedReplacementPromptsOnceAndTheRowGoesAtTheFirstPollAfterTheGrant)
{
    trust.permission.setState(State::denied);
    HUDsPane pane;
    pane.show();
    // Shown and not yet trusted, the pane polls the trust state from the start.
    EXPECT_TRUE(pane.isPolling());
    click(pane, "Replace the system volume and brightness HUD");
    EXPECT_EQ(trust.permission.requestCount(), 1);
    EXPECT_TRUE(shows(pane, waitingRow + " \"Open System Settings\u2026\""));
    // A change of another key is no new change of the replacement to on.
    set(settings::showChargingPeek, false);
    EXPECT_EQ(trust.permission.requestCount(), 1);

    pane.form().findPressable(QStringLiteral("Waiting for Accessibility permission"))->button->click();
    EXPECT_EQ(trust.openedAnchor, std::optional<std::string>("Privacy_Accessibility"));

    // The grant lands 1.4 s in and must not show until a poll; the next 0.1 s brings the clock to
    // 1.5 s, where the test expects a poll to have seen it.
    time.advance(1.4);
    trust.permission.setState(State::granted);  // the user allows it in the desktop's settings
    EXPECT_TRUE(showsPrefix(pane, waitingRow)) << "seen only at the next poll";
    time.advance(0.1);
    EXPECT_TRUE(pane.isTrusted());
    EXPECT_FALSE(showsPrefix(pane, waitingRow));

    // Off and on again while trusted: no prompt.
    click(pane, "Replace the system volume and brightness HUD");
    click(pane, "Replace the system volume and brightness HUD");
    EXPECT_EQ(trust.permission.requestCount(), 1);
}

// A value stored on before the pane exists is no change to on, so it shows the waiting row without
// prompting; the inner scope ends that pane before the grant.
TEST_F(AccessPanesTest, AStoredReplacementIsNoChangeAndAPaneOpenedAfterTheGrantNeverWaits)
{
    trust.permission.setState(State::denied);
    set(settings::replaceSystemHUD, true);
    {
        HUDsPane pane;
        pane.show();
        EXPECT_EQ(trust.permission.requestCount(), 0) << "the first display asks nothing";
        EXPECT_TRUE(showsPrefix(pane, waitingRow));
        set(settings::replaceSystemHUD, false);
        EXPECT_EQ(trust.permission.requestCount(), 0) << "turning it off asks nothing";
        EXPECT_FALSE(showsPrefix(pane, waitingRow));
    }
    trust.permission.setState(State::granted);
    set(settings::replaceSystemHUD, true);
    HUDsPane later;
    // This pane is never shown and so never polls; the row's absence must come from the trust it
    // reads when built.
    EXPECT_FALSE(showsPrefix(later, waitingRow));
}

// Polling starts on show and stops on hide, and destroying the pane must also remove its queued
// poll.
TEST_F(AccessPanesTest, TheTrustPollRunsOnlyWhileThePaneShowsAndStopsWithIt)
{
    trust.permission.setState(State::denied);
    auto pane = std::make_unique<HUDsPane>();
    EXPECT_FALSE(pane->isPolling()) << "not on screen yet";
    pane->show();
    EXPECT_TRUE(pane->isPolling());
    pane->hide();
    EXPECT_FALSE(pane->isPolling());
    pane->show();
    // After the flush the only work the pane adds is its next poll, so destroying the pane must
    // lower the pending count by exactly one.
    time.flush();
    const size_t pending = mainQueue().pendingCount();
    pane.reset();
    EXPECT_EQ(mainQueue().pendingCount(), pending - 1) << "the pane's poll goes with it";
    // Time runs on with nothing of the pane left to fire.
    time.advance(10);
}

const std::string focusFootnote = "footnote \"Focus needs a desktop that shares its do-not-disturb state; this one "
                                  "does not, so this readout will stay off.\"";

// Focus is refused; the readout starts off, so no footnote shows until the switch is turned on and
// the refusal comes back on the main queue.
TEST_F(AccessPanesTest, FocusAsksOnlyWhenTurnedOnLaterAndTheAnswerSetsTheFootnote)
{
    focus.permission.setState(State::denied);
    CalendarService calendar(store);
    ActivitiesPane pane(&calendar);
    EXPECT_FALSE(pane.hasFocusAccess());
    EXPECT_FALSE(shows(pane, focusFootnote)) << "the readout is off";

    click(pane, "Focus turning on or off");
    EXPECT_EQ(focus.permission.requestCount(), 1);
    time.flush();
    EXPECT_TRUE(shows(pane, focusFootnote));
    EXPECT_TRUE(stored(settings::showFocusActivity)) << "a refusal leaves the switch on";

    click(pane, "Focus turning on or off");
    EXPECT_EQ(focus.permission.requestCount(), 1) << "turning it off asks nothing";
    EXPECT_FALSE(shows(pane, focusFootnote));

    focus.permission.setState(State::granted);
    click(pane, "Focus turning on or off");
    // The request's answer is queued, so access stays false until the flush delivers it; the
    // footnote goes once access is granted.
    EXPECT_FALSE(pane.hasFocusAccess()) << "the answer comes on the main queue";
    time.flush();
    EXPECT_EQ(focus.permission.requestCount(), 2);
    EXPECT_TRUE(pane.hasFocusAccess());
    EXPECT_FALSE(shows(pane, focusFootnote));
}

// The switch sends a request and the pane is destroyed before its answer is delivered.
TEST_F(AccessPanesTest, AFocusAnswerAfterThePaneIsGoneDoesNothing)
{
    CalendarService calendar(store);
    auto pane = std::make_unique<ActivitiesPane>(&calendar);
    click(*pane, "Focus turning on or off");
    EXPECT_EQ(focus.permission.requestCount(), 1);
    pane.reset();
    time.flush();  // the completion runs and must find the pane gone (sanitiser builds see a stray write)
    // The flush must leave nothing behind, neither the answer nor the gone pane's own work.
    EXPECT_EQ(mainQueue().pendingCount(), 0u);
}

// The service is refreshed before the pane is built, so the pane starts from the not-determined
// status with the Allow button and the footnote.
TEST_F(AccessPanesTest, CalendarRowsFollowTheServiceAfterItRefreshes)
{
    store.setStatus(CalendarAccess::notDetermined);
    CalendarService calendar(store);
    calendar.refresh();
    CalendarPane pane(&calendar);
    const std::string footnote = "footnote \"Without access the page shows the month but no events.\"";
    EXPECT_TRUE(shows(pane, "button \"Calendar access\" \"Allow\u2026\""));
    EXPECT_TRUE(shows(pane, footnote));
    EXPECT_FALSE(showsPrefix(pane, "label \"Calendar access\""));

    // The press asks the store once; the rows change only when the flush delivers the answer, and
    // then show the label "Allowed" in place of the button.
    pane.form().findPressable(QStringLiteral("Calendar access"))->button->click();
    EXPECT_EQ(store.requestCount(), 1);
    EXPECT_TRUE(shows(pane, footnote)) << "nothing changes before the answer";
    time.flush();
    EXPECT_TRUE(shows(pane, "label \"Calendar access\" \"Allowed\""));
    EXPECT_FALSE(showsPrefix(pane, "button \"Calendar access\""));
    EXPECT_FALSE(shows(pane, footnote));
}

// The store changes with no report, so the service still holds denied and the new pane starts with
// the button; each show reads the calendar again, in both directions.
TEST_F(AccessPanesTest, TheCalendarPaneReadsTheCalendarEachTimeItComesOnScreen)
{
    CalendarService calendar(store);
    store.setStatus(CalendarAccess::denied);
    calendar.refresh();
    store.setStatus(CalendarAccess::fullAccess);  // granted elsewhere, with no change reported
    CalendarPane pane(&calendar);
    EXPECT_TRUE(showsPrefix(pane, "button \"Calendar access\""));
    pane.show();
    EXPECT_TRUE(shows(pane, "label \"Calendar access\" \"Allowed\""));
    store.setStatus(CalendarAccess::denied);
    pane.hide();
    pane.show();
    EXPECT_TRUE(showsPrefix(pane, "button \"Calendar access\""));
}

// Turning the page off disables its content switches but keeps their stored values, and turning it
// back on enables them as stored.
TEST_F(AccessPanesTest, ContentSwitchesKeepTheirValuesButAreDisabledWithTheCalendarPageOff)
{
    CalendarService calendar(store);
    set(settings::showEventDots, false);
    set(settings::showCalendar, false);
    CalendarPane pane(&calendar);
    EXPECT_TRUE(shows(pane, "switch \"Today's events\" on disabled"));
    EXPECT_TRUE(shows(pane, "switch \"Event dots in the month\" off disabled"));
    click(pane, "Dim weekends");
    EXPECT_TRUE(stored(settings::dimWeekends));
    set(settings::showCalendar, true);
    EXPECT_TRUE(shows(pane, "switch \"Event dots in the month\" off"));
}

// The strip is rendered at scale 2, so pixel (600, 2·y) is the middle of the 600-point strip at
// point y; y = 19 falls in the island's fill and y = 16 on the border.
TEST_F(AccessPanesTest, WithTheCalendarPageOffThePreviewStripAndItsBorderFadeAsOnePicture)
{
    CalendarService calendar(store);
    set(settings::showCalendar, false);
    CalendarPane pane(&calendar);
    kit::Tree &tree = pane.strip()->tree();
    // The extra 16 points are added to the preview's own height, which places the border line at
    // 16.
    tree.setSize(QSizeF(600, CalendarPane::previewHeight + 16));
    tree.update();
    // The island hangs from the strip's top edge in the middle: the strip's border (the point from
    // 16 down) crosses the island's black fill there.
    QImage image = tree.render(2);
    const int fill = qAlpha(image.pixel(600, 2 * 19));
    // At 0.35 the fill's alpha is about 89 of 255; the border pixels must read the same, so the
    // strip and its border fade as one layer and their overlap shows no double blend.
    EXPECT_NEAR(fill, 0.35 * 255, 2);
    EXPECT_NEAR(qAlpha(image.pixel(600, 2 * 16)), fill, 1);
    EXPECT_NEAR(qAlpha(image.pixel(600, 2 * 16 + 1)), fill, 1);
    set(settings::showCalendar, true);
    tree.update();
    image = tree.render(2);
    // With the page on, the same pixels are fully opaque.
    EXPECT_EQ(qAlpha(image.pixel(600, 2 * 19)), 255);
    EXPECT_EQ(qAlpha(image.pixel(600, 2 * 16)), 255);
}

// The access row appears only while the event activity is on and access is denied; turning the
// activity off also disables the lead slider, whose value "10 min" is kept.
TEST_F(AccessPanesTest, NeedsCalendarAccessOnlyWithTheEventActivityOnAndNoAccess)
{
    store.setStatus(CalendarAccess::denied);
    CalendarService calendar(store);
    calendar.refresh();
    ActivitiesPane pane(&calendar);
    const std::string row = "button \"Needs calendar access\" \"Allow\u2026\"";
    EXPECT_TRUE(shows(pane, row));
    set(settings::showEventActivity, false);
    EXPECT_FALSE(showsPrefix(pane, "button \"Needs calendar access\""));
    EXPECT_TRUE(shows(pane, "slider \"Start showing\" \"10 min\" reset=hidden disabled"));
    set(settings::showEventActivity, true);
    // Granting in the store is not enough alone; the row goes once the service refreshes.
    store.setStatus(CalendarAccess::fullAccess);
    calendar.refresh();
    EXPECT_FALSE(showsPrefix(pane, "button \"Needs calendar access\""));
}

// The lead slider has 11 ticks; a drag to 23 lands on 25, the nearest 5-minute step, and a drag to
// 100 stops at the top value, 60.
TEST_F(AccessPanesTest, LeadSliderMovesInFiveMinuteSteps)
{
    CalendarService calendar(store);
    ActivitiesPane pane(&calendar);
    SliderRow *lead = pane.form().find(Kind::slider, QStringLiteral("Start showing"))->slider;
    EXPECT_EQ(lead->tickCount(), 11);
    lead->dragTo(23, false);
    EXPECT_EQ(UserDefaults::standard().value(settings::eventLeadMinutes), 25);
    EXPECT_EQ(lead->valueText(), "25 min");
    lead->dragTo(100, false);
    EXPECT_EQ(UserDefaults::standard().value(settings::eventLeadMinutes), 60);
}

}  // namespace
