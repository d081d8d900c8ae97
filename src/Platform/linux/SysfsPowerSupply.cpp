/*
 * Reports power supply changes through one callback. While UPower owns its name, the callback is
 * fed by UPower's D-Bus signals; otherwise it comes from kernel power_supply events and a poll of
 * sysfs. Nothing starts until watch is called, and the D-Bus side joins only once the system bus
 * has answered. ownerChanged switches between the two sources.
 */
#include "Platform/linux/SysfsPowerSupply.h"

#include "Platform/linux/DBusNames.h"
#include "Platform/linux/SystemBusProbe.h"

#include "Platform/InstalledService.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace vesk {

namespace {
const QString upower = QStringLiteral("org.freedesktop.UPower");
}

SysfsPowerSupply::SysfsPowerSupply(std::string sysRoot, bool useUPower, std::unique_ptr<KernelDeviceEvents> events)
    : root_(std::move(sysRoot)), useUPower_(useUPower), events_(std::move(events))
{
    // Kernel events are made here only when none were given, UPower is in use and the root is the
    // real /sys.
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
    // Starts as if UPower were absent, so sysfs is followed from the start.
    ownerChanged(false);
    if (!useUPower_)
        return;
    // Not before the bus has answered: connecting to a hung one would hold the start. Until then
    // (and without it) the kernel's events speak alone.
    whenSystemBusAnswers(this, [this] { followUPower(); });
}

void SysfsPowerSupply::followUPower()
{
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // Any path: the daemon's own object and each device's. Signals only come while UPower runs.
    bus.connect(upower, QString(), dbus::propertiesInterface,
                QStringLiteral("PropertiesChanged"), this, SLOT(upowerSignal()));
    bus.connect(upower, QString(), upower, QStringLiteral("DeviceAdded"), this, SLOT(upowerSignal()));
    bus.connect(upower, QString(), upower, QStringLiteral("DeviceRemoved"), this, SLOT(upowerSignal()));
    // Follows UPower starting and stopping, switching the source each time.
    watcher_ = std::make_unique<QDBusServiceWatcher>(upower, bus, QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { ownerChanged(!owner.isEmpty()); });
    // The current owner is read once, since the watcher reports only later changes.
    ownerChanged(bus.interface() && bus.interface()->isServiceRegistered(upower).value());
}

void SysfsPowerSupply::upowerSignal()
{
    // The signals are subscribed to before the owner is known, so they count only while UPower is
    // present.
    if (upowerPresent_ && changed_)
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
    // With kernel events and no battery read from sysfs, the events are enough and the poll stops.
    // Otherwise the poll runs, and starting it is skipped while it already runs.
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
