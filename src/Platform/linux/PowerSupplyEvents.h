#pragma once

#include "Base/Signal.h"

#include <cstddef>
#include <memory>

class QSocketNotifier;

namespace vesk {

// The kernel's announcements of power supplies (a battery or an adapter coming, going or changing
// its state): the uevents of the power_supply subsystem, read from a netlink socket on the main
// thread. What lets a machine without UPower and without a battery poll nothing, yet hear of one
// that comes.
class PowerSupplyEvents {
public:
    // The kernel's own announcements; null where they cannot be had.
    static std::unique_ptr<PowerSupplyEvents> fromKernel();
    // Reads datagrams of uevents from `fd` (taken over). `kernelOnly`: only those the kernel sent
    // count (a netlink socket); another socket's (a test's) all count.
    PowerSupplyEvents(int fd, bool kernelOnly);
    ~PowerSupplyEvents();
    PowerSupplyEvents(const PowerSupplyEvents &) = delete;
    PowerSupplyEvents &operator=(const PowerSupplyEvents &) = delete;

    // A power supply was added, removed or changed.
    Signal<> changed;

    // Whether a uevent ("ACTION@DEVPATH", then "KEY=VALUE" fields, each ended by a zero byte)
    // is about a power supply.
    static bool concernsPowerSupply(const char *message, std::size_t length);

private:
    void readAll();

    int fd_;
    bool kernelOnly_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vesk
