#include "App/LaunchOptions.h"

#include "VeskVersion.h"

#include <gtest/gtest.h>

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

TEST(LaunchOptionsTest, AnythingElseIsAUsageErrorNamedOnOneLine)
{
    for (const std::vector<std::string> &line : std::vector<std::vector<std::string>>{
             {"--frobnicate"}, {"-x"}, {"--version", "--bogus"}, {"--help=1"}, {"-help"}, {"--"}, {"settings"}, {""}}) {
        const auto options = LaunchOptions::parse(line);
        EXPECT_EQ(options.action, Action::usageError) << line.back();
        EXPECT_NE(options.error.find("'" + line.back() + "'"), std::string::npos) << options.error;
        EXPECT_EQ(options.error.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(options.error.rfind("vesk: ", 0), 0u) << options.error;
    }
    EXPECT_NE(LaunchOptions::parse({"--frobnicate"}).error.find("unknown option"), std::string::npos);
    EXPECT_NE(LaunchOptions::parse({"settings"}).error.find("unexpected argument"), std::string::npos);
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
    for (const char *part : {"Usage: vesk", "--help", "--version", "settings.json", "autostart/vesk.desktop", "DISPLAY",
                             "standard error"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    // Every line fits a terminal of 80 columns.
    size_t start = 0;
    while (start < usage.size()) {
        const size_t end = usage.find('\n', start);
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}
