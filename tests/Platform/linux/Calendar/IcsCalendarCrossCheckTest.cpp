// The store's expansion of repeating events checked against an independent one (python-dateutil's
// rrule) over a generated corpus of rules around the changes of clocks, occurrence by occurrence.
#include "Platform/linux/Calendar/IcsCalendar.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace vesk;
using namespace vesk::ics;

namespace {

// What the comparison leaves out, in one place. The store keeps what the pages show: every
// occurrence that overlaps today, and for each other day of the window only the earliest that
// overlaps it, so both sides are reduced to exactly that before they are compared. Its budgets (a
// thousand of today's occurrences an event, 20,000 steps of a walked rule, sub-daily rules with
// filters shown at their start only) are outside the corpus: its rules stay below them. Where RFC
// 5545 leaves a choice the reference is told the store's (rrule-reference.py says which): the
// start counts in COUNT, an UNTIL date and an EXDATE date are days of the event's zone, a floating
// series is read in the viewer's zone.
struct Kept {
    std::map<int, double> firsts;  // day of the window -> the earliest start overlapping it
    std::set<double> today;        // the starts of the occurrences overlapping today
    bool operator==(const Kept &) const = default;
};

Kept keep(const std::vector<std::pair<double, double>> &occurrences, const Window &w)
{
    const std::vector<double> days = w.days();
    Kept kept;
    for (const auto &[start, end] : occurrences) {
        const StoredEvent e{std::nullopt, std::nullopt, start, end, false, QColor()};
        if (overlaps(e, w.dayStart, w.dayEnd))
            kept.today.insert(start);
        for (size_t d = 0; d + 1 < days.size(); ++d) {
            if (!overlaps(e, days[d], days[d + 1]))
                continue;
            auto [it, added] = kept.firsts.emplace(int(d), start);
            if (!added)
                it->second = std::min(it->second, start);
        }
    }
    return kept;
}

// The zones of the corpus as mail clients describe them, for the events that carry a VTIMEZONE;
// with `late`, as a feed does that describes them only from 2025 on.
QByteArray describedZone(const QByteArray &name, bool late = false)
{
    struct Rules {
        const char *standard, *daylight;
        const char *standardRule, *daylightRule;
        const char *offsetStandard, *offsetDaylight;
    };
    static const std::map<QByteArray, Rules> zones = {
        {"Europe/Berlin", {"19701025T030000", "19700329T020000", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "+0100", "+0200"}},
        {"America/New_York", {"20071104T020000", "20070311T020000", "FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU", "-0500", "-0400"}},
        {"America/Los_Angeles", {"20071104T020000", "20070311T020000", "FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU", "-0800", "-0700"}},
    };
    const auto it = zones.find(name);
    if (it == zones.end())
        return {};
    Rules r = it->second;
    if (late && name == "Europe/Berlin") {
        r.standard = "20251026T030000";
        r.daylight = "20250330T020000";
    } else if (late) {
        r.standard = "20251102T020000";
        r.daylight = "20250309T020000";
    }
    return "BEGIN:VTIMEZONE\r\nTZID:" + name + "\r\nBEGIN:STANDARD\r\nDTSTART:" + r.standard + "\r\nRRULE:" + r.standardRule
           + "\r\nTZOFFSETFROM:" + r.offsetDaylight + "\r\nTZOFFSETTO:" + r.offsetStandard + "\r\nEND:STANDARD\r\n"
           + "BEGIN:DAYLIGHT\r\nDTSTART:" + r.daylight + "\r\nRRULE:" + r.daylightRule + "\r\nTZOFFSETFROM:" + r.offsetStandard
           + "\r\nTZOFFSETTO:" + r.offsetDaylight + "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

struct Case {
    QByteArray file;
    QJsonObject reference;
    Window window;
    QString description;
};

QString dateText(QDate d) { return d.toString(QStringLiteral("yyyyMMdd")); }
QString timeText(QDate d, QTime t) { return dateText(d) + u'T' + t.toString(QStringLiteral("HHmmss")); }

// Generates events of every kind of rule, end and exception around `now` in `viewer`'s zone. With
// `exports`, also in the forms exporters write: several revisions of a series or of an override,
// timed exceptions on all-day series, several rules, zone names with a vendor's prefix, zone
// descriptions that begin late, a calendar's own zone, COUNT=-1 beside UNTIL, and sub-daily rules
// that filter.
class Corpus {
public:
    explicit Corpus(uint32_t seed, bool exports = false) : random_(seed), exports_(exports) {}

    std::vector<Case> around(QDateTime now, int count)
    {
        std::vector<Case> cases;
        const Window w = windowAround(now.toSecsSinceEpoch(), now.timeZone());
        const QDate today = now.date();
        for (int i = 0; i < count; ++i)
            cases.push_back(make(w, today, QString::fromLatin1(now.timeZone().id())));
        return cases;
    }

private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
    template <typename T>
    const T &oneOf(const std::vector<T> &list) { return list[size_t(pick(0, int(list.size()) - 1))]; }

    Case make(const Window &w, QDate today, const QString &viewer)
    {
        static const std::vector<QByteArray> zones = {"", "UTC", "Europe/Berlin", "Europe/Berlin+", "America/New_York",
                                                      "America/New_York+", "America/Los_Angeles", "America/Los_Angeles+", "Asia/Tokyo"};
        static const std::vector<QByteArray> days = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
        const bool allDay = pick(0, 7) == 0;
        QByteArray zone = allDay ? QByteArray() : oneOf(zones);
        const bool described = zone.endsWith('+');
        zone.chop(described ? 1 : 0);
        const bool utc = zone == "UTC";
        // Starts on days and at hours that meet the changes of clocks (02:00 to 03:00 in Europe, 02:00
        // and 01:00 to 02:00 in America).
        // (Each draw is a statement of its own: the order in which a compiler evaluates the operands
        // of one expression is its own, and the corpus must be the same for every build.)
        const int back = pick(0, 420);
        const QDate startDay = today.addDays(pick(0, 40) - back);
        const int startHour = oneOf(std::vector<int>{0, 1, 2, 2, 3, 9, 12, 17, 23});
        const QTime startTime(startHour, oneOf(std::vector<int>{0, 10, 30}));
        QByteArray startProperty;
        QString startValue;
        if (allDay) {
            startValue = dateText(startDay);
            startProperty = "DTSTART;VALUE=DATE:" + startValue.toLatin1();
        } else {
            startValue = timeText(startDay, startTime) + (utc ? QStringLiteral("Z") : QString());
            startProperty = (zone.isEmpty() || utc ? QByteArray("DTSTART:") : "DTSTART;TZID=" + zone + ":") + startValue.toLatin1();
        }
        // Exporters' forms of the zone: a vendor's prefix, a description from 2025 only, a zone of
        // the calendar for its floating times and all-day series.
        QByteArray tzid = zone;
        QByteArray calendarZone;
        bool late = false;
        if (exports_) {
            const int form = pick(0, 5);
            if (form == 0 && !zone.isEmpty() && !utc && !described)
                tzid = "/freeassociation.sourceforge.net/" + zone;
            else if (form == 1 && described)
                late = true;
            else if (form == 2 && zone.isEmpty())
                calendarZone = oneOf(std::vector<QByteArray>{"America/New_York", "Asia/Tokyo", "Europe/Berlin"});
            if (!tzid.isEmpty() && tzid != zone)
                startProperty.replace("TZID=" + zone, "TZID=" + tzid);
        }
        const QByteArray zoneProperty = zone.isEmpty() || utc ? QByteArray() : ";TZID=" + tzid;
        const QByteArray floatingIn = calendarZone.isEmpty() || allDay ? viewer.toLatin1() : calendarZone;

        // The rule.
        QByteArray rule;
        bool plain = false;  // every day or week at the start's time: each step is an occurrence
        const QByteArray n1 = QByteArray::number(pick(1, 3));
        const QByteArray day1 = oneOf(days);
        const QByteArray day2 = oneOf(days);
        switch (pick(0, 22)) {
        case 0: rule = "FREQ=DAILY;INTERVAL=" + QByteArray::number(pick(1, 3)); break;
        case 1: rule = "FREQ=DAILY"; plain = true; break;
        case 2: rule = "FREQ=WEEKLY"; plain = true; break;
        case 3: rule = "FREQ=WEEKLY;INTERVAL=" + n1 + ";BYDAY=" + day1 + "," + day2; break;
        case 4: rule = "FREQ=MONTHLY;BYDAY=" + QByteArray::number(oneOf(std::vector<int>{1, 2, 3, -1, -2})) + day1; break;
        case 5: rule = "FREQ=MONTHLY;BYMONTHDAY=" + QByteArray::number(pick(1, 28)) + ",-" + n1; break;
        case 6: rule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=" + QByteArray::number(oneOf(std::vector<int>{1, 2, -1})); break;
        case 7: rule = "FREQ=YEARLY;BYMONTH=" + QByteArray::number(pick(1, 12)) + ";BYDAY=-1SU"; break;
        case 8: rule = "FREQ=YEARLY;BYWEEKNO=" + QByteArray::number(oneOf(std::vector<int>{1, 2, 10, 13, 44, 52, 53, -1})) + ";BYDAY=" + day1; break;
        case 9: rule = "FREQ=MONTHLY;INTERVAL=" + QByteArray::number(pick(1, 3)); break;
        case 10: rule = allDay ? QByteArray("FREQ=WEEKLY;BYDAY=SA,SU") : "FREQ=HOURLY;INTERVAL=" + QByteArray::number(pick(1, 7)); break;
        case 11: rule = allDay ? QByteArray("FREQ=DAILY;INTERVAL=4") : "FREQ=MINUTELY;INTERVAL=" + QByteArray::number(pick(37, 240)); break;
        case 12: rule = allDay ? QByteArray("FREQ=YEARLY") : "FREQ=SECONDLY;INTERVAL=" + QByteArray::number(60 * pick(15, 120)); break;
        case 13: rule = "FREQ=YEARLY;INTERVAL=" + QByteArray::number(int(n1.toInt() + 1) / 2) + ";BYMONTH=" + QByteArray::number(pick(1, 12)) + ";BYMONTHDAY=" + QByteArray::number(startHour % 3 == 0 ? 1 : startHour % 3 == 1 ? 15 : -1); break;
        case 14: rule = "FREQ=MONTHLY;BYDAY=" + QByteArray::number(oneOf(std::vector<int>{5, -5, 4})) + day1; break;
        case 15: rule = "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13"; break;
        case 16: rule = "FREQ=YEARLY;BYYEARDAY=" + QByteArray::number(oneOf(std::vector<int>{1, 60, 100, 200, 300, 366, -1, -100})); break;
        case 17: rule = "FREQ=YEARLY;BYDAY=" + QByteArray::number(oneOf(std::vector<int>{1, 10, 20, -1, -20})) + day1; break;
        case 18: rule = oneOf(std::vector<QByteArray>{"FREQ=MONTHLY;BYMONTHDAY=31", "FREQ=MONTHLY;BYMONTHDAY=29,30,31;BYSETPOS=-1", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29"}); break;
        case 19: rule = "FREQ=WEEKLY;WKST=SU;INTERVAL=2;BYDAY=" + day1 + ",SU"; break;
        case 20: rule = "FREQ=DAILY;BYMONTH=3,4,10,11;INTERVAL=" + QByteArray::number(pick(1, 2)); break;
        case 21: rule = "FREQ=MONTHLY;INTERVAL=" + QByteArray::number(pick(1, 2)) + ";BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2,3"; break;
        default: rule = allDay ? QByteArray("FREQ=MONTHLY;BYDAY=-1FR") : QByteArray("FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0,30"); break;
        }
        if (exports_ && !allDay && pick(0, 3) == 0) {
            plain = false;
            // Steps that reach the hours and minutes the filters name from any start of the corpus
            // (dateutil refuses a rule that can produce nothing).
            const QByteArray hours = QByteArray::number(oneOf(std::vector<int>{1, 2, 5}));
            const QByteArray minutes = QByteArray::number(oneOf(std::vector<int>{1, 5, 10}));
            rule = oneOf(std::vector<QByteArray>{"FREQ=HOURLY;INTERVAL=" + hours + ";BYDAY=MO,WE,FR;BYHOUR=9,10,17",
                                                 "FREQ=MINUTELY;INTERVAL=" + minutes + ";BYHOUR=9,13;BYMINUTE=0,20,40",
                                                 "FREQ=HOURLY;INTERVAL=" + hours + ";BYMONTHDAY=1,15,-1",
                                                 "FREQ=MINUTELY;INTERVAL=" + minutes + ";BYDAY=TU;BYHOUR=2,3"});
        }
        // Sub-daily rules would put thousands into the window from far back: they start near it.
        QDate first = startDay;
        if (rule.contains("HOURLY") || rule.contains("MINUTELY") || rule.contains("SECONDLY") || rule.contains("BYHOUR")) {
            first = today.addDays(-pick(0, 60));
            startValue.replace(0, 8, dateText(first));
            startProperty.replace(startProperty.size() - startValue.size(), 8, dateText(first).toLatin1());
        }

        // Its end: none, a count, or an UNTIL in each form.
        QString until;
        switch (pick(0, 4)) {
        case 1: rule += ";COUNT=" + QByteArray::number(pick(1, 400)); plain = false; break;
        case 2: {
            const QDate day = today.addDays(pick(-20, 20));
            until = timeText(day, QTime(pick(0, 23), 0)) + u'Z';
            break;
        }
        case 3: until = dateText(today.addDays(pick(-20, 20))); break;
        case 4:
            if (!allDay && !utc)
                until = timeText(today.addDays(pick(-20, 20)), startTime);
            break;
        default: break;
        }
        if (!until.isEmpty()) {
            plain = false;
            rule += (exports_ && pick(0, 3) == 0 ? ";UNTIL=" + until.toLatin1() + ";COUNT=-1" : ";UNTIL=" + until.toLatin1());
        }

        // An earlier revision of the series beside it, which it replaces.
        const int revision = exports_ ? pick(0, 3) : 0;
        const QByteArray stale = "BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20250101T000000Z\r\n" + startProperty
                                 + "\r\nSEQUENCE:" + (revision == 3 ? "1" : "0") + "\r\nRRULE:FREQ=DAILY;INTERVAL=2\r\nEND:VEVENT\r\n";
        QByteArray lines = (revision == 1 ? stale : QByteArray()) + "BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20260101T000000Z\r\n"
                           + (revision ? "SEQUENCE:1\r\n" : "") + startProperty + "\r\n";
        int durationDays = allDay ? pick(1, 2) : 0;
        int durationSeconds = 0;
        if (allDay) {
            lines += "DURATION:P" + QByteArray::number(durationDays) + "D\r\n";
        } else {
            if (pick(0, 5) == 0)
                durationDays = 1;
            durationSeconds = oneOf(std::vector<int>{0, 1800, 5400});
            lines += "DURATION:P" + (durationDays ? QByteArray("1D") : QByteArray()) + "T" + QByteArray::number(durationSeconds) + "S\r\n";
        }
        lines += "RRULE:" + rule + "\r\n";
        QJsonArray moreRules;
        if (exports_ && pick(0, 3) == 0) {
            const QByteArray more = oneOf(std::vector<QByteArray>{"FREQ=MONTHLY;BYDAY=2MO", "FREQ=WEEKLY;INTERVAL=3", "FREQ=DAILY;INTERVAL=5;COUNT=4"});
            lines += "RRULE:" + more + "\r\n";
            moreRules.append(QString::fromLatin1(more));
            plain = false;
        }

        // Exceptions and added dates in every form.
        QJsonArray exdates, rdates, moved;
        for (int n = pick(0, 2); n > 0; --n) {
            const QDate day = first.addDays(7 * pick(0, 60));
            const int form = pick(0, 2);
            if (exports_ && allDay && form == 1) {
                // As one mail client writes it: midnight of a zone.
                lines += "EXDATE;TZID=GMT Standard Time:" + dateText(day).toLatin1() + "T000000\r\n";
                exdates.append(QJsonArray{dateText(day) + QStringLiteral("T000000"), QString()});
            } else if (allDay || form == 0) {
                lines += "EXDATE;VALUE=DATE:" + dateText(day).toLatin1() + "\r\n";
                exdates.append(QJsonArray{dateText(day), QString()});
            } else if (form == 1 && !utc && startTime.hour() >= 4) {
                // The same instant in UTC, away from the hours a change of clocks makes ambiguous.
                const QTimeZone local(zone.isEmpty() ? floatingIn : zone);
                const QDateTime at = QDateTime(day, startTime, local).toUTC();
                const QString value = timeText(at.date(), at.time()) + u'Z';
                lines += "EXDATE:" + value.toLatin1() + "\r\n";
                exdates.append(QJsonArray{value, QStringLiteral("UTC")});
            } else {
                const QString value = timeText(day, startTime) + (utc ? QStringLiteral("Z") : QString());
                lines += "EXDATE" + zoneProperty + ":" + value.toLatin1() + "\r\n";
                exdates.append(QJsonArray{value, QString()});
            }
        }
        for (int n = pick(0, 2); n > 0; --n) {
            const QDate day = today.addDays(pick(-40, 40));
            if (allDay) {
                lines += "RDATE;VALUE=DATE:" + dateText(day).toLatin1() + "\r\n";
                rdates.append(QJsonArray{dateText(day), QString()});
            } else if (const int form = pick(0, 2); form == 0) {
                const QString value = timeText(day, QTime(pick(0, 23), 15)) + u'Z';
                lines += "RDATE:" + value.toLatin1() + "\r\n";
                rdates.append(QJsonArray{value, QStringLiteral("UTC")});
            } else if (form == 1) {
                // A period, with seconds no rule of the corpus has, so that it is an occurrence of its own.
                const QTime from(pick(0, 21), 19, 7);
                const QString value = timeText(day, from) + u'Z';
                const QString end = timeText(day, from.addSecs(pick(1, 7200))) + u'Z';
                lines += "RDATE;VALUE=PERIOD:" + value.toLatin1() + "/" + end.toLatin1() + "\r\n";
                rdates.append(QJsonArray{value, QStringLiteral("UTC"), end});
            } else {
                const QString value = timeText(day, QTime(pick(0, 23), 45)) + (utc ? QStringLiteral("Z") : QString());
                lines += "RDATE" + zoneProperty + ":" + value.toLatin1() + "\r\n";
                rdates.append(QJsonArray{value, QString()});
            }
        }
        lines += "END:VEVENT\r\n";
        if (revision >= 2)
            lines += stale;
        // An occurrence moved two hours later, on a rule where every step is one.
        if (plain && !allDay && exdates.isEmpty() && pick(0, 2) == 0) {
            const int step = rule.contains("WEEKLY") ? 7 : 1;
            const QDate day = first.addDays((std::max<qint64>(0, first.daysTo(today)) / step + pick(-5, 5)) * step);
            const QString rid = timeText(day, startTime) + (utc ? QStringLiteral("Z") : QString());
            const QString to = timeText(day, startTime.addSecs(7200)) + (utc ? QStringLiteral("Z") : QString());
            if (startTime.hour() < 21 && day >= first) {
                lines += "BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20260101T000000Z\r\nRECURRENCE-ID" + zoneProperty + ":" + rid.toLatin1()
                         + "\r\nDTSTART" + zoneProperty + ":" + to.toLatin1() + "\r\nDURATION:P" + (durationDays ? QByteArray("1D") : QByteArray())
                         + "T" + QByteArray::number(durationSeconds) + "S\r\nEND:VEVENT\r\n";
                moved.append(QJsonArray{rid, to});
                if (exports_ && pick(0, 1) == 0) {
                    // The same override again, and an earlier revision of it.
                    lines += "BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20260101T000000Z\r\nRECURRENCE-ID" + zoneProperty + ":" + rid.toLatin1()
                             + "\r\nDTSTART" + zoneProperty + ":" + to.toLatin1() + "\r\nDURATION:P" + (durationDays ? QByteArray("1D") : QByteArray())
                             + "T" + QByteArray::number(durationSeconds) + "S\r\nEND:VEVENT\r\n";
                    lines += "BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20250101T000000Z\r\nRECURRENCE-ID" + zoneProperty + ":" + rid.toLatin1()
                             + "\r\nDTSTART" + zoneProperty + ":" + rid.toLatin1() + "\r\nDURATION:PT1S\r\nEND:VEVENT\r\n";
                }
            }
        } else if (exports_ && plain && allDay && exdates.isEmpty() && pick(0, 1) == 0) {
            // An all-day occurrence moved a day on, named by midnight of a zone as one mail client writes it.
            const int step = rule.contains("WEEKLY") ? 7 : 1;
            const QDate day = first.addDays((std::max<qint64>(0, first.daysTo(today)) / step + pick(-5, 5)) * step);
            if (day > first) {
                lines += "BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20260101T000000Z\r\nRECURRENCE-ID;TZID=GMT Standard Time:" + dateText(day).toLatin1()
                         + "T000000\r\nDTSTART;VALUE=DATE:" + dateText(day.addDays(1)).toLatin1() + "\r\nDURATION:P"
                         + QByteArray::number(durationDays) + "D\r\nEND:VEVENT\r\n";
                moved.append(QJsonArray{dateText(day) + QStringLiteral("T000000"), dateText(day.addDays(1))});
            }
        }

        Case c;
        c.window = w;
        c.file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:corpus\r\n"
                 + (calendarZone.isEmpty() ? QByteArray() : "X-WR-TIMEZONE:" + calendarZone + "\r\n")
                 + (described ? describedZone(zone, late) : QByteArray()) + lines + "END:VCALENDAR\r\n";
        QByteArray referenceRule = rule;
        if (const qsizetype at = referenceRule.indexOf(";UNTIL="); at >= 0)
            referenceRule.truncate(at);
        c.reference = QJsonObject{
            {"start", startValue},
            {"zone", QString::fromLatin1(zone.isEmpty() && !allDay ? calendarZone : zone)},
            {"calendar", QString::fromLatin1(calendarZone)},
            {"rules", moreRules},
            {"viewer", viewer},
            {"rule", QString::fromLatin1(referenceRule)},
            {"until", until},
            {"days", durationDays},
            {"length", durationSeconds},
            {"exdates", exdates},
            {"rdates", rdates},
            {"moved", moved},
            {"from", w.from},
            {"to", w.to},
        };
        c.description = QString::fromLatin1(c.file);
        return c;
    }

    std::mt19937 random_;
    bool exports_ = false;
};

// Expands each case with the store and with rrule-reference.py and compares what the pages keep.
void expectAgreement(const std::vector<Case> &cases)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonArray input;
    for (const auto &c : cases)
        input.append(c.reference);
    QFile in(dir.filePath(QStringLiteral("in.json")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    in.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VESK_TEST_DATA "/rrule-reference.py"), in.fileName(), dir.filePath(QStringLiteral("out.json"))});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << "python3 with python3-dateutil (scripts/install-deps) is needed:\n"
                                    << python.readAllStandardError().toStdString();
    QFile out(dir.filePath(QStringLiteral("out.json")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(out.readAll()).array();
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));

    int disagreements = 0;
    size_t compared = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<std::pair<double, double>> reference;
        for (const auto &o : expected[qsizetype(i)].toArray())
            reference.emplace_back(o.toArray()[0].toDouble(), o.toArray()[1].toDouble());
        std::vector<std::pair<double, double>> store;
        for (const auto &e : recordsFromBytes(cases[i].file, cases[i].window, QColor(Qt::red)))
            store.emplace_back(e.start, e.end);
        const Kept want = keep(reference, cases[i].window);
        const Kept got = keep(store, cases[i].window);
        compared += want.firsts.size() + want.today.size();
        if (want == got)
            continue;
        if (++disagreements <= 5) {
            auto show = [&](const Kept &k) {
                std::string s;
                for (const auto &[d, t] : k.firsts)
                    s += QDateTime::fromSecsSinceEpoch(qint64(t), cases[i].window.zone).toString(Qt::ISODate).toStdString() + " ";
                s += "| today:";
                for (double t : k.today)
                    s += " " + QDateTime::fromSecsSinceEpoch(qint64(t), cases[i].window.zone).toString(Qt::ISODate).toStdString();
                return s;
            };
            ADD_FAILURE() << "case " << i << " seen from " << cases[i].window.zone.id().toStdString() << "\n"
                          << cases[i].description.toStdString() << "reference: " << show(want) << "\nstore:     " << show(got);
        }
    }
    EXPECT_EQ(disagreements, 0) << "of " << cases.size() << " events";
    EXPECT_GT(compared, cases.size() * 10);  // the corpus reaches into the windows
}

}  // namespace

TEST(IcsCalendarCrossCheck, RulesAroundTheChangesOfClocksAgreeWithDateutil)
{
    // The moments: each change of clocks of 2026 in Europe and America, seen from there, and a
    // December seen from Tokyo and from UTC.
    const std::vector<QDateTime> moments = {
        QDateTime(QDate(2026, 3, 29), QTime(10, 0), QTimeZone("Europe/Berlin")),
        QDateTime(QDate(2026, 10, 25), QTime(2, 30), QTimeZone("Europe/Berlin")),
        QDateTime(QDate(2026, 3, 8), QTime(12, 0), QTimeZone("America/Los_Angeles")),
        QDateTime(QDate(2026, 11, 1), QTime(1, 30), QTimeZone("America/New_York")),
        QDateTime(QDate(2026, 12, 31), QTime(20, 0), QTimeZone("Asia/Tokyo")),
        QDateTime(QDate(2026, 12, 28), QTime(9, 0), QTimeZone::utc()),
    };
    Corpus corpus(20260329);
    std::vector<Case> cases;
    for (const auto &moment : moments) {
        for (auto &c : corpus.around(moment, 70))
            cases.push_back(std::move(c));
    }
    expectAgreement(cases);
}

TEST(IcsCalendarCrossCheck, FilesAsExportersWriteThemAgreeWithDateutil)
{
    // Seen from Berlin, New York and Kolkata, around a change of clocks and a turn of the year.
    const std::vector<QDateTime> moments = {
        QDateTime(QDate(2026, 3, 29), QTime(10, 0), QTimeZone("Europe/Berlin")),
        QDateTime(QDate(2026, 11, 1), QTime(1, 30), QTimeZone("America/New_York")),
        QDateTime(QDate(2026, 12, 31), QTime(20, 0), QTimeZone("Asia/Kolkata")),
    };
    Corpus corpus(20261213, true);
    std::vector<Case> cases;
    for (const auto &moment : moments) {
        for (auto &c : corpus.around(moment, 140))
            cases.push_back(std::move(c));
    }
    expectAgreement(cases);
}

