/*
 * Drives SimAudioDevices with virtual time. The fixture seeds two outputs with output 1 as
 * default, flushes, and only then records each signal as a string in the order it arrives. Writes
 * made through setVolume and setMuted are clamped, logged in writes() and never echoed as events.
 * system* calls stand for outside changes and are reported after time.flush(), and only when they
 * change a value.
 */
#include "Platform/sim/SimAudioDevices.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace vesk;

class SimAudioDevicesTest : public ::testing::Test {
protected:
    SimAudioDevicesTest()
    {
        sim.systemSetOutputs({{{1, "Speakers", AudioTransport::builtin}, 0.5f, false},
                              {{2, "Headset", AudioTransport::bluetooth}, 0.2f, true}});
        sim.systemSetDefault(1);
        // Flushing before connecting keeps the seeding signals out of events.
        time.flush();
        connections.push_back(sim.outputsChanged.connect([this] { events.push_back("outputs"); }));
        connections.push_back(sim.defaultOutputChanged.connect([this] { events.push_back("default"); }));
        connections.push_back(sim.volumeChanged.connect([this](uint32_t id) { events.push_back("volume " + std::to_string(id)); }));
    }
    VirtualTime time;
    SimAudioDevices sim;
    std::vector<std::string> events;
    std::vector<Connection> connections;
};

TEST_F(SimAudioDevicesTest, WritesFollowTheServiceRules)
{
    // 1.7 is clamped to 1.0, and the write still succeeds.
    EXPECT_TRUE(sim.setVolume(1, 1.7f));
    EXPECT_EQ(sim.volume(1), 1.0f);
    EXPECT_TRUE(sim.setMuted(2, false));
    // Neither the unknown device here nor the refused write below appears in writes().
    EXPECT_FALSE(sim.setVolume(5, 0.3f));  // unknown device
    sim.refuseWrites(true);
    EXPECT_FALSE(sim.setVolume(1, 0.3f));
    EXPECT_EQ(sim.volume(1), 1.0f);
    time.flush();
    EXPECT_TRUE(events.empty());  // own writes are not echoed
    using W = SimAudioDevices::Write;
    // Each Write holds the id, and nullopt for whichever of volume or muted the call left alone.
    EXPECT_EQ(sim.writes(), (std::vector<W>{{1, 1.0f, std::nullopt}, {2, std::nullopt, false}}));
}

TEST_F(SimAudioDevicesTest, SystemChangesAreReportedOnlyWhenTheyChangeSomething)
{
    // Headset 2 was seeded at 0.2 and muted, so only the second call changes anything.
    sim.systemSetVolume(2, 0.2f, true);  // unchanged
    sim.systemSetVolume(2, 0.2f, false);
    // Output 1, the default, leaves, so both the outputs and the default change; events come in
    // the order volume, outputs, default.
    sim.systemSetOutputs({{{2, "Headset", AudioTransport::bluetooth}, 0.2f, false}});  // speakers leave
    time.flush();
    EXPECT_EQ(events, (std::vector<std::string>{"volume 2", "outputs", "default"}));
    EXPECT_EQ(sim.defaultOutput(), std::nullopt);
}

TEST(AudioTransportTest, NamesGoBothWays)
{
    // Every transport name must map back to the same transport.
    for (auto t : {AudioTransport::builtin, AudioTransport::bluetooth, AudioTransport::usb, AudioTransport::hdmi,
                   AudioTransport::network, AudioTransport::other})
        EXPECT_EQ(transportNamed(transportName(t)), t);
    EXPECT_EQ(transportName(AudioTransport::builtin), "builtin");
    // An unknown name gives nullopt, not "other".
    EXPECT_EQ(transportNamed("airplay"), std::nullopt);
}

TEST_F(SimAudioDevicesTest, NoServerMeansAnEmptyServiceThatRefusesWrites)
{
    // An unavailable service lists nothing and refuses writes; once it becomes available again,
    // the earlier default and volumes come back.
    sim.systemSetAvailable(false);
    EXPECT_TRUE(sim.outputs().empty());
    EXPECT_EQ(sim.defaultOutput(), std::nullopt);
    EXPECT_EQ(sim.volume(1), std::nullopt);
    EXPECT_FALSE(sim.setVolume(1, 0.4f));
    time.flush();
    EXPECT_EQ(events, (std::vector<std::string>{"outputs", "default"}));
    sim.systemSetAvailable(true);
    EXPECT_EQ(sim.defaultOutput(), 1u);
    EXPECT_EQ(sim.volume(1), 0.5f);
}
