/*
 * Checks how state() ranks the model's fields, the settings and the shared updater to pick what
 * the island shows. Each test starts from a primary model on simulated services and uses
 * test::write to set model-owned fields directly. The last test checks that reading state()
 * subscribes to what it consults, so that only real changes notify.
 */
#include "IslandTestSupport.h"

using namespace vesk;
using vesk::test::IslandTest;

class NotchStateTest : public IslandTest {};

TEST_F(NotchStateTest, ClosedWhileSettlingThenStaysSettled)
{
    auto model = NotchViewModel::makePrimary(simulatedServices());
    // A 10 s readout asked for before settling stays hidden while closed, then shows as a peek
    // once the first 0.9 s are over.
    model->show(Peek::battery(50, false), 10);
    EXPECT_EQ(model->state(), NotchState::closed);
    time.advance(0.89);
    EXPECT_FALSE(model->hasSettled.peek());
    time.advance(0.02);
    EXPECT_TRUE(model->hasSettled.peek());
    EXPECT_EQ(model->state(), NotchState::peek);
}

TEST_F(NotchStateTest, TourOutranksUpdateWhichOutranksOpen)
{
    auto model = settledPrimary();
    // The open island ranks below a ready update, which ranks below the tour. Finishing the tour
    // falls back to the update, because isOpen was cleared when the tour started.
    test::write(model->isOpen, true);
    EXPECT_EQ(model->state(), NotchState::open);
    Updater::shared().showReady("1.1", std::nullopt, false);
    EXPECT_EQ(model->state(), NotchState::update);
    model->startOnboarding(2);
    EXPECT_EQ(model->state(), NotchState::onboarding);
    EXPECT_FALSE(model->isOpen.peek());  // starting the tour closes the island
    model->finishOnboarding();
    EXPECT_EQ(model->state(), NotchState::update);
}

TEST_F(NotchStateTest, ReadoutArrivingWhileOpenShowsAfterClosingIfStillDue)
{
    auto model = settledPrimary();
    test::write(model->isOpen, true);
    // A 3 s readout that arrives while open shows as a peek when the island closes 1 s later, and
    // it ends 3.5 s after it started.
    model->show(Peek::battery(80, true), 3);
    EXPECT_EQ(model->state(), NotchState::open);
    time.advance(1);
    test::write(model->isOpen, false);
    EXPECT_EQ(model->state(), NotchState::peek);
    time.advance(2.5);
    EXPECT_EQ(model->state(), NotchState::closed);

    test::write(model->isOpen, true);
    // A 1 s readout that expires during 2 s of being open never shows.
    model->show(Peek::battery(81, true), 1);
    time.advance(2);
    test::write(model->isOpen, false);
    EXPECT_EQ(model->state(), NotchState::closed);  // ran out while open
}

TEST_F(NotchStateTest, ForcedStateAndTransientConditionsKeepTheIslandClosed)
{
    auto model = settledPrimary();
    model->nowPlaying().track = playing("Song");
    EXPECT_EQ(model->state(), NotchState::live);
    // A morph or a space switch closes even a live island.
    test::write(model->isMorphing, true);
    EXPECT_EQ(model->state(), NotchState::closed);
    test::write(model->isMorphing, false);
    test::write(model->isSwitchingSpace, true);
    EXPECT_EQ(model->state(), NotchState::closed);
    model->stateOverride = NotchState::eventPreview;
    EXPECT_EQ(model->state(), NotchState::eventPreview);  // a forced state wins over the switch
}

TEST_F(NotchStateTest, RunningTimerShowsAsPeekInNotchStyleAndInTheBubbleInPillStyle)
{
    auto model = settledPrimary();
    model->nowPlaying().track = playing("Song");
    model->countdown().start();
    // In notch style the running timer becomes the ongoing activity and shows as a peek over the
    // live track. In pill style it moves to the bubble and the track stays live.
    EXPECT_EQ(model->ongoing.peek(), Peek::timer());
    EXPECT_EQ(model->state(), NotchState::peek);
    test::write(model->style, IslandStyle::pill);
    EXPECT_EQ(model->state(), NotchState::live);
    // Without a live track the capsule shows the activity itself.
    model->nowPlaying().track = std::nullopt;
    EXPECT_EQ(model->state(), NotchState::peek);
}

TEST_F(NotchStateTest, DismissedActivityAlsoHidesTheLiveTrack)
{
    auto model = settledPrimary();
    model->nowPlaying().track = playing("Song");
    // A dismissed activity closes the island even with a track playing.
    test::write(model->isActivityDismissed, true);
    EXPECT_EQ(model->state(), NotchState::closed);
    // A transient readout is not dismissed.
    model->show(Peek::capsLock(true));
    EXPECT_EQ(model->state(), NotchState::peek);
}

TEST_F(NotchStateTest, HiddenInSourceApplicationOnlyForThatApplicationsTrack)
{
    defaults().set(settings::hideInSourceApp, true);
    auto model = settledPrimary();
    // Only a track whose bundle identifier matches the frontmost application is hidden.
    test::write(model->frontmostBundleID, std::string("com.spotify.client"));
    model->nowPlaying().track = playing("Song", "com.spotify.client");
    EXPECT_EQ(model->state(), NotchState::closed);
    model->nowPlaying().track = playing("Song");  // no bundle identifier: may always show
    EXPECT_EQ(model->state(), NotchState::live);
    model->nowPlaying().track = playing("Song", "org.mpris.vlc");
    EXPECT_EQ(model->state(), NotchState::live);

    // With compactInFullscreen on, a fullscreen space closes the island as well, even for a track
    // from another application.
    defaults().set(settings::compactInFullscreen, true);
    test::write(model->isFullscreenSpace, true);
    EXPECT_EQ(model->state(), NotchState::closed);
}

TEST_F(NotchStateTest, TrackPreviewNeedsATrack)
{
    auto model = settledPrimary();
    // The preview flag alone shows nothing, but a paused track is enough for the track preview.
    test::write(model->isPreviewingTrack, true);
    EXPECT_EQ(model->state(), NotchState::closed);
    Track paused = playing("Song");
    paused.isPlaying = false;
    model->nowPlaying().track = paused;
    EXPECT_EQ(model->state(), NotchState::trackPreview);
}

TEST_F(NotchStateTest, EventPreviewOnlyWhileTheOngoingActivityIsAnEvent)
{
    auto model = settledPrimary();
    // An event 300 s away becomes the ongoing activity on refresh and turns on the event preview.
    addEvent(*model, "Quarterly planning session", 300);
    model->refreshOngoing();
    EXPECT_TRUE(model->isPreviewingEvent.peek());
    EXPECT_EQ(model->state(), NotchState::eventPreview);
    model->countdown().start();  // the timer outranks the event
    // The preview flag stays set while the timer outranks the event, but state() shows the timer
    // as a peek.
    EXPECT_TRUE(model->isPreviewingEvent.peek());
    EXPECT_EQ(model->state(), NotchState::peek);
    EXPECT_EQ(model->ongoing.peek(), Peek::timer());
}

TEST_F(NotchStateTest, StateReadTracksTheFieldsItConsults)
{
    auto model = settledPrimary();
    int changes = 0;
    // The first closure reads state() under observation, and the second counts the notifications.
    auto tracking = trackObservation([&] { (void)model->state(); }, [&] { ++changes; });
    Updater::shared().setPhase(Updater::Phase::idle());  // unchanged: nobody hears
    // isOpen is already false after settling, so this write changes nothing either.
    test::write(model->isOpen, false);
    EXPECT_EQ(changes, 0);
    Updater::shared().showReady("1.1", std::nullopt, false);
    // Making an update ready changes the phase that state() consults, and it notifies exactly
    // once.
    EXPECT_EQ(changes, 1);
}
