#pragma once

#include <string>
#include <vector>

namespace vesk {

// What the command line asks of this start. Vesk's options only print and exit: everything else
// it does is reached from the island, the tray and the settings window (and starting it again
// while it runs opens the settings window of the running one). They are read before anything
// else happens, so printing the help or the version needs no display and touches neither the
// settings nor the single-instance lock.
struct LaunchOptions {
    enum class Action { run, help, version, usageError };
    Action action = Action::run;
    // For `usageError`: the one line to print on standard error.
    std::string error;

    // Reads the arguments after the program's name.
    static LaunchOptions parse(const std::vector<std::string> &arguments);
    static LaunchOptions parse(int argc, char **argv);

    static std::string usage();
    static std::string version();

    // Exit statuses: a bad command line is 2, as command-line tools have it; a start that cannot
    // show the island at all (no usable display) is 1.
    static constexpr int usageStatus = 2;
    static constexpr int noDisplayStatus = 1;
};

}  // namespace vesk
