#pragma once

#include <chrono>
#include <string>

namespace vesk {

// The file of the compositor's socket that WAYLAND_DISPLAY names, found as libwayland finds it:
// the name itself when it is a full path, else that name in XDG_RUNTIME_DIR. Empty without a
// WAYLAND_DISPLAY, or for a relative name without an XDG_RUNTIME_DIR to lie in.
std::string waylandSocketPath(const char *display, const char *runtimeFolder);
// The same for this process's environment.
std::string waylandSocketPath();

// A session that starts its programs side by side may start Vesk before its compositor has made
// its socket: waits, up to `patience`, for the file that WAYLAND_DISPLAY names to appear. Returns
// at once without WAYLAND_DISPLAY, once the file is there, or when a connection is handed over
// instead (WAYLAND_SOCKET). Called before anything else connects, while nothing else runs.
void waitForWaylandSocket(std::chrono::milliseconds patience);

// Qt ends the process with a line of its own when a connection to the compositor breaks (the
// compositor was killed or crashed) and when it cannot show windows at all (its platform plugin is
// missing, as without the package qt6-wayland). Vesk's own line, with the "Vesk:" prefix its log is
// searched for, comes first and says what that means here. Installed before the application object
// is made.
void announceQtFailures();

}  // namespace vesk
