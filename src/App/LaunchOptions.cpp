#include "App/LaunchOptions.h"

#include "VeskVersion.h"

namespace vesk {

LaunchOptions LaunchOptions::parse(const std::vector<std::string> &arguments)
{
    LaunchOptions options;
    for (const std::string &argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            options.action = Action::help;
            // Help wins over any option after it, as a user asking for it wants to read it.
            return options;
        }
        if (argument == "--version") {
            options.action = Action::version;
            continue;
        }
        LaunchOptions bad;
        bad.action = Action::usageError;
        const bool option = argument.size() > 1 && argument[0] == '-';
        bad.error = std::string("vesk: ") + (option ? "unknown option '" : "unexpected argument '") + argument
            + "' (vesk --help lists the options)";
        return bad;
    }
    return options;
}

LaunchOptions LaunchOptions::parse(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return parse(arguments);
}

std::string LaunchOptions::version()
{
    return std::string("Vesk ") + VESK_VERSION + " (build " + std::to_string(VESK_BUILD) + ")\n";
}

std::string LaunchOptions::usage()
{
    return "Usage: vesk [--help | --version]\n"
           "\n"
           "Vesk puts a black island at the top centre of each display: what is\n"
           "playing, short readouts (volume, brightness, battery, Caps Lock, keyboard\n"
           "layout) and activities (timer, next calendar event, downloads). Hover,\n"
           "click or scroll on it to open its pages; right-click it for Settings and\n"
           "Quit. It needs an X11 desktop session, or a Wayland compositor that\n"
           "offers a layer shell (sway and other wlroots compositors, KDE Plasma).\n"
           "\n"
           "Starting Vesk while it runs opens the settings window of the running one.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and build and exit\n"
           "\n"
           "Environment:\n"
           "  WAYLAND_DISPLAY     the Wayland compositor the island is shown on, when it\n"
           "                      offers a layer shell\n"
           "  DISPLAY             the X display the island is shown on otherwise\n"
           "  XDG_CONFIG_HOME     settings are kept in $XDG_CONFIG_HOME/vesk/settings.json\n"
           "                      (~/.config/vesk/settings.json); \"Launch at login\"\n"
           "                      writes $XDG_CONFIG_HOME/autostart/vesk.desktop\n"
           "  XDG_DATA_HOME       calendars are read from $XDG_DATA_HOME/vesk/calendars\n"
           "                      (~/.local/share/vesk/calendars) among others\n"
           "  VESK_DEBUG_FACTORY  run with every setting at its factory value\n"
           "\n"
           "Vesk writes its log lines, each starting \"Vesk: \", to standard error:\n"
           "the terminal it was started from, or the session's log (the journal, or\n"
           "~/.xsession-errors) when the desktop started it.\n";
}

}  // namespace vesk
