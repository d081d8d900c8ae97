/*
 * Finds the Caps Lock lights under a leds folder and keeps them as a sorted list of brightness
 * attributes. Caps Lock reads as on when any of those lights reads above zero. The constructor
 * scans once. When announcements are available, it scans again on each one and raises
 * modifiersChanged only when the set of lights has changed.
 */
#include "Platform/linux/Devices/LedKeyboardState.h"

#include <algorithm>
#include <filesystem>

namespace vesk {

namespace {
constexpr const char *systemFolder = "/sys/class/leds";
}

LedKeyboardState::LedKeyboardState(std::string ledsFolder, std::unique_ptr<KernelDeviceEvents> events)
    : folder_(std::move(ledsFolder)), events_(std::move(events))
{
    // By default only the system folder follows the kernel's announcements; another folder follows
    // none unless some are passed in.
    if (!events_ && folder_ == systemFolder)
        events_ = KernelDeviceEvents::fromKernel("leds");
    scan();
    if (events_) {
        eventsConnection_ = events_->changed.connect([this] {
            // A keyboard that comes may come with Caps Lock on, and the poll follows the lights.
            if (scan())
                modifiersChanged();
        });
    }
}

bool LedKeyboardState::scan()
{
    std::error_code error;
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view suffix = "::capslock";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string() + "/brightness");
    }
    // Sorting makes the comparison independent of listing order. The two-range std::equal also
    // fails on a length mismatch, so one light going away counts as a change.
    std::sort(found.begin(), found.end());
    const auto same = [](const std::string &path, const SysfsAttribute &led) { return path == led.path(); };
    if (std::equal(found.begin(), found.end(), leds_.begin(), leds_.end(), same))
        return false;
    leds_.clear();
    for (auto &path : found)
        leds_.emplace_back(std::move(path));
    return true;
}

bool LedKeyboardState::capsLock() const
{
    // Every keyboard shows the one locked state; any light that is on says so.
    for (auto &led : leds_) {
        // A light that cannot be read counts as off.
        if (auto value = led.readInteger(); value && *value > 0)
            return true;
    }
    return false;
}

}  // namespace vesk
