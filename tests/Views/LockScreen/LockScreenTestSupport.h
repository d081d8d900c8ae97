/*
 * Fixture for the lock-screen tests. The constructor hooks up the simulated session lock and
 * resets LockSounds. start() builds the settled primary model and a controller whose factory
 * records every window it makes, so padlock() and card() can index them in creation order. The
 * destructor tears down in reverse and unhooks the lock. Tests plug their screens first, then call
 * start().
 */
#pragma once

#include "Platform/sim/SimClipPlayer.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Platform/sim/SimScreenLock.h"
#include "Views/LockScreen/LockScreenController.h"
#include "Views/LockScreen/LockSounds.h"

#include "Model/IslandTestSupport.h"

#include <memory>
#include <vector>

namespace vesk::test {

// A primary island on the simulated platform with its lock-screen controller, whose windows are
// simulated panels (the padlock is made first, then the card).
class LockScreenTest : public PlatformTest {
protected:
    LockScreenTest()
    {
        setScreenLock(&session);
        LockSounds::reset();
    }
    ~LockScreenTest() override
    {
        // The controller goes before the model it was built on, and both go before the session
        // lock is unhooked.
        controller.reset();
        model.reset();
        setScreenLock(nullptr);
        LockSounds::reset();
    }

    void start()
    {
        model = settledPrimary();
        controller = std::make_unique<LockScreenController>(*model, [this] {
            auto window = std::make_unique<SimPanelWindow>();
            // Only raw pointers are kept; the controller owns the windows, so padlock() and card()
            // are valid only while it lives.
            windows.push_back(window.get());
            return window;
        });
        time.flush();
    }
    SimPanelWindow &padlock() const { return *windows.at(0); }
    SimPanelWindow &card() const { return *windows.at(1); }
    void play(const std::string &title = "Song")
    {
        model->nowPlaying().track = playing(title);
        time.flush();
    }

    SimScreenLock session;
    SimClipPlayer player;
    std::shared_ptr<NotchViewModel> model;
    std::unique_ptr<LockScreenController> controller;
    std::vector<SimPanelWindow *> windows;
};

}  // namespace vesk::test
