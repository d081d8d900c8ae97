/*
 * Turns power-supply readings into plug-change and low-battery events. start() records a baseline,
 * and each supply notification compares the new reading with the last one.
 */
#include "Services/Readouts/BatteryService.h"

namespace vesk {

std::optional<BatteryService::Event> BatteryService::event(const std::optional<BatteryReading> &reading)
{
    if (!reading)
        return std::nullopt;
    return Event{reading->percent, reading->pluggedIn, false};
}

std::optional<BatteryService::Event> BatteryService::read(const std::string &sysRoot)
{
    return event(readSysfsBattery(sysRoot));
}

void BatteryService::start()
{
    if (started_)
        return;
    started_ = true;
    last_ = event(supply_.read());
    supply_.watch([this] { powerSourceChanged(); });
}

void BatteryService::powerSourceChanged()
{
    const auto now = event(supply_.read());
    if (!now)
        return;
    const auto previous = last_;
    last_ = now;
    // The first successful reading only sets the baseline; reporting a change needs two readings
    // to compare.
    if (!previous)
        return;
    std::optional<Event> report;
    if (now->pluggedIn != previous->pluggedIn) {
        report = now;
    } else if (!now->pluggedIn) {
        for (int threshold : lowThresholds) {
            // Only a downward crossing reports, and the first matching threshold wins: a fall from
            // 22 to 4 reports once, as the crossing of 20, with percent 4.
            if (previous->percent > threshold && now->percent <= threshold) {
                report = Event{now->percent, false, true};
                break;
            }
        }
    }
    if (report && onChange)
        onChange(*report);
}

}  // namespace vesk
