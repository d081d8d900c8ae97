#include "Platform/linux/Devices/SysfsPowerSupply.h"
#include "Services/Readouts/BatteryService.h"

#include "FakeSystemBusSupport.h"
#include "Platform/linux/Devices/SysfsTreeSupport.h"
#include "TestSupport.h"

#include "SystemBusSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace vesk;
using Event = BatteryService::Event;

namespace {
const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString device = QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT0");
}  // namespace

// UPower's change signals make the service read sysfs again at once.
TEST(BatteryIntegrationTest, UPowerSignalsTriggerAReading)
{
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected()) << "scripts/run-tests starts a private system bus";
    ASSERT_TRUE(test::waitForSystemBus()) << "the private system bus does not answer";
    test::FakeSystemService fake(upower);
    ASSERT_TRUE(fake.own());
    test::SysfsTree tree;
    tree.supply("AC", "Mains", {{"online", "1"}});
    tree.supply("BAT0", "Battery", {{"capacity", "50"}});
    SysfsPowerSupply supply(tree.root());
    BatteryService service(supply);
    std::vector<Event> events;
    service.onChange = [&](const Event &event) { events.push_back(event); };
    service.start();
    // UPower's signals count once its owner is known, and the timer stops then.
    ASSERT_TRUE(test::waitFor([&] { return !supply.isPolling(); })) << "UPower is followed";

    tree.write("class/power_supply/AC/online", "0");
    fake.emitSignal(device, properties, "PropertiesChanged",
                    {QStringLiteral("org.freedesktop.UPower.Device"), QVariantMap{{"State", 2u}}, QStringList()});
    ASSERT_TRUE(test::waitFor([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], (Event{50, false, false}));

    tree.write("class/power_supply/AC/online", "1");
    fake.emitSignal("/org/freedesktop/UPower", upower, "DeviceAdded",
                    {QVariant::fromValue(QDBusObjectPath("/org/freedesktop/UPower/devices/line_power_AC"))});
    ASSERT_TRUE(test::waitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (Event{50, true, false}));
}

// The same signal from a process that is not UPower's owner is not UPower's word.
TEST(BatteryIntegrationTest, SignalsOfOtherSendersAreIgnored)
{
    ASSERT_TRUE(test::waitForSystemBus()) << "the private system bus does not answer";
    test::FakeSystemService fake(upower);
    ASSERT_TRUE(fake.own());
    test::FakeSystemService stranger(QStringLiteral("org.example.Stranger"));
    ASSERT_TRUE(stranger.own());
    test::SysfsTree tree;
    tree.supply("BAT0", "Battery", {{"capacity", "50"}, {"status", "Discharging"}});
    SysfsPowerSupply supply(tree.root());
    int calls = 0;
    supply.watch([&] { ++calls; });
    ASSERT_TRUE(test::waitFor([&] { return !supply.isPolling(); })) << "UPower is followed";
    stranger.emitSignal(device, properties, "PropertiesChanged",
                        {QStringLiteral("org.freedesktop.UPower.Device"), QVariantMap{}, QStringList()});
    // A round trip from the stranger's connection: the bus has passed its signal on before it
    // answers, so once UPower's signal below arrives the stranger's would have arrived too.
    stranger.connection().interface()->isServiceRegistered(upower);
    fake.emitSignal("/org/freedesktop/UPower", upower, "DeviceRemoved",
                    {QVariant::fromValue(QDBusObjectPath("/org/freedesktop/UPower/devices/mouse"))});
    ASSERT_TRUE(test::waitFor([&] { return calls >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// Without UPower and without a battery nothing is polled: the kernel's word that a supply came
// (here from a socket the test writes to) is what says to read again, and a battery that came is
// then read every 5 s.
TEST(BatteryIntegrationTest, WithoutUPowerOrABatteryOnlyTheKernelsWordIsAwaited)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    const auto announce = [&](const std::string &message) {
        ASSERT_EQ(::send(ends[1], message.data(), message.size(), 0), ssize_t(message.size()));
    };
    test::SysfsTree tree;
    tree.supply("AC", "Mains", {{"online", "1"}});
    SysfsPowerSupply supply(tree.root(), true, std::make_unique<KernelDeviceEvents>(ends[0], false, "power_supply"));
    int calls = 0;
    supply.watch([&] { ++calls; });
    ASSERT_TRUE(test::waitFor([&] { return !supply.isPolling(); })) << "no UPower, no battery: no timer";

    using namespace std::string_literals;
    tree.supply("BAT0", "Battery", {{"capacity", "40"}, {"status", "Discharging"}});
    announce("add@/devices/usb1/input3\0ACTION=add\0SUBSYSTEM=input\0"s);
    announce("add@/devices/LNXSYSTM:00/power_supply/BAT0\0ACTION=add\0SUBSYSTEM=power_supply\0"s);
    ASSERT_TRUE(test::waitFor([&] { return calls >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "another subsystem's announcement is not the supplies' word";
    EXPECT_EQ(supply.read(), (BatteryReading{40, true}));
    EXPECT_TRUE(supply.isPolling()) << "a battery's charge is asked for again every 5 s";
    ::close(ends[1]);
}
