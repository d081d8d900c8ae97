/*
 * Tests LinuxSystemStats against a fake root folder holding /proc and /sys files, built by Tree
 * and passed to the constructor. The source reads each figure from files under that root, so a
 * test can rewrite a file between queries and watch only the matching query change. The fixture
 * first writes healthy stat, meminfo and net/dev files. Each test then replaces one file with
 * malformed, overflowing or missing data, or adds thermal zones and power supplies. A last test
 * reads the real root and compares the results with /proc/meminfo and statvfs.
 */
#include "Platform/linux/Devices/LinuxSystemStats.h"
#include "Platform/linux/Devices/ProcParsers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

using namespace vesk;
using Thermal = SystemStatsSource::Thermal;

namespace {

// Fields are user nice system idle iowait irq softirq steal guest guest_nice. Busy is 100 + 20 +
// 30 + 6 + 7 + 8 = 171, and total adds idle 400 and iowait 50, giving 621. The two per-processor
// lines give a count of 2.
const char *stat = "cpu  100 20 30 400 50 6 7 8 90 0\n"
                   "cpu0 50 10 15 200 25 3 3 4 45 0\n"
                   "cpu1 50 10 15 200 25 3 4 4 45 0\n"
                   "intr 12345 0 0\n"
                   "ctxt 999\n";

// Used memory is total minus available: (16384000 - 4096000) kB, or 12288000 * 1024 bytes. MemFree
// and Buffers play no part.
const char *meminfo = "MemTotal:       16384000 kB\n"
                      "MemFree:         1000000 kB\n"
                      "MemAvailable:    4096000 kB\n"
                      "Buffers:          100000 kB\n";

// Only enp3s0, wlan0 and eth1 count, and lo, docker0 and virbr0 are left out. enp3s0 has no blank
// after its colon and a counter wider than 32 bits. Down is 123456789012 + 1000 + 10, and up is
// 5000 + 2000 + 20.
const char *netdev =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
    "    lo:    4091      39    0    0    0     0          0         0     4091      39    0    0    0     0       0          0\n"
    "enp3s0:123456789012 900 0 0 0 0 0 0 5000 40 0 0 0 0 0 0\n"
    "  wlan0:    1000      10    0    0    0     0          0         0     2000      10    0    0    0     0       0          0\n"
    "  eth1:      10       1    0    0    0     0          0         0       20       1    0    0    0     0       0          0\n"
    "docker0:  777777      10    0    0    0     0          0         0   777777      10    0    0    0     0       0          0\n"
    "virbr0:   666666      10    0    0    0     0          0         0   666666      10    0    0    0     0       0          0\n";

class Tree {
public:
    // Creates the parent folders and truncates, so a later write fully replaces the file's text.
    void write(const QString &path, const QByteArray &text)
    {
        const QString full = dir.path() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    void remove(const QString &path) { QFile::remove(dir.path() + path); }
    // A thermal zone at `temp` millidegrees with trips given as (type, temp).
    void zone(int n, int temp, std::vector<std::pair<const char *, int>> trips, const char *mode = "enabled")
    {
        // trip_point_N_type and trip_point_N_temp pairs are numbered from 0 in the order the trips
        // are given.
        const QString base = QStringLiteral("/sys/class/thermal/thermal_zone%1/").arg(n);
        write(base + "temp", QByteArray::number(temp) + "\n");
        write(base + "mode", QByteArray(mode) + "\n");
        for (size_t i = 0; i < trips.size(); ++i) {
            write(base + QStringLiteral("trip_point_%1_type").arg(i), QByteArray(trips[i].first) + "\n");
            write(base + QStringLiteral("trip_point_%1_temp").arg(i), QByteArray::number(trips[i].second) + "\n");
        }
    }
    void supply(const QString &name, std::map<QString, QByteArray> files)
    {
        for (const auto &[file, text] : files)
            write("/sys/class/power_supply/" + name + "/" + file, text + "\n");
    }
    std::string root() const { return dir.path().toStdString(); }
    QTemporaryDir dir;
};

class LinuxSystemStatsTest : public ::testing::Test {
protected:
    LinuxSystemStatsTest()
    {
        tree.write("/proc/stat", stat);
        tree.write("/proc/meminfo", meminfo);
        tree.write("/proc/net/dev", netdev);
    }
    Tree tree;
};

TEST_F(LinuxSystemStatsTest, ReadsExactFiguresFromTheTree)
{
    LinuxSystemStats source(tree.root());
    const auto ticks = source.cpuTicks();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->busy, 100u + 20 + 30 + 6 + 7 + 8) << "guest time is already inside user";
    EXPECT_EQ(ticks->total, ticks->busy + 400 + 50);
    EXPECT_EQ(source.processorCount(), 2);
    EXPECT_EQ(source.memoryTotal(), 16384000ull * 1024);
    EXPECT_EQ(source.memoryUsed(), (16384000ull - 4096000) * 1024);
    const auto net = source.networkBytes();
    ASSERT_TRUE(net);
    EXPECT_EQ(net->down, 123456789012ull + 1000 + 10) << "cards only; a wide counter right after the colon";
    EXPECT_EQ(net->up, 5000u + 2000 + 20);
    EXPECT_EQ(source.thermal(), Thermal::nominal) << "no zones";
    EXPECT_FALSE(source.battery());
    EXPECT_EQ(source.batteryTimeLeft(), -1);
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(tree.root().c_str(), &fs), 0);
    // The disk figure is compared with statvfs on the same root, as blocks times fragment size.
    EXPECT_EQ(source.disk()->total, int64_t(fs.f_blocks * fs.f_frsize));
}

TEST_F(LinuxSystemStatsTest, AMalformedFileFailsOnlyItsQuery)
{
    tree.write("/proc/stat", "cpu  100 20 30 400 50 6 7\n");  // short
    tree.write("/proc/net/dev", "Inter-|\n face |\n  eth0: 1x2 1 0 0 0 0 0 0 5 0 0 0 0 0 0 0\n");
    LinuxSystemStats source(tree.root());
    EXPECT_FALSE(source.cpuTicks());
    EXPECT_FALSE(source.networkBytes()) << "a card's unreadable line";
    EXPECT_TRUE(source.memoryUsed());
    // 2^64 - 1 plus 1 would wrap to 0, so the query fails instead.
    tree.write("/proc/stat", "cpu  18446744073709551615 1 0 0 0 0 0 0\n");
    EXPECT_FALSE(source.cpuTicks()) << "a sum past 64 bits is not wrapped";
    // A negative field makes the stat line malformed.
    tree.write("/proc/stat", "cpu  1 2 3 -4 5 6 7 8\n");
    EXPECT_FALSE(source.cpuTicks());
    // 20 digits of kB do not fit in 64 bits.
    tree.write("/proc/meminfo", "MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n");
    EXPECT_FALSE(source.memoryUsed()) << "overflowing";
    tree.write("/proc/meminfo", "MemTotal: 100 kB\nMemAvailable: 200 kB\n");
    EXPECT_FALSE(source.memoryUsed()) << "more available than there is";
    tree.write("/proc/meminfo", "MemTotal: 100 kB\n");
    EXPECT_FALSE(source.memoryUsed()) << "missing field";
    tree.remove("/proc/meminfo");
    EXPECT_FALSE(source.memoryUsed());
    // memoryTotal keeps the value it read when the source was created, even though meminfo is now
    // gone.
    EXPECT_EQ(source.memoryTotal(), 16384000ull * 1024) << "read once at creation";
    // The lo line is short and docker0 is skipped, so no card remains; the query still succeeds
    // with zero bytes down.
    tree.write("/proc/net/dev", "Inter-|\n face |\n  lo: 1 2 3\n  docker0: 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
    ASSERT_TRUE(source.networkBytes()) << "lines of other interfaces do not matter";
    EXPECT_EQ(source.networkBytes()->down, 0u);
}

TEST_F(LinuxSystemStatsTest, TheHottestZoneDecidesTheThermalState)
{
    // Zone 0 at 45000 is past only the active trip at 40000, which gives fair. Zone 2 at 99000
    // would be critical, but its mode is disabled.
    tree.zone(0, 45000, {{"active", 40000}, {"passive", 90000}, {"critical", 105000}});
    tree.zone(1, 30000, {{"passive", 0}, {"hot", -273000}});  // placeholders
    tree.zone(2, 99000, {{"critical", 95000}}, "disabled");
    tree.write("/sys/class/thermal/cooling_device0/type", "Fan\n");
    LinuxSystemStats source(tree.root());
    EXPECT_EQ(source.thermal(), Thermal::fair) << "past an active trip only; placeholders and disabled zones ignored";
    // 90000 reaches the passive trip.
    tree.write("/sys/class/thermal/thermal_zone0/temp", "90000\n");
    EXPECT_EQ(source.thermal(), Thermal::serious);
    // An unreadable temperature in zone 1 drops that zone but does not fail the query.
    tree.write("/sys/class/thermal/thermal_zone1/temp", "garbage\n");
    tree.write("/sys/class/thermal/thermal_zone0/temp", "105000\n");
    EXPECT_EQ(source.thermal(), Thermal::critical);
    tree.write("/sys/class/thermal/thermal_zone0/temp", "20000\n");
    EXPECT_EQ(source.thermal(), Thermal::nominal);
}

TEST_F(LinuxSystemStatsTest, BatteryAndTimeLeft)
{
    // A battery with scope Device belongs to a peripheral and is ignored.
    tree.supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
    tree.supply("BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "64"}, {"status", "Discharging"},
                         {"energy_now", "30000000"}, {"power_now", "10000000"}});
    tree.supply("AC", {{"type", "Mains"}, {"online", "0"}});
    LinuxSystemStats source(tree.root());
    ASSERT_TRUE(source.battery());
    EXPECT_EQ(source.battery()->percent, 64) << "a mouse's battery is not the machine's";
    EXPECT_FALSE(source.battery()->pluggedIn);
    // Energy now over power now is 30000000 / 10000000 = 3 hours, or 10800 seconds.
    EXPECT_DOUBLE_EQ(source.batteryTimeLeft(), 3 * 3600.0);
    tree.write("/sys/class/power_supply/BAT0/time_to_empty_now", "5400\n");
    // A nonzero time_to_empty_now is used as it stands.
    EXPECT_DOUBLE_EQ(source.batteryTimeLeft(), 5400);
    tree.write("/sys/class/power_supply/BAT0/time_to_empty_now", "0\n");
    tree.remove("/sys/class/power_supply/BAT0/power_now");
    tree.write("/sys/class/power_supply/BAT0/charge_now", "2000000\n");
    tree.write("/sys/class/power_supply/BAT0/current_now", "-1000000\n");
    // With time_to_empty_now at 0 and no power_now, charge now over the size of current now is
    // 2000000 / 1000000 = 2 hours.
    EXPECT_DOUBLE_EQ(source.batteryTimeLeft(), 2 * 3600.0) << "magnitudes";
    tree.remove("/sys/class/power_supply/BAT0/current_now");
    // With no rate left to divide by, the time left is -1.
    EXPECT_EQ(source.batteryTimeLeft(), -1);
    tree.write("/sys/class/power_supply/AC/online", "1\n");
    EXPECT_TRUE(source.battery()->pluggedIn);
    // Once mains power is online, the time left is -2.
    EXPECT_EQ(source.batteryTimeLeft(), -2);
    tree.remove("/sys/class/power_supply/BAT0/capacity");
    tree.write("/sys/class/power_supply/BAT0/energy_full", "60000000\n");
    ASSERT_TRUE(source.battery());
    // Energy now over energy full is 30000000 / 60000000, or 50 percent.
    EXPECT_EQ(source.battery()->percent, 50) << "from energy now and full without a capacity";
}

TEST(LinuxSystemStatsMachine, AgreesWithTheBuildMachine)
{
    // Reads the running machine's real root, so only checks that hold on any Linux host are made.
    LinuxSystemStats source("/");
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    // Skips each line, up to 1024 characters, until the MemTotal: key is read.
    while (in >> key && key != "MemTotal:")
        in.ignore(1 << 10, '\n');
    in >> kb;
    EXPECT_EQ(source.memoryTotal(), kb * 1024);
    struct statvfs fs {};
    ASSERT_EQ(::statvfs("/", &fs), 0);
    ASSERT_TRUE(source.disk());
    EXPECT_EQ(source.disk()->total, int64_t(fs.f_blocks * fs.f_frsize));
    EXPECT_TRUE(source.cpuTicks());
    EXPECT_GT(source.processorCount(), 0);
    EXPECT_TRUE(source.memoryUsed());
    EXPECT_TRUE(source.networkBytes());
}

}  // namespace
