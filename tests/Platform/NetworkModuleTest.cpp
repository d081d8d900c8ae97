// The network module is used only when it is of the program's own build: a module of another
// build, or one without the entry asked for, makes nothing, and says so once.
#include "NetworkModuleProbe.h"
#include "TestSupport.h"
#include "Platform/NetworkModule.h"
#include "Platform/WebFetcher.h"
#include "Services/Updater/UpdateTransport.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk;
using vesk::test::CapturedLog;

TEST(NetworkModuleTest, AnEntryOfThisBuildMakesWhatItOffersAndSaysNothing)
{
    CapturedLog log;
    // VESK_TEST_NETWORK_MODULE is the fixture module. Called without a name, make asks for the
    // entry that NetworkModuleProbe names, vesk_probe, and the fixture tags that entry with this
    // build's networkModuleTag.
    NetworkModule module(std::string(VESK_TEST_NETWORK_MODULE));
    const auto probe = module.make<NetworkModuleProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->answer(), 42);
    // A second make on the same module must succeed too, so looking up an entry does not use it
    // up. The result is only compared with null and is not kept.
    EXPECT_NE(module.make<NetworkModuleProbe>(), nullptr) << "each call makes another";
    EXPECT_TRUE(log.lines.empty());
}

TEST(NetworkModuleTest, AnEntryOfAnotherBuildOrWithoutATagMakesNothingAndIsLoggedOnce)
{
    CapturedLog log;
    NetworkModule module(std::string(VESK_TEST_NETWORK_MODULE));
    // vesk_probe_stale carries another build's tag, so make refuses it and logs one line that
    // names both that tag and this build's networkModuleTag.
    EXPECT_EQ(module.make<NetworkModuleProbe>("vesk_probe_stale"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("another build (vesk-network 0.9 build 1 qt 6.2.4"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(networkModuleTag), std::string::npos) << "the line names this build too";

    // Asking for the stale entry again, then for the untagged one, adds no line: once this module
    // has reported itself, its later refusals stay quiet.
    EXPECT_EQ(module.make<NetworkModuleProbe>("vesk_probe_stale"), nullptr);
    EXPECT_EQ(module.make<NetworkModuleProbe>("vesk_probe_untagged"), nullptr);
    EXPECT_EQ(log.lines.size(), 1u) << "a module that is not the program's is reported once";
    // The good entry still serves: only the ones that fail the check are refused.
    EXPECT_NE(module.make<NetworkModuleProbe>(), nullptr);

    // A fresh NetworkModule of the same file has its own once-only report. So the untagged entry
    // is logged here, with "no tag" where another build's tag would be.
    NetworkModule another(std::string(VESK_TEST_NETWORK_MODULE));
    EXPECT_EQ(another.make<NetworkModuleProbe>("vesk_probe_untagged"), nullptr);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("another build (no tag"), std::string::npos) << log.lines[1];
}

TEST(NetworkModuleTest, AMissingEntryMakesNothingAndIsLoggedOnce)
{
    CapturedLog log;
    NetworkModule module(std::string(VESK_TEST_NETWORK_MODULE));
    // The fixture does not export vesk_probe_absent, and the repeated call checks that a missing
    // entry is reported only once.
    EXPECT_EQ(module.make<NetworkModuleProbe>("vesk_probe_absent"), nullptr);
    EXPECT_EQ(module.make<NetworkModuleProbe>("vesk_probe_absent"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no entry vesk_probe_absent"), std::string::npos) << log.lines[0];
}

TEST(NetworkModuleTest, WithoutAModuleNothingIsMadeQuietly)
{
    CapturedLog log;
    // No path at all, and a path with no file behind it, both make nothing and log nothing, unlike
    // a module that is present but wrong.
    NetworkModule none(std::nullopt);
    EXPECT_EQ(none.make<NetworkModuleProbe>(), nullptr);
    NetworkModule absent(std::string("/nonexistent/VeskNetwork.so"));
    EXPECT_EQ(absent.make<NetworkModuleProbe>(), nullptr);
    EXPECT_TRUE(log.lines.empty()) << "an installation without the module has no network, as it always had";
}

TEST(NetworkModuleTest, TheBuiltModuleOffersTheProgramsEntriesUnderThisBuildsTag)
{
    CapturedLog log;
    // This is the real module from the build directory, not the fixture. It must offer a tagged
    // entry for both WebFetcher and UpdateTransport without logging.
    NetworkModule module(std::string(VESK_BUILD_DIR "/VeskNetwork.so"));
    EXPECT_NE(module.make<WebFetcher>(), nullptr);
    EXPECT_NE(module.make<UpdateTransport>(), nullptr);
    EXPECT_TRUE(log.lines.empty());
}
