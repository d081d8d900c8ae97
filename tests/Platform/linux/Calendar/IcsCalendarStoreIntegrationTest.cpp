#include "Platform/linux/Calendar/IcsCalendarStore.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include "Base/Clock.h"
#include "Base/MainQueue.h"
#include "Base/VirtualTime.h"
#include "Services/Readouts/CalendarService.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using vesk::test::waitFor;

namespace {

const std::vector<QColor> palette = {QColor("#111111"), QColor("#222222"), QColor("#333333"), QColor("#444444"),
                                     QColor("#555555"), QColor("#666666"), QColor("#777777")};

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An event starting `hours` from now, in a file of its own.
QByteArray eventFile(const QByteArray &uid, double hours, const QByteArray &extra = {})
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(appClock().wallNow() + hours * 3600), Qt::UTC);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + extra + "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid
           + "\r\nDTSTART:" + start.toString(QStringLiteral("yyyyMMddTHHmmssZ")).toLatin1()
           + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::vector<QString> ids(const IcsCalendarStore &store)
{
    const double now = appClock().wallNow();
    std::vector<QString> list;
    for (const auto &event : store.events(now - 86400, now + 86400))
        list.push_back(event.identifier.value_or(QStringLiteral("?")));
    return list;
}

bool has(const IcsCalendarStore &store, const QString &id)
{
    const auto list = ids(store);
    return std::find(list.begin(), list.end(), id) != list.end();
}

class IcsCalendarStoreTest : public ::testing::Test {
protected:
    ics::Roots roots() const
    {
        return {dir.path() + "/vesk/calendars", {dir.path() + "/calendars", dir.path() + "/dot-calendars"},
                dir.path() + "/evolution/calendar"};
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(IcsCalendarStoreTest, ReadsEveryKindOfCalendarInStoreOrder)
{
    QTemporaryDir elsewhere;
    write(dir.path() + "/vesk/calendars/b-single.ics", eventFile("single", 1));
    write(dir.path() + "/vesk/calendars/a-folder/1.ics", eventFile("infolder", 1));
    write(elsewhere.path() + "/linked/1.ics", eventFile("linked", 1));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path() + "/linked").constData(),
                        QFile::encodeName(dir.path() + "/vesk/calendars/c-link").constData()), 0);
    ASSERT_EQ(::symlink("loop.ics", QFile::encodeName(dir.path() + "/vesk/calendars/loop.ics").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/vesk/calendars/fifo.ics").constData(), 0600), 0);
    QDir().mkpath(dir.path() + "/vesk/calendars/folder.ics");
    write(dir.path() + "/calendars/work/x.ics", eventFile("vdir", 1));
    write(dir.path() + "/calendars/work/color", "#336699\n");
    write(dir.path() + "/calendars/home/x.ics", eventFile("badcolour", 1, "COLOR:orange\r\n"));
    write(dir.path() + "/calendars/home/color", "not a colour");
    write(dir.path() + "/dot-calendars/junk/x.ics", QByteArray("\x00\x01garbage", 9));
    write(dir.path() + "/evolution/calendar/system/calendar.ics", eventFile("evolution", 1));

    IcsCalendarStore store(roots(), palette);
    EXPECT_EQ(store.authorizationStatus(), CalendarAccess::notDetermined);  // nothing before the first load
    EXPECT_TRUE(ids(store).empty());
    int changes = 0;
    auto connection = store.changed.connect([&] { ++changes; });
    store.waitUntilLoaded();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.authorizationStatus(), CalendarAccess::fullAccess);
    EXPECT_EQ(ids(store), (std::vector<QString>{"infolder", "single", "linked", "badcolour", "vdir", "evolution"}));
    const double now = appClock().wallNow();
    for (const auto &event : store.events(now - 86400, now + 86400)) {
        if (event.identifier == QStringLiteral("vdir")) {
            EXPECT_EQ(event.color.rgba(), QColor("#336699").rgba());
        }
        if (event.identifier == QStringLiteral("badcolour")) {  // the file's own colour, as the `color` file says nothing
            EXPECT_EQ(event.color.rgba(), QColor(255, 165, 0).rgba());
        }
        if (event.identifier == QStringLiteral("single")) {
            const QString path = dir.path() + "/vesk/calendars/b-single.ics";
            EXPECT_EQ(event.color.rgba(), ics::fallbackColour(path, palette).rgba());
        }
    }
}

TEST_F(IcsCalendarStoreTest, NoCalendarsIsNotDeterminedAndALookAgainFindsNew)
{
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    EXPECT_EQ(store.authorizationStatus(), CalendarAccess::notDetermined);
    write(dir.path() + "/calendars/new/x.ics", eventFile("new", 1));
    bool answered = false;
    store.requestAccess([&] { answered = true; });
    store.waitUntilLoaded();
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(store.authorizationStatus(), CalendarAccess::fullAccess);
    EXPECT_EQ(ids(store), std::vector<QString>{"new"});
}

TEST_F(IcsCalendarStoreTest, AFileChangedWhileRunningIsPickedUpOnceAndOnlyItIsParsed)
{
    // Events that start now are on today's list whatever the hour; an hour from now may be tomorrow,
    // where a calendar keeps one mark per day.
    for (int i = 0; i < 5; ++i)
        write(dir.path() + QStringLiteral("/calendars/c/%1.ics").arg(i), eventFile("e" + QByteArray::number(i), 0));
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    ASSERT_EQ(ids(store).size(), 5u);
    EXPECT_EQ(store.parseCount(), 5);
    int changes = 0;
    auto connection = store.changed.connect([&] { ++changes; });
    // A sync writing a burst: one changed event, one parse of the edited file plus the new one.
    write(dir.path() + "/calendars/c/2.ics", eventFile("edited", 0));
    write(dir.path() + "/calendars/c/9.ics", eventFile("added", 0));
    ASSERT_TRUE(waitFor([&] { return changes > 0; }));
    waitFor([] { return false; }, 800);  // a second reload would come within the settle delay
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.parseCount(), 7);
    const auto now = ids(store);
    EXPECT_NE(std::find(now.begin(), now.end(), "edited"), now.end());
    EXPECT_NE(std::find(now.begin(), now.end(), "added"), now.end());
}

TEST_F(IcsCalendarStoreTest, ASlowFileNeverDelaysTheMainQueue)
{
    // A big file takes the loader a while; the main queue keeps running meanwhile.
    QByteArray big = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < 3000; ++i)
        big += "BEGIN:VEVENT\r\nUID:u" + QByteArray::number(i) + "\r\nDTSTART:20250210T090000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
    big += "END:VCALENDAR\r\n";
    write(dir.path() + "/calendars/big/big.ics", big);
    QElapsedTimer clock;
    clock.start();
    IcsCalendarStore store(roots(), palette);
    bool ran = false;
    qint64 ranAfter = -1;
    auto item = mainQueue().after(0.01, [&] {
        ran = true;
        ranAfter = clock.elapsed();
    });
    ASSERT_TRUE(waitFor([&] { return ran; }));
    EXPECT_LT(ranAfter, 500);
    store.waitUntilLoaded();
    EXPECT_EQ(store.authorizationStatus(), CalendarAccess::fullAccess);
}

TEST_F(IcsCalendarStoreTest, WithoutLibicalTheCalendarsAreFoundAndShowNothing)
{
    write(dir.path() + "/calendars/work/standup.ics", eventFile("standup", 0));
    write(dir.path() + "/vesk/calendars/single.ics", eventFile("single", 0));
    const ics::Libical missing({"libical-absent.so.3"});
    ics::setLibical(&missing);
    {
        IcsCalendarStore store(roots(), palette);
        store.waitUntilLoaded();
        EXPECT_EQ(store.calendarCount(), 2);
        EXPECT_TRUE(ids(store).empty());
    }
    // The same calendars with the installed library.
    ics::setLibical(nullptr);
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    EXPECT_EQ(ids(store).size(), 2u);
}

// On the virtual clock: the quiet time before a reload passes when the test says so, and the
// watcher's reports arrive with the Qt events the waits process.
class IcsCalendarStoreWatchTest : public IcsCalendarStoreTest {
protected:
    // Until `condition` holds: Qt's events, the quiet time, and the loads it starts.
    bool settlesTo(IcsCalendarStore &store, const std::function<bool()> &condition)
    {
        return waitFor([&] {
            time.advance(0.5);
            store.waitUntilLoaded();
            return condition();
        });
    }
    VirtualTime time;
};

TEST_F(IcsCalendarStoreWatchTest, EveryRefreshAndEveryChangeInACalendarFolderReachTheStore)
{
    const QString lunch = dir.path() + "/calendars/work/lunch.ics";
    write(dir.path() + "/calendars/work/standup.ics", eventFile("standup", 1));
    IcsCalendarStore store(roots(), palette);
    CalendarService service(store);
    store.waitUntilLoaded();
    ASSERT_TRUE(has(store, "standup"));
    for (int i = 0; i < 50; ++i) {
        // Even rounds: the user's refresh reads again. Odd ones: the folder's watch reports it.
        write(lunch, eventFile("lunch", 2));
        if (i % 2 == 0) {
            service.refresh();
            store.waitUntilLoaded();
            ASSERT_TRUE(has(store, "lunch")) << "round " << i;
        } else {
            ASSERT_TRUE(settlesTo(store, [&] { return has(store, "lunch"); })) << "round " << i;
        }
        ASSERT_TRUE(QFile::remove(lunch));
        if (i % 2 == 0) {
            service.refresh();
            store.waitUntilLoaded();
            ASSERT_FALSE(has(store, "lunch")) << "round " << i;
        } else {
            ASSERT_TRUE(settlesTo(store, [&] { return !has(store, "lunch"); })) << "round " << i;
        }
        ASSERT_TRUE(has(store, "standup"));
    }
}

TEST_F(IcsCalendarStoreWatchTest, AFileAddedBeforeItsFolderIsWatchedIsFound)
{
    // The first load lists the folder, then the file arrives, and only then does the watch begin:
    // no change is ever reported for it.
    write(dir.path() + "/calendars/work/standup.ics", eventFile("standup", 1));
    std::atomic<bool> once{false};
    IcsCalendarStore store(roots(), palette, QTimeZone::systemTimeZone(), {.beforeRead = [&](const QString &) {
        if (!once.exchange(true))
            write(dir.path() + "/calendars/work/late.ics", eventFile("late", 1));
    }});
    store.waitUntilLoaded();
    EXPECT_TRUE(has(store, "standup"));
    EXPECT_TRUE(has(store, "late"));
}

TEST_F(IcsCalendarStoreWatchTest, ALinkedFolderIsWatchedWhereItLeads)
{
    QTemporaryDir elsewhere;
    write(elsewhere.path() + "/a/a.ics", eventFile("a", 1));
    write(elsewhere.path() + "/b/b.ics", eventFile("b", 1));
    const QByteArray link = QFile::encodeName(dir.path() + "/vesk/calendars/team");
    QDir().mkpath(dir.path() + "/vesk/calendars");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path() + "/a").constData(), link.constData()), 0);
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    ASSERT_TRUE(has(store, "a"));
    // The link now leads to another folder; new files there are seen, as are the ones in it.
    ASSERT_EQ(::unlink(link.constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path() + "/b").constData(), link.constData()), 0);
    ASSERT_TRUE(settlesTo(store, [&] { return has(store, "b") && !has(store, "a"); }));
    write(elsewhere.path() + "/b/new.ics", eventFile("new", 1));
    EXPECT_TRUE(settlesTo(store, [&] { return has(store, "new"); }));
}

TEST_F(IcsCalendarStoreWatchTest, EachCalendarIsShownAsSoonAsItIsRead)
{
    write(dir.path() + "/calendars/a/a.ics", eventFile("a", 1));
    write(dir.path() + "/calendars/b/b.ics", eventFile("b", 1));
    // The second calendar is read only once the first one is seen on the main thread.
    std::atomic<bool> seenA{false};
    IcsCalendarStore store(roots(), palette, QTimeZone::systemTimeZone(), {.beforeRead = [&](const QString &file) {
        if (file.endsWith("b.ics"))
            waitFor([&] { return seenA.load(); }, 5000);
    }});
    EXPECT_TRUE(waitFor([&] { return has(store, "a"); }, 5000));
    EXPECT_FALSE(has(store, "b"));
    seenA = true;
    store.waitUntilLoaded();
    EXPECT_EQ(ids(store), (std::vector<QString>{"a", "b"}));
}

TEST_F(IcsCalendarStoreWatchTest, TodaysListCutByItsBudgetMovesOnAsTheDayGoes)
{
    // Three events every second since midnight: a thousand of each from midnight is all the first
    // load keeps of today, and those ended long before ten o'clock.
    QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const QString midnight = QDateTime::fromSecsSinceEpoch(qint64(time.wallNow()), Qt::UTC).date().toString("yyyyMMdd");
    for (int i = 0; i < 3; ++i)
        body += "BEGIN:VEVENT\r\nUID:s" + QByteArray::number(i) + "\r\nDTSTART:" + midnight.toLatin1()
                + "T000000Z\r\nDURATION:PT1S\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n";
    write(dir.path() + "/calendars/busy/busy.ics", body + "END:VCALENDAR\r\n");
    test::CapturedLog log;
    IcsCalendarStore store(roots(), palette);
    CalendarService service(store);
    store.waitUntilLoaded();
    auto nextStart = [&] {
        service.refresh();
        store.waitUntilLoaded();
        const auto &events = service.events().peek();
        return events.empty() ? 0.0 : events.front().start;
    };
    const double now = time.wallNow();
    EXPECT_EQ(nextStart(), std::floor(now));
    // Past the end of what that load kept, a minute later at the soonest, the list moves on.
    time.jumpWall(1200);
    EXPECT_EQ(nextStart(), std::floor(now) + 1200);
    const auto cuts = std::count_if(log.lines.begin(), log.lines.end(),
                                    [](const std::string &line) { return line.find("today's occurrences cut") != std::string::npos; });
    EXPECT_EQ(cuts, 1);  // said once, however often it happens again
}

TEST_F(IcsCalendarStoreWatchTest, ChangesThatKeepComingStillReloadWithinTwoSeconds)
{
    // A sync that writes more often than the half second of quiet the reload waits for.
    const QString file = dir.path() + "/calendars/sync/x.ics";
    write(file, eventFile("v0", 1));
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    ASSERT_TRUE(has(store, "v0"));
    for (int i = 1; i <= 5; ++i) {
        const auto before = time.queue().nextDue();
        write(file, eventFile("v" + QByteArray::number(i), 1));
        ASSERT_TRUE(waitFor([&] { return time.queue().nextDue() != before; })) << "round " << i;  // the watch reported it
        time.advance(0.45);
        store.waitUntilLoaded();
    }
    EXPECT_FALSE(has(store, "v0"));
}

namespace {

// The inotify watches this process holds, as the kernel lists them.
int inotifyWatches()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &fd : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n'))
            count += line.startsWith("inotify wd:") ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(IcsCalendarStoreWatchTest, AFolderOfManyFilesCostsOneWatchAndARefreshWithNothingReportedReadsNothing)
{
    // Every root there, so that nothing needs looking at without a watch.
    for (const QString &root : roots().all())
        QDir().mkpath(root);
    for (int i = 0; i < 300; ++i)
        write(dir.path() + QStringLiteral("/calendars/many/%1.ics").arg(i), eventFile("m" + QByteArray::number(i), 0));
    write(dir.path() + "/calendars/one/x.ics", eventFile("x", 0));
    const int before = inotifyWatches();
    IcsCalendarStore store(roots(), palette);
    CalendarService service(store);
    store.waitUntilLoaded();
    ASSERT_TRUE(has(store, "x"));
    ASSERT_TRUE(has(store, "m299"));
    // The four roots and the two calendar folders; not a watch a file.
    EXPECT_EQ(inotifyWatches() - before, 6);
    EXPECT_EQ(store.watchCount(), 6);
    EXPECT_EQ(store.polledCount(), 0);
    EXPECT_EQ(store.parseCount(), 301);
    // The refreshes of a quiet minute ask the loader nothing.
    const int loads = store.loadCount();
    for (int i = 0; i < 20; ++i) {
        service.refresh();
        store.waitUntilLoaded();
    }
    EXPECT_EQ(store.loadCount(), loads);
    EXPECT_EQ(store.parseCount(), 301);
    // A change in the big folder reads that file alone, at the next refresh.
    write(dir.path() + "/calendars/many/7.ics", eventFile("edited", 0));
    service.refresh();
    store.waitUntilLoaded();
    EXPECT_TRUE(has(store, "edited"));
    EXPECT_FALSE(has(store, "m7"));
    EXPECT_EQ(store.parseCount(), 302);
    // A calendar folder made later is watched from its root's report.
    write(dir.path() + "/calendars/later/y.ics", eventFile("y", 0));
    EXPECT_TRUE(settlesTo(store, [&] { return has(store, "y"); }));
    EXPECT_EQ(store.watchCount(), 7);
}

TEST_F(IcsCalendarStoreWatchTest, AZoneDescriptionOfTooManyObservancesIsSetAsideWithOneLine)
{
    // 1,000 observances on every 30 February (about 136 KB) beside another calendar: both show,
    // the event in that zone as a floating time.
    QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Nowhere\r\n";
    for (int i = 0; i < 1000; ++i)
        zone += "BEGIN:DAYLIGHT\r\nDTSTART:16010101T000000\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\n"
                "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n";
    zone += "END:VTIMEZONE\r\n";
    const QString local = QDateTime::fromSecsSinceEpoch(qint64(time.wallNow()) + 3600, QTimeZone::systemTimeZone())
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    write(dir.path() + "/calendars/costly/zone.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zone
                                                         + "BEGIN:VEVENT\r\nUID:zoned\r\nDTSTART;TZID=Nowhere:" + local.toLatin1()
                                                         + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    write(dir.path() + "/calendars/other/x.ics", eventFile("x", 2));
    test::CapturedLog log;
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    EXPECT_TRUE(has(store, "x"));
    const double now = time.wallNow();
    const auto events = store.events(now - 86400, now + 86400);
    const auto zoned = std::find_if(events.begin(), events.end(), [](const StoredEvent &e) { return e.identifier == QStringLiteral("zoned"); });
    ASSERT_NE(zoned, events.end());
    EXPECT_EQ(zoned->start, std::floor(now) + 3600);
    const auto lines = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string &line) {
        return line.find("1 time-zone descriptions of more than 200 observances") != std::string::npos;
    });
    EXPECT_EQ(lines, 1);
}

TEST_F(IcsCalendarStoreWatchTest, FilesWithNothingNearTheWindowKeepNothingButStayWatched)
{
    // Empty files and files whose one event is years old, beside one with an event today.
    for (int i = 0; i < 200; ++i)
        write(dir.path() + QStringLiteral("/calendars/many/empty%1.ics").arg(i), {});
    for (int i = 0; i < 50; ++i)
        write(dir.path() + QStringLiteral("/calendars/many/old%1.ics").arg(i), eventFile("old" + QByteArray::number(i), -5 * 365 * 24));
    write(dir.path() + "/calendars/many/now.ics", eventFile("now", 1));
    IcsCalendarStore store(roots(), palette);
    CalendarService service(store);
    store.waitUntilLoaded();
    EXPECT_TRUE(has(store, "now"));
    EXPECT_EQ(store.parseCount(), 251);
    EXPECT_EQ(store.keptCount(), 1);
    // Each is still read again when it changes.
    write(dir.path() + "/calendars/many/empty7.ics", eventFile("filled", 2));
    EXPECT_TRUE(settlesTo(store, [&] { return has(store, "filled"); }));
    EXPECT_EQ(store.keptCount(), 2);
}

TEST_F(IcsCalendarStoreWatchTest, AFileOfLongPastEventsKeepsNothingYetItsLaterRevisionStillStands)
{
    // The meeting's latest revision moved it five years back; an older revision in another file
    // still has it within the hour.
    write(dir.path() + "/calendars/work/a.ics",
          eventFile("meeting", -5 * 365 * 24).replace("SUMMARY:meeting", "SUMMARY:moved\r\nSEQUENCE:3"));
    write(dir.path() + "/calendars/work/b.ics", eventFile("meeting", 1).replace("SUMMARY:meeting", "SUMMARY:old\r\nSEQUENCE:1"));
    write(dir.path() + "/calendars/work/c.ics", eventFile("lunch", 2));
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    EXPECT_EQ(ids(store), (std::vector<QString>{"lunch"}));
    EXPECT_EQ(store.keptCount(), 2);  // the lunch, and the UID the older revision is read without
}

TEST_F(IcsCalendarStoreWatchTest, AWindowMovedBackReadsAgainTheFilesOfSingleEvents)
{
    // Seventy days back is before any window around now begins: the file keeps nothing of it.
    write(dir.path() + "/calendars/c/past.ics", eventFile("past", -70 * 24));
    write(dir.path() + "/calendars/c/now.ics", eventFile("now", 0));
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    EXPECT_EQ(ids(store), (std::vector<QString>{"now"}));
    EXPECT_EQ(store.keptCount(), 1);
    time.jumpWall(-70 * 86400.0);
    store.events(0, 0);  // the store sees the other day
    store.waitUntilLoaded();
    EXPECT_EQ(store.parseCount(), 4);
    EXPECT_EQ(ids(store), (std::vector<QString>{"past"}));
}

TEST_F(IcsCalendarStoreWatchTest, WithoutWatchesLeftFoldersAreLookedAtOnRefreshAndThatIsSaidOnce)
{
    for (const QString &root : roots().all())
        QDir().mkpath(root);
    for (const char *name : {"a", "b", "c"})
        write(dir.path() + "/calendars/" + name + "/first.ics", eventFile(QByteArray(name) + "1", 0));
    test::CapturedLog log;
    // Two watches: two of the roots; the other roots and the calendars go without.
    IcsCalendarStore store(roots(), palette, QTimeZone::systemTimeZone(), {.watches = 2});
    CalendarService service(store);
    store.waitUntilLoaded();
    EXPECT_EQ(ids(store), (std::vector<QString>{"a1", "b1", "c1"}));
    EXPECT_EQ(store.watchCount(), 2);
    EXPECT_EQ(store.polledCount(), 5);
    waitFor([] { return false; }, 20);  // the folders' change times move on
    for (const char *name : {"a", "b", "c"})
        write(dir.path() + "/calendars/" + name + "/second.ics", eventFile(QByteArray(name) + "2", 0));
    ASSERT_TRUE(QFile::remove(dir.path() + "/calendars/b/first.ics"));
    for (int i = 0; i < 10; ++i) {
        service.refresh();
        store.waitUntilLoaded();
    }
    EXPECT_EQ(ids(store), (std::vector<QString>{"a1", "a2", "b2", "c1", "c2"}));
    const auto said = std::count_if(log.lines.begin(), log.lines.end(),
                                    [](const std::string &line) { return line.find("inotify") != std::string::npos; });
    EXPECT_EQ(said, 1);
}

TEST_F(IcsCalendarStoreWatchTest, ASingleFileCalendarSavedByARenameAndAMailClientsCalendarMadeLaterAreRead)
{
    const QString single = dir.path() + "/vesk/calendars/home.ics";
    write(single, eventFile("v1", 0));
    QDir().mkpath(dir.path() + "/evolution/calendar/system");
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    ASSERT_TRUE(has(store, "v1"));
    // Saved as editors save: a new file renamed over the old one.
    write(single + ".new", eventFile("v2", 0));
    ASSERT_EQ(::rename(QFile::encodeName(single + ".new").constData(), QFile::encodeName(single).constData()), 0);
    EXPECT_TRUE(settlesTo(store, [&] { return has(store, "v2") && !has(store, "v1"); }));
    // A mail client makes its calendar's folder first and its calendar.ics later.
    write(dir.path() + "/evolution/calendar/system/calendar.ics", eventFile("mail", 0));
    EXPECT_TRUE(settlesTo(store, [&] { return has(store, "mail"); }));
    EXPECT_EQ(ids(store), (std::vector<QString>{"v2", "mail"}));
    EXPECT_EQ(store.parseCount(), 3);
}

TEST_F(IcsCalendarStoreWatchTest, ANewDayReadsAgainOnlyTheFilesThatRepeat)
{
    // Two events at 10:00 and 11:00 two days on: that day keeps only the earlier as its mark, until
    // it is today and both are on its agenda. They are worked out again from what was kept of them;
    // only the file of a repeating event is read again.
    const double now = time.wallNow();
    const double dayAfterNext = double(QDateTime::fromSecsSinceEpoch(qint64(now)).date().addDays(2).startOfDay().toSecsSinceEpoch());
    const double hoursThere = (dayAfterNext - now) / 3600.0;
    write(dir.path() + "/calendars/c/now.ics", eventFile("now", 0));
    write(dir.path() + "/calendars/c/first.ics", eventFile("first", hoursThere + 10));
    write(dir.path() + "/calendars/c/second.ics", eventFile("second", hoursThere + 11));
    write(dir.path() + "/calendars/d/daily.ics", eventFile("daily", hoursThere - 48 + 8).replace("DURATION:PT1H", "DURATION:PT1H\r\nRRULE:FREQ=DAILY"));
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    ASSERT_EQ(store.parseCount(), 4);
    auto around = [&](double t) {
        std::vector<QString> list;
        for (const auto &event : store.events(t - 86400, t + 3 * 86400))
            list.push_back(event.identifier.value_or(QStringLiteral("?")));
        return list;
    };
    EXPECT_EQ(around(now), (std::vector<QString>{"first", "now", "daily", "daily", "daily", "daily"}));  // in file order
    time.jumpWall(dayAfterNext + 9 * 3600 - now);
    store.events(0, 0);  // the store sees the new day
    store.waitUntilLoaded();
    EXPECT_EQ(store.parseCount(), 5);
    EXPECT_EQ(around(time.wallNow()), (std::vector<QString>{"first", "second", "daily", "daily", "daily", "daily"}));
}

TEST_F(IcsCalendarStoreWatchTest, OneUidInSeveralFilesOfAFolderShowsItsLatestRevisionOnly)
{
    // The same meeting saved twice by a sync, as two revisions, beside another event.
    auto revision = [&](int sequence, const QByteArray &title) {
        QByteArray file = eventFile("meeting", 1);
        file.replace("SUMMARY:meeting", "SUMMARY:" + title + "\r\nSEQUENCE:" + QByteArray::number(sequence));
        return file;
    };
    write(dir.path() + "/calendars/work/a.ics", revision(1, "edited"));
    write(dir.path() + "/calendars/work/b.ics", revision(0, "first"));
    write(dir.path() + "/calendars/work/c.ics", eventFile("lunch", 2));
    IcsCalendarStore store(roots(), palette);
    auto titles = [&] {
        const double now = appClock().wallNow();
        std::vector<QString> list;
        for (const auto &event : store.events(now - 86400, now + 86400))
            list.push_back(event.title.value_or(QStringLiteral("?")));
        return list;
    };
    store.waitUntilLoaded();
    EXPECT_EQ(titles(), (std::vector<QString>{"edited", "lunch"}));
    // The older file is edited past it: now that one stands alone.
    write(dir.path() + "/calendars/work/b.ics", revision(2, "edited again"));
    EXPECT_TRUE(settlesTo(store, [&] { return titles() == std::vector<QString>{"edited again", "lunch"}; }));
    // The same revision in two files: the later by name.
    write(dir.path() + "/calendars/work/a.ics", revision(2, "same"));
    EXPECT_TRUE(settlesTo(store, [&] { return titles() == std::vector<QString>{"edited again", "lunch"}; }));
    ASSERT_TRUE(QFile::remove(dir.path() + "/calendars/work/b.ics"));
    EXPECT_TRUE(settlesTo(store, [&] { return titles() == std::vector<QString>{"same", "lunch"}; }));
}

TEST_F(IcsCalendarStoreWatchTest, AnIcsLinkInACalendarFolderIsReadAgainWhenItsTargetChanges)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + "/shared.ics";
    write(target, eventFile("one", 1));
    write(dir.path() + "/calendars/work/own.ics", eventFile("own", 1));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dir.path() + "/calendars/work/shared.ics").constData()), 0);
    IcsCalendarStore store(roots(), palette);
    store.waitUntilLoaded();
    ASSERT_TRUE(has(store, "one"));
    // Saved in place, and saved by a rename, as editors do.
    write(target, eventFile("two", 1));
    EXPECT_TRUE(settlesTo(store, [&] { return has(store, "two") && !has(store, "one"); }));
    write(target + ".new", eventFile("three", 1));
    ASSERT_EQ(::rename(QFile::encodeName(target + ".new").constData(), QFile::encodeName(target).constData()), 0);
    EXPECT_TRUE(settlesTo(store, [&] { return has(store, "three") && !has(store, "two"); }));
    EXPECT_TRUE(has(store, "own"));
}
