/*
 * Tracks running downloads from the progress source. Subscription callbacks are posted to the main
 * queue; began() adds downloads and starts the poll, and ended() removes them. It reports the new
 * fraction, or on the last download stops polling and calls onEnd. The poll is needed because the
 * downloads' progress is not observed.
 */
#include "Services/Readouts/DownloadMonitor.h"

#include <algorithm>
#include <cstdint>

namespace vesk {

void DownloadMonitor::start()
{
    if (isSubscribed())
        return;
    const auto folder = source_.downloadsFolder();
    if (!folder)
        return;
    // The source's handlers only hop to the main queue, as a publisher on another thread would need.
    subscription_ = source_.subscribe(
        *folder,
        [this](std::shared_ptr<const FileProgress> progress) {
            lifetime_.post([this, progress = std::move(progress)] { began(progress); });
        },
        [this](std::shared_ptr<const FileProgress> progress) {
            lifetime_.post([this, progress = std::move(progress)] { ended(progress); });
        });
}

void DownloadMonitor::stop()
{
    subscription_.reset();
    active_.clear();
    poll_.stop();
}

void DownloadMonitor::began(std::shared_ptr<const FileProgress> progress)
{
    // A post queued before stop() may arrive after it; it is dropped here.
    if (!isSubscribed())
        return;
    // A progress with no kind is still counted; only a progress of another kind is ignored.
    if (progress->kind && *progress->kind != FileProgress::downloading)
        return;
    active_.push_back(std::move(progress));
    report();
    if (!poll_.isRunning())
        poll_.start(pollInterval, [this] { report(); });
}

void DownloadMonitor::ended(const std::shared_ptr<const FileProgress> &progress)
{
    // Downloads are matched by pointer identity, so an end for a download never counted, or one
    // dropped at stop(), does nothing.
    const auto it = std::find(active_.begin(), active_.end(), progress);
    if (it == active_.end())
        return;
    active_.erase(it);
    if (!active_.empty()) {
        report();
        return;
    }
    poll_.stop();
    if (onEnd)
        onEnd(!progress->cancelled);
}

std::optional<double> DownloadMonitor::fraction(const std::vector<std::shared_ptr<const FileProgress>> &downloads)
{
    int64_t completed = 0, total = 0;
    for (const auto &download : downloads) {
        if (download->indeterminate || download->total <= 0)
            return std::nullopt;
        // Sums past 64 bits (nonsense counts) stay at the largest value instead of wrapping.
        if (__builtin_add_overflow(completed, download->completed, &completed))
            completed = INT64_MAX;
        if (__builtin_add_overflow(total, download->total, &total))
            total = INT64_MAX;
    }
    // Checked after the loop, so an empty list yields none rather than dividing 0 by 0.
    if (downloads.empty())
        return std::nullopt;
    return std::min(1.0, double(completed) / double(total));
}

void DownloadMonitor::report()
{
    if (onProgress)
        onProgress(fraction(active_));
}

}  // namespace vesk
