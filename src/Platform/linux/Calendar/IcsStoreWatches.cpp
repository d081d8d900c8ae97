#include "Platform/linux/Calendar/IcsStoreLoader.h"

// The calendars' folders: listed, watched (or polled where no watch is left), and what their
// reports change.

namespace vesk {

using namespace icsstore;

// The watches' reports the main thread has not read yet.
void IcsCalendarStore::Loader::drain(std::vector<FolderEvent> &events)
{
    if (fd < 0)
        return;
    for (auto &event : readInotify(fd))
        events.push_back(std::move(event));
}

// Whether an entry made, removed or renamed in `folder` adds or takes a calendar: one in a root
// other than a single-file calendar saved again, or a mail client's calendar.ics made.
bool IcsCalendarStore::Loader::listsCalendars(const QString &folder, const FolderEvent &event) const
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
void IcsCalendarStore::Loader::route(const QString &folder, const QString &name)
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

std::optional<QColor> IcsCalendarStore::Loader::readColour(const QString &folder)
{
    const auto bytes = ics::readRegularFile(folder + QStringLiteral("/color"));
    return bytes ? ics::parseColour(*bytes) : std::nullopt;
}

// The roots that are missing and the folders without a watch, looked at again: the folders
// whose times moved, to be listed again once the calendars are known.
QStringList IcsCalendarStore::Loader::poll()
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

void IcsCalendarStore::Loader::relistMoved(const QStringList &moved)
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
void IcsCalendarStore::Loader::discover()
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
void IcsCalendarStore::Loader::relist(size_t index, bool compare)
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

// Notes a file of a calendar folder that is a link to another folder, to be watched there;
// true when its folder is watched for it only now.
bool IcsCalendarStore::Loader::noteLink(const Calendar &calendar, const QString &path)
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
QStringList IcsCalendarStore::Loader::watchOnly(const QStringList &folders, bool all)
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
        if (fd >= 0 && watches.size() < watchLimit)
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

}  // namespace vesk
