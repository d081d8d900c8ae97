// Files read as RFC 5545 reads them: zones and their changes of clocks, UNTIL and COUNT, ranges of
// overrides, periods, nominal durations, and the texts and encodings a file comes in.
#include "Platform/linux/Calendar/IcsCalendar.h"
#include "Platform/linux/Calendar/IcsZone.h"

#include <QDateTime>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>

using namespace vesk;
using namespace vesk::ics;

namespace {

const QTimeZone berlin("Europe/Berlin");
const QTimeZone losAngeles("America/Los_Angeles");
const QTimeZone newYork("America/New_York");
const QTimeZone tokyo("Asia/Tokyo");

// The window the store keeps around noon of `day` in `zone`.
Window around(QDate day, const QTimeZone &zone) { return windowAround(QDateTime(day, QTime(12, 0), zone).toSecsSinceEpoch(), zone); }

QByteArray calendar(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" + body + "END:VCALENDAR\r\n";
}

QByteArray event(const QByteArray &lines)
{
    return "BEGIN:VEVENT\r\nUID:e\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

std::vector<StoredEvent> read(const QByteArray &bytes, const Window &w)
{
    return recordsFromBytes(bytes, w, QColor(Qt::red));
}

double at(QDate day, QTime time, const QTimeZone &zone) { return QDateTime(day, time, zone).toSecsSinceEpoch(); }
double utc(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch(); }

std::vector<double> startsOf(const std::vector<StoredEvent> &events)
{
    std::vector<double> starts;
    for (const auto &e : events)
        starts.push_back(e.start);
    std::sort(starts.begin(), starts.end());
    return starts;
}

// The local dates the events start on.
std::vector<QDate> datesOf(const std::vector<StoredEvent> &events, const QTimeZone &zone)
{
    std::vector<QDate> dates;
    for (double s : startsOf(events))
        dates.push_back(QDateTime::fromSecsSinceEpoch(qint64(s), zone).date());
    return dates;
}

// Europe/Berlin as the files of mail clients describe it.
const QByteArray berlinZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
                              "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
                              "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                              "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

}  // namespace

TEST(IcsCalendarRfc, AUtcUntilIsAnInstantNotAWallClockTime)
{
    // 09:00 in Berlin on 25 March is 08:00 UTC: within the (inclusive) UNTIL.
    const auto berlinSeries = read(calendar(event("DTSTART;TZID=Europe/Berlin:20260304T090000\r\n"
                                                  "RRULE:FREQ=WEEKLY;BYDAY=WE;UNTIL=20260325T080000Z\r\n")),
                                   around(QDate(2026, 3, 15), berlin));
    EXPECT_EQ(datesOf(berlinSeries, berlin),
              (std::vector<QDate>{{2026, 3, 4}, {2026, 3, 11}, {2026, 3, 18}, {2026, 3, 25}}));
    // West of UTC: 09:00 in New York on 8 December is 14:00 UTC, after an UNTIL of 10:00 UTC.
    const auto newYorkSeries = read(calendar(event("DTSTART;TZID=America/New_York:20261117T090000\r\n"
                                                   "RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20261208T100000Z\r\n")),
                                    around(QDate(2026, 12, 1), newYork));
    EXPECT_EQ(datesOf(newYorkSeries, newYork), (std::vector<QDate>{{2026, 11, 17}, {2026, 11, 24}, {2026, 12, 1}}));
}

TEST(IcsCalendarRfc, ATimeInASpringGapMeansTheTimeAfterItWithoutAZoneDescription)
{
    // Every day at 02:10 in Los Angeles: on 8 March 02:10 does not exist and is 03:10 summer time.
    const Window march = around(QDate(2026, 3, 15), losAngeles);
    const auto daily = read(calendar(event("DTSTART;TZID=America/Los_Angeles:20260301T021000\r\nRRULE:FREQ=DAILY\r\n")), march);
    const auto dates = datesOf(daily, losAngeles);
    ASSERT_EQ(dates.size(), size_t(QDate(2026, 3, 1).daysTo(QDate(2026, 5, 1))));
    EXPECT_EQ(dates.front(), QDate(2026, 3, 1));
    EXPECT_EQ(dates.back(), QDate(2026, 4, 30));
    EXPECT_EQ(startsOf(daily)[7], at(QDate(2026, 3, 8), QTime(3, 10), losAngeles));
    EXPECT_EQ(startsOf(daily)[8], at(QDate(2026, 3, 9), QTime(2, 10), losAngeles));
    // A single event at 02:30 on the day Berlin springs forward, named and floating.
    const Window berlinMarch = around(QDate(2026, 3, 15), berlin);
    for (const QByteArray start : {"DTSTART;TZID=Europe/Berlin:20260329T023000", "DTSTART:20260329T023000"}) {
        const auto single = read(calendar(event(start + "\r\nDURATION:PT30M\r\n")), berlinMarch);
        ASSERT_EQ(single.size(), 1u) << start.constData();
        EXPECT_EQ(single[0].start, utc(2026, 3, 29, 1, 30)) << start.constData();
        EXPECT_EQ(single[0].end - single[0].start, 1800);
    }
}

TEST(IcsCalendarRfc, ATimeInASpringGapMeansTheTimeAfterItWithAZoneDescription)
{
    const auto single = read(calendar(berlinZone + event("DTSTART;TZID=Europe/Berlin:20260329T023000\r\n")),
                             around(QDate(2026, 3, 15), berlin));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].start, utc(2026, 3, 29, 1, 30));  // 03:30 summer time
}

TEST(IcsCalendarRfc, ATimeThatOccursTwiceIsItsFirstOccurrence)
{
    const Window october = around(QDate(2026, 10, 15), berlin);
    const std::vector<QByteArray> files = {
        calendar(berlinZone + event("DTSTART;TZID=Europe/Berlin:20261025T023000\r\n")),
        calendar(event("DTSTART;TZID=Europe/Berlin:20261025T023000\r\n")),
        calendar(event("DTSTART:20261025T023000\r\n")),
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const auto single = read(files[i], october);
        ASSERT_EQ(single.size(), 1u) << "file " << i;
        EXPECT_EQ(single[0].start, utc(2026, 10, 25, 0, 30)) << "file " << i;  // 02:30 summer time
    }
}

TEST(IcsCalendarRfc, RangeThisAndFutureMovesTheInstanceAndAllAfterIt)
{
    const auto events = read(calendar(event("SUMMARY:Old\r\nDTSTART:20260302T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n")
                                      + event("SUMMARY:New\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:20260316T090000Z\r\n"
                                              "DTSTART:20260316T100000Z\r\nDURATION:PT2H\r\n")),
                             around(QDate(2026, 3, 15), QTimeZone::utc()));
    ASSERT_EQ(events.size(), 5u);
    std::vector<std::pair<double, QString>> seen;
    for (const auto &e : events)
        seen.emplace_back(e.start, e.title.value_or(QString()));
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<double, QString>> expected = {
        {utc(2026, 3, 2, 9), "Old"}, {utc(2026, 3, 9, 9), "Old"}, {utc(2026, 3, 16, 10), "New"},
        {utc(2026, 3, 23, 10), "New"}, {utc(2026, 3, 30, 10), "New"}};
    EXPECT_EQ(seen, expected);
    for (const auto &e : events)
        EXPECT_EQ(e.end - e.start, e.title == QStringLiteral("New") ? 7200 : 3600);
}

TEST(IcsCalendarRfc, APeriodKeepsItsOwnEnd)
{
    const auto events = read(calendar(event("DTSTART:20260302T090000Z\r\nDURATION:PT1H\r\n"
                                            "RDATE;VALUE=PERIOD:20260310T140000Z/20260310T170000Z,20260311T140000Z/PT30M\r\n")),
                             around(QDate(2026, 3, 15), QTimeZone::utc()));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].end - events[0].start, 3600);
    EXPECT_EQ(events[1].start, utc(2026, 3, 10, 14));
    EXPECT_EQ(events[1].end, utc(2026, 3, 10, 17));
    EXPECT_EQ(events[2].end - events[2].start, 1800);
}

TEST(IcsCalendarRfc, DaysAndWeeksOfADurationAreCalendarDays)
{
    const Window march = around(QDate(2026, 3, 15), berlin);
    // Noon to noon across the change to summer time: 23 hours.
    const auto day = read(calendar(event("DTSTART;TZID=Europe/Berlin:20260328T120000\r\nDURATION:P1D\r\n")), march);
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].end, at(QDate(2026, 3, 29), QTime(12, 0), berlin));
    const auto week = read(calendar(berlinZone + event("DTSTART;TZID=Europe/Berlin:20260325T120000\r\nDURATION:P1WT1H\r\n")), march);
    ASSERT_EQ(week.size(), 1u);
    EXPECT_EQ(week[0].end, at(QDate(2026, 4, 1), QTime(13, 0), berlin));
}

TEST(IcsCalendarRfc, AnExcludedDateIsADayOfTheEventsZone)
{
    // Every day at 08:00 in Tokyo, seen from Los Angeles, where that is the evening before.
    const QByteArray tokyoZone = "BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                 "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const QByteArray series = event("DTSTART;TZID=Asia/Tokyo:20260310T080000\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEXDATE;VALUE=DATE:20260312\r\n");
    const Window w = around(QDate(2026, 3, 15), losAngeles);
    const std::vector<QDate> expected = {{2026, 3, 10}, {2026, 3, 11}, {2026, 3, 13}, {2026, 3, 14}};
    EXPECT_EQ(datesOf(read(calendar(tokyoZone + series), w), tokyo), expected);
    EXPECT_EQ(datesOf(read(calendar(series), w), tokyo), expected);
}

TEST(IcsCalendarRfc, AnUntilDateIncludesThatWholeDateOfTheEventsZone)
{
    const Window w = around(QDate(2026, 3, 15), losAngeles);
    // Stepped evenly, and walked through filters.
    for (const QByteArray rule : {"FREQ=DAILY;UNTIL=20260310", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;UNTIL=20260310"}) {
        const auto events = read(calendar(event("DTSTART;TZID=Asia/Tokyo:20260305T080000\r\nRRULE:" + rule + "\r\n")), w);
        const auto dates = datesOf(events, tokyo);
        ASSERT_FALSE(dates.empty()) << rule.constData();
        EXPECT_EQ(dates.size(), 6u) << rule.constData();
        EXPECT_EQ(dates.back(), QDate(2026, 3, 10)) << rule.constData();
    }
}

TEST(IcsCalendarRfc, HourlyStepsInLocalTimeAcrossTheFallBack)
{
    const auto events = read(calendar(event("DTSTART;TZID=Europe/Berlin:20261025T000000\r\nRRULE:FREQ=HOURLY;COUNT=6\r\n")),
                             around(QDate(2026, 10, 25), berlin));  // today, when every occurrence is kept
    const std::vector<double> expected = {utc(2026, 10, 24, 22), utc(2026, 10, 24, 23), utc(2026, 10, 25, 0),
                                          utc(2026, 10, 25, 2),  utc(2026, 10, 25, 3),  utc(2026, 10, 25, 4)};
    EXPECT_EQ(startsOf(events), expected);  // 00:00, 01:00, 02:00 summer time, then 03:00 to 05:00 standard time
}

TEST(IcsCalendarRfc, WeekNumbersFollowTheWeeksOfTheYear)
{
    // Week 1 of 2027 begins on Monday 4 January: December 2026 has no instance.
    const auto events = read(calendar(event("DTSTART:20250106T090000Z\r\nRRULE:FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO\r\n")),
                             around(QDate(2026, 12, 15), QTimeZone::utc()));
    EXPECT_EQ(startsOf(events), std::vector<double>{utc(2027, 1, 4, 9)});
    // Week 1 of 2026 began on Monday 29 December 2025.
    const auto earlier = read(calendar(event("DTSTART:20250106T090000Z\r\nRRULE:FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO,FR\r\n")),
                              around(QDate(2025, 12, 15), QTimeZone::utc()));
    EXPECT_EQ(startsOf(earlier), (std::vector<double>{utc(2025, 12, 29, 9), utc(2026, 1, 2, 9)}));
}

TEST(IcsCalendarRfc, CountedRulesWithFiltersReachTheWindowOrAreReported)
{
    const Window w = around(QDate(2026, 3, 15), QTimeZone::utc());
    // Twice a day since 1970, counted: today is past 40,000 occurrences.
    const auto twice = read(calendar(event("DTSTART:19700101T090000Z\r\nRRULE:FREQ=DAILY;BYHOUR=9,21;COUNT=100000\r\n")), w);
    std::set<QDate> days;
    for (const auto &e : twice)
        days.insert(QDateTime::fromSecsSinceEpoch(qint64(e.start), QTimeZone::utc()).date());
    EXPECT_EQ(days.size(), size_t(QDate(2026, 2, 1).daysTo(QDate(2026, 5, 1))));
    const std::vector<double> today = {utc(2026, 3, 15, 9), utc(2026, 3, 15, 21)};
    for (double t : today)
        EXPECT_NE(std::find_if(twice.begin(), twice.end(), [&](const StoredEvent &e) { return e.start == t; }), twice.end());
    // The count ends it on the day it runs out: 20,522 days of two, then one.
    const int count = 2 * int(QDate(1970, 1, 1).daysTo(QDate(2026, 3, 10))) + 1;
    const auto ending = read(calendar(event("DTSTART:19700101T090000Z\r\nRRULE:FREQ=DAILY;BYHOUR=9,21;COUNT="
                                            + QByteArray::number(count) + "\r\n")), w);
    ASSERT_FALSE(ending.empty());
    EXPECT_EQ(startsOf(ending).back(), utc(2026, 3, 10, 9));
    // Weekly on two days from a start the rule does not produce, which counts as the first.
    const auto weekly = read(calendar(event("DTSTART:20000104T090000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=2732\r\n")), w);
    ASSERT_FALSE(weekly.empty());
    EXPECT_EQ(startsOf(weekly).back(), utc(2026, 3, 4, 9));  // the 2,732nd, the start included
    // A rule that does not repeat in cycles of days, too long to walk, is reported.
    const FileRecords monthly = ParsedFile::parse(calendar(event("DTSTART:19000101T090000Z\r\n"
                                                                 "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15;COUNT=900000\r\n")))
                                    .expand(w, w.dayStart);
    EXPECT_EQ(monthly.unreachedRules, 1);
}

TEST(IcsCalendarRfc, AnEmptySummaryIsAnEmptyTitle)
{
    const Window w = around(QDate(2026, 3, 15), QTimeZone::utc());
    const auto empty = read(calendar(event("SUMMARY:\r\nDTSTART:20260310T090000Z\r\n")), w);
    ASSERT_EQ(empty.size(), 1u);
    ASSERT_TRUE(empty[0].title.has_value());
    EXPECT_TRUE(empty[0].title->isEmpty());
    // A folded value is not empty, and an event without the property has no title.
    const auto folded = read(calendar(event("SUMMARY:\r\n Standup\r\nDTSTART:20260310T090000Z\r\n")), w);
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded[0].title, QStringLiteral("Standup"));
    const auto none = read(calendar(event("DTSTART:20260310T090000Z\r\n")), w);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].title.has_value());
}

TEST(IcsCalendarRfc, ACountIncludesAStartTheRuleDoesNotProduce)
{
    // A Tuesday start of a Wednesday rule: the start and two Wednesdays.
    const auto events = read(calendar(event("DTSTART:20260303T090000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=3\r\n")),
                             around(QDate(2026, 3, 15), QTimeZone::utc()));
    EXPECT_EQ(startsOf(events), (std::vector<double>{utc(2026, 3, 3, 9), utc(2026, 3, 4, 9), utc(2026, 3, 11, 9)}));
}

TEST(IcsCalendarRfc, AUtcUntilOnAFloatingSeriesComparesTheViewersTime)
{
    // 09:00 floating on 5 March is 08:00 UTC in Berlin (inside UNTIL) and 14:00 UTC in New York.
    for (const QByteArray rule : {"FREQ=DAILY;UNTIL=20260305T080000Z", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20260305T080000Z"}) {
        const QByteArray file = calendar(event("DTSTART:20260302T090000\r\nRRULE:" + rule + "\r\n"));
        EXPECT_EQ(datesOf(read(file, around(QDate(2026, 3, 15), berlin)), berlin).size(), 4u) << rule.constData();
        EXPECT_EQ(datesOf(read(file, around(QDate(2026, 3, 15), newYork)), newYork).size(), 3u) << rule.constData();
    }
}

TEST(IcsCalendarRfc, AZoneThatChangesEverySecondIsRefusedAndTheEventsStillShow)
{
    // Both rules of this zone would change the clocks every second since 1600.
    const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Spin\r\nBEGIN:STANDARD\r\nDTSTART:16000101T000000\r\n"
                            "RRULE:FREQ=SECONDLY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                            "BEGIN:DAYLIGHT\r\nDTSTART:16000101T000000\r\nRRULE:FREQ=SECONDLY;INTERVAL=2\r\n"
                            "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const QByteArray file = calendar(zone + event("SUMMARY:Here\r\nDTSTART;TZID=Spin:20260310T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"));
    EXPECT_LT(file.size(), 600);
    // Run apart, so that a hang fails here instead of stopping every later test.
    auto reading = std::async(std::launch::async, [&] { return read(file, around(QDate(2026, 3, 15), QTimeZone::utc())); });
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a zone that changes every second did not end";
        std::_Exit(1);
    }
    const auto events = reading.get();
    EXPECT_EQ(startsOf(events), (std::vector<double>{utc(2026, 3, 10, 8), utc(2026, 3, 11, 8), utc(2026, 3, 12, 8)}));
}

TEST(IcsCalendarRfc, FilesInOtherEncodingsAreRead)
{
    const Window w = around(QDate(2026, 3, 15), QTimeZone::utc());
    const QString text = calendar(event("SUMMARY:Café 東京\r\nDTSTART:20260310T090000Z\r\n"));
    for (auto encoding : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(text);
        const auto events = read(bytes, w);
        ASSERT_EQ(events.size(), 1u) << int(encoding);
        EXPECT_EQ(events[0].title, QStringLiteral("Café 東京"));
    }
    // Bytes that are not UTF-8 are Latin-1; the lines that are UTF-8 stay so.
    const auto latin = read(calendar(event("SUMMARY:Caf\xe9 cr\xe8me\r\nLOCATION:Zürich\r\nDTSTART:20260310T090000Z\r\n")), w);
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_EQ(latin[0].title, QStringLiteral("Café crème"));
    const auto mixed = read(calendar(event("SUMMARY:Café\r\nDESCRIPTION:na\xefve\r\nDTSTART:20260310T090000Z\r\n")), w);
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].title, QStringLiteral("Café"));
}

TEST(IcsCalendarRfc, LongTitlesAreCut)
{
    const auto events = read(calendar(event("SUMMARY:" + QByteArray(1'000'000, 'x') + "\r\nDTSTART:20260310T090000Z\r\n")),
                             around(QDate(2026, 3, 15), QTimeZone::utc()));
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].title.has_value());
    EXPECT_EQ(events[0].title->size(), maxTextLength);
    // A title folded over many lines, of two-byte characters, is cut whole characters in, and the
    // lines after it are read.
    QByteArray folded = "SUMMARY:";
    for (int i = 0; i < 30000; ++i)
        folded += i % 30 == 29 ? "\xC3\xA9\r\n " : "\xC3\xA9";
    const auto longFolded = read(calendar(event(folded + "\r\nLOCATION:" + QByteArray(100'000, '\\') + "\r\n"
                                                "DTSTART:20260310T090000Z\r\nDURATION:PT1H\r\n")),
                                 around(QDate(2026, 3, 15), QTimeZone::utc()));
    ASSERT_EQ(longFolded.size(), 1u);
    EXPECT_EQ(longFolded[0].title, QString(maxTextLength, QChar(0xE9)));
    EXPECT_EQ(longFolded[0].end - longFolded[0].start, 3600);
    // A cut never splits a character that takes two UTF-16 units.
    QByteArray wide;
    for (int i = 0; i < maxTextLength; ++i)
        wide += "\xF0\x9F\x93\x85";  // a calendar emoji, outside the basic plane
    const auto emoji = read(calendar(event("SUMMARY:a" + wide + "\r\nDTSTART:20260310T090000Z\r\n")),
                            around(QDate(2026, 3, 15), QTimeZone::utc()));
    ASSERT_EQ(emoji.size(), 1u);
    EXPECT_LE(emoji[0].title->size(), maxTextLength);
    EXPECT_FALSE(emoji[0].title->back().isHighSurrogate());
}

// Zones files describe for themselves: offsets that last less than a day, offsets no zone has, and
// descriptions built to make their expansion cost minutes.
namespace {

QByteArray namedEvent(const QByteArray &lines, const QByteArray &uid = "e")
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

QByteArray observance(const char *kind, const QByteArray &start, const QByteArray &rule, const char *from, const char *to)
{
    return QByteArray("BEGIN:") + kind + "\r\nDTSTART:" + start + "\r\n" + (rule.isEmpty() ? QByteArray() : "RRULE:" + rule + "\r\n")
           + "TZOFFSETFROM:" + from + "\r\nTZOFFSETTO:" + to + "\r\nEND:" + kind + "\r\n";
}

QByteArray zone(const QByteArray &id, const QByteArray &observances)
{
    return "BEGIN:VTIMEZONE\r\nTZID:" + id + "\r\n" + observances + "END:VTIMEZONE\r\n";
}

// Reads apart from the test, so that a file that takes minutes fails here instead of holding up
// every later test: a guard against a hang, not a speed target.
FileRecords expandGuarded(const QByteArray &bytes, const Window &w, int64_t costLimit = maxCostPerFile)
{
    auto reading = std::async(std::launch::async, [&] {
        const ParsedFile file = ParsedFile::parse(bytes);
        return file.expand(w, w.dayStart, costLimit);
    });
    if (reading.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        ADD_FAILURE() << "expanding a file of " << bytes.size() << " bytes did not end in seconds";
        std::_Exit(1);
    }
    return reading.get();
}

std::vector<double> startsIn(const FileRecords &records)
{
    std::vector<double> starts;
    for (const auto &day : records.firsts) {
        if (day)
            starts.push_back(day->event.start);
    }
    return starts;
}

}  // namespace

TEST(IcsZone, AnOffsetThatLastsLessThanADayPlacesTheTimesWithinIt)
{
    // -07:15 from the last Wednesday of March at 01:00 to the first Thursday of April at 00:00: in
    // 2027 from 31 March 09:00 UTC to 1 April 07:15 UTC.
    const QByteArray shortLived = zone("Brief", observance("DAYLIGHT", "19700325T010000", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1WE", "-0800", "-0715")
                                                    + observance("STANDARD", "19700402T000000", "FREQ=YEARLY;BYMONTH=4;BYDAY=1TH", "-0715", "-0800"));
    const Window w = around(QDate(2027, 3, 31), QTimeZone::utc());
    auto startOf = [&](const QByteArray &local) {
        const auto starts = startsOf(read(calendar(shortLived + namedEvent("DTSTART;TZID=Brief:" + local + "\r\n")), w));
        return starts.size() == 1 ? starts.front() : -1.0;
    };
    EXPECT_EQ(startOf("20270331T220000"), utc(2027, 4, 1, 5, 15));
    EXPECT_EQ(startOf("20270331T220000"), 1806556500.0);
    EXPECT_EQ(startOf("20270331T000000"), utc(2027, 3, 31, 8));          // before the change: -08:00
    EXPECT_EQ(startOf("20270331T020000"), utc(2027, 3, 31, 9, 15));      // 01:00-01:45 is skipped, 02:00 is -07:15
    EXPECT_EQ(startOf("20270331T011000"), utc(2027, 3, 31, 9, 10));      // within the gap: read with the offset before it
    EXPECT_EQ(startOf("20270331T233000"), utc(2027, 4, 1, 6, 45));       // 23:15-24:00 occurs twice: the first
    EXPECT_EQ(startOf("20270401T010000"), utc(2027, 4, 1, 9));           // after it: -08:00 again
}

TEST(IcsZone, AFixedOffsetNoZoneHasIsReadAsTheZoneOfItsNameOrFloating)
{
    const Window w = around(QDate(2026, 3, 10), QTimeZone::utc());
    for (const char *offset : {"+9959", "-2601"}) {
        SCOPED_TRACE(offset);
        const QByteArray far = zone("Far", observance("STANDARD", "19700101T000000", "", offset, offset));
        const auto floating = read(calendar(far + namedEvent("DTSTART;TZID=Far:20260310T090000\r\n")), w);
        EXPECT_EQ(startsOf(floating), std::vector<double>{utc(2026, 3, 10, 9)});
    }
    const QByteArray tokyo = zone("Asia/Tokyo", observance("STANDARD", "19700101T000000", "", "+9959", "+9959"));
    const auto named = read(calendar(tokyo + namedEvent("DTSTART;TZID=Asia/Tokyo:20260310T090000\r\n")), w);
    EXPECT_EQ(startsOf(named), std::vector<double>{utc(2026, 3, 10, 0)});
}

TEST(IcsZone, RulesOnADayThatNeverComesAreTakenAtTheirStart)
{
    // 58 observances on every 30 February (about 8 KB), each from another offset.
    QByteArray observances = observance("STANDARD", "19700101T000000", "", "+0100", "+0100");
    for (int i = 0; i < 58; ++i)
        observances += observance("DAYLIGHT", "16010101T000000", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "+0100", "+0200");
    const QByteArray bytes = calendar(zone("Never", observances) + namedEvent("DTSTART;TZID=Never:20260310T090000\r\n"));
    const FileRecords records = expandGuarded(bytes, around(QDate(2026, 3, 10), QTimeZone::utc()));
    EXPECT_EQ(startsIn(records), std::vector<double>{utc(2026, 3, 10, 8)});
}

TEST(IcsZone, ADescriptionOfTooManyObservancesIsSetAsideForTheZoneOfItsName)
{
    // 1,000 observances (about 136 KB): the database's zone of that name, or floating times.
    auto bomb = [](const QByteArray &id) {
        QByteArray observances;
        for (int i = 0; i < 1000; ++i)
            observances += observance(i % 2 ? "DAYLIGHT" : "STANDARD", "16010101T000000", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "+0500", "+0500");
        return zone(id, observances);
    };
    const Window w = around(QDate(2026, 3, 10), QTimeZone::utc());
    const QByteArray bytes = calendar(bomb("Europe/Berlin") + bomb("Nowhere") + namedEvent("DTSTART;TZID=Europe/Berlin:20260310T090000\r\n", "a")
                                      + namedEvent("DTSTART;TZID=Nowhere:20260311T090000\r\n", "b"));
    EXPECT_GT(bytes.size(), 2 * 130000);
    const FileRecords records = expandGuarded(bytes, w);
    EXPECT_EQ(startsIn(records), (std::vector<double>{utc(2026, 3, 10, 8), utc(2026, 3, 11, 9)}));
    EXPECT_EQ(records.setAsideZones, 2);
    // At the cap it is still the file's own.
    QByteArray observances;
    for (int i = 0; i < maxObservances; ++i)
        observances += observance("STANDARD", "19700101T000000", "", "+0500", "+0500");
    const FileRecords atCap = expandGuarded(calendar(zone("Nowhere", observances) + namedEvent("DTSTART;TZID=Nowhere:20260311T090000\r\n")), w);
    EXPECT_EQ(startsIn(atCap), std::vector<double>{utc(2026, 3, 11, 4)});
    EXPECT_EQ(atCap.setAsideZones, 0);
}

TEST(IcsZone, CountedRulesFromCenturiesAgoReachTheWindowAndEndWhereTheirCountDoes)
{
    // Summer time from the last day of each month to the first of the next: counted a million times
    // from 1601 (still going), or 1,400 times from 1900 (over in 2016).
    auto monthly = [](const QByteArray &start, const QByteArray &count) {
        return zone("Monthly", observance("DAYLIGHT", start + "0131T020000", "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=" + count, "+0100", "+0200")
                                   + observance("STANDARD", "16010201T020000", "FREQ=MONTHLY;BYMONTHDAY=1;COUNT=1000000", "+0200", "+0100"));
    };
    const Window w = around(QDate(2026, 3, 20), QTimeZone::utc());
    const QByteArray events = namedEvent("DTSTART;TZID=Monthly:20260315T120000\r\n", "mid") + namedEvent("DTSTART;TZID=Monthly:20260331T120000\r\n", "last");
    EXPECT_EQ(startsIn(expandGuarded(calendar(monthly("1601", "1000000") + events), w)),
              (std::vector<double>{utc(2026, 3, 15, 11), utc(2026, 3, 31, 10)}));
    EXPECT_EQ(startsIn(expandGuarded(calendar(monthly("1900", "1400") + events), w)),
              (std::vector<double>{utc(2026, 3, 15, 11), utc(2026, 3, 31, 11)}));
}

TEST(IcsZone, ZoneWorkIsChargedToTheFileAndBoundedWithinIt)
{
    // 50 observances that change the clocks every day since 1601, and an event in their zone
    // walked month by month from 1900: the file pays for the zone up to the zones' share of its
    // work, then reads the zone as its name says (here: floating).
    QByteArray observances;
    for (int i = 0; i < 50; ++i)
        observances += observance("DAYLIGHT", "16010101T0" + QByteArray::number(100000 + i * 100).right(5), "FREQ=DAILY", "+0100", "+0100");
    const QByteArray monthly = namedEvent("DTSTART;TZID=Daily:19000115T090000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15;COUNT=2000\r\n");
    const QByteArray later = namedEvent("DTSTART:20260310T090000Z\r\n", "later");
    const QByteArray bytes = calendar(zone("Daily", observances) + monthly + later);
    const Window w = around(QDate(2026, 3, 10), QTimeZone::utc());
    const FileRecords all = expandGuarded(bytes, w);
    EXPECT_EQ(startsIn(all), (std::vector<double>{utc(2026, 2, 15, 9), utc(2026, 3, 10, 9), utc(2026, 3, 15, 9), utc(2026, 4, 15, 9)}));
    EXPECT_EQ(all.setAsideZones, 1);
    EXPECT_GT(all.cost, maxZoneStepsPerFile);
    EXPECT_LT(all.cost, maxZoneStepsPerFile + maxRuleSteps);
    // A file budget smaller than the zone's work stops the file there.
    const FileRecords cut = expandGuarded(bytes, w, 3000);
    EXPECT_EQ(cut.skippedEvents, 1);
}
