#include "Platform/linux/Calendar/IcsCalendar.h"
#include "Platform/linux/Calendar/IcsComponents.h"
#include "Platform/linux/Calendar/IcsZone.h"

#include <libical/ical.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

// Expanding a file's events over the window: times and zones, recurrence rules stepped or walked,
// and what the pages keep of the occurrences within the file's budgets.

namespace vesk::ics {

namespace {

bool validTime(const icaltimetype &t)
{
    if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1
        || t.day > icaltime_days_in_month(t.month, t.year))
        return false;
    return t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60);
}

// Where an event's times are: a VTIMEZONE of the file, a zone of the database, UTC or floating
// (the viewer's zone).
struct Zone {
    std::shared_ptr<const ZoneRules> rules;
    bool utc = false;

    int64_t toLocal(int64_t instant) const { return utc ? instant : rules->toLocal(instant); }
    int64_t toInstant(int64_t local) const { return utc ? local : rules->toInstant(local); }
};

// The zones of one expansion, each worked out once: the changes of clocks over the window are
// found once per zone, not per time.
class Zones {
public:
    // `spend` counts the work of expanding the file's own zone descriptions, which may take at most
    // maxZoneStepsPerFile of it.
    Zones(const Window &window, Spend spend)
        : window_(window), from_(int64_t(window.from) - 3 * 86400), to_(int64_t(window.to) + 3 * 86400),
          spend_([this, spend = std::move(spend)](int64_t steps) {
              zoneSteps_ += steps;
              return zoneSteps_ <= maxZoneStepsPerFile && spend(steps);
          })
    {
    }
    Zones(const Zones &) = delete;
    Zones &operator=(const Zones &) = delete;

    // The file's descriptions too costly to expand, read by their names instead.
    int setAside() const { return setAside_; }
    // Whether the descriptions were expanded in full, within their share of the work.
    bool withinBudget() const { return zoneSteps_ <= maxZoneStepsPerFile; }

    const Window &window() const { return window_; }
    // Worked out when first needed: many files name every time's zone.
    const Zone &floating()
    {
        if (!floating_.rules)
            floating_.rules = ZoneRules::of(window_.zone, from_, to_);
        return floating_;
    }
    static Zone utc() { return Zone{nullptr, true}; }

    Zone of(icalproperty *property, icalcomponent *calendar, const icaltimetype &t)
    {
        if (icaltime_is_utc(t))
            return utc();
        icalparameter *param = property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
        const char *tzid = param ? icalparameter_get_tzid(param) : nullptr;
        if (!tzid || !*tzid)
            return floatingIn(calendar);
        auto key = std::pair(static_cast<void *>(calendar), std::string(tzid));
        auto found = named_.find(key);
        if (found == named_.end())
            found = named_.emplace(std::move(key), lookUp(calendar, tzid)).first;
        return found->second ? Zone{found->second, false} : floating();
    }

    // Floating times of a calendar that names its zone (X-WR-TIMEZONE, as calendar services
    // export) are that zone's times, as the program that wrote them means; otherwise the viewer's.
    Zone floatingIn(icalcomponent *calendar)
    {
        auto found = calendarZones_.find(calendar);
        if (found == calendarZones_.end()) {
            const QTimeZone named = systemZone(xValue(calendar, "X-WR-TIMEZONE"));
            found = calendarZones_.emplace(calendar, named.isValid() ? ZoneRules::of(named, from_, to_) : nullptr).first;
        }
        return found->second ? Zone{found->second, false} : floating();
    }

    // The calendar's own zone: the one it names, else the one its zone descriptions name, else UTC.
    Zone calendarZone(icalcomponent *calendar)
    {
        if (const Zone named = floatingIn(calendar); named.rules != floating().rules)
            return named;
        // (An iterator of its own: the calendar's is walking its events.)
        icalcompiter first = calendar ? icalcomponent_begin_component(calendar, ICAL_VTIMEZONE_COMPONENT) : icalcompiter{};
        if (icalcomponent *vtimezone = calendar ? icalcompiter_deref(&first) : nullptr) {
            icalproperty *tzid = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY);
            const char *name = tzid ? icalproperty_get_tzid(tzid) : nullptr;
            if (name && *name) {
                auto key = std::pair(static_cast<void *>(calendar), std::string(name));
                auto found = named_.find(key);
                if (found == named_.end())
                    found = named_.emplace(std::move(key), lookUp(calendar, name)).first;
                if (found->second)
                    return Zone{found->second, false};
            }
        }
        return utc();
    }

private:
    std::shared_ptr<const ZoneRules> lookUp(icalcomponent *calendar, const char *tzid)
    {
        if (calendar) {
            if (icaltimezone *own = icalcomponent_get_timezone(calendar, tzid)) {
                icalcomponent *description = icaltimezone_get_component(own);
                if (description && ZoneRules::isTooLarge(description)) {
                    ++setAside_;
                } else {
                    // Outside its observances a description says nothing: the system's zone of its
                    // name (or of its X-LIC-LOCATION) holds there.
                    QTimeZone outside = systemZone(QByteArray(tzid));
                    if (!outside.isValid())
                        outside = systemZone(xValue(description, "X-LIC-LOCATION"));
                    if (auto rules = ZoneRules::of(description, from_, to_, spend_, outside))
                        return rules;
                    if (zoneSteps_ > maxZoneStepsPerFile)
                        ++setAside_;
                }
            }
        }
        QTimeZone named = systemZone(QByteArray(tzid));
        if (!named.isValid()) {
            // Qt takes an empty name for UTC: map only a name it knows.
            const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(QByteArray(tzid));
            if (!iana.isEmpty())
                named = QTimeZone(iana);
        }
        return named.isValid() ? ZoneRules::of(named, from_, to_) : nullptr;  // unknown: floating
    }

    // The system's zone of a name, with the prefix programs built on libical put before it
    // ("/freeassociation.sourceforge.net/Europe/Berlin", "/mozilla.org/20070129_1/America/New_York")
    // taken off; invalid when no zone has the name.
    static QTimeZone systemZone(const QByteArray &name)
    {
        if (name.isEmpty())
            return QTimeZone();
        if (QTimeZone zone = databaseZone(name); zone.isValid())
            return zone;
        if (!name.startsWith('/'))
            return QTimeZone();
        for (qsizetype slash = name.indexOf('/', 1); slash > 0 && slash + 1 < name.size(); slash = name.indexOf('/', slash + 1)) {
            if (QTimeZone zone = databaseZone(name.mid(slash + 1)); zone.isValid())
                return zone;
        }
        return QTimeZone();
    }

    // The zone of the time-zone database of a name. Qt also reads a word as a POSIX rule (a zone
    // "Somewhere" of offset 0): only a name the database has counts.
    static QTimeZone databaseZone(const QByteArray &name)
    {
        QTimeZone zone(name);
        if (!zone.isValid() || QTimeZone::isTimeZoneIdAvailable(name))
            return zone;
        const QByteArray folder = qEnvironmentVariableIsSet("TZDIR") ? qgetenv("TZDIR") : QByteArray("/usr/share/zoneinfo");
        return QFileInfo::exists(QFile::decodeName(folder + '/' + name)) ? zone : QTimeZone();
    }

    // The value of a component's first property of an extension name.
    static QByteArray xValue(icalcomponent *component, const char *name)
    {
        if (!component)
            return {};
        for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
             p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
            const char *x = icalproperty_get_x_name(p);
            const char *value = icalproperty_get_value_as_string(p);
            if (x && value && qstricmp(x, name) == 0)
                return QByteArray(value).trimmed();
        }
        return {};
    }

    const Window &window_;
    int64_t from_;
    int64_t to_;
    Zone floating_;
    std::map<std::pair<void *, std::string>, std::shared_ptr<const ZoneRules>> named_;
    std::map<icalcomponent *, std::shared_ptr<const ZoneRules>> calendarZones_;
    Spend spend_;
    int64_t zoneSteps_ = 0;
    int setAside_ = 0;
};

// All-day dates are the viewer's days; times are read in their zone.
std::optional<double> toEpoch(const icaltimetype &t, const Zone &zone, const Window &window)
{
    if (!validTime(t))
        return std::nullopt;
    if (t.is_date) {
        const QDateTime start = QDate(t.year, t.month, t.day).startOfDay(window.zone);
        return start.isValid() ? std::optional(start.toMSecsSinceEpoch() / 1000.0) : std::nullopt;
    }
    return double(zone.toInstant(localSeconds(t)));
}

}  // namespace

bool impossibleRule(const icalrecurrencetype &rule)
{
    if (rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    int longest = 0;
    if (rule.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX) {
        longest = 31;
    } else {
        for (int i = 0; i < ICAL_BY_MONTH_SIZE && rule.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            const int month = icalrecurrencetype_month_month(rule.by_month[i]);
            if (month >= 1 && month <= 12)
                longest = std::max(longest, icaltime_days_in_month(month, 2024));
        }
    }
    for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && rule.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int day = std::abs(int(rule.by_month_day[i]));
        if (day >= 1 && day <= longest)
            return false;
    }
    return true;
}

namespace {

icaltimetype wallTimeAt(double seconds, const Zone &zone, bool isDate)
{
    return localTime(zone.toLocal(int64_t(std::floor(seconds))), isDate);
}

struct Occurrence {
    double start;
    double end;
};

bool hasByParts(const icalrecurrencetype &rule)
{
    return rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX
           || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// Whether a weekly rule has only the parts RFC 5545 gives weekly rules: weekdays without ordinals,
// months, times and BYSETPOS.
bool weeklyParts(const icalrecurrencetype &rule)
{
    if (rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (icalrecurrencetype_day_position(rule.by_day[i]) != 0)
            return false;
    }
    return true;
}

bool isSubDaily(const icalrecurrencetype &rule)
{
    return rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE;
}

// Whether an occurrence reaches past `t` in the sense of `overlaps`: it ends after `t`, or it is an
// instant at or after `t`.
bool reaches(const Occurrence &o, double t)
{
    const double end = o.end > o.start ? o.end : o.start;
    return end > t || (end == o.start && o.start >= t);
}

// What the pages need of one file's occurrences, within the file's budgets.
class Collector {
public:
    // `days`: the window's, when they are known already.
    Collector(const Window &window, double agendaFrom, int64_t costLimit, std::vector<double> days = {})
        : window_(window), agendaFrom_(std::max(agendaFrom, window.dayStart)), days_(days.empty() ? window.days() : std::move(days)),
          costLimit_(costLimit)
    {
        out_.firsts.resize(days_.empty() ? 0 : days_.size() - 1);
    }

    const Window &window() const { return window_; }
    double agendaFrom() const { return agendaFrom_; }
    const std::vector<double> &days() const { return days_; }
    int dayCount() const { return int(out_.firsts.size()); }
    FileRecords &records() { return out_; }

    // Counts a step of work; false once the file's budget is spent.
    bool spend(int64_t steps = 1)
    {
        out_.cost += steps;
        return out_.cost <= costLimit_;
    }
    bool isSpent() const { return out_.cost > costLimit_; }

    // The window's day that contains `t`, or -1 outside the window.
    int dayOf(double t) const
    {
        const auto it = std::upper_bound(days_.begin(), days_.end(), t);
        const int i = int(it - days_.begin()) - 1;
        return i >= 0 && i < dayCount() ? i : -1;
    }

    bool isToday(const StoredEvent &e) const { return overlaps(e, agendaFrom_, window_.dayEnd); }

    // The occurrence marks the days it covers when it starts earlier than what marks them now.
    void offerFirst(const Record &r)
    {
        const StoredEvent &e = r.event;
        if (!overlaps(e, window_.from, window_.to))
            return;
        const int first = dayOf(std::max(e.start, window_.from));
        const int last = dayOf(std::min(window_.to - 1, std::max(e.start, e.end - 1)));
        if (first < 0)
            return;
        for (int d = first; d <= std::max(first, last); ++d) {
            auto &slot = out_.firsts[size_t(d)];
            if (!slot || e.start < slot->event.start)
                slot = r;
        }
    }

    // One of today's occurrences; false when the list keeps nothing that starts as late.
    bool offerToday(const Record &r)
    {
        auto &heap = out_.today;  // a heap of the latest first until finish()
        if (int(heap.size()) < maxTodayPerFile) {
            heap.push_back(r);
            std::push_heap(heap.begin(), heap.end(), earlier);
            return true;
        }
        if (!earlier(r, heap.front())) {
            drop(r.event.start);
            return false;
        }
        drop(heap.front().event.start);
        std::pop_heap(heap.begin(), heap.end(), earlier);
        heap.back() = r;
        std::push_heap(heap.begin(), heap.end(), earlier);
        return true;
    }

    // Today's occurrences from `start` on are not all kept.
    void drop(double start) { out_.completeBefore = std::min(out_.completeBefore, start); }

    FileRecords finish()
    {
        std::sort(out_.today.begin(), out_.today.end(), earlier);
        return std::move(out_);
    }

private:
    // By start; equal starts in file order.
    static bool earlier(const Record &a, const Record &b)
    {
        return std::tie(a.event.start, a.eventIndex, a.order) < std::tie(b.event.start, b.eventIndex, b.order);
    }

    const Window &window_;
    double agendaFrom_;
    std::vector<double> days_;
    int64_t costLimit_;
    FileRecords out_;
};

// A RECURRENCE-ID with RANGE=THISANDFUTURE: the master's occurrences from `from` on move as that one
// did (RFC 5545 3.8.4.4) and take its length and title.
struct FutureChange {
    double from;       // the occurrence it replaces
    double start;      // where that occurrence went
    double length;
    std::optional<QString> title;
};

// The days of a week-numbered year (RFC 5545 3.3.10): week 1 is the first week, begun on `weekStart`
// (1 Monday .. 7 Sunday), with at least four days of the year.
QDate firstWeekOf(int year, int weekStart)
{
    const QDate first(year, 1, 1);
    const int into = (first.dayOfWeek() - weekStart + 7) % 7;
    return into <= 3 ? first.addDays(-into) : first.addDays(7 - into);
}

std::vector<int> listOf(const short *values, int size)
{
    std::vector<int> out;
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.push_back(values[i]);
    return out;
}

class EventReader {
public:
    EventReader(icalcomponent *event, icalcomponent *calendar, Zones &zones)
        : event_(event), calendar_(calendar), zones_(zones), window_(zones.window())
    {
    }

    // False when the event has no usable start.
    bool read()
    {
        icalproperty *dtstart = icalcomponent_get_first_property(event_, ICAL_DTSTART_PROPERTY);
        if (!dtstart)
            return false;
        start_ = icalproperty_get_dtstart(dtstart);
        allDay_ = start_.is_date;
        // All-day dates are the viewer's days, whatever zone they name.
        zone_ = allDay_ ? zones_.floating() : zones_.of(dtstart, calendar_, start_);
        start_.zone = nullptr;
        const auto start = toEpoch(start_, zone_, window_);
        if (!start)
            return false;
        startEpoch_ = *start;
        if (icalproperty *dtend = icalcomponent_get_first_property(event_, ICAL_DTEND_PROPERTY)) {
            const icaltimetype end = icalproperty_get_dtend(dtend);
            if (allDay_ && end.is_date && validTime(end)) {
                endDays_ = int(QDate(start_.year, start_.month, start_.day).daysTo(QDate(end.year, end.month, end.day)));
            } else if (const auto e = toEpoch(end, zones_.of(dtend, calendar_, end), window_)) {
                length_ = *e - *start;
            }
        } else if (icalproperty *duration = icalcomponent_get_first_property(event_, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype d = icalproperty_get_duration(duration);
            if (!icaldurationtype_is_bad_duration(d)) {
                const int sign = d.is_neg ? -1 : 1;
                const int days = int(d.weeks * 7 + d.days);
                const double exact = double(d.hours) * 3600 + d.minutes * 60 + d.seconds;
                if (allDay_ && exact == 0 && !d.is_neg) {
                    endDays_ = days;
                } else if (allDay_) {
                    length_ = double(icaldurationtype_as_int(d));
                } else {
                    // Days and weeks are nominal (RFC 5545 3.3.6): the same wall-clock time so many
                    // days on, however long a change of clocks makes them.
                    nominalDays_ = sign * days;
                    length_ = sign * exact;
                }
            }
        } else if (allDay_) {
            endDays_ = 1;
        }
        readExclusions();
        return true;
    }

    double start() const { return startEpoch_; }
    const icaltimetype &startTime() const { return start_; }
    const Zone &zone() const { return zone_; }

    std::optional<Occurrence> occurrenceAt(const icaltimetype &t) const
    {
        const auto start = toEpoch(t, zone_, window_);
        if (!start)
            return std::nullopt;
        return occurrenceFrom(*start, t);
    }

    // Hands the event's occurrences that the pages need to the collector. `replaced`: starts that
    // events with a RECURRENCE-ID took over; `changes`: those that changed all later ones too.
    void expand(Collector &c, const std::vector<double> &replaced, const std::vector<FutureChange> &changes, StoredEvent proto,
                uint32_t eventIndex)
    {
        collector_ = &c;
        replaced_ = &replaced;
        changes_ = &changes;
        proto_ = std::move(proto);
        eventIndex_ = eventIndex;
        // The start is always the first occurrence, whether the rule yields it or not.
        if (const auto o = occurrenceAt(start_))
            offer(*o, true);
        for (icalproperty *p = icalcomponent_get_first_property(event_, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event_, ICAL_RDATE_PROPERTY)) {
            if (!c.spend())
                return;
            const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            const bool isPeriod = icaltime_is_null_time(rdate.time);
            const icaltimetype t = isPeriod ? rdate.period.start : rdate.time;
            if (!validTime(t))
                continue;
            const Zone zone = zones_.of(p, calendar_, t);
            const auto start = toEpoch(t, zone, window_);
            if (!start)
                continue;
            std::optional<Occurrence> o = occurrenceFrom(*start, t, zone.rules == zone_.rules && zone.utc == zone_.utc);
            // A period keeps its own end (RFC 5545 3.8.5.2).
            if (isPeriod && validTime(rdate.period.end)) {
                if (const auto end = toEpoch(rdate.period.end, zones_.of(p, calendar_, rdate.period.end), window_))
                    o = Occurrence{*start, *end};
            } else if (isPeriod && !icaldurationtype_is_bad_duration(rdate.period.duration)
                       && !icaldurationtype_is_null_duration(rdate.period.duration)) {
                o = Occurrence{*start, *start + double(icaldurationtype_as_int(rdate.period.duration))};
            }
            if (o)
                offer(*o, true);
        }
        // The recurrence set is the union of every rule's occurrences (RFC 5545 3.8.5.3).
        for (const icalrecurrencetype &rule : rulesOf(event_, c.records().ignoredCounts)) {
            if (c.isSpent())
                return;
            expandRule(rule);
        }
    }

    bool isAllDay() const { return allDay_; }

private:
    // The event's rules: those libical read, and those it dropped only for a COUNT that is not a
    // positive number beside an UNTIL (as some exporters write them), read without the COUNT.
    static std::vector<icalrecurrencetype> rulesOf(icalcomponent *event, int &ignoredCounts)
    {
        std::vector<icalrecurrencetype> rules;
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY))
            rules.push_back(icalproperty_get_rrule(p));
        static constexpr QByteArrayView dropped = "Can't parse as RECUR value in RRULE property. Removing entire property: ";
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_XLICERROR_PROPERTY)) {
            const char *note = icalproperty_get_xlicerror(p);
            if (!note || !QByteArrayView(note).startsWith(dropped))
                continue;
            QByteArray value = QByteArray(note).mid(dropped.size()).replace("\\;", ";");
            QList<QByteArray> parts = value.split(';');
            const auto before = parts.size();
            parts.removeIf([](const QByteArray &part) {
                bool ok = false;
                return part.startsWith("COUNT=") && part.mid(6).toInt(&ok) <= 0 && ok;
            });
            const bool hasUntil = std::any_of(parts.begin(), parts.end(), [](const QByteArray &part) { return part.startsWith("UNTIL="); });
            if (parts.size() == before || !hasUntil)
                continue;
            const icalrecurrencetype rule = icalrecurrencetype_from_string(parts.join(';').constData());
            icalerror_clear_errno();
            if (rule.freq != ICAL_NO_RECURRENCE) {
                rules.push_back(rule);
                ++ignoredCounts;
            }
        }
        return rules;
    }

    void expandRule(icalrecurrencetype rule)
    {
        Collector &c = *collector_;
        if (rule.freq == ICAL_NO_RECURRENCE || impossibleRule(rule) || rule.interval <= 0)
            return;
        if (isSubDaily(rule) && hasByParts(rule) && !allDay_ && subDailyParts(rule)) {
            expandSubDaily(rule);
            return;
        }
        if (isSubDaily(rule) && (hasByParts(rule) || allDay_)) {
            // libical walks such a rule one second (or minute) at a time, testing each against its
            // filters: a filter that matches once in years keeps it busy for seconds per call.
            ++c.records().refusedRules;
            return;
        }
        std::optional<double> until;
        if (!icaltime_is_null_time(rule.until)) {
            until = untilOf(rule.until);
            if (!until)
                return;
            rule.until = icaltime_null_time();  // compared here as an instant, never by libical
        }
        if (rule.freq == ICAL_YEARLY_RECURRENCE && rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX)
            expandWeekNumbers(rule, until);
        else if (rule.freq == ICAL_WEEKLY_RECURRENCE && hasByParts(rule) && weeklyParts(rule))
            expandWeeks(rule, until);
        else if (!hasByParts(rule) && rule.freq <= ICAL_WEEKLY_RECURRENCE)
            expandEvenly(rule, until);
        else
            expandWalked(rule, until);
    }

    std::optional<Occurrence> occurrenceFrom(double start, const icaltimetype &t, bool sameZone = true) const
    {
        if (endDays_) {
            const QDate day = QDate(t.year, t.month, t.day).addDays(*endDays_);
            const QDateTime end = day.startOfDay(window_.zone);
            if (!end.isValid())
                return std::nullopt;
            return Occurrence{start, end.toMSecsSinceEpoch() / 1000.0};
        }
        if (nominalDays_ && !t.is_date) {
            // Counted on the event's wall clock: `t` is on it unless it names another zone.
            const int64_t local = sameZone ? localSeconds(t) : zone_.toLocal(int64_t(start));
            return Occurrence{start, double(zone_.toInstant(local + int64_t(nominalDays_) * 86400)) + length_};
        }
        return Occurrence{start, start + length_};
    }

    // The latest start a rule allows (RFC 5545 3.3.10): a UTC UNTIL is an instant, compared with the
    // occurrences' instants (a floating series' taken in its zone); a local one is a time of the
    // event's zone; a date includes that whole day of the event's zone. An all-day series has the
    // same days in every zone: a UTC UNTIL on it includes the days that begin by then in the
    // calendar's own zone.
    std::optional<double> untilOf(const icaltimetype &until) const
    {
        if (!validTime(until))
            return std::nullopt;
        if (until.is_date || (allDay_ && icaltime_is_utc(until))) {
            const icaltimetype day = until.is_date ? until : localTime(zones_.calendarZone(calendar_).toLocal(localSeconds(until)), true);
            const int64_t nextDay = localSeconds(day) + 86400;
            return double(zone_.toInstant(nextDay)) - 0.001;
        }
        if (icaltime_is_utc(until))
            return double(localSeconds(until));
        return double(zone_.toInstant(localSeconds(until)));
    }

    bool isSkipped(double start) const
    {
        return std::find(replaced_->begin(), replaced_->end(), start) != replaced_->end() || isExcluded(start);
    }

    // `single`: the start or an added date, which the rule's own occurrences then skip.
    void offer(Occurrence o, bool single)
    {
        if ((!single && o.start == startEpoch_) || isSkipped(o.start))
            return;
        Record r{proto_, eventIndex_, order_++};
        if (const FutureChange *change = changeAt(o.start)) {
            // The same move of the wall clock as the changed occurrence made.
            const int64_t shift = zone_.toLocal(int64_t(change->start)) - zone_.toLocal(int64_t(change->from));
            o.start = double(zone_.toInstant(zone_.toLocal(int64_t(o.start)) + shift));
            o.end = o.start + change->length;
            r.event.title = change->title;
        }
        r.event.start = o.start;
        r.event.end = o.end;
        collector_->offerFirst(r);
        if (todayFull_ || !collector_->isToday(r.event))
            return;
        if (todayKept_ >= maxOccurrences || !collector_->offerToday(r)) {
            if (todayKept_ >= maxOccurrences)
                collector_->drop(o.start);
            todayFull_ = true;
            return;
        }
        ++todayKept_;
    }

    const FutureChange *changeAt(double start) const
    {
        const FutureChange *latest = nullptr;
        for (const auto &change : *changes_) {
            if (change.from <= start && (!latest || change.from > latest->from))
                latest = &change;
        }
        return latest;
    }

    // A rule without filters that steps by a fixed time (seconds to hours) or a fixed number of days
    // (days and weeks), in wall-clock time: its occurrence number k is computed, not walked to, so
    // that an event begun decades ago or counted in tens of thousands reaches today at once. Like
    // every time of the event, an occurrence whose wall-clock time a change of clocks skips is the
    // time after the gap, one that occurs twice its first occurrence.
    void expandEvenly(const icalrecurrencetype &rule, std::optional<double> until)
    {
        Collector &c = *collector_;
        const bool byTime = isSubDaily(rule);
        const int64_t unit = rule.freq == ICAL_SECONDLY_RECURRENCE ? 1 : rule.freq == ICAL_MINUTELY_RECURRENCE ? 60 : 3600;
        const int64_t dayStep = int64_t(rule.interval) * (rule.freq == ICAL_WEEKLY_RECURRENCE ? 7 : 1);
        const int64_t step = byTime ? unit * rule.interval : dayStep * 86400;
        const int64_t firstLocal = localSeconds(start_);
        auto at = [&](int64_t k) -> std::optional<Occurrence> {
            if (k < 0 || (rule.count > 0 && k >= rule.count))
                return std::nullopt;
            if (double(k) * double(step) > 3e11)  // past the year 9999
                return std::nullopt;
            const int64_t local = firstLocal + k * step;
            std::optional<Occurrence> o;
            if (!start_.is_date && !nominalDays_) {
                const double s = double(zone_.toInstant(local));
                o = Occurrence{s, s + length_};
            } else {
                o = occurrenceAt(localTime(local, start_.is_date));
            }
            if (o && until && o->start > *until)
                return std::nullopt;
            return o;
        };
        const double longest = longestSpan();
        // The first occurrence that reaches past `t`: estimated from the wall clock, then moved by
        // the few steps a change of clocks or a long all-day span can put it off.
        auto firstReaching = [&](double t) -> int64_t {
            const double estimate = std::floor(double(zone_.toLocal(int64_t(std::floor(t - longest))) - firstLocal) / double(step));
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
            while (o && o->start < window_.to && isSkipped(o->start) && c.spend())
                o = at(++next);
            if (!o || o->start >= window_.to)
                break;
            k = next;
            const bool wasFull = todayFull_;
            todayFull_ = true;  // today's are offered below, in order
            offer(*o, false);
            todayFull_ = wasFull;
            j = std::max(j + 1, c.dayOf(o->start) + 1);
        }
        // Today's, in order, from the first that has not ended.
        if (c.agendaFrom() >= window_.dayEnd)
            return;
        for (int64_t i = firstReaching(c.agendaFrom()); !todayFull_ && c.spend(); ++i) {
            const auto o = at(i);
            if (!o || o->start >= window_.dayEnd)
                break;
            offer(*o, false);
        }
    }

    // Counts a rule's own occurrences against its COUNT, which includes the start even when the
    // rule does not produce it (RFC 5545 3.8.5.3): false once the count is used up.
    class Counter {
    public:
        // `taken`: occurrences counted already, the start among them.
        Counter(int count, const icaltimetype &start, int64_t taken = 0) : count_(count), start_(start), taken_(taken) {}
        bool take(const icaltimetype &t)
        {
            if (count_ <= 0)
                return true;
            if (taken_ == 0 && icaltime_compare(t, start_) != 0)
                ++taken_;  // the start, which the rule skipped
            return ++taken_ <= count_;
        }

    private:
        int count_;
        icaltimetype start_;
        int64_t taken_ = 0;
    };

    // Offers the rule's occurrence at `t`; false once the rule has ended (its count used up, past
    // its UNTIL) or has passed the window.
    bool offerRuleTime(const icaltimetype &t, Counter &counter, const std::optional<double> &until)
    {
        if (!counter.take(t))
            return false;
        const auto o = occurrenceAt(t);
        if (!o)
            return true;
        if (o->start >= window_.to || (until && o->start > *until))
            return false;
        offer(*o, false);
        return true;
    }

    // The days after which a daily rule's occurrences repeat when it only filters by weekday and
    // adds times. Nothing for other rules (weekly ones are built here, and counted so, anyway).
    static std::optional<int64_t> cycleDays(const icalrecurrencetype &rule)
    {
        if (rule.freq != ICAL_DAILY_RECURRENCE || rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX
            || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX
            || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX)
            return std::nullopt;
        for (int d : listOf(rule.by_day, ICAL_BY_DAY_SIZE)) {
            if (icalrecurrencetype_day_position(short(d)) != 0)
                return std::nullopt;
        }
        return rule.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX ? int64_t(rule.interval) : std::lcm(int64_t(rule.interval), int64_t(7));
    }

    // Where a counted rule that repeats in cycles is taken up near the window: the start of the
    // last whole cycle before it, and the occurrences counted before that (so that a count of
    // tens of thousands from decades ago is not walked). Nothing when the rule is walked from its
    // start; a count of -1 when it ends before the window.
    std::optional<std::pair<icaltimetype, int64_t>> resumeCounted(const icalrecurrencetype &rule, const icaltimetype &dtstart) const
    {
        const auto cycle = cycleDays(rule);
        if (!cycle || rule.count <= 0)
            return std::nullopt;
        const int64_t firstLocal = localSeconds(dtstart);
        const int64_t length = *cycle * 86400;
        const int64_t cycles = (zone_.toLocal(int64_t(window_.from - longestSpan())) - 2 * 86400 - firstLocal) / length;
        if (cycles < 2)
            return std::nullopt;
        // The occurrences of the first cycle, and whether the start is one.
        icalrecurrencetype once = rule;
        once.count = 0;
        once.until = localTime(firstLocal + length + 86400, dtstart.is_date);
        icalrecur_iterator *it = icalrecur_iterator_new(once, dtstart);
        if (!it)
            return std::nullopt;
        int64_t perCycle = 0;
        bool startProduced = false;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && perCycle < maxRuleSteps;
             t = icalrecur_iterator_next(it)) {
            if (localSeconds(t) >= firstLocal + length)
                break;
            startProduced = startProduced || icaltime_compare(t, dtstart) == 0;
            ++perCycle;
        }
        icalrecur_iterator_free(it);
        if (perCycle >= maxRuleSteps)
            return std::nullopt;
        const int64_t taken = cycles * perCycle + (startProduced ? 0 : 1);
        return std::pair(localTime(firstLocal + cycles * length, dtstart.is_date), taken >= rule.count ? int64_t(-1) : taken);
    }

    // Any other rule, walked by libical over the window.
    void expandWalked(icalrecurrencetype rule, std::optional<double> until)
    {
        Collector &c = *collector_;
        const double longest = longestSpan();
        if (until && *until < window_.from - longest)
            return;
        icaltimetype dtstart = start_;
        dtstart.zone = nullptr;
        const int count = rule.count;
        const auto resume = resumeCounted(rule, dtstart);
        if (resume && resume->second < 0)
            return;
        if (resume)
            rule.count = 0;  // counted here from where the walk is taken up
        // Stop the rule a little after the window so libical never walks on past it.
        if (rule.count == 0)
            rule.until = wallTimeAt(std::min(window_.to, until.value_or(window_.to)) + 2 * 86400.0, zone_, start_.is_date);
        icalrecur_iterator *it = icalrecur_iterator_new(rule, dtstart);
        if (!it)
            return;
        // Jump near the window: an old weekly event need not be walked from its first week. Rules
        // with a count are walked from the start, or from a whole cycle whose count is known.
        if (resume) {
            icalrecur_iterator_set_start(it, resume->first);
        } else if (rule.count == 0) {
            const icaltimetype from = wallTimeAt(window_.from - longest - 2 * 86400.0, zone_, start_.is_date);
            if (icaltime_compare(from, dtstart) > 0)
                icalrecur_iterator_set_start(it, from);
        }
        Counter counter(count, dtstart, resume ? resume->second : 0);
        int steps = 0;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
            if (++steps > maxRuleSteps) {
                ++c.records().unreachedRules;
                break;
            }
            if (!c.spend() || !offerRuleTime(t, counter, until))
                break;
        }
        icalrecur_iterator_free(it);
    }

    // What a rule's BY parts make of a period's days (RFC 5545 3.3.10): weekdays, months, days of
    // the month and of the year filter the days; hours, minutes and seconds expand each (the
    // start's when none are given); BYSETPOS picks from the period's sorted set.
    struct Expansion {
        std::vector<int> weekdays;  // 1 Monday .. 7 Sunday
        std::vector<int> months, monthDays, yearDays, hours, minutes, seconds, positions;
    };

    Expansion expansionOf(const icalrecurrencetype &rule) const
    {
        Expansion x;
        for (int d : listOf(rule.by_day, ICAL_BY_DAY_SIZE)) {
            const int day = int(icalrecurrencetype_day_day_of_week(short(d)));  // 1 Sunday .. 7 Saturday
            if (day >= 1 && day <= 7)
                x.weekdays.push_back(day == 1 ? 7 : day - 1);
        }
        for (int m : listOf(rule.by_month, ICAL_BY_MONTH_SIZE))
            x.months.push_back(icalrecurrencetype_month_month(short(m)));
        x.monthDays = listOf(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
        x.yearDays = listOf(rule.by_year_day, ICAL_BY_YEARDAY_SIZE);
        auto orStart = [](std::vector<int> v, int value) { return v.empty() ? std::vector<int>{value} : v; };
        x.hours = orStart(listOf(rule.by_hour, ICAL_BY_HOUR_SIZE), start_.hour);
        x.minutes = orStart(listOf(rule.by_minute, ICAL_BY_MINUTE_SIZE), start_.minute);
        x.seconds = orStart(listOf(rule.by_second, ICAL_BY_SECOND_SIZE), start_.second);
        x.positions = listOf(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
        return x;
    }

    // Whether a day passes a rule's weekday, month and day-of-month and day-of-year filters.
    static bool dayMatches(QDate date, const Expansion &x)
    {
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

    // The local times of one period's occurrences, sorted.
    std::vector<int64_t> periodSet(const std::vector<QDate> &days, const Expansion &x) const
    {
        std::vector<int64_t> set;
        for (const QDate date : days) {
            if (!dayMatches(date, x))
                continue;
            icaltimetype t = icaltime_null_time();
            t.year = date.year();
            t.month = date.month();
            t.day = date.day();
            t.is_date = start_.is_date;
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
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        if (x.positions.empty())
            return set;
        std::vector<int64_t> picked;
        for (int p : x.positions) {
            const int64_t i = p > 0 ? p - 1 : int64_t(set.size()) + p;
            if (i >= 0 && i < int64_t(set.size()))
                picked.push_back(set[size_t(i)]);
        }
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        return picked;
    }

    // The periods of a rule built here, from period `first` (occurrences counted before it:
    // `taken`) until the window or the rule ends. `period(p)`: the first day of period p and the
    // days it holds (an invalid day past the year 9998).
    template <typename Period>
    void walkPeriods(const icalrecurrencetype &rule, std::optional<double> until, const Expansion &x, int64_t first,
                     int64_t taken, Period period)
    {
        Collector &c = *collector_;
        const int64_t firstLocal = localSeconds(start_);
        const int64_t lastLocal = zone_.toLocal(int64_t(window_.to)) + 2 * 86400;
        Counter counter(rule.count, start_, taken);
        int steps = 0;
        for (int64_t p = first;; ++p) {
            const auto [begin, days] = period(p);
            if (!begin.isValid() || begin.year() > 9998 || !c.spend())
                return;
            if (QDate(1970, 1, 1).daysTo(begin) * 86400 > lastLocal)
                return;
            for (int64_t local : periodSet(days, x)) {
                if (local < firstLocal)
                    continue;
                if (++steps > maxRuleSteps) {
                    ++c.records().unreachedRules;
                    return;
                }
                if (!c.spend() || !offerRuleTime(localTime(local, start_.is_date), counter, until))
                    return;
            }
        }
    }

    // Whether a sub-daily rule's filters are built here: those that pick days (weekdays without
    // ordinals, months, days of the month and of the year) and times.
    static bool subDailyParts(const icalrecurrencetype &rule)
    {
        if (rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX)
            return false;
        const auto days = listOf(rule.by_day, ICAL_BY_DAY_SIZE);
        return std::none_of(days.begin(), days.end(), [](int d) { return icalrecurrencetype_day_position(short(d)) != 0; });
    }

    // A sub-daily rule with filters, built here a day at a time: on each day its date filters keep,
    // the times its hour, minute and second parts allow (each part at or above the rule's step
    // filters, any below it is the start's unless given) that fall on a step of the rule from the
    // start, in wall-clock time like the rules without filters. Without a count it is taken up
    // near the window, and of a day outside today only the first occurrence and those that reach
    // into the next day are made; with one it is counted from the start, at most 20,000 steps.
    void expandSubDaily(const icalrecurrencetype &rule)
    {
        Collector &c = *collector_;
        std::optional<double> until;
        if (!icaltime_is_null_time(rule.until) && !(until = untilOf(rule.until)))
            return;
        const Expansion x = expansionOf(rule);
        const int64_t unit = rule.freq == ICAL_SECONDLY_RECURRENCE ? 1 : rule.freq == ICAL_MINUTELY_RECURRENCE ? 60 : 3600;
        auto partOf = [](const short *values, int size, int limit, bool every, int start) {
            std::vector<int> list;
            for (int v : listOf(values, size)) {
                if (v >= 0 && v < limit)
                    list.push_back(v);
            }
            if (!list.empty() || values[0] != ICAL_RECURRENCE_ARRAY_MAX)
                return list;
            if (!every)
                return std::vector<int>{start};
            list.resize(size_t(limit));
            std::iota(list.begin(), list.end(), 0);
            return list;
        };
        std::vector<int> times;  // seconds into a day, sorted
        for (int h : partOf(rule.by_hour, ICAL_BY_HOUR_SIZE, 24, true, start_.hour))
            for (int m : partOf(rule.by_minute, ICAL_BY_MINUTE_SIZE, 60, unit <= 60, start_.minute))
                for (int sec : partOf(rule.by_second, ICAL_BY_SECOND_SIZE, 60, unit == 1, start_.second))
                    times.push_back(h * 3600 + m * 60 + sec);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.empty())
            return;
        const int64_t firstLocal = localSeconds(start_);
        const int64_t step = unit * rule.interval;
        auto onStep = [&](int64_t local) { return local >= firstLocal && (local - local % unit - (firstLocal - firstLocal % unit)) % step == 0; };
        auto dayOf = [](int64_t local) { return local >= 0 ? local / 86400 : (local - 86399) / 86400; };
        const int64_t firstDay = dayOf(firstLocal);
        const int64_t lastDay = dayOf(zone_.toLocal(int64_t(window_.to))) + 1;
        Counter counter(rule.count, start_);
        int steps = 0;
        // Offers the occurrence at a local time; false once the rule has ended or passed the window.
        auto take = [&](int64_t local) {
            if (++steps > maxRuleSteps) {
                ++c.records().unreachedRules;
                return false;
            }
            return c.spend() && offerRuleTime(localTime(local), counter, until);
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
        const int64_t longest = int64_t(std::ceil(longestSpan()));
        auto firstReaching = [&](double t) -> std::optional<std::pair<int64_t, Occurrence>> {
            const int64_t from = std::max(firstLocal, zone_.toLocal(int64_t(std::floor(t))) - longest - 3600);
            for (int64_t day = dayOf(from); day <= lastDay && c.spend(); ++day) {
                if (!dayMatches(QDate(1970, 1, 1).addDays(day), x))
                    continue;
                const int64_t midnight = day * 86400;
                for (auto time = std::lower_bound(times.begin(), times.end(), from - midnight); time != times.end() && c.spend(); ++time) {
                    const auto o = onStep(midnight + *time) ? occurrenceAt(localTime(midnight + *time)) : std::nullopt;
                    if (o && reaches(*o, t) && !isSkipped(o->start))
                        return std::pair(midnight + *time, *o);
                }
            }
            return std::nullopt;
        };
        // Each day of the window: the first occurrence that reaches into it (today's are offered
        // below, in order).
        const auto &days = c.days();
        std::optional<std::pair<int64_t, Occurrence>> found;
        const bool wasFull = std::exchange(todayFull_, true);
        for (int d = 0; d < c.dayCount(); ++d) {
            if (found && reaches(found->second, days[size_t(d)]))
                continue;  // the one found for an earlier day is the first that reaches this one too
            found = firstReaching(days[size_t(d)]);
            if (!found || !take(found->first))
                break;
        }
        todayFull_ = wasFull;
        // Today's, in order, from the first that may not have ended.
        const int64_t todayTo = zone_.toLocal(int64_t(window_.dayEnd)) + 3600;
        for (int64_t local = std::max(firstLocal, zone_.toLocal(int64_t(c.agendaFrom())) - longest - 3600);
             local < todayTo && !todayFull_ && c.spend();) {
            const int64_t day = dayOf(local);
            const int64_t midnight = day * 86400;
            if (dayMatches(QDate(1970, 1, 1).addDays(day), x)) {
                for (auto t = std::lower_bound(times.begin(), times.end(), local - midnight); t != times.end() && !todayFull_; ++t) {
                    if (midnight + *t >= todayTo)
                        return;
                    if (onStep(midnight + *t) && !take(midnight + *t))
                        return;
                }
            }
            local = midnight + 86400;
        }
    }

    // The first day of the week (RFC 5545 3.3.10, WKST: Monday unless named) that holds `day`.
    static QDate weekOf(QDate day, int weekStart) { return day.addDays(-((day.dayOfWeek() - weekStart + 7) % 7)); }

    static int weekStartOf(const icalrecurrencetype &rule)
    {
        if (rule.week_start == ICAL_NO_WEEKDAY)
            return 1;
        return rule.week_start == ICAL_SUNDAY_WEEKDAY ? 7 : int(rule.week_start) - 1;
    }

    // The number of periods of `length` seconds from `firstLocal` that end before the window
    // (less a margin for long occurrences and changes of clocks).
    int64_t periodsBeforeWindow(int64_t firstLocal, int64_t length) const
    {
        const int64_t before = zone_.toLocal(int64_t(window_.from - longestSpan())) - 2 * 86400 - firstLocal;
        return before > 0 ? before / length : 0;
    }

    // A weekly rule with filters, which libical starts in the wrong week when the start is not an
    // occurrence and a later weekday of the start's week is: weeks begin on WKST, the start's week
    // is the first, and every INTERVAL-th week after it has the rule's weekdays at its times.
    void expandWeeks(const icalrecurrencetype &rule, std::optional<double> until)
    {
        Expansion x = expansionOf(rule);
        const QDate startDay(start_.year, start_.month, start_.day);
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
        int64_t first = periodsBeforeWindow(localSeconds(start_), step * 86400);
        int64_t taken = 0;
        if (rule.count > 0 && (!x.months.empty() || first < 2)) {
            first = 0;
        } else if (rule.count > 0) {
            const int64_t firstLocal = localSeconds(start_);
            const auto week0 = periodSet(week(firstWeek), x);
            const int64_t inFirst = std::count_if(week0.begin(), week0.end(), [&](int64_t l) { return l >= firstLocal; });
            const bool startIsOne = std::find(week0.begin(), week0.end(), firstLocal) != week0.end();
            taken = inFirst + (first - 1) * int64_t(periodSet(week(firstWeek.addDays(step)), x).size()) + (startIsOne ? 0 : 1);
            if (taken >= rule.count)
                return;
        }
        walkPeriods(rule, until, x, first, taken, period);
    }

    // A yearly rule by week numbers, which libical places wrongly around the turn of the year.
    // Week 1 is the first week, begun on WKST, with at least four days of the year.
    void expandWeekNumbers(const icalrecurrencetype &rule, std::optional<double> until)
    {
        const Expansion x = expansionOf(rule);
        const int weekStart = weekStartOf(rule);
        const std::vector<int> weeks = listOf(rule.by_week_no, ICAL_BY_WEEKNO_SIZE);
        // Each year's days: those of the weeks it names.
        auto period = [&](int64_t p) -> std::pair<QDate, std::vector<QDate>> {
            const int64_t year = start_.year + p * rule.interval;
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
            const int near = QDateTime::fromSecsSinceEpoch(qint64(window_.from - longestSpan()), QTimeZone::utc()).date().year() - 1;
            first = near > start_.year ? (near - start_.year) / rule.interval : 0;
        }
        walkPeriods(rule, until, x, first, 0, period);
    }

    // At least as long as any occurrence lasts.
    double longestSpan() const
    {
        return std::max(0.0, length_) + (endDays_ ? *endDays_ * 86400.0 : 0.0) + std::max(0, nominalDays_) * 90000.0;
    }

    void readExclusions()
    {
        for (icalproperty *p = icalcomponent_get_first_property(event_, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event_, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype t = icalproperty_get_exdate(p);
            if (!validTime(t))
                continue;
            // A date on a timed series, or a time on an all-day one (as one mail client writes
            // them), takes out the day it names.
            if (t.is_date != start_.is_date) {
                excludedDays_.push_back(QDate(t.year, t.month, t.day));
                continue;
            }
            if (const auto ex = toEpoch(t, zones_.of(p, calendar_, t), window_))
                excluded_.push_back(*ex);
        }
    }

    // An excluded date takes out the occurrences on that day of the event's zone.
    bool isExcluded(double start) const
    {
        if (std::find(excluded_.begin(), excluded_.end(), start) != excluded_.end())
            return true;
        if (excludedDays_.empty())
            return false;
        const icaltimetype local = localTime(zone_.toLocal(int64_t(std::floor(start))), true);
        const QDate day(local.year, local.month, local.day);
        return std::find(excludedDays_.begin(), excludedDays_.end(), day) != excludedDays_.end();
    }

    icalcomponent *event_;
    icalcomponent *calendar_;
    Zones &zones_;
    const Window &window_;
    icaltimetype start_ = icaltime_null_time();
    double startEpoch_ = 0;
    Zone zone_;
    bool allDay_ = false;
    double length_ = 0;
    int nominalDays_ = 0;
    std::optional<int> endDays_;
    std::vector<double> excluded_;
    std::vector<QDate> excludedDays_;

    // While expanding.
    Collector *collector_ = nullptr;
    const std::vector<double> *replaced_ = nullptr;
    const std::vector<FutureChange> *changes_ = nullptr;
    StoredEvent proto_;
    uint32_t eventIndex_ = 0;
    uint32_t order_ = 0;
    int todayKept_ = 0;
    bool todayFull_ = false;
};

// A text as read, cut to `maxTextLength` without splitting a character.
std::optional<QString> text(const char *value)
{
    if (!value)
        return std::nullopt;
    QString s = QString::fromUtf8(QByteArrayView(value, qsizetype(std::min(std::strlen(value), size_t(maxTextLength) * 4))));
    if (s.size() > maxTextLength)
        s.truncate(s.at(maxTextLength - 1).isHighSurrogate() ? maxTextLength - 1 : maxTextLength);
    return s;
}

std::optional<QString> titleOf(icalcomponent *event)
{
    if (icalproperty *summary = icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY))
        return text(icalproperty_get_summary(summary));
    // libical drops a SUMMARY without a value and leaves a note in its place: the title is there,
    // and empty.
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_XLICERROR_PROPERTY)) {
        const char *note = icalproperty_get_xlicerror(p);
        if (note && QByteArrayView(note).startsWith("No value for SUMMARY property"))
            return QString();
    }
    return std::nullopt;
}

// Whether an event has more occurrences than its start (or stands for one of another's).
bool repeats(icalcomponent *event)
{
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY)
           || icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)
           || icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY);
}

// Which events of a file stand. A UID names one recurrence set (RFC 5545 3.8.4.7): of several
// masters of one UID, and of several overrides of one occurrence, the latest revision stands alone
// (RFC 5546 2.1.5): the highest SEQUENCE, then the latest DTSTAMP, then the last in the file.
struct Revisions {
    std::set<icalcomponent *> superseded;
    std::vector<Revision> masters;  // each UID's standing master
};

Revision revisionOf(icalcomponent *event, const QString &uid)
{
    const icaltimetype stamp = icalcomponent_get_dtstamp(event);
    const int sequence = icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY) ? icalcomponent_get_sequence(event) : 0;
    return {uidKey(uid), sequence, validTime(stamp) ? localSeconds(stamp) : std::numeric_limits<int64_t>::min()};
}

Revisions revisionsOf(icalcomponent *root)
{
    Revisions out;
    // By UID and occurrence ("" for a master): the standing event and its revision.
    std::map<std::pair<QString, QByteArray>, std::pair<icalcomponent *, Revision>> standing;
    forEachCalendar(root, [&](icalcomponent *calendar) {
        forEachEvent(calendar, [&](icalcomponent *event) {
            const auto uid = text(icalcomponent_get_uid(event));
            if (!uid)
                return;
            QByteArray occurrence;
            if (icalproperty *rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
                const icaltimetype t = icalproperty_get_recurrenceid(rid);
                icalparameter *tzid = icalproperty_get_first_parameter(rid, ICAL_TZID_PARAMETER);
                occurrence = QByteArray(icaltime_as_ical_string(t)) + '/' + (tzid ? icalparameter_get_tzid(tzid) : "");
            }
            const Revision revision = revisionOf(event, *uid);
            auto [it, added] = standing.try_emplace({*uid, occurrence}, event, revision);
            if (added)
                return;
            if (revision.supersedes(it->second.second, true)) {
                out.superseded.insert(it->second.first);
                it->second = {event, revision};
            } else {
                out.superseded.insert(event);
            }
        });
    });
    for (const auto &[key, entry] : standing) {
        if (key.second.isEmpty())
            out.masters.push_back(entry.second);
    }
    return out;
}

}  // namespace

bool Revision::supersedes(const Revision &other, bool later) const
{
    return std::tie(sequence, stamp) > std::tie(other.sequence, other.stamp)
           || (later && std::tie(sequence, stamp) == std::tie(other.sequence, other.stamp));
}

FileRecords ParsedFile::expand(const Window &window, double agendaFrom, int64_t costLimit, const std::vector<uint64_t> &hidden) const
{
    Collector collector(window, agendaFrom, costLimit);
    Zones zones(window, [&collector](int64_t steps) { return collector.spend(steps); });
    const Revisions revisions = revisionsOf(asComponent(root_));
    collector.records().revisions = revisions.masters;
    auto stands = [&](icalcomponent *event, const std::optional<QString> &uid) {
        return !revisions.superseded.count(event) && !(uid && std::find(hidden.begin(), hidden.end(), uidKey(*uid)) != hidden.end());
    };
    uint32_t eventIndex = 0;
    std::optional<std::vector<Record>> singles{std::in_place};
    forEachCalendar(asComponent(root_), [&](icalcomponent *calendar) {
        // Occurrences moved or cancelled by a RECURRENCE-ID event replace the master's; one with
        // RANGE=THISANDFUTURE changes the later ones too. A RECURRENCE-ID that is a time names an
        // all-day series' occurrence by its date (as one mail client writes them).
        struct Replaced {
            QString uid;
            double at;
            std::optional<double> day;  // the start of its date, for an all-day series
        };
        std::vector<Replaced> replaced;
        std::vector<std::pair<QString, FutureChange>> changes;
        forEachEvent(calendar, [&](icalcomponent *event) {
            icalproperty *rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            const char *uid = icalcomponent_get_uid(event);
            if (!rid || !uid || !stands(event, text(uid)))
                return;
            const icaltimetype t = icalproperty_get_recurrenceid(rid);
            const auto at = toEpoch(t, zones.of(rid, calendar, t), window);
            if (!at)
                return;
            icaltimetype date = t;
            date.is_date = 1;
            replaced.push_back({QString::fromUtf8(uid), *at, t.is_date ? std::nullopt : toEpoch(date, zones.floating(), window)});
            icalparameter *range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
            if (!range || icalparameter_get_range(range) != ICAL_RANGE_THISANDFUTURE
                || icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED)
                return;
            EventReader moved(event, calendar, zones);
            if (!moved.read())
                return;
            const auto o = moved.occurrenceAt(localTime(moved.zone().toLocal(int64_t(moved.start())), moved.isAllDay()));
            changes.emplace_back(QString::fromUtf8(uid), FutureChange{*at, moved.start(), o ? o->end - o->start : 0, titleOf(event)});
        });
        forEachEvent(calendar, [&](icalcomponent *event) {
            ++eventIndex;
            if (collector.isSpent()) {
                ++collector.records().skippedEvents;
                return;
            }
            if (!collector.spend() || icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED)
                return;
            const auto uid = text(icalcomponent_get_uid(event));
            if (!stands(event, uid))
                return;
            EventReader reader(event, calendar, zones);
            if (!reader.read())
                return;
            const bool isOverride = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
            const StoredEvent proto{uid, titleOf(event), 0, 0, reader.isAllDay(), QColor()};
            if (singles && !isOverride && !repeats(event)) {
                if (const auto o = reader.occurrenceAt(reader.startTime())) {
                    Record r{proto, eventIndex, 0};
                    r.event.start = o->start;
                    r.event.end = o->end;
                    singles->push_back(std::move(r));
                }
            } else {
                singles.reset();
            }
            std::vector<double> skip;
            std::vector<FutureChange> future;
            if (uid && !isOverride) {
                for (const auto &r : replaced) {
                    if (r.uid == *uid)
                        skip.push_back(reader.isAllDay() && r.day ? *r.day : r.at);
                }
                for (const auto &[id, change] : changes) {
                    if (id == *uid)
                        future.push_back(change);
                }
            }
            reader.expand(collector, skip, future, proto, eventIndex);
            icalerror_clear_errno();
        });
    });
    collector.records().setAsideZones = zones.setAside();
    FileRecords records = collector.finish();
    // Occurrences placed once the zones' own budget ran out may be off by the offsets it did not
    // reach: such a file is read again for another window.
    if (singles && records.skippedEvents == 0 && !collector.isSpent() && zones.withinBudget())
        records.singles = std::move(singles);
    return records;
}

FileRecords collect(const std::vector<Record> &singles, const Window &window, const std::vector<double> &days, double agendaFrom)
{
    Collector collector(window, agendaFrom, std::numeric_limits<int64_t>::max(), days);
    for (const Record &r : singles) {
        collector.offerFirst(r);
        if (collector.isToday(r.event))
            collector.offerToday(r);
    }
    return collector.finish();
}

}  // namespace vesk::ics
