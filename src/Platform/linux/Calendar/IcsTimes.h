#pragma once

// The times of one file's expansion: which zone each time is in, worked out once per zone, and how
// a time becomes an instant. Used by the files that expand a parsed file, on the thread that
// expands it.

#include "Platform/linux/Calendar/IcsCalendar.h"
#include "Platform/linux/Calendar/IcsZone.h"

#include <libical/ical.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vesk::ics {

// Whether a time names a real day (and a real time of it, unless it is a date).
bool validTime(const icaltimetype &t);

// Where an event's times are: a VTIMEZONE of the file, a zone of the database, UTC or floating
// (the viewer's zone).
struct Zone {
    std::shared_ptr<const ZoneRules> rules;
    bool utc = false;

    int64_t toLocal(int64_t instant) const { return utc ? instant : rules->toLocal(instant); }
    int64_t toInstant(int64_t local) const { return utc ? local : rules->toInstant(local); }
};

// The zones of one expansion, each worked out once: the changes of clocks over the window are
// found once per zone, not per time.
class Zones {
public:
    // `spend` counts the work of expanding the file's own zone descriptions, which may take at most
    // maxZoneStepsPerFile of it.
    Zones(const Window &window, Spend spend);
    Zones(const Zones &) = delete;
    Zones &operator=(const Zones &) = delete;

    // The file's descriptions too costly to expand, read by their names instead.
    int setAside() const { return setAside_; }
    // Whether the descriptions were expanded in full, within their share of the work.
    bool withinBudget() const { return zoneSteps_ <= maxZoneStepsPerFile; }

    const Window &window() const { return window_; }
    // Worked out when first needed: many files name every time's zone.
    const Zone &floating()
    {
        if (!floating_.rules)
            floating_.rules = ZoneRules::of(window_.zone, from_, to_);
        return floating_;
    }
    static Zone utc() { return Zone{nullptr, true}; }

    // The zone of a property's time: UTC, the zone its TZID names, else the calendar's floating one.
    Zone of(icalproperty *property, icalcomponent *calendar, const icaltimetype &t);
    // Floating times of a calendar that names its zone (X-WR-TIMEZONE, as calendar services
    // export) are that zone's times, as the program that wrote them means; otherwise the viewer's.
    Zone floatingIn(icalcomponent *calendar);
    // The calendar's own zone: the one it names, else the one its zone descriptions name, else UTC.
    Zone calendarZone(icalcomponent *calendar);

private:
    std::shared_ptr<const ZoneRules> namedZone(icalcomponent *calendar, const char *tzid);
    std::shared_ptr<const ZoneRules> lookUp(icalcomponent *calendar, const char *tzid);

    const Window &window_;
    int64_t from_;
    int64_t to_;
    Zone floating_;
    std::map<std::pair<void *, std::string>, std::shared_ptr<const ZoneRules>> named_;
    std::map<icalcomponent *, std::shared_ptr<const ZoneRules>> calendarZones_;
    Spend spend_;
    int64_t zoneSteps_ = 0;
    int setAside_ = 0;
};

// All-day dates are the viewer's days; times are read in their zone.
std::optional<double> toEpoch(const icaltimetype &t, const Zone &zone, const Window &window);

// The wall-clock time of an instant in a zone (its day, for a date).
icaltimetype wallTimeAt(double seconds, const Zone &zone, bool isDate);

}  // namespace vesk::ics
