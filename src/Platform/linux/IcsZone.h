#pragma once

// The zones of an iCalendar file's times: how a wall-clock time in a zone becomes an instant and
// back (RFC 5545 3.3.5), for a zone of the time-zone database or one a file describes in a VTIMEZONE.
// Used while a file is expanded, on whatever thread expands it: nothing here is shared between
// expansions.

#include <libical/ical.h>

#include <QTimeZone>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace vesk::ics {

// Seconds since 1970 of a wall-clock time read as if it were UTC ("local seconds"), and back.
int64_t localSeconds(const icaltimetype &t);
icaltimetype localTime(int64_t seconds, bool isDate = false);

// A zone's offsets from UTC. The changes of clocks over a span of instants are found once; an
// instant outside it is looked up on its own.
class ZoneRules {
public:
    static std::shared_ptr<const ZoneRules> of(const QTimeZone &zone, int64_t from, int64_t to);
    // Nothing when the description has no usable observance. Observances that repeat more often
    // than daily are taken at their start only (real zones change a few times a year), and only
    // the years around an instant are ever expanded.
    // `outside`, when valid, holds before the description's first change and after its last.
    static std::shared_ptr<const ZoneRules> of(icalcomponent *vtimezone, int64_t from, int64_t to,
                                               const QTimeZone &outside = QTimeZone());

    int offsetAt(int64_t instant) const;
    int64_t toLocal(int64_t instant) const { return instant + offsetAt(instant); }
    // The instant of a wall-clock time: one skipped by a change of clocks means the time as far
    // after the gap (it is read with the offset in force before it), one that occurs twice its
    // first occurrence.
    int64_t toInstant(int64_t local) const;

    struct Transition {
        int64_t at;  // the instant of the change
        int before;  // the offsets from UTC before and after it, in seconds
        int after;
    };

private:
    ZoneRules() = default;
    std::vector<Transition> computed(int64_t from, int64_t to) const;

    QTimeZone qt_;
    icalcomponent *vtimezone_ = nullptr;
    int64_t from_ = 0;
    int64_t to_ = 0;
    std::vector<Transition> transitions_;  // over [from_, to_], and the last change before it
    int fixed_ = 0;                        // the offset when no change is known at all
    // The instants a description's changes span, and the zone that holds outside them.
    int64_t describedFrom_ = std::numeric_limits<int64_t>::min();
    int64_t describedTo_ = std::numeric_limits<int64_t>::max();
    QTimeZone outside_;
    // The changes around the latest time asked about outside the span (a description's only: the
    // rules are used by one expansion, on one thread).
    struct Aside {
        int64_t from = 1;
        int64_t to = 0;
        std::vector<Transition> transitions;
    };
    mutable Aside aside_;
};

}  // namespace vesk::ics
