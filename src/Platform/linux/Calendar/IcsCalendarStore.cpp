/*
 * Runs the store's loader thread and the main-thread side that feeds it and takes its answers. The
 * main thread records what it wants under the loader mutex, bumps `requested` and signals `wake`.
 * The thread takes and clears those fields, loads without the lock, then bumps `answered`, queues
 * a Result in `inbox` and calls `notify`, which posts `take()` to `context_`. `take()` merges the
 * answers into per-calendar records and fires `changed` when they differ. The inotify descriptor
 * is read on the main thread, and its events wait in `reported` until the next pass.
 */
#include "Platform/linux/Calendar/IcsStoreLoader.h"

// Loading: the loader's thread and the store's side of it.

namespace vesk {

using namespace icsstore;

// Each wake serves every request made so far at once: `generation` is the latest `requested`, so
// several requests between passes cost one load, and `answered` reaching it releases
// `waitUntilLoaded`.
void IcsCalendarStore::Loader::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || answered < requested; });
        if (stopping)
            return;
        const uint64_t generation = requested;
        const bool again = std::exchange(lookAgain, false);
        const auto next = std::exchange(wanted, std::nullopt);
        const auto nextFrom = std::exchange(agendaFrom, std::nullopt);
        std::vector<FolderEvent> events = std::exchange(reported, {});
        // The lock is dropped for the load so the main thread can keep asking; what it adds
        // meanwhile lands in the fields just cleared and makes `answered < requested` true again
        // for the next pass.
        lock.unlock();
        Result result = load(generation, again, next, nextFrom, std::move(events));
        lock.lock();
        answered = std::max(answered, generation);
        ++loads;
        // The counters are copied here, under the lock, so `count()` never reads loader state that
        // changes during a load.
        watchCount = int(watches.size());
        polledCount = int(polled.size());
        keptCount = 0;
        for (const auto &calendar : calendars)
            keptCount += int(std::count_if(calendar.files.begin(), calendar.files.end(), [](const auto &f) { return f.second.kept != nullptr; }));
        inbox.push_back(std::move(result));
        idle.notify_all();
        // The destructor clears `notify` under this same lock, so no `take()` is posted once it
        // has begun.
        if (notify)
            notify();
    }
}

// Up to eight rounds: events drained during a round's reads are handled by the next one, and the
// loop stops as soon as a round leaves none.
IcsCalendarStore::Result IcsCalendarStore::Loader::load(uint64_t generation, bool again, const std::optional<ics::Window> &next,
                                                        const std::optional<double> &nextFrom, std::vector<FolderEvent> events)
{
    passStart = seconds();
    drain(events);
    for (int round = 0; round < 8; ++round) {
        // What changed under the watches: a root's calendars, or a file of a calendar.
        std::vector<std::pair<QString, FolderEvent>> touched;
        for (FolderEvent &event : events) {
            // An overflowed queue has lost events, so the calendars are listed and checked again
            // rather than trusting the rest.
            if (event.mask & IN_Q_OVERFLOW) {
                rediscover = verify = true;
                continue;
            }
            auto it = watched.find(event.watch);
            if (it == watched.end())
                continue;
            const QString folder = it->second;
            if (event.mask & folderGone) {
                rediscover = true;
                // The watch is forgotten only on IN_IGNORED, when the kernel has removed it; the
                // other gone bits only ask for the roots to be listed again.
                if (event.mask & IN_IGNORED) {
                    watches.erase(folder);
                    watched.erase(it);
                }
                continue;
            }
            if (event.mask & entriesChanged && listsCalendars(folder, event)) {
                rediscover = true;
                continue;
            }
            touched.emplace_back(folder, std::move(event));
        }
        events.clear();
        // Polling runs only on the first round of a look-again pass, and its moved folders are
        // relisted after `discover()` has settled the calendars.
        const QStringList moved = round == 0 && again ? poll() : QStringList();
        if (!discovered || rediscover)
            discover();
        if (round == 0 && again)
            relistMoved(moved);
        for (const auto &[folder, event] : touched)
            route(folder, QFile::decodeName(event.name.c_str()));
        // The window and agenda start move once per load, on the first round only.
        if (round == 0)
            moveWindow(next, nextFrom);
        readWork();
        // `settleRevisions()` returning true means files must be read again, and they are read in
        // this same round.
        if (settleRevisions())
            readWork();
        drain(events);
        if (events.empty())
            break;
    }
    if (std::exchange(reportDue, false)) {
        report();
        // Reading files leaves the loader's heap full of what their parses freed between what
        // is kept, and a record kept from a late one can hold it above them: the free pages go
        // back, so that a folder of many files costs what is kept of them.
        ::malloc_trim(0);
    }
    Result result = assemble();
    result.generation = generation;
    // Only a final result makes `take()` run the access callbacks and adopt `polls`.
    result.final = true;
    return result;
}

IcsCalendarStore::IcsCalendarStore(ics::Roots roots, std::vector<QColor> fallbackColours, QTimeZone zone)
    : IcsCalendarStore(std::move(roots), std::move(fallbackColours), std::move(zone), Testing{})
{
}

// The first request (generation 1, the window around now) is set before the thread starts, so its
// first pass loads without any outside call.
IcsCalendarStore::IcsCalendarStore(ics::Roots roots, std::vector<QColor> fallbackColours, QTimeZone zone, Testing testing)
    : loader_(std::make_shared<Loader>()), context_(std::make_unique<QObject>()), zone_(std::move(zone)),
      ownFolder_(roots.own)
{
    loader_->roots = std::move(roots);
    loader_->palette = std::move(fallbackColours);
    loader_->watchLimit = testing.watches;
    loader_->beforeRead = std::move(testing.beforeRead);
    // When this fails `fd` stays negative: no notifier is made and `readWatch()` returns false.
    loader_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    window_ = ics::windowAround(appClock().wallNow(), zone_);
    loader_->wanted = window_;
    loader_->requested = 1;
    QObject *context = context_.get();
    // Runs on the loader thread; the queued call makes `take()` run on the thread `context_` lives
    // on, never under the loader mutex.
    loader_->notify = [context, this] {
        QMetaObject::invokeMethod(context, [this] { take(); }, Qt::QueuedConnection);
    };
    if (loader_->fd >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(loader_->fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, context, [this] {
            // Events read here wait in `reported`; `watchReported()` schedules the request that
            // hands them over, so a burst is loaded once.
            if (readWatch())
                watchReported();
        });
    }
    // The raw pointer stays valid because the destructor joins the thread before `loader_` goes.
    loader_->thread = std::thread([loader = loader_.get()] { loader->run(); });
}

// The thread is stopped and joined before the notifier and descriptor go, and queued `take()`
// calls are dropped when `context_` is destroyed with the members.
IcsCalendarStore::~IcsCalendarStore()
{
    {
        std::lock_guard lock(loader_->mutex);
        loader_->stopping = true;
        loader_->quitting = true;
        loader_->notify = nullptr;
    }
    loader_->wake.notify_all();
    loader_->thread.join();
    notifier_.reset();
    if (loader_->fd >= 0)
        ::close(loader_->fd);
}

CalendarAccess IcsCalendarStore::authorizationStatus() const { return status_; }

void IcsCalendarStore::requestAccess(std::function<void()> done)
{
    // `done` waits in `waiting_` until a final answer; the pending settle is cancelled because
    // this look-again request already covers the events just read.
    waiting_.push_back(std::move(done));
    readWatch();
    settle_.cancel();
    request(true);
}

std::vector<StoredEvent> IcsCalendarStore::events(double from, double to) const
{
    const double now = appClock().wallNow();
    const ics::Window around = ics::windowAround(now, zone_);
    // `events()` is const yet may ask the loader for more, which is why `window_` and
    // `agendaAsked_` are mutable.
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
    // Without full access nothing is returned, whatever records were taken.
    if (status_ != CalendarAccess::fullAccess)
        return found;
    for (const auto &event : records_) {
        if (overlaps(event, from, to))
            found.push_back(event);
    }
    return found;
}

void IcsCalendarStore::reload()
{
    // What the watches reported is read now; with nothing reported and every folder watched, a
    // reload costs a read that finds nothing.
    readWatch();
    bool reported = false;
    {
        std::lock_guard lock(loader_->mutex);
        reported = !loader_->reported.empty();
    }
    // With nothing reported and no polled folders no request is made; `polls_` also makes the
    // request a look-again, so the polled folders are looked at.
    if (reported || polls_) {
        settle_.cancel();
        request(polls_);
    }
}

void IcsCalendarStore::request(bool lookAgain) const
{
    {
        std::lock_guard lock(loader_->mutex);
        // ORed so a plain request cannot cancel a look-again still waiting for the thread.
        loader_->lookAgain = loader_->lookAgain || lookAgain;
        ++loader_->requested;
    }
    loader_->wake.notify_all();
}

bool IcsCalendarStore::readWatch()
{
    if (loader_->fd < 0)
        return false;
    std::vector<FolderEvent> events = readInotify(loader_->fd);
    if (events.empty())
        return false;
    std::lock_guard lock(loader_->mutex);
    for (auto &event : events)
        loader_->reported.push_back(std::move(event));
    return true;
}

void IcsCalendarStore::watchReported()
{
    const double now = appClock().now();
    // The burst's start is kept across reports. With `settleAtMost` at 2, a report 1.8 s into a
    // burst waits min(`settleDelay`, 0.2) s, so a steady stream still loads by the bound.
    if (!settle_.isPending())
        settleSince_ = now;
    const double delay = std::clamp(settleSince_ + settleAtMost - now, 0.0, settleDelay);
    settle_ = mainQueue().after(delay, [this] { request(false); });
}

void IcsCalendarStore::waitUntilLoaded()
{
    // Taking an answer may ask again (a new day).
    for (;;) {
        {
            std::unique_lock lock(loader_->mutex);
            loader_->idle.wait(lock, [&] { return loader_->answered >= loader_->requested; });
        }
        take();
        std::lock_guard lock(loader_->mutex);
        // `take()` may have caused a new request through `changed`; the loop ends only when none
        // was added.
        if (loader_->answered >= loader_->requested)
            return;
    }
}

int IcsCalendarStore::count(int Loader::*field) const
{
    std::lock_guard lock(loader_->mutex);
    // A pointer to member selects the counter, read under the lock like every field the thread
    // writes.
    return (*loader_).*field;
}

int IcsCalendarStore::parseCount() const { return count(&Loader::parses); }
int IcsCalendarStore::loadCount() const { return count(&Loader::loads); }
int IcsCalendarStore::watchCount() const { return count(&Loader::watchCount); }
int IcsCalendarStore::polledCount() const { return count(&Loader::polledCount); }
int IcsCalendarStore::keptCount() const { return count(&Loader::keptCount); }

void IcsCalendarStore::take()
{
    std::vector<Result> results;
    {
        std::lock_guard lock(loader_->mutex);
        results.swap(loader_->inbox);
    }
    if (results.empty())
        return;
    CalendarAccess status = status_;
    bool answered = false;
    // Answers apply in order, so the last status and `completeBefore` win; a calendar dropped from
    // `sources` loses its records, and the others keep theirs until their own records arrive.
    for (Result &result : results) {
        status = result.status;
        if (result.sources) {
            sources_ = std::move(*result.sources);
            // A calendar that is gone goes at once; one not read yet keeps what it showed.
            const QSet<QString> listed(sources_.begin(), sources_.end());
            for (auto it = bySource_.begin(); it != bySource_.end();)
                it = listed.contains(it.key()) ? std::next(it) : bySource_.erase(it);
        }
        for (auto &[source, records] : result.calendars)
            bySource_[source] = std::move(records);
        completeBefore_ = result.completeBefore;
        if (result.final) {
            answered = true;
            polls_ = result.polls;
        }
    }
    std::vector<StoredEvent> records;
    records.reserve(records_.size());
    // Records are rebuilt in `sources_` order, so `changed` fires on a change of content or order,
    // not on every answer.
    for (const QString &source : sources_) {
        if (auto it = bySource_.constFind(source); it != bySource_.constEnd())
            records.insert(records.end(), it->begin(), it->end());
    }
    const bool differs = records != records_ || status != status_;
    records_ = std::move(records);
    status_ = status;
    if (differs)
        changed();
    if (answered) {
        // The callbacks are posted rather than run, so they see the state after `changed`.
        for (auto &done : std::exchange(waiting_, {}))
            mainQueue().post(std::move(done));
    }
}

}  // namespace vesk
