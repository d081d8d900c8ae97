#pragma once

// What a recurrence rule's BY parts say (RFC 5545 3.3.10): which of them a rule has, which rules
// are built here rather than walked by libical, and the days and times the parts make of a period.

#include <libical/ical.h>

#include <QDate>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::ics {

bool hasByParts(const icalrecurrencetype &rule);
// Whether a weekly rule has only the parts RFC 5545 gives weekly rules: weekdays without ordinals,
// months, times and BYSETPOS.
bool weeklyParts(const icalrecurrencetype &rule);
bool isSubDaily(const icalrecurrencetype &rule);
// Whether a sub-daily rule's filters are built here: those that pick days (weekdays without
// ordinals, months, days of the month and of the year) and times.
bool subDailyParts(const icalrecurrencetype &rule);
// The days after which a daily rule's occurrences repeat when it only filters by weekday and
// adds times. Nothing for other rules (weekly ones are built here, and counted so, anyway).
std::optional<int64_t> cycleDays(const icalrecurrencetype &rule);

// The values of one of a rule's parts, up to its end mark.
std::vector<int> listOf(const short *values, int size);

// What a rule's BY parts make of a period's days: weekdays, months, days of the month and of the
// year filter the days; hours, minutes and seconds expand each (the start's when none are given);
// BYSETPOS picks from the period's sorted set.
struct Expansion {
    std::vector<int> weekdays;  // 1 Monday .. 7 Sunday
    std::vector<int> months, monthDays, yearDays, hours, minutes, seconds, positions;
};

// The parts of a rule whose series starts at `start`.
Expansion expansionOf(const icalrecurrencetype &rule, const icaltimetype &start);

// Whether a day passes a rule's weekday, month and day-of-month and day-of-year filters.
bool dayMatches(QDate date, const Expansion &x);

// The local times of one period's occurrences, sorted: dates when `isDate`.
std::vector<int64_t> periodSet(const std::vector<QDate> &days, const Expansion &x, bool isDate);

// The days of a week-numbered year: week 1 is the first week, begun on `weekStart` (1 Monday .. 7
// Sunday), with at least four days of the year.
QDate firstWeekOf(int year, int weekStart);
// The first day of the week (WKST: Monday unless named) that holds `day`.
QDate weekOf(QDate day, int weekStart);
int weekStartOf(const icalrecurrencetype &rule);

}  // namespace vesk::ics
