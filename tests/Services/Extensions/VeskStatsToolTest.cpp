// vesk-stats over a tree of files laid out like a machine: one JSON line per "sample" line.
#include "Platform/linux/Devices/SysfsTreeSupport.h"

#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// This is a /proc/net/dev template: %1 is eth0's received bytes and %2 its transmitted bytes.
const char *netdev = "Inter-|   Receive                                                |  Transmit\n"
                     " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
                     "    lo: 999999 9 0 0 0 0 0 0 999999 9 0 0 0 0 0 0\n"
                     "  eth0:%1 10 0 0 0 0 0 0 %2 10 0 0 0 0 0 0\n";

class VeskStats : public ::testing::Test {
protected:
    VeskStats()
    {
        // The aggregate cpu line gives user 100 and idle 900. The two per-core lines make
        // processors 2.
        tree.write("proc/stat", "cpu  100 0 0 900 0 0 0 0 0 0\ncpu0 50 0 0 450 0 0 0 0 0 0\ncpu1 50 0 0 450 0 0 0 0 0 0");
        // Used memory is MemTotal minus MemAvailable: 16000000 - 6000000 = 10000000 kB, which the
        // tool reports in bytes. MemFree plays no part.
        tree.write("proc/meminfo", "MemTotal:       16000000 kB\nMemFree: 1 kB\nMemAvailable:    6000000 kB");
        tree.write("proc/net/dev", QByteArray(netdev).replace("%1", "1000").replace("%2", "500"));
        // A zone past its passive trip; a placeholder trip at 0 must not count as critical.
        tree.write("sys/class/thermal/thermal_zone0/mode", "enabled");
        tree.write("sys/class/thermal/thermal_zone0/temp", "90000");
        tree.write("sys/class/thermal/thermal_zone0/trip_point_0_type", "critical");
        tree.write("sys/class/thermal/thermal_zone0/trip_point_0_temp", "0");
        tree.write("sys/class/thermal/thermal_zone0/trip_point_1_type", "passive");
        tree.write("sys/class/thermal/thermal_zone0/trip_point_1_temp", "85000");
        // The battery energy_now of 30000000 divided by power_now of 12000000 is 2.5 h, which is
        // the 9000 s expected while AC is offline.
        for (auto [file, text] : {std::pair{"BAT0/type", "Battery"}, {"BAT0/present", "1"}, {"BAT0/capacity", "64"},
                                  {"BAT0/status", "Discharging"}, {"BAT0/energy_now", "30000000"},
                                  {"BAT0/power_now", "12000000"}, {"AC/type", "Mains"}, {"AC/online", "0"}})
            tree.write(QStringLiteral("sys/class/power_supply/") + file, text);
    }

    QProcess *start(QStringList args)
    {
        // VESK_STATS is the tool path given at build time. start returns nullptr if the process is
        // not up within 10 s.
        process.start(QStringLiteral(VESK_STATS), args);
        return process.waitForStarted(10000) ? &process : nullptr;
    }
    // Sends one "sample" command and parses one reply line. A timeout gives null, and bad JSON
    // gives a discarded value, since exceptions are off. Either way the is_object checks fail.
    json sample()
    {
        process.write("sample\n");
        if (!process.waitForReadyRead(10000))
            return nullptr;
        // Keeps waiting until a whole line has arrived, because a read may deliver part of one.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        return json::parse(process.readLine().toStdString(), nullptr, false);
    }

    vesk::test::SysfsTree tree;
    QProcess process;
};

TEST_F(VeskStats, SamplesTheTreeAsTheShownPageDoes)
{
    ASSERT_TRUE(start({"--root", QString::fromStdString(tree.root())}));
    const json first = sample();
    ASSERT_TRUE(first.is_object()) << first;
    EXPECT_EQ(first["cpu"], 0.0) << "no earlier ticks";
    EXPECT_EQ(first["memoryTotal"], 16000000ull * 1024);
    EXPECT_EQ(first["memoryUsed"], 10000000ull * 1024);
    EXPECT_GT(first["diskTotal"].get<double>(), 0);
    EXPECT_EQ(first["thermal"], "serious");
    EXPECT_EQ(first["battery"], json({{"percent", 64}, {"pluggedIn", false}}));
    EXPECT_EQ(first["batteryTimeLeft"], 9000.0);
    EXPECT_EQ(first["processors"], 2);
    EXPECT_EQ(first["download"], 0.0) << "a rate needs two readings";
    EXPECT_EQ(first["activity"], json({{"symbol", "thermometer.high"}, {"text", "Running hot"}}));

    // The totals go from 1000 to 1200 ticks: a change of 200, of which user plus system is 90 + 10
    // = 100 busy. So cpu is 100 / 200.
    tree.write("proc/stat", "cpu  190 0 10 1000 0 0 0 0 0 0\ncpu0 1 0 0 1 0 0 0 0 0 0");
    tree.write("proc/net/dev", QByteArray(netdev).replace("%1", "201000").replace("%2", "500"));
    // 40 °C is under the 85 °C passive trip, so thermal is nominal and there is no activity.
    tree.write("sys/class/thermal/thermal_zone0/temp", "40000");
    tree.write("sys/class/power_supply/AC/online", "1");
    const json second = sample();
    ASSERT_TRUE(second.is_object()) << second;
    EXPECT_DOUBLE_EQ(second["cpu"].get<double>(), 100.0 / 200.0);
    EXPECT_EQ(second["thermal"], "nominal");
    EXPECT_EQ(second["activity"], nullptr);
    EXPECT_EQ(second["battery"], json({{"percent", 64}, {"pluggedIn", true}}));
    EXPECT_EQ(second["batteryTimeLeft"], nullptr) << "on external power";
    EXPECT_GT(second["download"].get<double>(), 0);
    EXPECT_EQ(second["upload"], 0.0);

    // A file that cannot be read fails its reading only.
    tree.write("proc/meminfo", "MemTotal: lots");
    tree.remove("proc/net/dev");
    const json third = sample();
    EXPECT_EQ(third["memoryUsed"], 10000000ull * 1024);
    EXPECT_EQ(third["download"], second["download"]);
    EXPECT_EQ(third["battery"], second["battery"]);

    // Closing stdin ends the sample loop, and a clean exit is status 0.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(VeskStats, OncePrintsTheSecondOfTwoSamplesAndBadInputIsStatusTwo)
{
    ASSERT_TRUE(start({"--root", QString::fromStdString(tree.root()), "--once"}));
    // With --once, nothing is written to stdin: the tool takes two samples by itself and prints
    // only the second.
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    const auto lines = process.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    const json line = json::parse(lines[0].toStdString(), nullptr, false);
    EXPECT_EQ(line["cpu"], 0.0) << "the tree's ticks did not move";
    EXPECT_EQ(line["download"], 0.0);

    // --root with no path is bad usage, which gives exit status 2.
    ASSERT_TRUE(start({"--root"}));
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    ASSERT_TRUE(start({"--root", QString::fromStdString(tree.root())}));
    // Any line other than "sample" is refused, with "unknown input" on stderr and status 2.
    process.write("sample please\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("unknown input"));
}

}  // namespace
