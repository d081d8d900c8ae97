#include "Platform/linux/Calendar/IcsCalendarStore.h"

#include "Base/Clock.h"
#include "Base/Log.h"
#include "Platform/linux/DownloadFolder.h"
#include "Platform/linux/Calendar/IcsZone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>

#include <dirent.h>
#include <malloc.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vesk {

namespace {
constexpr double settleDelay = 0.5;  // a sync writes many files: read them once they are quiet
constexpr double settleAtMost = 2.0;  // but not later than this after the first of them
constexpr double agendaSpacing = 60;  // the least time between two loads that move the agenda on
// A long load hands over what it has read at most this often, and only once the main thread took
// the previous part: a long read shows as it goes without the main thread merging on every file.
constexpr double partSpacing = 0.1;
// Everything that can change what a calendar folder holds; the folder itself going away too.
constexpr uint32_t folderEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
                                  | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t entriesChanged = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// libical keeps state of its own beyond a parse (the zones it expanded, its error number): the
// stores of one process parse one at a time.
std::mutex &libicalTurn()
{
    static std::mutex turn;
    return turn;
}

// Drops the single occurrences that end before `from`: no window from there on shows them.
void dropEnded(std::vector<ics::Record> &singles, double from)
{
    singles.erase(std::remove_if(singles.begin(), singles.end(),
                                 [from](const ics::Record &r) { return std::max(r.event.start, r.event.end) < from; }),
                  singles.end());
    singles.shrink_to_fit();
}

// Where a path leads: a linked folder or file is watched where its link points.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

bool isIcs(const QString &name) { return name.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive); }

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool operator==(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// What says a file (or folder) changed: where it is, its size and its times.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool regular = false;
    bool operator==(const Stamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && mtime == o.mtime && ctime == o.ctime;
    }
    static std::optional<Stamp> of(const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, S_ISREG(st.st_mode)};
    }
};

// The regular .ics files in a folder (links followed), by name: what `ics::discover` lists of a
// calendar folder, read with the entry types the folder gives so that only links cost a look.
QStringList icsNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isIcs(name))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names << name;
    }
    ::closedir(dir);
    return names;
}

}  // namespace

// A load's answer: what it has read so far (`final` false), or all of it.
struct IcsCalendarStore::Result {
    uint64_t generation = 0;
    bool final = false;
    std::optional<QStringList> sources;  // the calendars in store order, when they changed
    std::vector<std::pair<QString, std::vector<StoredEvent>>> calendars;  // the records of those that changed
    CalendarAccess status = CalendarAccess::notDetermined;
    bool polls = false;
    double completeBefore = std::numeric_limits<double>::infinity();
};

struct IcsCalendarStore::Loader {
    ics::Roots roots;
    std::vector<QColor> palette;
    Limits limits;
    int fd = -1;  // the inotify descriptor; the main thread reads it too

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    bool stopping = false;
    std::atomic<bool> quitting{false};  // `stopping`, for a long read to end early
    bool lookAgain = true;              // poll what has no watch
    std::optional<ics::Window> wanted;  // a window to expand over, when asked
    std::optional<double> agendaFrom;   // where today's agenda starts, when asked
    uint64_t requested = 0;             // generations: asked, answered
    uint64_t answered = 0;
    std::vector<Result> inbox;
    std::vector<FolderEvent> reported;  // what the main thread read of the watches
    std::function<void()> notify;       // wakes the main thread (set once, before the thread starts)
    std::function<void(const QString &)> beforeRead;
    int parses = 0;
    int loads = 0;
    int watchCount = 0;
    int polledCount = 0;
    int keptCount = 0;

    // Loader-thread state.

    // What the pages and the summary take of one file, for the window and agenda it was read for.
    struct Kept {
        bool skipped = false;  // past the work all files may cost
        std::optional<QColor> colour;
        std::vector<ics::Record> today;
        std::vector<std::pair<double, ics::Record>> marks;  // each day's first occurrence, by day start
        double completeBefore = std::numeric_limits<double>::infinity();
        int refusedRules = 0;
        int unreachedRules = 0;
        int skippedEvents = 0;
        int setAsideZones = 0;
        int ignoredCounts = 0;
        // The UIDs whose later revision another file of its folder holds, and those it was read
        // without.
        std::vector<uint64_t> hide;
        std::vector<uint64_t> hidden;
        // Of a file of events that do not repeat: their occurrences that end within or after the
        // window it was read for, kept in place of the file (a new day is worked out from them, not
        // read again).
        std::vector<ics::Record> singles;

        bool isEmpty() const
        {
            return !skipped && !colour && today.empty() && marks.empty() && completeBefore == std::numeric_limits<double>::infinity()
                   && !refusedRules && !unreachedRules && !skippedEvents && !setAsideZones && !ignoredCounts && hide.empty()
                   && hidden.empty() && singles.empty();
        }

        // Takes what the pages need of the window's days (starting at `days`) from an expansion.
        void keepDays(ics::FileRecords &records, const std::vector<double> &days)
        {
            today = std::move(records.today);
            today.shrink_to_fit();
            marks.clear();
            for (size_t d = 0; d < records.firsts.size() && d < days.size(); ++d) {
                if (records.firsts[d])
                    marks.emplace_back(days[d], std::move(*records.firsts[d]));
            }
            marks.shrink_to_fit();
            completeBefore = records.completeBefore;
        }
    };
    // One file as read: what tells it changed, and what it keeps, if anything. A folder may hold
    // tens of thousands of files that are empty or have nothing near the window: those cost only
    // this.
    struct File {
        Stamp stamp;
        bool read = false;
        // No event of it repeats: what it keeps of them (`Kept::singles`) serves any later window.
        bool single = false;
        int64_t cost = 0;
        double dayStart = 0;  // the window's day it was read for
        double windowFrom = 0;
        std::vector<ics::Revision> revisions;  // the revision of each UID's series it holds
        std::unique_ptr<Kept> kept;
        const Kept &what() const
        {
            static const Kept nothing;
            return kept ? *kept : nothing;
        }
        Kept &keep()
        {
            if (!kept)
                kept = std::make_unique<Kept>();
            return *kept;
        }
        // Drops what it keeps once that is nothing.
        void settle()
        {
            if (kept && kept->isEmpty())
                kept.reset();
        }
        // Works out the window's days from the occurrences kept of a file of single events.
        void collectSingles(const ics::Window &window, const std::vector<double> &days, double from)
        {
            if (kept) {
                dropEnded(kept->singles, window.from);
                ics::FileRecords records = ics::collect(kept->singles, window, days, from);
                kept->keepDays(records, days);
            }
            settle();
        }
    };
    struct Calendar {
        QString path;
        bool isFolder = false;
        QString folder;  // the folder watched for it, where links lead
        QString name;    // a single-file calendar's name in that folder
        std::map<QString, File> files;
        std::optional<QColor> folderColour;
        bool changed = true;
        bool revised = true;  // files were read or forgotten since the revisions were compared
        // What the last merge was given and left of today's budget, and where it cut the agenda.
        int todayIn = -1;
        int todayOut = 0;
        double completeBefore = std::numeric_limits<double>::infinity();
    };
    std::vector<Calendar> calendars;
    QHash<QString, std::vector<size_t>> byFolder;  // a watched folder's calendars
    QSet<QString> rootFolders;                     // where the roots lead
    QSet<QString> extraFolders;                    // watched for calendars to come (a mail client's)
    // The folders that .ics links in calendar folders lead to, with the links there: a change of a
    // link's target reads the link again.
    struct Link {
        QString target;  // the name in the target's folder
        QString calendar;
        QString path;
    };
    QHash<QString, std::vector<Link>> linkFolders;
    std::map<QString, int> watches;                // folder -> watch
    std::unordered_map<int, QString> watched;      // watch -> folder
    std::map<QString, std::optional<Stamp>> polled;  // folders without a watch, as last seen
    QStringList missingRoots;
    bool discovered = false;
    bool rediscover = false;
    bool verify = false;  // the watches lost events: compare every file
    std::vector<std::pair<size_t, QString>> work;  // files to read: calendar, path
    ics::Window window;
    std::vector<double> days;
    double from = 0;  // today's agenda
    int64_t costHeld = 0;
    std::optional<QStringList> sentSources;
    bool everPublished = false;
    double passStart = 0;
    double lastPart = 0;
    std::string lastReport;
    bool reportDue = false;  // files were read or forgotten since the last report
    bool toldNoWatches = false;

    std::thread thread;

    void run()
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
            lock.unlock();
            Result result = load(generation, again, next, nextFrom, std::move(events));
            lock.lock();
            answered = std::max(answered, generation);
            ++loads;
            watchCount = int(watches.size());
            polledCount = int(polled.size());
            keptCount = 0;
            for (const auto &calendar : calendars)
                keptCount += int(std::count_if(calendar.files.begin(), calendar.files.end(), [](const auto &f) { return f.second.kept != nullptr; }));
            inbox.push_back(std::move(result));
            idle.notify_all();
            if (notify)
                notify();
        }
    }

    Result load(uint64_t generation, bool again, const std::optional<ics::Window> &next, const std::optional<double> &nextFrom,
                std::vector<FolderEvent> events)
    {
        passStart = seconds();
        drain(events);
        for (int round = 0; round < 8; ++round) {
            // What changed under the watches: a root's calendars, or a file of a calendar.
            std::vector<std::pair<QString, FolderEvent>> touched;
            for (FolderEvent &event : events) {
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
            const QStringList moved = round == 0 && again ? poll() : QStringList();
            if (!discovered || rediscover)
                discover();
            if (round == 0 && again)
                relistMoved(moved);
            for (const auto &[folder, event] : touched)
                route(folder, QFile::decodeName(event.name.c_str()));
            if (round == 0)
                moveWindow(next, nextFrom);
            readWork();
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
        result.final = true;
        return result;
    }

    // The watches' reports the main thread has not read yet.
    void drain(std::vector<FolderEvent> &events)
    {
        if (fd < 0)
            return;
        for (auto &event : readInotify(fd))
            events.push_back(std::move(event));
    }

    // Whether an entry made, removed or renamed in `folder` adds or takes a calendar: one in a root
    // other than a single-file calendar saved again, or a mail client's calendar.ics made.
    bool listsCalendars(const QString &folder, const FolderEvent &event) const
    {
        const QString name = QFile::decodeName(event.name.c_str());
        const auto it = byFolder.constFind(folder);
        const bool saved = it != byFolder.constEnd() && !(event.mask & (IN_DELETE | IN_MOVED_FROM | IN_ISDIR))
                           && std::any_of(it->begin(), it->end(), [&](size_t i) {
                                  return !calendars[i].isFolder && calendars[i].name == name;
                              });
        if (rootFolders.contains(folder))
            return !saved;
        return extraFolders.contains(folder) && !saved && name == QStringLiteral("calendar.ics");
    }

    // A report in a watched folder: the file it names is read again, a calendar's colour too.
    void route(const QString &folder, const QString &name)
    {
        if (const auto links = linkFolders.constFind(folder); links != linkFolders.constEnd()) {
            for (const Link &link : *links) {
                if (link.target != name)
                    continue;
                for (size_t index = 0; index < calendars.size(); ++index) {
                    if (calendars[index].path == link.calendar)
                        work.emplace_back(index, link.path);
                }
            }
        }
        const auto it = byFolder.constFind(folder);
        if (it == byFolder.constEnd() || name.isEmpty())
            return;
        for (size_t index : *it) {
            Calendar &calendar = calendars[index];
            if (!calendar.isFolder) {
                if (name == calendar.name)
                    work.emplace_back(index, calendar.path);
            } else if (name == QStringLiteral("color")) {
                calendar.folderColour = readColour(calendar.path);
                calendar.changed = true;
            } else if (isIcs(name)) {
                work.emplace_back(index, calendar.path + u'/' + name);
            }
        }
    }

    static std::optional<QColor> readColour(const QString &folder)
    {
        const auto bytes = ics::readRegularFile(folder + QStringLiteral("/color"));
        return bytes ? ics::parseColour(*bytes) : std::nullopt;
    }

    // The roots that are missing and the folders without a watch, looked at again: the folders
    // whose times moved, to be listed again once the calendars are known.
    QStringList poll()
    {
        QStringList moved;
        for (const QString &root : missingRoots) {
            if (QFileInfo(root).isDir())
                rediscover = true;
        }
        for (auto &[folder, seen] : polled) {
            const auto now = Stamp::of(folder);
            if (now == seen)
                continue;
            seen = now;
            if (rootFolders.contains(folder) || extraFolders.contains(folder) || !now)
                rediscover = true;
            moved << folder;
        }
        return moved;
    }

    void relistMoved(const QStringList &moved)
    {
        for (const QString &folder : moved) {
            if (const auto it = byFolder.constFind(folder); it != byFolder.constEnd()) {
                for (size_t index : *it)
                    relist(index, true);
            }
        }
        // A single-file calendar edited in place leaves its folder's times as they were.
        for (const auto &[folder, seen] : polled) {
            if (const auto it = byFolder.constFind(folder); it != byFolder.constEnd()) {
                for (size_t index : *it) {
                    if (!calendars[index].isFolder)
                        work.emplace_back(index, calendars[index].path);
                }
            }
        }
    }

    // Lists the calendars again, keeping what was read of the files still there.
    void discover()
    {
        rediscover = false;
        discovered = true;
        // The roots first, so that a calendar made while they are listed is reported.
        rootFolders.clear();
        missingRoots.clear();
        QStringList wantedFolders;
        for (const QString &root : roots.all()) {
            if (!QFileInfo(root).isDir()) {
                missingRoots << root;
                continue;
            }
            rootFolders.insert(resolved(root));
            wantedFolders << resolved(root);
        }
        extraFolders.clear();
        if (!roots.evolution.isEmpty() && QFileInfo(roots.evolution).isDir()) {
            // A mail client's calendar folder gets its calendar.ics after the folder itself.
            const QDir evolution(roots.evolution);
            for (const QString &name : evolution.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
                extraFolders.insert(resolved(evolution.filePath(name)));
                wantedFolders << resolved(evolution.filePath(name));
            }
        }
        watchOnly(wantedFolders, false);

        const auto sources = ics::discover(roots);
        QHash<QString, size_t> old;
        for (size_t i = 0; i < calendars.size(); ++i)
            old.emplace(calendars[i].path, i);
        std::vector<Calendar> listed;
        listed.reserve(sources.size());
        work.clear();
        for (const auto &source : sources) {
            Calendar calendar;
            if (auto it = old.find(source.path); it != old.end()) {
                calendar = std::move(calendars[it.value()]);
                old.erase(it);
            }
            calendar.path = source.path;
            calendar.isFolder = source.isFolder;
            const QString target = resolved(source.path);
            calendar.folder = source.isFolder ? target : QFileInfo(target).absolutePath();
            calendar.name = source.isFolder ? QString() : QFileInfo(target).fileName();
            calendar.folderColour = source.isFolder ? readColour(source.path) : std::nullopt;
            calendar.changed = true;
            std::map<QString, File> files;
            for (const QString &file : source.files) {
                auto kept = calendar.files.find(file);
                if (kept != calendar.files.end()) {
                    files.insert(calendar.files.extract(kept));
                    if (verify)
                        work.emplace_back(listed.size(), file);
                } else {
                    files.emplace(file, File{});
                    work.emplace_back(listed.size(), file);
                }
            }
            for (const auto &[path, file] : calendar.files)
                costHeld -= file.cost;
            calendar.files = std::move(files);
            listed.push_back(std::move(calendar));
        }
        for (const size_t index : std::as_const(old)) {
            for (const auto &[file, read] : calendars[index].files)
                costHeld -= read.cost;
        }
        calendars = std::move(listed);
        verify = false;
        reportDue = true;
        byFolder.clear();
        linkFolders.clear();
        for (size_t i = 0; i < calendars.size(); ++i) {
            byFolder[calendars[i].folder].push_back(i);
            wantedFolders << calendars[i].folder;
            for (const auto &[path, file] : calendars[i].files)
                noteLink(calendars[i], path);
        }
        wantedFolders << linkFolders.keys();
        // A folder watched only now may have gained files after it was listed and before its
        // watch began, which no report will tell: list it once more.
        for (const QString &folder : watchOnly(wantedFolders, true)) {
            if (const auto it = byFolder.constFind(folder); it != byFolder.constEnd()) {
                for (size_t index : *it)
                    relist(index, false);
            }
        }
    }

    // The files of a calendar folder, listed again: new ones are read, gone ones forgotten, and
    // with `compare` every other one is read again when it changed.
    void relist(size_t index, bool compare)
    {
        Calendar &calendar = calendars[index];
        if (!calendar.isFolder)
            return;
        QSet<QString> present;
        for (const QString &name : icsNames(calendar.path)) {
            const QString path = calendar.path + u'/' + name;
            present.insert(path);
            const bool added = calendar.files.emplace(path, File{}).second;
            if (added && noteLink(calendar, path))
                watchOnly({resolvedFolder(path)}, false);
            if (added || compare)
                work.emplace_back(index, path);
        }
        for (auto it = calendar.files.begin(); it != calendar.files.end();) {
            if (present.contains(it->first)) {
                ++it;
                continue;
            }
            costHeld -= it->second.cost;
            it = calendar.files.erase(it);
            calendar.changed = calendar.revised = reportDue = true;
        }
    }

    // At most this many folders are watched for the targets of links in calendar folders.
    static constexpr int maxLinkFolders = 64;

    static QString resolvedFolder(const QString &path) { return QFileInfo(resolved(path)).absolutePath(); }

    // Notes a file of a calendar folder that is a link to another folder, to be watched there;
    // true when its folder is watched for it only now.
    bool noteLink(const Calendar &calendar, const QString &path)
    {
        if (!calendar.isFolder || !QFileInfo(path).isSymLink())
            return false;
        const QString target = resolved(path);
        const QString folder = QFileInfo(target).absolutePath();
        if (folder == calendar.folder)
            return false;
        const bool known = linkFolders.contains(folder);
        if (!known && linkFolders.size() >= maxLinkFolders)
            return false;
        linkFolders[folder].push_back({QFileInfo(target).fileName(), calendar.path, path});
        return !known;
    }

    // Watches `folders` (with `all`, those alone: the other watches go), returning the folders
    // watched or polled only now.
    QStringList watchOnly(const QStringList &folders, bool all)
    {
        const QSet<QString> wanted(folders.begin(), folders.end());
        if (all) {
            for (auto it = watches.begin(); it != watches.end();) {
                if (wanted.contains(it->first)) {
                    ++it;
                    continue;
                }
                ::inotify_rm_watch(fd, it->second);
                watched.erase(it->second);
                it = watches.erase(it);
            }
            for (auto it = polled.begin(); it != polled.end();)
                it = wanted.contains(it->first) ? std::next(it) : polled.erase(it);
        }
        QStringList added;
        for (const QString &folder : wanted) {
            if (watches.count(folder))
                continue;
            int watch = -1;
            if (fd >= 0 && watches.size() < limits.watches)
                watch = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), folderEvents);
            else
                errno = ENOSPC;
            if (watch >= 0) {
                polled.erase(folder);
                watches[folder] = watch;
                watched[watch] = folder;
                added << folder;
            } else if ((errno == ENOSPC || errno == ENOMEM) && !polled.count(folder)) {
                polled[folder] = Stamp::of(folder);
                added << folder;
                if (!toldNoWatches) {
                    toldNoWatches = true;
                    log("calendar: no inotify watches left (fs.inotify.max_user_watches); the calendar folders that "
                        "have none are looked at on each refresh instead");
                }
            }
        }
        return added;
    }

    // A new window re-reads every file but those of events that do not repeat, which are worked
    // out again from what was kept of them; a later agenda re-reads the files whose agenda was cut
    // and drops what ended from the others.
    void moveWindow(const std::optional<ics::Window> &next, const std::optional<double> &nextFrom)
    {
        if (next && !(*next == window && !days.empty())) {
            const bool sameZone = window.zone == next->zone;
            window = *next;
            days = window.days();
            from = window.dayStart;
            for (size_t i = 0; i < calendars.size(); ++i) {
                calendars[i].changed = true;
                for (auto &[path, file] : calendars[i].files) {
                    if (!file.read || (file.dayStart == window.dayStart && file.windowFrom == window.from))
                        continue;
                    // What was kept of single events holds the occurrences from the window it was
                    // read for on: an earlier window reads the file again.
                    if (file.single && sameZone && !file.what().skipped && window.from >= file.windowFrom) {
                        file.collectSingles(window, days, from);
                        file.dayStart = window.dayStart;
                        file.windowFrom = window.from;
                    } else {
                        work.emplace_back(i, path);
                    }
                }
            }
        }
        if (!nextFrom || *nextFrom == from)
            return;
        from = *nextFrom;
        const double agendaStart = std::max(from, window.dayStart);
        for (size_t i = 0; i < calendars.size(); ++i) {
            for (auto &[path, file] : calendars[i].files) {
                if (!file.read)
                    continue;
                if (file.what().completeBefore < std::numeric_limits<double>::infinity() && file.single) {
                    file.collectSingles(window, days, from);
                    calendars[i].changed = true;
                    continue;
                }
                if (file.what().completeBefore < std::numeric_limits<double>::infinity()) {
                    work.emplace_back(i, path);
                    continue;
                }
                if (!file.kept)
                    continue;
                auto &today = file.kept->today;
                const auto ended = std::remove_if(today.begin(), today.end(), [&](const ics::Record &r) {
                    return !overlaps(r.event, agendaStart, window.dayEnd);
                });
                if (ended != today.end()) {
                    today.erase(ended, today.end());
                    calendars[i].changed = true;
                }
            }
        }
    }

    // A UID names one series in a calendar: where files of a folder hold it, the one with its
    // latest revision shows it (the last by name of equal ones), and the others are read again
    // without it. True when files are to be read again.
    bool settleRevisions()
    {
        bool again = false;
        for (size_t i = 0; i < calendars.size(); ++i) {
            Calendar &calendar = calendars[i];
            if (!calendar.isFolder || !std::exchange(calendar.revised, false) || calendar.files.size() < 2)
                continue;
            std::unordered_map<uint64_t, std::pair<ics::Revision, const QString *>> latest;
            for (const auto &[path, file] : calendar.files) {
                for (const ics::Revision &revision : file.revisions) {
                    auto [it, added] = latest.try_emplace(revision.uid, revision, &path);
                    if (!added && revision.supersedes(it->second.first, true))
                        it->second = {revision, &path};
                }
            }
            for (auto &[path, file] : calendar.files) {
                std::vector<uint64_t> hide;
                for (const ics::Revision &revision : file.revisions) {
                    if (*latest.at(revision.uid).second != path)
                        hide.push_back(revision.uid);
                }
                if (hide != file.what().hide) {
                    file.keep().hide = std::move(hide);
                    file.settle();
                    work.emplace_back(i, path);
                    again = true;
                }
            }
        }
        return again;
    }

    void readWork()
    {
        for (const auto &[index, path] : std::exchange(work, {})) {
            if (quitting.load(std::memory_order_relaxed))
                return;
            if (index < calendars.size())
                read(calendars[index], path);
            publishPart();
        }
    }

    // Reads a file again when it changed (or was read for another window); forgets it when it is
    // gone.
    void read(Calendar &calendar, const QString &path)
    {
        const auto stamp = Stamp::of(path);
        auto it = calendar.files.find(path);
        if (!stamp || !stamp->regular || stamp->size > ics::maxFileSize) {
            if (it != calendar.files.end()) {
                costHeld -= it->second.cost;
                calendar.files.erase(it);
                calendar.changed = calendar.revised = reportDue = true;
            }
            return;
        }
        if (it == calendar.files.end())
            it = calendar.files.emplace(path, File{}).first;
        File &file = it->second;
        const bool agendaMoved = file.what().completeBefore < std::numeric_limits<double>::infinity() && from > window.dayStart;
        if (file.read && file.stamp == *stamp && file.dayStart == window.dayStart && file.windowFrom == window.from
            && !agendaMoved && file.what().hidden == file.what().hide)
            return;
        std::function<void(const QString &)> hook;
        {
            std::lock_guard lock(mutex);
            hook = beforeRead;
        }
        if (hook)
            hook(path);
        const auto bytes = ics::readRegularFile(path);
        costHeld -= file.cost;
        File fresh;
        fresh.stamp = *stamp;
        fresh.read = true;
        fresh.dayStart = window.dayStart;
        fresh.windowFrom = window.from;
        Kept kept;
        kept.hide = file.what().hide;
        kept.hidden = kept.hide;
        std::optional<ics::FileRecords> records;
        if (bytes) {
            std::lock_guard turn(libicalTurn());
            const auto parsed = ics::ParsedFile::parse(*bytes);
            kept.colour = parsed.colour();
            if (costHeld >= ics::maxCostPerLoad)
                kept.skipped = true;
            else
                records = parsed.expand(window, from, std::min(ics::maxCostPerFile, ics::maxCostPerLoad - costHeld), kept.hide);
        }
        if (records) {
            // Copied once the parse is freed, so that what is kept lies below it and the heap
            // can shrink past it.
            kept.keepDays(*records, days);
            kept.refusedRules = records->refusedRules;
            kept.unreachedRules = records->unreachedRules;
            kept.skippedEvents = records->skippedEvents;
            kept.setAsideZones = records->setAsideZones;
            kept.ignoredCounts = records->ignoredCounts;
            fresh.revisions.assign(records->revisions.begin(), records->revisions.end());
            if (records->singles) {
                fresh.single = true;
                kept.singles = std::move(*records->singles);
                dropEnded(kept.singles, window.from);
            }
            fresh.cost = std::max<int64_t>(1, records->cost);
        }
        if (!kept.isEmpty())
            fresh.kept = std::make_unique<Kept>(std::move(kept));
        costHeld += fresh.cost;
        file = std::move(fresh);
        calendar.changed = calendar.revised = reportDue = true;
        std::lock_guard lock(mutex);
        ++parses;
    }

    // Hands over what was read so far, when the load has run a while and the main thread took the
    // last part; the very first records at once.
    void publishPart()
    {
        const double now = seconds();
        if (everPublished && (now - passStart < partSpacing || now - lastPart < partSpacing))
            return;
        {
            std::lock_guard lock(mutex);
            if (!inbox.empty())
                return;
        }
        if (std::none_of(calendars.begin(), calendars.end(), [](const Calendar &c) { return c.changed; }))
            return;
        Result part = assemble();
        lastPart = now;
        std::lock_guard lock(mutex);
        inbox.push_back(std::move(part));
        if (notify)
            notify();
    }

    // The records of every calendar that changed, merged in store order within today's budget.
    Result assemble()
    {
        everPublished = true;
        Result result;
        QStringList sources;
        sources.reserve(qsizetype(calendars.size()));
        for (const auto &calendar : calendars)
            sources << calendar.path;
        if (sources != sentSources) {
            result.sources = sources;
            sentSources = std::move(sources);
        }
        result.status = calendars.empty() ? CalendarAccess::notDetermined : CalendarAccess::fullAccess;
        result.polls = !missingRoots.isEmpty() || !polled.empty();
        int todayLeft = ics::maxTodayPerLoad;
        for (auto &calendar : calendars) {
            if (calendar.changed || calendar.todayIn != todayLeft) {
                calendar.todayIn = todayLeft;
                calendar.completeBefore = std::numeric_limits<double>::infinity();
                result.calendars.emplace_back(calendar.path, merge(calendar, todayLeft, calendar.completeBefore));
                calendar.todayOut = todayLeft;
                calendar.changed = false;
            }
            todayLeft = calendar.todayOut;
            result.completeBefore = std::min(result.completeBefore, calendar.completeBefore);
        }
        return result;
    }

    // One calendar's records: each day's earliest occurrence among its files and its files'
    // agendas, as `ics::calendarRecords` makes them of the files that hold any of those.
    std::vector<StoredEvent> merge(const Calendar &calendar, int &todayLeft, double &completeBefore) const
    {
        const size_t dayCount = days.empty() ? 0 : days.size() - 1;
        struct Best {
            const ics::Record *record = nullptr;
            size_t file = 0;
        };
        std::vector<Best> best(dayCount);
        std::vector<const Kept *> files;
        files.reserve(calendar.files.size());
        std::optional<QColor> own;
        for (const auto &[path, file] : calendar.files) {
            if (!file.kept)
                continue;  // nothing to show
            if (!own)
                own = file.kept->colour;
            for (const auto &[day, record] : file.kept->marks) {
                const auto at = std::lower_bound(days.begin(), days.end(), day);
                if (at == days.end() || *at != day || size_t(at - days.begin()) >= dayCount)
                    continue;  // read for another window
                Best &slot = best[size_t(at - days.begin())];
                if (!slot.record || record.event.start < slot.record->event.start)
                    slot = {&record, files.size()};
            }
            files.push_back(file.kept.get());
        }
        std::vector<ics::FileRecords> holding(files.size());
        std::vector<bool> holds(files.size(), false);
        for (size_t d = 0; d < dayCount; ++d) {
            if (!best[d].record)
                continue;
            auto &records = holding[best[d].file];
            records.firsts.resize(dayCount);
            records.firsts[d] = *best[d].record;
            holds[best[d].file] = true;
        }
        std::vector<const ics::FileRecords *> inOrder;
        for (size_t i = 0; i < files.size(); ++i) {
            if (!holds[i] && files[i]->today.empty() && files[i]->completeBefore == std::numeric_limits<double>::infinity())
                continue;
            holding[i].today = files[i]->today;
            holding[i].completeBefore = files[i]->completeBefore;
            inOrder.push_back(&holding[i]);
        }
        const QColor colour = calendar.folderColour ? *calendar.folderColour
                              : own                 ? *own
                                                    : ics::fallbackColour(calendar.path, palette);
        return ics::calendarRecords(inOrder, colour, todayLeft, completeBefore);
    }

    // One line for what the calendars leave out, when it differs from the last one.
    void report()
    {
        int refused = 0, unreached = 0, skippedEvents = 0, skippedFiles = 0, cutFiles = 0, setAsideZones = 0, ignoredCounts = 0;
        for (const auto &calendar : calendars) {
            for (const auto &[path, file] : calendar.files) {
                const Kept &kept = file.what();
                refused += kept.refusedRules;
                unreached += kept.unreachedRules;
                skippedEvents += kept.skippedEvents;
                setAsideZones += kept.setAsideZones;
                ignoredCounts += kept.ignoredCounts;
                skippedFiles += kept.skipped ? 1 : 0;
                cutFiles += kept.completeBefore < std::numeric_limits<double>::infinity() ? 1 : 0;
            }
        }
        std::string line;
        auto add = [&](const std::string &part) { line += (line.empty() ? "calendar: " : "; ") + part; };
        if (refused)
            add(std::to_string(refused) + " sub-daily repeat rules with filters shown at their start only");
        if (ignoredCounts)
            add(std::to_string(ignoredCounts) + " repeat rules with a COUNT that is not a positive number read without it");
        if (unreached)
            add(std::to_string(unreached) + " repeat rules shown only as far as " + std::to_string(ics::maxRuleSteps) + " steps reach");
        if (skippedEvents || skippedFiles)
            add(std::to_string(skippedEvents) + " events and " + std::to_string(skippedFiles)
                + " files skipped past the work a file (" + std::to_string(ics::maxCostPerFile) + " steps) or all files ("
                + std::to_string(ics::maxCostPerLoad) + ") may cost");
        if (setAsideZones)
            add(std::to_string(setAsideZones) + " time-zone descriptions of more than " + std::to_string(ics::maxObservances)
                + " observances or " + std::to_string(ics::maxZoneStepsPerFile)
                + " steps a file read as the zone of their name, or as floating times");
        if (cutFiles)
            add("today's occurrences cut in " + std::to_string(cutFiles) + " files, past "
                + std::to_string(ics::maxOccurrences) + " an event, " + std::to_string(ics::maxTodayPerFile) + " a file or "
                + std::to_string(ics::maxTodayPerLoad) + " in all");
        if (line != lastReport && !line.empty())
            log(line);
        lastReport = line;
    }
};

IcsCalendarStore::IcsCalendarStore(ics::Roots roots, std::vector<QColor> fallbackColours, QTimeZone zone)
    : IcsCalendarStore(std::move(roots), std::move(fallbackColours), std::move(zone), Limits{})
{
}

IcsCalendarStore::IcsCalendarStore(ics::Roots roots, std::vector<QColor> fallbackColours, QTimeZone zone, Limits limits)
    : loader_(std::make_shared<Loader>()), context_(std::make_unique<QObject>()), zone_(std::move(zone))
{
    loader_->roots = std::move(roots);
    loader_->palette = std::move(fallbackColours);
    loader_->limits = limits;
    loader_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    window_ = ics::windowAround(appClock().wallNow(), zone_);
    loader_->wanted = window_;
    loader_->requested = 1;
    QObject *context = context_.get();
    loader_->notify = [context, this] {
        QMetaObject::invokeMethod(context, [this] { take(); }, Qt::QueuedConnection);
    };
    if (loader_->fd >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(loader_->fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, context, [this] {
            if (readWatch())
                watchReported();
        });
    }
    loader_->thread = std::thread([loader = loader_.get()] { loader->run(); });
}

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
    waiting_.push_back(std::move(done));
    readWatch();
    settle_.cancel();
    request(true);
}

std::vector<StoredEvent> IcsCalendarStore::events(double from, double to) const
{
    const double now = appClock().wallNow();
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
    if (reported || polls_) {
        settle_.cancel();
        request(polls_);
    }
}

void IcsCalendarStore::request(bool lookAgain) const
{
    {
        std::lock_guard lock(loader_->mutex);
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
        if (loader_->answered >= loader_->requested)
            return;
    }
}

int IcsCalendarStore::count(int Loader::*field) const
{
    std::lock_guard lock(loader_->mutex);
    return (*loader_).*field;
}

int IcsCalendarStore::parseCount() const { return count(&Loader::parses); }
int IcsCalendarStore::loadCount() const { return count(&Loader::loads); }
int IcsCalendarStore::watchCount() const { return count(&Loader::watchCount); }
int IcsCalendarStore::polledCount() const { return count(&Loader::polledCount); }
int IcsCalendarStore::keptCount() const { return count(&Loader::keptCount); }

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
        results.swap(loader_->inbox);
    }
    if (results.empty())
        return;
    CalendarAccess status = status_;
    bool answered = false;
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
        for (auto &done : std::exchange(waiting_, {}))
            mainQueue().post(std::move(done));
    }
}

}  // namespace vesk
