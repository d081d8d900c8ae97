// Calendars of many small files, as sync tools keep them (one event a file): how long the store takes
// to show them all, the longest the main thread waits for its event loop meanwhile, the memory the
// process holds once they are shown, and what the store costs at rest, when the 15 s refresh finds
// nothing new. Also a folder a sync keeps adding to, and what a new day costs.
#include "Base/VirtualTime.h"
#include "Platform/linux/Calendar/IcsCalendarStore.h"
#include "Services/Readouts/CalendarService.h"
#include "Views/Readouts/CalendarPages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

using namespace vesk;

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMB()
{
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A file of one event, as a sync tool writes them.
QByteArray oneEventAt(int i, double start)
{
    const QByteArray stamp = QDateTime::fromSecsSinceEpoch(qint64(start), Qt::UTC).toString("yyyyMMdd'T'HHmmss'Z'").toLatin1();
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\nBEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i)
           + "@bench.example\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Meeting " + QByteArray::number(i)
           + "\r\nDTSTART:" + stamp + "\r\nDURATION:PT45M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The `i`th of many such files, spread over the days around now.
QByteArray oneEvent(int i, double now)
{
    return oneEventAt(i, now + double((i % 90) - 30) * 86400.0 + double(i % 24) * 1800.0);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// `count` files in `calendars` calendar folders of a vdir root, around `now` (the clock's time).
QString makeCalendars(const QTemporaryDir &dir, int count, int calendars, double now = double(QDateTime::currentSecsSinceEpoch()))
{
    const QString root = dir.path() + "/calendars";
    for (int c = 0; c < calendars; ++c)
        QDir().mkpath(root + QStringLiteral("/c%1").arg(c));
    for (int i = 0; i < count; ++i)
        writeFile(root + QStringLiteral("/c%1/e%2.ics").arg(i % calendars).arg(i), oneEvent(i, now));
    return root;
}

// The event loop, sleeping while it has nothing to do, for `ms` milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Load {
    double seconds = 0;       // until every file is shown
    double firstSeconds = -1;  // until the first events are shown
    double worstTurnMs = 0;    // the longest turn of the main thread's event loop
};

// Runs the main thread's event loop, as the application does, until the store has read every file.
Load load(IcsCalendarStore &store, CalendarService &service, size_t expected)
{
    Load result;
    QElapsedTimer clock;
    clock.start();
    service.refresh();
    double last = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double now = clock.nsecsElapsed() / 1e9;
        result.worstTurnMs = std::max(result.worstTurnMs, (now - last) * 1000.0);
        last = now;
        const size_t shown = store.events(-1e12, 1e12).size();
        if (shown > 0 && result.firstSeconds < 0)
            result.firstSeconds = now;
        if (shown >= expected || now > 120) {
            result.seconds = now;
            break;
        }
        usleep(1000);
    }
    return result;
}

// What the store keeps of `count` files, all on their own days: each calendar shows one mark a day,
// so the records the store hands over are far fewer than the files; every file's event is on a
// day of the window, though, so the load is complete when every calendar's days are marked.
size_t marksExpected(IcsCalendarStore &store)
{
    store.waitUntilLoaded();
    return store.events(-1e12, 1e12).size();
}

void BM_CalendarOfManyFiles(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int calendars = int(state.range(1));
    QTemporaryDir dir;
    const QString root = makeCalendars(dir, count, calendars);
    size_t expected = 0;
    {
        // A first store only counts what a complete load shows (the files are in the page cache after it).
        IcsCalendarStore counting({{}, {root}, {}}, calendarFallbackColours());
        expected = marksExpected(counting);
    }
    QCoreApplication::processEvents();
    const double residentBefore = residentMB();
    Load loaded;
    double idleCpuMsPerRefresh = 0, quietCpuMs = 0, resident = 0;
    for (auto _ : state) {
        IcsCalendarStore store({{}, {root}, {}}, calendarFallbackColours());
        CalendarService service(store);
        loaded = load(store, service, expected);
        resident = residentMB();
        // At rest: three seconds of the event loop with nothing happening.
        double cpu = cpuSeconds();
        runFor(3000);
        quietCpuMs = (cpuSeconds() - cpu) * 1000.0;
        // The 15 s refresh, 20 of them back to back, with what the loader and the event loop do
        // after each.
        cpu = cpuSeconds();
        for (int i = 0; i < 20; ++i) {
            service.refresh();
            store.waitUntilLoaded();
            QCoreApplication::processEvents();
        }
        idleCpuMsPerRefresh = (cpuSeconds() - cpu) * 1000.0 / 20.0;
    }
    state.counters["files"] = count;
    state.counters["calendars"] = calendars;
    state.counters["records_shown"] = double(expected);
    state.counters["first_shown_s"] = loaded.firstSeconds;
    state.counters["all_shown_s"] = loaded.seconds;
    state.counters["worst_main_turn_ms"] = loaded.worstTurnMs;
    state.counters["rss_mb"] = resident;
    state.counters["rss_growth_mb"] = resident - residentBefore;
    state.counters["quiet_cpu_ms_per_3s"] = quietCpuMs;
    state.counters["refresh_cpu_ms"] = idleCpuMsPerRefresh;
    // One refresh every 15 s plus the quiet cost, as a share of one core.
    state.counters["at_rest_core_pct"] = (idleCpuMsPerRefresh / 15000.0 + quietCpuMs / 3000.0) * 100.0;
}
BENCHMARK(BM_CalendarOfManyFiles)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Args({10000, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Empty .ics files (a sync tool's leftovers), or files whose one event is years old: what the
// store holds for them once loaded, per file, while nothing of theirs is shown.
void BM_CalendarOfFilesWithNothingToShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool empty = state.range(1) == 0;
    QTemporaryDir dir;
    const QString root = dir.path() + "/calendars";
    QDir().mkpath(root + "/c0");
    const double longAgo = double(QDateTime::currentSecsSinceEpoch()) - 5 * 365 * 86400.0;
    for (int i = 0; i < count; ++i)
        writeFile(root + QStringLiteral("/c0/e%1.ics").arg(i), empty ? QByteArray() : oneEventAt(i, longAgo + i * 60.0));
    QCoreApplication::processEvents();
    const double residentBefore = residentMB();
    double resident = 0, seconds = 0;
    size_t shown = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        IcsCalendarStore store({{}, {root}, {}}, calendarFallbackColours());
        store.waitUntilLoaded();
        seconds = clock.nsecsElapsed() / 1e9;
        shown = store.events(-1e12, 1e12).size();
        resident = residentMB();
    }
    state.counters["files"] = count;
    state.counters["records_shown"] = double(shown);
    state.counters["load_s"] = seconds;
    state.counters["rss_growth_mb"] = resident - residentBefore;
    state.counters["bytes_per_file"] = (resident - residentBefore) * 1024.0 * 1024.0 / count;
}
BENCHMARK(BM_CalendarOfFilesWithNothingToShow)->Args({100000, 0})->Args({50000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// A folder of 5,000 files that a sync adds a file to every 50 ms for ten seconds: the process's CPU
// share meanwhile (the writes themselves are a small part of it) and whether the last file is shown.
void BM_CalendarFolderGrowing(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = makeCalendars(dir, 5000, 1);
    const double now = double(QDateTime::currentSecsSinceEpoch());
    double share = 0;
    bool lastShown = false;
    int filesAdded = 0;
    for (auto _ : state) {
        IcsCalendarStore store({{}, {root}, {}}, calendarFallbackColours());
        CalendarService service(store);
        store.waitUntilLoaded();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const double cpu = cpuSeconds();
        int added = 0;
        QTimer adding;
        QObject::connect(&adding, &QTimer::timeout, [&] {
            // Starting soon, so that each new file is on today's list.
            writeFile(root + QStringLiteral("/c0/new%1.ics").arg(added), oneEventAt(100000 + added, now + 60));
            ++added;
        });
        adding.start(50);
        runFor(10000);
        adding.stop();
        share = (cpuSeconds() - cpu) / (clock.elapsed() / 1000.0) * 100.0;
        filesAdded = added;
        // Once the last writes settle, the last file is shown.
        QElapsedTimer settle;
        settle.start();
        const QString last = QStringLiteral("event-%1@bench.example").arg(100000 + added - 1);
        while (!lastShown && settle.elapsed() < 5000) {
            runFor(50);
            for (const auto &event : store.events(-1e12, 1e12))
                lastShown = lastShown || event.identifier == last;
        }
    }
    state.counters["files_added"] = filesAdded;
    state.counters["core_pct_while_adding"] = share;
    state.counters["last_added_shown"] = lastShown ? 1 : 0;
}
BENCHMARK(BM_CalendarFolderGrowing)->Iterations(1)->Unit(benchmark::kMillisecond);

// A new day over a folder of `count` single events and, with the second argument, as many files
// of a daily series beside them (a file every hundred): the loader's time from the new day until
// the store has the window around it, the files it parses for it, and the memory held at rest
// before and after. On a clock of its own, the day before a day mid-month (the window stays).
void BM_CalendarNewDay(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool repeating = state.range(1) != 0;
    const double start = double(QDateTime(QDate(2026, 12, 9), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    VirtualTime time(start);
    QTemporaryDir dir;
    const QString root = makeCalendars(dir, count, 1, start);
    if (repeating) {
        for (int i = 0; i < count / 100; ++i) {
            QByteArray daily = oneEventAt(200000 + i, start - 86400.0 * (i % 30) + 60.0 * i);
            daily.replace("DURATION:PT45M", "DURATION:PT45M\r\nRRULE:FREQ=DAILY");
            writeFile(root + QStringLiteral("/c0/daily%1.ics").arg(i), daily);
        }
    }
    double seconds = 0, residentBefore = 0, residentAfter = 0;
    int parsed = 0;
    for (auto _ : state) {
        IcsCalendarStore store({{}, {root}, {}}, calendarFallbackColours());
        store.waitUntilLoaded();
        QCoreApplication::processEvents();
        residentBefore = residentMB();
        const int parsesBefore = store.parseCount();
        time.jumpWall(86400);
        QElapsedTimer clock;
        clock.start();
        store.events(0, 0);  // the store sees the new day
        store.waitUntilLoaded();
        seconds = clock.nsecsElapsed() / 1e9;
        QCoreApplication::processEvents();
        residentAfter = residentMB();
        parsed = store.parseCount() - parsesBefore;
    }
    state.counters["files"] = count + (repeating ? count / 100 : 0);
    state.counters["new_day_s"] = seconds;
    state.counters["files_parsed"] = parsed;
    state.counters["rss_mb_before"] = residentBefore;
    state.counters["rss_mb_after"] = residentAfter;
}
BENCHMARK(BM_CalendarNewDay)->Args({50000, 0})->Args({50000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
