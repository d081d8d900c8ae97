// Which kernel announcements are about a subsystem's devices.
#include "Platform/linux/Devices/KernelDeviceEvents.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk;

namespace {

// The subsystem defaults to power_supply, so most checks below only pass the message.
bool concerns(const std::string &message, std::string_view subsystem = "power_supply")
{
    // The message is passed as pointer and size because uevents hold embedded zero bytes; the s
    // suffix on the literals keeps those bytes in the std::string.
    return KernelDeviceEvents::concernsSubsystem(message.data(), message.size(), subsystem);
}

}  // namespace

TEST(KernelDeviceEventsTest, OnlyAFieldNamingTheSubsystemCounts)
{
    using namespace std::string_literals;
    // A full uevent: the header, then NUL-separated KEY=value fields, one of which is
    // SUBSYSTEM=power_supply.
    EXPECT_TRUE(concerns("change@/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0ACTION=change\0"
                         "DEVPATH=/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0SUBSYSTEM=power_supply\0"
                         "POWER_SUPPLY_NAME=BAT0\0SEQNUM=4711\0"s));
    EXPECT_TRUE(concerns("add@/x\0SUBSYSTEM=power_supply"s)) << "a last field cut short of its zero";
    EXPECT_FALSE(concerns("add@/devices/pci0000:00/usb1\0ACTION=add\0SUBSYSTEM=usb\0"s));
    // The value must match the subsystem exactly, not just begin with it.
    EXPECT_FALSE(concerns("add@/x\0SUBSYSTEM=power_supply_extra\0"s));
    EXPECT_FALSE(concerns("add@/x\0XSUBSYSTEM=power_supply\0"s));
    EXPECT_FALSE(concerns("SUBSYSTEM=power_supply\0ACTION=add\0"s)) << "the header is no field";
    EXPECT_FALSE(concerns(""s));
    EXPECT_FALSE(concerns("add@/devices/power_supply/BAT0"s)) << "a header alone";
}

TEST(KernelDeviceEventsTest, AKeyboardsLightIsOfTheLedsSubsystemAloneAndNotItsInputDevices)
{
    using namespace std::string_literals;
    // The device path contains input3 and "input" in several places; only the SUBSYSTEM field
    // counts.
    const std::string light = "add@/devices/platform/i8042/serio0/input/input3/input3::capslock\0ACTION=add\0"
                              "DEVPATH=/devices/platform/i8042/serio0/input/input3/input3::capslock\0SUBSYSTEM=leds\0"
                              "SEQNUM=2290\0"s;
    EXPECT_TRUE(concerns(light, "leds"));
    EXPECT_FALSE(concerns(light, "power_supply"));
    // The keyboard's own input device comes in the same burst, under another subsystem.
    EXPECT_FALSE(concerns("add@/devices/platform/i8042/serio0/input/input3\0ACTION=add\0SUBSYSTEM=input\0"s, "leds"));
}
