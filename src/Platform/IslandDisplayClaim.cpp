/*
 * Builds the one line a start prints when another Vesk already owns the display's islands.
 */
#include "Platform/IslandDisplayClaim.h"

#include <cstdlib>

namespace vesk {

std::string IslandDisplayClaim::takenMessage() const
{
    const char *display = std::getenv("DISPLAY");
    std::string line = "Vesk: another Vesk";
    // A pid of 0 or less means the owner gave none, so the process clause is left out.
    if (ownerPid > 0)
        line += " (process " + std::to_string(ownerPid) + ")";
    line += " already shows the islands on display ";
    // An unset or empty DISPLAY shows as "(default)".
    line += display && *display ? display : "(default)";
    line += "; this start exits";
    return line;
}

}  // namespace vesk
