/*
 * Turns a time zone, either a Qt zone or an iCalendar VTIMEZONE, into a sorted list of offset
 * changes over a span of UTC seconds, and answers offset and wall-to-UTC questions from that list.
 * For a VTIMEZONE, each STANDARD and DAYLIGHT observance is expanded with libical's recurrence
 * iterator, started near the span so that old rules are not walked from their start. Of the
 * changes before the span, only the latest is kept. offsetAt uses the stored list inside the span,
 * a second list around the asked instant outside it, and the fallback zone beyond what the
 * description covers. Wall-clock times are handled as int64 seconds read as if they were UTC.
 */
#include "Platform/linux/IcsZone.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <optional>

namespace vesk::ics {

namespace {

constexpr int64_t day = 86400;
// How far before a span a description's changes are looked for: real zones change at least once a
// year when they change at all, so the change in force at the span's start is within it.
constexpr int64_t lookBack = 400 * day;
// The changes one observance may yield for one span.
constexpr int maxOnsets = 1000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Shifting the year to start in March puts the leap day at its end. An era of 400 years holds
    // 146097 days, and 719468 moves the count from 0000-03-01 to 1970-01-01. Example: 1970-01-01
    // gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, with eras floored for days before 0000-03-01. Months count from
// March inside and are mapped back, so a January or February belongs to the next year.
void civilFromDays(int64_t z, int &year, int &month, int &dayOfMonth)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    dayOfMonth = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(int64_t(yoe) + era * 400 + (month <= 2));
}

// Only years 1 to 9999 pass; the day is checked against 31, not against the length of its month.
bool usable(const icaltimetype &t)
{
    return !icaltime_is_null_time(t) && t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1
           && t.day <= 31;
}

// A change applies from its own instant on. Example: with changes at 100 (0 to 3600) and 200 (3600
// to 0), instant 150 gives 3600 and 200 gives 0. Instant 50, before the first change, gives that
// change's before offset, 0. An empty list gives the fallback.
int offsetIn(const std::vector<ZoneRules::Transition> &list, int64_t instant, int fallback)
{
    const auto it = std::upper_bound(list.begin(), list.end(), instant,
                                     [](int64_t t, const ZoneRules::Transition &x) { return t < x.at; });
    if (it != list.begin())
        return std::prev(it)->after;
    return list.empty() ? fallback : list.front().before;
}

// The changes one STANDARD or DAYLIGHT observance makes up to `to`: those from `from` on and the
// latest before it.
void onsetsOf(icalcomponent *observance, int64_t from, int64_t to, std::vector<ZoneRules::Transition> &out)
{
    icalproperty *offsetTo = icalcomponent_get_first_property(observance, ICAL_TZOFFSETTO_PROPERTY);
    icalproperty *dtstart = icalcomponent_get_first_property(observance, ICAL_DTSTART_PROPERTY);
    if (!offsetTo || !dtstart)
        return;
    const int after = icalproperty_get_tzoffsetto(offsetTo);
    icalproperty *offsetFrom = icalcomponent_get_first_property(observance, ICAL_TZOFFSETFROM_PROPERTY);
    const int before = offsetFrom ? icalproperty_get_tzoffsetfrom(offsetFrom) : after;
    // An observance with an offset of more than 26 hours either way is ignored.
    if (std::abs(after) > 26 * 3600 || std::abs(before) > 26 * 3600)
        return;
    icaltimetype start = icalproperty_get_dtstart(dtstart);
    if (!usable(start))
        return;
    // The zone and the date flag are dropped so that the start reads as a floating wall time, both
    // for localSeconds and for the iterator.
    start.zone = nullptr;
    start.is_date = 0;
    std::optional<ZoneRules::Transition> latestBefore;
    // Changes after `to` are dropped. Those before `from` collapse into the latest of them, the
    // one the span begins under.
    auto add = [&](int64_t at) {
        if (at > to)
            return;
        if (at >= from)
            out.push_back({at, before, after});
        else if (!latestBefore || at > latestBefore->at)
            latestBefore = ZoneRules::Transition{at, before, after};
    };
    const int64_t first = localSeconds(start) - before;  // onsets are wall-clock times of the offset before them
    add(first);
    for (icalproperty *p = icalcomponent_get_first_property(observance, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(observance, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        const icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
        if (usable(t))
            add(icaltime_is_utc(t) ? localSeconds(t) : localSeconds(t) - before);
    }
    if (icalproperty *rrule = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        // A rule that changes the clocks more often than daily describes no real zone; expanding it
        // from centuries ago would never end.
        const bool sane = rule.freq != ICAL_NO_RECURRENCE && rule.freq != ICAL_SECONDLY_RECURRENCE
                          && rule.freq != ICAL_MINUTELY_RECURRENCE && rule.freq != ICAL_HOURLY_RECURRENCE && rule.interval > 0;
        if (sane) {
            int64_t until = std::numeric_limits<int64_t>::max();
            if (usable(rule.until)) {
                // An UNTIL date covers its whole day, up to 23:59:59. The rule's own UNTIL is then
                // cleared so that the bound set below takes its place.
                const int64_t local = localSeconds(rule.until) + (rule.until.is_date ? day - 1 : 0);
                until = icaltime_is_utc(rule.until) ? local : local - before;
                rule.until = icaltime_null_time();
            }
            const int64_t stop = std::min(to, until);
            // A rule without a count gets an UNTIL two days past the stop, in wall time, so that
            // the iterator ends near the span. A counted rule keeps its count instead.
            if (rule.count == 0)
                rule.until = localTime(stop + before + 2 * day);
            if (icalrecur_iterator *it = icalrecur_iterator_new(rule, start)) {
                // Begin near the span (or near the rule's end): the years before it are never walked.
                const int64_t from2 = std::min(from, until - lookBack);
                // A counted rule is not started late, because its count runs from DTSTART. Any
                // other rule starts at from2: the span's start, or one lookBack before the rule's
                // end, whichever is earlier, so the change in force when the span begins is still
                // found. The comparison with `first` leaves a rule alone when from2 is within two
                // days of its first onset.
                if (rule.count == 0 && from2 > first + 2 * day)
                    icalrecur_iterator_set_start(it, localTime(from2 + before));
                int steps = 0;
                // maxOnsets caps the walk for one observance, even for a rule whose frequency
                // passed the check.
                for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && ++steps <= maxOnsets;
                     t = icalrecur_iterator_next(it)) {
                    const int64_t at = localSeconds(t) - before;
                    if (at > stop)
                        break;
                    add(at);
                }
                icalrecur_iterator_free(it);
            }
        }
    }
    // The change in force at `from` goes in last; computed() sorts the list.
    if (latestBefore)
        out.push_back(*latestBefore);
}

// The latest change a description makes, as a wall-clock time read as UTC (a day either way is
// all it decides); the largest number when a rule of it goes on (or ends by a count).
int64_t lastChange(icalcomponent *vtimezone)
{
    int64_t last = std::numeric_limits<int64_t>::min();
    for (icalcomponent *c = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const auto kind = icalcomponent_isa(c);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT)
            continue;
        if (icalproperty *start = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY)) {
            if (const icaltimetype t = icalproperty_get_dtstart(start); usable(t))
                last = std::max(last, localSeconds(t) + day);
        }
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            const icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
            if (usable(t))
                last = std::max(last, localSeconds(t) + day);
        }
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            if (!usable(rule.until))
                return std::numeric_limits<int64_t>::max();
            last = std::max(last, localSeconds(rule.until) + day);
        }
    }
    return last;
}

}  // namespace

// Wall time counted as if it were UTC. A date counts from its midnight, and a leap second 60 is
// read as 59.
int64_t localSeconds(const icaltimetype &t)
{
    const int64_t days = daysFromCivil(t.year, unsigned(t.month), unsigned(t.day));
    return days * day + (t.is_date ? 0 : int64_t(t.hour) * 3600 + t.minute * 60 + std::min(t.second, 59));
}

icaltimetype localTime(int64_t seconds, bool isDate)
{
    // Division truncates toward zero, so negative seconds are floored by hand. Example: -1 gives
    // days -1 and rest 86399, which is 1969-12-31 23:59:59.
    int64_t days = seconds / day;
    int64_t rest = seconds % day;
    if (rest < 0) {
        rest += day;
        --days;
    }
    icaltimetype t = icaltime_null_time();
    civilFromDays(days, t.year, t.month, t.day);
    t.is_date = isDate ? 1 : 0;
    if (!isDate) {
        t.hour = int(rest / 3600);
        t.minute = int(rest / 60 % 60);
        t.second = int(rest % 60);
    }
    return t;
}

std::shared_ptr<const ZoneRules> ZoneRules::of(const QTimeZone &zone, int64_t from, int64_t to)
{
    std::shared_ptr<ZoneRules> rules(new ZoneRules);
    rules->qt_ = zone;
    rules->from_ = from;
    rules->to_ = to;
    rules->transitions_ = rules->computed(from, to);
    // fixed_ is offsetIn's answer when the zone makes no change in the span.
    rules->fixed_ = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
    return rules;
}

std::shared_ptr<const ZoneRules> ZoneRules::of(icalcomponent *vtimezone, int64_t from, int64_t to, const QTimeZone &outside)
{
    if (!vtimezone)
        return nullptr;
    std::shared_ptr<ZoneRules> rules(new ZoneRules);
    rules->vtimezone_ = vtimezone;
    rules->from_ = from;
    rules->to_ = to;
    // Before the first change it knows, a zone keeps the offset its earliest observance changes from.
    std::optional<std::pair<int64_t, int>> earliest;
    for (icalcomponent *c = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const auto kind = icalcomponent_isa(c);
        icalproperty *start = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
        icalproperty *offsetTo = icalcomponent_get_first_property(c, ICAL_TZOFFSETTO_PROPERTY);
        if ((kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) || !start || !offsetTo)
            continue;
        const icaltimetype t = icalproperty_get_dtstart(start);
        if (!usable(t))
            continue;
        icalproperty *offsetFrom = icalcomponent_get_first_property(c, ICAL_TZOFFSETFROM_PROPERTY);
        const int before = offsetFrom ? icalproperty_get_tzoffsetfrom(offsetFrom) : icalproperty_get_tzoffsetto(offsetTo);
        if (!earliest || localSeconds(t) < earliest->first)
            earliest = std::pair(localSeconds(t), before);
    }
    if (!earliest)
        return nullptr;
    rules->fixed_ = earliest->second;
    // With a valid fallback zone, offsetAt answers from that zone for instants before the first
    // described change or after the last one.
    if (outside.isValid()) {
        rules->outside_ = outside;
        // The earliest start, read as UTC, minus its before offset: the first change as an
        // instant.
        rules->describedFrom_ = earliest->first - earliest->second;
        rules->describedTo_ = lastChange(vtimezone);
    }
    rules->transitions_ = rules->computed(from, to);
    return rules;
}

std::vector<ZoneRules::Transition> ZoneRules::computed(int64_t from, int64_t to) const
{
    std::vector<Transition> list;
    if (vtimezone_) {
        for (icalcomponent *c = icalcomponent_get_first_component(vtimezone_, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(vtimezone_, ICAL_ANY_COMPONENT)) {
            const auto kind = icalcomponent_isa(c);
            if (kind == ICAL_XSTANDARD_COMPONENT || kind == ICAL_XDAYLIGHT_COMPONENT)
                onsetsOf(c, from - lookBack, to, list);
        }
        // Sorted once every observance has added its changes, since each observance adds them in
        // its own order.
        std::sort(list.begin(), list.end(), [](const Transition &a, const Transition &b) { return a.at < b.at; });
        // Of the changes before the span, only the latest is in force in it.
        const auto firstInside = std::lower_bound(list.begin(), list.end(), from - lookBack,
                                                  [](const Transition &x, int64_t t) { return x.at < t; });
        // Example: with changes at T-5 and T-3 before the start T, and others after it, T-5 is
        // erased and T-3 is kept as the offset in force at T.
        if (firstInside - list.begin() > 1)
            list.erase(list.begin(), firstInside - 1);
        return list;
    }
    if (!qt_.isValid())
        return list;
    // A Qt transition gives only the offset after it. The before offset is carried over from the
    // previous transition, starting with the offset at `from`.
    int previous = qt_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
    for (const auto &change : qt_.transitions(QDateTime::fromSecsSinceEpoch(from, Qt::UTC), QDateTime::fromSecsSinceEpoch(to, Qt::UTC))) {
        const int64_t at = change.atUtc.toSecsSinceEpoch();
        list.push_back({at, previous, change.offsetFromUtc});
        previous = change.offsetFromUtc;
    }
    return list;
}

int ZoneRules::offsetAt(int64_t instant) const
{
    // Outside what the description covers, the fallback zone decides before any list is looked at.
    if (instant < describedFrom_ || instant > describedTo_)
        return outside_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC));
    if (instant >= from_ && instant <= to_)
        return offsetIn(transitions_, instant, fixed_);
    if (!vtimezone_)
        return qt_.isValid() ? qt_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC)) : 0;
    // Elsewhere the changes of the months around it, kept for the next look (a rule walked from
    // years ago asks about one time after another).
    if (instant < aside_.from || instant > aside_.to)
        aside_ = {instant - 200 * day, instant + 200 * day, computed(instant - 200 * day, instant + 200 * day)};
    return offsetIn(aside_.transitions, instant, fixed_);
}

// Tries the offsets in force a day before and a day after the wall time and keeps one that holds
// at the instant it gives, the earlier if both hold; in a gap it uses the offset from before.
// Example: clocks go back from 3600 to 0 at 01:00 UTC, so wall 01:30 gives 00:30 UTC at 3600 and
// 01:30 UTC at 0; both hold, and 00:30 wins. Clocks go forward from 0 to 3600 at 01:00 UTC:
// neither candidate holds, so the answer is 01:30 UTC.
int64_t ZoneRules::toInstant(int64_t local) const
{
    const int before = offsetAt(local - day);
    const int after = offsetAt(local + day);
    std::optional<int64_t> best;
    for (const int offset : {before, after}) {
        const int64_t instant = local - offset;
        if (offsetAt(instant) == offset && (!best || instant < *best))
            best = instant;
    }
    return best ? *best : local - before;
}

}  // namespace vesk::ics
