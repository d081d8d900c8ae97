#include "Platform/linux/Calendar/IcsRuleParts.h"
#include "Platform/linux/Calendar/IcsSeries.h"

#include <QDateTime>

#include <algorithm>

// The rules built a period at a time from the days their BY parts pick: weekly rules with filters,
// a week at a time, and yearly rules by week numbers, a year at a time.

namespace vesk::ics {

namespace {

// The periods of a rule built here, from period `first` (occurrences counted before it:
// `taken`) until the window or the rule ends. `period(p)`: the first day of period p and the
// days it holds (an invalid day past the year 9998).
template <typename Period>
void walkPeriods(Series &series, const icalrecurrencetype &rule, std::optional<double> until, const Expansion &x, int64_t first,
                 int64_t taken, Period period)
{
    Collector &c = series.collector();
    const EventReader &event = series.event();
    const icaltimetype &start = event.startTime();
    const int64_t firstLocal = localSeconds(start);
    const int64_t lastLocal = event.zone().toLocal(int64_t(event.window().to)) + 2 * 86400;
    RuleCounter counter(rule.count, start, taken);
    int steps = 0;
    for (int64_t p = first;; ++p) {
        const auto [begin, days] = period(p);
        if (!begin.isValid() || begin.year() > 9998 || !c.spend())
            return;
        if (QDate(1970, 1, 1).daysTo(begin) * 86400 > lastLocal)
            return;
        for (int64_t local : periodSet(days, x, start.is_date)) {
            if (local < firstLocal)
                continue;
            if (++steps > maxRuleSteps) {
                ++c.records().unreachedRules;
                return;
            }
            if (!c.spend() || !series.offerRuleTime(localTime(local, start.is_date), counter, until))
                return;
        }
    }
}

// The number of periods of `length` seconds from `firstLocal` that end before the window
// (less a margin for long occurrences and changes of clocks).
int64_t periodsBeforeWindow(const EventReader &event, int64_t firstLocal, int64_t length)
{
    const int64_t before = event.localBeforeWindow() - firstLocal;
    return before > 0 ? before / length : 0;
}

}  // namespace

// A weekly rule with filters, which libical starts in the wrong week when the start is not an
// occurrence and a later weekday of the start's week is: weeks begin on WKST, the start's week
// is the first, and every INTERVAL-th week after it has the rule's weekdays at its times.
void expandWeeks(Series &series, const icalrecurrencetype &rule, std::optional<double> until)
{
    const icaltimetype &start = series.event().startTime();
    Expansion x = expansionOf(rule, start);
    const QDate startDay(start.year, start.month, start.day);
    if (x.weekdays.empty())
        x.weekdays.push_back(startDay.dayOfWeek());
    const QDate firstWeek = weekOf(startDay, weekStartOf(rule));
    const int64_t step = int64_t(rule.interval) * 7;
    auto week = [](QDate begin) {
        std::vector<QDate> days;
        for (int i = 0; i < 7; ++i)
            days.push_back(begin.addDays(i));
        return days;
    };
    auto period = [&](int64_t p) {
        const QDate begin = firstWeek.addDays(p * step);
        return std::pair(begin, week(begin));
    };
    // Whole weeks before the window are skipped, and counted when the rule has a count; a
    // month filter makes weeks differ, and those are walked from the first.
    int64_t first = periodsBeforeWindow(series.event(), localSeconds(start), step * 86400);
    int64_t taken = 0;
    if (rule.count > 0 && (!x.months.empty() || first < 2)) {
        first = 0;
    } else if (rule.count > 0) {
        const int64_t firstLocal = localSeconds(start);
        const auto week0 = periodSet(week(firstWeek), x, start.is_date);
        const int64_t inFirst = std::count_if(week0.begin(), week0.end(), [&](int64_t l) { return l >= firstLocal; });
        const bool startIsOne = std::find(week0.begin(), week0.end(), firstLocal) != week0.end();
        taken = inFirst + (first - 1) * int64_t(periodSet(week(firstWeek.addDays(step)), x, start.is_date).size()) + (startIsOne ? 0 : 1);
        if (taken >= rule.count)
            return;
    }
    walkPeriods(series, rule, until, x, first, taken, period);
}

// A yearly rule by week numbers, which libical places wrongly around the turn of the year.
// Week 1 is the first week, begun on WKST, with at least four days of the year.
void expandWeekNumbers(Series &series, const icalrecurrencetype &rule, std::optional<double> until)
{
    const EventReader &event = series.event();
    const icaltimetype &start = event.startTime();
    const Expansion x = expansionOf(rule, start);
    const int weekStart = weekStartOf(rule);
    const std::vector<int> weeks = listOf(rule.by_week_no, ICAL_BY_WEEKNO_SIZE);
    // Each year's days: those of the weeks it names.
    auto period = [&](int64_t p) -> std::pair<QDate, std::vector<QDate>> {
        const int64_t year = start.year + p * rule.interval;
        if (year > 9998)
            return {QDate(), {}};
        const QDate week1 = firstWeekOf(int(year), weekStart);
        const int weeksInYear = int(week1.daysTo(firstWeekOf(int(year) + 1, weekStart)) / 7);
        std::vector<QDate> days;
        for (int w : weeks) {
            const int week = w > 0 ? w : weeksInYear + 1 + w;
            for (int i = 0; week >= 1 && week <= weeksInYear && i < 7; ++i)
                days.push_back(week1.addDays(int64_t(week - 1) * 7 + i));
        }
        return {week1, days};
    };
    int64_t first = 0;
    if (rule.count == 0) {
        const int near = QDateTime::fromSecsSinceEpoch(qint64(event.window().from - event.longestSpan()), QTimeZone::utc()).date().year() - 1;
        first = near > start.year ? (near - start.year) / rule.interval : 0;
    }
    walkPeriods(series, rule, until, x, first, 0, period);
}

}  // namespace vesk::ics
