/*
 * Exercises the settings store. Lookups go through a volatile overlay, then stored values, then
 * registered defaults; a value of the wrong type falls through to a default. A store opened on a
 * file saves the whole dictionary as sorted, indented, owner-only JSON with an atomic write that
 * merges what another writer left on disk. It moves content that does not parse aside, refuses
 * anything but a small regular file, and retries failed writes on a one-second VirtualTime
 * schedule. The atomic-write fault and hook are process-wide, so each test clears them with -1 or
 * nullptr.
 */
#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"
#include "Base/VirtualTime.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

namespace {
// Reads the whole file into a string, and a file that cannot be opened reads as empty.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
void writeFile(const std::string &path, const std::string &text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the next line reads it.
    std::ofstream(path) << text;
}
// Text given for a boolean setting would convert to true; it must not compile.
template <typename Store>
constexpr bool takesTextForABool = requires(Store &store, const Setting<bool> &flag) { store.set(flag, "no"); };
// The requires-expression only asks whether the call would compile, so this assert breaks the
// build if set ever accepts that call.
static_assert(!takesTextForABool<UserDefaults>);
template <typename Store>
constexpr bool takesABoolForAString = requires(Store &store, const Setting<std::string> &text) { store.set(text, true); };
// In the same way, a bool must not be accepted for a string setting.
static_assert(!takesABoolForAString<UserDefaults>);
}  // namespace

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Each test gets its own temporary directory, which is removed with the fixture. SetUp creates
    // the vesk folder so the settings file's parent exists.
    std::string path() const { return dir.path().toStdString() + "/vesk/settings.json"; }
    void SetUp() override { QDir().mkpath(dir.path() + "/vesk"); }
};

TEST_F(UserDefaultsTest, LookupOrderIsOverlayThenStoredThenRegistered)
{
    UserDefaults store;
    store.registerDefaults({{"a", 1.0}, {"b", 2.0}, {"c", 3.0}});
    store.set("b", 20.0);
    store.set("c", 30.0);
    // The overlay shadows c only. storedValue still reports the 30 set on the store, and a key
    // that was never set or registered has no object.
    store.setVolatileOverlay({{"c", 300.0}});
    EXPECT_EQ(store.value(test::doubleSetting("a")), 1.0);
    EXPECT_EQ(store.value(test::doubleSetting("b")), 20.0);
    EXPECT_EQ(store.value(test::doubleSetting("c")), 300.0);
    EXPECT_EQ(store.storedValue("c"), nlohmann::json(30.0));
    EXPECT_FALSE(store.object("missing").has_value());
}

TEST_F(UserDefaultsTest, ValueOfTheWrongTypeReadsAsTheRegisteredDefault)
{
    UserDefaults store;
    store.registerDefaults({{"flag", true}, {"delay", 1.6}, {"style", "hidden"}});
    // Each stored value has the wrong JSON type for its registered default, so reads fall back to
    // that default. An integer does count as a double. An unregistered key reads as its type's
    // empty value, false or an empty string.
    store.set("flag", 1);          // a number is not a boolean
    store.set("delay", "fast");    // a string is not a number
    store.set("style", false);
    EXPECT_TRUE(store.value(test::boolSetting("flag")));
    EXPECT_DOUBLE_EQ(store.value(test::doubleSetting("delay")), 1.6);
    EXPECT_EQ(store.value(test::stringSetting("style")), "hidden");
    store.set("delay", 3);  // any finite number is a double
    EXPECT_DOUBLE_EQ(store.value(test::doubleSetting("delay")), 3.0);
    EXPECT_FALSE(store.value(test::boolSetting("unregistered")));
    EXPECT_EQ(store.value(test::stringSetting("unregistered")), "");
}

TEST_F(UserDefaultsTest, ASettingReadsTheRegisteredDefaultThenItsOwn)
{
    constexpr Setting<double> delay{"delay", 0.5};
    constexpr Setting<std::string> style{"style", "hidden"};
    constexpr Setting<bool> warn{"warn", true};
    UserDefaults store;
    // With nothing registered, the Setting's own default is used. A registered default counts only
    // when its JSON type matches the setting's type.
    EXPECT_DOUBLE_EQ(store.value(delay), 0.5);  // nothing registered: the setting's own default
    EXPECT_EQ(store.value(style), "hidden");
    EXPECT_TRUE(store.value(warn));
    store.registerDefaults({{"delay", 1.6}, {"style", 7}});
    EXPECT_DOUBLE_EQ(store.value(delay), 1.6);
    EXPECT_EQ(store.value(style), "hidden") << "a registered default of another type does not count";
    // "fast" and 0 have the wrong types for delay and warn, so the reads stay at the registered
    // 1.6 and at warn's own true.
    store.set("delay", "fast");
    store.set("warn", 0);
    EXPECT_DOUBLE_EQ(store.value(delay), 1.6);
    EXPECT_TRUE(store.value(warn));
    store.setVolatileOverlay({{"delay", nullptr}});
    EXPECT_DOUBLE_EQ(store.value(delay), 1.6) << "the overlay's wrong type hides the stored value too";
    store.setVolatileOverlay({});
    store.set(warn, false);
    EXPECT_FALSE(store.value(warn));
}

TEST_F(UserDefaultsTest, ASettingIsStoredAsItsType)
{
    constexpr Setting<double> delay{"delay", 0.0};
    constexpr Setting<std::string> style{"style", ""};
    auto store = UserDefaults::openFile(path());
    // Through a typed Setting the integer 2 is stored as a double. The file therefore shows 2.0,
    // with keys sorted and a trailing newline.
    store->set(delay, 2);  // an integer literal is still a double in the file
    store->set(style, "pill");
    EXPECT_EQ(readFile(path()), "{\n  \"delay\": 2.0,\n  \"style\": \"pill\"\n}\n");
}

TEST_F(UserDefaultsTest, EveryWriteRemovalAndResetPostsOnce)
{
    UserDefaults store;
    int posts = 0;
    auto c = store.changed.connect([&] { ++posts; });
    store.registerDefaults({{"a", true}});
    // The count runs as follows: first registration 1, two sets 3, removal of a 4, and one call
    // removing three absent keys 5.
    store.registerDefaults({{"a", true}});  // a repeated registration changes nothing and posts nothing
    EXPECT_EQ(posts, 1);
    store.set("a", false);
    store.set("a", false);  // an unchanged write still posts, as the defaults do
    store.remove("a");
    store.remove(std::vector<std::string>{"x", "y", "z"});
    EXPECT_EQ(posts, 5);
}

TEST_F(UserDefaultsTest, FileIsSortedIndentedWithFractionsAndPrivate)
{
    auto store = UserDefaults::openFile(path());
    store->set("zeta", 2.0);
    store->set("alpha", "a/b");
    store->set("mid", true);
    // Keys come out sorted with a two-space indent, a double keeps its fraction, and the slash in
    // a/b is not escaped. The file is created with mode 0600.
    EXPECT_EQ(readFile(path()), "{\n  \"alpha\": \"a/b\",\n  \"mid\": true,\n  \"zeta\": 2.0\n}\n");
    struct stat st{};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto reopened = UserDefaults::openFile(path());
    EXPECT_DOUBLE_EQ(reopened->value(test::doubleSetting("zeta")), 2.0);
    EXPECT_TRUE(reopened->value(test::boolSetting("mid")));
}

TEST_F(UserDefaultsTest, UnknownKeysAndRawValuesSurviveARewrite)
{
    // Keys the store never set, including nested arrays, are written back unchanged when it saves.
    writeFile(path(), R"({"foreign": {"nested": [1, 2]}, "showShadow": false})");
    auto store = UserDefaults::openFile(path());
    store->set("hudDuration", 2.5);
    auto text = readFile(path());
    EXPECT_NE(text.find("\"nested\""), std::string::npos);
    EXPECT_NE(text.find("\"showShadow\": false"), std::string::npos);
}

TEST_F(UserDefaultsTest, CorruptFilesAreMovedAsideNeverOverwritten)
{
    VirtualTime time;  // 2025-01-06T10:00:00Z
    // An unterminated value, non-JSON bytes, a top-level array and an empty file all count as
    // corrupt.
    for (const std::string bad : {"{\"showShadow\": tr", "garbage \x01\x02", "[1, 2, 3]", ""}) {
        SCOPED_TRACE(bad);
        writeFile(path(), bad);
        test::CapturedLog log;
        auto store = UserDefaults::openFile(path());
        // The aside name is the path plus .corrupt- and a timestamp from the VirtualTime clock.
        // Every iteration gets the same name, so each one removes it before the next bad file is
        // written.
        const std::string aside = path() + ".corrupt-20250106T100000Z";
        EXPECT_EQ(readFile(aside), bad);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("Vesk: settings file ", 0), 0u);
        EXPECT_TRUE(store->persistentDomain().empty());
        store->set("k", 1.0);
        EXPECT_EQ(readFile(aside), bad);  // the user's bytes stay where they were moved
        QFile::remove(QString::fromStdString(aside));
    }
}

TEST_F(UserDefaultsTest, ASaveMovesAFileThatDoesNotParseAsideInsteadOfMergingOverIt)
{
    VirtualTime time;  // 2025-01-06T10:00:00Z
    const std::string aside = path() + ".corrupt-20250106T100000Z";
    const std::string halfEdited = "{\"hudDuration\": 4.0, \"mine\": true\n";  // the closing brace missing
    {
        SCOPED_TRACE("saved by the user with a syntax error while we run");
        writeFile(path(), R"({"a": 1.0})");
        auto store = UserDefaults::openFile(path());
        // The file is replaced behind the open store. The next save re-reads it, finds it does not
        // parse, moves it aside, and writes the store's own dictionary instead of merging into it.
        writeFile(path(), halfEdited);
        test::CapturedLog log;
        store->set("b", 2.0);
        EXPECT_EQ(readFile(aside), halfEdited);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(aside), std::string::npos);
        EXPECT_EQ(UserDefaults::readDomainFile(path()), (UserDefaults::Dictionary{{"a", 1.0}, {"b", 2.0}}));
        QFile::remove(QString::fromStdString(aside));
    }
    {
        SCOPED_TRACE("a link to a file that is not JSON");
        const std::string notes = dir.path().toStdString() + "/notes.txt";
        writeFile(notes, "plain notes\n");
        auto store = UserDefaults::openFile(path());
        QFile::remove(QString::fromStdString(path()));
        // The path now links to a non-JSON file. The save moves the link itself aside, leaves the
        // notes untouched, and puts a regular file at the path.
        ASSERT_EQ(::symlink(notes.c_str(), path().c_str()), 0);
        test::CapturedLog log;
        store->set("c", true);
        EXPECT_EQ(readFile(notes), "plain notes\n");
        EXPECT_EQ(QFileInfo(QString::fromStdString(aside)).symLinkTarget().toStdString(), notes);
        EXPECT_FALSE(QFileInfo(QString::fromStdString(path())).isSymLink());
        EXPECT_EQ(UserDefaults::readDomainFile(path())->count("c"), 1u);
        EXPECT_EQ(log.lines.size(), 1u);
        QFile::remove(QString::fromStdString(aside));
    }
    {
        SCOPED_TRACE("saved half-edited between our read and our swap");
        writeFile(path(), R"({"a": 1.0})");
        auto store = UserDefaults::openFile(path());
        bool saved = false;
        // The hook runs just before the swap and writes the half-edited text into the target only
        // on its first call. At swap time the save therefore meets unparsable content and still
        // moves it aside.
        setAtomicWriteHookForTesting([&](const std::string &target) {
            if (!std::exchange(saved, true))
                writeFile(target, halfEdited);
        });
        test::CapturedLog log;
        store->set("d", 4.0);
        setAtomicWriteHookForTesting(nullptr);
        EXPECT_EQ(readFile(aside), halfEdited);
        EXPECT_EQ(UserDefaults::readDomainFile(path()), (UserDefaults::Dictionary{{"a", 1.0}, {"d", 4.0}}));
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

TEST_F(UserDefaultsTest, UnreadableFileIsLeftAloneAndNeverWritten)
{
    // A folder where the file should be cannot be read as a file, even by root.
    QDir().mkpath(QString::fromStdString(path()));
    test::CapturedLog log;
    // A directory at the path makes the store memory-only. Sets succeed and read back,
    // writesToDisk is false, and only the opening failure is logged.
    auto store = UserDefaults::openFile(path());
    EXPECT_FALSE(store->writesToDisk());
    store->set("a", true);
    EXPECT_TRUE(store->value(test::boolSetting("a")));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path())).isDir());
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(UserDefaultsTest, InterruptedWriteLeavesThePreviousFileWhole)
{
    auto store = UserDefaults::openFile(path());
    store->set("a", 1.0);
    const auto before = readFile(path());
    test::CapturedLog log;
    // Makes the write fail after five bytes. The old file stays whole, and no temporary is left,
    // so the folder holds one file.
    setAtomicWriteFaultForTesting(5);
    store->set("b", "a long value that will not fit");
    setAtomicWriteFaultForTesting(-1);
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(QDir(dir.path() + "/vesk").entryList(QDir::Files).size(), 1);  // no temporary left behind
}

TEST_F(UserDefaultsTest, EarlierDomainFileIsReadOnlyAndMalformedCountsAsAbsent)
{
    writeFile(path(), R"({"a": 1})");
    EXPECT_TRUE(UserDefaults::readDomainFile(path()).has_value());
    // readDomainFile only reads. A malformed file yields no value and is left as written, just
    // like a missing one.
    writeFile(path(), R"({"a": )");
    EXPECT_FALSE(UserDefaults::readDomainFile(path()).has_value());
    EXPECT_EQ(readFile(path()), R"({"a": )");
    EXPECT_FALSE(UserDefaults::readDomainFile(path() + ".none").has_value());
}

TEST_F(UserDefaultsTest, ConfigHomeCountsOnlyWhenAbsolute)
{
    test::ScopedEnv home("HOME", "/home/someone");
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        // XDG_CONFIG_HOME is used only when it is absolute. A relative value falls back to
        // HOME/.config.
        EXPECT_EQ(UserDefaults::defaultPath(), "/xdg/vesk/settings.json");
    }
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir");
        EXPECT_EQ(UserDefaults::defaultPath(), "/home/someone/.config/vesk/settings.json");
    }
}

namespace {
std::string deeplyNested(int levels)
{
    // Builds an object whose x holds arrays nested levels deep; for example, 2 levels give [[]].
    return "{\"migratedFromTovra\": true, \"x\": " + std::string(size_t(levels), '[') + std::string(size_t(levels), ']')
        + "}";
}
}  // namespace

TEST_F(UserDefaultsTest, DeeplyNestedFileIsMalformedNotACrash)
{
    VirtualTime time;
    // 100000 levels are treated as a malformed file, moved aside and logged, not as a crash. 63
    // levels still parse.
    const std::string deep = deeplyNested(100000);
    writeFile(path(), deep);
    test::CapturedLog log;
    auto store = UserDefaults::openFile(path());
    EXPECT_TRUE(store->persistentDomain().empty());
    EXPECT_EQ(readFile(path() + ".corrupt-20250106T100000Z"), deep);
    ASSERT_EQ(log.lines.size(), 1u);

    // The earlier product's file counts as absent.
    writeFile(path(), deep);
    EXPECT_FALSE(UserDefaults::readDomainFile(path()).has_value());

    // Nesting up to the limit is an ordinary value.
    writeFile(path(), "{\"x\": " + std::string(63, '[') + std::string(63, ']') + "}");
    EXPECT_TRUE(UserDefaults::readDomainFile(path()).has_value());
}

TEST_F(UserDefaultsTest, AnythingButASmallRegularFileIsLeftAlone)
{
    // Each case must leave the path as it was, keep the store memory-only, and log one cannot-read
    // line.
    auto expectLeftAlone = [&](const char *what) {
        SCOPED_TRACE(what);
        test::CapturedLog log;
        auto store = UserDefaults::openFile(path());
        EXPECT_FALSE(store->writesToDisk());
        EXPECT_FALSE(UserDefaults::readDomainFile(path()).has_value());
        store->set("a", true);
        EXPECT_TRUE(store->value(test::boolSetting("a")));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("Vesk: cannot read settings file ", 0), 0u);
    };

    // A FIFO with no writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    // Afterwards the FIFO must still be in place, neither read into the store nor replaced by a
    // saved file.
    expectLeftAlone("fifo");
    struct stat info {};
    ASSERT_EQ(::lstat(path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ::unlink(path().c_str());

    // A link to the zero device would be read until memory runs out.
    ASSERT_EQ(::symlink("/dev/zero", path().c_str()), 0);
    // The link itself stays a link and is not replaced by a save.
    expectLeftAlone("device");
    ASSERT_EQ(::lstat(path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ::unlink(path().c_str());

    // Over 1 MiB, even when it is valid JSON.
    const std::string big = "{\"a\": \"" + std::string(1 << 20, 'x') + "\"}";
    // The content is 2^20 + 9 bytes: the 1 MiB string plus seven bytes before it and two after. It
    // is refused and left exactly as written.
    writeFile(path(), big);
    expectLeftAlone("large");
    EXPECT_EQ(readFile(path()), big);

    // Exactly at the limit still reads.
    writeFile(path(), "{\"a\": \"" + std::string((1 << 20) - 10, 'x') + "\"}");
    // This file is under the size limit, and the string comes back at its full length.
    EXPECT_EQ(UserDefaults::openFile(path())->value(test::stringSetting("a")).size(), size_t((1 << 20) - 10));
}

TEST_F(UserDefaultsTest, AfterAFailedWriteChangesStayInMemoryAndAreRetriedOnceASecond)
{
    VirtualTime time;
    auto store = UserDefaults::openFile(path());
    store->set("a", 1.0);
    const auto before = readFile(path());
    test::CapturedLog log;
    // With every write failing, the first failed save logs once. Sets made within the following
    // second are kept in memory without a new attempt or a new log line.
    setAtomicWriteFaultForTesting(0);
    store->set("b", 2.0);
    EXPECT_TRUE(store->hasUnsavedChanges());
    time.advance(0.5);
    store->set("c", 3.0);  // too soon: not tried, not logged again
    store->set("d", 4.0);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Vesk: cannot save settings", 0), 0u);
    EXPECT_DOUBLE_EQ(store->value(test::doubleSetting("d")), 4.0);
    // At 0.5 + 0.6 = 1.1 s the retry due one second after the failure runs and fails, without a
    // new log line.
    time.advance(0.6);  // the retry a second after the failure fails too, quietly
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(store->writesToDisk());
    setAtomicWriteFaultForTesting(-1);
    EXPECT_EQ(readFile(path()), before);

    // The fault is cleared, yet e is not written at once: the failed retry at 1.0 s started
    // another one-second wait. Advancing past it saves all five keys in one write and logs a
    // second line.
    store->set("e", 5.0);  // within a second of the failed retry: waits for it
    EXPECT_EQ(readFile(path()), before);
    time.advance(1.0);
    EXPECT_FALSE(store->hasUnsavedChanges());
    const auto saved = UserDefaults::openFile(path());
    for (const char *key : {"a", "b", "c", "d", "e"})
        EXPECT_TRUE(saved->storedValue(key).has_value()) << key;
    EXPECT_EQ(log.lines.size(), 2u);  // "saved again"
}

TEST_F(UserDefaultsTest, TwoStoresOfOneFileNeverUndoEachOthersChanges)
{
    // One Vesk per display, both reading the file at start.
    writeFile(path(), R"({"kept": 1.0, "gone": 2.0})");
    auto a = UserDefaults::openFile(path());
    auto b = UserDefaults::openFile(path());
    // The two stores interleave their edits, and each save merges into what is on disk. So the
    // other store's keys and the removal of gone both survive, and a's later false replaces its
    // earlier true.
    a->set("notchDisplayPill", true);
    b->set("showMenuBarIcon", false);
    a->remove("gone");
    b->set(UserDefaults::Dictionary{{"volume", 0.5}});
    a->set("notchDisplayPill", false);  // a later change of one's own key wins
    const auto saved = UserDefaults::openFile(path());
    EXPECT_EQ(saved->persistentDomain(), (UserDefaults::Dictionary{{"kept", 1.0},
                                                                   {"notchDisplayPill", false},
                                                                   {"showMenuBarIcon", false},
                                                                   {"volume", 0.5}}));
}

TEST_F(UserDefaultsTest, ASaveMadeByAnotherInstanceMidWriteIsMergedNotLost)
{
    auto a = UserDefaults::openFile(path());
    a->set("first", 1.0);
    bool saved = false;
    // Another instance saves just as this one is about to swap its file in.
    setAtomicWriteHookForTesting([&](const std::string &target) {
        // Only the first call writes; std::exchange marks it done, so any later call returns at
        // once.
        if (std::exchange(saved, true))
            return;
        writeFile(target, R"({"first": 1.0, "theirs": true})");
    });
    a->set("mine", true);
    setAtomicWriteHookForTesting(nullptr);
    EXPECT_TRUE(saved);
    const auto reread = UserDefaults::openFile(path());
    EXPECT_EQ(reread->persistentDomain(),
              (UserDefaults::Dictionary{{"first", 1.0}, {"mine", true}, {"theirs", true}}));
}

TEST_F(UserDefaultsTest, AChangeTheDiskRefusedIsSavedOnceItHasRoomOrAtQuit)
{
    VirtualTime time;
    {
        auto store = UserDefaults::openFile(path());
        // A write that fails from its first byte stands for a full disk. The retries keep running
        // without any new set, so once the fault clears the store saves by itself within the
        // advanced time.
        setAtomicWriteFaultForTesting(0);  // the disk is full
        store->set("a", 1.0);
        time.advance(30);
        EXPECT_TRUE(store->hasUnsavedChanges());
        setAtomicWriteFaultForTesting(-1);  // room again; no change follows
        time.advance(60);
        EXPECT_FALSE(store->hasUnsavedChanges());
        EXPECT_TRUE(UserDefaults::openFile(path())->storedValue("a").has_value());
    }
    {
        auto store = UserDefaults::openFile(path());
        setAtomicWriteFaultForTesting(0);
        store->set("b", 2.0);
        setAtomicWriteFaultForTesting(-1);
        // Quit (SIGTERM ends the event loop) before the next retry.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        EXPECT_FALSE(store->hasUnsavedChanges());
        EXPECT_TRUE(UserDefaults::openFile(path())->storedValue("b").has_value());
    }
}

TEST_F(UserDefaultsTest, ABatchOfKeysIsOneWriteAndOneNotification)
{
    auto store = UserDefaults::openFile(path());
    int posts = 0;
    auto c = store->changed.connect([&] { ++posts; });
    // A write that fails after a few bytes fails the whole batch: nothing of it reaches the file.
    setAtomicWriteFaultForTesting(40);
    // Three keys in one call post changed once. With the write failing after 40 bytes no file is
    // created, yet all three values stay readable in memory.
    store->set(UserDefaults::Dictionary{{"a", 1.0}, {"b", "a long value that will not fit"}, {"c", true}});
    setAtomicWriteFaultForTesting(-1);
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
    EXPECT_TRUE(store->value(test::boolSetting("c")));
}

TEST_F(UserDefaultsTest, StaleTemporaryFilesOfThisStoreAreRemovedWhenItOpens)
{
    writeFile(path(), R"({"a": 1})");
    // Only temporaries of this file whose suffix is six letters or digits are removed. Another
    // file's temporary and a suffix of another shape, such as tmp-keep, stay.
    for (const char *name : {"settings.json.tmp-AbC123", "settings.json.tmp-zzzzzz", "other.json.tmp-AbC123",
                             "settings.json.tmp-keep"})
        writeFile(dir.path().toStdString() + "/vesk/" + name, "{");
    auto store = UserDefaults::openFile(path());
    auto left = QDir(dir.path() + "/vesk").entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"other.json.tmp-AbC123", "settings.json", "settings.json.tmp-keep"}));
}

TEST_F(UserDefaultsTest, ASymlinkedFileIsWrittenThroughTheLink)
{
    // A dotfile manager keeps the real file elsewhere and links it in.
    const std::string dotfiles = dir.path().toStdString() + "/dotfiles";
    QDir().mkpath(QString::fromStdString(dotfiles + "/vesk"));
    const std::string target = dotfiles + "/vesk/settings.json";
    writeFile(target, R"({"a": 1})");
    // The link is relative and points into a sibling folder. Stale temporaries are cleared beside
    // its target, and a save writes the target while the path stays a link.
    ASSERT_EQ(::symlink("../dotfiles/vesk/settings.json", path().c_str()), 0);
    writeFile(dotfiles + "/vesk/settings.json.tmp-q1w2e3", "{");
    auto store = UserDefaults::openFile(path());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dotfiles + "/vesk/settings.json.tmp-q1w2e3")));
    store->set("b", 2.0);
    struct stat info {};
    ASSERT_EQ(::lstat(path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(readFile(target).find("\"b\": 2.0"), std::string::npos);
    EXPECT_EQ(QDir(QString::fromStdString(dotfiles + "/vesk")).entryList(QDir::Files).size(), 1);

    // A dangling link is written through too: its target comes into being.
    ::unlink(target.c_str());
    // With the target deleted, the dangling link is still followed, and the save creates the file
    // at the target.
    store->set("c", 3.0);
    ASSERT_EQ(::lstat(path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(readFile(target).find("\"c\": 3.0"), std::string::npos);
}
