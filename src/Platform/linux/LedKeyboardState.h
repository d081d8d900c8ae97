#pragma once

#include "Platform/KeyboardState.h"
#include "Platform/SysfsValue.h"

#include <string>
#include <vector>

namespace vesk {

// Caps Lock as the keyboards' own lights show it (<leds>/<device>::capslock/brightness, readable
// by every user): the kernel's state, whichever window or display server holds the focus. Nothing
// announces a change, so it is polled, and only while some keyboard has such a light; without one
// there is nothing to find and nothing is polled. The layout is not known here.
class LedKeyboardState final : public KeyboardState {
public:
    explicit LedKeyboardState(const std::string &ledsFolder = "/sys/class/leds");

    bool capsLock() const override;
    std::optional<std::string> layoutName() const override { return std::nullopt; }
    bool notifiesEveryChange() const override { return leds_.empty(); }

    size_t lightCount() const { return leds_.size(); }

private:
    mutable std::vector<SysfsAttribute> leds_;
};

}  // namespace vesk
