/*
 * Tests the shared ExtensionStore. It covers the catalogue of extension types and their view
 * makers, and how enabling and disabling ids starts and stops instances. The enabled set is saved
 * as a JSON array under ExtensionStore::enabledKey in the standard UserDefaults. Instances are
 * ordered into pages, and one activity is picked to show. Synchronous callbacks are checked
 * against queued ones, which only run when VirtualTime is flushed or advanced. Each test starts
 * from the reset registry that the ExtensionTest fixture builds.
 */
#include "ExtensionTestSupport.h"

#include "Services/Extensions/ClaudeCodeExtension.h"
#include "Services/Extensions/SimulatedExtension.h"
#include "Services/Extensions/SystemStatsExtension.h"

using namespace vesk;
using nlohmann::json;

namespace {

using Ids = std::vector<std::string>;

class ExtensionStoreTest : public test::ExtensionTest {
protected:
    // Hands the SimulatedExtension straight to store.run, so it runs without a catalogue entry and
    // without touching the saved enabled list. The id doubles as the display name.
    std::shared_ptr<SimulatedExtension> simulated(const std::string &id)
    {
        auto extension = std::make_shared<SimulatedExtension>(ExtensionInfo{id, id});
        store.run(extension);
        return extension;
    }
    // Uses a fixed symbol and tint, so tests only tell activities apart by id and text.
    static ExtensionActivity activity(const std::string &id, const QString &text)
    {
        return ExtensionActivity{id, "star", QColor(Qt::yellow), text, false};
    }
};

// Each maker records the instance it was given. This shows that setViews makers get the very
// instance whose page or settings view is asked for.
TEST_F(ExtensionStoreTest, ACatalogueTypeMakesItsViewsFromTheInstanceItself)
{
    std::vector<const ClaudeCodeExtension *> pages;
    std::vector<const ClaudeCodeExtension *> options;
    ExtensionStore::setViews<ClaudeCodeExtension>(
        [&pages](std::shared_ptr<ClaudeCodeExtension> ext) {
            pages.push_back(ext.get());
            return kit::Text(QStringLiteral("page"));
        },
        [&options](std::shared_ptr<ClaudeCodeExtension> ext) {
            options.push_back(ext.get());
            auto view = std::make_unique<QWidget>();
            view->setObjectName(QStringLiteral("options"));
            return view;
        });
    const auto ext = std::make_shared<ClaudeCodeExtension>();
    // Calling page() through the IslandExtension base reference shows the registered maker is
    // reached from the generic interface.
    const IslandExtension &asExtension = *ext;
    asExtension.page();
    EXPECT_EQ(ext->makeSettingsView()->objectName(), QStringLiteral("options"));
    EXPECT_EQ(pages, std::vector<const ClaudeCodeExtension *>{ext.get()});
    EXPECT_EQ(options, std::vector<const ClaudeCodeExtension *>{ext.get()});
    // type() looks a catalogue entry up by id and gives nullptr for an id that is not there.
    ASSERT_NE(ExtensionStore::type("claude-code"), nullptr);
    EXPECT_EQ(ExtensionStore::type("claude-code")->info, ClaudeCodeExtension::typeInfo());
    EXPECT_EQ(ExtensionStore::type("nowhere"), nullptr);

    // Without makers there is no page and the options are an empty view.
    ExtensionStore::setViews<ClaudeCodeExtension>(nullptr, nullptr);
    // The counts stay at 1 here, which shows the cleared makers are no longer called.
    ext->page();
    const auto empty = ext->makeSettingsView();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->objectName().isEmpty());
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(options.size(), 1u);
}

TEST_F(ExtensionStoreTest, ATypeOfAReplacedCatalogueIsTheOneLookedUp)
{
    int made = 0;
    ExtensionInfo info{"alpha", "Alpha"};
    // The Type entry holds the info, a factory, a null page maker and a settings maker that counts
    // its calls.
    ExtensionStore::setCatalog(std::vector<ExtensionStore::Type>{
        {info, [info] { return std::make_shared<SimulatedExtension>(info); }, nullptr,
         [&made](IslandExtension &) {
             ++made;
             return std::make_unique<QWidget>();
         }}});
    // While the replacement is in place, the built-in types cannot be found.
    EXPECT_EQ(ExtensionStore::type("claude-code"), nullptr);
    ASSERT_NE(ExtensionStore::type("alpha"), nullptr);
    // make uses the replacement factory. The settings view then comes from the catalogue maker, so
    // made becomes 1.
    ExtensionStore::make("alpha")->makeSettingsView();
    EXPECT_EQ(made, 1);
    // Passing nullopt brings the built-in catalogue back.
    ExtensionStore::setCatalog(std::nullopt);
    EXPECT_NE(ExtensionStore::type("claude-code"), nullptr);
}

TEST_F(ExtensionStoreTest, TheCatalogueIsClaudeCodeThenSystemStats)
{
    const auto infos = store.infos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], ClaudeCodeExtension::typeInfo());
    EXPECT_EQ(infos[0].name, "Claude Code");
    EXPECT_EQ(infos[0].category, "Developer");
    EXPECT_EQ(infos[0].tint, QColor::fromRgbF(0.85f, 0.47f, 0.34f));
    EXPECT_EQ(infos[1].id, "system-stats");
    EXPECT_EQ(infos[1].name, "System Stats");
    EXPECT_EQ(infos[1].category, "System");
    EXPECT_EQ(infos[1].symbol, "gauge.with.dots.needle.50percent");
    EXPECT_EQ(infos[1].summary, "Processor, memory, disk, battery and network at a glance, with a heads-up when your "
                                "computer works hard or runs hot.");
    EXPECT_TRUE(store.pageIDs().empty()) << "infos lists types whether running or not";
    // make builds the concrete class named by each catalogue id.
    EXPECT_NE(dynamic_cast<SystemStatsExtension *>(ExtensionStore::make("system-stats").get()), nullptr);
    EXPECT_NE(dynamic_cast<ClaudeCodeExtension *>(ExtensionStore::make("claude-code").get()), nullptr);
}

TEST(ExtensionStoreDeathTest, MakingAnUnknownTypeEndsTheProcess)
{
    // A death test runs the call in a child process, so the abort does not end the test run.
    EXPECT_DEATH(ExtensionStore::make("weather"), "Unknown extension weather");
}

TEST_F(ExtensionStoreTest, StartEnabledFollowsTheCatalogueAndWritesNothing)
{
    int &count = countChanges();
    store.startEnabled();
    EXPECT_TRUE(store.pageIDs().empty()) << "absent key: nothing runs";

    // This list has a duplicate and an unknown id, in non-catalogue order. The running result
    // drops both and follows catalogue order, with claude-code before system-stats.
    const json stored = {"system-stats", "weather", "claude-code", "system-stats"};
    defaults().set(ExtensionStore::enabledKey, stored);
    store.startEnabled();
    // Flushing runs any queued posts, and the count stays 0: startEnabled makes no callback.
    time.flush();
    EXPECT_EQ(store.pageIDs(), (Ids{"claude-code", "system-stats"}));
    EXPECT_EQ(defaults().storedValue(ExtensionStore::enabledKey), stored) << "nothing written back";
    EXPECT_EQ(count, 0) << "the owner refreshes itself";

    // After the next switch the list holds only what runs.
    store.setEnabled("claude-code", false);
    // The rewrite is built from what runs, not from the old stored array, so the duplicate and
    // "weather" are gone.
    EXPECT_EQ(defaults().storedValue(ExtensionStore::enabledKey), json({"system-stats"}));
}

TEST_F(ExtensionStoreTest, AnythingButAnArrayOfStringsStartsNothing)
{
    // The cases are a bare string, an array with a number, an object and a number. Each leaves
    // nothing running and the stored value untouched.
    for (const json &value : {json("system-stats"), json({"system-stats", 3}), json({{"id", "system-stats"}}), json(7)}) {
        defaults().set(ExtensionStore::enabledKey, value);
        store.startEnabled();
        EXPECT_TRUE(store.pageIDs().empty()) << value.dump();
        EXPECT_EQ(defaults().storedValue(ExtensionStore::enabledKey), value);
    }
}

TEST_F(ExtensionStoreTest, SetEnabledStartsStopsRewritesAndCallsBackAtOnce)
{
    int &count = countChanges();
    store.setEnabled("system-stats", true);
    EXPECT_EQ(count, 1) << "synchronously";
    const auto first = store.instance("system-stats");
    ASSERT_TRUE(first);
    store.setEnabled("claude-code", true);
    // The list is written sorted by id, not in the order ids were enabled.
    EXPECT_EQ(defaults().storedValue(ExtensionStore::enabledKey), json({"claude-code", "system-stats"})) << "sorted";

    // Enabling what runs keeps the instance but rewrites the list and calls back.
    defaults().set(ExtensionStore::enabledKey, json({"stale"}));
    store.setEnabled("system-stats", true);
    EXPECT_EQ(store.instance("system-stats"), first);
    EXPECT_EQ(defaults().storedValue(ExtensionStore::enabledKey), json({"claude-code", "system-stats"}));
    // Count trace: system-stats on is 1, claude-code on is 2, system-stats on again is 3.
    EXPECT_EQ(count, 3);

    // Disabling what does not run still writes and calls back.
    store.setEnabled("claude-code", false);
    store.setEnabled("claude-code", false);
    EXPECT_EQ(defaults().storedValue(ExtensionStore::enabledKey), json({"system-stats"}));
    // Each of the two disables adds one, from 3 to 5.
    EXPECT_EQ(count, 5);

    // Re-enabling makes a fresh instance.
    store.setEnabled("system-stats", false);
    store.setEnabled("system-stats", true);
    EXPECT_NE(store.instance("system-stats"), first);
}

TEST_F(ExtensionStoreTest, AnUnknownIdChangesNothing)
{
    int &count = countChanges();
    store.setEnabled("weather", true);
    store.setEnabled("weather", false);
    // An unknown id writes no key at all and makes no callback.
    EXPECT_FALSE(defaults().storedValue(ExtensionStore::enabledKey));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(store.pageIDs().empty());
}

TEST_F(ExtensionStoreTest, DisablingStopsTheInstanceBeforeItLeaves)
{
    store.setEnabled("system-stats", true);
    auto stats = std::dynamic_pointer_cast<SystemStatsExtension>(store.instance("system-stats"));
    ASSERT_TRUE(stats);
    time.advance(10);
    const int taken = stats->samples();
    // With 5 s between samples, advancing 10 s from the start gives readings at 0, 5 and 10 s.
    EXPECT_EQ(taken, 3) << "at start, 5 s and 10 s";
    store.setEnabled("system-stats", false);
    time.advance(60);
    EXPECT_EQ(stats->samples(), taken) << "a stopped instance samples no more";

    // The simulated extension shows the order: stopped while still in the running list.
    auto extension = simulated("alpha");
    EXPECT_EQ(extension->starts, 1);
    bool stoppedFirst = false;
    // The observer fires when the running list changes. It records whether stop() had already run
    // on the instance at that moment.
    auto watch = store.running().observe([&] { stoppedFirst = extension->stops == 1; });
    store.stop("alpha");
    EXPECT_TRUE(stoppedFirst);
}

TEST_F(ExtensionStoreTest, TheEarlierExtensionInPageOrderWins)
{
    auto alpha = simulated("alpha");
    auto beta = simulated("beta");
    // Page order among simulated extensions is the order they were run.
    EXPECT_EQ(store.pageIDs(), (Ids{"alpha", "beta"}));
    EXPECT_FALSE(store.activity());
    beta->show(activity("beta", "B"));
    EXPECT_EQ(store.activity()->extensionID, "beta");
    alpha->show(activity("alpha", "A"));
    EXPECT_EQ(store.activity()->extensionID, "alpha");

    // A catalogue extension comes before any simulated one, urgent or not.
    ExtensionActivity urgent = activity("alpha", "A");
    urgent.isUrgent = true;
    alpha->show(urgent);
    // Zero CPU ticks and a serious thermal state make the System Stats extension report "Running
    // hot".
    stats.cpu = SystemStatsSource::CpuTicks{0, 0};
    stats.state = SystemStatsSource::Thermal::serious;
    store.setEnabled("system-stats", true);
    // System Stats goes first in page order, so its activity beats alpha's even though alpha's is
    // urgent.
    EXPECT_EQ(store.pageIDs(), (Ids{"system-stats", "alpha", "beta"}));
    ASSERT_TRUE(store.activity());
    EXPECT_EQ(store.activity()->text, "Running hot");
}

TEST_F(ExtensionStoreTest, ActivityChangesArePostedNotCalled)
{
    int &count = countChanges();
    auto alpha = simulated("alpha");
    // run reports the change synchronously, but each show is posted to the queue.
    EXPECT_EQ(count, 1) << "run calls back at once";
    alpha->show(activity("alpha", "A"));
    alpha->show(activity("alpha", "B"));
    EXPECT_EQ(count, 1) << "queued on the main queue";
    time.flush();
    // Two posts ran on flush: 1 + 2 = 3.
    EXPECT_EQ(count, 3);

    // The callback is read when the queued call runs.
    alpha->show(activity("alpha", "C"));
    int later = 0;
    // The callback is swapped before the queued post runs, so only the new one is called.
    store.onActivityChange = [&] { ++later; };
    time.flush();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(count, 3);
}

TEST_F(ExtensionStoreTest, AnAlertReachesWhicheverCallbackIsSetWhenItRuns)
{
    auto alpha = simulated("alpha");
    std::vector<std::pair<QString, double>> received;
    alpha->raiseAlert(activity("alpha", "dropped"), 5);
    // With onAlert unset when the post runs, the alert is lost, not kept for later.
    time.flush();  // no onAlert: dropped
    // This alert is posted before onAlert is set, yet still delivered, since the callback is read
    // at run time.
    alpha->raiseAlert(activity("alpha", "late"), 4);
    store.onAlert = [&](const ExtensionActivity &a, double seconds) { received.emplace_back(a.text, seconds); };
    EXPECT_TRUE(received.empty()) << "not called synchronously";
    time.flush();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, "late");
    EXPECT_EQ(received[0].second, 4);
}

}  // namespace
