#include "Platform/linux/Devices/SysfsPowerSupply.h"

#include "Platform/linux/DBus/BusCalls.h"
#include "Platform/linux/DBus/DBusNames.h"
#include "Platform/linux/DBus/SystemBusProbe.h"

#include "Platform/InstalledService.h"

#include <QDBusMessage>

namespace vesk {

namespace {
const QString upower = QStringLiteral("org.freedesktop.UPower");
}

SysfsPowerSupply::SysfsPowerSupply(std::string sysRoot, bool useUPower, std::unique_ptr<KernelDeviceEvents> events)
    : root_(std::move(sysRoot)), useUPower_(useUPower), events_(std::move(events))
{
    if (!events_ && useUPower_ && root_ == "/sys")
        events_ = KernelDeviceEvents::fromKernel("power_supply");
}

SysfsPowerSupply::~SysfsPowerSupply() = default;

void SysfsPowerSupply::watch(std::function<void()> changed)
{
    changed_ = std::move(changed);
    if (events_)
        kernelChanged_ = events_->changed.connect([this] {
            // UPower, while it runs, has its own word for the same change.
            if (upowerPresent_)
                return;
            followWithoutUPower();
            if (changed_)
                changed_();
        });
    ownerChanged(false);
    if (!useUPower_)
        return;
    // Not before the bus has answered: connecting to a hung one would hold the start. Until then
    // (and without it) the kernel's events speak alone.
    whenSystemBusAnswers(this, [this] { followUPower(); });
}

void SysfsPowerSupply::followUPower()
{
    auto bus = systemBusConnection();
    if (!bus.isConnected())
        return;
    upower_ = std::make_unique<BusNameWatch>(bus, upower);
    upowerChanged_ = upower_->changed.connect([this] { ownerChanged(upower_->hasOwner()); });
    // Any path: the daemon's own object and each device's. Signals only come while UPower runs;
    // they are taken from any sender and kept when they come from UPower. Property changes are
    // matched by their interface, UPower's own, so the bus sends no other service's.
    for (const QString &interface : {upower, upower + QStringLiteral(".Device")})
        bus.connect(QString(), QString(), dbus::propertiesInterface, QStringLiteral("PropertiesChanged"), {interface},
                    QString(), this, SLOT(upowerSignal()));
    bus.connect(QString(), QString(), upower, QStringLiteral("DeviceAdded"), this, SLOT(upowerSignal()));
    bus.connect(QString(), QString(), upower, QStringLiteral("DeviceRemoved"), this, SLOT(upowerSignal()));
}

void SysfsPowerSupply::upowerSignal()
{
    if (upowerPresent_ && changed_ && upower_ && upower_->isOwner(message().service()))
        changed_();
}

void SysfsPowerSupply::ownerChanged(bool present)
{
    upowerPresent_ = present;
    if (present)
        poll_.stop();
    else
        followWithoutUPower();
}

void SysfsPowerSupply::followWithoutUPower()
{
    if (events_ && !readSysfsBattery(root_))
        poll_.stop();
    else if (!poll_.isRunning())
        poll_.start(pollInterval, [this] {
            followWithoutUPower();
            if (changed_)
                changed_();
        });
}

namespace {
InstalledService<PowerSupply, SysfsPowerSupply> installed;
}

PowerSupply &powerSupply() { return installed.get(); }
void setPowerSupply(PowerSupply *service) { installed.install(service); }

}  // namespace vesk
