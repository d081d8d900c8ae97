/*
 * Exercises connect and disconnect against a private temporary home. It covers how the extension
 * installs its hook and status scripts, merges its entries into the settings file and takes them
 * out again. The fixture builds the expected paths and commands, and failure() turns a thrown
 * exception into its message, so tests assert on exact error text. The cases cover modes, the
 * backup and the saved status line, malformed and oversized settings, symlinks, and rival writers
 * injected through the atomic-write test hook. They also cover swept temporaries and the refresh
 * done when a connected extension starts.
 */
#include "ClaudeCodeSupport.h"

#include "Platform/AtomicFile.h"

using namespace vesk;
using nlohmann::json;
using CC = ClaudeCodeExtension;

namespace {

// Settings-specific helpers over the shared fixture. claude is a fresh extension object for each
// test, separate from the instance the registry creates through enable().
class ClaudeCodeInstallerTest : public test::ClaudeCodeTest {
protected:
    // Parses the settings file as it is on disk; it throws if the file is not valid JSON.
    json settingsJson() const { return json::parse(readFile(settings())); }
    void writeSettings(const std::string &text)
    {
        // Creates the settings folder first, because tests write settings before anything has
        // connected.
        std::filesystem::create_directories(home.path().toStdString() + "/.claude");
        writeFile(settings(), text);
    }
    std::string hookPath() const { return folder() + "/hook.sh"; }
    std::string statusPath() const { return folder() + "/statusline.sh"; }
    std::string previous() const { return readFile(folder() + "/previous-statusline.json"); }
    // The exact hook command expected in settings. It runs the script only if the file exists and
    // ends in || true, so a missing script never makes the hook fail.
    std::string hookCommand(const std::string &event) const
    {
        const std::string q = CC::shellQuoted(hookPath());
        return "[ -f " + q + " ] && /bin/sh " + q + " " + event + " || true";
    }
    // The error a call throws, as its description.
    static std::string failure(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const std::exception &error) {
            // Any std::exception comes back as its message text.
            return error.what();
        }
        // A call that does not throw returns the empty string, so an expected success compares
        // against an empty literal.
        return "";
    }
    // The message that connect and disconnect throw for settings that can't be parsed or merged.
    static constexpr const char *unreadable = "Claude Code's settings.json couldn't be read, so nothing was changed.";
    CC claude;
};

TEST_F(ClaudeCodeInstallerTest, ConnectingFromNothing)
{
    // The test starts with no settings folder at all, so connect must create every folder and file
    // itself.
    ASSERT_FALSE(exists(home.path().toStdString() + "/.claude"));
    EXPECT_FALSE(CC::isInstalled());
    claude.connect();
    EXPECT_TRUE(claude.isConnected.peek());
    EXPECT_TRUE(CC::isInstalled());
    EXPECT_EQ(readFile(hookPath()), CC::hookSource());
    EXPECT_EQ(readFile(statusPath()), CC::statusSource());
    // The scripts are 0644 and are run through /bin/sh rather than executed directly; the event
    // log, the saved line and the settings are 0600.
    EXPECT_EQ(modeOf(hookPath()), 0644u);
    EXPECT_EQ(modeOf(statusPath()), 0644u);
    EXPECT_EQ(modeOf(events()), 0600u);
    EXPECT_EQ(modeOf(folder() + "/previous-statusline.json"), 0600u);
    EXPECT_EQ(modeOf(settings()), 0600u);
    // With no status line of the user's, the saved previous line is the empty object.
    EXPECT_EQ(previous(), "{}");
    // No backup is made when there was no settings file to back up.
    EXPECT_FALSE(exists(settings() + ".vesk-backup"));

    const json s = settingsJson();
    const std::string q = CC::shellQuoted(statusPath());
    // With nothing saved to fall back to, the else branch is plain true.
    EXPECT_EQ(s["statusLine"], (json{{"type", "command"}, {"command", "if [ -f " + q + " ]; then /bin/sh " + q + "; else true; fi"}}));
    // Seven hook events, one entry each; only the two tool-use events carry a matcher, and it is
    // *.
    ASSERT_EQ(s["hooks"].size(), 7u);
    for (const auto &event : CC::hookEvents()) {
        ASSERT_EQ(s["hooks"][event].size(), 1u) << event;
        const json &entry = s["hooks"][event][0];
        EXPECT_EQ(entry["hooks"], json::array({json{{"type", "command"}, {"command", hookCommand(event)}}}));
        EXPECT_EQ(entry.contains("matcher"), event == "PreToolUse" || event == "PostToolUse") << event;
        if (entry.contains("matcher")) {
            EXPECT_EQ(entry["matcher"], "*");
        }
    }
    // A settings file created from nothing holds only hooks and statusLine.
    EXPECT_EQ(s.size(), 2u);
}

TEST_F(ClaudeCodeInstallerTest, TheUsersStatusLineIsKeptAndFallenBackTo)
{
    // The user's command contains a single quote, to test shell quoting of the fallback.
    const std::string original = "{\"statusLine\": {\"type\": \"command\", \"command\": \"echo it's\", \"padding\": 0}}";
    writeSettings(original);
    claude.connect();
    EXPECT_EQ(readFile(settings() + ".vesk-backup"), original);
    // The saved line is compact JSON with its keys sorted.
    EXPECT_EQ(previous(), R"({"command":"echo it's","padding":0,"type":"command"})");
    const json line = settingsJson()["statusLine"];
    EXPECT_EQ(line["padding"], 0);
    const std::string q = CC::shellQuoted(statusPath());
    // The user's command is wrapped in bash -c, with its quote written as '\'' and other fields
    // such as padding kept. It runs only when the status script is missing.
    EXPECT_EQ(line["command"], "if [ -f " + q + " ]; then /bin/sh " + q + "; else /bin/bash -c 'echo it'\\''s'; fi");

    // A second connect touches neither the backup, the saved line nor the settings.
    writeFile(settings() + ".vesk-backup", "first");
    const auto before = std::filesystem::last_write_time(settings());
    const std::string bytes = readFile(settings());
    claude.connect();
    EXPECT_EQ(readFile(settings() + ".vesk-backup"), "first");
    EXPECT_EQ(previous(), R"({"command":"echo it's","padding":0,"type":"command"})");
    EXPECT_EQ(readFile(settings()), bytes);
    // Settings already up to date are not rewritten: the bytes and the modification time stay, and
    // applySettings reports false.
    EXPECT_EQ(std::filesystem::last_write_time(settings()), before);
    EXPECT_FALSE(CC::applySettings());

    // Disconnecting puts the user's line and file back, byte for byte.
    std::filesystem::remove(settings() + ".vesk-backup");
    // With the backup deleted, the user's status line can only come back from the saved previous
    // line.
    claude.disconnect();
    EXPECT_FALSE(claude.isConnected.peek());
    EXPECT_EQ(settingsJson(), json::parse(original));
    EXPECT_TRUE(exists(hookPath())) << "disconnect deletes no file";
}

TEST_F(ClaudeCodeInstallerTest, DisconnectRestoresTheUsersOwnBytes)
{
    // Holds the largest uint64 and the smallest int64, which a double would lose, a float written
    // 1.0, and a URL with slashes, to test that the rewrite keeps them exactly.
    const std::string original = "{\n    \"model\": \"opus\",\n    \"big\": 18446744073709551615, \"neg\": -9223372036854775808,\n"
                                 "    \"one\": 1.0, \"url\": \"https://x/y\", \"hooks\": {\"Custom\": []}\n}";
    writeSettings(original);
    claude.connect();
    const std::string connected = readFile(settings());
    EXPECT_NE(connected.find("18446744073709551615"), std::string::npos) << "64-bit integers exact";
    EXPECT_NE(connected.find("-9223372036854775808"), std::string::npos);
    EXPECT_NE(connected.find("\"one\": 1.0"), std::string::npos);
    EXPECT_NE(connected.find("\"https://x/y\""), std::string::npos) << "slashes as they are";
    EXPECT_EQ(connected.back(), '\n');
    // The rewrite indents by two spaces and sorts the keys, so big follows the opening brace at
    // offset 1.
    EXPECT_EQ(connected.find("\n  \"big\""), 1u) << "two spaces, keys sorted";
    claude.disconnect();
    // Byte for byte equal to the original, including its four-space indent and key order, which
    // the connected file had changed.
    EXPECT_EQ(readFile(settings()), original);
}

TEST_F(ClaudeCodeInstallerTest, OtherEntriesStayInOrderAndOnlyOursGo)
{
    const json other1 = {{"matcher", "Bash"}, {"hooks", json::array({{{"type", "command"}, {"command", "lint"}}})}};
    // 5 is not an object and other2's hooks is not a list; the merge must step over both instead
    // of refusing the file.
    const json other2 = {{"hooks", "not a list"}};
    // An entry that runs our hook script, under an event we don't install.
    const json stale = {{"hooks", json::array({{{"type", "command"}, {"command", "/bin/sh " + hookPath() + " Old"}}})}};
    json user = {{"hooks", {{"PreToolUse", json::array({other1, 5, other2})}, {"OldEvent", json::array({stale})}, {"Odd", 3}}},
                 {"statusLine", {{"type", "command"}, {"command", "mine"}}}};
    writeSettings(user.dump());
    claude.connect();
    json s = settingsJson();
    // Our entry is appended after the three existing elements, which keep their order.
    ASSERT_EQ(s["hooks"]["PreToolUse"].size(), 4u);
    EXPECT_EQ(s["hooks"]["PreToolUse"][0], other1);
    EXPECT_EQ(s["hooks"]["PreToolUse"][1], 5) << "elements that are not objects stay where they are";
    EXPECT_EQ(s["hooks"]["PreToolUse"][2], other2);
    EXPECT_TRUE(CC::isOurs(s["hooks"]["PreToolUse"][3]));
    EXPECT_EQ(s["hooks"]["OldEvent"], json::array({stale})) << "connecting keeps an older entry of another event";
    EXPECT_EQ(s["hooks"]["Odd"], 3);

    // The user sets a status line of their own after connecting: disconnecting leaves it.
    s["statusLine"] = {{"type", "command"}, {"command", "theirs"}};
    writeSettings(s.dump());
    claude.disconnect();
    s = settingsJson();
    EXPECT_EQ(s["statusLine"]["command"], "theirs");
    // Disconnect removes the stale entry too and drops OldEvent once its list is empty; Odd, which
    // is not a list, stays.
    EXPECT_EQ(s["hooks"], (json{{"PreToolUse", json::array({other1, 5, other2})}, {"Odd", 3}}));
}

TEST_F(ClaudeCodeInstallerTest, DisconnectWithoutASavedLineRemovesOursAndEmptiedHooks)
{
    claude.connect();
    claude.disconnect();
    EXPECT_EQ(settingsJson(), json::object()) << "previous {}: no statusLine; every list emptied, no hooks";
    claude.connect();
    // Even with the saved-line file gone, disconnect still removes our status line.
    std::filesystem::remove(folder() + "/previous-statusline.json");
    claude.disconnect();
    EXPECT_EQ(settingsJson(), json::object());
    claude.disconnect();
    EXPECT_EQ(settingsJson(), json::object()) << "disconnect always writes, and twice changes nothing";
}

TEST_F(ClaudeCodeInstallerTest, WhatCannotBeReadOrMergedIsNeverWritten)
{
    // Each text fails a different way: not JSON, not an object, invalid UTF-8, hooks not an
    // object, an event value not a list or null, or deeply nested brackets.
    for (const std::string &text : std::vector<std::string>{"[]", "{\"a\":", "\"x\"", "{\"a\":\"\xff\"}", "{\"hooks\":[]}", "{\"hooks\":{\"Stop\":{}}}",
                                   "{\"hooks\":{\"PreToolUse\":null}}", std::string(100, '[') + std::string(100, ']')}) {
        writeSettings(text);
        // A failed connect leaves the file untouched, writes no backup and no saved line, and
        // stays disconnected.
        EXPECT_EQ(failure([&] { claude.connect(); }), unreadable) << text;
        EXPECT_EQ(readFile(settings()), text);
        EXPECT_FALSE(exists(settings() + ".vesk-backup"));
        EXPECT_FALSE(exists(folder() + "/previous-statusline.json"));
        EXPECT_FALSE(claude.isConnected.peek());
    }
    writeSettings("{\"hooks\":[], \"statusLine\": 1}");
    EXPECT_EQ(failure([&] { claude.disconnect(); }), "") << "disconnect leaves a hooks value that is not an object";
    EXPECT_EQ(settingsJson(), (json{{"hooks", json::array()}, {"statusLine", 1}})) << "and a status line not ours";
    writeSettings("[]");
    // Disconnect tolerates a hooks value of the wrong shape, unlike connect, but still refuses
    // settings that are not an object.
    EXPECT_EQ(failure([&] { claude.disconnect(); }), unreadable);
    EXPECT_EQ(readFile(settings()), "[]");

    // Any failure to read but a missing file: a folder in its place.
    std::filesystem::remove(settings());
    std::filesystem::create_directories(settings());
    // readSettings reports the failure as an empty result, and connect and disconnect turn it into
    // the unreadable message.
    EXPECT_FALSE(CC::readSettings());
    EXPECT_EQ(failure([&] { claude.connect(); }), unreadable);
    EXPECT_EQ(failure([&] { claude.disconnect(); }), unreadable);
}

TEST_F(ClaudeCodeInstallerTest, WithoutJqNothingIsWritten)
{
    // PATH points at the empty temporary home, so the lookup of jq fails.
    test::ScopedEnv path("PATH", home.path().toStdString());
    EXPECT_EQ(failure([&] { claude.connect(); }),
              "Claude Code support needs the jq program. Install the jq package, then connect again.");
    // The check comes before anything is created: neither our folder nor the settings folder
    // appears.
    EXPECT_FALSE(exists(folder()));
    EXPECT_FALSE(exists(home.path().toStdString() + "/.claude"));
}

TEST_F(ClaudeCodeInstallerTest, FileErrorsNameThePath)
{
    writeFile(home.path().toStdString() + "/.local", "a file where a folder belongs");
    // The error names the path that couldn't be made a folder, followed by the system's reason.
    EXPECT_EQ(failure([&] { claude.connect(); }), home.path().toStdString() + "/.local/share/vesk/ClaudeCode: Not a directory");
    EXPECT_FALSE(exists(home.path().toStdString() + "/.claude"));
}

TEST_F(ClaudeCodeInstallerTest, AQuoteInTheHomeStillFindsOurEntries)
{
    // A home path containing both quote characters tests that the commands are quoted and still
    // recognised as ours.
    const std::string odd = home.path().toStdString() + "/it's \"here\"";
    std::filesystem::create_directories(odd);
    test::ScopedEnv oddHome("HOME", odd);
    claude.connect();
    EXPECT_TRUE(CC::isInstalled());
    const std::string once = readFile(settings());
    claude.connect();
    EXPECT_EQ(readFile(settings()), once) << "no second set of hooks";
    EXPECT_EQ(previous(), "{}") << "our own line is never saved as the user's";
    claude.disconnect();
    EXPECT_EQ(settingsJson(), json::object());
}

TEST_F(ClaudeCodeInstallerTest, ALinkedSettingsFileIsWrittenThroughAndKeepsItsMode)
{
    const std::string dotfiles = home.path().toStdString() + "/dotfiles";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(home.path().toStdString() + "/.claude");
    writeFile(dotfiles + "/claude.json", "{\"model\":\"opus\"}");
    ::chmod((dotfiles + "/claude.json").c_str(), 0640);
    // The settings path becomes a link to a file elsewhere, whose mode is 0640.
    std::filesystem::create_symlink(dotfiles + "/claude.json", settings());
    claude.connect();
    // Still a link after connecting, so the write went through to the target instead of replacing
    // the link, and the target keeps its mode.
    EXPECT_TRUE(std::filesystem::is_symlink(settings()));
    EXPECT_EQ(modeOf(dotfiles + "/claude.json"), 0640u);
    EXPECT_TRUE(json::parse(readFile(dotfiles + "/claude.json")).contains("hooks"));
    EXPECT_EQ(readFile(settings() + ".vesk-backup"), "{\"model\":\"opus\"}");
}

// Another program saves settings.json at the worst moment: after the merge read it, just before
// the merged file replaces it. Its save is kept, and merged into.
TEST_F(ClaudeCodeInstallerTest, AnEditMadeDuringTheMergeIsKept)
{
    writeSettings("{\"model\":\"opus\"}");
    int saves = 0;
    // The rival program acts only on the first atomic write aimed at the settings path. It rereads
    // the file and saves it with a new key just before the merged file would replace it. Later
    // writes pass because saves is then above 0.
    const auto otherProgram = [&](const std::string &target) {
        if (target != settings() || saves++ > 0)
            return;
        json edited = json::parse(readFile(settings()));
        edited["theirs"] = saves;
        writeFile(settings(), edited.dump());
    };
    setAtomicWriteHookForTesting(otherProgram);
    claude.connect();
    setAtomicWriteHookForTesting(nullptr);
    json s = settingsJson();
    // The rival's key survived and our hooks are present, so the merge was done again on the newer
    // file.
    EXPECT_EQ(s["theirs"], 1);
    EXPECT_EQ(s["model"], "opus");
    EXPECT_TRUE(CC::isInstalled());
    EXPECT_EQ(s["hooks"]["Stop"].size(), 1u);

    // Removing Stop gives applySettings work to do, so the same race is tested on a plain apply.
    s["hooks"].erase("Stop");
    writeSettings(s.dump());
    saves = 0;
    setAtomicWriteHookForTesting(otherProgram);
    EXPECT_TRUE(CC::applySettings());
    setAtomicWriteHookForTesting(nullptr);
    s = settingsJson();
    EXPECT_EQ(s["theirs"], 1);
    EXPECT_EQ(s["hooks"]["Stop"].size(), 1u);

    // Disconnecting, with a save of a new key in between.
    saves = 0;
    // The same race during disconnect, this time adding the key late.
    setAtomicWriteHookForTesting([&](const std::string &target) {
        if (target != settings() || saves++ > 0)
            return;
        json edited = json::parse(readFile(settings()));
        edited["late"] = true;
        writeFile(settings(), edited.dump());
    });
    claude.disconnect();
    setAtomicWriteHookForTesting(nullptr);
    s = settingsJson();
    EXPECT_EQ(s["late"], true);
    // The final file holds both the late key and the removal of our entries.
    EXPECT_FALSE(s.contains("hooks"));
    EXPECT_FALSE(CC::isInstalled());
}

// A program that saves every time the merge is about to write: after a few merges it is left to
// it, and connecting says why.
TEST_F(ClaudeCodeInstallerTest, ASettingsFileThatKeepsChangingIsLeftToItsWriter)
{
    writeSettings("{\"n\":0}");
    int saves = 0;
    // This writer saves on every write attempt aimed at the settings, so the file never holds
    // still between the read and the replace.
    setAtomicWriteHookForTesting([&](const std::string &target) {
        if (target == settings())
            writeFile(settings(), json{{"n", ++saves}}.dump());
    });
    EXPECT_EQ(failure([&] { claude.connect(); }),
              "Claude Code's settings.json kept changing while Vesk wrote it, so nothing was changed. Try again in a moment.");
    setAtomicWriteHookForTesting(nullptr);
    // More than one save shows that the merge retried before it gave up.
    EXPECT_GT(saves, 1);
    EXPECT_EQ(readFile(settings()), (json{{"n", saves}}.dump())) << "the writer's last save stands";
    EXPECT_FALSE(claude.isConnected.peek());
    // The abandoned write leaves no temporary file behind.
    EXPECT_FALSE(exists(settings() + ".tmp-undone"));
}

// A pipe, a device or a folder where a file is read answers at once as unreadable; nothing waits
// for a writer that never comes.
TEST_F(ClaudeCodeInstallerTest, SomethingOtherThanAFileIsRefusedWithoutWaiting)
{
    std::filesystem::create_directories(home.path().toStdString() + "/.claude");
    // A FIFO in place of the settings: opening it to read would block until a writer came.
    ASSERT_EQ(::mkfifo(settings().c_str(), 0600), 0);
    EXPECT_FALSE(CC::readSettings());
    EXPECT_FALSE(CC::isInstalled());
    EXPECT_EQ(failure([&] { claude.connect(); }), unreadable);
    EXPECT_EQ(failure([&] { claude.disconnect(); }), unreadable);
    // lstat confirms that the FIFO itself is still there.
    struct stat info {};
    ASSERT_EQ(::lstat(settings().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it is";

    std::filesystem::remove(settings());
    // A link to a device is refused like the pipe.
    std::filesystem::create_symlink("/dev/zero", settings());
    EXPECT_FALSE(CC::readSettings());

    // The saved status line as a pipe: the fallback is "true", as for any unreadable file.
    std::filesystem::remove(settings());
    makeFolder();
    ASSERT_EQ(::mkfifo((folder() + "/previous-statusline.json").c_str(), 0600), 0);
    const std::string q = CC::shellQuoted(statusPath());
    // An unreadable saved line is treated like an empty one, so the fallback is true.
    EXPECT_EQ(CC::statusCommand(), "if [ -f " + q + " ]; then /bin/sh " + q + "; else true; fi");
}

// Indenting a large compact file would make it larger than the reader takes: it is written
// compactly, and a file too large even so is refused and left as it is.
TEST_F(ClaudeCodeInstallerTest, NothingIsWrittenThatCouldNotBeReadBack)
{
    // 5 MB of compact text that indenting makes about 35 MB.
    std::string items;
    // 1.3 million elements of [1] joined by commas, about 5 MB compact.
    for (int i = 0; i < 1'300'000; ++i)
        items += i ? ",[1]" : "[1]";
    const std::string compact = "{\"deep\":{\"list\":[" + items + "]}}";
    writeSettings(compact);
    claude.connect();
    EXPECT_TRUE(CC::isInstalled());
    const std::string written = readFile(settings());
    // Written compactly, because indenting would pass the reader's 32 MiB limit; the result must
    // stay within it.
    EXPECT_LE(written.size(), size_t(32 << 20));
    EXPECT_EQ(written.find("\n "), std::string::npos) << "compact";
    EXPECT_EQ(written.back(), '\n');
    // All 1.3 million elements survive the rewrite.
    EXPECT_EQ(json::parse(written)["deep"]["list"].size(), 1'300'000u);
    claude.disconnect();
    EXPECT_FALSE(CC::isInstalled());
    EXPECT_EQ(settingsJson(), json::parse(compact));

    // A file just below the reader's limit that our entries would push over it.
    const std::string large = "{\"a\":\"" + std::string((32 << 20) - 100, 'x') + "\"}";
    // The value is 100 bytes short of 32 MiB, so even compact output with our hooks and status
    // line added would pass the limit.
    writeSettings(large);
    EXPECT_EQ(failure([&] { claude.connect(); }),
              "Claude Code's settings.json is too large for Vesk to write back, so nothing was changed.");
    EXPECT_EQ(readFile(settings()), large);
    // Refused before any write: the file is unchanged and the extension stays disconnected.
    EXPECT_FALSE(claude.isConnected.peek());
}

// Temporary files that a killed connect left in ~/.claude and in our folder are swept; files of
// other names stay.
TEST_F(ClaudeCodeInstallerTest, TemporariesOfAKilledWriteAreSwept)
{
    writeSettings("{}");
    makeFolder();
    // Leftovers are a name we write, followed by .tmp- and exactly six characters, in either
    // folder.
    const std::vector<std::string> stale = {settings() + ".vesk-backup.tmp-Ab3dE9", settings() + ".tmp-q1W2e3",
                                            folder() + "/hook.sh.tmp-zzzzzz", folder() + "/previous-statusline.json.tmp-123456"};
    // Seven characters, no suffix, another extension, or a temporary of a file we don't write:
    // none match, and all must stay.
    const std::vector<std::string> others = {settings() + ".tmp-toolong7", settings() + ".vesk-backup.tmp-", settings() + ".bak",
                                             home.path().toStdString() + "/.claude/other.json.tmp-abcdef"};
    for (const auto &path : stale)
        writeFile(path, "{}");
    for (const auto &path : others)
        writeFile(path, "{}");
    claude.connect();
    for (const auto &path : stale)
        EXPECT_FALSE(exists(path)) << path;
    for (const auto &path : others)
        EXPECT_TRUE(exists(path)) << path;

    // Disconnect sweeps as well, and so does a later connect.
    writeFile(stale[0], "{}");
    claude.disconnect();
    EXPECT_FALSE(exists(stale[0]));
    writeFile(stale[1], "{}");
    claude.connect();
    EXPECT_FALSE(exists(stale[1]));
}

TEST_F(ClaudeCodeInstallerTest, StartingWhileConnectedBringsTheInstallationUpToDate)
{
    claude.connect();
    writeFile(hookPath(), "old text");
    json s = settingsJson();
    s["hooks"]["Stop"] = json::array();
    writeSettings(s.dump());
    // enable() starts the registry's own instance; finding it connected, it rewrites the stale
    // hook script and puts our Stop entry back.
    auto c = enable();
    EXPECT_TRUE(c->isConnected.peek());
    EXPECT_EQ(readFile(hookPath()), CC::hookSource());
    EXPECT_EQ(settingsJson()["hooks"]["Stop"].size(), 1u);

    // Disabled, then disconnected: the next instance is not connected and rewrites nothing.
    store.setEnabled("claude-code", false);
    claude.disconnect();
    writeFile(hookPath(), "old text");
    c = enable();
    EXPECT_FALSE(c->isConnected.peek());
    EXPECT_EQ(readFile(hookPath()), "old text") << "not connected: nothing is installed";
}

// What fails while the installation is brought up to date at start is said in the log, and the
// extension runs on with what is installed.
TEST_F(ClaudeCodeInstallerTest, AFailedRefreshAtStartIsLogged)
{
    claude.connect();
    // A plain file replaces our folder, so the refresh at start must fail.
    std::filesystem::remove_all(folder());
    writeFile(folder(), "a file where our folder belongs");
    test::CapturedLog log;
    auto c = enable();
    EXPECT_TRUE(c->isConnected.peek());
    // Exactly one log line: it starts with the failing path and its reason and ends by saying the
    // extension runs on.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Vesk: Claude Code: cannot bring the installation up to date (" + folder() + ": ", 0), 0u)
        << log.lines[0];
    EXPECT_NE(log.lines[0].find("); running with what is installed"), std::string::npos) << log.lines[0];
}

}  // namespace
