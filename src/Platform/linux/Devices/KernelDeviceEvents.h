#pragma once

#include "Base/Signal.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace vesk {

// The kernel's announcements of the devices of one subsystem ("power_supply", "leds") coming,
// going or changing: its uevents, read from a netlink socket on the main thread. What lets a
// service that has nothing to read poll nothing, yet hear of the device that comes (a battery, a
// keyboard plugged in with its lights).
class KernelDeviceEvents {
public:
    // The kernel's own announcements about `subsystem`; null where they cannot be had.
    static std::unique_ptr<KernelDeviceEvents> fromKernel(std::string subsystem);
    // Reads datagrams of uevents from `fd` (taken over). `kernelOnly`: only those the kernel sent
    // count (a netlink socket); another socket's (a test's) all count.
    KernelDeviceEvents(int fd, bool kernelOnly, std::string subsystem);
    ~KernelDeviceEvents();
    KernelDeviceEvents(const KernelDeviceEvents &) = delete;
    KernelDeviceEvents &operator=(const KernelDeviceEvents &) = delete;

    // A device of the subsystem was added, removed or changed: once for all that waited together.
    Signal<> changed;

    // Whether a uevent ("ACTION@DEVPATH", then "KEY=VALUE" fields, each ended by a zero byte)
    // is about a device of `subsystem`.
    static bool concernsSubsystem(const char *message, std::size_t length, std::string_view subsystem);

private:
    void readAll();

    int fd_;
    bool kernelOnly_;
    std::string subsystem_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vesk
