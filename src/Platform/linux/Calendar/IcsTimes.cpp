#include "Platform/linux/Calendar/IcsTimes.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace vesk::ics {

namespace {

// The zone of the time-zone database of a name. Qt also reads a word as a POSIX rule (a zone
// "Somewhere" of offset 0): only a name the database has counts.
QTimeZone databaseZone(const QByteArray &name)
{
    QTimeZone zone(name);
    if (!zone.isValid() || QTimeZone::isTimeZoneIdAvailable(name))
        return zone;
    const QByteArray folder = qEnvironmentVariableIsSet("TZDIR") ? qgetenv("TZDIR") : QByteArray("/usr/share/zoneinfo");
    return QFileInfo::exists(QFile::decodeName(folder + '/' + name)) ? zone : QTimeZone();
}

// The system's zone of a name, with the prefix programs built on libical put before it
// ("/freeassociation.sourceforge.net/Europe/Berlin", "/mozilla.org/20070129_1/America/New_York")
// taken off; invalid when no zone has the name.
QTimeZone systemZone(const QByteArray &name)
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

// The value of a component's first property of an extension name.
QByteArray xValue(icalcomponent *component, const char *name)
{
    if (!component)
        return {};
    for (icalproperty *p = ical().component_get_first_property(component, ICAL_X_PROPERTY); p;
         p = ical().component_get_next_property(component, ICAL_X_PROPERTY)) {
        const char *x = ical().property_get_x_name(p);
        const char *value = ical().property_get_value_as_string(p);
        if (x && value && qstricmp(x, name) == 0)
            return QByteArray(value).trimmed();
    }
    return {};
}

}  // namespace

bool validTime(const icaltimetype &t)
{
    if (ical().time_is_null_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1
        || t.day > ical().time_days_in_month(t.month, t.year))
        return false;
    return t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60);
}

Zones::Zones(const Window &window, Spend spend)
    : window_(window), from_(int64_t(window.from) - 3 * 86400), to_(int64_t(window.to) + 3 * 86400),
      spend_([this, spend = std::move(spend)](int64_t steps) {
          zoneSteps_ += steps;
          return zoneSteps_ <= maxZoneStepsPerFile && spend(steps);
      })
{
}

Zone Zones::of(icalproperty *property, icalcomponent *calendar, const icaltimetype &t)
{
    if (ical().time_is_utc(t))
        return utc();
    icalparameter *param = property ? ical().property_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
    const char *tzid = param ? ical().parameter_get_tzid(param) : nullptr;
    if (!tzid || !*tzid)
        return floatingIn(calendar);
    const auto rules = namedZone(calendar, tzid);
    return rules ? Zone{rules, false} : floating();
}

Zone Zones::floatingIn(icalcomponent *calendar)
{
    auto found = calendarZones_.find(calendar);
    if (found == calendarZones_.end()) {
        const QTimeZone named = systemZone(xValue(calendar, "X-WR-TIMEZONE"));
        found = calendarZones_.emplace(calendar, named.isValid() ? ZoneRules::of(named, from_, to_) : nullptr).first;
    }
    return found->second ? Zone{found->second, false} : floating();
}

Zone Zones::calendarZone(icalcomponent *calendar)
{
    if (const Zone named = floatingIn(calendar); named.rules != floating().rules)
        return named;
    // (An iterator of its own: the calendar's is walking its events.)
    icalcompiter first =
        calendar ? ical().component_begin_component(calendar, ICAL_VTIMEZONE_COMPONENT) : icalcompiter{};
    if (icalcomponent *vtimezone = calendar ? ical().compiter_deref(&first) : nullptr) {
        icalproperty *tzid = ical().component_get_first_property(vtimezone, ICAL_TZID_PROPERTY);
        const char *name = tzid ? ical().property_get_tzid(tzid) : nullptr;
        if (name && *name) {
            if (auto rules = namedZone(calendar, name))
                return Zone{std::move(rules), false};
        }
    }
    return utc();
}

// The zone a calendar's TZID names, looked up once per calendar and name; nothing when unknown.
std::shared_ptr<const ZoneRules> Zones::namedZone(icalcomponent *calendar, const char *tzid)
{
    auto key = std::pair(static_cast<void *>(calendar), std::string(tzid));
    auto found = named_.find(key);
    if (found == named_.end())
        found = named_.emplace(std::move(key), lookUp(calendar, tzid)).first;
    return found->second;
}

std::shared_ptr<const ZoneRules> Zones::lookUp(icalcomponent *calendar, const char *tzid)
{
    if (calendar) {
        if (icaltimezone *own = ical().component_get_timezone(calendar, tzid)) {
            icalcomponent *description = ical().timezone_get_component(own);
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

icaltimetype wallTimeAt(double seconds, const Zone &zone, bool isDate)
{
    return localTime(zone.toLocal(int64_t(std::floor(seconds))), isDate);
}

}  // namespace vesk::ics
