/*
 * Serves calendar events read from .ics files and folders, loading them on a worker thread so that
 * parsing does not run on the main thread. The main thread asks for a load by raising a request
 * generation under the loader's mutex. The loader takes the newest generation, reads each
 * calendar, and pushes one partial result per calendar and then a final one into an inbox, waking
 * the main thread through a queued call. take() drains the inbox, merges the calendars in store
 * order into the event list, emits changed() when that list differs, and on a final result sets
 * the file watches. Watch events settle briefly before a rescan is asked for, and a new day or an
 * agenda cut by the work budget asks for a load with the new window or start.
 */
#include "Platform/linux/IcsCalendarStore.h"

#include "Base/Clock.h"
#include "Base/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QObject>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vesk {

namespace {
constexpr double settleDelay = 0.5;  // a sync writes many files: reload once they are quiet
constexpr double settleAtMost = 2.0;  // but not later than this after the first of them
constexpr double agendaSpacing = 60;  // the least time between two loads that move the agenda on

// Where a path leads: a linked folder or file is watched where its link points.
QString resolved(const QString &path)
{
    // canonicalFilePath is empty when the path does not exist, so a missing path is watched as
    // given.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}
}  // namespace

// A load's answer: one calendar that was read (`final` false), or the end of the load.
struct IcsCalendarStore::Result {
    // The request generation this load answers, copied from `requested` when the load began.
    uint64_t generation = 0;
    bool final = false;
    QStringList sources;  // the load's calendars, in store order
    QString source;       // the calendar read
    std::vector<StoredEvent> records;
    CalendarAccess status = CalendarAccess::notDetermined;
    QStringList watched;
    QStringList folders;  // the watched paths that are folders
    // Infinity while nothing was cut. A finite value, as calendarRecords leaves it, counts as a
    // cut in the report, and once the clock reaches it, events() asks for the agenda from then on.
    double completeBefore = std::numeric_limits<double>::infinity();
};

// Shared between the store and its thread: the request fields and the inbox are touched under
// `mutex`, and the loader-thread state only by the thread. The store holds the loader by
// shared_ptr while the thread gets a raw pointer, so the destructor has to join the thread before
// the loader goes.
struct IcsCalendarStore::Loader {
    ics::Roots roots;
    std::vector<QColor> palette;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    bool stopping = false;
    // True at the start, so the first load discovers the calendars. request(true) sets it again,
    // and the thread clears it when it takes a request.
    bool rescan = true;
    std::optional<ics::Window> wanted;  // a window to expand over, when asked
    std::optional<double> agendaFrom;   // where today's agenda starts, when asked
    // The thread loads while answered < requested. Several requests made during one load are
    // answered by one later load of the newest generation.
    uint64_t requested = 0;             // generations: asked, answered
    uint64_t answered = 0;
    std::vector<Result> inbox;
    std::function<void()> notify;  // wakes the main thread (set once, before the thread starts)
    std::function<void(const QString &)> beforeRead;
    // Counts real parses, not cache hits; parseCount() reads it.
    int parses = 0;

    // Loader-thread state.
    struct Cached {
        // The stat stamp of the parse: device, inode, size and nanosecond mtime all have to match
        // for the parse to be reused.
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec mtime{};
        ics::ParsedFile parsed;
        std::optional<QColor> colour;
        // The last expansion, and what it was made for.
        std::optional<ics::FileRecords> records;
        ics::Window window;
        double agendaFrom = 0;
        // With window and agendaFrom, this decides in expandedOf whether the stored expansion can
        // be reused.
        int64_t costLimit = 0;
    };
    std::map<QString, Cached> cache;
    std::vector<ics::Source> sources;
    std::map<QString, std::optional<QColor>> folderColours;
    ics::Window window;
    double from = 0;  // today's agenda
    std::string lastReport;

    std::thread thread;

    // The lock is dropped for the load itself, since publish() inside the load takes it too and
    // requests must get through meanwhile. rescan, wanted and agendaFrom are taken and cleared
    // together, so a request that arrives during the load is kept for the next round.
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || answered < requested; });
            if (stopping)
                return;
            const uint64_t generation = requested;
            const bool again = std::exchange(rescan, false);
            const auto next = std::exchange(wanted, std::nullopt);
            const auto nextFrom = std::exchange(agendaFrom, std::nullopt);
            lock.unlock();
            Result result = load(generation, again, next, nextFrom);
            lock.lock();
            // max keeps `answered` from moving back. idle wakes waitUntilLoaded.
            answered = std::max(answered, generation);
            inbox.push_back(std::move(result));
            idle.notify_all();
            if (notify)
                notify();
        }
    }

    // A partial result wakes the main thread but leaves `answered` alone, so waitUntilLoaded keeps
    // waiting for the final result.
    void publish(Result partial)
    {
        std::lock_guard lock(mutex);
        inbox.push_back(std::move(partial));
        if (notify)
            notify();
    }

    Result load(uint64_t generation, bool again, const std::optional<ics::Window> &next, const std::optional<double> &nextFrom)
    {
        // A new window also resets the agenda start to that window's day start. An agendaFrom
        // asked in the same round then wins.
        if (next) {
            window = *next;
            from = window.dayStart;
        }
        if (nextFrom)
            from = *nextFrom;
        // Discovery and the folder colour files are read only on a rescan or while no calendars
        // are known, so a new day or a new agenda reuses the known list.
        if (again || sources.empty()) {
            sources = ics::discover(roots);
            folderColours.clear();
            for (const auto &source : sources) {
                if (source.isFolder) {
                    const auto bytes = ics::readRegularFile(source.path + QStringLiteral("/color"));
                    folderColours[source.path] = bytes ? ics::parseColour(*bytes) : std::nullopt;
                }
            }
        }
        Result result;
        result.generation = generation;
        result.final = true;
        // With no calendars found the status stays notDetermined, and events() then returns
        // nothing.
        result.status = sources.empty() ? CalendarAccess::notDetermined : CalendarAccess::fullAccess;
        for (const auto &source : sources)
            result.sources << source.path;
        // Roots are watched as folders even when they hold no calendar, so a root that gains
        // calendars is noticed.
        for (const QString &root : roots.all()) {
            result.watched << resolved(root);
            result.folders << result.watched.back();
        }
        // Only files refreshed in this load go into `kept`, which replaces the cache at the end. A
        // file that is no longer listed or no longer readable therefore drops its parse.
        std::map<QString, Cached> kept;
        int todayLeft = ics::maxTodayPerLoad;
        int64_t costLeft = ics::maxCostPerLoad;
        int refused = 0, unreached = 0, skippedEvents = 0, skippedFiles = 0, cutFiles = 0;
        for (const auto &source : sources) {
            result.watched << resolved(source.path);
            if (source.isFolder)
                result.folders << result.watched.back();
            std::vector<std::pair<Cached *, QString>> files;
            for (const QString &file : source.files) {
                if (source.isFolder)
                    result.watched << resolved(file);
                if (Cached *cached = refreshed(file, kept))
                    files.emplace_back(cached, file);
            }
            // The colour is taken in this order: the folder's color file, then the first file of
            // the calendar with a colour of its own, then ics::fallbackColour of the path and the
            // palette.
            QColor colour;
            if (auto it = folderColours.find(source.path); it != folderColours.end() && it->second) {
                colour = *it->second;
            } else {
                std::optional<QColor> own;
                for (const auto &[cached, file] : files) {
                    if ((own = cached->colour))
                        break;
                }
                colour = own ? *own : ics::fallbackColour(source.path, palette);
            }
            std::vector<const ics::FileRecords *> expanded;
            for (const auto &[cached, file] : files) {
                // Once the load's budget is spent, every later file of every calendar is skipped
                // and counted, not expanded.
                if (costLeft <= 0) {
                    ++skippedFiles;
                    continue;
                }
                // Example: with 30 left and a larger per-file limit, the file may spend at most
                // 30. A file that reports cost 0 still takes 1 off, leaving 29.
                const int64_t limit = std::min(ics::maxCostPerFile, costLeft);
                const auto &records = expandedOf(*cached, limit);
                costLeft -= std::max<int64_t>(1, records.cost);
                refused += records.refusedRules;
                unreached += records.unreachedRules;
                skippedEvents += records.skippedEvents;
                if (records.completeBefore < std::numeric_limits<double>::infinity())
                    ++cutFiles;
                expanded.push_back(&records);
            }
            // todayLeft is shared by every calendar of the load through calendarRecords. If this
            // calendar took it from above zero to zero and today was cut, one more cut file is
            // counted.
            const int before = todayLeft;
            Result partial;
            partial.generation = generation;
            partial.sources = result.sources;
            partial.source = source.path;
            partial.status = result.status;
            partial.records = ics::calendarRecords(expanded, colour, todayLeft, result.completeBefore);
            if (todayLeft == 0 && before > 0 && result.completeBefore < std::numeric_limits<double>::infinity())
                ++cutFiles;
            // Each calendar is published as soon as it is expanded, so the main thread can show it
            // before the rest are read.
            publish(std::move(partial));
        }
        cache = std::move(kept);
        report(refused, unreached, skippedEvents, skippedFiles, cutFiles);
        return result;
    }

    // One line for what this load left out, when it differs from the last one.
    void report(int refused, int unreached, int skippedEvents, int skippedFiles, int cutFiles)
    {
        std::string line;
        auto add = [&](const std::string &part) { line += (line.empty() ? "calendar: " : "; ") + part; };
        if (refused)
            add(std::to_string(refused) + " sub-daily repeat rules with filters shown at their start only");
        if (unreached)
            add(std::to_string(unreached) + " repeat rules shown only as far as " + std::to_string(ics::maxRuleSteps) + " steps reach");
        if (skippedEvents || skippedFiles)
            add(std::to_string(skippedEvents) + " events and " + std::to_string(skippedFiles)
                + " files skipped past the work a file (" + std::to_string(ics::maxCostPerFile) + " steps) or a load ("
                + std::to_string(ics::maxCostPerLoad) + ") may cost");
        if (cutFiles)
            add("today's occurrences cut in " + std::to_string(cutFiles) + " files, past "
                + std::to_string(ics::maxOccurrences) + " an event, " + std::to_string(ics::maxTodayPerFile) + " a file or "
                + std::to_string(ics::maxTodayPerLoad) + " in all");
        // A line is logged only when it differs from the previous load's line. lastReport also
        // takes an empty line, so a problem that clears and then comes back is logged again.
        if (line != lastReport && !line.empty())
            log(line);
        lastReport = line;
    }

    const ics::FileRecords &expandedOf(Cached &cached, int64_t costLimit)
    {
        // A stored expansion is reused for the same window and agenda start when its cost limit is
        // the same, or when it cost no more than either limit. Example: made under 1000 at cost
        // 300, it serves a limit of 500, but a limit of 200 expands again.
        const bool fits = cached.records && cached.window == window && cached.agendaFrom == from
                          && (cached.costLimit == costLimit || cached.records->cost <= std::min(costLimit, cached.costLimit));
        if (!fits) {
            cached.records = cached.parsed.expand(window, from, costLimit);
            cached.window = window;
            cached.agendaFrom = from;
            cached.costLimit = costLimit;
        }
        return *cached.records;
    }

    // The file's parse, re-read only when it changed on disk; nullptr when it cannot be read.
    Cached *refreshed(const QString &file, std::map<QString, Cached> &kept)
    {
        // Anything other than a regular file, or a file over ics::maxFileSize, counts as
        // unreadable and is left out of its calendar.
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > ics::maxFileSize)
            return nullptr;
        // The stamp is taken before the read. A write that lands between the stat and the read
        // leaves an older stamp, so the next load parses the file again.
        auto old = cache.find(file);
        if (old != cache.end() && old->second.device == st.st_dev && old->second.inode == st.st_ino
            && old->second.size == st.st_size && old->second.mtime.tv_sec == st.st_mtim.tv_sec
            && old->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            // The old entry is moved, not copied; `cache` is replaced by `kept` when the load
            // ends.
            return &(kept[file] = std::move(old->second));
        }
        // The hook is copied under the lock and called outside it, so it can call parseCount or
        // setBeforeRead without waiting on the lock.
        std::function<void(const QString &)> hook;
        {
            std::lock_guard lock(mutex);
            hook = beforeRead;
        }
        if (hook)
            hook(file);
        const auto bytes = ics::readRegularFile(file);
        if (!bytes)
            return nullptr;
        Cached fresh;
        fresh.device = st.st_dev;
        fresh.inode = st.st_ino;
        fresh.size = st.st_size;
        fresh.mtime = st.st_mtim;
        fresh.parsed = ics::ParsedFile::parse(*bytes);
        fresh.colour = fresh.parsed.colour();
        {
            std::lock_guard lock(mutex);
            ++parses;
        }
        return &(kept[file] = std::move(fresh));
    }
};

IcsCalendarStore::IcsCalendarStore(ics::Roots roots, std::vector<QColor> fallbackColours, QTimeZone zone)
    : loader_(std::make_shared<Loader>()), context_(std::make_unique<QObject>()),
      watcher_(std::make_unique<QFileSystemWatcher>()), zone_(std::move(zone))
{
    loader_->roots = std::move(roots);
    loader_->palette = std::move(fallbackColours);
    window_ = ics::windowAround(appClock().wallNow(), zone_);
    // The first load is asked for here, with the window around now: requested 1 against answered 0
    // starts it as soon as the thread runs.
    loader_->wanted = window_;
    loader_->requested = 1;
    QObject *context = context_.get();
    // The loader calls this from its thread. The queued call runs take() on the main thread, and
    // because it is tied to `context_`, Qt drops it once that object is destroyed.
    loader_->notify = [context, this] {
        QMetaObject::invokeMethod(context, [this] { take(); }, Qt::QueuedConnection);
    };
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, context, [this] { filesChanged(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, context, [this] { filesChanged(); });
    // Started last, after notify and the watch connections are set up, because the thread reads
    // notify from its first load on.
    loader_->thread = std::thread([loader = loader_.get()] { loader->run(); });
}

IcsCalendarStore::~IcsCalendarStore()
{
    {
        std::lock_guard lock(loader_->mutex);
        // Clearing notify under the lock keeps a load that is still running from queueing a take()
        // on a store being destroyed. The join then waits for that load to end.
        loader_->stopping = true;
        loader_->notify = nullptr;
    }
    loader_->wake.notify_all();
    loader_->thread.join();
}

CalendarAccess IcsCalendarStore::authorizationStatus() const { return status_; }

void IcsCalendarStore::requestAccess(std::function<void()> done)
{
    waiting_.push_back(std::move(done));
    request(true);
}

std::vector<StoredEvent> IcsCalendarStore::events(double from, double to) const
{
    const double now = appClock().wallNow();
    // Asking for a load here costs only a lock. The answer arrives later through take() and
    // changed(), so this call returns the current records either way. agendaSpacing keeps agenda
    // requests at least 60 s apart.
    const ics::Window around = ics::windowAround(now, zone_);
    if (!(around == window_)) {
        // A new day: expand over the window around it (the answer comes with `changed`).
        window_ = around;
        {
            std::lock_guard lock(loader_->mutex);
            loader_->wanted = around;
        }
        request(false);
    } else if (now >= completeBefore_ && now >= agendaAsked_ + agendaSpacing) {
        // The agenda a budget cut runs out: today's list from now on.
        agendaAsked_ = now;
        {
            std::lock_guard lock(loader_->mutex);
            loader_->agendaFrom = now;
        }
        request(false);
    }
    std::vector<StoredEvent> found;
    // Until a load has found calendars, no events are given out.
    if (status_ != CalendarAccess::fullAccess)
        return found;
    for (const auto &event : records_) {
        if (overlaps(event, from, to))
            found.push_back(event);
    }
    return found;
}

void IcsCalendarStore::reload() { request(true); }

// request() is const so that events() can call it; it changes only the loader. rescan is or-ed, so
// a pending rescan is not lost to a later plain request.
void IcsCalendarStore::request(bool rescan) const
{
    {
        std::lock_guard lock(loader_->mutex);
        loader_->rescan = loader_->rescan || rescan;
        ++loader_->requested;
    }
    loader_->wake.notify_all();
}

void IcsCalendarStore::waitUntilLoaded()
{
    // Taking an answer may ask again (a folder watched only now is listed once more).
    for (;;) {
        {
            std::unique_lock lock(loader_->mutex);
            // Waits until every generation asked so far has been answered, final result included.
            loader_->idle.wait(lock, [&] { return loader_->answered >= loader_->requested; });
        }
        take();
        std::lock_guard lock(loader_->mutex);
        if (loader_->answered >= loader_->requested)
            return;
    }
}

int IcsCalendarStore::parseCount() const
{
    std::lock_guard lock(loader_->mutex);
    return loader_->parses;
}

void IcsCalendarStore::setBeforeRead(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(loader_->mutex);
    loader_->beforeRead = std::move(hook);
}

void IcsCalendarStore::take()
{
    std::vector<Result> results;
    {
        std::lock_guard lock(loader_->mutex);
        // Swapping under the lock hands the loader an empty inbox at once; the results are then
        // handled without the lock.
        results.swap(loader_->inbox);
    }
    if (results.empty())
        return;
    CalendarAccess status = status_;
    bool answered = false;
    for (Result &result : results) {
        // Results are taken in the order the loader pushed them, so the status of the last one
        // wins.
        status = result.status;
        if (result.sources != sources_) {
            sources_ = result.sources;
            // A calendar that is gone goes at once; one not read yet keeps what it showed.
            const QSet<QString> listed(sources_.begin(), sources_.end());
            for (auto it = bySource_.begin(); it != bySource_.end();)
                it = listed.contains(it->first) ? std::next(it) : bySource_.erase(it);
        }
        if (!result.final) {
            // Partial results replace the records of one calendar. Final results carry no records
            // and only set the cut time and the watches.
            bySource_[result.source] = std::move(result.records);
            continue;
        }
        answered = true;
        completeBefore_ = result.completeBefore;
        watch(result.watched, result.folders);
    }
    std::vector<StoredEvent> records;
    // Records are merged in the order of the latest calendar list, whatever order the partial
    // results came in.
    for (const QString &source : sources_) {
        if (auto it = bySource_.find(source); it != bySource_.end())
            records.insert(records.end(), it->second.begin(), it->second.end());
    }
    // changed() fires only on a real difference, so a reload that finds the same events stays
    // quiet.
    const bool differs = records != records_ || status != status_;
    records_ = std::move(records);
    status_ = status;
    if (differs)
        changed();
    // Callers of requestAccess are answered only after a final result, and through the main queue
    // rather than inside take().
    if (answered) {
        for (auto &done : std::exchange(waiting_, {}))
            mainQueue().post(std::move(done));
    }
}

void IcsCalendarStore::watch(const QStringList &paths, const QStringList &folders)
{
    QSet<QString> wanted;
    for (const QString &path : paths) {
        struct stat st {};
        // Paths that do not exist now are left out of `wanted`. A deleted file is therefore
        // unwatched, and it is watched again after a later load finds it back.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            wanted.insert(path);
    }
    QSet<QString> present;
    for (const QString &path : watcher_->files() + watcher_->directories())
        present.insert(path);
    const QStringList gone = (present - wanted).values();
    if (!gone.isEmpty())
        watcher_->removePaths(gone);
    const QStringList added = (wanted - present).values();
    if (added.isEmpty())
        return;
    // addPaths returns the paths it could not watch.
    const QStringList failed = watcher_->addPaths(added);
    // A folder watched only now may have gained files after the loader listed it and before the
    // watch began, which no change will report: list it once more.
    const QSet<QString> isFolder(folders.begin(), folders.end());
    for (const QString &path : added) {
        if (isFolder.contains(path) && !failed.contains(path)) {
            request(true);
            // One rescan covers every new folder, so the loop stops at the first one.
            return;
        }
    }
}

void IcsCalendarStore::filesChanged()
{
    const double now = appClock().now();
    // settleSince_ marks the first change of a burst: it is set only while no reload is pending.
    if (!settle_.isPending())
        settleSince_ = now;
    // Example: a first change at 0 s waits 0.5 s, a change at 1.8 s in the same burst waits 0.2 s,
    // and one at 2.1 s waits 0. The delay never reaches past 2 s after the first change.
    const double delay = std::clamp(settleSince_ + settleAtMost - now, 0.0, settleDelay);
    settle_ = mainQueue().after(delay, [this] { request(true); });
}

}  // namespace vesk
