/*
 * Drives MediaKeyTap with hand-built system-defined key events, a simulated grab, simulated
 * accessibility trust and virtual time. `process` returns true when an event passes on and false
 * when it is swallowed. The fixture's handler records each key with its fine flag and returns
 * `consume`, which decides whether a key-down is swallowed. `start` grabs keys and runs a 2-second
 * retry timer that re-checks trust and grabs, while `stop` and `removeTap` release the keys and
 * forget swallowed presses.
 */
#include "Platform/sim/SimAccessibilityTrust.h"
#include "Platform/sim/SimMediaKeyGrab.h"
#include "Base/VirtualTime.h"
#include "Services/Readouts/MediaKeyTap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;
using Key = MediaKeyTap::Key;

namespace {

class MediaKeyTapTest : public ::testing::Test {
protected:
    MediaKeyTapTest()
    {
        // The handler's return value decides whether a key-down is swallowed. Tests flip `consume`
        // to change it.
        tap.handler = [this](Key key, bool fine) {
            calls.push_back({key, fine});
            return consume;
        };
    }
    // A key event as the grab delivers it: true when it passes.
    bool event(int code, int64_t state, uint64_t flags = 0)
    {
        // Packs the key code into bits 16 and up of the data word and puts the key state in the
        // low bits. For example, code 7 gives `(7 << 16) | state`.
        return tap.process({SystemKeyEvent::systemDefined, SystemKeyEvent::auxiliaryButtons,
                            (int64_t(code) << 16) | state, flags});
    }
    bool down(Key key, uint64_t flags = 0) { return event(MediaKeyTap::code(key), SystemKeyEvent::keyDown, flags); }
    bool up(Key key) { return event(MediaKeyTap::code(key), SystemKeyEvent::keyUp); }

    struct Call {
        Key key;
        bool fine;
        bool operator==(const Call &) const = default;
    };
    VirtualTime time;
    SimMediaKeyGrab grab;
    SimAccessibilityTrust trust;
    MediaKeyTap tap{grab, trust};
    std::vector<Call> calls;
    bool consume = true;
};

}  // namespace

TEST_F(MediaKeyTapTest, AConsumedKeyDownDeletesItsOneKeyUp)
{
    // The swallowed key-down deletes exactly one matching key-up.
    EXPECT_FALSE(down(Key::volumeUp));
    EXPECT_FALSE(up(Key::volumeUp));
    EXPECT_TRUE(up(Key::volumeUp)) << "a second key-up passes";
    consume = false;
    EXPECT_TRUE(down(Key::mute));
    // When the handler did not consume the key-down, its key-up is not swallowed either.
    EXPECT_TRUE(up(Key::mute)) << "the key-down passed, so does its key-up";
}

TEST_F(MediaKeyTapTest, EveryRepeatIsAKeyDownAndTheLastKeyUpIsDeleted)
{
    const int64_t repeat = 1;  // the auto-repeat bit is not looked at
    EXPECT_FALSE(down(Key::brightnessUp));
    EXPECT_FALSE(event(MediaKeyTap::code(Key::brightnessUp), SystemKeyEvent::keyDown | repeat));
    EXPECT_FALSE(event(MediaKeyTap::code(Key::brightnessUp), SystemKeyEvent::keyDown | repeat));
    // The original key-down and both repeats each reach the handler, three calls in all, and the
    // key-up after them is still swallowed.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_FALSE(up(Key::brightnessUp));
}

TEST_F(MediaKeyTapTest, FineNeedsShiftAndOptionBoth)
{
    const uint64_t control = 0x40000, command = 0x100000;
    down(Key::volumeDown, SystemKeyEvent::shift);
    down(Key::volumeDown, SystemKeyEvent::option);
    down(Key::volumeDown, control | SystemKeyEvent::option);
    down(Key::volumeDown, SystemKeyEvent::shift | SystemKeyEvent::option);
    down(Key::volumeDown, SystemKeyEvent::shift | SystemKeyEvent::option | command);
    std::vector<bool> fine;
    for (const auto &call : calls)
        fine.push_back(call.fine);
    // Only the last two events hold both Shift and Option. Any extra modifier, as in the last one,
    // does not cancel `fine`.
    EXPECT_EQ(fine, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(MediaKeyTapTest, OtherKeysCodesAndSubtypesPassUntouched)
{
    for (int code : {4, 5, 6, 8, 16, 19, 20, 255})
        EXPECT_TRUE(event(code, SystemKeyEvent::keyDown)) << code;
    // Subtype 7 and event type 10 pass even with a media key's state, and so do the codes above.
    EXPECT_TRUE(tap.process({SystemKeyEvent::systemDefined, 7, SystemKeyEvent::keyDown, 0}));
    EXPECT_TRUE(tap.process({10, SystemKeyEvent::auxiliaryButtons, SystemKeyEvent::keyDown, 0}));
    // A word with bits above bit 18 is not a media key, even when bits 16 to 23 read 0.
    EXPECT_TRUE(tap.process({SystemKeyEvent::systemDefined, SystemKeyEvent::auxiliaryButtons,
                             (int64_t(1) << 24) | SystemKeyEvent::keyDown, 0}));
    // None of these events reached the handler.
    EXPECT_TRUE(calls.empty());
    tap.handler = nullptr;
    // With no handler, even a media key-down passes.
    EXPECT_TRUE(down(Key::volumeUp)) << "with no handler the key passes";
}

TEST_F(MediaKeyTapTest, RemovingTheTapForgetsHeldKeys)
{
    tap.start();
    EXPECT_FALSE(down(Key::volumeUp));
    tap.removeTap();
    // `removeTap` forgot the held key-down, so its key-up passes, and the key's grab is released.
    EXPECT_TRUE(up(Key::volumeUp));
    EXPECT_FALSE(grab.isHeld(mediakey::soundUp));
}

TEST_F(MediaKeyTapTest, StatesFollowTrustGrabsAndTheRetryTimer)
{
    EXPECT_EQ(tap.state(), MediaKeyTap::State::off);
    trust.permission.setState(SimAccessPermission::State::denied);
    tap.start();
    EXPECT_EQ(tap.state(), MediaKeyTap::State::waiting) << "no trust: the timer alone";
    trust.permission.setState(SimAccessPermission::State::granted);
    // Trust changed at time 0 is seen only at the retry tick at 2.0, not at 1.9.
    time.advance(1.9);
    EXPECT_EQ(tap.state(), MediaKeyTap::State::waiting);
    time.advance(0.1);
    EXPECT_EQ(tap.state(), MediaKeyTap::State::armed) << "granted: armed at the next tick";
    // A `start` with no key list grabs these five codes.
    for (int code : {0, 1, 2, 3, 7})
        EXPECT_TRUE(grab.isHeld(code));

    trust.permission.setState(SimAccessPermission::State::denied);
    // Until the next tick the tap still swallows keys, even though trust is already denied.
    EXPECT_FALSE(down(Key::mute));
    time.advance(2.0);
    EXPECT_EQ(tap.state(), MediaKeyTap::State::waiting) << "revoked: the keys go back at the next tick";
    EXPECT_FALSE(grab.isHeld(mediakey::mute));
    EXPECT_TRUE(up(Key::mute)) << "the swallowed set went with the keys";

    tap.stop();
    EXPECT_EQ(tap.state(), MediaKeyTap::State::off);
    trust.permission.setState(SimAccessPermission::State::granted);
    time.advance(10);
    // After `stop` no retry timer is left, so granting trust does not re-arm the tap.
    EXPECT_EQ(tap.state(), MediaKeyTap::State::off) << "stopped: no timer tries again";
}

TEST_F(MediaKeyTapTest, RefusedGrabsWaitAndFreedOnesArmWithinTwoSeconds)
{
    grab.desktopHoldsKeys = true;
    tap.start();
    EXPECT_EQ(tap.state(), MediaKeyTap::State::waiting);
    time.advance(4);
    EXPECT_EQ(tap.state(), MediaKeyTap::State::waiting);
    grab.desktopHoldsKeys = false;  // the desktop let go of the keys
    time.advance(2.0);
    // The freed keys are taken at the first tick after the desktop lets them go.
    EXPECT_EQ(tap.state(), MediaKeyTap::State::armed);
}

TEST_F(MediaKeyTapTest, StartingAgainKeepsOneTimerAndGrabsOnlyTheWantedKeys)
{
    tap.start({Key::volumeUp, Key::volumeDown, Key::mute});
    tap.start({Key::volumeUp, Key::volumeDown, Key::mute});
    EXPECT_TRUE(grab.isHeld(mediakey::soundUp));
    EXPECT_FALSE(grab.isHeld(mediakey::brightnessUp)) << "not wanted: left to the desktop";
    // This swallowed volumeUp key-down is left pending for the next start.
    EXPECT_FALSE(down(Key::volumeUp));
    tap.start({Key::brightnessUp, Key::brightnessDown});
    EXPECT_FALSE(grab.isHeld(mediakey::soundUp)) << "no longer wanted: handed back";
    EXPECT_TRUE(grab.isHeld(mediakey::brightnessDown));
    // The key-up passes because the swallowed key-down of a key handed back is forgotten with its
    // grab.
    EXPECT_TRUE(up(Key::volumeUp)) << "a key handed back forgets its swallowed key-down";
    const size_t pending = time.queue().pendingCount();
    tap.start({Key::brightnessUp, Key::brightnessDown});
    // Starting again reuses the one retry timer, so the queue holds no extra task.
    EXPECT_EQ(time.queue().pendingCount(), pending) << "no second retry timer";
}

TEST_F(MediaKeyTapTest, PressesReachTheTapOnlyForHeldKeys)
{
    // A key that is not held gives no result, because the press never reaches the tap.
    EXPECT_FALSE(grab.press(mediakey::soundUp, true, 0)) << "not held: the desktop's";
    tap.start({Key::volumeUp});
    // For a held key, the press returns whether the handler consumed it.
    EXPECT_EQ(grab.press(mediakey::soundUp, true, 0), std::optional(true));
    consume = false;
    EXPECT_EQ(grab.press(mediakey::soundUp, true, 0), std::optional(false));
    EXPECT_EQ(calls.size(), 2u);
}
