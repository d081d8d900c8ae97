/*
 * Keeps of one file's occurrences the earliest one marking each day of the window and a bounded
 * list of today's. `offerToday` keeps a heap ordered by `earlier`, capped at `maxTodayPerFile`,
 * with the latest kept occurrence at its front to be evicted first; every refused or evicted start
 * lowers `completeBefore` through `drop`. `finish` sorts the list into start order. `collect`
 * feeds single occurrences through a Collector with no cost limit.
 */
#include "Platform/linux/Calendar/IcsCollector.h"

#include <tuple>

namespace vesk::ics {

namespace {

// By start; equal starts in file order.
bool earlier(const Record &a, const Record &b)
{
    // Ties on start fall back to the event's index, then to its order within the file.
    return std::tie(a.event.start, a.eventIndex, a.order) < std::tie(b.event.start, b.eventIndex, b.order);
}

}  // namespace

Collector::Collector(const Window &window, double agendaFrom, int64_t costLimit, std::vector<double> days)
    : window_(window), agendaFrom_(std::max(agendaFrom, window.dayStart)), days_(days.empty() ? window.days() : std::move(days)),
      costLimit_(costLimit)
{
    // `days_` holds day boundaries, so n+1 boundaries give n day slots.
    out_.firsts.resize(days_.empty() ? 0 : days_.size() - 1);
}

void Collector::offerFirst(const Record &r)
{
    const StoredEvent &e = r.event;
    if (!overlaps(e, window_.from, window_.to))
        return;
    const int first = dayOf(std::max(e.start, window_.from));
    // `end - 1` keeps an event ending at midnight off the next day, and the max with `start` keeps
    // a zero-length event on its start day; 10:00 to midnight marks only its own day.
    const int last = dayOf(std::min(window_.to - 1, std::max(e.start, e.end - 1)));
    if (first < 0)
        return;
    for (int d = first; d <= std::max(first, last); ++d) {
        auto &slot = out_.firsts[size_t(d)];
        if (!slot || e.start < slot->event.start)
            slot = r;
    }
}

bool Collector::offerToday(const Record &r)
{
    auto &heap = out_.today;  // a heap of the latest first until finish()
    if (int(heap.size()) < maxTodayPerFile) {
        heap.push_back(r);
        std::push_heap(heap.begin(), heap.end(), earlier);
        return true;
    }
    // The candidate is refused when it starts no earlier than the latest kept; otherwise that
    // latest one is evicted. Either way, the start that is lost bounds the complete part of the
    // list.
    if (!earlier(r, heap.front())) {
        drop(r.event.start);
        return false;
    }
    drop(heap.front().event.start);
    std::pop_heap(heap.begin(), heap.end(), earlier);
    heap.back() = r;
    std::push_heap(heap.begin(), heap.end(), earlier);
    return true;
}

FileRecords Collector::finish()
{
    std::sort(out_.today.begin(), out_.today.end(), earlier);
    return std::move(out_);
}

FileRecords collect(const std::vector<Record> &singles, const Window &window, const std::vector<double> &days, double agendaFrom)
{
    Collector collector(window, agendaFrom, std::numeric_limits<int64_t>::max(), days);
    for (const Record &r : singles) {
        collector.offerFirst(r);
        if (collector.isToday(r.event))
            collector.offerToday(r);
    }
    return collector.finish();
}

}  // namespace vesk::ics
