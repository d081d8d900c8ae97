// The zones files describe for themselves: times in zones whose offset lasts less than a day,
// offsets no zone has, and descriptions built to make their expansion cost minutes.
#include "Platform/linux/IcsCalendar.h"
#include "Platform/linux/IcsZone.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

using namespace vesk;
using namespace vesk::ics;

namespace {

Window around(QDate day, const QTimeZone &zone) { return windowAround(QDateTime(day, QTime(12, 0), zone).toSecsSinceEpoch(), zone); }

QByteArray calendar(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" + body + "END:VCALENDAR\r\n";
}

QByteArray event(const QByteArray &lines, const QByteArray &uid = "e")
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

double utc(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch(); }

std::vector<double> startsOf(const std::vector<StoredEvent> &events)
{
    std::vector<double> starts;
    for (const auto &e : events)
        starts.push_back(e.start);
    std::sort(starts.begin(), starts.end());
    return starts;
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
        const auto starts = startsOf(recordsFromBytes(calendar(shortLived + event("DTSTART;TZID=Brief:" + local + "\r\n")), w, Qt::red));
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
        const auto floating = recordsFromBytes(calendar(far + event("DTSTART;TZID=Far:20260310T090000\r\n")), w, Qt::red);
        EXPECT_EQ(startsOf(floating), std::vector<double>{utc(2026, 3, 10, 9)});
    }
    const QByteArray tokyo = zone("Asia/Tokyo", observance("STANDARD", "19700101T000000", "", "+9959", "+9959"));
    const auto named = recordsFromBytes(calendar(tokyo + event("DTSTART;TZID=Asia/Tokyo:20260310T090000\r\n")), w, Qt::red);
    EXPECT_EQ(startsOf(named), std::vector<double>{utc(2026, 3, 10, 0)});
}

TEST(IcsZone, RulesOnADayThatNeverComesAreTakenAtTheirStart)
{
    // 58 observances on every 30 February (about 8 KB), each from another offset.
    QByteArray observances = observance("STANDARD", "19700101T000000", "", "+0100", "+0100");
    for (int i = 0; i < 58; ++i)
        observances += observance("DAYLIGHT", "16010101T000000", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "+0100", "+0200");
    const QByteArray bytes = calendar(zone("Never", observances) + event("DTSTART;TZID=Never:20260310T090000\r\n"));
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
    const QByteArray bytes = calendar(bomb("Europe/Berlin") + bomb("Nowhere") + event("DTSTART;TZID=Europe/Berlin:20260310T090000\r\n", "a")
                                      + event("DTSTART;TZID=Nowhere:20260311T090000\r\n", "b"));
    EXPECT_GT(bytes.size(), 2 * 130000);
    const FileRecords records = expandGuarded(bytes, w);
    EXPECT_EQ(startsIn(records), (std::vector<double>{utc(2026, 3, 10, 8), utc(2026, 3, 11, 9)}));
    EXPECT_EQ(records.setAsideZones, 2);
    // At the cap it is still the file's own.
    QByteArray observances;
    for (int i = 0; i < maxObservances; ++i)
        observances += observance("STANDARD", "19700101T000000", "", "+0500", "+0500");
    const FileRecords atCap = expandGuarded(calendar(zone("Nowhere", observances) + event("DTSTART;TZID=Nowhere:20260311T090000\r\n")), w);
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
    const QByteArray events = event("DTSTART;TZID=Monthly:20260315T120000\r\n", "mid") + event("DTSTART;TZID=Monthly:20260331T120000\r\n", "last");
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
    const QByteArray monthly = event("DTSTART;TZID=Daily:19000115T090000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15;COUNT=2000\r\n");
    const QByteArray later = event("DTSTART:20260310T090000Z\r\n", "later");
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
