#pragma once

#include "Platform/PowerSupply.h"
#include "Platform/linux/Devices/KernelDeviceEvents.h"
#include "Base/RepeatingItem.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <memory>

namespace vesk {

class BusNameWatch;

// The battery from sysfs under `sysRoot`. Changes come from UPower on the system bus (its
// daemon's and devices' property changes, devices added and removed) while UPower runs; without
// it a 5 s timer asks again, while there is a battery to ask about. With no battery, the kernel's
// announcements (`events`: the kernel's own for the real /sys) say when a supply comes, and
// nothing is polled. `useUPower` false keeps to the timer (fake trees in tools).
class SysfsPowerSupply final : public QObject, public PowerSupply, protected QDBusContext {
    Q_OBJECT
public:
    explicit SysfsPowerSupply(std::string sysRoot = "/sys", bool useUPower = true,
                              std::unique_ptr<KernelDeviceEvents> events = nullptr);
    ~SysfsPowerSupply() override;

    std::optional<BatteryReading> read() const override { return readSysfsBattery(root_); }
    void watch(std::function<void()> changed) override;

    static constexpr double pollInterval = 5.0;
    // Whether the 5 s timer runs.
    bool isPolling() const { return poll_.isRunning(); }

private slots:
    void upowerSignal();

private:
    // Once the system bus has answered: UPower's signals and its presence.
    void followUPower();
    void ownerChanged(bool present);
    // Without UPower: the timer while a battery is there to read, or while nothing else would
    // say that one came.
    void followWithoutUPower();

    std::string root_;
    bool useUPower_;
    std::unique_ptr<KernelDeviceEvents> events_;
    Connection kernelChanged_;
    std::function<void()> changed_;
    std::unique_ptr<BusNameWatch> upower_;
    Connection upowerChanged_;
    bool upowerPresent_ = false;
    RepeatingItem poll_;
};

}  // namespace vesk
