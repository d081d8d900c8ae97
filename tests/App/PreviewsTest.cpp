/*
 * Tests of track and event previews on NotchViewModel: when a preview opens, how long it lasts,
 * when it is held back, and which model plays a haptic. Tracks are announced through nowPlaying(),
 * events through addEvent() and refreshOngoing(), and time is the fixture's virtual clock. Mirrors
 * follow the primary's previews, but only the primary records haptic patterns.
 */
#include "Model/IslandTestSupport.h"

using namespace vesk;
using vesk::test::PlatformTest;

class PreviewsTest : public PlatformTest {};

TEST_F(PreviewsTest, TwoTracksTwoSecondsApartGiveOneFiveSecondPreview)
{
    auto model = settledPrimary();
    model->nowPlaying().track = playing("One");
    // Each announcement plays an alignment haptic and opens or restarts the preview.
    model->nowPlaying().announceNewTrack();
    EXPECT_EQ(model->state(), NotchState::trackPreview);
    time.advance(2);
    model->nowPlaying().track = playing("Two");
    model->nowPlaying().announceNewTrack();
    // The second track at 2 s restarts the preview. It still shows at 4.99 s and has ended by 5.01
    // s, three seconds after that track.
    time.advance(2.99);
    EXPECT_EQ(model->state(), NotchState::trackPreview);
    time.advance(0.02);
    EXPECT_EQ(model->state(), NotchState::live);
    EXPECT_EQ(patternsOf(*model), (std::vector{HapticPattern::alignment, HapticPattern::alignment}));
}

TEST_F(PreviewsTest, NoPreviewWhileOpenButTheDismissedActivityReturns)
{
    auto model = settledPrimary();
    // While open, a preview request opens nothing and plays no haptic. It still brings back a
    // dismissed activity.
    test::write(model->isOpen, true);
    test::write(model->isActivityDismissed, true);
    model->previewTrack();
    EXPECT_FALSE(model->isPreviewingTrack.peek());
    EXPECT_FALSE(model->isActivityDismissed.peek());
    EXPECT_TRUE(haptics.entries.empty());
}

TEST_F(PreviewsTest, MirrorsPreviewWithoutHaptics)
{
    auto primary = settledPrimary();
    auto mirror = NotchViewModel::makeMirror(*primary);
    time.advance(1);
    primary->nowPlaying().track = playing("Song");
    primary->nowPlaying().announceNewTrack();
    EXPECT_EQ(mirror->state(), NotchState::trackPreview);
    // The one haptic comes from the primary; the mirror shows the same preview and records none.
    EXPECT_EQ(haptics.entries.size(), 1u);
    EXPECT_TRUE(patternsOf(*mirror).empty());
}

TEST_F(PreviewsTest, TrackOfTheFrontmostApplicationSetsTheFlagButShowsNothing)
{
    // With hideInSourceApp on and the track coming from the frontmost app, the preview flag is set
    // but the island stays closed and silent.
    defaults().set(settings::hideInSourceApp, true);
    auto model = settledPrimary();
    test::write(model->frontmostBundleID, std::string("com.spotify.client"));
    model->nowPlaying().track = playing("Song", "com.spotify.client");
    model->previewTrack();
    EXPECT_TRUE(model->isPreviewingTrack.peek());
    EXPECT_EQ(model->state(), NotchState::closed);
    EXPECT_TRUE(haptics.entries.empty());
}

TEST_F(PreviewsTest, EndingThePreviewCancelsItsTimer)
{
    // With 3-second previews, the ended preview's timer would fire at 3 s. It is cancelled, so the
    // preview started at 1 s runs until 4 s.
    defaults().set(settings::trackPreviewDuration, 3.0);
    auto model = settledPrimary();
    model->nowPlaying().track = playing("Song");
    model->previewTrack();
    model->endTrackPreview();
    EXPECT_EQ(model->state(), NotchState::live);
    time.advance(1);
    model->previewTrack();
    time.advance(2.5);  // the first preview's end would have fallen here
    EXPECT_TRUE(model->isPreviewingTrack.peek());
}

TEST_F(PreviewsTest, ATrackWithNothingToSayGetsNoPreview)
{
    auto model = settledPrimary();
    auto mirror = NotchViewModel::makeMirror(*model);
    time.advance(1);
    model->nowPlaying().track = playing("Song");
    model->nowPlaying().announceNewTrack();
    ASSERT_EQ(model->state(), NotchState::trackPreview);
    // Neither a title nor an artist (blanks count as none): the preview before ends, none opens.
    for (const char *title : {"", "  \t"}) {
        // Blank titles and a blank artist count as nothing to say: the running preview ends on the
        // primary and the mirror, and the state falls back to live.
        Track empty = playing(title);
        empty.artist = " ";
        model->nowPlaying().track = empty;
        model->nowPlaying().announceNewTrack();
        EXPECT_FALSE(model->isPreviewingTrack.peek()) << '"' << title << '"';
        EXPECT_FALSE(mirror->isPreviewingTrack.peek());
        EXPECT_EQ(model->state(), NotchState::live);
    }
    EXPECT_EQ(patternsOf(*model), std::vector{HapticPattern::alignment}) << "no haptic for the empty tracks";
    // An artist alone is something to say.
    Track artistOnly = playing("");
    artistOnly.artist = "Nina Simone";
    model->nowPlaying().track = artistOnly;
    model->nowPlaying().announceNewTrack();
    EXPECT_EQ(model->state(), NotchState::trackPreview);
}

TEST_F(PreviewsTest, EventPreviewLastsLongerThanTheTrackPreview)
{
    auto model = settledPrimary();
    auto mirror = NotchViewModel::makeMirror(*model);
    time.advance(1);
    // The peek shows the 300 as "5m".
    addEvent(*model, "Quarterly planning session", 300);  // 26 characters
    model->refreshOngoing();
    EXPECT_EQ(model->state(), NotchState::eventPreview);
    EXPECT_EQ(mirror->state(), NotchState::eventPreview);
    EXPECT_EQ(model->peekToDraw()->text(), "5m");
    EXPECT_EQ(patternsOf(*model), std::vector{HapticPattern::alignment});
    EXPECT_TRUE(patternsOf(*mirror).empty());
    // The event preview lasts about 4.5 s, longer than a track preview, then gives way to the
    // event peek.
    time.advance(4.49);
    EXPECT_EQ(model->state(), NotchState::eventPreview);
    time.advance(0.02);
    EXPECT_EQ(model->state(), NotchState::peek);
}

TEST_F(PreviewsTest, ForcedEventActivityPreviewsOnlyLongTitles)
{
    auto model = settledPrimary();
    // "Design review!" is 14 characters and gets no preview; "Design reviews!" is 15 and does.
    model->debugSetOngoing(Peek::event("Design review!", 5, 0, QColor(Qt::red)));
    EXPECT_FALSE(model->isPreviewingEvent.peek());
    model->debugSetOngoing(Peek::event("Design reviews!", 5, 0, QColor(Qt::red)));
    EXPECT_TRUE(model->isPreviewingEvent.peek());
    EXPECT_EQ(model->lastPeek.peek()->kind(), Peek::Kind::event);
}
