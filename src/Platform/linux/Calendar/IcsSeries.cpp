#include "Platform/linux/Calendar/IcsSeries.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include "Platform/linux/Calendar/IcsRuleParts.h"

namespace vesk::ics {

void Series::expand()
{
    Collector &c = collector_;
    // The start is always the first occurrence, whether the rule yields it or not.
    if (const auto o = event_.occurrenceAt(event_.startTime()))
        offer(*o, true);
    icalcomponent *component = event_.component();
    for (icalproperty *p = ical().component_get_first_property(component, ICAL_RDATE_PROPERTY); p;
         p = ical().component_get_next_property(component, ICAL_RDATE_PROPERTY)) {
        if (!c.spend())
            return;
        if (const auto o = event_.addedOccurrence(p))
            offer(*o, true);
    }
    // The recurrence set is the union of every rule's occurrences (RFC 5545 3.8.5.3).
    for (const icalrecurrencetype &rule : event_.rules(c.records().ignoredCounts)) {
        if (c.isSpent())
            return;
        expandRule(rule);
    }
}

void Series::expandRule(icalrecurrencetype rule)
{
    if (rule.freq == ICAL_NO_RECURRENCE || impossibleRule(rule) || rule.interval <= 0)
        return;
    const bool allDay = event_.isAllDay();
    if (isSubDaily(rule) && hasByParts(rule) && !allDay && subDailyParts(rule)) {
        expandSubDaily(*this, rule);
        return;
    }
    if (isSubDaily(rule) && (hasByParts(rule) || allDay)) {
        // libical walks such a rule one second (or minute) at a time, testing each against its
        // filters: a filter that matches once in years keeps it busy for seconds per call.
        ++collector_.records().refusedRules;
        return;
    }
    std::optional<double> until;
    if (!ical().time_is_null_time(rule.until)) {
        until = event_.untilOf(rule.until);
        if (!until)
            return;
        rule.until = ical().time_null_time();  // compared here as an instant, never by libical
    }
    if (rule.freq == ICAL_YEARLY_RECURRENCE && rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX)
        expandWeekNumbers(*this, rule, until);
    else if (rule.freq == ICAL_WEEKLY_RECURRENCE && hasByParts(rule) && weeklyParts(rule))
        expandWeeks(*this, rule, until);
    else if (!hasByParts(rule) && rule.freq <= ICAL_WEEKLY_RECURRENCE)
        expandEvenly(*this, rule, until);
    else
        expandWalked(*this, rule, until);
}

void Series::offer(Occurrence o, bool single)
{
    if ((!single && o.start == event_.start()) || isSkipped(o.start))
        return;
    Record r{proto_, eventIndex_, order_++};
    if (const FutureChange *change = changeAt(o.start)) {
        // The same move of the wall clock as the changed occurrence made.
        const Zone &zone = event_.zone();
        const int64_t shift = zone.toLocal(int64_t(change->start)) - zone.toLocal(int64_t(change->from));
        o.start = double(zone.toInstant(zone.toLocal(int64_t(o.start)) + shift));
        o.end = o.start + change->length;
        r.event.title = change->title;
    }
    r.event.start = o.start;
    r.event.end = o.end;
    collector_.offerFirst(r);
    if (todayFull_ || !collector_.isToday(r.event))
        return;
    if (todayKept_ >= maxOccurrences || !collector_.offerToday(r)) {
        if (todayKept_ >= maxOccurrences)
            collector_.drop(o.start);
        todayFull_ = true;
        return;
    }
    ++todayKept_;
}

bool Series::offerRuleTime(const icaltimetype &t, RuleCounter &counter, const std::optional<double> &until)
{
    if (!counter.take(t))
        return false;
    const auto o = event_.occurrenceAt(t);
    if (!o)
        return true;
    if (o->start >= event_.window().to || (until && o->start > *until))
        return false;
    offer(*o, false);
    return true;
}

const FutureChange *Series::changeAt(double start) const
{
    const FutureChange *latest = nullptr;
    for (const auto &change : changes_) {
        if (change.from <= start && (!latest || change.from > latest->from))
            latest = &change;
    }
    return latest;
}

}  // namespace vesk::ics
