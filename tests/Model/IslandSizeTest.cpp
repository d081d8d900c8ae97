/*
 * Checks the exact sizes the island model reports in each of its looks, on a settled primary model
 * placed on a simulated laptop display with a 185 x 32 notch. The fixture seats the model there in
 * notch style, and usePill switches it to the capsule. The pill tests then advance virtual time
 * past the show-off before measuring. Settings go through the fixture's in-memory defaults and
 * take effect at once, so each expectation builds on the step before it.
 */
#include "IslandTestSupport.h"

using namespace vesk;
using vesk::test::IslandTest;

class IslandSizeTest : public IslandTest {
protected:
    // Moves the already settled model onto the plugged laptop display in notch style.
    IslandSizeTest() { model->updateNotch(plug(laptop()), IslandStyle::notch, false); }
    // Restyles the island on the first screen the simulated screens report as a pill.
    void usePill() { model->updateNotch(screens.screens().front(), IslandStyle::pill, false); }

    // Default member initializers run before the constructor body, so the model exists, one
    // virtual second old, when the body re-seats it.
    std::shared_ptr<NotchViewModel> model = settledPrimary();
};

TEST_F(IslandSizeTest, ClosedHoveredAndPressed)
{
    // Closed in notch style the island is the notch width, 185, and 33 tall. Hovering adds 19 to
    // the width and 5 to the height. Pressing then gives 194 x 34, and the swell scale is that
    // pressed height over the closed one.
    EXPECT_EQ(model->size(), (Size{185, 33}));
    model->setHovering(true);
    EXPECT_EQ(model->size(), (Size{204, 38}));
    model->isPressed = true;
    EXPECT_EQ(model->size(), (Size{194, 34}));
    EXPECT_DOUBLE_EQ(model->swellScale(), 34.0 / 33.0);
    // With the hover swell off while still hovered and pressed, the island ends 10 narrower and 4
    // shorter than closed.
    defaults().set(settings::hoverSwell, false);
    EXPECT_EQ(model->size(), (Size{175, 29}));
}

TEST_F(IslandSizeTest, LiveActivityWidensBothSides)
{
    model->nowPlaying().track = playing("Song");
    // A live track widens each side by 37: 185 + 2 x 37 = 259. Turning off only the artwork keeps
    // that width; only with the visualizer off as well does it fall back to 185.
    EXPECT_EQ(model->sideWidth(), 37);
    EXPECT_EQ(model->size(), (Size{259, 33}));
    defaults().set(settings::showLiveArtwork, false);
    EXPECT_EQ(model->size(), (Size{259, 33}));
    defaults().set(settings::showVisualizer, false);
    EXPECT_EQ(model->size(), (Size{185, 33}));
}

TEST_F(IslandSizeTest, ReadoutUsesItsMeasuredWidthOnceReported)
{
    const Peek volume = Peek::volume(0.5f, false);
    model->show(volume);
    // Before any measurement the volume readout takes 71 per side (327 = 185 + 2 x 71), and a
    // width reported for a different readout is ignored.
    EXPECT_EQ(model->size(), (Size{327, 33}));
    model->setTrailingWidth(40, Peek::volume(0.25f, false));  // another readout's measurement
    EXPECT_EQ(model->size(), (Size{327, 33}));
    model->setTrailingWidth(40, volume);
    // Once its own width of 40 is reported, the side is 40 + 13 = 53.
    EXPECT_EQ(model->size(), (Size{185 + 2 * 53, 33}));
    model->setTrailingWidth(10, volume);  // narrower than the notch height: the height wins
    EXPECT_EQ(model->sideWidth(), 33);
}

TEST_F(IslandSizeTest, TextWidthsComeFromTheReadoutFont)
{
    const double width = NotchViewModel::textWidth("Connected");
    EXPECT_GT(width, 40);
    // Widths are rounded up to whole points.
    EXPECT_EQ(width, std::ceil(width));
    // Monospaced digits: every two-digit percentage is as wide as any other.
    EXPECT_EQ(NotchViewModel::textWidth("11%"), NotchViewModel::textWidth("88%"));
    model->show(Peek::device("headphones", true), 2.5);
    // A device readout's side is its text width plus the same 13 of margin as the volume readout.
    EXPECT_EQ(model->sideWidth(), width + 13);
}

TEST_F(IslandSizeTest, PreviewsAndTheOpenIsland)
{
    model->nowPlaying().track = playing("Song");
    model->previewTrack();
    // The track preview is 279 x 74.5, which is the live track's 259 plus 20. Opening makes it 345
    // x 175, and the volume row adds 34 to the height.
    EXPECT_EQ(model->size(), (Size{279, 74.5}));
    model->open(false);
    EXPECT_TRUE(model->mediaHeaderBesideNotch());
    EXPECT_EQ(model->size(), (Size{345, 175}));
    model->showsVolume = true;
    EXPECT_EQ(model->size(), (Size{345, 209}));
    model->turnPage(1);
    EXPECT_EQ(model->size(), (Size{345, 175}));  // the volume row is on the media page only
}

TEST_F(IslandSizeTest, WideNotchPutsTheOpenHeaderInItsOwnRow)
{
    model->updateNotch(plug({"wide", QSizeF(1512, 982), 2, QSizeF(220, 32), 37}), IslandStyle::notch, false);
    model->open(false);
    EXPECT_FALSE(model->mediaHeaderBesideNotch());
    // A 220-wide notch moves the media header to its own row, 14.5 taller than the 175 beside a
    // 185 notch.
    EXPECT_EQ(model->size(), (Size{345, 189.5}));
}

TEST_F(IslandSizeTest, EventPreviewIsCappedAt460)
{
    const QString title = "A very long meeting title that goes on and on well past any sensible width";
    model->debugSetOngoing(Peek::event(title, 5, time.wallNow() + 300, QColor(Qt::red)));
    ASSERT_EQ(model->state(), NotchState::eventPreview);
    // The long title is capped at 460 wide and keeps the 74.5 preview height that the track
    // preview also has.
    EXPECT_EQ(model->size(), (Size{460, 74.5}));
    model->debugSetOngoing(Peek::event("Design reviews!", 5, time.wallNow() + 300, QColor(Qt::red)));
    EXPECT_EQ(model->size().width, 185 + 2 * 37 + 24);  // a short text keeps the base width
}

TEST_F(IslandSizeTest, TourAndUpdateCards)
{
    Updater::shared().showReady("1.1", std::nullopt, false);
    Updater::shared().setNotes({});
    Updater::shared().setWhatsNew(std::nullopt);
    // With no notes and no what's-new text, the update card is 400 wide and 106 below the 33 of
    // the notch. Two notes add more than 10 and at most 58 to that.
    EXPECT_EQ(model->size(), (Size{400, 33 + 106}));
    Updater::shared().setNotes({"Faster start", "Fixes."});
    const double withNotes = model->size().height;
    EXPECT_GT(withNotes, 33 + 116);
    EXPECT_LE(withNotes, 33 + 116 + 3 * 16);
    Updater::shared().setNotes({});
    usePill();
    // In pill style the same card is 400 x 122. The tour, which outranks it, is 460 x 252.
    EXPECT_EQ(model->size(), (Size{400, 122}));
    model->startOnboarding(0);
    EXPECT_EQ(model->size(), (Size{460, 252}));
    // Puts the process-wide updater back to idle.
    Updater::shared().setPhase(Updater::Phase::idle());
}

TEST_F(IslandSizeTest, PillAddsTheRimAndHasNoHeightSwell)
{
    usePill();
    time.advance(2);  // past the show-off
    // Past the show-off the bare capsule is 124 x 30.
    EXPECT_EQ(model->size(), (Size{124, 30}));
    model->nowPlaying().track = playing("Song");
    EXPECT_EQ(model->sideWidth(), 33);
    // A live track gives sides of 30 + 3 = 33, so the width is 124 + 66 plus the 3 of the rim, at
    // a height of 31.5.
    EXPECT_EQ(model->size(), (Size{124 + 66 + 3, 31.5}));
    model->setHovering(true);
    model->isPressed = true;
    // Hovered and pressed, the width takes the hover's 19 and the press's minus 10, the height is
    // 27.5, and the swell scale is a fixed 1.02.
    EXPECT_EQ(model->size(), (Size{124 + 66 + 3 + 19 - 10, 27.5}));
    EXPECT_DOUBLE_EQ(model->swellScale(), 1.02);
}

TEST_F(IslandSizeTest, PillPreviewsAndOpenIsland)
{
    usePill();
    time.advance(2);
    model->nowPlaying().track = playing("Song");
    model->previewTrack();
    // 124 + 2 x (30 + 3) + 20, plus the rim.
    EXPECT_EQ(model->size(), (Size{213, 73}));
    model->debugSetOngoing(Peek::event("Design reviews!", 5, time.wallNow() + 300, QColor(Qt::red)));
    model->endTrackPreview();
    EXPECT_EQ(model->state(), NotchState::eventPreview);
    // The event preview is 124 + 66 + 24 + 3 = 217 wide and as tall as the track preview. The open
    // capsule is 345 x 172.5, with the header in its own row.
    EXPECT_EQ(model->size(), (Size{124 + 66 + 24 + 3, 73}));
    model->open(false);
    EXPECT_FALSE(model->mediaHeaderBesideNotch());
    EXPECT_EQ(model->size(), (Size{345, 172.5}));
}

TEST_F(IslandSizeTest, PillReadoutMarginFollowsTheCapsuleHeight)
{
    usePill();
    time.advance(2);
    const Peek volume = Peek::volume(0.5f, false);
    model->show(volume);
    // margin 2 x max(3, round(30 x 0.2)) = 12; side max(30, 58 + 12) + 3 = 73.
    EXPECT_EQ(model->sideWidth(), 73);
    // The two 73 sides give 124 + 146, plus the 3 of the rim.
    EXPECT_EQ(model->size(), (Size{124 + 146 + 3, 31.5}));
}

TEST_F(IslandSizeTest, PillBubbleCarriesTheActivityBesideALiveTrack)
{
    usePill();
    model->nowPlaying().track = playing("Song");
    model->countdown().start();
    EXPECT_EQ(model->state(), NotchState::live);
    // Beside a live track the running timer rides in the bubble. A caps lock readout takes the
    // bubble's place until it runs out within the next 2 s.
    EXPECT_EQ(model->bubble(), Peek::timer());
    model->show(Peek::capsLock(true));
    EXPECT_FALSE(model->bubble());
    time.advance(2);
    EXPECT_EQ(model->bubble(), Peek::timer());
    model->setSkipDrag(0);
    test::write(model->isActivityDismissed, true);
    // Once the activity is dismissed, the bubble stays empty.
    EXPECT_FALSE(model->bubble());
}

TEST_F(IslandSizeTest, CapsuleTucksAwayBelowTheNotchWhenIdle)
{
    usePill();
    EXPECT_FALSE(model->isTuckedAway());  // showing off after the change
    time.advance(1.81);
    // The show-off lasts no more than 1.81 s, and after it the idle capsule tucks away. Hovering
    // brings it out, and a morph in progress tucks it away again.
    EXPECT_TRUE(model->isTuckedAway());
    model->setHovering(true);
    EXPECT_FALSE(model->isTuckedAway());
    model->setHovering(false);
    test::write(model->isMorphing, true);
    EXPECT_TRUE(model->isTuckedAway());
}
