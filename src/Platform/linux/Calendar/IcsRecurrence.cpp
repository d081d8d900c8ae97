#include "Platform/linux/Calendar/IcsCalendar.h"
#include "Platform/linux/Calendar/IcsComponents.h"
#include "Platform/linux/Calendar/IcsSeries.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

// Expanding a file's events over the window: which revision of each event stands, the occurrences
// its overrides take over or move, and each standing event's recurrence set handed to what the
// pages keep within the file's budgets.

namespace vesk::ics {

namespace {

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
    if (icalproperty *summary = ical().component_get_first_property(event, ICAL_SUMMARY_PROPERTY))
        return text(ical().property_get_summary(summary));
    // libical drops a SUMMARY without a value and leaves a note in its place: the title is there,
    // and empty.
    for (icalproperty *p = ical().component_get_first_property(event, ICAL_XLICERROR_PROPERTY); p;
         p = ical().component_get_next_property(event, ICAL_XLICERROR_PROPERTY)) {
        const char *note = ical().property_get_xlicerror(p);
        if (note && QByteArrayView(note).startsWith("No value for SUMMARY property"))
            return QString();
    }
    return std::nullopt;
}

// Whether an event has more occurrences than its start (or stands for one of another's).
bool repeats(icalcomponent *event)
{
    return ical().component_get_first_property(event, ICAL_RRULE_PROPERTY)
           || ical().component_get_first_property(event, ICAL_RDATE_PROPERTY)
           || ical().component_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)
           || ical().component_get_first_property(event, ICAL_XLICERROR_PROPERTY);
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
    const icaltimetype stamp = ical().component_get_dtstamp(event);
    const int sequence =
        ical().component_get_first_property(event, ICAL_SEQUENCE_PROPERTY) ? ical().component_get_sequence(event) : 0;
    return {uidKey(uid), sequence, validTime(stamp) ? localSeconds(stamp) : std::numeric_limits<int64_t>::min()};
}

Revisions revisionsOf(icalcomponent *root)
{
    Revisions out;
    // By UID and occurrence ("" for a master): the standing event and its revision.
    std::map<std::pair<QString, QByteArray>, std::pair<icalcomponent *, Revision>> standing;
    forEachCalendar(root, [&](icalcomponent *calendar) {
        forEachEvent(calendar, [&](icalcomponent *event) {
            const auto uid = text(ical().component_get_uid(event));
            if (!uid)
                return;
            QByteArray occurrence;
            if (icalproperty *rid = ical().component_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
                const icaltimetype t = ical().property_get_recurrenceid(rid);
                icalparameter *tzid = ical().property_get_first_parameter(rid, ICAL_TZID_PARAMETER);
                occurrence =
                    QByteArray(ical().time_as_ical_string(t)) + '/' + (tzid ? ical().parameter_get_tzid(tzid) : "");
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
            icalproperty *rid = ical().component_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            const char *uid = ical().component_get_uid(event);
            if (!rid || !uid || !stands(event, text(uid)))
                return;
            const icaltimetype t = ical().property_get_recurrenceid(rid);
            const auto at = toEpoch(t, zones.of(rid, calendar, t), window);
            if (!at)
                return;
            icaltimetype date = t;
            date.is_date = 1;
            replaced.push_back({QString::fromUtf8(uid), *at, t.is_date ? std::nullopt : toEpoch(date, zones.floating(), window)});
            icalparameter *range = ical().property_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
            if (!range || ical().parameter_get_range(range) != ICAL_RANGE_THISANDFUTURE
                || ical().component_get_status(event) == ICAL_STATUS_CANCELLED)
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
            if (!collector.spend() || ical().component_get_status(event) == ICAL_STATUS_CANCELLED)
                return;
            const auto uid = text(ical().component_get_uid(event));
            if (!stands(event, uid))
                return;
            EventReader reader(event, calendar, zones);
            if (!reader.read())
                return;
            const bool isOverride = ical().component_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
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
            Series(reader, collector, skip, future, proto, eventIndex).expand();
            ical().error_clear_errno();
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

}  // namespace vesk::ics
