/*
 * Tests CalendarService, which turns the events of SimCalendarStore into per-day colour dots for
 * the current month, today's list of events and an authorization flag. The fixture fixes the
 * virtual clock at 2025-01-14 14:00 UTC, so January is the month and the 14th is today, and add
 * puts one event into the store, which the service republishes. Further tests cover how events are
 * ordered, named and identified, how access states and requests are handled, and when a refresh
 * notifies observers. A last test uses a real time zone to check that days follow the local
 * calendar across a clock change.
 */
#include "Services/Readouts/CalendarService.h"

#include "Platform/sim/SimCalendarStore.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Times in UTC, so that days are plain; 2025-01-14 14:00.
const QTimeZone utc = QTimeZone::utc();
double at(int month, int day, int hour = 0, int minute = 0)
{
    // Seconds since the epoch of a UTC time in 2025, as a double to match the store's times.
    return QDateTime(QDate(2025, month, day), QTime(hour, minute), utc).toSecsSinceEpoch();
}

const QColor red("#ff0000"), green("#00ff00"), blue("#0000ff"), grey("#808080");

}  // namespace

class CalendarServiceTest : public ::testing::Test {
protected:
    // A UTC zone with the C locale makes the service's day boundaries match the times at() gives.
    CalendarServiceTest() { service.setCalendar({utc, QLocale::c()}); }

    void add(double start, double end, QColor colour = red, std::optional<QString> title = QStringLiteral("E"),
             std::optional<QString> id = QStringLiteral("uid"), bool allDay = false)
    {
        store.add({id, title, start, end, allDay, colour});
    }
    std::vector<QColor> dotsOf(int day) const { return service.dots().peek()[day]; }

    // Built before store and service, so the service sees the virtual clock from the start.
    VirtualTime time{at(1, 14, 14)};
    SimCalendarStore store;
    CalendarService service{store};
};

TEST_F(CalendarServiceTest, DotsMarkTheDaysAnEventCovers)
{
    add(at(1, 12, 10), at(1, 12, 11), red);                      // one day
    add(at(1, 5), at(1, 6), green, {}, {}, true);                 // all day: not the 6th
    add(at(1, 20), at(1, 23), blue, {}, {}, true);                // three days: 20, 21, 22
    add(at(1, 9, 12), at(1, 9, 12), grey);                        // zero length: its start day
    add(at(1, 25, 12), at(1, 24, 12), grey);                      // ends before it starts
    EXPECT_EQ(dotsOf(12).size(), 1u);
    EXPECT_EQ(dotsOf(11).size(), 0u);
    EXPECT_EQ(dotsOf(13).size(), 0u);
    EXPECT_EQ(dotsOf(5).size(), 1u);
    EXPECT_EQ(dotsOf(6).size(), 0u);
    EXPECT_EQ(dotsOf(21).size(), 1u);
    EXPECT_EQ(dotsOf(22).size(), 1u);
    // The all-day event ends at midnight of the 23rd, and that end is exclusive.
    EXPECT_EQ(dotsOf(23).size(), 0u);
    EXPECT_EQ(dotsOf(9).size(), 1u);
    // An event that ends before it starts is treated like a zero-length one: only its start day,
    // the 25th.
    EXPECT_EQ(dotsOf(25).size(), 1u);
    EXPECT_EQ(dotsOf(24).size(), 0u);
}

TEST_F(CalendarServiceTest, DotsAreCutAtTheMonthsEdges)
{
    // at(1, 1) minus five days is 27 December.
    add(at(12 - 11, 1) - 5 * 86400, at(1, 3, 12), red);  // from late December to noon on the 3rd
    add(at(1, 30), at(2, 3), blue);                        // into February
    // The days before January are dropped, and the 1st to 3rd are marked.
    for (int day = 1; day <= 3; ++day)
        EXPECT_EQ(dotsOf(day).size(), 1u) << day;
    EXPECT_EQ(dotsOf(4).size(), 0u);
    EXPECT_EQ(dotsOf(30).size(), 1u);
    EXPECT_EQ(dotsOf(31).size(), 1u);
    EXPECT_EQ(service.dots().peek().days.count(32), 0u);
    // The February part is cut: there is no day 32, and 31 is the highest key.
    EXPECT_EQ(service.dots().peek().days.rbegin()->first, 31);
}

TEST_F(CalendarServiceTest, ADayKeepsTheFirstThreeDistinctColoursByStart)
{
    add(at(1, 8, 12), at(1, 8, 13), grey);
    add(at(1, 8, 9), at(1, 8, 10), red);
    add(at(1, 8, 10), at(1, 8, 11), green);
    add(at(1, 8, 11), at(1, 8, 12), blue);
    add(at(1, 8, 9, 30), at(1, 8, 10), QColor::fromRgbF(1, 0, 0));  // red again, in another colour spec
    const auto day = dotsOf(8);
    // By start the colours come as red, red again, green, blue, grey; the second red has the same
    // rgba and is skipped, and grey is a fourth distinct colour, so it is dropped.
    ASSERT_EQ(day.size(), 3u);
    EXPECT_EQ(day[0].rgba(), red.rgba());
    EXPECT_EQ(day[1].rgba(), green.rgba());
    EXPECT_EQ(day[2].rgba(), blue.rgba());
}

TEST_F(CalendarServiceTest, TodaysEventsAreTheOnesNotYetEnded)
{
    add(at(1, 14, 13), at(1, 14, 14), red, QStringLiteral("ended at two"));
    add(at(1, 14, 13), at(1, 14, 14, 1), red, QStringLiteral("ends at 14:01"));
    add(at(1, 15), at(1, 15, 1), red, QStringLiteral("midnight tomorrow"));
    add(at(1, 13, 9), at(1, 16), red, QStringLiteral("running since yesterday"));
    add(at(1, 14), at(1, 15), red, QStringLiteral("all day"), QStringLiteral("a"), true);
    std::vector<QString> titles;
    for (const auto &event : service.events().peek())
        titles.push_back(event.title);
    // It is 14:00 on the 14th: the event ending exactly now and the one starting tomorrow are left
    // out, and the rest are sorted by start, from the 13th at 9:00 to 13:00 today.
    EXPECT_EQ(titles, (std::vector<QString>{"running since yesterday", "all day", "ends at 14:01"}));
}

TEST_F(CalendarServiceTest, EqualStartsKeepTheStoresOrderAndTitlesFallBack)
{
    add(at(1, 14, 15), at(1, 14, 16), red, QStringLiteral("first"));
    add(at(1, 14, 15), at(1, 14, 16), red, QStringLiteral("second"));
    add(at(1, 14, 15), at(1, 14, 16), red, std::nullopt);
    add(at(1, 14, 15), at(1, 14, 16), red, QString());
    // All four start together, so the store's order is kept; the nullopt title becomes Untitled.
    const auto &events = service.events().peek();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].title, "first");
    EXPECT_EQ(events[1].title, "second");
    EXPECT_EQ(events[2].title, "Untitled");
    EXPECT_EQ(events[3].title, "");  // an empty title stays empty
}

TEST_F(CalendarServiceTest, IdentifiersJoinTheStoreIdentifierAndTheStart)
{
    // Whole seconds get .0 and fractions keep their digits.
    EXPECT_EQ(occurrenceID("abc", 1736157600), "abc@1736157600.0");
    EXPECT_EQ(occurrenceID("abc", 1736157600.5), "abc@1736157600.5");
    EXPECT_EQ(occurrenceID("abc", 0.1), "abc@0.1");
    add(at(1, 14, 15), at(1, 14, 16), red, QStringLiteral("weekly"), QStringLiteral("w"));
    add(at(1, 14, 17), at(1, 14, 18), red, QStringLiteral("weekly"), QStringLiteral("w"));
    add(at(1, 14, 19), at(1, 14, 20), red, QStringLiteral("no id"), std::nullopt);
    const auto events = service.events().peek();
    ASSERT_EQ(events.size(), 3u);
    // The same store id at two starts gives two identifiers.
    EXPECT_NE(events[0].id, events[1].id);
    // With no store id the identifier is a generated part joined to the start.
    EXPECT_TRUE(events[2].id.endsWith(QStringLiteral("@") + QString::number(at(1, 14, 19), 'f', 0) + ".0"));
    EXPECT_GT(events[2].id.size(), 30);  // a UUID
    service.refresh();
    EXPECT_NE(service.events().peek()[2].id, events[2].id);  // new on every refresh, as kept
}

TEST_F(CalendarServiceTest, WithoutAccessNothingIsFetchedAndThePreviousStateStays)
{
    add(at(1, 14, 15), at(1, 14, 16));
    // The simulated store starts with access granted.
    ASSERT_TRUE(service.isAuthorized().peek());
    ASSERT_EQ(service.events().peek().size(), 1u);
    int notified = 0;
    auto observe = [&](auto &observed) { return observed.observe([&] { ++notified; }); };
    auto a = observe(service.events());
    auto b = observe(service.dots());
    store.setStatus(CalendarAccess::denied);
    store.add({QStringLiteral("x"), QStringLiteral("later"), at(1, 14, 17), at(1, 14, 18), false, red});
    EXPECT_FALSE(service.isAuthorized().peek());
    // Once denied, the new event is not fetched and the previous list stays, with no observer
    // notified.
    EXPECT_EQ(service.events().peek().size(), 1u);
    EXPECT_EQ(notified, 0);
    // writeOnly, restricted and notDetermined all count as not authorized.
    for (auto status : {CalendarAccess::writeOnly, CalendarAccess::restricted, CalendarAccess::notDetermined}) {
        store.setStatus(status);
        service.refresh();
        EXPECT_FALSE(service.isAuthorized().peek());
    }
}

TEST_F(CalendarServiceTest, ARefreshThatFindsTheSameNotifiesNobody)
{
    add(at(1, 14, 15), at(1, 14, 16));
    add(at(1, 3, 15), at(1, 3, 16));
    int notified = 0;
    auto a = service.events().observe([&] { ++notified; });
    auto b = service.dots().observe([&] { ++notified; });
    auto c = service.isAuthorized().observe([&] { ++notified; });
    service.refresh();
    service.refresh();
    // Two refreshes finding the same events, dots and access notify none of the three observers.
    EXPECT_EQ(notified, 0);
    add(at(1, 20, 15), at(1, 20, 16));  // another day's dot only
    // The 20th is not today, so only the dots change and only their observer fires.
    EXPECT_EQ(notified, 1);
}

TEST_F(CalendarServiceTest, ARefreshAsksTheStoreToLookAgainAndItsChangeDoesNot)
{
    // A store that keeps a copy of the calendars may have missed a change: every refresh has it look.
    service.refresh();
    // The first refresh asks the store to reload once.
    EXPECT_EQ(store.reloadCount(), 1);
    add(at(1, 14, 15), at(1, 14, 16));  // the store's change republishes without asking again
    EXPECT_EQ(service.events().peek().size(), 1u);
    EXPECT_EQ(store.reloadCount(), 1);
    store.setStatus(CalendarAccess::notDetermined);  // a look may be what finds the first calendar
    service.refresh();
    // A refresh asks the store to look even when access is not determined.
    EXPECT_EQ(store.reloadCount(), 2);
}

TEST_F(CalendarServiceTest, ARequestAnswersOnTheMainQueue)
{
    store.setStatus(CalendarAccess::notDetermined);
    add(at(1, 14, 15), at(1, 14, 16));
    EXPECT_FALSE(service.isAuthorized().peek());
    // The answer is queued on the main queue, so nothing changes until time.flush runs it.
    service.requestAccess();
    EXPECT_FALSE(service.isAuthorized().peek());  // not before the answer
    time.flush();
    EXPECT_TRUE(service.isAuthorized().peek());
    // A granted request fetches the events at once.
    EXPECT_EQ(service.events().peek().size(), 1u);

    store.setStatus(CalendarAccess::denied);  // a refusal stays a refusal
    service.requestAccess();
    time.flush();
    EXPECT_FALSE(service.isAuthorized().peek());
    {
        CalendarService gone{store};
        gone.requestAccess();
    }
    time.flush();  // the answer finds no service: nothing runs against it
    // Three requests reached the store, including the one whose service was gone before its
    // answer.
    EXPECT_EQ(store.requestCount(), 3);
}

TEST(CalendarServiceZones, AWeeklyEventAcrossAClockChangeMarksCalendarDays)
{
    // Berlin leaves summer time on 2025-10-26; a day there is 25 hours long.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    auto local = [&](int day, int hour) { return QDateTime(QDate(2025, 10, day), QTime(hour, 0), berlin).toSecsSinceEpoch(); };
    // The virtual clock sits on 20 October, so October is the month the dots cover.
    VirtualTime time(local(20, 12));
    SimCalendarStore store;
    CalendarService service{store};
    service.setCalendar({berlin, QLocale::c()});
    // A night event from 23:00 on the 25th to 23:30 on the 26th, across the change: days 25 and 26.
    store.add({QStringLiteral("n"), QStringLiteral("night"), double(local(25, 23)), double(local(26, 23)) + 1800, false, red});
    // An all-day event on the 26th (25 hours): the 26th only.
    store.add({QStringLiteral("d"), QStringLiteral("day"), double(local(26, 0)), double(local(27, 0)), true, blue});
    const auto &dots = service.dots().peek();
    EXPECT_EQ(dots[25].size(), 1u);
    EXPECT_EQ(dots[26].size(), 2u);
    // Stepping days by a fixed 86400 s from midnight of the 26th would start the next day at 23:00
    // on the 26th, inside the all-day event, and mark the 27th; no dot there shows days come from
    // the zone's calendar.
    EXPECT_EQ(dots[27].size(), 0u);
}
