// Files as real programs export them, each class with the few lines that matter: one UID given
// several times, all-day series with timed exceptions or a UTC UNTIL, zone descriptions that do not
// reach back, several rules, vendor zone names, a COUNT that counts nothing, floating times under a
// calendar zone, and sub-daily rules that filter.
#include "Platform/linux/Calendar/IcsCalendar.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vesk;
using namespace vesk::ics;

namespace {

const QTimeZone berlin("Europe/Berlin");
const QTimeZone newYork("America/New_York");
const QTimeZone kolkata("Asia/Kolkata");
const std::vector<QTimeZone> viewers = {berlin, newYork, kolkata};

Window around(QDate day, const QTimeZone &zone) { return windowAround(QDateTime(day, QTime(12, 0), zone).toSecsSinceEpoch(), zone); }

QByteArray calendar(const QByteArray &body) { return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" + body + "END:VCALENDAR\r\n"; }
QByteArray vevent(const QByteArray &lines) { return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n"; }

std::vector<StoredEvent> read(const QByteArray &bytes, const Window &w) { return recordsFromBytes(bytes, w, QColor(Qt::red)); }

double utc(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch(); }

std::vector<QDate> datesOf(const std::vector<StoredEvent> &events, const QTimeZone &zone)
{
    std::vector<QDate> dates;
    for (const auto &e : events)
        dates.push_back(QDateTime::fromSecsSinceEpoch(qint64(e.start), zone).date());
    std::sort(dates.begin(), dates.end());
    return dates;
}

std::vector<QString> titlesOf(const std::vector<StoredEvent> &events)
{
    std::vector<QString> titles;
    for (const auto &e : events)
        titles.push_back(e.title.value_or(QStringLiteral("?")));
    return titles;
}

// London as Outlook names and describes it.
const QByteArray gmtStandardTime = "BEGIN:VTIMEZONE\r\nTZID:GMT Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T020000\r\n"
                                   "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
                                   "BEGIN:DAYLIGHT\r\nDTSTART:16010101T010000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\n"
                                   "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

}  // namespace

TEST(IcsCalendarExports, OneUidIsOneRecurrenceSetTheLatestRevisionStandsAlone)
{
    // A re-export: the same series twice, the second edited, with a day taken out.
    const QByteArray series = "UID:x\r\nDTSTART:20260302T100000Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\n";
    const QByteArray master = series + "DTSTAMP:20260101T000000Z\r\n";
    const QByteArray twice = calendar(vevent(master + "SEQUENCE:0\r\nSUMMARY:test123\r\n")
                                      + vevent(master + "SEQUENCE:1\r\nSUMMARY:test123 - edited\r\nEXDATE:20260304T100000Z\r\n"));
    for (const QTimeZone &zone : viewers) {
        const auto events = read(twice, around(QDate(2026, 3, 3), zone));
        EXPECT_EQ(titlesOf(events), std::vector<QString>(4, QStringLiteral("test123 - edited"))) << zone.id().toStdString();
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const StoredEvent &e) { return e.start == utc(2026, 3, 4, 10); }), 0);
    }
    // The same revision: the later DTSTAMP, then the later in the file.
    const QByteArray stamped = calendar(vevent(series + "SEQUENCE:2\r\nSUMMARY:newer\r\nDTSTAMP:20260201T000000Z\r\n")
                                        + vevent(master + "SEQUENCE:2\r\nSUMMARY:older\r\n"));
    EXPECT_EQ(titlesOf(read(stamped, around(QDate(2026, 3, 3), berlin))), std::vector<QString>(5, QStringLiteral("newer")));
    const QByteArray same = calendar(vevent(master + "SUMMARY:first\r\n") + vevent(master + "SUMMARY:last\r\n"));
    EXPECT_EQ(titlesOf(read(same, around(QDate(2026, 3, 3), berlin))), std::vector<QString>(5, QStringLiteral("last")));

    // One override given twice is one occurrence, the higher SEQUENCE's.
    const QByteArray moved = "UID:x\r\nDTSTAMP:20260101T000000Z\r\nRECURRENCE-ID:20260303T100000Z\r\n";
    const auto overridden = read(calendar(vevent(master + "SUMMARY:series\r\n")
                                          + vevent(moved + "SEQUENCE:3\r\nSUMMARY:moved\r\nDTSTART:20260303T150000Z\r\n")
                                          + vevent(moved + "SEQUENCE:1\r\nSUMMARY:moved early\r\nDTSTART:20260303T140000Z\r\n")
                                          + vevent(moved + "SEQUENCE:3\r\nSUMMARY:moved\r\nDTSTART:20260303T150000Z\r\n")),
                                 around(QDate(2026, 3, 3), berlin));
    EXPECT_EQ(titlesOf(overridden), (std::vector<QString>{"series", "series", "series", "series", "moved"}));
}

TEST(IcsCalendarExports, ATimedExceptionOnAnAllDaySeriesMatchesItsDate)
{
    // Outlook: every other Thursday from 2 April 2020, the 16th moved to the 17th and the 30th taken out,
    // both named as midnight of a zone.
    const QByteArray file = calendar(
        gmtStandardTime
        + vevent("UID:o\r\nDTSTAMP:20200401T000000Z\r\nDTSTART;VALUE=DATE:20200402\r\nDTEND;VALUE=DATE:20200403\r\n"
                 "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nEXDATE;TZID=GMT Standard Time:20200430T000000\r\n")
        + vevent("UID:o\r\nDTSTAMP:20200401T000000Z\r\nRECURRENCE-ID;TZID=GMT Standard Time:20200416T000000\r\n"
                 "DTSTART;VALUE=DATE:20200417\r\nDTEND;VALUE=DATE:20200418\r\n"));
    for (const QTimeZone &zone : viewers) {
        EXPECT_EQ(datesOf(read(file, around(QDate(2020, 4, 20), zone)), zone),
                  (std::vector<QDate>{{2020, 4, 2}, {2020, 4, 17}, {2020, 5, 14}, {2020, 5, 28}}))
            << zone.id().toStdString();
    }
}

TEST(IcsCalendarExports, AnAllDaySeriesWithAUtcUntilEndsOnTheSameDayEverywhere)
{
    // Google: the end of the last day in UTC, in a calendar with no zone of its own.
    const QByteArray google = calendar(vevent("UID:g\r\nDTSTAMP:20080101T000000Z\r\nDTSTART;VALUE=DATE:20080317\r\n"
                                              "RRULE:FREQ=DAILY;UNTIL=20080323T235959Z\r\n"));
    // Outlook: the start of the last day in the calendar's zone.
    const QByteArray outlook = calendar(gmtStandardTime
                                        + vevent("UID:o\r\nDTSTAMP:20200101T000000Z\r\nDTSTART;VALUE=DATE:20200910\r\n"
                                                 "RRULE:FREQ=DAILY;UNTIL=20200916T230000Z\r\n"));
    for (const QTimeZone &zone : viewers) {
        EXPECT_EQ(datesOf(read(google, around(QDate(2008, 3, 20), zone)), zone).back(), QDate(2008, 3, 23)) << zone.id().toStdString();
        EXPECT_EQ(datesOf(read(outlook, around(QDate(2020, 9, 12), zone)), zone).back(), QDate(2020, 9, 17)) << zone.id().toStdString();
    }
    // Finding the calendar's zone leaves the walk over its events where it was.
    const Window w = around(QDate(2020, 9, 12), berlin);
    EXPECT_LT(ParsedFile::parse(outlook).expand(w, w.dayStart).cost, 100);
    // A calendar zone named by X-WR-TIMEZONE: Tokyo's 24 March begins before 23:59:59 UTC on the 23rd.
    const QByteArray tokyo = calendar("X-WR-TIMEZONE:Asia/Tokyo\r\n"
                                      + vevent("UID:t\r\nDTSTAMP:20080101T000000Z\r\nDTSTART;VALUE=DATE:20080317\r\n"
                                               "RRULE:FREQ=DAILY;UNTIL=20080323T235959Z\r\n"));
    EXPECT_EQ(datesOf(read(tokyo, around(QDate(2008, 3, 20), newYork)), newYork).back(), QDate(2008, 3, 24));
}

TEST(IcsCalendarExports, AZoneDescriptionThatDoesNotReachBackFallsBackToTheSystemZoneOfItsName)
{
    // Observances from October 2018 only; the events go back to 2016.
    const QByteArray shortBerlin = "BEGIN:STANDARD\r\nDTSTART:20181028T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                   "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                                   "DTSTART:20190331T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                   "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const QByteArray events = vevent("UID:w\r\nDTSTAMP:20160101T000000Z\r\nDTSTART;TZID=Z:20160105T100000\r\n")
                              + vevent("UID:s\r\nDTSTAMP:20160101T000000Z\r\nDTSTART;TZID=Z:20160205T100000\r\n");
    auto named = [&](const QByteArray &tzid, const QByteArray &extra) {
        QByteArray body = events;
        body.replace("TZID=Z", "TZID=" + tzid);
        return calendar("BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n" + extra + shortBerlin + body);
    };
    for (const QByteArray &file : {named("Europe/Berlin", {}), named("Berliner Zeit", "X-LIC-LOCATION:Europe/Berlin\r\n")}) {
        const auto found = read(file, around(QDate(2016, 1, 20), kolkata));
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].start, utc(2016, 1, 5, 9));
        EXPECT_EQ(found[1].start, utc(2016, 2, 5, 9));
    }
    // A name the system does not know keeps the offset the first observance changes from.
    const auto unknown = read(named("Somewhere", {}), around(QDate(2016, 1, 20), kolkata));
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0].start, utc(2016, 1, 5, 8));
}

TEST(IcsCalendarExports, SeveralRulesAreTheirUnion)
{
    const auto events = read(calendar(vevent("UID:u\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260305T100000Z\r\n"
                                             "RRULE:FREQ=WEEKLY;BYDAY=TH\r\nRRULE:FREQ=MONTHLY;BYDAY=2MO\r\n")),
                             around(QDate(2026, 3, 20), berlin));
    EXPECT_EQ(datesOf(events, berlin), (std::vector<QDate>{{2026, 3, 5}, {2026, 3, 9}, {2026, 3, 12}, {2026, 3, 19}, {2026, 3, 26},
                                                           {2026, 4, 2}, {2026, 4, 9}, {2026, 4, 13}, {2026, 4, 16}, {2026, 4, 23},
                                                           {2026, 4, 30}}));
}

TEST(IcsCalendarExports, AVendorPrefixedZoneNameIsTheZoneItEndsWith)
{
    const auto events = read(calendar(vevent("UID:a\r\nDTSTAMP:20260101T000000Z\r\n"
                                             "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260310T100000\r\n")
                                      + vevent("UID:b\r\nDTSTAMP:20260101T000000Z\r\n"
                                               "DTSTART;TZID=/mozilla.org/20070129_1/America/New_York:20260310T100000\r\n")
                                      + vevent("UID:c\r\nDTSTAMP:20260101T000000Z\r\n"
                                               "DTSTART;TZID=/example.org/Nowhere/Special:20260310T100000\r\n")),
                             around(QDate(2026, 3, 10), kolkata));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].start, utc(2026, 3, 10, 9));
    EXPECT_EQ(events[1].start, utc(2026, 3, 10, 14));
    EXPECT_EQ(events[2].start, utc(2026, 3, 10, 4, 30));  // no zone of that name: floating
}

TEST(IcsCalendarExports, ACountThatIsNotPositiveIsIgnoredBesideUntilAndCounted)
{
    const QByteArray file = calendar(vevent("UID:c\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260302T100000Z\r\n"
                                            "RRULE:FREQ=DAILY;COUNT=-1;UNTIL=20260306T100000Z\r\n"));
    const Window w = around(QDate(2026, 3, 3), berlin);
    EXPECT_EQ(datesOf(read(file, w), berlin),
              (std::vector<QDate>{{2026, 3, 2}, {2026, 3, 3}, {2026, 3, 4}, {2026, 3, 5}, {2026, 3, 6}}));
    EXPECT_EQ(ParsedFile::parse(file).expand(w, w.dayStart).ignoredCounts, 1);
}

TEST(IcsCalendarExports, FloatingTimesAreReadInTheCalendarsNamedZone)
{
    const QByteArray body = vevent("UID:f\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260310T100000\r\nDTEND:20260310T110000\r\n");
    const auto google = read(calendar("X-WR-TIMEZONE:America/New_York\r\n" + body), around(QDate(2026, 3, 10), berlin));
    ASSERT_EQ(google.size(), 1u);
    EXPECT_EQ(google[0].start, utc(2026, 3, 10, 14));
    EXPECT_EQ(google[0].end, utc(2026, 3, 10, 15));
    // A name no zone has leaves them floating, in the viewer's zone.
    const auto unknown = read(calendar("X-WR-TIMEZONE:Mars/Olympus\r\n" + body), around(QDate(2026, 3, 10), berlin));
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].start, utc(2026, 3, 10, 9));
}

TEST(IcsCalendarExports, SubDailyRulesThatFilterRepeatWithinTheWindow)
{
    // Mondays at 09:00 and 10:00 Berlin time, from a Monday in February: 16 March is today.
    const Window w = around(QDate(2026, 3, 16), berlin);
    const auto events = read(calendar(vevent("UID:h\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20260202T090000\r\n"
                                             "DURATION:PT30M\r\nRRULE:FREQ=HOURLY;BYDAY=MO;BYHOUR=9,10\r\n")),
                             w);
    std::vector<QDateTime> starts;
    for (const auto &e : events)
        starts.push_back(QDateTime::fromSecsSinceEpoch(qint64(e.start), berlin));
    std::sort(starts.begin(), starts.end());
    // Each Monday's first, and both of today's; summer time from 29 March keeps the wall clock.
    std::vector<QDateTime> want;
    for (QDate d(2026, 2, 2); d < QDate(2026, 5, 1); d = d.addDays(7)) {
        want.push_back(QDateTime(d, QTime(9, 0), berlin));
        if (d == QDate(2026, 3, 16))
            want.push_back(QDateTime(d, QTime(10, 0), berlin));
    }
    EXPECT_EQ(starts, want);

    // Every fifteen minutes on weekdays between 08:00 and 09:59 UTC, counted: the tenth is the last.
    const auto counted = read(calendar(vevent("UID:m\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260313T080000Z\r\n"
                                              "RRULE:FREQ=MINUTELY;INTERVAL=15;BYHOUR=8,9;BYDAY=MO,TU,WE,TH,FR;COUNT=10\r\n")),
                              w);
    std::vector<double> countedStarts;
    for (const auto &e : counted)
        countedStarts.push_back(e.start);
    std::sort(countedStarts.begin(), countedStarts.end());
    // Friday's eight, then Monday (today) 08:00 and 08:15.
    EXPECT_EQ(countedStarts, (std::vector<double>{utc(2026, 3, 13, 8), utc(2026, 3, 16, 8), utc(2026, 3, 16, 8, 15)}));
}
