/*
 * Watches one folder per subscription for browser downloads and publishes a `FileProgress` for
 * each. Each `FolderWatch` owns a non-blocking inotify descriptor whose readiness a
 * `QSocketNotifier` reports. `readEvents` drains it and passes the folder's events through a
 * `DownloadFolder`, then turns the changes into published or unpublished handler calls. When the
 * folder vanishes, the same descriptor watches the parent until a folder of that name returns. A
 * subscription's `Connection` holds the watch alive, and releasing it tears the watch down.
 */
#include "Platform/linux/Desktop/InotifyFileProgress.h"

#include "Platform/InstalledService.h"
#include "Platform/SysfsValue.h"
#include "Platform/linux/Desktop/DownloadFolder.h"

#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <map>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// One watched folder and the progress published for each of its downloads. A folder that goes
// away ends its downloads (cancelled); its parent is then watched until a folder of its name is back,
// which is watched from then on.
class FolderWatch {
public:
    FolderWatch(std::string folder, FileProgressSource::Handler published, FileProgressSource::Handler unpublished)
        : folder_(std::move(folder)), published_(std::move(published)), unpublished_(std::move(unpublished))
    {
        // Non-blocking is required, because `readInotify` reads until the queue is empty.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return;
        if (!watchFolder()) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        // The lambda captures `this`. This stays valid because the destructor destroys the
        // notifier before closing the descriptor.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    ~FolderWatch()
    {
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isWatching() const { return fd_ >= 0; }

private:
    // Watches the folder with a fresh account of its downloads; false when it cannot be watched.
    bool watchFolder()
    {
        // `IN_ONLYDIR` refuses a non-folder at the path. `IN_EXCL_UNLINK` drops events for files
        // already unlinked.
        const uint32_t mask = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF
            | IN_ONLYDIR | IN_EXCL_UNLINK;
        folderWatch_ = ::inotify_add_watch(fd_, folder_.c_str(), mask);
        if (folderWatch_ < 0)
            return false;
        // A fresh state means a folder that comes back starts with no downloads, and its existing
        // partial files are ignored.
        state_ = DownloadFolder();
        state_.ignoreExisting(listing(), lookup());
        return true;
    }

    // The folder went away: its parent says when a folder of its name comes back.
    void awaitReturn()
    {
        folderWatch_ = -1;
        const auto slash = folder_.find_last_of('/');
        // For "/home/u/Downloads" this gives "/home/u", for "/x" it gives "/", and for a bare "x"
        // it gives ".".
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder_.substr(0, slash);
        parentWatch_ = ::inotify_add_watch(fd_, parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        // It may be back already, made before the parent was watched.
        returned();
    }

    void returned()
    {
        // If the folder still cannot be watched, the parent watch stays in place and the next
        // matching event tries again.
        if (!watchFolder())
            return;
        if (parentWatch_ >= 0)
            ::inotify_rm_watch(fd_, parentWatch_);
        parentWatch_ = -1;
    }

    DownloadFolder::Lookup lookup() const
    {
        return [this](const std::string &name) -> std::optional<uint64_t> {
            struct stat info {};
            // Using `lstat` rather than `stat` means a symlink is never taken for a regular file.
            // A name containing a slash cannot be a file in this folder.
            if (name.find('/') != std::string::npos || ::lstat((folder_ + "/" + name).c_str(), &info) != 0
                || !S_ISREG(info.st_mode))
                return std::nullopt;
            return uint64_t(info.st_ino);
        };
    }
    DownloadFolder::Listing listing() const
    {
        return [this] { return listFolder(folder_); };
    }

    void readEvents()
    {
        std::vector<FolderEvent> folderEvents;
        bool back = false;
        for (auto &event : readInotify(fd_)) {
            // Overflow events carry no useful watch number, so they always go to the folder state.
            if (event.watch == folderWatch_ || (event.mask & IN_Q_OVERFLOW))
                folderEvents.push_back(std::move(event));
            else if (event.watch == parentWatch_ && parentWatch_ >= 0 && (event.mask & IN_ISDIR) && folder_.size() > event.name.size()
                     && folder_.compare(folder_.size() - event.name.size() - 1, std::string::npos, "/" + event.name) == 0)
                back = true;
        }
        if (folderWatch_ >= 0) {
            for (const auto &change : state_.apply(folderEvents, lookup(), listing()))
                publish(change);
            if (state_.isGone())
                awaitReturn();
        } else if (back) {
            returned();
        }
    }

    void publish(const DownloadFolder::Change &change)
    {
        // Each started inode gets a fresh progress object, kept here so that its end can find it.
        if (change.kind == DownloadFolder::Change::Kind::started) {
            auto progress = std::make_shared<FileProgress>();
            progress->kind = FileProgress::downloading;
            progress_[change.inode] = progress;
            if (published_)
                published_(progress);
            return;
        }
        auto it = progress_.find(change.inode);
        if (it == progress_.end())
            return;
        auto progress = it->second;
        progress_.erase(it);
        // An ended download reports `cancelled` as false, and anything else reports true.
        progress->cancelled = change.kind == DownloadFolder::Change::Kind::cancelled;
        if (unpublished_)
            unpublished_(progress);
    }

    std::string folder_;
    FileProgressSource::Handler published_;
    FileProgressSource::Handler unpublished_;
    int fd_ = -1;
    int folderWatch_ = -1;
    int parentWatch_ = -1;
    DownloadFolder state_;
    std::map<uint64_t, std::shared_ptr<FileProgress>> progress_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::optional<std::string> InotifyFileProgress::downloadsFolder() const
{
    const QString folder = folder_ ? QString::fromStdString(*folder_)
                                   : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        return std::nullopt;
    return folder.toStdString();
}

Connection InotifyFileProgress::subscribe(const std::string &folder, Handler published, Handler unpublished)
{
    // The returned `Connection` owns the only shared reference, so resetting it destroys the watch
    // and closes its descriptor.
    auto watch = std::make_shared<FolderWatch>(folder, std::move(published), std::move(unpublished));
    if (!watch->isWatching())
        return {};
    return Connection([watch]() mutable { watch.reset(); });
}

namespace {
InstalledService<FileProgressSource, InotifyFileProgress> installed;
}

FileProgressSource &fileProgress() { return installed.get(); }
void setFileProgress(FileProgressSource *service) { installed.install(service); }

}  // namespace vesk
