/*
 * Drives DebugDiagnostics with VESK_DEBUG_* switches from a made-up environment and checks, on the
 * fixture's simulated clock, when and how each switch acts on the island model, the settings
 * window and the film. Most tests advance time just short of and just past the expected delay, so
 * each delay is pinned from both sides. The play and tab tests first prepare what the switch
 * refers to: a list of debug tracks, or a running extension.
 */
#include "DiagnosticsTestSupport.h"

#include "TestSupport.h"

#include <QFile>

using namespace vesk;
using vesk::test::DiagnosticsTest;

namespace {

class DebugSwitchesTest : public DiagnosticsTest {
protected:
    // Three debug tracks, A, B and C, as VESK_DEBUG_MEDIA gives them.
    void withDebugTracks()
    {
        QFile file(tracks.filePath(QStringLiteral("tracks.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"title":"A"},{"title":"B"},{"title":"C"}])");
        file.close();
        // nowPlaying().start() runs while this variable points at the folder holding tracks.json,
        // which is how the three tracks become debug tracks.
        test::ScopedEnv media("VESK_DEBUG_MEDIA", tracks.path().toStdString());
        model->nowPlaying().start();
        ASSERT_TRUE(model->nowPlaying().hasDebugTracks());
    }
    // Gives "none" when nothing is playing, so an unset track can be compared like any title.
    std::string title() const
    {
        const auto &track = model->nowPlaying().track.peek();
        return track ? track->title : "none";
    }
    // Looks up the entry of the page list at the model's current page index.
    std::optional<IslandPage> currentPage() const { return model->pages().at(size_t(model->page())); }

    QTemporaryDir tracks;
};

}  // namespace

TEST_F(DebugSwitchesTest, PlayStartsItsTrackAfterOneSecondCountingFromTheEnd)
{
    withDebugTracks();
    // With three tracks, the value is taken as a zero-based index modulo three, negatives counting
    // from the end: -1 and +2 give index 2 (C), 4 gives 4 % 3 = 1 (B), and the lowest 64-bit value
    // leaves -2 modulo 3, which is index 1 (B).
    for (const auto &[value, expected] : std::vector<std::pair<const char *, std::string>>{
             {"-1", "C"}, {"+2", "C"}, {"4", "B"}, {"-9223372036854775808", "B"}}) {
        // Each round must start with nothing playing, or the previous round's track would still
        // show.
        model->nowPlaying().clearEverything();
        auto diagnostics = install(env({{"VESK_DEBUG_PLAY", value}}));
        time.advance(0.99);
        EXPECT_EQ(title(), "none") << value;
        time.advance(0.02);
        EXPECT_EQ(title(), expected) << value;
    }
}

TEST_F(DebugSwitchesTest, AMalformedPlaySchedulesNothing)
{
    withDebugTracks();
    // A trailing letter, a leading space and an empty value all fail to parse, so no track starts
    // even after two seconds.
    for (const char *value : {"2x", " 2", ""}) {
        auto diagnostics = install(env({{"VESK_DEBUG_PLAY", value}}));
        time.advance(2);
        EXPECT_EQ(title(), "none") << value;
    }
}

TEST_F(DebugSwitchesTest, TabOpensItsPageAfterThreeSecondsAndOtherNamesAreExtensions)
{
    {
        // "timer" names a built-in page.
        auto diagnostics = install(env({{"VESK_DEBUG_TAB", "timer"}}));
        time.advance(2.99);
        EXPECT_FALSE(model->isOpen.peek());
        time.advance(0.02);
        EXPECT_TRUE(model->isOpen.peek());
        EXPECT_EQ(currentPage(), IslandPage::timer());
    }
    // Closing first means the second install must open the island again before its page can be
    // checked.
    model->close(false);
    // Any other tab name is an extension's, so that extension is set running before the switch
    // asks for its page.
    runExtension("Media", "running");
    auto diagnostics = install(env({{"VESK_DEBUG_TAB", "Media"}}));
    time.advance(3);
    EXPECT_EQ(currentPage(), IslandPage::ext("Media"));
}

TEST_F(DebugSwitchesTest, VolumeRowAfterEightSeconds)
{
    // The switch only has to be present; an empty value is enough.
    auto diagnostics = install(env({{"VESK_DEBUG_VOLUME_ROW", ""}}));
    time.advance(7.99);
    EXPECT_FALSE(model->showsVolume.peek());
    time.advance(0.02);
    EXPECT_TRUE(model->showsVolume.peek());
}

TEST_F(DebugSwitchesTest, BounceAlternatesEveryNinetyHundredthsForEver)
{
    // The first open comes at 0.9 s, and each later 0.9 s flips the island, so samples at 0.91,
    // 1.81, 2.71 and so on alternate open and closed.
    auto diagnostics = install(env({{"VESK_DEBUG_BOUNCE", "1"}}));
    time.advance(0.89);
    EXPECT_FALSE(model->isOpen.peek());
    std::vector<bool> seen;
    for (int i = 0; i < 6; ++i) {
        time.advance(i == 0 ? 0.02 : 0.9);
        seen.push_back(model->isOpen.peek());
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, false}));
    // A close is ignored while pinned open: the island stays open from then on.
    time.advance(0.9);
    // Once pinned open, the bouncing closes have no effect, yet the bounce keeps running.
    model->isPinnedOpen = true;
    time.advance(0.9 * 3);
    EXPECT_TRUE(model->isOpen.peek());
    EXPECT_TRUE(diagnostics->isBouncing());
}

TEST_F(DebugSwitchesTest, SizePreviewStepsTheWidthEachToItsOwnTargetAndRestoresIt)
{
    // 4.0 is the stored base: step k sets the width to 4 + k at 3 s + 0.4 × (k − 1), so the last
    // step lands at 5.8 s, and at 8 s the base 4.0 comes back.
    defaults().set(settings::notchWidthAdjustment, 4.0);
    const double t0 = time.now();
    auto diagnostics = install(env({{"VESK_DEBUG_SIZE_PREVIEW", ""}}));
    time.advance(2.99);
    EXPECT_EQ(defaults().value(settings::notchWidthAdjustment), 4.0);
    for (int k = 1; k <= 8; ++k) {
        // Advances to 1 ms past step k, e.g. 3.001 s for k = 1 and 5.801 s for k = 8.
        time.advance(t0 + 3.0 + 0.4 * (k - 1) + 0.001 - time.now());
        EXPECT_DOUBLE_EQ(defaults().value(settings::notchWidthAdjustment), 4.0 + k) << "step " << k;
        // Storing 100 between steps shows the next step still gives 4 + k, counted from the saved
        // base.
        defaults().set(settings::notchWidthAdjustment, 100.0);  // a step never adds to what is stored
    }
    time.advance(t0 + 8.0 - 0.01 - time.now());
    EXPECT_EQ(defaults().value(settings::notchWidthAdjustment), 100.0);
    time.advance(0.02);
    EXPECT_EQ(defaults().value(settings::notchWidthAdjustment), 4.0);
}

TEST_F(DebugSwitchesTest, PaneOpensSettingsWithTheLightAppearanceAndClosesThemAfterSixSeconds)
{
    QWidget window;
    host.settingsWindow = [&] { return &window; };
    auto diagnostics = install(env({{"VESK_DEBUG_PANE", ""}, {"VESK_DEBUG_LIGHT", ""}, {"VESK_DEBUG_CLOSE_SETTINGS", ""}}));
    // The settings are shown and the light appearance applied at install, with no delay.
    EXPECT_EQ(settingsCalls, 1);
    EXPECT_EQ(lightAt, 1.0);  // the fixture's island settled for its first second
    time.advance(5.99);
    EXPECT_FALSE(closedAt);
    time.advance(0.02);
    ASSERT_TRUE(closedAt);
    // Closing comes six seconds after an install done at 1 s of the fixture's clock.
    EXPECT_NEAR(*closedAt, 7.0, 1e-9);
}

TEST_F(DebugSwitchesTest, LightAndCloseSettingsWithoutPaneDoNothing)
{
    QWidget window;
    host.settingsWindow = [&] { return &window; };
    // The light and close switches only act together with the pane switch, so alone they do
    // nothing.
    auto diagnostics = install(env({{"VESK_DEBUG_LIGHT", ""}, {"VESK_DEBUG_CLOSE_SETTINGS", ""}}));
    time.advance(10);
    EXPECT_EQ(settingsCalls, 0);
    EXPECT_FALSE(lightAt);
    EXPECT_FALSE(closedAt);
}

TEST_F(DebugSwitchesTest, CloseSettingsWithNoWindowLeftDoesNothing)
{
    // The fixture's settingsWindow gives nullptr, so there is no window left to close.
    auto diagnostics = install(env({{"VESK_DEBUG_PANE", "about"}, {"VESK_DEBUG_CLOSE_SETTINGS", ""}}));
    time.advance(6);
    EXPECT_EQ(settingsCalls, 1);
    EXPECT_FALSE(closedAt);
}

TEST_F(DebugSwitchesTest, OnboardingAtOnceAndRecordAfterTwoSeconds)
{
    const std::string film = folder.filePath("film").toStdString();
    // Onboarding is shown at once, while the film starts two seconds later and is the full
    // variant.
    auto diagnostics = install(env({{"VESK_DEBUG_ONBOARDING", "2"}, {"VESK_DEBUG_RECORD", film.c_str()}}));
    EXPECT_EQ(onboardingCalls, 1);
    time.advance(1.99);
    EXPECT_FALSE(diagnostics->film());
    time.advance(0.02);
    ASSERT_TRUE(diagnostics->film());
    EXPECT_TRUE(diagnostics->film()->isRecording());
    EXPECT_EQ(diagnostics->film()->variant(), FilmRecorder::Variant::full);
}

TEST_F(DebugSwitchesTest, NoSwitchesScheduleNothing)
{
    // Counts the main queue's pending tasks first, so only tasks added by install would show up as
    // a difference.
    const size_t before = mainQueue().pendingCount();
    auto diagnostics = install();
    EXPECT_EQ(mainQueue().pendingCount(), before);
    EXPECT_EQ(settingsCalls + onboardingCalls, 0);
}
