/*
 * Turns raw inotify reads into events and keeps, per folder, a map from inode to the current name
 * of each partial file it follows, so that a rename keeps the same download. `apply` is the entry
 * point: it walks one read's events in order and returns started, ended or cancelled changes. It
 * pairs moves by cookie, falls back to a full `rescan` when the queue overflowed, and ends
 * everything once the folder itself disappears. `ignored_` holds inodes from `ignoreExisting`,
 * which must run before the first `apply`, and `gone_` stops all later work.
 */
#include "Platform/linux/Desktop/DownloadFolder.h"

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace vesk {

std::vector<FolderEvent> parseInotifyBuffer(const char *data, size_t size)
{
    std::vector<FolderEvent> events;
    size_t at = 0;
    const size_t header = sizeof(inotify_event);
    // Each record is a fixed header followed by `len` name bytes, so on Linux a 16-byte header
    // with `len` 16 moves `at` forward by 32.
    while (size - at >= header) {
        inotify_event record;
        std::memcpy(&record, data + at, header);  // the buffer need not be aligned
        // A name that would run past the bytes read ends the parse, and any records after it are
        // dropped.
        if (record.len > size - at - header)
            break;
        const char *name = data + at + header;
        const size_t length = strnlen(name, record.len);
        // With `len` 0 the name is empty and `strnlen` gives 0, so this check only applies when
        // there are name bytes.
        if (record.len > 0 && length == record.len)
            break;  // not terminated inside its record
        events.push_back({record.mask, record.cookie, std::string(name, length), record.wd});
        at += header + record.len;
    }
    return events;
}

std::vector<FolderEvent> readInotify(int fd)
{
    std::vector<FolderEvent> events;
    alignas(inotify_event) char buffer[16 * 1024];
    // On a non-blocking descriptor the loop ends at EAGAIN once the queue is drained, or at a read
    // of 0; a signal interruption retries.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (auto &event : parseInotifyBuffer(buffer, size_t(got)))
            events.push_back(std::move(event));
    }
    return events;
}

bool DownloadFolder::isPartial(const std::string &name)
{
    auto endsWith = [&name](const char *suffix) {
        const size_t n = std::strlen(suffix);
        // The strict `>` means a bare ".part" with nothing before the suffix is not partial.
        return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return endsWith(".part") || endsWith(".crdownload");
}

std::optional<uint64_t> DownloadFolder::inodeNamed(const std::string &name) const
{
    // This is a linear search by name, bounded by `maxDownloads` entries.
    for (const auto &[inode, known] : downloads_) {
        if (known == name)
            return inode;
    }
    return std::nullopt;
}

void DownloadFolder::ignoreExisting(const Listing &listing, const Lookup &lookup)
{
    for (const auto &name : listing()) {
        if (!isPartial(name))
            continue;
        if (auto inode = lookup(name))
            ignored_.insert(*inode);
    }
}

void DownloadFolder::started(const std::string &name, std::optional<uint64_t> inode, std::vector<Change> &changes)
{
    // A lookup that found no regular file, or a leftover from before the watch began, is never
    // followed.
    if (!inode || ignored_.count(*inode))
        return;
    auto it = downloads_.find(*inode);
    // A known inode that appears again is a rename and gives no second started change.
    if (it != downloads_.end()) {
        it->second = name;
        return;
    }
    // Past the cap, new downloads are dropped silently, with no change reported.
    if (downloads_.size() >= maxDownloads)
        return;
    downloads_[*inode] = name;
    changes.push_back({Change::Kind::started, *inode});
}

void DownloadFolder::endAll(std::vector<Change> &changes)
{
    for (const auto &entry : downloads_)
        changes.push_back({Change::Kind::cancelled, entry.first});
    downloads_.clear();
}

void DownloadFolder::rescan(const Lookup &lookup, const Listing &listing, std::vector<Change> &changes)
{
    std::map<uint64_t, std::string> present;
    for (const auto &name : listing()) {
        if (auto inode = lookup(name))
            present[*inode] = name;
    }
    // A followed inode that is still present with a partial name keeps going under its current
    // name. If it has a final name it ended, and if it is absent it was cancelled.
    for (auto it = downloads_.begin(); it != downloads_.end();) {
        auto found = present.find(it->first);
        if (found != present.end() && isPartial(found->second)) {
            it->second = found->second;
            ++it;
            continue;
        }
        changes.push_back({found != present.end() ? Change::Kind::ended : Change::Kind::cancelled, it->first});
        it = downloads_.erase(it);
    }
    // Partial files that appeared while events were lost start now, subject to `ignored_` and the
    // cap.
    for (const auto &[inode, name] : present) {
        if (isPartial(name))
            started(name, inode, changes);
    }
}

std::vector<DownloadFolder::Change> DownloadFolder::apply(const std::vector<FolderEvent> &events, const Lookup &lookup,
                                                          const Listing &listing)
{
    std::vector<Change> changes;
    if (gone_)
        return changes;
    // Names moved away, by cookie, until their other half arrives; a half that never does left
    // the folder.
    std::map<uint32_t, std::string> movedAway;
    for (const auto &event : events) {
        // Overflow means events were lost, so the listing replaces them. Later events in the same
        // batch are still applied on top.
        if (event.mask & IN_Q_OVERFLOW) {
            rescan(lookup, listing, changes);
            continue;
        }
        // `IN_IGNORED` also arrives after the watch is removed, so this is treated the same as the
        // folder going away.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
            endAll(changes);
            gone_ = true;
            return changes;
        }
        if (event.mask & IN_ISDIR || event.name.empty())
            continue;
        if (event.mask & IN_CREATE) {
            if (isPartial(event.name))
                started(event.name, lookup(event.name), changes);
        } else if (event.mask & IN_MOVED_FROM) {
            // Without the cap, a flood of unpaired moves could grow this map without limit.
            if (movedAway.size() < maxDownloads)
                movedAway[event.cookie] = event.name;
        } else if (event.mask & IN_MOVED_TO) {
            auto from = movedAway.find(event.cookie);
            // The inode comes from the old name, because the file may already have moved on again
            // by the time `lookup` runs.
            const auto inode = from != movedAway.end() ? inodeNamed(from->second) : std::nullopt;
            if (from != movedAway.end())
                movedAway.erase(from);
            if (!inode) {
                if (isPartial(event.name))
                    started(event.name, lookup(event.name), changes);  // moved in from elsewhere
                continue;
            }
            if (isPartial(event.name)) {
                // This replaces the name only, and no change is reported.
                downloads_[*inode] = event.name;  // "Unconfirmed 1.crdownload" -> "name.crdownload"
            } else {
                downloads_.erase(*inode);
                changes.push_back({Change::Kind::ended, *inode});
            }
        } else if (event.mask & IN_DELETE) {
            if (auto inode = inodeNamed(event.name)) {
                downloads_.erase(*inode);
                changes.push_back({Change::Kind::cancelled, *inode});
            }
        }
    }
    // A move out with no `IN_MOVED_TO` in this batch means the file left the folder. A pair split
    // across two reads is therefore also counted as cancelled.
    for (const auto &entry : movedAway) {
        if (auto inode = inodeNamed(entry.second)) {
            downloads_.erase(*inode);
            changes.push_back({Change::Kind::cancelled, *inode});
        }
    }
    return changes;
}

}  // namespace vesk
