#pragma once

// The zones of an iCalendar file's times: how a wall-clock time in a zone becomes an instant and
// back (RFC 5545 3.3.5), for a zone of the time-zone database or one a file describes in a VTIMEZONE.
// Used while a file is expanded, on whatever thread expands it: nothing here is shared between
// expansions.

#include <libical/ical.h>

#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::ics {

// Counts `steps` of a file's work; false once the file's budget is spent.
using Spend = std::function<bool(int64_t steps)>;

// Observances past which a description is not expanded: real zones have two, a zone's whole
// history some dozens.
constexpr int maxObservances = 200;
// The rule steps one file's zone descriptions may take together (part of the file's own budget):
// real zones take a few for each span of years asked about, and libical's steps (tens of
// microseconds each) are slow enough that a file could otherwise spend seconds on its zones alone.
constexpr int64_t maxZoneStepsPerFile = 4000;

// A rule that can never produce a day (every 30 February) makes libical search for centuries.
bool impossibleRule(const icalrecurrencetype &rule);

// Seconds since 1970 of a wall-clock time read as if it were UTC ("local seconds"), and back.
int64_t localSeconds(const icaltimetype &t);
icaltimetype localTime(int64_t seconds, bool isDate = false);

// A zone's offsets from UTC. The changes of clocks over a span of instants are found once; an
// instant outside it is looked up on its own.
class ZoneRules {
public:
    static std::shared_ptr<const ZoneRules> of(const QTimeZone &zone, int64_t from, int64_t to);
    // Nothing when the description has no usable observance, has more than maxObservances, or its
    // expansion spent the budget. Once the budget is spent, times outside the span take the
    // offsets at its edges. Observances that repeat more often than daily, or on a day
    // that never comes, are taken at their start only (real zones change a few times a year), and
    // only the years around an instant are ever expanded. Every step is counted with `spend`, later
    // looks outside the span too.
    // `outside`, when valid, holds before the description's first change and after its last.
    static std::shared_ptr<const ZoneRules> of(icalcomponent *vtimezone, int64_t from, int64_t to, Spend spend = {},
                                               const QTimeZone &outside = QTimeZone());
    static bool isTooLarge(icalcomponent *vtimezone);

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
    // One STANDARD or DAYLIGHT component, read once.
    struct Observance {
        int before = 0;  // the offsets it changes from and to
        int after = 0;
        icaltimetype start{};             // its DTSTART, a wall-clock time of `before`
        std::vector<int64_t> dates;       // the instants of its RDATEs
        std::optional<icalrecurrencetype> rule;
        int64_t until = std::numeric_limits<int64_t>::max();  // its rule's last instant, when known
        // A counted rule is walked once, as far as times are asked about, to find where it ends:
        // the occurrences taken so far and the wall-clock time of the last of them.
        int64_t taken = 0;
        int64_t lastTaken = std::numeric_limits<int64_t>::min();
        int64_t walkedTo = std::numeric_limits<int64_t>::min();
        int64_t countSteps = 0;
        bool countKnown = true;
    };

    ZoneRules() = default;
    std::vector<Transition> computed(int64_t from, int64_t to) const;
    void onsetsOf(Observance &o, int64_t from, int64_t to, std::vector<Transition> &out) const;
    void walkCount(Observance &o, int64_t to) const;
    bool spend(int64_t steps) const;
    // The changes that cover [from, to] in one list; nothing for a database zone outside the span.
    const std::vector<Transition> *covering(int64_t from, int64_t to) const;

    QTimeZone qt_;
    icalcomponent *vtimezone_ = nullptr;
    int64_t from_ = 0;
    int64_t to_ = 0;
    std::vector<Transition> transitions_;  // over [from_, to_], and the last change before it
    int fixed_ = 0;                        // the offset when no change is known at all
    // A description's observances, its counted rules' walks advanced as times are asked about
    // (the rules are used by one expansion, on one thread).
    mutable std::vector<Observance> observances_;
    Spend spend_;
    mutable bool spent_ = false;
    // The instants a description's changes span, and the zone that holds outside them.
    int64_t describedFrom_ = std::numeric_limits<int64_t>::min();
    int64_t describedTo_ = std::numeric_limits<int64_t>::max();
    QTimeZone outside_;
    // The changes around the latest time asked about outside the span (a description's only). Each
    // look elsewhere spans twice as many days as the last, so that a rule walked from years ago
    // costs a few expansions, not one every year.
    struct Aside {
        int64_t from = 1;
        int64_t to = 0;
        int64_t reach = 0;  // how far it looked on either side of the time asked about
        std::vector<Transition> transitions;
    };
    mutable Aside aside_;
};

}  // namespace vesk::ics
