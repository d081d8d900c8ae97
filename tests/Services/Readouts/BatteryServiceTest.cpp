/*
 * Tests the Linux battery readout from the sysfs files up to the service's events. readSysfsValue,
 * SysfsAttribute and parseSysfsInteger are checked for size limits, non-regular files and strict
 * decimal parsing. readSysfsBattery is checked for which supply it picks, how it derives the
 * percent and the plug state. BatteryService is driven through SimPowerSupply to check when it
 * reports plug changes and low warnings, and a real SysfsPowerSupply under VirtualTime checks the
 * 5 s timer.
 */
#include "Platform/SysfsValue.h"
#include "Platform/sim/SimPowerSupply.h"
#include "Base/VirtualTime.h"
#include "Platform/linux/Devices/SysfsPowerSupply.h"
#include "Services/Readouts/BatteryService.h"

#include "Platform/linux/Devices/SysfsTreeSupport.h"

#include <gtest/gtest.h>
#include <limits>

#include <sys/stat.h>

#include <vector>

using namespace vesk;
using Event = BatteryService::Event;

TEST(SysfsValueTest, ReadsSmallRegularFilesOnly)
{
    test::SysfsTree tree;
    tree.write("a", "  42 ");
    // The trailing space and the newline the tree adds are dropped, but leading spaces stay.
    EXPECT_EQ(readSysfsValue(tree.path("a").toStdString()), "  42");
    EXPECT_FALSE(readSysfsValue(tree.path("missing").toStdString()));
    EXPECT_FALSE(readSysfsValue(tree.root()));  // a folder
    // maxSysfsValue ones plus a newline make maxSysfsValue + 1 bytes, so a value must fit in
    // maxSysfsValue bytes including its newline.
    tree.write("big", QByteArray(int(maxSysfsValue), '1'));  // with its newline one byte too many
    EXPECT_FALSE(readSysfsValue(tree.path("big").toStdString()));
    const std::string fifo = tree.path("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readSysfsValue(fifo));  // neither blocks nor reads
}

TEST(SysfsValueTest, AnAttributeKeptOpenReadsTheValueOfTheMoment)
{
    test::SysfsTree tree;
    SysfsAttribute temp(tree.path("temp").toStdString());
    // The attribute is made before its file exists, so every read has to try to open the file
    // again until it appears.
    EXPECT_FALSE(temp.read()) << "not there yet";
    tree.write("temp", "45000");
    EXPECT_EQ(temp.readInteger(), 45000) << "found once it appears";
    tree.write("temp", "9");  // shorter than before: nothing of the old value may remain
    EXPECT_EQ(temp.readInteger(), 9);
    tree.write("temp", "hot");
    EXPECT_EQ(temp.read(), "hot");
    // read still gives the text while readInteger refuses it.
    EXPECT_FALSE(temp.readInteger());
    tree.write("temp", QByteArray(int(maxSysfsValue), '1'));
    EXPECT_FALSE(temp.read());
    tree.write("temp", "-5");
    SysfsAttribute moved = std::move(temp);
    // The moved-to attribute keeps reading the same file.
    EXPECT_EQ(moved.readInteger(), -5);
    const std::string fifo = tree.path("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(SysfsAttribute(fifo).read());
}

TEST(SysfsValueTest, IntegersAreDecimalAndWhole)
{
    EXPECT_EQ(parseSysfsInteger("42"), 42);
    EXPECT_EQ(parseSysfsInteger("-3"), -3);
    EXPECT_EQ(parseSysfsInteger("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(parseSysfsInteger("9223372036854775807"), std::numeric_limits<int64_t>::max());
    // One past the int64 maximum fails rather than wrapping.
    EXPECT_FALSE(parseSysfsInteger("9223372036854775808"));
    EXPECT_FALSE(parseSysfsInteger("-"));
    for (const char *bad : {"", " 4", "4 ", "4x", "0x10", "+4", "1.5", "99999999999999999999"})
        EXPECT_FALSE(parseSysfsInteger(bad)) << bad;
}

TEST(SysfsBatteryTest, TakesTheFirstQualifyingBatteryByName)
{
    test::SysfsTree tree;
    EXPECT_FALSE(readSysfsBattery(tree.root()));  // no power_supply folder at all
    // Listed first: a UPS, a mouse's battery and an absent slot; then the internal battery.
    tree.supply("AAA-ups", "UPS", {{"capacity", "90"}});
    tree.supply("BAT-hid-mouse", "Battery", {{"capacity", "15"}, {"scope", "Device"}});
    tree.supply("BAT0", "Battery", {{"present", "0"}, {"capacity", "70"}});
    tree.supply("BAT1", "Battery", {{"capacity", "64"}, {"status", "Discharging"}});
    tree.supply("BAT2", "Battery", {{"capacity", "12"}});
    // BAT1 is the first by name that is a Battery, has no Device scope and is present; Discharging
    // with no adapter listed makes it unplugged.
    EXPECT_EQ(readSysfsBattery(tree.root()), (BatteryReading{64, false}));
}

TEST(SysfsBatteryTest, ChargeFromEnergyOrChargeWhenNoCapacity)
{
    test::SysfsTree tree;
    tree.supply("BAT0", "Battery", {{"energy_now", "25000000"}, {"energy_full", "50000000"}});
    // 25000000 over 50000000 gives 50.
    EXPECT_EQ(readSysfsBattery(tree.root())->percent, 50);
    tree.remove("class/power_supply/BAT0/energy_now");
    // Without energy_now the energy pair is incomplete, so the charge pair is used.
    tree.supply("BAT0", "Battery", {{"charge_now", "3100"}, {"charge_full", "3000"}});
    // 3100 over 3000 is about 103, expected as 100, so the percent is capped.
    EXPECT_EQ(readSysfsBattery(tree.root())->percent, 100);  // a full battery reading a little high
    tree.write("class/power_supply/BAT0/charge_full", "0");
    // A full charge of zero fails the read instead of dividing by zero.
    EXPECT_FALSE(readSysfsBattery(tree.root()));
}

TEST(SysfsBatteryTest, BadValuesAreFailedReads)
{
    test::SysfsTree tree;
    for (const char *bad : {"", "abc", "101", "-1", "50%"}) {
        // A valid energy pair is present each time, so a bad capacity fails the read rather than
        // falling back to the pair.
        tree.supply("BAT0", "Battery", {{"capacity", bad}, {"energy_now", "1"}, {"energy_full", "2"}});
        EXPECT_FALSE(readSysfsBattery(tree.root())) << bad;
    }
    tree.supply("BAT0", "Battery", {{"capacity", "0"}});
    // Both ends of the range, 0 and 100, are accepted.
    EXPECT_EQ(readSysfsBattery(tree.root())->percent, 0);
    tree.supply("BAT0", "Battery", {{"capacity", "100"}});
    EXPECT_EQ(readSysfsBattery(tree.root())->percent, 100);
}

TEST(SysfsBatteryTest, PluggedInFromAdaptersElseFromTheBatteryStatus)
{
    test::SysfsTree tree;
    tree.supply("BAT0", "Battery", {{"capacity", "80"}, {"status", "Charging"}});
    // With no adapter listed, Charging and Full count as plugged in and Not charging does not.
    EXPECT_TRUE(readSysfsBattery(tree.root())->pluggedIn);  // no adapter listed
    tree.write("class/power_supply/BAT0/status", "Full");
    EXPECT_TRUE(readSysfsBattery(tree.root())->pluggedIn);
    tree.write("class/power_supply/BAT0/status", "Not charging");
    EXPECT_FALSE(readSysfsBattery(tree.root())->pluggedIn);
    // Listed adapters decide, whatever the battery says.
    tree.write("class/power_supply/BAT0/status", "Charging");
    tree.supply("AC", "Mains", {{"online", "0"}});
    tree.supply("ucsi-source-psy-1", "USB", {{"online", "0"}});
    // A Mains and a USB supply both count as adapters; with both offline the result is unplugged
    // even though the battery says Charging.
    EXPECT_FALSE(readSysfsBattery(tree.root())->pluggedIn);
    tree.write("class/power_supply/ucsi-source-psy-1/online", "1");
    EXPECT_TRUE(readSysfsBattery(tree.root())->pluggedIn);
    // BatteryService::read adds a low flag to the reading, false here.
    EXPECT_EQ(BatteryService::read(tree.root()), (Event{80, true, false}));
}

class BatteryServiceTest : public ::testing::Test {
protected:
    BatteryServiceTest()
    {
        service.onChange = [this](const Event &event) { events.push_back(event); };
    }
    // The reading is set before start, so start takes it as the base.
    void startAt(int percent, bool plugged)
    {
        power.set(BatteryReading{percent, plugged});
        service.start();
    }
    // Tests check events right after each call, with no time passing, so each set reaches the
    // service at once.
    void to(int percent, bool plugged) { power.set(BatteryReading{percent, plugged}); }

    SimPowerSupply power;
    BatteryService service{power};
    std::vector<Event> events;
};

TEST_F(BatteryServiceTest, PlugChangesReportTheReadingAsItIs)
{
    startAt(50, true);
    EXPECT_TRUE(events.empty());  // the first reading is only the base
    to(50, false);
    to(51, true);
    EXPECT_EQ(events, (std::vector<Event>{{50, false, false}, {51, true, false}}));
}

TEST_F(BatteryServiceTest, LowWarningsOnlyWhenCrossingOnBattery)
{
    startAt(21, false);
    to(20, false);  // crosses 20
    to(19, false);
    to(11, false);
    to(10, false);  // crosses 10
    to(6, false);
    to(5, false);  // crosses 5
    to(4, false);
    // 21 is only the base; 20, 10 and 5 each warn when first reached from above, while 19, 11, 6
    // and 4 stay between thresholds.
    EXPECT_EQ(events, (std::vector<Event>{{20, false, true}, {10, false, true}, {5, false, true}}));
}

TEST_F(BatteryServiceTest, PlugChangeWinsOverACrossingAndOnPowerNothingIsLow)
{
    startAt(21, true);
    to(20, true);  // on power: nothing
    EXPECT_TRUE(events.empty());
    to(21, true);
    to(20, false);  // unplugged and crossing at once: the plug change only
    // Still on battery, 20 down to 10 crosses 10 and warns.
    to(10, false);
    EXPECT_EQ(events, (std::vector<Event>{{20, false, false}, {10, false, true}}));
    // The rise to 22 gives no event, and from 22 the fall to 4 passes 20, 10 and 5 together.
    to(22, false);
    to(4, false);  // several thresholds at once give one warning
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back(), (Event{4, false, true}));
}

TEST_F(BatteryServiceTest, FailedReadsChangeNothingAndAFirstFailureOnlyRecordsLater)
{
    service.start();  // no battery yet
    // start with no reading still watches the supply, so a battery that appears later is read.
    EXPECT_TRUE(power.isWatched());
    to(30, false);  // first reading: recorded only
    EXPECT_TRUE(events.empty());
    power.set(std::nullopt);  // a failed read keeps the last one
    EXPECT_EQ(service.last(), (Event{30, false, false}));
    to(30, true);
    EXPECT_EQ(events, (std::vector<Event>{{30, true, false}}));
}

TEST(SysfsPowerSupplyTest, WithoutUPowerATimerAsksEveryFiveSeconds)
{
    VirtualTime time;
    test::SysfsTree tree;
    tree.supply("BAT0", "Battery", {{"capacity", "30"}, {"status", "Discharging"}});
    SysfsPowerSupply supply(tree.root(), false);
    BatteryService service(supply);
    std::vector<Event> events;
    service.onChange = [&](const Event &event) { events.push_back(event); };
    service.start();
    tree.write("class/power_supply/BAT0/status", "Charging");
    // VirtualTime makes the 5 s period exact: at 4.9 s the Charging status is not yet read, at 5.0
    // s it is.
    time.advance(4.9);
    EXPECT_TRUE(events.empty());
    time.advance(0.1);
    EXPECT_EQ(events, (std::vector<Event>{{30, true, false}}));
}
