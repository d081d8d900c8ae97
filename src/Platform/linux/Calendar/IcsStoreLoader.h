#pragma once

// The calendar store's loader: what its thread keeps of the calendars, their files and the
// folder watches. Its work is spread over the store's files: loading (IcsCalendarStore.cpp),
// listing and watching the folders (IcsStoreWatches.cpp), reading the files and merging what they
// keep (IcsStoreFiles.cpp).

#include "Platform/linux/Calendar/IcsCalendarStore.h"

#include "Base/Clock.h"
#include "Base/Log.h"
#include "Platform/linux/Desktop/DownloadFolder.h"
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

namespace icsstore {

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
inline std::mutex &libicalTurn()
{
    static std::mutex turn;
    return turn;
}

// Drops the single occurrences that end before `from`: no window from there on shows them.
inline void dropEnded(std::vector<ics::Record> &singles, double from)
{
    singles.erase(std::remove_if(singles.begin(), singles.end(),
                                 [from](const ics::Record &r) { return std::max(r.event.start, r.event.end) < from; }),
                  singles.end());
    singles.shrink_to_fit();
}

// Where a path leads: a linked folder or file is watched where its link points.
inline QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

inline bool isIcs(const QString &name) { return name.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive); }

inline double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline bool operator==(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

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
inline QStringList icsNames(const QString &folder)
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

}  // namespace icsstore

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
    using Stamp = icsstore::Stamp;

    ics::Roots roots;
    std::vector<QColor> palette;
    size_t watchLimit = std::numeric_limits<size_t>::max();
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
    std::function<void(const QString &)> beforeRead;  // set once, before the thread starts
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
                icsstore::dropEnded(kept->singles, window.from);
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

    void run();

    Result load(uint64_t generation, bool again, const std::optional<ics::Window> &next, const std::optional<double> &nextFrom,
                std::vector<FolderEvent> events);

    // The watches' reports the main thread has not read yet.
    void drain(std::vector<FolderEvent> &events);

    // Whether an entry made, removed or renamed in `folder` adds or takes a calendar: one in a root
    // other than a single-file calendar saved again, or a mail client's calendar.ics made.
    bool listsCalendars(const QString &folder, const FolderEvent &event) const;

    // A report in a watched folder: the file it names is read again, a calendar's colour too.
    void route(const QString &folder, const QString &name);

    static std::optional<QColor> readColour(const QString &folder);

    // The roots that are missing and the folders without a watch, looked at again: the folders
    // whose times moved, to be listed again once the calendars are known.
    QStringList poll();

    void relistMoved(const QStringList &moved);

    // Lists the calendars again, keeping what was read of the files still there.
    void discover();

    // The files of a calendar folder, listed again: new ones are read, gone ones forgotten, and
    // with `compare` every other one is read again when it changed.
    void relist(size_t index, bool compare);

    // At most this many folders are watched for the targets of links in calendar folders.
    static constexpr int maxLinkFolders = 64;

    static QString resolvedFolder(const QString &path) { return QFileInfo(icsstore::resolved(path)).absolutePath(); }

    // Notes a file of a calendar folder that is a link to another folder, to be watched there;
    // true when its folder is watched for it only now.
    bool noteLink(const Calendar &calendar, const QString &path);

    // Watches `folders` (with `all`, those alone: the other watches go), returning the folders
    // watched or polled only now.
    QStringList watchOnly(const QStringList &folders, bool all);

    // A new window re-reads every file but those of events that do not repeat, which are worked
    // out again from what was kept of them; a later agenda re-reads the files whose agenda was cut
    // and drops what ended from the others.
    void moveWindow(const std::optional<ics::Window> &next, const std::optional<double> &nextFrom);

    // A UID names one series in a calendar: where files of a folder hold it, the one with its
    // latest revision shows it (the last by name of equal ones), and the others are read again
    // without it. True when files are to be read again.
    bool settleRevisions();

    void readWork();

    // Reads a file again when it changed (or was read for another window); forgets it when it is
    // gone.
    void read(Calendar &calendar, const QString &path);

    // Hands over what was read so far, when the load has run a while and the main thread took the
    // last part; the very first records at once.
    void publishPart();

    // The records of every calendar that changed, merged in store order within today's budget.
    Result assemble();

    // One calendar's records: each day's earliest occurrence among its files and its files'
    // agendas, as `ics::calendarRecords` makes them of the files that hold any of those.
    std::vector<StoredEvent> merge(const Calendar &calendar, int &todayLeft, double &completeBefore) const;

    // One line for what the calendars leave out, when it differs from the last one.
    void report();
};

}  // namespace vesk
