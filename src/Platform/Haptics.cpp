/*
 * Holds the installed haptics service and gives each haptic pattern a text name.
 */
#include "Platform/Haptics.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Desktop/SilentHaptics.h"

namespace vesk {

namespace {
InstalledService<Haptics, SilentHaptics> installed;
}

Haptics &haptics() { return installed.get(); }

void setHaptics(Haptics *haptics) { installed.install(haptics); }

const char *hapticPatternName(HapticPattern pattern)
{
    switch (pattern) {
    case HapticPattern::generic:
        return "generic";
    case HapticPattern::alignment:
        return "alignment";
    case HapticPattern::levelChange:
        return "levelChange";
    }
    // Reached only by a value outside the enumeration, which reads as "generic"; every listed
    // pattern returns inside the switch.
    return "generic";
}

}  // namespace vesk
