/*
 * Exercises the island model's readouts, which are short-lived peeks with a duration, and its
 * ongoing activity, driven by the fixture's virtual time, defaults, haptics and stores. Readouts
 * replace each other and time out from the duration setting or from an explicit duration. They
 * give haptics only on the primary and are forwarded to mirrors. The ongoing activity is chosen by
 * priority among calendar events, downloads, the countdown and extensions. It is recomputed by
 * refreshOngoing and, for the countdown, when the countdown starts. Each test begins from a
 * settled primary, and any mirrors are made from it.
 */
#include "IslandTestSupport.h"

using namespace vesk;
using vesk::test::IslandTest;

class ReadoutsTest : public IslandTest {};

TEST_F(ReadoutsTest, DurationIsReadFromTheSettingsOnEveryCall)
{
    auto model = settledPrimary();
    model->show(Peek::capsLock(true));
    // With the default duration the readout is still up at 1.59 s and gone by 1.61 s.
    time.advance(1.59);
    EXPECT_TRUE(model->peek.peek());
    time.advance(0.02);
    EXPECT_FALSE(model->peek.peek());
    EXPECT_EQ(model->lastPeek.peek(), Peek::capsLock(true));  // kept for the closing animation

    // The new duration applies to the next readout without recreating the model: shown for 4.0 s,
    // it survives 3.9 s and is gone by 4.1 s.
    defaults().set(settings::hudDuration, 4.0);
    model->show(Peek::capsLock(false));
    time.advance(3.9);
    EXPECT_TRUE(model->peek.peek());
    time.advance(0.2);
    EXPECT_FALSE(model->peek.peek());
}

TEST_F(ReadoutsTest, NewReadoutReplacesTheShownOneAndRestartsItsTime)
{
    auto model = settledPrimary();
    model->show(Peek::battery(20, false), 3);
    // The battery, shown at t=0 for 3 s, would end at t=3. Focus, shown at t=2 for 2.5 s, ends at
    // t=4.5, so focus must still be up at t=3.5 and nothing is up at t=4.6.
    time.advance(2);
    model->show(Peek::focus(true), 2.5);
    time.advance(1.5);  // the battery's end has passed and must not end the focus readout
    EXPECT_EQ(model->peek.peek(), Peek::focus(true));
    time.advance(1.1);
    EXPECT_FALSE(model->peek.peek());
}

TEST_F(ReadoutsTest, HapticsOnlyOnThePrimaryAndNeverForLevels)
{
    auto primary = settledPrimary();
    auto mirror = NotchViewModel::makeMirror(*primary);
    // Volume and brightness are level readouts and produce no haptic, even when the level changes
    // from 0.5 to 0.6.
    primary->show(Peek::volume(0.5f, false));
    primary->show(Peek::volume(0.6f, false));
    primary->show(Peek::brightness(0.2f));
    EXPECT_TRUE(haptics.entries.empty());

    primary->show(Peek::battery(90, true), 3);
    primary->show(Peek::battery(90, true), 3);  // the same readout again: no new haptic
    primary->show(Peek::focus(true), 2.5);
    // Only the first battery readout and the focus readout each gave one generic pattern; the
    // repeated identical battery gave none, and the mirror recorded nothing.
    EXPECT_EQ(patternsOf(*primary), (std::vector{HapticPattern::generic, HapticPattern::generic}));
    EXPECT_TRUE(patternsOf(*mirror).empty());

    defaults().set(settings::hapticFeedback, false);
    primary->show(Peek::focus(false), 2.5);
    // With haptic feedback off, the count stays at the two entries from before.
    EXPECT_EQ(haptics.entries.size(), 2u);
}

TEST_F(ReadoutsTest, ReadoutsAreForwardedToMirrorsWithTheSameDuration)
{
    auto primary = settledPrimary();
    auto mirror = NotchViewModel::makeMirror(*primary);
    time.advance(1);
    // The mirror takes both the readout and the peek state, and its readout expires with the
    // primary's 2.5 s, so it is gone by 2.6 s.
    primary->show(Peek::downloadDone(), 2.5);
    EXPECT_EQ(mirror->peek.peek(), Peek::downloadDone());
    EXPECT_EQ(mirror->state(), NotchState::peek);
    time.advance(2.6);
    EXPECT_FALSE(mirror->peek.peek());

    // A readout that each island shows for itself is not forwarded.
    primary->show(Peek::volume(0.3f, false), std::nullopt, false);
    EXPECT_FALSE(mirror->peek.peek());
}

TEST_F(ReadoutsTest, OngoingActivityPriority)
{
    auto model = settledPrimary();
    // An event 120 s away sits inside the upcoming window, so it competes with the running
    // extension.
    addEvent(*model, "Standup", 120);
    auto extension = runExtension("ci", "Building");
    model->refreshOngoing();
    EXPECT_EQ(model->ongoing.peek()->kind(), Peek::Kind::event);  // event over a plain extension

    model->setDownloadFraction(std::optional<double>(0.25));
    model->refreshOngoing();
    EXPECT_EQ(model->ongoing.peek(), Peek::download(0.25));

    // Starting the countdown changes the ongoing activity without a refreshOngoing call, and the
    // timer outranks the download.
    model->countdown().start();
    EXPECT_EQ(model->ongoing.peek(), Peek::timer());

    // The extension's updated activity, with its last field set to true, outranks both the running
    // timer and the download.
    extension->show(ExtensionActivity{"ci", "flame", QColor(Qt::red), "Failed", true});
    model->refreshOngoing();
    EXPECT_EQ(model->ongoing.peek()->kind(), Peek::Kind::custom);

    // With every source stopped and event activity turned off, nothing is ongoing.
    ExtensionStore::shared().stop("ci");
    model->countdown().reset();
    model->setDownloadFraction(std::nullopt);
    defaults().set(settings::showEventActivity, false);
    model->refreshOngoing();
    EXPECT_FALSE(model->ongoing.peek());
    EXPECT_EQ(model->lastPeek.peek(), Peek::download(0.25));  // the last one handed over stays
}

TEST_F(ReadoutsTest, UndeterminedDownloadIsAnActivityWithoutLabel)
{
    auto model = settledPrimary();
    // An engaged optional holding no fraction means an undetermined download. It still counts as
    // an activity and puts the island in the peek state, but it has no text to draw.
    model->setDownloadFraction(std::optional<double>{});
    model->refreshOngoing();
    ASSERT_EQ(model->ongoing.peek(), Peek::download(std::nullopt));
    EXPECT_EQ(model->state(), NotchState::peek);
    EXPECT_FALSE(model->peekToDraw()->text());
}

TEST_F(ReadoutsTest, DownloadFractionIsKeptInRange)
{
    auto model = settledPrimary();
    // Fractions are clamped to the range 0 to 1: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    model->setDownloadFraction(std::optional<double>(1.7));
    EXPECT_EQ(*model->downloadFraction().peek(), std::optional<double>(1.0));
    model->setDownloadFraction(std::optional<double>(-0.2));
    EXPECT_EQ(*model->downloadFraction().peek(), std::optional<double>(0.0));
    // NaN and infinity are not clamped but turned into an undetermined fraction, so the outer
    // optional stays set while its value is empty.
    model->setDownloadFraction(std::optional<double>(std::nan("")));
    ASSERT_TRUE(model->downloadFraction().peek());
    EXPECT_EQ(*model->downloadFraction().peek(), std::nullopt);  // undetermined, not a number
    model->setDownloadFraction(std::optional<double>(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(*model->downloadFraction().peek(), std::nullopt);
}

TEST_F(ReadoutsTest, UpcomingEventWindow)
{
    auto model = settledPrimary();
    addEvent(*model, "Standup", 600);  // exactly the lead of 10 minutes
    model->refreshOngoing();
    ASSERT_TRUE(model->ongoing.peek());
    // 600 s is exactly 10 minutes, so the lead is inclusive and the count is 10.
    EXPECT_EQ(model->ongoing.peek()->as<Peek::Event>()->minutes, 10);

    // 30 s after the start, the event is still ongoing with 0 minutes and reads as now.
    time.advance(600 + 30);
    model->refreshOngoing();
    ASSERT_TRUE(model->ongoing.peek());
    EXPECT_EQ(model->ongoing.peek()->as<Peek::Event>()->minutes, 0);
    EXPECT_EQ(model->peekToDraw()->text(), QString::fromUtf8("Standup · now"));

    // 60 s after the start, it has dropped out of the window.
    time.advance(30);
    model->refreshOngoing();
    EXPECT_FALSE(model->ongoing.peek());
}

TEST_F(ReadoutsTest, EventMinutesRoundUpAndAllDayEventsNeverCount)
{
    auto model = settledPrimary();
    // The all-day event 30 s away is skipped, and the one 601 s away is just past the 10-minute
    // lead. That leaves the call, whose 90 s rounds up to 2 minutes.
    addEvent(*model, "Holiday", 30, true);
    addEvent(*model, "Call", 90);
    addEvent(*model, "Too far", 601);
    model->refreshOngoing();
    ASSERT_TRUE(model->ongoing.peek());
    EXPECT_EQ(model->ongoing.peek()->as<Peek::Event>()->title, "Call");
    EXPECT_EQ(model->ongoing.peek()->as<Peek::Event>()->minutes, 2);
}

TEST_F(ReadoutsTest, LongTitlePreviewStartsOnlyWhenTheEventIsFirstChosen)
{
    auto model = settledPrimary();
    addEvent(*model, "Design review!", 300);  // 14 characters
    model->refreshOngoing();
    EXPECT_FALSE(model->isPreviewingEvent.peek());

    calendarStore.clear();
    addEvent(*model, "Design reviews!", 300);  // 15 characters
    model->refreshOngoing();
    // The preview begins at 15 characters, one more than the previous title, and has ended by 4.6
    // s.
    EXPECT_TRUE(model->isPreviewingEvent.peek());
    time.advance(4.6);
    EXPECT_FALSE(model->isPreviewingEvent.peek());
    time.advance(60);
    model->refreshOngoing();  // the same event, a new minute count
    // 300 - 4.6 - 60 = 235.4 s remain, which rounds up to 4 minutes. Choosing the same event again
    // does not restart the preview.
    EXPECT_EQ(model->ongoing.peek()->as<Peek::Event>()->minutes, 4);
    EXPECT_FALSE(model->isPreviewingEvent.peek());
}

TEST_F(ReadoutsTest, DismissedActivityStaysDismissedWhileItUpdates)
{
    auto model = settledPrimary();
    model->countdown().start();
    // Dismissing the running timer keeps the island closed across later refreshes of that same
    // activity.
    test::write(model->isActivityDismissed, true);
    time.advance(5);
    model->refreshOngoing();
    EXPECT_TRUE(model->isActivityDismissed.peek());
    EXPECT_EQ(model->state(), NotchState::closed);

    model->countdown().reset();
    model->setDownloadFraction(std::optional<double>(0.1));
    model->refreshOngoing();
    // A different activity, the download, clears the dismissal and brings back the peek.
    EXPECT_FALSE(model->isActivityDismissed.peek());
    EXPECT_EQ(model->state(), NotchState::peek);
    EXPECT_EQ(model->ongoing.peek(), Peek::download(0.1));
}

TEST_F(ReadoutsTest, PillStyleRemembersTheBubblesActivity)
{
    auto model = settledPrimary();
    test::write(model->style, IslandStyle::pill);
    // In pill style, starting the countdown records it as the last bubble straight away.
    model->countdown().start();
    EXPECT_EQ(model->lastBubble.peek(), Peek::timer());
    model->countdown().reset();
    EXPECT_EQ(model->lastBubble.peek(), Peek::timer());  // not cleared with the activity
}

TEST_F(ReadoutsTest, RefreshReachesEveryMirror)
{
    auto primary = settledPrimary();
    auto mirror = NotchViewModel::makeMirror(*primary);
    test::write(mirror->style, IslandStyle::pill);
    // The mirror gets its own fraction so that its refresh has a download to choose. Only the
    // pill-styled mirror records a last bubble; the primary, not set to pill, does not.
    primary->setDownloadFraction(std::optional<double>(0.5));
    mirror->setDownloadFraction(std::optional<double>(0.5));
    primary->refreshOngoing();
    EXPECT_EQ(mirror->ongoing.peek(), Peek::download(0.5));
    EXPECT_EQ(mirror->lastBubble.peek(), Peek::download(0.5));
    EXPECT_FALSE(primary->lastBubble.peek());
}

TEST_F(ReadoutsTest, FinishedTimerPlaysASoundAndShowsDoneEverywhere)
{
    auto primary = settledPrimary();
    auto mirror = NotchViewModel::makeMirror(*primary);
    // This is a 60 s countdown. The haptics from starting it are cleared, so only those from
    // finishing remain.
    primary->countdown().setDuration(60);
    primary->countdown().start();
    haptics.entries.clear();
    time.advance(60);
    EXPECT_EQ(sound.played, std::vector<std::string>{"complete"});
    EXPECT_FALSE(primary->ongoing.peek());
    EXPECT_EQ(primary->peek.peek(), Peek::timerDone());
    EXPECT_EQ(mirror->peek.peek(), Peek::timerDone());
    // Only the primary records haptics: the level-change pattern, then the generic one. The done
    // readout reaches the mirror without haptics and points at the timer page.
    EXPECT_EQ(patternsOf(*primary), (std::vector{HapticPattern::levelChange, HapticPattern::generic}));
    EXPECT_TRUE(patternsOf(*mirror).empty());
    EXPECT_EQ(primary->tabForVisibleActivity(), IslandPage::timer());
    // The done readout lasts 4 s.
    time.advance(4.01);
    EXPECT_FALSE(primary->peek.peek());
}

TEST_F(ReadoutsTest, VisibleActivityLeadsToItsPage)
{
    auto model = settledPrimary();
    EXPECT_FALSE(model->tabForVisibleActivity());
    // A playing track makes the media page the page of the visible activity.
    model->nowPlaying().track = playing("Song");
    EXPECT_EQ(model->tabForVisibleActivity(), IslandPage::media());
    runExtension("weather", "Rain");
    // After the refresh, the running extension takes over as the visible activity, so its page is
    // named.
    model->refreshOngoing();
    EXPECT_EQ(model->tabForVisibleActivity(), IslandPage::ext("weather"));
    model->show(Peek::battery(10, false), 3);
    EXPECT_FALSE(model->tabForVisibleActivity());  // the battery belongs to no page
}
