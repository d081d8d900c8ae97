// Which kernel announcements are about power supplies.
#include "Platform/linux/PowerSupplyEvents.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk;

namespace {

// The message is passed with an explicit length because announcements contain zero bytes, which
// would cut a C string short.
bool concerns(const std::string &message) { return PowerSupplyEvents::concernsPowerSupply(message.data(), message.size()); }

}  // namespace

TEST(PowerSupplyEventsTest, OnlyAFieldNamingThePowerSupplySubsystemCounts)
{
    using namespace std::string_literals;
    // The first zero-separated part is the action@path header. Only the KEY=value fields after it
    // are checked for an exact SUBSYSTEM=power_supply, so a longer value, a prefixed key, or a
    // header that merely mentions power_supply does not match.
    EXPECT_TRUE(concerns("change@/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0ACTION=change\0"
                         "DEVPATH=/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0SUBSYSTEM=power_supply\0"
                         "POWER_SUPPLY_NAME=BAT0\0SEQNUM=4711\0"s));
    EXPECT_TRUE(concerns("add@/x\0SUBSYSTEM=power_supply"s)) << "a last field cut short of its zero";
    EXPECT_FALSE(concerns("add@/devices/pci0000:00/usb1\0ACTION=add\0SUBSYSTEM=usb\0"s));
    EXPECT_FALSE(concerns("add@/x\0SUBSYSTEM=power_supply_extra\0"s));
    EXPECT_FALSE(concerns("add@/x\0XSUBSYSTEM=power_supply\0"s));
    EXPECT_FALSE(concerns("SUBSYSTEM=power_supply\0ACTION=add\0"s)) << "the header is no field";
    EXPECT_FALSE(concerns(""s));
    EXPECT_FALSE(concerns("add@/devices/power_supply/BAT0"s)) << "a header alone";
}
