/*
 * Finds the keyboards' Caps Lock lights once, at construction: the brightness files of the
 * folder's entries whose names end in "::capslock", kept in sorted order. capsLock() then reads
 * each of those files on every call.
 */
#include "Platform/linux/LedKeyboardState.h"

#include <algorithm>
#include <filesystem>

namespace vesk {

LedKeyboardState::LedKeyboardState(const std::string &ledsFolder)
{
    // A folder that cannot be opened sets `error` instead of throwing, and the loop then finds no
    // lights.
    std::error_code error;
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(ledsFolder, error)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view suffix = "::capslock";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string() + "/brightness");
    }
    std::sort(found.begin(), found.end());
    for (auto &path : found)
        leds_.emplace_back(std::move(path));
}

bool LedKeyboardState::capsLock() const
{
    // Every keyboard shows the one locked state; any light that is on says so.
    for (auto &led : leds_) {
        if (auto value = led.readInteger(); value && *value > 0)
            return true;
    }
    return false;
}

}  // namespace vesk
