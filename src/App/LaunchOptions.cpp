/*
 * Reads the command line into one action (help, version or a usage error) and builds both the
 * --help text and the roff manual page from a single table of sections, so the two cannot drift
 * apart. `usage`, `version` and the caller's output go through `print`, which turns a failed write
 * into an error status. `quoted` renders a rejected argument as printable escaped text for the
 * error message. `wrap`, `roff` and `references` are the formatting helpers behind `usage` and
 * `manualPage`.
 */
#include "App/LaunchOptions.h"

#include "VeskVersion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vesk {

namespace {

// The text that --help prints and the manual page shows. A section is paragraphs or a list of
// terms with their explanations; a section without a help heading is printed as bare paragraphs,
// and one marked for the manual only (its cross-references) is left out of the help.
struct Term {
    const char *term;
    const char *text;
};
struct Section {
    const char *helpHeading;    // "Options", or nullptr for bare paragraphs
    const char *manualHeading;  // "OPTIONS"
    std::vector<const char *> paragraphs;
    std::vector<Term> terms;
    bool manualOnly = false;
};

constexpr const char *name = "vesk";
constexpr const char *summary = "a black island at the top of each display for music and readouts";
constexpr const char *synopsis = "[--help | --version] [--]";

// Built on the first call and returned by reference, so help and manual page walk the same vector.
const std::vector<Section> &sections()
{
    static const std::vector<Section> all{
        {nullptr, "DESCRIPTION",
         {"Vesk puts a black island at the top centre of each display: what is playing, short readouts "
          "(volume, brightness, battery, Caps Lock, keyboard layout) and activities (timer, next calendar "
          "event, downloads). Hover, click or scroll on it to open its pages; right-click it for Settings "
          "and Quit. It needs an X11 desktop session, or a Wayland compositor that offers a layer shell "
          "(sway and other wlroots compositors, KDE Plasma); on other Wayland desktops (GNOME) it runs "
          "through XWayland.",
          "Starting Vesk while it runs opens the settings window of the running one."},
         {}},
        {"Options", "OPTIONS",
         {},
         {{"-h, --help", "show this help and exit"},
          {"    --version", "show the version and build and exit"},
          {"    --", "end the options (Vesk takes no other arguments)"}}},
        {"Environment", "ENVIRONMENT",
         {},
         {{"WAYLAND_DISPLAY",
           "the Wayland compositor's socket (in XDG_RUNTIME_DIR unless a full path); the island is shown "
           "there when the compositor offers a layer shell. Vesk waits a few seconds for a socket that does "
           "not exist yet"},
          {"DISPLAY", "the X display the island is shown on otherwise"},
          {"XDG_CONFIG_HOME", "where settings and the autostart entry are kept (~/.config)"},
          {"XDG_DATA_HOME", "where calendars are read from among others (~/.local/share)"},
          {"XDG_RUNTIME_DIR", "where the single-instance lock and socket are kept"},
          {"VESK_DEBUG_FACTORY", "run with every setting at its factory value"}}},
        {"Files", "FILES",
         {},
         {{"~/.config/vesk/settings.json", "the settings, one JSON object"},
          {"~/.config/autostart/vesk.desktop", "written by \"Launch at login\", removed when it is off"},
          {"~/.local/share/vesk/calendars", "calendars (.ics files and folders of them)"},
          {"lib/vesk/TrackWatch.so, lib/vesk/MediaRemote.so",
           "the now-playing companion, beside vesk or in ../lib/vesk from it, run through /usr/bin/perl; "
           "without it nothing is shown as playing"},
          {"lib/vesk/VeskNetwork.so",
           "network access, opened on the first artwork download, web look-up or update check; without "
           "it nothing is fetched"}}},
        {"Exit status", "EXIT STATUS",
         {},
         {{"0", "Vesk quit, printed what was asked, or handed the start to the Vesk already running"},
          {"1", "no display to show the island on, or the answer could not be written"},
          {"2", "a command line Vesk does not take"}}},
        {nullptr, "DIAGNOSTICS",
         {"Vesk writes its log lines, each starting \"Vesk: \", to standard error: the terminal it was "
          "started from, or the session's log (the journal, or ~/.xsession-errors) when the desktop "
          "started it."},
         {}},
        {nullptr, "REPORTING BUGS",
         {"Report faults to <" VESK_SUPPORT_ADDRESS ">. Home page: <" VESK_WEBSITE ">."},
         {}},
        {nullptr, "SEE ALSO", {"journalctl(1), perl(1), sway(1), Xorg(1)"}, {}, true},
    };
    return all;
}

constexpr size_t helpWidth = 79;

// Appends `text` wrapped at `helpWidth`, its first line starting at column `first` (the caller
// has already written that much of it) and the others indented by `indent`.
void wrap(std::string &out, std::string_view text, size_t first, size_t indent)
{
    // Words are split at single spaces. A run of spaces yields empty words, so the spacing
    // survives. `lineEmpty` starts true even when `first` is past zero, so the first word always
    // follows the caller's text on the same line.
    size_t column = first;
    bool lineEmpty = true;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        // A word that would pass column 79 starts a new line. Example: at column 70, a 9-letter
        // word needs 70+1+9 = 80 > 79 and wraps. A word longer than the width still goes alone on
        // its line, unbroken.
        if (!lineEmpty && column + 1 + word.size() > helpWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    // Always ends with a newline; empty text adds only that.
    out += '\n';
}

// Text set in roff: backslashes and hyphens escaped, and a line that would start with a control
// character made literal.
std::string roff(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Only the very start of the text is checked, since a table entry becomes one roff line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// "journalctl(1), perl(1)" as roff cross-references.
std::string references(std::string_view list)
{
    // Example: "journalctl(1), perl(1)" becomes ".BR journalctl (1) ,\n.BR perl (1)\n". The name
    // is bold and the section roman, and a comma follows every item but the last.
    std::string out;
    while (!list.empty()) {
        const size_t comma = list.find(", ");
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
        const size_t open = item.find('(');
        out += ".BR " + roff(item.substr(0, open)) + " " + std::string(item.substr(open));
        out += list.empty() ? "\n" : " ,\n";
    }
    return out;
}

// The length in bytes of the UTF-8 sequence that starts `text`, or 0 when it is not one.
size_t utf8Length(std::string_view text)
{
    // The caller must pass non-empty text, since byte 0 is read unchecked. Leads 0xc0, 0xc1 and
    // 0xf5 and above get length 0. Example: bytes c3 a9 give 2; c3 followed by 41 gives 0.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
        : lead >= 0xf0 && lead < 0xf5                                                                  ? 4
                                                                                                       : 0;
    if (length == 0 || length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xed && byte(1) >= 0xa0) || (lead == 0xf0 && byte(1) < 0x90)
        || (lead == 0xf4 && byte(1) >= 0x90))
        return 0;
    return length;
}

}  // namespace

// Arguments are read in order. "--version" only records its action, so a later help still wins and
// a later bad argument still fails. After "--" every argument, even "-x", is an unexpected
// argument.
LaunchOptions LaunchOptions::parse(const std::vector<std::string> &arguments)
{
    LaunchOptions options;
    bool optionsEnded = false;
    for (const std::string &argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            options.action = Action::help;
            // Help wins over any option after it, as a user asking for it wants to read it.
            return options;
        }
        if (!optionsEnded && argument == "--version") {
            options.action = Action::version;
            continue;
        }
        LaunchOptions bad;
        bad.action = Action::usageError;
        // A lone "-" counts as an argument, not an option. Example: "-x" gives "unknown option
        // '-x'", while "foo" gives "unexpected argument 'foo'".
        const bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        bad.error = std::string("Vesk: ") + (option ? "unknown option " : "unexpected argument ") + quoted(argument)
            + " (vesk --help lists the options)";
        return bad;
    }
    return options;
}

LaunchOptions LaunchOptions::parse(int argc, char **argv)
{
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program's own name.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return parse(arguments);
}

std::string LaunchOptions::quoted(std::string_view argument)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Example: "a'b" followed by byte ff becomes 'a\'b\xff'. Valid UTF-8 sequences are copied
    // whole; everything else is escaped byte by byte.
    std::string out = "'";
    while (!argument.empty()) {
        const auto c = static_cast<unsigned char>(argument[0]);
        // Safe to call here because the loop runs only while `argument` is non-empty.
        const size_t length = utf8Length(argument);
        // C1 controls (U+0080..U+009F) are read as escape sequences by many terminals.
        const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(argument[1]) < 0xa0;
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f || length == 0 || c1) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
            if (c1) {
                const auto second = static_cast<unsigned char>(argument[1]);
                out += "\\x";
                out += hex[second >> 4];
                out += hex[second & 0xf];
                // A C1 control takes two bytes, so both are escaped and consumed here instead of
                // the one-byte step below.
                argument.remove_prefix(2);
                continue;
            }
        } else {
            out.append(argument.substr(0, length));
            argument.remove_prefix(length);
            continue;
        }
        argument.remove_prefix(1);
    }
    return out + "'";
}

int LaunchOptions::print(const std::string &text, std::FILE *out, std::FILE *err)
{
    // Cleared so that errno after the write reflects this write alone. The flush catches failures
    // that only surface when the buffer is written; with errno still 0, the generic "write error"
    // is reported.
    errno = 0;
    std::fputs(text.c_str(), out);
    if (std::fflush(out) == 0 && !std::ferror(out))
        return 0;
    const int error = errno;
    std::fprintf(err, "Vesk: cannot write to standard output: %s\n", error ? std::strerror(error) : "write error");
    return writeErrorStatus;
}

std::string LaunchOptions::version()
{
    // Example shape: "Vesk 1.2 (build 34)\n", from the version and build macros.
    return std::string("Vesk ") + VESK_VERSION + " (build " + std::to_string(VESK_BUILD) + ")\n";
}

std::string LaunchOptions::usage()
{
    // Manual-only sections are skipped, and each printed section is preceded by a blank line.
    // Sections without a help heading print as bare wrapped paragraphs.
    std::string out = std::string("Usage: ") + name + " " + synopsis + "\n";
    for (const Section &section : sections()) {
        if (section.manualOnly)
            continue;
        out += '\n';
        if (section.helpHeading)
            out += std::string(section.helpHeading) + ":\n";
        for (size_t i = 0; i < section.paragraphs.size(); ++i) {
            if (i > 0)
                out += '\n';
            wrap(out, section.paragraphs[i], 0, 0);
        }
        // The explanations start in one column, past the longest short term; a longer term has its
        // explanation on the next line.
        size_t column = 0;
        for (const Term &term : section.terms)
            if (std::strlen(term.term) <= 20)
                column = std::max(column, std::strlen(term.term));
        // Example: the Options terms are 10, 13 and 6 characters long, so the column is 13+4 = 17.
        // In Files every term is over 20 characters, so the column stays 0+4 = 4 and each
        // explanation goes on the next line indented by 4.
        column += 4;
        for (const Term &term : section.terms) {
            out += "  ";
            out += term.term;
            const size_t length = 2 + std::strlen(term.term);
            // Two spaces are needed between term and explanation. "    --version" gives length 15,
            // and 15+2 = 17 is not past 17, so it is padded by 2 on the same line.
            if (length + 2 > column) {
                out += '\n';
                out.append(column, ' ');
            } else {
                out.append(column - length, ' ');
            }
            // Continuation lines are indented to the same column, so explanations stay aligned.
            wrap(out, term.text, column, column);
        }
    }
    return out;
}

std::string LaunchOptions::manualPage()
{
    // Unlike `usage`, every section is emitted here, including manual-only ones, each under its
    // manual heading.
    std::string out = std::string(".\\\" The manual page of vesk, made from the text its --help prints.\n")
        + ".TH VESK 1 \"" + VESK_RELEASE_DATE + "\" \"Vesk " + VESK_VERSION + "\" \"User Commands\"\n"
        // Addresses and paths read better whole than hyphenated.
        + ".nh\n"
        + ".SH NAME\n" + name + " \\- " + roff(summary) + "\n" + ".SH SYNOPSIS\n.B " + name + "\n" + roff(synopsis)
        + "\n";
    for (const Section &section : sections()) {
        out += std::string(".SH ") + section.manualHeading + "\n";
        // This section is recognised by its heading rather than its manualOnly flag; its text
        // becomes cross-references instead of a paragraph.
        if (std::string_view(section.manualHeading) == "SEE ALSO") {
            for (const char *paragraph : section.paragraphs)
                out += references(paragraph);
            continue;
        }
        for (size_t i = 0; i < section.paragraphs.size(); ++i)
            out += (i > 0 ? ".PP\n" : "") + roff(section.paragraphs[i]) + "\n";
        for (const Term &term : section.terms) {
            std::string_view shown = term.term;
            // The leading spaces that align "--version" under "-h" in the help are dropped; the
            // manual's .TP list needs no such alignment.
            while (!shown.empty() && shown.front() == ' ')
                shown.remove_prefix(1);
            out += ".TP\n.B \"" + roff(shown) + "\"\n" + roff(term.text) + "\n";
        }
    }
    return out;
}

}  // namespace vesk
