/*
 * Drives the extension's intake through the registry, as the application starts it. On each
 * one-second tick of the virtual clock, lines appended to the JSON-lines event file and a replaced
 * status file are read. They become a session list, a displayed activity, timed alerts and
 * rate-limit values. Tests append events or write status, advance virtual time so ticks run, then
 * inspect sessions, activity(), readOffset() and the recorded alerts. Along the way they pin how
 * the reader handles partial, malformed, overlong and flooded lines, rotation and replacement,
 * pipes in place of files, and how limits and dates are parsed.
 */
#include "ClaudeCodeSupport.h"

#include "Kit/Palette.h"

using namespace vesk;
using nlohmann::json;
using CC = ClaudeCodeExtension;

namespace {

// Adds session payloads and a compact text form of the whole session list, so one assertion
// compares it all.
class ClaudeCodeIntakeTest : public test::ClaudeCodeTest {
protected:
    json session(const std::string &id, const std::string &cwd = "/Users/me/src/app")
    {
        // An empty cwd leaves the field out entirely, which tests use for a session without a
        // project folder.
        return cwd.empty() ? json{{"session_id", id}} : json{{"session_id", id}, {"cwd", cwd}};
    }
    // "ID/PROJECT/STATE" of every session, in list order.
    std::string list(const CC &c) const
    {
        std::string text;
        for (const auto &s : c.sessions.peek()) {
            // Any state that is neither Working nor Waiting prints as done.
            const char *state = std::holds_alternative<CC::Working>(s.state) ? "working"
                : std::holds_alternative<CC::Waiting>(s.state)              ? "waiting"
                                                                            : "done";
            text += (text.empty() ? "" : ",") + s.id + "/" + s.project + "/" + state;
        }
        return text;
    }
};

TEST_F(ClaudeCodeIntakeTest, WaitingOutranksWorkingAndTheFirstInListOrderWins)
{
    auto c = enable();
    appendEvent("PreToolUse", session("a", "/w/one"));
    appendEvent("Notification", session("b", "/w/two"));
    appendEvent("Notification", session("c", "/w/three"));
    // One tick reads all three lines.
    time.advance(1);
    const auto a = c->activity();
    ASSERT_TRUE(a);
    // Waiting sessions outrank the working one, and b, the first of them in list order, is shown;
    // the project is the last path component.
    EXPECT_EQ(a->text, QStringLiteral("Needs you \u00B7 two"));
    EXPECT_EQ(a->symbol, "hand.raised.fill");
    EXPECT_TRUE(a->isUrgent);
    EXPECT_EQ(a->tint, CC::orange());
    EXPECT_EQ(CC::orange().name().toUpper(), "#D97857");
}

TEST_F(ClaudeCodeIntakeTest, AWorkingSessionsTintAgesWithTheWork)
{
    auto c = enable();
    appendEvent("UserPromptSubmit", session("a"));
    time.advance(1);
    ASSERT_TRUE(c->activity());
    // A working session shows just its project name and is not urgent.
    EXPECT_EQ(c->activity()->text, "app");
    EXPECT_FALSE(c->activity()->isUrgent);
    time.advance(60);
    // The tint thresholds are inclusive: green up to 60 s of work, yellow up to 300 s, red after
    // that.
    EXPECT_EQ(c->activity()->tint, kit::palette::green.toQColor()) << "exactly 60 s";
    time.advance(1);
    EXPECT_EQ(c->activity()->tint, kit::palette::yellow.toQColor());
    time.advance(239);
    EXPECT_EQ(c->activity()->tint, kit::palette::yellow.toQColor()) << "exactly 300 s";
    time.advance(1);
    EXPECT_EQ(c->activity()->tint, kit::palette::red.toQColor());
    appendEvent("Stop", session("a"));
    time.advance(1);
    EXPECT_FALSE(c->activity()) << "done sessions show nothing";
}

TEST_F(ClaudeCodeIntakeTest, PruningKeepsAnAgeEqualToItsBound)
{
    auto c = enable();
    appendEvent("SessionStart", session("d"));
    appendEvent("Notification", session("w"));
    time.advance(1);
    // SessionStart creates a session in the done state, and new sessions go to the end of the
    // list.
    EXPECT_EQ(list(*c), "d/app/done,w/app/waiting");
    time.advance(600);
    EXPECT_EQ(list(*c), "d/app/done,w/app/waiting") << "600 s old stays";
    time.advance(1);
    // Past 600 s the done session is pruned, while the waiting one stays.
    EXPECT_EQ(list(*c), "w/app/waiting");
    // Brings the total advanced to 3600 s.
    time.advance(3599 - 601);
    EXPECT_TRUE(c->activity()) << "59 minutes and more";
    time.jumpWall(2);  // asleep: wall time passes
    time.advance(1);
    // The jump in wall time pushes the waiting session past its bound, so ages are measured on the
    // wall clock, not by counting ticks.
    EXPECT_EQ(list(*c), "");
    EXPECT_FALSE(c->activity());
}

TEST_F(ClaudeCodeIntakeTest, TheTickReportsEverySecondWhileAnySessionLives)
{
    auto c = enable();
    int &changes = countChanges();
    time.advance(3);
    EXPECT_EQ(changes, 0) << "no sessions, no change: silent";
    appendEvent("SessionStart", session("a"));
    time.advance(3);
    // Once any session exists, each tick reports a change, even with no activity to show.
    EXPECT_EQ(changes, 3) << "a done session gives no activity, yet it lives";
    appendEvent("SessionEnd", session("a"));
    time.advance(3);
    // SessionEnd removes the only session, and the ticks go silent again.
    EXPECT_EQ(changes, 3);
    int notified = 0;
    const auto connection = c->sessions.observe([&] { ++notified; });
    time.advance(2);
    EXPECT_EQ(notified, 2) << "every pruning pass edits the list";
}

TEST_F(ClaudeCodeIntakeTest, EventsBeforeTheStartAreNeverHandled)
{
    makeFolder();
    for (int i = 0; i < 50; ++i)
        appendEvent("PreToolUse", session("old" + std::to_string(i)));
    // The file size before start: the reader begins at the end, so none of the 50 old lines count.
    const auto size = std::filesystem::file_size(events());
    auto c = enable();
    EXPECT_EQ(c->readOffset(), size);
    appendEvent("PreToolUse", session("new"));
    time.advance(1);
    EXPECT_EQ(list(*c), "new/app/working");
}

TEST_F(ClaudeCodeIntakeTest, AShrunkOrReplacedFileIsReadFromTheStart)
{
    auto c = enable();
    makeFolder();
    // 800000 spaces and a line feed are consumed as one blank line, moving the offset to 800001.
    writeFile(events(), std::string(800'000, ' ') + "\n");
    time.advance(1);
    EXPECT_EQ(c->readOffset(), 800'001u);
    // Truncating makes the file shorter than the offset, so reading restarts at 0.
    writeFile(events(), "");
    appendEvent("SessionStart", session("a"));
    appendEvent("SessionStart", session("b"));
    time.advance(1);
    EXPECT_EQ(list(*c), "a/app/done,b/app/done");

    // Another file of the same size as the offset: another inode, read from 0.
    const std::string bytes = readFile(events());
    std::string other = json{{"event", "Notification"}, {"at", 0}, {"data", session("c")}}.dump() + "\n";
    // Padded to exactly the old size, so only the new inode from the rename shows that this is a
    // different file.
    other.resize(bytes.size() - 1, ' ');
    other += "\n";
    writeFile(events() + ".new", other);
    std::filesystem::rename(events() + ".new", events());
    time.advance(1);
    EXPECT_EQ(list(*c), "a/app/done,b/app/done,c/app/waiting");
}

TEST_F(ClaudeCodeIntakeTest, ALineIsTakenOnlyWhole)
{
    auto c = enable();
    std::vector<std::string> taken;
    // lineTaken is called for each line the reader accepts, which lets tests count lines and check
    // their text.
    c->lineTaken = [&](std::string_view line) { taken.emplace_back(line); };
    const std::string line = json{{"event", "PreToolUse"}, {"data", session("a")}}.dump();
    makeFolder();
    writeFile(events(), line.substr(0, 10), std::ios::app);
    time.advance(1);
    EXPECT_TRUE(taken.empty());
    // A partial line without a line feed is not consumed; the offset stays at 0.
    EXPECT_EQ(c->readOffset(), 0u);
    // Completing the line and adding an empty one moves the offset past both line feeds, but only
    // the non-empty line is taken.
    writeFile(events(), line.substr(10) + "\n\n", std::ios::app);
    time.advance(1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], line);
    EXPECT_EQ(c->readOffset(), line.size() + 2);
    time.advance(1);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(ClaudeCodeIntakeTest, MalformedLinesAreSkippedAndTheRestHandled)
{
    auto c = enable();
    makeFolder();
    // Each line but the last is dropped for its own reason. Some are not JSON or not an object,
    // one is not UTF-8, and one is an unclosed run of brackets. Others have a non-string event,
    // data that is not an object, or no string session_id, or name an unknown event.
    writeFile(events(),
              "not json\n[1,2]\n{}\n{\"event\":5,\"data\":{\"session_id\":\"x\"}}\n\xff\xfe\n"
              "{\"event\":\"PreToolUse\",\"data\":[1]}\n"
              "{\"event\":\"PreToolUse\",\"data\":{\"cwd\":\"/a\"}}\n"
              "{\"event\":\"PreToolUse\",\"data\":{\"session_id\":7}}\n"
              "{\"event\":\"Whatever\",\"data\":{\"session_id\":\"u\"}}\n"
              + std::string(100, '[') + "\n"
              + json{{"event", "PreToolUse"}, {"data", session("ok")}}.dump() + "\n",
              std::ios::app);
    time.advance(1);
    EXPECT_EQ(list(*c), "ok/app/working");
}

TEST_F(ClaudeCodeIntakeTest, PromptAndToolEventsStartWorkOnceAndStopMeasuresTheWholeTurn)
{
    auto c = enable();
    appendEvent("UserPromptSubmit", session("a", "/Users/me/src/app/"));
    time.advance(1);
    // began is the wall time of the tick that read the prompt, and Working keeps it as the start.
    const double began = time.wallNow();
    ASSERT_EQ(c->sessions.peek().size(), 1u);
    EXPECT_EQ(c->sessions.peek()[0].project, "app") << "a trailing slash does not count";
    EXPECT_EQ(c->sessions.peek()[0].state, CC::SessionState(CC::Working{began}));
    time.advance(5);
    appendEvent("PostToolUse", session("a"));
    time.advance(1);
    // A tool event during work keeps the original start but updates lastEvent.
    EXPECT_EQ(c->sessions.peek()[0].state, CC::SessionState(CC::Working{began}));
    EXPECT_EQ(c->sessions.peek()[0].lastEvent, time.wallNow());
    appendEvent("Stop", session("a"));
    time.advance(1);  // 7 s
    // A turn of 7 s raises no Done alert.
    EXPECT_TRUE(alertTexts().empty());

    appendEvent("PreToolUse", session("a"));
    time.advance(1);
    time.advance(7);
    appendEvent("Stop", session("a"));
    time.advance(1);  // 8 s of work by the tick's clock
    EXPECT_TRUE(alertTexts().empty()) << "exactly 8 s";

    appendEvent("PreToolUse", session("a"));
    time.advance(1);
    time.advance(7);
    // 0.1 s of extra wall time takes the turn just past 8 s, so a Done alert needs more than 8 s.
    time.jumpWall(0.1);
    appendEvent("Stop", session("a"));
    time.advance(1);  // 8.1 s
    time.flush();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first.text, QStringLiteral("Done \u00B7 app"));
    EXPECT_EQ(alerts[0].first.symbol, "checkmark.circle.fill");
    EXPECT_EQ(alerts[0].first.tint, kit::palette::green.toQColor());
    // The Done alert is shown for 3.5 s.
    EXPECT_EQ(alerts[0].second, 3.5);
    alerts.clear();

    appendEvent("Notification", session("a"));
    // Stop from waiting still ends the session as done, but only the Notification alerts.
    appendEvent("Stop", session("a"));
    time.advance(1);
    EXPECT_EQ(alertTexts(), std::vector<QString>{QStringLiteral("Needs you \u00B7 app")}) << "no Done from waiting";
    EXPECT_TRUE(std::holds_alternative<CC::Done>(c->sessions.peek()[0].state));
}

TEST_F(ClaudeCodeIntakeTest, NotificationsWaitAndAlertEveryTime)
{
    auto c = enable();
    // With no cwd the project falls back to the name Claude.
    appendEvent("Notification", session("a", ""));
    appendEvent("Notification", json{{"session_id", "a"}, {"message", "Allow Bash?"}});
    time.advance(1);
    ASSERT_EQ(c->sessions.peek().size(), 1u);
    EXPECT_EQ(c->sessions.peek()[0].project, "Claude");
    // The later message replaces the waiting text; each notification raises its own alert, 6 s
    // long and not urgent.
    EXPECT_EQ(c->sessions.peek()[0].state, CC::SessionState(CC::Waiting{"Allow Bash?"}));
    time.flush();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].first.text, QStringLiteral("Needs you \u00B7 Claude"));
    EXPECT_EQ(alerts[0].second, 6.0);
    EXPECT_FALSE(alerts[0].first.isUrgent);
    alerts.clear();
    appendEvent("Notification", session("a", "/x/renamed"));
    time.advance(1);
    // Without a message the default text is used, and a new cwd renames the project.
    EXPECT_EQ(c->sessions.peek()[0].state, CC::SessionState(CC::Waiting{"Claude needs your input"}));
    EXPECT_EQ(alertTexts(), std::vector<QString>{QStringLiteral("Needs you \u00B7 renamed")});
}

TEST_F(ClaudeCodeIntakeTest, SessionEndAndUnknownEvents)
{
    auto c = enable();
    // Ending an unknown session creates nothing, and SubagentStop and a lower-case event name are
    // ignored.
    appendEvent("SessionEnd", session("ghost"));
    appendEvent("SubagentStop", session("ghost"));
    appendEvent("sessionstart", session("ghost"));
    time.advance(1);
    EXPECT_EQ(list(*c), "");
    appendEvent("SessionStart", session("a", "/p/one"));
    appendEvent("SessionStart", session("b", "/p/two"));
    appendEvent("PreToolUse", session("a", ""));
    time.advance(1);
    EXPECT_EQ(list(*c), "a/one/working,b/two/done") << "a changed session keeps its place";
    appendEvent("SessionEnd", session("a"));
    time.advance(1);
    EXPECT_EQ(list(*c), "b/two/done");
    // stop() empties the list.
    c->stop();
    EXPECT_EQ(list(*c), "");
}

TEST_F(ClaudeCodeIntakeTest, RotationLosesNoLineAndTakesNoneTwice)
{
    auto c = enable();
    // A 200-byte bound makes the six SessionStart lines force a rotation on the first tick.
    c->eventFileBound = 200;
    std::vector<std::string> taken;
    c->lineTaken = [&](std::string_view line) { taken.emplace_back(line); };
    for (int i = 0; i < 6; ++i)
        appendEvent("SessionStart", session("s" + std::to_string(i)));
    ASSERT_GT(std::filesystem::file_size(events()), 200u);
    time.advance(1);
    // Rotation renames the file to .old, starts a fresh empty file and resets the offset.
    EXPECT_TRUE(exists(events() + ".old"));
    EXPECT_EQ(std::filesystem::file_size(events()), 0u) << "a fresh empty file";
    EXPECT_EQ(c->readOffset(), 0u);
    // A hook that opened the file before the rename appends to the old one; a later one to the new.
    writeFile(events() + ".old", json{{"event", "SessionStart"}, {"data", session("late")}}.dump() + "\npartial", std::ios::app);
    appendEvent("SessionStart", session("next"));
    time.advance(1);
    // The next tick takes the whole lines of .old, including one added after the rename, and drops
    // its unterminated tail. It deletes .old, then reads the new file.
    EXPECT_FALSE(exists(events() + ".old"));
    EXPECT_EQ(taken.size(), 8u);
    EXPECT_EQ(list(*c), "s0/app/done,s1/app/done,s2/app/done,s3/app/done,s4/app/done,s5/app/done,late/app/done,next/app/done");
    time.advance(3);
    // Later ticks take nothing more, so no line is taken twice.
    EXPECT_EQ(taken.size(), 8u);
}

TEST_F(ClaudeCodeIntakeTest, ALineWithoutEndPastTheBoundIsSkippedToItsLineFeed)
{
    auto c = enable();
    // longestLine is lowered to 1000 so that a runaway line is cheap to build.
    c->longestLine = 1000;
    std::vector<std::string> taken;
    c->lineTaken = [&](std::string_view line) { taken.emplace_back(line); };
    makeFolder();
    writeFile(events(), std::string(999, 'x'), std::ios::app);
    time.advance(1);
    EXPECT_EQ(c->readOffset(), 0u) << "999 bytes may still become a line";
    writeFile(events(), "x", std::ios::app);
    time.advance(1);
    // At 1000 bytes without a line feed the bound is reached, and those bytes are skipped.
    EXPECT_EQ(c->readOffset(), 1000u);
    writeFile(events(), "yyy\n", std::ios::app);
    appendEvent("SessionStart", session("a"));
    time.advance(1);
    // The rest of the runaway line, up to its line feed, is skipped too; only the next whole line
    // is taken.
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(list(*c), "a/app/done");
}

// A pipe in place of the event file or the status file is passed over at once, tick after tick,
// and reading resumes once a file is back.
TEST_F(ClaudeCodeIntakeTest, APipeInPlaceOfAFileNeverStallsTheTick)
{
    makeFolder();
    // FIFOs replace both files; opening them to read would block without a writer.
    ASSERT_EQ(::mkfifo(events().c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder() + "/statusline.json").c_str(), 0600), 0);
    auto c = enable();
    time.advance(3);
    EXPECT_EQ(list(*c), "");
    EXPECT_FALSE(c->limitsUpdated.peek());
    // Once the event pipe is replaced by a file, the next tick reads it and the status file
    // written over the status pipe.
    std::filesystem::remove(events());
    appendEvent("SessionStart", session("a"));
    writeStatus("{\"rate_limits\":{\"five_hour\":{\"used_percentage\":5}}}");
    time.advance(1);
    EXPECT_EQ(list(*c), "a/app/done");
    EXPECT_TRUE(c->fiveHour.peek());
}

// More than a tick takes is read over the next ticks, none lost or taken twice; far more, and only
// the newest lines are taken.
TEST_F(ClaudeCodeIntakeTest, AFloodIsTakenInBoundedStepsOrSkippedToItsNewestLines)
{
    auto c = enable();
    std::vector<std::string> taken;
    c->lineTaken = [&](std::string_view line) { taken.emplace_back(line); };
    makeFolder();
    // Each line is 200 bytes with its line feed, so line counts map straight to bytes.
    const auto line = [](int i) {
        std::string text = json{{"event", "Whatever"}, {"data", {{"session_id", std::to_string(i)}}}}.dump();
        text.resize(199, ' ');
        return text + "\n";
    };
    std::string burst;
    for (int i = 0; i < 12'500; ++i)
        burst += line(i);
    writeFile(events(), burst, std::ios::app);
    time.advance(1);
    EXPECT_GT(taken.size(), 4'000u);
    EXPECT_LT(taken.size(), 6'000u) << "about a mebibyte a tick";
    // The file was rotated: what a hook appends now comes after the rest of the rotated one.
    writeFile(events(), line(12'500), std::ios::app);
    time.advance(3);
    // After three more ticks every line, including the one appended after the burst, has been
    // taken exactly once and in order.
    ASSERT_EQ(taken.size(), 12'501u);
    for (size_t i = 0; i < taken.size(); ++i)
        ASSERT_EQ(taken[i] + "\n", line(int(i)));

    taken.clear();
    std::string flood;
    // 50000 lines are 10 MB, far more than the reader catches up on.
    for (int i = 0; i < 50'000; ++i)
        flood += line(i);
    {
        test::CapturedLog log;
        writeFile(events(), flood, std::ios::app);
        time.advance(1);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("skipped"), std::string::npos) << log.lines[0];
    }
    ASSERT_FALSE(taken.empty());
    // At most (1 << 20) / 200 + 1 = 5243 lines, about one mebibyte, come from the flood.
    EXPECT_LE(taken.size(), size_t((1 << 20) / 200 + 1));
    EXPECT_EQ(taken.back() + "\n", line(49'999));
    EXPECT_EQ(taken.front() + "\n", line(50'000 - int(taken.size()))) << "whole lines from the cut on";
    time.advance(3);
    // Later ticks read nothing older.
    EXPECT_LE(taken.size(), size_t((1 << 20) / 200 + 1));
}

// A line far longer than any event is dropped whole, and the names drawn from the rest are cut to
// a size a row can show.
TEST_F(ClaudeCodeIntakeTest, OverlongLinesAreDroppedAndLongTextsCut)
{
    auto c = enable();
    // A 10 MB cwd makes a line far past the bound, so it is dropped and no session huge appears.
    appendEvent("PreToolUse", session("huge", "/w/" + std::string(10'000'000, 'x')));
    appendEvent("SessionStart", session("a", "/w/" + std::string(1'000, 'y')));
    time.advance(1);
    // A path of 100000 bytes is also too long, so session long never appears.
    appendEvent("PreToolUse", session("long", "/w/" + std::string(100'000, 'x')));
    std::string accents;
    for (int i = 0; i < 500; ++i)
        accents += "\xC3\xA9";  // é
    appendEvent("SessionStart", session("b", "/w/z" + accents));
    appendEvent("Notification", json{{"session_id", "c"}, {"message", std::string(5'000, 'm')}});
    time.advance(1);
    const auto &list = c->sessions.peek();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "a");
    // Project names are cut to 255 bytes.
    EXPECT_EQ(list[0].project, std::string(255, 'y'));
    // é takes two bytes, so the result is z and 127 é, 255 bytes that end on a whole character.
    EXPECT_EQ(list[1].project, "z" + accents.substr(0, 254)) << "never inside a character";
    // Waiting messages are cut to 1024 bytes.
    EXPECT_EQ(list[2].state, CC::SessionState(CC::Waiting{std::string(1'024, 'm')}));
}

TEST_F(ClaudeCodeIntakeTest, StartDeletesALeftoverRotatedFileUnread)
{
    makeFolder();
    // A rotated file left behind by an earlier run.
    writeFile(events() + ".old", json{{"event", "Notification"}, {"data", session("a")}}.dump() + "\n");
    auto c = enable();
    time.advance(2);
    // Start deletes it without handling its Notification.
    EXPECT_FALSE(exists(events() + ".old"));
    EXPECT_EQ(list(*c), "");
}

TEST_F(ClaudeCodeIntakeTest, LimitsWarnOnceAt90AndReArmBelow80)
{
    auto c = enable();
    int64_t date = 1'700'000'000;
    // Each status file is dated one second later than the last so that it counts as new; the
    // lambda returns the alerts that tick raised.
    auto status = [&](const std::string &fiveHour, const std::string &weekly = "") {
        std::string rates = "\"five_hour\":{\"used_percentage\":" + fiveHour + "}";
        if (!weekly.empty())
            rates += ",\"seven_day\":{\"used_percentage\":" + weekly + "}";
        writeStatus("{\"rate_limits\":{" + rates + "}}", ++date);
        time.advance(1);
        return alertTexts();
    };
    using Texts = std::vector<QString>;
    // 91 crosses 90 and warns once; later values stay silent until the level falls below 80.
    EXPECT_EQ(status("91"), Texts{QStringLiteral("5-hour limit \u00B7 91%")});
    EXPECT_EQ(status("95"), Texts{});
    EXPECT_EQ(status("85"), Texts{});
    EXPECT_EQ(status("80"), Texts{}) << "80 does not re-arm";
    EXPECT_EQ(status("90"), Texts{});
    EXPECT_EQ(status("79"), Texts{});
    // Re-armed by 79, 90.0 warns again, and the percentage shows as a whole number.
    EXPECT_EQ(status("90.0"), Texts{QStringLiteral("5-hour limit \u00B7 90%")});
    // Each window is armed on its own, and 99.99 is shown cut to 99.
    EXPECT_EQ(status("92", "99.99"), Texts{QStringLiteral("Weekly limit \u00B7 99%")});
    EXPECT_EQ(status("10"), Texts{}) << "weekly absent: it neither warns nor re-arms";
    EXPECT_EQ(status("10", "95"), Texts{});
    // A huge percentage saturates at int64 max instead of overflowing.
    EXPECT_EQ(status("1e30"), Texts{QStringLiteral("5-hour limit \u00B7 9223372036854775807%")});
    // The same file is not taken twice; its alert details.
    time.advance(3);
    EXPECT_TRUE(alertTexts().empty());
    writeStatus("{\"rate_limits\":{\"five_hour\":{\"used_percentage\":1}}}", ++date);
    time.advance(1);
    // The 1 above re-armed the 5-hour window, so 93.7 warns; the alert is orange and lasts 5 s.
    writeStatus("{\"rate_limits\":{\"five_hour\":{\"used_percentage\":93.7}}}", ++date);
    time.advance(1);
    time.flush();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first.symbol, "gauge.with.dots.needle.67percent");
    EXPECT_EQ(alerts[0].first.tint, kit::palette::orange.toQColor());
    EXPECT_EQ(alerts[0].second, 5.0);
}

TEST_F(ClaudeCodeIntakeTest, TheStatusFileIsTakenByItsDateToTheNanosecond)
{
    // The file is dated 5 ns past a whole second, to show that the reader compares nanoseconds.
    writeStatus("{\"rate_limits\":{\"five_hour\":{\"used_percentage\":42,\"resets_at\":1767225600}}}", 1'700'000'000, 5);
    auto c = enable();
    ASSERT_TRUE(c->fiveHour.peek()) << "read once at start";
    EXPECT_EQ(*c->fiveHour.peek(), (CC::Limit{42, 1767225600.0}));
    EXPECT_FALSE(c->weekly.peek());
    EXPECT_EQ(c->limitsUpdated.peek(), (CC::FileTime{1'700'000'000, 5}));
    int notified = 0;
    const auto connection = c->fiveHour.observe([&] { ++notified; });
    // resets_at in milliseconds comes out as the same seconds, so fiveHour is equal and notifies
    // nobody.
    writeStatus("{\"rate_limits\":{\"five_hour\":{\"used_percentage\":42,\"resets_at\":1767225600000}}}", 1'700'000'000, 6);
    time.advance(1);
    EXPECT_EQ(c->limitsUpdated.peek(), (CC::FileTime{1'700'000'000, 6})) << "one nanosecond later: taken";
    EXPECT_EQ(notified, 0) << "milliseconds give the same date: an equal value notifies nobody";
    writeStatus("not json", 1'700'000'001);
    time.advance(1);
    EXPECT_EQ(c->limitsUpdated.peek(), (CC::FileTime{1'700'000'000, 6})) << "not taken, tried again";
    writeStatus("{\"model\":{}}", 1'700'000'002);
    time.advance(1);
    // One notification in all: the change to no limit.
    EXPECT_FALSE(c->fiveHour.peek()) << "no rate_limits clears both";
    EXPECT_EQ(notified, 1);
}

TEST_F(ClaudeCodeIntakeTest, OneWindow)
{
    auto window = [](const char *text) {
        const json value = json::parse(text);
        return CC::limit(&value);
    };
    // The percentage must be a number; a string gives no limit.
    EXPECT_EQ(window(R"({"used_percentage":"42"})"), std::nullopt);
    EXPECT_EQ(window(R"([42])"), std::nullopt);
    EXPECT_EQ(CC::limit(nullptr), std::nullopt);
    EXPECT_EQ(window(R"({"used_percentage":120.5})"), (CC::Limit{120.5, std::nullopt})) << "not clamped";
    EXPECT_EQ(window(R"({"used_percentage":5,"resets_at":"2026-01-01T00:00:00Z"})"), (CC::Limit{5, 1767225600.0}));
    // A date string with fractional seconds is refused, and the limit keeps no reset time.
    EXPECT_EQ(window(R"({"used_percentage":5,"resets_at":"2026-01-01T00:00:00.000Z"})"), (CC::Limit{5, std::nullopt}));
    EXPECT_EQ(window(R"({"used_percentage":5,"resets_at":true})"), (CC::Limit{5, std::nullopt}));
    // 1e12 is not above the threshold for milliseconds, so it is taken as seconds.
    EXPECT_EQ(window(R"({"used_percentage":5,"resets_at":1000000000000})"), (CC::Limit{5, 1e12})) << "not above: seconds";
}

TEST_F(ClaudeCodeIntakeTest, InternetDatesAreStrict)
{
    EXPECT_EQ(CC::parseInternetDate("1970-01-01T00:00:00Z"), 0.0);
    // The offset is subtracted from the local time, so this string and the next give the same
    // instant.
    EXPECT_EQ(CC::parseInternetDate("2026-01-01T02:30:00+02:30"), 1767225600.0);
    EXPECT_EQ(CC::parseInternetDate("2025-12-31T23:00:00-01:00"), 1767225600.0);
    EXPECT_EQ(CC::parseInternetDate("2024-02-29T00:00:00Z"), 1709164800.0);
    // Year 0000 is accepted and gives a negative count.
    EXPECT_EQ(CC::parseInternetDate("0000-01-01T00:00:00Z"), -62167219200.0);
    // Refused: missing parts, a lower-case t or z, a space separator, impossible dates and times
    // including a leap day in a common year, hour 24 and second 60, and an offset without a colon
    // or of 24 hours. So are a signed year, fractions and a letter inside a field.
    for (const char *bad : {"2026-01-01", "2026-01-01T00:00Z", "2026-01-01T00:00:00", "2026-01-01t00:00:00Z",
                            "2026-01-01 00:00:00Z", "2026-01-01T00:00:00z", "2025-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                            "2026-01-32T00:00:00Z", "2026-01-01T24:00:00Z", "2026-01-01T00:60:00Z", "2026-01-01T00:00:60Z",
                            "2026-01-01T00:00:00+0200", "2026-01-01T00:00:00+24:00", "+2026-01-01T00:00:00Z",
                            "2026-01-01T00:00:00.5Z", "2026-0a-01T00:00:00Z", ""})
        EXPECT_EQ(CC::parseInternetDate(bad), std::nullopt) << bad;
}

}  // namespace
