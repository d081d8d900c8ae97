#include "App/LaunchOptions.h"

#include "VeskVersion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using vesk::LaunchOptions;
using Action = LaunchOptions::Action;

TEST(LaunchOptionsTest, NoArgumentRunsAndEachOptionAsksForItsAction)
{
    EXPECT_EQ(LaunchOptions::parse(std::vector<std::string>{}).action, Action::run);
    EXPECT_EQ(LaunchOptions::parse({"--help"}).action, Action::help);
    EXPECT_EQ(LaunchOptions::parse({"-h"}).action, Action::help);
    EXPECT_EQ(LaunchOptions::parse({"--version"}).action, Action::version);
    // Help read anywhere wins: the user wants to read it, whatever else the line holds.
    EXPECT_EQ(LaunchOptions::parse({"--version", "--help"}).action, Action::help);
}

TEST(LaunchOptionsTest, DoubleDashEndsTheOptionsAndWhatFollowsIsAnArgument)
{
    EXPECT_EQ(LaunchOptions::parse({"--"}).action, Action::run);
    EXPECT_EQ(LaunchOptions::parse({"--version", "--"}).action, Action::version);
    // After it an option's name is only an argument, and Vesk takes none.
    for (const std::vector<std::string> &line : std::vector<std::vector<std::string>>{
             {"--", "--help"}, {"--", "--version"}, {"--", "--"}, {"--", "-x"}}) {
        const auto options = LaunchOptions::parse(line);
        EXPECT_EQ(options.action, Action::usageError) << line.back();
        EXPECT_NE(options.error.find("unexpected argument '" + line.back() + "'"), std::string::npos) << options.error;
    }
}

TEST(LaunchOptionsTest, AnythingElseIsAUsageErrorNamedOnOneLine)
{
    for (const std::vector<std::string> &line : std::vector<std::vector<std::string>>{
             {"--frobnicate"}, {"-x"}, {"--version", "--bogus"}, {"--help=1"}, {"-help"}, {"---"}, {"settings"}, {""}}) {
        const auto options = LaunchOptions::parse(line);
        EXPECT_EQ(options.action, Action::usageError) << line.back();
        EXPECT_NE(options.error.find("'" + line.back() + "'"), std::string::npos) << options.error;
        EXPECT_EQ(options.error.find('\n'), std::string::npos) << "one line";
        // The prefix the README's troubleshooting looks for in the log.
        EXPECT_EQ(options.error.rfind("Vesk: ", 0), 0u) << options.error;
    }
    EXPECT_NE(LaunchOptions::parse({"--frobnicate"}).error.find("unknown option"), std::string::npos);
    EXPECT_NE(LaunchOptions::parse({"settings"}).error.find("unexpected argument"), std::string::npos);
}

TEST(LaunchOptionsTest, AnArgumentIsShownOnOneLineWithoutTerminalControls)
{
    // A line feed would make the error two lines, and escape sequences would reach the terminal:
    // colours, a cleared screen, a changed window title.
    const auto lineFeed = LaunchOptions::parse({"--a\nb"});
    EXPECT_EQ(lineFeed.error.find('\n'), std::string::npos) << lineFeed.error;
    EXPECT_NE(lineFeed.error.find("'--a\\nb'"), std::string::npos) << lineFeed.error;
    const auto escape = LaunchOptions::parse({"x\x1b]0;owned\x07\x1b[2J"});
    EXPECT_EQ(escape.error.find('\x1b'), std::string::npos) << escape.error;
    EXPECT_EQ(escape.error.find('\x07'), std::string::npos) << escape.error;
    EXPECT_NE(escape.error.find("'x\\x1b]0;owned\\x07\\x1b[2J'"), std::string::npos) << escape.error;

    EXPECT_EQ(LaunchOptions::quoted("plain"), "'plain'");
    EXPECT_EQ(LaunchOptions::quoted(""), "''");
    EXPECT_EQ(LaunchOptions::quoted("tab\there\r"), "'tab\\there\\x0d'");
    EXPECT_EQ(LaunchOptions::quoted("del\x7f"), "'del\\x7f'");
    // The quote and the escape character themselves, so the quoted text reads back unambiguously.
    EXPECT_EQ(LaunchOptions::quoted("it's a\\b"), "'it\\'s a\\\\b'");
    // UTF-8 text stays as it is; a C1 control (CSI, U+009B) is an escape on many terminals.
    EXPECT_EQ(LaunchOptions::quoted("Grüße, 東京"), "'Grüße, 東京'");
    EXPECT_EQ(LaunchOptions::quoted("a\xc2\x9b" "31mb"), "'a\\xc2\\x9b31mb'");
    // Bytes that are not UTF-8: a lone continuation, a cut sequence, an overlong slash, a surrogate.
    EXPECT_EQ(LaunchOptions::quoted("\x80"), "'\\x80'");
    EXPECT_EQ(LaunchOptions::quoted("\xe2\x82"), "'\\xe2\\x82'");
    EXPECT_EQ(LaunchOptions::quoted("\xc0\xaf"), "'\\xc0\\xaf'");
    EXPECT_EQ(LaunchOptions::quoted("\xed\xa0\x80"), "'\\xed\\xa0\\x80'");
}

TEST(LaunchOptionsTest, ArgvSkipsTheProgramName)
{
    char program[] = "vesk", version[] = "--version", bad[] = "--nope";
    char *justProgram[] = {program, nullptr};
    EXPECT_EQ(LaunchOptions::parse(1, justProgram).action, Action::run);
    char *withVersion[] = {program, version, nullptr};
    EXPECT_EQ(LaunchOptions::parse(2, withVersion).action, Action::version);
    char *withBad[] = {program, bad, nullptr};
    EXPECT_EQ(LaunchOptions::parse(2, withBad).action, Action::usageError);
}

TEST(LaunchOptionsTest, TextsNameTheVersionTheOptionsAndWhereThingsLive)
{
    EXPECT_EQ(LaunchOptions::version(),
              std::string("Vesk ") + VESK_VERSION + " (build " + std::to_string(VESK_BUILD) + ")\n");
    const std::string usage = LaunchOptions::usage();
    EXPECT_EQ(usage.rfind("Usage: vesk ", 0), 0u) << usage;
    for (const char *part : {"--help", "--version", "  --  ", "settings.json", "autostart/vesk.desktop", "DISPLAY",
                             "WAYLAND_DISPLAY", "standard error", "TrackWatch.so", "VeskNetwork.so", "Exit status:",
                             "support@vesk.example", VESK_WEBSITE})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    // The cross-references are the manual's alone.
    EXPECT_EQ(usage.find("perl(1)"), std::string::npos);
    // Every line fits a terminal of 80 columns.
    size_t start = 0;
    while (start < usage.size()) {
        const size_t end = usage.find('\n', start);
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

TEST(LaunchOptionsTest, TheManualPageSaysWhatTheHelpSays)
{
    const std::string page = LaunchOptions::manualPage();
    EXPECT_NE(page.find(std::string(".TH VESK 1 \"") + VESK_RELEASE_DATE + "\" \"Vesk " + VESK_VERSION + "\""),
              std::string::npos)
        << page;
    for (const char *heading : {".SH NAME\nvesk \\- ", ".SH SYNOPSIS\n.B vesk\n", ".SH OPTIONS", ".SH ENVIRONMENT",
                                ".SH FILES", ".SH EXIT STATUS", ".SH REPORTING BUGS", ".SH SEE ALSO"})
        EXPECT_NE(page.find(heading), std::string::npos) << heading;
    // roff reads a plain hyphen as one it may break at and print as a dash: options are escaped.
    EXPECT_NE(page.find(".TP\n.B \"\\-h, \\-\\-help\"\n"), std::string::npos) << page;
    EXPECT_NE(page.find(".TP\n.B \"\\-\\-version\"\n"), std::string::npos) << page;
    EXPECT_NE(page.find(".BR perl (1)"), std::string::npos) << page;
    // Each explanation the help prints is a line of the manual (words joined, hyphens escaped):
    // the two are one text.
    const std::string usage = LaunchOptions::usage();
    auto roff = [](std::string text) {
        std::string out;
        for (char c : text)
            out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    for (const char *explanation : {"show this help and exit", "the X display the island is shown on otherwise",
                                    "a command line Vesk does not take", "the settings, one JSON object"}) {
        EXPECT_NE(usage.find(explanation), std::string::npos) << explanation;
        EXPECT_NE(page.find("\n" + roff(explanation) + "\n"), std::string::npos) << explanation;
    }
    // Every line that starts with a dot is one of the page's requests; no text line starts with a
    // dot or a quote, which roff would read as a request.
    size_t start = 0;
    while (start < page.size()) {
        const size_t end = page.find('\n', start);
        const std::string line = page.substr(start, end - start);
        const std::string request = line.substr(0, line.find(' '));
        if (line.rfind(".", 0) == 0) {
            EXPECT_TRUE(request == ".\\\"" || request == ".TH" || request == ".nh" || request == ".SH"
                        || request == ".PP" || request == ".TP" || request == ".B" || request == ".BR")
                << line;
        }
        EXPECT_NE(line.rfind("'", 0), 0u) << line;
        start = end + 1;
    }
}

TEST(LaunchOptionsTest, AnAnswerThatCannotBeWrittenIsAFailure)
{
    // /dev/full takes nothing: every write fails with "No space left on device".
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> full(std::fopen("/dev/full", "w"), std::fclose);
    ASSERT_TRUE(full);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> err(std::tmpfile(), std::fclose);
    ASSERT_TRUE(err);
    EXPECT_EQ(LaunchOptions::print(LaunchOptions::usage(), full.get(), err.get()), LaunchOptions::writeErrorStatus);
    std::rewind(err.get());
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, err.get()));
    EXPECT_EQ(std::string(line).rfind("Vesk: cannot write to standard output: ", 0), 0u) << line;
    EXPECT_NE(std::string(line).find("No space left on device"), std::string::npos) << line;

    std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), std::fclose);
    EXPECT_EQ(LaunchOptions::print(LaunchOptions::version(), out.get(), err.get()), 0);
    std::rewind(out.get());
    ASSERT_TRUE(std::fgets(line, sizeof line, out.get()));
    EXPECT_EQ(std::string(line), LaunchOptions::version());
}
