/*
 * Reads a parsed recurrence rule's BY parts and expands them by hand. The classifiers decide which
 * expansion path a rule can take. expansionOf turns the rule into plain lists with weekdays
 * renumbered as QDate numbers them (Monday 1 to Sunday 7). dayMatches and periodSet then turn a
 * period's days into sorted local start times and apply any BYSETPOS picks to them. The week
 * helpers place weeks on WKST and find week 1 of a year, where week 1 is the first week with at
 * least four days of that year.
 */
#include "Platform/linux/Calendar/IcsRuleParts.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include "Platform/linux/Calendar/IcsZone.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace vesk::ics {

// True when no BYMONTHDAY value, taken without its sign, fits the longest month the rule allows
// (31 when it has no BYMONTH). For example, BYMONTH=2;BYMONTHDAY=30 gives a longest month of 29
// days, and 30 does not fit.
bool impossibleRule(const icalrecurrencetype &rule)
{
    // Without BYMONTHDAY there is no day to rule out.
    if (rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    int longest = 0;
    if (rule.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX) {
        longest = 31;
    } else {
        for (int i = 0; i < ICAL_BY_MONTH_SIZE && rule.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            // Months outside 1 to 12 add nothing, so a BYMONTH holding only such values leaves the
            // longest month at 0 and every day fails.
            const int month = ical().recurrencetype_month_month(rule.by_month[i]);
            if (month >= 1 && month <= 12)
                longest = std::max(longest, ical().time_days_in_month(month, 2024));
        }
    }
    for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && rule.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        // A negative day counts from the month's end, so -31 fits only where 31 does.
        const int day = std::abs(int(rule.by_month_day[i]));
        if (day >= 1 && day <= longest)
            return false;
    }
    return true;
}

// Each BY list ends at its first ICAL_RECURRENCE_ARRAY_MAX, so that sentinel in slot 0 means the
// part is absent.
bool hasByParts(const icalrecurrencetype &rule)
{
    return rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// True when the BY parts suit a walk one week at a time: there are no month days, year days or
// week numbers, and every BYDAY entry is a plain weekday with no ordinal position.
bool weeklyParts(const icalrecurrencetype &rule)
{
    if (rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (ical().recurrencetype_day_position(rule.by_day[i]) != 0)
            return false;
    }
    return true;
}

bool isSubDaily(const icalrecurrencetype &rule)
{
    return rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE;
}

// True when the rule has no week numbers, no BYSETPOS, and no weekday with an ordinal position.
bool subDailyParts(const icalrecurrencetype &rule)
{
    if (rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    const auto days = listOf(rule.by_day, ICAL_BY_DAY_SIZE);
    return std::none_of(days.begin(), days.end(),
                        [](int d) { return ical().recurrencetype_day_position(short(d)) != 0; });
}

// For a daily rule filtered at most by plain weekdays, gives the number of days after which its
// pattern repeats. That is INTERVAL alone, or lcm(INTERVAL, 7) once weekdays filter it. For
// example, INTERVAL=3 with BYDAY gives 21. Any other rule gives null.
std::optional<int64_t> cycleDays(const icalrecurrencetype &rule)
{
    if (rule.freq != ICAL_DAILY_RECURRENCE || rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return std::nullopt;
    for (int d : listOf(rule.by_day, ICAL_BY_DAY_SIZE)) {
        if (ical().recurrencetype_day_position(short(d)) != 0)
            return std::nullopt;
    }
    return rule.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX ? int64_t(rule.interval) : std::lcm(int64_t(rule.interval), int64_t(7));
}

// Copies the entries up to the first sentinel or up to `size`, whichever comes first. The result
// is empty when the part is absent.
std::vector<int> listOf(const short *values, int size)
{
    std::vector<int> out;
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.push_back(values[i]);
    return out;
}

Expansion expansionOf(const icalrecurrencetype &rule, const icaltimetype &start)
{
    Expansion x;
    for (int d : listOf(rule.by_day, ICAL_BY_DAY_SIZE)) {
        const int day = int(ical().recurrencetype_day_day_of_week(short(d)));  // 1 Sunday .. 7 Saturday
        // libical numbers weekdays from Sunday 1 to Saturday 7, and QDate uses Monday 1 to Sunday
        // 7. So Sunday becomes 7 and every other day moves down by one.
        if (day >= 1 && day <= 7)
            x.weekdays.push_back(day == 1 ? 7 : day - 1);
    }
    for (int m : listOf(rule.by_month, ICAL_BY_MONTH_SIZE))
        x.months.push_back(ical().recurrencetype_month_month(short(m)));
    x.monthDays = listOf(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    x.yearDays = listOf(rule.by_year_day, ICAL_BY_YEARDAY_SIZE);
    // A missing hour, minute or second list falls back to the start's own value, so the
    // occurrences keep the start's time of day.
    auto orStart = [](std::vector<int> v, int value) { return v.empty() ? std::vector<int>{value} : v; };
    x.hours = orStart(listOf(rule.by_hour, ICAL_BY_HOUR_SIZE), start.hour);
    x.minutes = orStart(listOf(rule.by_minute, ICAL_BY_MINUTE_SIZE), start.minute);
    x.seconds = orStart(listOf(rule.by_second, ICAL_BY_SECOND_SIZE), start.second);
    x.positions = listOf(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
    return x;
}

bool dayMatches(QDate date, const Expansion &x)
{
    // An empty list matches any value. A negative entry is compared with its count from the end,
    // so for the 31st of a 31-day month fromEnd is 31-31-1 = -1, and -1 picks the last day.
    auto matches = [](const std::vector<int> &list, int value, int fromEnd) {
        return list.empty() || std::any_of(list.begin(), list.end(), [&](int v) { return v == value || v == fromEnd; });
    };
    auto has = [](const std::vector<int> &list, int value) {
        return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
    };
    return has(x.weekdays, date.dayOfWeek()) && has(x.months, date.month())
           && matches(x.monthDays, date.day(), date.day() - date.daysInMonth() - 1)
           && matches(x.yearDays, date.dayOfYear(), date.dayOfYear() - date.daysInYear() - 1);
}

std::vector<int64_t> periodSet(const std::vector<QDate> &days, const Expansion &x, bool isDate)
{
    std::vector<int64_t> set;
    for (const QDate date : days) {
        if (!dayMatches(date, x))
            continue;
        icaltimetype t = ical().time_null_time();
        t.year = date.year();
        t.month = date.month();
        t.day = date.day();
        t.is_date = isDate;
        // A date-only start gives one value per matching day. Otherwise each matching day gives
        // one time for every combination of hour, minute and second.
        if (t.is_date) {
            set.push_back(localSeconds(t));
            continue;
        }
        for (int h : x.hours)
            for (int m : x.minutes)
                for (int sec : x.seconds) {
                    t.hour = h;
                    t.minute = m;
                    t.second = sec;
                    set.push_back(localSeconds(t));
                }
    }
    // Sorted and deduplicated first, because BYSETPOS indexes this ordered set.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    if (x.positions.empty())
        return set;
    std::vector<int64_t> picked;
    for (int p : x.positions) {
        // Position 1 is the first entry and -1 the last: with five times, -1 gives index 4.
        // Positions that fall outside the set are dropped.
        const int64_t i = p > 0 ? p - 1 : int64_t(set.size()) + p;
        if (i >= 0 && i < int64_t(set.size()))
            picked.push_back(set[size_t(i)]);
    }
    // Two positions can name the same entry (1 and -5 of five times), so the picks are sorted and
    // deduplicated again.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    return picked;
}

QDate firstWeekOf(int year, int weekStart)
{
    const QDate first(year, 1, 1);
    // `into` is how many days January 1 lies past the week start. Up to 3, the week that holds
    // January 1 still has four or more days of January. For example, with a Monday start and
    // January 1 a Friday, `into` is 4, so week 1 begins three days later, on Monday January 4.
    const int into = (first.dayOfWeek() - weekStart + 7) % 7;
    return into <= 3 ? first.addDays(-into) : first.addDays(7 - into);
}

QDate weekOf(QDate day, int weekStart)
{
    // Steps back to the latest week start on or before `day`: a Sunday with a Monday start goes
    // back (7-1+7)%7 = 6 days.
    return day.addDays(-((day.dayOfWeek() - weekStart + 7) % 7));
}

int weekStartOf(const icalrecurrencetype &rule)
{
    // Without WKST the week starts on Monday, as RFC 5545 sets by default. libical's Sunday-first
    // numbering is mapped to QDate's.
    if (rule.week_start == ICAL_NO_WEEKDAY)
        return 1;
    return rule.week_start == ICAL_SUNDAY_WEEKDAY ? 7 : int(rule.week_start) - 1;
}

}  // namespace vesk::ics
