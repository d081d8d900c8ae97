#include "Platform/linux/Calendar/IcsRuleParts.h"
#include "Platform/linux/Calendar/IcsSeries.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <numeric>

// The rules whose occurrences lie a whole number of steps from the start: those without filters
// that step by a fixed time or number of days, and the sub-daily ones with filters.

namespace vesk::ics {

// A rule without filters that steps by a fixed time (seconds to hours) or a fixed number of days
// (days and weeks), in wall-clock time: its occurrence number k is computed, not walked to, so
// that an event begun decades ago or counted in tens of thousands reaches today at once. Like
// every time of the event, an occurrence whose wall-clock time a change of clocks skips is the
// time after the gap, one that occurs twice its first occurrence.
void expandEvenly(Series &series, const icalrecurrencetype &rule, std::optional<double> until)
{
    Collector &c = series.collector();
    const EventReader &event = series.event();
    const icaltimetype &start = event.startTime();
    const Zone &zone = event.zone();
    const Window &window = event.window();
    const bool byTime = isSubDaily(rule);
    const int64_t unit = rule.freq == ICAL_SECONDLY_RECURRENCE ? 1 : rule.freq == ICAL_MINUTELY_RECURRENCE ? 60 : 3600;
    const int64_t dayStep = int64_t(rule.interval) * (rule.freq == ICAL_WEEKLY_RECURRENCE ? 7 : 1);
    const int64_t step = byTime ? unit * rule.interval : dayStep * 86400;
    const int64_t firstLocal = localSeconds(start);
    auto at = [&](int64_t k) -> std::optional<Occurrence> {
        if (k < 0 || (rule.count > 0 && k >= rule.count))
            return std::nullopt;
        if (double(k) * double(step) > 3e11)  // past the year 9999
            return std::nullopt;
        const int64_t local = firstLocal + k * step;
        const std::optional<Occurrence> o = event.occurrenceAtLocal(local);
        if (o && until && o->start > *until)
            return std::nullopt;
        return o;
    };
    const double longest = event.longestSpan();
    // The first occurrence that reaches past `t`: estimated from the wall clock, then moved by
    // the few steps a change of clocks or a long all-day span can put it off.
    auto firstReaching = [&](double t) -> int64_t {
        const double estimate = std::floor(double(zone.toLocal(int64_t(std::floor(t - longest))) - firstLocal) / double(step));
        int64_t k = estimate <= 0 ? 0 : estimate >= 9e15 ? int64_t(9e15) : int64_t(estimate);
        for (int i = 0; i < 8 && k > 0; ++i) {
            const auto before = at(k - 1);
            if (!before || !reaches(*before, t))
                break;
            --k;
        }
        for (int i = 0; i < 8; ++i) {
            const auto o = at(k);
            if (!o || reaches(*o, t))
                break;
            ++k;
        }
        return k;
    };

    // Each day's first occurrence: one look per day, however many the rule has on it.
    const auto &days = c.days();
    int64_t k = -1;
    for (int j = 0; j < c.dayCount() && c.spend();) {
        int64_t next = std::max(k + 1, firstReaching(days[size_t(j)]));
        auto o = at(next);
        // An excluded or moved occurrence leaves the day to the next one.
        while (o && o->start < window.to && series.isSkipped(o->start) && c.spend())
            o = at(++next);
        if (!o || o->start >= window.to)
            break;
        k = next;
        {
            const Series::DaysOnly daysOnly(series);  // today's are offered below, in order
            series.offer(*o, false);
        }
        j = std::max(j + 1, c.dayOf(o->start) + 1);
    }
    // Today's, in order, from the first that has not ended.
    if (c.agendaFrom() >= window.dayEnd)
        return;
    for (int64_t i = firstReaching(c.agendaFrom()); !series.isTodayFull() && c.spend(); ++i) {
        const auto o = at(i);
        if (!o || o->start >= window.dayEnd)
            break;
        series.offer(*o, false);
    }
}

// A sub-daily rule with filters, built here a day at a time: on each day its date filters keep,
// the times its hour, minute and second parts allow (each part at or above the rule's step
// filters, any below it is the start's unless given) that fall on a step of the rule from the
// start, in wall-clock time like the rules without filters. Without a count it is taken up
// near the window, and of a day outside today only the first occurrence and those that reach
// into the next day are made; with one it is counted from the start, at most 20,000 steps.
void expandSubDaily(Series &series, const icalrecurrencetype &rule)
{
    Collector &c = series.collector();
    const EventReader &event = series.event();
    const icaltimetype &start = event.startTime();
    const Zone &zone = event.zone();
    const Window &window = event.window();
    std::optional<double> until;
    if (!ical().time_is_null_time(rule.until) && !(until = event.untilOf(rule.until)))
        return;
    const Expansion x = expansionOf(rule, start);
    const int64_t unit = rule.freq == ICAL_SECONDLY_RECURRENCE ? 1 : rule.freq == ICAL_MINUTELY_RECURRENCE ? 60 : 3600;
    auto partOf = [](const short *values, int size, int limit, bool every, int fallback) {
        std::vector<int> list;
        for (int v : listOf(values, size)) {
            if (v >= 0 && v < limit)
                list.push_back(v);
        }
        if (!list.empty() || values[0] != ICAL_RECURRENCE_ARRAY_MAX)
            return list;
        if (!every)
            return std::vector<int>{fallback};
        list.resize(size_t(limit));
        std::iota(list.begin(), list.end(), 0);
        return list;
    };
    std::vector<int> times;  // seconds into a day, sorted
    for (int h : partOf(rule.by_hour, ICAL_BY_HOUR_SIZE, 24, true, start.hour))
        for (int m : partOf(rule.by_minute, ICAL_BY_MINUTE_SIZE, 60, unit <= 60, start.minute))
            for (int sec : partOf(rule.by_second, ICAL_BY_SECOND_SIZE, 60, unit == 1, start.second))
                times.push_back(h * 3600 + m * 60 + sec);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.empty())
        return;
    const int64_t firstLocal = localSeconds(start);
    const int64_t step = unit * rule.interval;
    auto onStep = [&](int64_t local) { return local >= firstLocal && (local - local % unit - (firstLocal - firstLocal % unit)) % step == 0; };
    auto dayOf = [](int64_t local) { return local >= 0 ? local / 86400 : (local - 86399) / 86400; };
    const int64_t firstDay = dayOf(firstLocal);
    const int64_t lastDay = dayOf(zone.toLocal(int64_t(window.to))) + 1;
    RuleCounter counter(rule.count, start);
    int steps = 0;
    // Offers the occurrence at a local time; false once the rule has ended or passed the window.
    auto take = [&](int64_t local) {
        if (++steps > maxRuleSteps) {
            ++c.records().unreachedRules;
            return false;
        }
        return c.spend() && series.offerRuleTime(localTime(local), counter, until);
    };
    if (rule.count > 0) {
        for (int64_t day = firstDay; day <= lastDay && c.spend(); ++day) {
            if (!dayMatches(QDate(1970, 1, 1).addDays(day), x))
                continue;
            for (int t : times) {
                if (!c.spend() || (onStep(day * 86400 + t) && !take(day * 86400 + t)))
                    return;
            }
        }
        return;
    }
    // The first occurrence that reaches past `t` and is not excluded or moved.
    const int64_t longest = int64_t(std::ceil(event.longestSpan()));
    auto firstReaching = [&](double t) -> std::optional<std::pair<int64_t, Occurrence>> {
        const int64_t from = std::max(firstLocal, zone.toLocal(int64_t(std::floor(t))) - longest - 3600);
        for (int64_t day = dayOf(from); day <= lastDay && c.spend(); ++day) {
            if (!dayMatches(QDate(1970, 1, 1).addDays(day), x))
                continue;
            const int64_t midnight = day * 86400;
            for (auto time = std::lower_bound(times.begin(), times.end(), from - midnight); time != times.end() && c.spend(); ++time) {
                const auto o = onStep(midnight + *time) ? event.occurrenceAt(localTime(midnight + *time)) : std::nullopt;
                if (o && reaches(*o, t) && !series.isSkipped(o->start))
                    return std::pair(midnight + *time, *o);
            }
        }
        return std::nullopt;
    };
    // Each day of the window: the first occurrence that reaches into it (today's are offered
    // below, in order).
    const auto &days = c.days();
    std::optional<std::pair<int64_t, Occurrence>> found;
    {
        const Series::DaysOnly daysOnly(series);
        for (int d = 0; d < c.dayCount(); ++d) {
            if (found && reaches(found->second, days[size_t(d)]))
                continue;  // the one found for an earlier day is the first that reaches this one too
            found = firstReaching(days[size_t(d)]);
            if (!found || !take(found->first))
                break;
        }
    }
    // Today's, in order, from the first that may not have ended.
    const int64_t todayTo = zone.toLocal(int64_t(window.dayEnd)) + 3600;
    for (int64_t local = std::max(firstLocal, zone.toLocal(int64_t(c.agendaFrom())) - longest - 3600);
         local < todayTo && !series.isTodayFull() && c.spend();) {
        const int64_t day = dayOf(local);
        const int64_t midnight = day * 86400;
        if (dayMatches(QDate(1970, 1, 1).addDays(day), x)) {
            for (auto t = std::lower_bound(times.begin(), times.end(), local - midnight); t != times.end() && !series.isTodayFull(); ++t) {
                if (midnight + *t >= todayTo)
                    return;
                if (onStep(midnight + *t) && !take(midnight + *t))
                    return;
            }
        }
        local = midnight + 86400;
    }
}

}  // namespace vesk::ics
