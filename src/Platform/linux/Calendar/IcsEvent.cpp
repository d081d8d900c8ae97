#include "Platform/linux/Calendar/IcsEvent.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>

#include <algorithm>
#include <cmath>

namespace vesk::ics {

bool EventReader::read()
{
    icalproperty *dtstart = ical().component_get_first_property(event_, ICAL_DTSTART_PROPERTY);
    if (!dtstart)
        return false;
    start_ = ical().property_get_dtstart(dtstart);
    allDay_ = start_.is_date;
    // All-day dates are the viewer's days, whatever zone they name.
    zone_ = allDay_ ? zones_.floating() : zones_.of(dtstart, calendar_, start_);
    start_.zone = nullptr;
    const auto start = toEpoch(start_, zone_, window_);
    if (!start)
        return false;
    startEpoch_ = *start;
    if (icalproperty *dtend = ical().component_get_first_property(event_, ICAL_DTEND_PROPERTY)) {
        const icaltimetype end = ical().property_get_dtend(dtend);
        if (allDay_ && end.is_date && validTime(end)) {
            endDays_ = int(QDate(start_.year, start_.month, start_.day).daysTo(QDate(end.year, end.month, end.day)));
        } else if (const auto e = toEpoch(end, zones_.of(dtend, calendar_, end), window_)) {
            length_ = *e - *start;
        }
    } else if (icalproperty *duration = ical().component_get_first_property(event_, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype d = ical().property_get_duration(duration);
        if (!ical().durationtype_is_bad_duration(d)) {
            const int sign = d.is_neg ? -1 : 1;
            const int days = int(d.weeks * 7 + d.days);
            const double exact = double(d.hours) * 3600 + d.minutes * 60 + d.seconds;
            if (allDay_ && exact == 0 && !d.is_neg) {
                endDays_ = days;
            } else if (allDay_) {
                length_ = double(ical().durationtype_as_int(d));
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

std::optional<Occurrence> EventReader::occurrenceFrom(double start, const icaltimetype &t, bool sameZone) const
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
std::optional<double> EventReader::untilOf(const icaltimetype &until) const
{
    if (!validTime(until))
        return std::nullopt;
    if (until.is_date || (allDay_ && ical().time_is_utc(until))) {
        const icaltimetype day = until.is_date ? until : localTime(zones_.calendarZone(calendar_).toLocal(localSeconds(until)), true);
        const int64_t nextDay = localSeconds(day) + 86400;
        return double(zone_.toInstant(nextDay)) - 0.001;
    }
    if (ical().time_is_utc(until))
        return double(localSeconds(until));
    return double(zone_.toInstant(localSeconds(until)));
}

std::optional<Occurrence> EventReader::occurrenceAtLocal(int64_t local) const
{
    if (!start_.is_date && !nominalDays_) {
        const double s = double(zone_.toInstant(local));
        return Occurrence{s, s + length_};
    }
    return occurrenceAt(localTime(local, start_.is_date));
}

std::optional<Occurrence> EventReader::addedOccurrence(icalproperty *p) const
{
    const icaldatetimeperiodtype rdate = ical().property_get_rdate(p);
    const bool isPeriod = ical().time_is_null_time(rdate.time);
    const icaltimetype t = isPeriod ? rdate.period.start : rdate.time;
    if (!validTime(t))
        return std::nullopt;
    const Zone zone = zones_.of(p, calendar_, t);
    const auto start = toEpoch(t, zone, window_);
    if (!start)
        return std::nullopt;
    std::optional<Occurrence> o = occurrenceFrom(*start, t, zone.rules == zone_.rules && zone.utc == zone_.utc);
    // A period keeps its own end (RFC 5545 3.8.5.2).
    if (isPeriod && validTime(rdate.period.end)) {
        if (const auto end = toEpoch(rdate.period.end, zones_.of(p, calendar_, rdate.period.end), window_))
            o = Occurrence{*start, *end};
    } else if (isPeriod && !ical().durationtype_is_bad_duration(rdate.period.duration)
               && !ical().durationtype_is_null_duration(rdate.period.duration)) {
        o = Occurrence{*start, *start + double(ical().durationtype_as_int(rdate.period.duration))};
    }
    return o;
}

std::vector<icalrecurrencetype> EventReader::rules(int &ignoredCounts) const
{
    std::vector<icalrecurrencetype> rules;
    for (icalproperty *p = ical().component_get_first_property(event_, ICAL_RRULE_PROPERTY); p;
         p = ical().component_get_next_property(event_, ICAL_RRULE_PROPERTY))
        rules.push_back(ical().property_get_rrule(p));
    static constexpr QByteArrayView dropped = "Can't parse as RECUR value in RRULE property. Removing entire property: ";
    for (icalproperty *p = ical().component_get_first_property(event_, ICAL_XLICERROR_PROPERTY); p;
         p = ical().component_get_next_property(event_, ICAL_XLICERROR_PROPERTY)) {
        const char *note = ical().property_get_xlicerror(p);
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
        const icalrecurrencetype rule = ical().recurrencetype_from_string(parts.join(';').constData());
        ical().error_clear_errno();
        if (rule.freq != ICAL_NO_RECURRENCE) {
            rules.push_back(rule);
            ++ignoredCounts;
        }
    }
    return rules;
}

void EventReader::readExclusions()
{
    for (icalproperty *p = ical().component_get_first_property(event_, ICAL_EXDATE_PROPERTY); p;
         p = ical().component_get_next_property(event_, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype t = ical().property_get_exdate(p);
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

bool EventReader::isExcluded(double start) const
{
    if (std::find(excluded_.begin(), excluded_.end(), start) != excluded_.end())
        return true;
    if (excludedDays_.empty())
        return false;
    const icaltimetype local = localTime(zone_.toLocal(int64_t(std::floor(start))), true);
    const QDate day(local.year, local.month, local.day);
    return std::find(excludedDays_.begin(), excludedDays_.end(), day) != excludedDays_.end();
}

}  // namespace vesk::ics
