#pragma once

// One event's recurrence set handed to the collector: its start, the dates it adds and each rule's
// occurrences, less those excluded or taken over by an override, and moved as a change of all later
// occurrences says. Each kind of rule is expanded by a function of its own (IcsSteppedRules.cpp,
// IcsWalkedRules.cpp, IcsPeriodRules.cpp). Used on the thread that expands a parsed file.

#include "Platform/linux/Calendar/IcsCollector.h"
#include "Platform/linux/Calendar/IcsEvent.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include <optional>
#include <utility>
#include <vector>

namespace vesk::ics {

// A RECURRENCE-ID with RANGE=THISANDFUTURE: the master's occurrences from `from` on move as that one
// did (RFC 5545 3.8.4.4) and take its length and title.
struct FutureChange {
    double from;       // the occurrence it replaces
    double start;      // where that occurrence went
    double length;
    std::optional<QString> title;
};

// Counts a rule's own occurrences against its COUNT, which includes the start even when the
// rule does not produce it (RFC 5545 3.8.5.3): false once the count is used up.
class RuleCounter {
public:
    // `taken`: occurrences counted already, the start among them.
    RuleCounter(int count, const icaltimetype &start, int64_t taken = 0) : count_(count), start_(start), taken_(taken) {}
    bool take(const icaltimetype &t)
    {
        if (count_ <= 0)
            return true;
        if (taken_ == 0 && ical().time_compare(t, start_) != 0)
            ++taken_;  // the start, which the rule skipped
        return ++taken_ <= count_;
    }

private:
    int count_;
    icaltimetype start_;
    int64_t taken_ = 0;
};

class Series {
public:
    // `replaced`: starts that events with a RECURRENCE-ID took over; `changes`: those that changed
    // all later ones too.
    Series(const EventReader &event, Collector &collector, const std::vector<double> &replaced,
           const std::vector<FutureChange> &changes, StoredEvent proto, uint32_t eventIndex)
        : event_(event), collector_(collector), replaced_(replaced), changes_(changes), proto_(std::move(proto)),
          eventIndex_(eventIndex)
    {
    }
    Series(const Series &) = delete;
    Series &operator=(const Series &) = delete;

    // Hands the event's occurrences that the pages need to the collector.
    void expand();

    const EventReader &event() const { return event_; }
    Collector &collector() const { return collector_; }

    // Whether an occurrence starting then is excluded or taken over by an override.
    bool isSkipped(double start) const
    {
        return std::find(replaced_.begin(), replaced_.end(), start) != replaced_.end() || event_.isExcluded(start);
    }
    // `single`: the start or an added date, which the rule's own occurrences then skip.
    void offer(Occurrence o, bool single);
    // Offers the rule's occurrence at `t`; false once the rule has ended (its count used up, past
    // its UNTIL) or has passed the window.
    bool offerRuleTime(const icaltimetype &t, RuleCounter &counter, const std::optional<double> &until);

    // Whether today's list takes no more of this event's occurrences.
    bool isTodayFull() const { return todayFull_; }
    // While one lives, offered occurrences only mark their days: a rule that finds each day's first
    // occurrence out of order offers today's afterwards, in order.
    class DaysOnly {
    public:
        explicit DaysOnly(Series &series) : series_(series), wasFull_(std::exchange(series.todayFull_, true)) {}
        ~DaysOnly() { series_.todayFull_ = wasFull_; }
        DaysOnly(const DaysOnly &) = delete;
        DaysOnly &operator=(const DaysOnly &) = delete;

    private:
        Series &series_;
        bool wasFull_;
    };

private:
    void expandRule(icalrecurrencetype rule);
    const FutureChange *changeAt(double start) const;

    const EventReader &event_;
    Collector &collector_;
    const std::vector<double> &replaced_;
    const std::vector<FutureChange> &changes_;
    StoredEvent proto_;
    uint32_t eventIndex_ = 0;
    uint32_t order_ = 0;
    int todayKept_ = 0;
    bool todayFull_ = false;
};

// A rule without filters that steps by a fixed time or number of days, its occurrences computed.
void expandEvenly(Series &series, const icalrecurrencetype &rule, std::optional<double> until);
// A sub-daily rule with filters, built a day at a time.
void expandSubDaily(Series &series, const icalrecurrencetype &rule);
// Any other rule, walked by libical over the window.
void expandWalked(Series &series, icalrecurrencetype rule, std::optional<double> until);
// A weekly rule with filters, built a week at a time.
void expandWeeks(Series &series, const icalrecurrencetype &rule, std::optional<double> until);
// A yearly rule by week numbers, built a year at a time.
void expandWeekNumbers(Series &series, const icalrecurrencetype &rule, std::optional<double> until);

}  // namespace vesk::ics
