/*
 * Checks ReadoutRules over simulated sources. It covers how the media-key handler steps, clamps,
 * mutes and shows volume and brightness, and when it lets a key pass. It also covers how the
 * brightness watch rides the system monitor's poll, and how wire() keeps the key tap, the grabbed
 * keys and the download subscription in line with the settings and the accessibility trust. Volume
 * steps are 1/16, or 1/64 when the handler's second argument is true, and brightness steps by
 * 1/16. The rules write to the primary model, and shown() reads back its readout.
 */
#include "Model/ReadoutRules.h"
#include "Platform/sim/SimPowerSupply.h"
#include "Services/NowPlaying/VolumeService.h"

#include "Model/IslandTestSupport.h"

using namespace vesk;
using vesk::test::IslandTest;
using Key = MediaKeyTap::Key;

// The media-key handler, the brightness watch and the key-tap sync over simulated sources.
class ReadoutRulesHandlerTest : public IslandTest {
protected:
    ReadoutRulesHandlerTest()
    {
        // Sets up one built-in output at half volume, unmuted, as the default. The flush lets the
        // started audio read it before any test runs.
        audioDevices.systemSetOutputs({{AudioDevice{1, "Built-in Speakers", AudioTransport::builtin}, 0.5f, false}});
        audioDevices.systemSetDefault(1u);
        primary->startAudio();
        time.flush();
    }
    // The primary model's current readout, if any.
    std::optional<Peek> shown() const { return primary->peek.peek(); }
    float deviceVolume() const { return *audioDevices.volume(1); }
    bool deviceMuted() const { return *audioDevices.isMuted(1); }
    // Changes the volume on the system side and flushes, so the model hears the change before the
    // next key.
    void setVolume(float level, bool muted = false)
    {
        audioDevices.systemSetVolume(1, level, muted);
        time.flush();
    }

    // Members are built in declaration order, so the primary and every source exist before rules,
    // which refers to them all.
    std::shared_ptr<NotchViewModel> primary = settledPrimary();
    SimPowerSupply power;
    BatteryService battery{power};
    MediaKeyTap keyTap{keyGrab, trust};
    SystemMonitor system{keyboard, focusState};
    DownloadMonitor downloads{fileProgress};
    ReadoutRules rules{*primary, ReadoutSources{battery, keyTap, system, downloads}, light};
};

TEST_F(ReadoutRulesHandlerTest, VolumeStepsClampAndAreFineWithShiftAndOption)
{
    // Up from 0.99 and down from 0.03 clamp to 1 and 0. From 0.5, a fine up step gives 0.5 + 1/64
    // = 0.515625, and a normal down step then gives 0.515625 - 1/16 = 0.453125.
    setVolume(0.99f);
    EXPECT_TRUE(rules.handle(Key::volumeUp, false));
    EXPECT_EQ(deviceVolume(), 1.0f);
    EXPECT_EQ(shown(), Peek::volume(1.0f, false));
    setVolume(0.03f);
    EXPECT_TRUE(rules.handle(Key::volumeDown, false));
    EXPECT_EQ(deviceVolume(), 0.0f);
    EXPECT_EQ(shown(), Peek::volume(0.0f, false));
    setVolume(0.5f);
    EXPECT_TRUE(rules.handle(Key::volumeUp, true));
    EXPECT_EQ(deviceVolume(), 0.515625f);
    EXPECT_TRUE(rules.handle(Key::volumeDown, false));
    EXPECT_EQ(deviceVolume(), 0.453125f);
}

TEST_F(ReadoutRulesHandlerTest, VolumeUpUnmutesAndVolumeDownKeepsTheMute)
{
    setVolume(0.5f, true);
    // Volume down on a muted output keeps the mute and shows 0.4375, and volume up unmutes at 0.5.
    EXPECT_TRUE(rules.handle(Key::volumeDown, false));
    EXPECT_TRUE(deviceMuted());
    EXPECT_EQ(shown(), Peek::volume(0.4375f, true));
    EXPECT_TRUE(rules.handle(Key::volumeUp, false));
    EXPECT_FALSE(deviceMuted());
    EXPECT_EQ(shown(), Peek::volume(0.5f, false));
    // A failed mute read after volume down shows the readout as not muted.
    setVolume(0.5f, true);
    audioDevices.failMuteReads(true);
    EXPECT_TRUE(rules.handle(Key::volumeDown, false));
    EXPECT_EQ(shown(), Peek::volume(0.4375f, false));
}

TEST_F(ReadoutRulesHandlerTest, MuteTogglesAndAnUnreadableStateMutes)
{
    // Each press flips the mute state read from the output.
    EXPECT_TRUE(rules.handle(Key::mute, false));
    EXPECT_TRUE(deviceMuted());
    EXPECT_EQ(shown(), Peek::volume(0.5f, true));
    EXPECT_TRUE(rules.handle(Key::mute, false));
    EXPECT_FALSE(deviceMuted());
    audioDevices.failMuteReads(true);
    EXPECT_TRUE(rules.handle(Key::mute, false));
    audioDevices.failMuteReads(false);
    EXPECT_TRUE(deviceMuted()) << "the read failed: the key mutes";
    EXPECT_EQ(shown(), Peek::volume(0.5f, false)) << "the second read failed too: shown not muted";
}

TEST_F(ReadoutRulesHandlerTest, KeysPassWithTheirReadoutOffOrNothingToWrite)
{
    // With the volume readout off, the volume keys return false, so the key passes on, and the
    // level is untouched. The brightness keys are still handled.
    defaults().set(settings::showVolumeHUD, false);
    EXPECT_FALSE(rules.handle(Key::volumeUp, false));
    EXPECT_FALSE(rules.handle(Key::mute, false));
    EXPECT_EQ(deviceVolume(), 0.5f);
    EXPECT_TRUE(rules.handle(Key::brightnessUp, false)) << "the brightness readout is still on";
    defaults().set(settings::showVolumeHUD, true);
    defaults().set(settings::showBrightnessHUD, false);
    EXPECT_FALSE(rules.handle(Key::brightnessDown, false));

    time.advance(2);  // the brightness readout is over
    // A refused write or a missing default output also returns false and shows nothing.
    audioDevices.refuseWrites(true);
    EXPECT_FALSE(rules.handle(Key::volumeUp, false));
    EXPECT_FALSE(rules.handle(Key::mute, false));
    EXPECT_FALSE(shown()) << "a refused write shows nothing";
    audioDevices.systemSetDefault(std::nullopt);
    time.flush();
    audioDevices.refuseWrites(false);
    EXPECT_FALSE(rules.handle(Key::volumeDown, false)) << "no output: no volume";
    EXPECT_FALSE(rules.handle(Key::mute, false));
}

TEST_F(ReadoutRulesHandlerTest, BrightnessClampsAroundTheSetterAndRecordsTheLevel)
{
    // Brightness is clamped before the setter: 0.03 down gives 0 and 0.99 up gives 1, and the
    // level written is recorded as the last brightness. Without a backlight the key passes.
    light.change(0.03f);
    EXPECT_TRUE(rules.handle(Key::brightnessDown, false));
    EXPECT_EQ(light.level(), 0.0f);
    EXPECT_EQ(rules.lastBrightness(), 0.0f);
    EXPECT_EQ(shown(), Peek::brightness(0.0f));
    light.change(0.99f);
    EXPECT_TRUE(rules.handle(Key::brightnessUp, false));
    EXPECT_EQ(light.level(), 1.0f);
    EXPECT_EQ(shown(), Peek::brightness(1.0f));
    light.present = false;
    EXPECT_FALSE(rules.handle(Key::brightnessUp, false));
}

TEST_F(ReadoutRulesHandlerTest, TheWatchShowsChangesOfAtLeastTwoHundredthsAsFloats)
{
    light.change(0.5f);
    // Starting the watch records the present level without showing it.
    rules.watchBrightness();
    EXPECT_EQ(rules.lastBrightness(), 0.5f);
    light.change(0.52f);  // 0.52f - 0.5f is just under 0.02f
    time.advance(SystemMonitor::pollInterval);
    EXPECT_FALSE(shown());
    // An unshown change still moves the reference, so the next poll measures from 0.52, and 0.55 -
    // 0.52 passes the threshold.
    EXPECT_EQ(rules.lastBrightness(), 0.52f);
    light.change(0.55f);
    time.advance(SystemMonitor::pollInterval);
    EXPECT_EQ(shown(), Peek::brightness(0.55f));

    // A key's own change is not shown a second time by the watch.
    time.advance(2);
    // The key steps 0.55 up by 1/16 to 0.6125 and records it. The poll after the key's readout has
    // run out therefore finds no change to show.
    EXPECT_TRUE(rules.handle(Key::brightnessUp, false));
    EXPECT_EQ(shown(), Peek::brightness(0.6125f));
    time.advance(1.7);
    time.advance(SystemMonitor::pollInterval);
    EXPECT_FALSE(shown());
}

TEST_F(ReadoutRulesHandlerTest, TheWatchForgetsTheLevelWhileItsReadoutIsOff)
{
    rules.watchBrightness();
    // Turning the readout off clears the recorded level at the next poll. The first poll after
    // turning it back on records 0.9 without showing it.
    defaults().set(settings::showBrightnessHUD, false);
    time.advance(SystemMonitor::pollInterval);
    EXPECT_FALSE(rules.lastBrightness());
    light.change(0.9f);
    time.advance(SystemMonitor::pollInterval);
    defaults().set(settings::showBrightnessHUD, true);
    time.advance(SystemMonitor::pollInterval);
    EXPECT_FALSE(shown()) << "a change made while off is never shown";
    EXPECT_EQ(rules.lastBrightness(), 0.9f);
}

TEST_F(ReadoutRulesHandlerTest, TheWatchRunsOnTheInputPollsTickWithoutATimerOfItsOwn)
{
    // With the input poll already running, starting the watch queues nothing, and the brightness
    // change shows on the poll's next tick.
    system.start();
    const size_t before = time.queue().pendingCount();
    light.change(0.5f);
    rules.watchBrightness();
    EXPECT_EQ(time.queue().pendingCount(), before) << "one wake-up serves both polls";
    light.change(0.6f);
    time.advance(SystemMonitor::pollInterval);
    EXPECT_EQ(shown(), Peek::brightness(0.6f));
}

TEST_F(ReadoutRulesHandlerTest, NoBacklightMeansNoWatchTimer)
{
    // Without a backlight the watch neither queues work nor records a level.
    light.present = false;
    const size_t before = time.queue().pendingCount();
    rules.watchBrightness();
    EXPECT_EQ(time.queue().pendingCount(), before);
    EXPECT_FALSE(rules.lastBrightness());
}

TEST_F(ReadoutRulesHandlerTest, TheSyncWantsTheTapOnlyWithReplaceAndGrabsOnlyKeysWithAReadout)
{
    // wire() subscribes to downloads at once but leaves the tap off until replaceSystemHUD is on,
    // and then arms it with five keys.
    rules.wire();
    EXPECT_EQ(keyTap.state(), MediaKeyTap::State::off);
    EXPECT_TRUE(downloads.isSubscribed());
    defaults().set(settings::replaceSystemHUD, true);
    EXPECT_EQ(keyTap.state(), MediaKeyTap::State::armed);
    EXPECT_EQ(keyTap.wanted().size(), 5u);
    // Losing the backlight takes effect at the next settings change, which drops the two
    // brightness keys.
    light.present = false;
    defaults().set(settings::showVolumeHUD, true);  // any settings change syncs again
    EXPECT_EQ(keyTap.wanted(), (MediaKeyTap::Keys{Key::volumeUp, Key::volumeDown, Key::mute}))
        << "no backlight: the brightness keys stay the desktop's";
    // A key press reaches the handler through the grab.
    EXPECT_EQ(keyGrab.press(mediakey::soundUp, true, 0), std::optional(true));
    // The grabbed sound-up key runs the handler: 0.5 + 1/16 = 0.5625.
    EXPECT_EQ(deviceVolume(), 0.5625f);
}

TEST_F(ReadoutRulesHandlerTest, ReplacingWithoutTrustArmsTheTimerOnly)
{
    // With trust denied, replacing leaves the tap waiting and the key ungrabbed. Once trust is
    // granted, the tap is armed within 2 s.
    trust.permission.setState(SimAccessPermission::State::denied);
    rules.wire();
    defaults().set(settings::replaceSystemHUD, true);
    EXPECT_EQ(keyTap.state(), MediaKeyTap::State::waiting);
    EXPECT_FALSE(keyGrab.press(mediakey::soundUp, true, 0)) << "the key stays the desktop's";
    trust.permission.setState(SimAccessPermission::State::granted);
    time.advance(2.0);
    EXPECT_EQ(keyTap.state(), MediaKeyTap::State::armed);
}

TEST_F(ReadoutRulesHandlerTest, TurningDownloadsOffClearsEveryIslandWithoutAFinishedReadout)
{
    auto mirror = NotchViewModel::makeMirror(*primary);
    rules.wire();
    downloads.reportProgress(0.3);
    EXPECT_TRUE(mirror->downloadFraction().peek());
    // Turning download activity off unsubscribes and clears the fraction on both the primary and
    // the mirror, and shows nothing.
    defaults().set(settings::showDownloadActivity, false);
    EXPECT_FALSE(downloads.isSubscribed());
    EXPECT_FALSE(primary->downloadFraction().peek());
    EXPECT_FALSE(mirror->downloadFraction().peek());
    EXPECT_FALSE(shown());
}

TEST_F(ReadoutRulesHandlerTest, CallbacksDoNothingOnceTheRulesAreGone)
{
    // The key tap still holds a handler after these rules are destroyed. Calling it returns false,
    // and a caps lock change shows no readout.
    auto gone = std::make_unique<ReadoutRules>(*primary, ReadoutSources{battery, keyTap, system, downloads}, light);
    gone->wire();
    gone.reset();
    EXPECT_FALSE(keyTap.handler(Key::volumeUp, false));
    keyboard.setCapsLock(true);
    time.advance(0.1);
    EXPECT_FALSE(shown());
}

TEST_F(ReadoutRulesHandlerTest, ALayoutWithoutANameShowsNoReadout)
{
    // As the input-state monitor reports a new layout.
    auto layout = [&](const char *name) {
        // Reports the layout and flushes, so that any readout reaches the model before it is
        // checked.
        rules.inputSource(QString::fromUtf8(name));
        time.flush();
    };
    layout("German");
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->text(), QStringLiteral("German"));
    time.advance(10);  // the readout's time is over
    ASSERT_FALSE(shown());
    // An empty or blank name: nothing to read, so nothing shows.
    for (const char *name : {"", "   "}) {
        layout(name);
        EXPECT_FALSE(shown()) << '"' << name << '"';
    }
    // A named layout after blank ones shows again.
    layout("French");
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->text(), QStringLiteral("French"));
}
