#pragma once

#include <string>

namespace vesk {

// One Vesk shows the islands of an X display. The single-instance socket keeps one Vesk per user
// and runtime folder; two started with different runtime folders (another login's, a copy started
// under another environment) never find each other's socket, and each would keep raising its own
// panels over the other's for ever. So the running Vesk also owns the X selection
// `_VESK_ISLAND_S<screen>` of the display's default screen for as long as it runs (the server lets
// it go when the process ends, however it ends), and a later start that finds it owned stays away.
struct IslandDisplayClaim {
    enum class Result {
        claimed,  // this process owns the display's islands from now on
        taken,    // another process owns them
        noX11,    // no X display: nothing to claim
    };
    Result result = Result::noX11;
    // The owner's process id, when it says (0 otherwise).
    long ownerPid = 0;

    // Claims the display for this process; asking again once claimed answers `claimed`.
    static IslandDisplayClaim claim();

    // The one line a start that found the display taken says before it exits.
    std::string takenMessage() const;
};

}  // namespace vesk
