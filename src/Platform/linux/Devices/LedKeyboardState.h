#pragma once

#include "Platform/KeyboardState.h"
#include "Platform/SysfsValue.h"
#include "Platform/linux/Devices/KernelDeviceEvents.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk {

// Caps Lock as the keyboards' own lights show it (<leds>/<device>::capslock/brightness, readable
// by every user): the kernel's state, whichever window or display server holds the focus. Nothing
// announces a change of a light, so it is polled, and only while some keyboard has such a light.
// The lights are looked for again whenever the kernel announces a light coming or going (a
// keyboard plugged in or out), so without one nothing is polled and nothing wakes until one comes;
// where the announcements cannot be had, the lights found at the start are all there are. The
// layout is not known here.
class LedKeyboardState final : public KeyboardState {
public:
    // `events`: the announcements of lights to follow. Without any, the kernel's own are followed
    // for the system's folder, none for another (a test's).
    explicit LedKeyboardState(std::string ledsFolder = "/sys/class/leds",
                              std::unique_ptr<KernelDeviceEvents> events = nullptr);

    bool capsLock() const override;
    std::optional<std::string> layoutName() const override { return std::nullopt; }
    // Changes as lights come and go; modifiersChanged says when.
    bool notifiesEveryChange() const override { return leds_.empty(); }

    size_t lightCount() const { return leds_.size(); }

private:
    // Finds the Caps Lock lights; true when they are others than before.
    bool scan();

    std::string folder_;
    mutable std::vector<SysfsAttribute> leds_;
    std::unique_ptr<KernelDeviceEvents> events_;
    Connection eventsConnection_;
};

}  // namespace vesk
