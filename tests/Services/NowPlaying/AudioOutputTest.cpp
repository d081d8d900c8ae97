/*
 * Tests AudioOutput's device helpers. symbol picks a symbol name from a device name, transport and
 * laptop flag, and steps to the next candidate when the symbol lookup rejects one. detectLaptop
 * reads a power-supply directory tree. devices lists outputs from SimAudioDevices. observe
 * forwards device changes on a later VirtualTime turn. The symbol lookup is process-wide, so the
 * test that sets it resets it to nullptr at its end.
 */
#include "Services/NowPlaying/AudioOutput.h"
#include "Platform/sim/SimAudioDevices.h"
#include "Base/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace vesk;
using T = AudioTransport;

// One row of the table: device name, transport, whether the machine is a laptop, and the expected
// symbol.
struct SymbolRow {
    const char *name;
    AudioTransport transport;
    bool laptop;
    const char *symbol;
};

class AudioOutputSymbolTest : public ::testing::TestWithParam<SymbolRow> {};

TEST_P(AudioOutputSymbolTest, PicksTheSymbol)
{
    const auto &row = GetParam();
    // The name is UTF-8 because some rows hold non-ASCII text.
    EXPECT_EQ(AudioOutput::symbol(QString::fromUtf8(row.name), row.transport, row.laptop).toStdString(), row.symbol);
}

// Rows with a matching name rule expect the name rule's symbol whatever the transport. The row
// naming two products expects the earlier table entry. Rows with no name match fall back on
// transport, and for built-in outputs on the laptop flag.
INSTANTIATE_TEST_SUITE_P(
    Rules, AudioOutputSymbolTest,
    ::testing::Values(
        // Name rules win over the transport, in table order.
        SymbolRow{"Anna's AirPods Pro", T::bluetooth, false, "airpodspro"},
        SymbolRow{"AirPods Max", T::bluetooth, false, "airpodsmax"},
        SymbolRow{"AIRPODS", T::other, false, "airpods"},
        SymbolRow{"Studio Buds by Beats Studio", T::bluetooth, false, "beats.studiobuds"},
        SymbolRow{"Powerbeats Pro", T::bluetooth, false, "beats.powerbeatspro"},
        SymbolRow{"Beats Fit Pro", T::bluetooth, false, "beats.fitpro"},
        SymbolRow{"Beats Solo3", T::bluetooth, false, "beats.headphones"},
        SymbolRow{"Beats Flex", T::bluetooth, false, "beats.earphones"},
        SymbolRow{"Kitchen HomePod mini", T::network, false, "homepodmini.fill"},
        SymbolRow{"HomePod", T::network, false, "homepod.fill"},
        // Transport rules.
        SymbolRow{"Living Room", T::network, false, "airplayaudio"},
        SymbolRow{"Built-in Headphones", T::builtin, true, "headphones"},
        SymbolRow{"Kopfhörer", T::builtin, false, "headphones"},
        SymbolRow{"Built-in Speakers", T::builtin, true, "macbook"},
        SymbolRow{"Built-in Speakers", T::builtin, false, "desktopcomputer"},
        SymbolRow{"DELL U2720Q", T::hdmi, false, "display"},
        SymbolRow{"JBL Speaker", T::bluetooth, false, "hifispeaker.fill"},
        SymbolRow{"UE BOOM 3", T::bluetooth, false, "hifispeaker.fill"},
        SymbolRow{"WH-1000XM4", T::bluetooth, false, "headphones"},
        SymbolRow{"USB Audio CODEC", T::usb, false, "hifispeaker.fill"},
        SymbolRow{"Jabra USB Headset", T::usb, false, "headphones"},
        SymbolRow{"Null Output", T::other, false, "hifispeaker.fill"}));

TEST(AudioOutputTest, UnknownSymbolsFallThroughToTheNextCandidateThenHeadphones)
{
    std::set<QString> known{"beats.earphones", "homepod.fill"};
    // Accepts only two symbols. Each name below falls past its unknown first candidates to the
    // next known one, and to "headphones" when none is known.
    AudioOutput::setSymbolLookup([&](const QString &name) { return known.count(name) > 0; });
    EXPECT_EQ(AudioOutput::symbol("Studio Buds", T::bluetooth, false), "beats.earphones");
    EXPECT_EQ(AudioOutput::symbol("HomePod mini", T::network, false), "homepod.fill");
    EXPECT_EQ(AudioOutput::symbol("AirPods", T::bluetooth, false), "headphones");
    EXPECT_EQ(AudioOutput::symbol("Built-in", T::builtin, false), "headphones");
    // Resets the lookup, after which the first candidate is returned again.
    AudioOutput::setSymbolLookup(nullptr);
    EXPECT_EQ(AudioOutput::symbol("AirPods", T::bluetooth, false), "airpods");
}

TEST(AudioOutputTest, LaptopTestLooksForAnInternalBattery)
{
    QTemporaryDir dir;
    // Writes name/type and, if given, name/scope under the temporary directory. An ASSERT here
    // only returns from the lambda.
    auto supply = [&](const QString &name, const QByteArray &type, const QByteArray &scope = {}) {
        QDir(dir.path()).mkpath(name);
        QFile t(dir.filePath(name + "/type"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(type + "\n");
        if (!scope.isEmpty()) {
            QFile s(dir.filePath(name + "/scope"));
            ASSERT_TRUE(s.open(QIODevice::WriteOnly));
            s.write(scope + "\n");
        }
    };
    // A directory that does not exist means no laptop.
    EXPECT_FALSE(AudioOutput::detectLaptop(dir.path() + "/missing"));
    supply("AC", "Mains");
    supply("hidpp_battery_0", "Battery", "Device");  // a wireless mouse's battery
    // Mains power and a battery scoped to a device do not count.
    EXPECT_FALSE(AudioOutput::detectLaptop(dir.path()));
    supply("BAT0", "Battery");
    // A battery with no scope file counts as internal.
    EXPECT_TRUE(AudioOutput::detectLaptop(dir.path()));
}

class AudioOutputDevicesTest : public ::testing::Test {
protected:
    VirtualTime time;
    SimAudioDevices sim;
};

TEST_F(AudioOutputDevicesTest, ListsOutputsInOrderWithWirelessFlag)
{
    // No outputs are set yet, so the list is empty.
    EXPECT_TRUE(AudioOutput::devices(sim).empty());
    sim.systemSetOutputs({{{7, "Built-in Speakers", T::builtin}},
                          {{3, "WH-1000XM4", T::bluetooth}},
                          {{9, "Living Room", T::network}},
                          {{4, "USB Audio", T::usb}}});
    auto list = AudioOutput::devices(sim);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, 7u);
    EXPECT_FALSE(list[0].isWireless);
    // The entries keep the simulator's order. Bluetooth and network outputs count as wireless,
    // built-in and USB do not. The Bluetooth headset row's symbol follows the table rules.
    EXPECT_EQ(list[1], (AudioOutput::Device{3, "WH-1000XM4", "headphones", true}));
    EXPECT_TRUE(list[2].isWireless);
    EXPECT_EQ(list[2].symbol, "airplayaudio");
    EXPECT_FALSE(list[3].isWireless);
    // When the audio system is unavailable, no devices are listed at all.
    sim.systemSetAvailable(false);
    EXPECT_TRUE(AudioOutput::devices(sim).empty());
}

TEST_F(AudioOutputDevicesTest, OnlyTheFirstObserverIsCalledOncePerNotification)
{
    int first = 0, second = 0;
    // A second observe is a no-op here: only the first callback ever runs.
    AudioOutput::observe(sim, [&] { ++first; });
    AudioOutput::observe(sim, [&] { ++second; });
    // A headset connects and at once becomes the default: one call for each notification.
    sim.systemSetOutputs({{{1, "Speakers", T::builtin}}, {{2, "Headset", T::bluetooth}}});
    sim.systemSetDefault(2);
    EXPECT_EQ(first, 0);  // delivered on a later turn
    time.flush();
    // Setting outputs and then a new default are two notifications, both delivered on the flush.
    EXPECT_EQ(first, 2);
    sim.systemSetVolume(2, 0.2f, false);  // a volume change is not a device change
    sim.systemSetDefault(2);              // nor is an unchanged default
    time.flush();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST_F(AudioOutputDevicesTest, ANewAudioServiceCanBeObservedAgain)
{
    int calls = 0;
    {
        SimAudioDevices other;
        // The observed service is destroyed at the end of this block; observing a new one
        // afterwards must still deliver.
        AudioOutput::observe(other, [] {});
    }
    AudioOutput::observe(sim, [&] { ++calls; });
    sim.systemSetOutputs({{{1, "Speakers", T::builtin}}});
    time.flush();
    EXPECT_EQ(calls, 1);
}
