// The media-key grabs and the XKB state on the X server that scripts/run-tests starts.
#include "Platform/KeyboardState.h"
#include "Platform/linux/X11/XcbDisplay.h"
#include "Platform/linux/X11/XcbKeyboard.h"
#include "Platform/sim/SimAccessibilityTrust.h"
#include "Services/Readouts/MediaKeyTap.h"
#include "Services/Readouts/SystemMonitor.h"
#include "Platform/sim/SimFocusStatus.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;
using Key = MediaKeyTap::Key;

namespace {

// Runs an X tool with these arguments and tests the result of `runTool` as a boolean.
bool xdotool(const QStringList &args) { return bool(test::runTool(QStringLiteral("xdotool"), args)); }
bool setxkbmap(const QStringList &args) { return bool(test::runTool(QStringLiteral("setxkbmap"), args)); }

// Another client holding a key, as a desktop does.
class KeyHolder {
public:
    // Opens its own X connection and grabs, under any modifiers, every keycode that the shared
    // keymap gives the keysym. The tap's own grab of that key is then refused.
    explicit KeyHolder(xcb_keysym_t keysym) : display_(connectXcbDisplay())
    {
        for (xcb_keycode_t code : XcbKeyboard::shared()->keycodes(keysym))
            xcb_grab_key(display_.connection, 1, display_.root, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
        // `xcb_grab_key` sends no reply. Waiting for this request's reply ensures the server has
        // handled the grabs before the tap tries its own, and the reply is freed at once.
        free(xcb_get_input_focus_reply(display_.connection, xcb_get_input_focus(display_.connection), nullptr));
    }
    ~KeyHolder() { exit(); }
    // Nulling the connection makes the destructor's call a no-op after an explicit `exit`.
    void exit()
    {
        if (display_.connection)
            xcb_disconnect(display_.connection);
        display_.connection = nullptr;
    }

private:
    XcbDisplay display_;
};

class KeyboardIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no shared keyboard there is no X server to test against, so the test is skipped.
        if (!XcbKeyboard::shared())
            GTEST_SKIP() << "needs the X server of scripts/run-tests";
    }
};

}  // namespace

TEST_F(KeyboardIntegrationTest, AGrabbedKeyReachesTheHandlerWithItsModifiersAndFollowsTheKeymap)
{
    SimAccessibilityTrust trust;
    MediaKeyTap tap(mediaKeyGrab(), trust);
    std::vector<std::pair<Key, bool>> calls;
    tap.handler = [&](Key key, bool fine) {
        calls.push_back({key, fine});
        return true;
    };
    // Only these two keys are grabbed, which is why LowerVolume goes unseen below.
    tap.start({Key::volumeUp, Key::mute});
    ASSERT_EQ(tap.state(), MediaKeyTap::State::armed);
    ASSERT_TRUE(xdotool({"key", "XF86AudioRaiseVolume"}));
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls[0], std::make_pair(Key::volumeUp, false));
    ASSERT_TRUE(xdotool({"key", "shift+alt+XF86AudioMute"}));
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }));
    // Shift and Alt together make the press `fine`, whereas a plain press is not.
    EXPECT_EQ(calls[1], std::make_pair(Key::mute, true));
    ASSERT_TRUE(xdotool({"key", "XF86AudioLowerVolume"}));  // not taken: the desktop's
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(calls.size(), 2u);
    // A keymap that moves the key to another keycode: it is taken again there.
    const auto moved = test::runTool(QStringLiteral("xmodmap"), {"-e", "keycode 123 = NoSymbol",
                                                                "-e", "keycode 200 = XF86AudioRaiseVolume"});
    test::waitFor([] { return false; }, 300);
    const bool pressed = xdotool({"key", "XF86AudioRaiseVolume"});
    const bool reached = test::waitFor([&] { return calls.size() == 3; });
    // The US layout is restored before any assertion, so a failure does not leave the changed
    // keymap for later tests.
    setxkbmap({"us"});
    ASSERT_TRUE(moved && pressed);
    EXPECT_TRUE(reached) << "the grab followed the key to its new keycode";
    EXPECT_EQ(tap.state(), MediaKeyTap::State::armed);
    tap.stop();
}

TEST_F(KeyboardIntegrationTest, AKeyAnotherClientHoldsKeepsTheTapWaitingUntilItExits)
{
    SimAccessibilityTrust trust;
    KeyHolder holder(0x1008FF11);  // XF86AudioLowerVolume
    MediaKeyTap tap(mediaKeyGrab(), trust);
    int calls = 0;
    tap.handler = [&](Key, bool) { return ++calls, true; };
    tap.start({Key::volumeDown});
    EXPECT_EQ(tap.state(), MediaKeyTap::State::waiting) << "the grab is refused";
    holder.exit();
    // The bound of 5000 leaves room for the tap's 2-second retry tick after the holder lets go.
    ASSERT_TRUE(test::waitFor([&] { return tap.state() == MediaKeyTap::State::armed; }, 5000))
        << "armed at the next 2 s tick";
    ASSERT_TRUE(xdotool({"key", "XF86AudioLowerVolume"}));
    EXPECT_TRUE(test::waitFor([&] { return calls == 1; }));
    tap.stop();
}

TEST_F(KeyboardIntegrationTest, UnderWaylandNoKeyIsTaken)
{
    // With `WAYLAND_DISPLAY` set, `start` takes no key and the tap stays waiting.
    test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    SimAccessibilityTrust trust;
    MediaKeyTap tap(mediaKeyGrab(), trust);
    tap.start();
    EXPECT_EQ(tap.state(), MediaKeyTap::State::waiting);
    tap.stop();
}

TEST_F(KeyboardIntegrationTest, CapsLockAndTheLayoutFollowXkb)
{
    SimFocusStatus focus;
    // Focus is left unknown so that it plays no part in this test.
    focus.focused = std::nullopt;
    SystemMonitor monitor(keyboardState(), focus);
    std::vector<bool> caps;
    std::vector<std::string> layouts;
    monitor.onCapsLock = [&](bool on) { caps.push_back(on); };
    monitor.onInputSource = [&](const std::string &name) { layouts.push_back(name); };
    monitor.start();
    // The layout is readable as soon as the monitor starts.
    EXPECT_EQ(monitor.inputSource(), "English (US)");

    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
    ASSERT_TRUE(test::waitFor([&] { return caps.size() == 1; }));
    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
    ASSERT_TRUE(test::waitFor([&] { return caps.size() == 2; }));
    EXPECT_EQ(caps, (std::vector<bool>{true, false}));

    ASSERT_TRUE(setxkbmap({"de"}));
    const bool changed = test::waitFor([&] { return !layouts.empty(); });
    // The layout is restored before asserting, for the same reason as the keymap above. The last
    // line then checks that the monitor follows the change back.
    setxkbmap({"us"});
    ASSERT_TRUE(changed);
    EXPECT_EQ(layouts.front(), "German");
    ASSERT_TRUE(test::waitFor([&] { return monitor.inputSource() == "English (US)"; }));
}
