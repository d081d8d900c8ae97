#pragma once

// What the calendar pages keep of one file's occurrences, within the file's budgets. Used by the
// files that expand a parsed file, on the thread that expands it.

#include "Platform/linux/Calendar/IcsCalendar.h"

#include <algorithm>
#include <vector>

namespace vesk::ics {

class Collector {
public:
    // `days`: the window's, when they are known already.
    Collector(const Window &window, double agendaFrom, int64_t costLimit, std::vector<double> days = {});

    const Window &window() const { return window_; }
    double agendaFrom() const { return agendaFrom_; }
    const std::vector<double> &days() const { return days_; }
    int dayCount() const { return int(out_.firsts.size()); }
    FileRecords &records() { return out_; }

    // Counts a step of work; false once the file's budget is spent.
    bool spend(int64_t steps = 1)
    {
        out_.cost += steps;
        return out_.cost <= costLimit_;
    }
    bool isSpent() const { return out_.cost > costLimit_; }

    // The window's day that contains `t`, or -1 outside the window.
    int dayOf(double t) const
    {
        const auto it = std::upper_bound(days_.begin(), days_.end(), t);
        const int i = int(it - days_.begin()) - 1;
        return i >= 0 && i < dayCount() ? i : -1;
    }

    bool isToday(const StoredEvent &e) const { return overlaps(e, agendaFrom_, window_.dayEnd); }

    // The occurrence marks the days it covers when it starts earlier than what marks them now.
    void offerFirst(const Record &r);
    // One of today's occurrences; false when the list keeps nothing that starts as late.
    bool offerToday(const Record &r);
    // Today's occurrences from `start` on are not all kept.
    void drop(double start) { out_.completeBefore = std::min(out_.completeBefore, start); }

    FileRecords finish();

private:
    const Window &window_;
    double agendaFrom_;
    std::vector<double> days_;
    int64_t costLimit_;
    FileRecords out_;
};

}  // namespace vesk::ics
