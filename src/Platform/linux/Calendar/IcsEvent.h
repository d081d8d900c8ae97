#pragma once

// One event of a parsed file as its expansion reads it: its start, its length, its zone, the dates
// it adds and excludes, and its rules. Used by the files that expand a parsed file, on the thread
// that expands it.

#include "Platform/linux/Calendar/IcsLibrary.h"
#include "Platform/linux/Calendar/IcsTimes.h"

#include <QDate>

#include <algorithm>

#include <optional>
#include <vector>

namespace vesk::ics {

struct Occurrence {
    double start;
    double end;
};

// Whether an occurrence reaches past `t` in the sense of `overlaps`: it ends after `t`, or it is an
// instant at or after `t`.
inline bool reaches(const Occurrence &o, double t)
{
    const double end = o.end > o.start ? o.end : o.start;
    return end > t || (end == o.start && o.start >= t);
}

class EventReader {
public:
    EventReader(icalcomponent *event, icalcomponent *calendar, Zones &zones)
        : event_(event), calendar_(calendar), zones_(zones), window_(zones.window())
    {
    }

    // False when the event has no usable start.
    bool read();

    icalcomponent *component() const { return event_; }
    const Window &window() const { return window_; }
    double start() const { return startEpoch_; }
    const icaltimetype &startTime() const { return start_; }
    const Zone &zone() const { return zone_; }
    bool isAllDay() const { return allDay_; }

    std::optional<Occurrence> occurrenceAt(const icaltimetype &t) const
    {
        const auto start = toEpoch(t, zone_, window_);
        if (!start)
            return std::nullopt;
        return occurrenceFrom(*start, t);
    }
    // The occurrence at a wall-clock time of the event's zone (in local seconds).
    std::optional<Occurrence> occurrenceAtLocal(int64_t local) const;
    // The occurrence an RDATE adds: at its time, or over its period.
    std::optional<Occurrence> addedOccurrence(icalproperty *rdate) const;

    // The event's rules: those libical read, and those it dropped only for a COUNT that is not a
    // positive number beside an UNTIL (as some exporters write them), read without the COUNT.
    std::vector<icalrecurrencetype> rules(int &ignoredCounts) const;
    // The latest start a rule's UNTIL allows.
    std::optional<double> untilOf(const icaltimetype &until) const;
    // At least as long as any occurrence lasts.
    double longestSpan() const
    {
        return std::max(0.0, length_) + (endDays_ ? *endDays_ * 86400.0 : 0.0) + std::max(0, nominalDays_) * 90000.0;
    }
    // A wall-clock time of the event's zone before which no occurrence reaches the window, with a
    // margin for changes of clocks.
    int64_t localBeforeWindow() const { return zone_.toLocal(int64_t(window_.from - longestSpan())) - 2 * 86400; }
    // An excluded date takes out the occurrences on that day of the event's zone.
    bool isExcluded(double start) const;

private:
    std::optional<Occurrence> occurrenceFrom(double start, const icaltimetype &t, bool sameZone = true) const;
    void readExclusions();

    icalcomponent *event_;
    icalcomponent *calendar_;
    Zones &zones_;
    const Window &window_;
    icaltimetype start_ = ical().time_null_time();
    double startEpoch_ = 0;
    Zone zone_;
    bool allDay_ = false;
    double length_ = 0;
    int nominalDays_ = 0;
    std::optional<int> endDays_;
    std::vector<double> excluded_;
    std::vector<QDate> excludedDays_;
};

}  // namespace vesk::ics
