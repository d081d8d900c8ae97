#include "Platform/linux/Calendar/IcsZone.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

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
// The occurrences a counted rule is walked through to find where its count ends; past them it is
// taken to go on.
constexpr int64_t maxCountSteps = 20000;
// Making a libical iterator and placing it near a span costs about as much as this many of its steps.
constexpr int64_t iteratorSteps = 4;
// How far a look outside the span reaches on either side of the time asked about, at first and at
// most.
constexpr int64_t firstReach = 200 * day;
constexpr int64_t widestReach = 64 * firstReach;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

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

bool usable(const icaltimetype &t)
{
    return !ical().time_is_null_time(t) && t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1
           && t.day <= 31;
}

int offsetIn(const std::vector<ZoneRules::Transition> &list, int64_t instant, int fallback)
{
    const auto it = std::upper_bound(list.begin(), list.end(), instant,
                                     [](int64_t t, const ZoneRules::Transition &x) { return t < x.at; });
    if (it != list.begin())
        return std::prev(it)->after;
    return list.empty() ? fallback : list.front().before;
}

// Offsets beyond a day and two hours describe no zone on Earth.
bool plausible(int offset) { return std::abs(offset) <= 26 * 3600; }

bool isObservance(icalcomponent *c)
{
    const auto kind = ical().component_isa(c);
    return kind == ICAL_XSTANDARD_COMPONENT || kind == ICAL_XDAYLIGHT_COMPONENT;
}

// The latest change a description makes, as a wall-clock time read as UTC (a day either way is
// all it decides); the largest number when a rule of it goes on (or ends by a count).
int64_t lastChange(icalcomponent *vtimezone)
{
    int64_t last = std::numeric_limits<int64_t>::min();
    for (icalcomponent *c = ical().component_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
         c = ical().component_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        if (!isObservance(c))
            continue;
        if (icalproperty *start = ical().component_get_first_property(c, ICAL_DTSTART_PROPERTY)) {
            if (const icaltimetype t = ical().property_get_dtstart(start); usable(t))
                last = std::max(last, localSeconds(t) + day);
        }
        for (icalproperty *p = ical().component_get_first_property(c, ICAL_RDATE_PROPERTY); p;
             p = ical().component_get_next_property(c, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype rdate = ical().property_get_rdate(p);
            const icaltimetype t = ical().time_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
            if (usable(t))
                last = std::max(last, localSeconds(t) + day);
        }
        for (icalproperty *p = ical().component_get_first_property(c, ICAL_RRULE_PROPERTY); p;
             p = ical().component_get_next_property(c, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = ical().property_get_rrule(p);
            if (!usable(rule.until))
                return std::numeric_limits<int64_t>::max();
            last = std::max(last, localSeconds(rule.until) + day);
        }
    }
    return last;
}

}  // namespace

int64_t localSeconds(const icaltimetype &t)
{
    const int64_t days = daysFromCivil(t.year, unsigned(t.month), unsigned(t.day));
    return days * day + (t.is_date ? 0 : int64_t(t.hour) * 3600 + t.minute * 60 + std::min(t.second, 59));
}

icaltimetype localTime(int64_t seconds, bool isDate)
{
    int64_t days = seconds / day;
    int64_t rest = seconds % day;
    if (rest < 0) {
        rest += day;
        --days;
    }
    icaltimetype t = ical().time_null_time();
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
    rules->fixed_ = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
    return rules;
}

bool ZoneRules::isTooLarge(icalcomponent *vtimezone)
{
    int count = 0;
    for (icalcomponent *c = ical().component_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
         c = ical().component_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        if (isObservance(c) && ++count > maxObservances)
            return true;
    }
    return false;
}

std::shared_ptr<const ZoneRules> ZoneRules::of(icalcomponent *vtimezone, int64_t from, int64_t to, Spend spend,
                                               const QTimeZone &outside)
{
    if (!vtimezone || isTooLarge(vtimezone))
        return nullptr;
    std::shared_ptr<ZoneRules> rules(new ZoneRules);
    rules->vtimezone_ = vtimezone;
    rules->from_ = from;
    rules->to_ = to;
    rules->spend_ = std::move(spend);
    // Before the first change it knows, a zone keeps the offset its earliest observance changes from.
    std::optional<std::pair<int64_t, int>> earliest;
    for (icalcomponent *c = ical().component_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
         c = ical().component_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        icalproperty *dtstart = ical().component_get_first_property(c, ICAL_DTSTART_PROPERTY);
        icalproperty *offsetTo = ical().component_get_first_property(c, ICAL_TZOFFSETTO_PROPERTY);
        if (!isObservance(c) || !dtstart || !offsetTo || !rules->spend(1))
            continue;
        Observance o;
        o.after = ical().property_get_tzoffsetto(offsetTo);
        icalproperty *offsetFrom = ical().component_get_first_property(c, ICAL_TZOFFSETFROM_PROPERTY);
        o.before = offsetFrom ? ical().property_get_tzoffsetfrom(offsetFrom) : o.after;
        o.start = ical().property_get_dtstart(dtstart);
        if (!plausible(o.before) || !plausible(o.after) || !usable(o.start))
            continue;
        o.start.zone = nullptr;
        o.start.is_date = 0;
        for (icalproperty *p = ical().component_get_first_property(c, ICAL_RDATE_PROPERTY); p;
             p = ical().component_get_next_property(c, ICAL_RDATE_PROPERTY)) {
            if (!rules->spend(1))
                break;
            const icaldatetimeperiodtype rdate = ical().property_get_rdate(p);
            const icaltimetype t = ical().time_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
            if (usable(t))
                o.dates.push_back(ical().time_is_utc(t) ? localSeconds(t) : localSeconds(t) - o.before);
        }
        if (icalproperty *rrule = ical().component_get_first_property(c, ICAL_RRULE_PROPERTY)) {
            icalrecurrencetype rule = ical().property_get_rrule(rrule);
            // A rule that changes the clocks more often than daily describes no real zone, and one
            // on a day that never comes has libical search for ever: the start alone counts.
            const bool sane = rule.freq != ICAL_NO_RECURRENCE && rule.freq != ICAL_SECONDLY_RECURRENCE
                              && rule.freq != ICAL_MINUTELY_RECURRENCE && rule.freq != ICAL_HOURLY_RECURRENCE
                              && rule.interval > 0 && !impossibleRule(rule);
            if (sane) {
                if (usable(rule.until)) {
                    const int64_t local = localSeconds(rule.until) + (rule.until.is_date ? day - 1 : 0);
                    o.until = ical().time_is_utc(rule.until) ? local : local - o.before;
                }
                rule.until = ical().time_null_time();
                o.countKnown = rule.count <= 0;
                o.rule = rule;
            }
        }
        const int64_t local = localSeconds(o.start);
        if (!earliest || local < earliest->first)
            earliest = std::pair(local, o.before);
        rules->observances_.push_back(std::move(o));
    }
    if (!earliest)
        return nullptr;
    rules->fixed_ = earliest->second;
    if (outside.isValid()) {
        rules->outside_ = outside;
        rules->describedFrom_ = earliest->first - earliest->second;
        rules->describedTo_ = lastChange(vtimezone);
    }
    rules->transitions_ = rules->computed(from, to);
    if (rules->spent_)
        return nullptr;
    return rules;
}

bool ZoneRules::spend(int64_t steps) const
{
    if (!spent_ && spend_ && !spend_(steps))
        spent_ = true;
    return !spent_;
}

// Walks a counted rule on from where it was left, through the occurrences up to `to`, and learns
// its last instant once the count is used up.
void ZoneRules::walkCount(Observance &o, int64_t to) const
{
    if (o.countKnown || to <= o.walkedTo)
        return;
    icalrecurrencetype rule = *o.rule;
    const int64_t count = rule.count;
    // A rule of days and longer has at most one occurrence a day for each time of day it names: a
    // count that lasts past `to` even so needs no walk there.
    auto entries = [](const short *values, int size) {
        int n = 0;
        while (n < size && values[n] != ICAL_RECURRENCE_ARRAY_MAX)
            ++n;
        return int64_t(std::max(n, 1));
    };
    const int64_t perDay = entries(rule.by_hour, ICAL_BY_HOUR_SIZE) * entries(rule.by_minute, ICAL_BY_MINUTE_SIZE)
                           * entries(rule.by_second, ICAL_BY_SECOND_SIZE);
    if (localSeconds(o.start) - o.before + (count - 1) / perDay * day > to)
        return;
    rule.count = 0;
    rule.until = localTime(to + o.before + 2 * day);
    icalrecur_iterator *it = spend(iteratorSteps) ? ical().recur_iterator_new(rule, o.start) : nullptr;
    if (!it) {
        o.countKnown = true;
        return;
    }
    if (o.taken > 0)
        ical().recur_iterator_set_start(it, localTime(o.lastTaken + 1));
    for (icaltimetype t = ical().recur_iterator_next(it); !ical().time_is_null_time(t);
         t = ical().recur_iterator_next(it)) {
        if (++o.countSteps > maxCountSteps || !spend(1)) {
            o.countKnown = true;  // not found: it is taken to go on
            break;
        }
        const int64_t local = localSeconds(t);
        if (local <= o.lastTaken)
            continue;
        if (local - o.before > to)
            break;
        o.lastTaken = local;
        if (++o.taken >= count) {
            o.until = std::min(o.until, local - o.before);
            o.countKnown = true;
            break;
        }
    }
    ical().recur_iterator_free(it);
    o.walkedTo = to;
}

// The changes one observance makes up to `to`: those from `from` on and the latest before it.
void ZoneRules::onsetsOf(Observance &o, int64_t from, int64_t to, std::vector<Transition> &out) const
{
    std::optional<Transition> latestBefore;
    auto add = [&](int64_t at) {
        if (at > to)
            return;
        if (at >= from)
            out.push_back({at, o.before, o.after});
        else if (!latestBefore || at > latestBefore->at)
            latestBefore = Transition{at, o.before, o.after};
    };
    const int64_t first = localSeconds(o.start) - o.before;  // onsets are wall-clock times of the offset before them
    add(first);
    for (const int64_t at : o.dates)
        add(at);
    if (o.rule) {
        walkCount(o, to);
        icalrecurrencetype rule = *o.rule;
        rule.count = 0;  // the walk above found where it ends
        const int64_t stop = std::min(to, o.until);
        rule.until = localTime(stop + o.before + 2 * day);
        if (icalrecur_iterator *it = spend(iteratorSteps) ? ical().recur_iterator_new(rule, o.start) : nullptr) {
            // Begin near the span (or near the rule's end): the years before it are never walked.
            const int64_t near = std::min(from, o.until - lookBack);
            if (near > first + 2 * day)
                ical().recur_iterator_set_start(it, localTime(near + o.before));
            int steps = 0;
            for (icaltimetype t = ical().recur_iterator_next(it);
                 !ical().time_is_null_time(t) && ++steps <= maxOnsets && spend(1); t = ical().recur_iterator_next(it)) {
                const int64_t at = localSeconds(t) - o.before;
                if (at > stop)
                    break;
                add(at);
            }
            ical().recur_iterator_free(it);
        }
    }
    if (latestBefore)
        out.push_back(*latestBefore);
}

std::vector<ZoneRules::Transition> ZoneRules::computed(int64_t from, int64_t to) const
{
    std::vector<Transition> list;
    if (vtimezone_) {
        for (Observance &o : observances_)
            onsetsOf(o, from - lookBack, to, list);
        std::sort(list.begin(), list.end(), [](const Transition &a, const Transition &b) { return a.at < b.at; });
        // Of the changes before the span, only the latest is in force in it.
        const auto firstInside = std::lower_bound(list.begin(), list.end(), from - lookBack,
                                                  [](const Transition &x, int64_t t) { return x.at < t; });
        if (firstInside - list.begin() > 1)
            list.erase(list.begin(), firstInside - 1);
        return list;
    }
    if (!qt_.isValid())
        return list;
    int previous = qt_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
    for (const auto &change : qt_.transitions(QDateTime::fromSecsSinceEpoch(from, Qt::UTC), QDateTime::fromSecsSinceEpoch(to, Qt::UTC))) {
        const int64_t at = change.atUtc.toSecsSinceEpoch();
        list.push_back({at, previous, change.offsetFromUtc});
        previous = change.offsetFromUtc;
    }
    return list;
}

const std::vector<ZoneRules::Transition> *ZoneRules::covering(int64_t from, int64_t to) const
{
    if (from >= from_ && to <= to_)
        return &transitions_;
    if (!vtimezone_)
        return nullptr;
    if (spent_ && (from < aside_.from || to > aside_.to))
        return &transitions_;
    if (from < aside_.from || to > aside_.to) {
        const int64_t middle = from + (to - from) / 2;
        const int64_t reach = std::max(std::clamp(aside_.reach * 2, firstReach, widestReach), (to - from) / 2 + day);
        aside_ = {middle - reach, middle + reach, reach, computed(middle - reach, middle + reach)};
    }
    return &aside_.transitions;
}

int ZoneRules::offsetAt(int64_t instant) const
{
    if (instant < describedFrom_ || instant > describedTo_)
        return outside_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC));
    if (const auto *list = covering(instant, instant))
        return offsetIn(*list, instant, fixed_);
    return qt_.isValid() ? qt_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC)) : 0;
}

int64_t ZoneRules::toInstant(int64_t local) const
{
    // Every offset in force within a day of the time is tried: the ones a day before and after it,
    // and those of each change between (a zone may keep an offset for less than a day). The
    // earliest instant that has its offset wins.
    std::optional<int64_t> best;
    auto tryOffset = [&](int offset) {
        const int64_t instant = local - offset;
        if ((!best || instant < *best) && offsetAt(instant) == offset)
            best = instant;
    };
    const int before = offsetAt(local - day);
    tryOffset(before);
    tryOffset(offsetAt(local + day));
    const auto *list = covering(local - 2 * day, local + 2 * day);
    const std::vector<Transition> near = list ? std::vector<Transition>{} : computed(local - 2 * day, local + 2 * day);
    const std::vector<Transition> &changes = list ? *list : near;
    std::optional<int> gapBefore;
    for (auto it = std::lower_bound(changes.begin(), changes.end(), local - 2 * day,
                                    [](const Transition &x, int64_t t) { return x.at < t; });
         it != changes.end() && it->at <= local + 2 * day; ++it) {
        tryOffset(it->before);
        tryOffset(it->after);
        // A time the change skips is read with the offset before it.
        if (it->at + it->before <= local && local < it->at + it->after)
            gapBefore = it->before;
    }
    return best ? *best : local - gapBefore.value_or(before);
}

}  // namespace vesk::ics
