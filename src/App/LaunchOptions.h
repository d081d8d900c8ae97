#pragma once

#include <cstdio>
#include <string>
#include <string_view>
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

    // Reads the arguments after the program's name. "--" ends the options; Vesk takes no other
    // arguments, so anything after it is refused as an unexpected argument.
    static LaunchOptions parse(const std::vector<std::string> &arguments);
    static LaunchOptions parse(int argc, char **argv);

    // The help (--help) and the manual page (vesk.1) are two renderings of one text, so that what
    // one says the other says too.
    static std::string usage();
    static std::string manualPage();
    static std::string version();

    // An argument as it may be shown on one line of a terminal: in single quotes, with control
    // characters, bytes that are not UTF-8, backslashes and single quotes escaped C-style, so an
    // argument can neither break the line nor send the terminal an escape sequence.
    static std::string quoted(std::string_view argument);

    // Writes an answer (the help, the version) to `out`, and returns the exit status: 0, or
    // `writeErrorStatus` with one line on `err` when it could not be written whole (a full disk, a
    // closed pipe), as a caller that reads it must not take a cut answer for a whole one.
    static int print(const std::string &text, std::FILE *out, std::FILE *err);

    // Exit statuses: a bad command line is 2, as command-line tools have it; a start that cannot
    // show the island at all (no usable display) and an answer that could not be written are 1.
    static constexpr int usageStatus = 2;
    static constexpr int noDisplayStatus = 1;
    static constexpr int writeErrorStatus = 1;
};

}  // namespace vesk
