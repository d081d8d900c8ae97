#include "Platform/linux/Calendar/IcsRuleParts.h"
#include "Platform/linux/Calendar/IcsSeries.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

// The rules built by none of the other expansions, walked by libical over the window: taken up
// near it, or counted from their start.

namespace vesk::ics {

namespace {

// Where a counted rule that repeats in cycles is taken up near the window: the start of the
// last whole cycle before it, and the occurrences counted before that (so that a count of
// tens of thousands from decades ago is not walked). Nothing when the rule is walked from its
// start; a count of -1 when it ends before the window.
std::optional<std::pair<icaltimetype, int64_t>> resumeCounted(const EventReader &event, const icalrecurrencetype &rule,
                                                              const icaltimetype &dtstart)
{
    const auto cycle = cycleDays(rule);
    if (!cycle || rule.count <= 0)
        return std::nullopt;
    const int64_t firstLocal = localSeconds(dtstart);
    const int64_t length = *cycle * 86400;
    const int64_t cycles = (event.localBeforeWindow() - firstLocal) / length;
    if (cycles < 2)
        return std::nullopt;
    // The occurrences of the first cycle, and whether the start is one.
    icalrecurrencetype once = rule;
    once.count = 0;
    once.until = localTime(firstLocal + length + 86400, dtstart.is_date);
    icalrecur_iterator *it = ical().recur_iterator_new(once, dtstart);
    if (!it)
        return std::nullopt;
    int64_t perCycle = 0;
    bool startProduced = false;
    for (icaltimetype t = ical().recur_iterator_next(it); !ical().time_is_null_time(t) && perCycle < maxRuleSteps;
         t = ical().recur_iterator_next(it)) {
        if (localSeconds(t) >= firstLocal + length)
            break;
        startProduced = startProduced || ical().time_compare(t, dtstart) == 0;
        ++perCycle;
    }
    ical().recur_iterator_free(it);
    if (perCycle >= maxRuleSteps)
        return std::nullopt;
    const int64_t taken = cycles * perCycle + (startProduced ? 0 : 1);
    return std::pair(localTime(firstLocal + cycles * length, dtstart.is_date), taken >= rule.count ? int64_t(-1) : taken);
}

}  // namespace

void expandWalked(Series &series, icalrecurrencetype rule, std::optional<double> until)
{
    Collector &c = series.collector();
    const EventReader &event = series.event();
    const icaltimetype &start = event.startTime();
    const Zone &zone = event.zone();
    const Window &window = event.window();
    const double longest = event.longestSpan();
    if (until && *until < window.from - longest)
        return;
    icaltimetype dtstart = start;
    dtstart.zone = nullptr;
    const int count = rule.count;
    const auto resume = resumeCounted(event, rule, dtstart);
    if (resume && resume->second < 0)
        return;
    if (resume)
        rule.count = 0;  // counted here from where the walk is taken up
    // Stop the rule a little after the window so libical never walks on past it.
    if (rule.count == 0)
        rule.until = wallTimeAt(std::min(window.to, until.value_or(window.to)) + 2 * 86400.0, zone, start.is_date);
    icalrecur_iterator *it = ical().recur_iterator_new(rule, dtstart);
    if (!it)
        return;
    // Jump near the window: an old weekly event need not be walked from its first week. Rules
    // with a count are walked from the start, or from a whole cycle whose count is known.
    if (resume) {
        ical().recur_iterator_set_start(it, resume->first);
    } else if (rule.count == 0) {
        const icaltimetype from = wallTimeAt(window.from - longest - 2 * 86400.0, zone, start.is_date);
        if (ical().time_compare(from, dtstart) > 0)
            ical().recur_iterator_set_start(it, from);
    }
    RuleCounter counter(count, dtstart, resume ? resume->second : 0);
    int steps = 0;
    for (icaltimetype t = ical().recur_iterator_next(it); !ical().time_is_null_time(t);
         t = ical().recur_iterator_next(it)) {
        if (++steps > maxRuleSteps) {
            ++c.records().unreachedRules;
            break;
        }
        if (!c.spend() || !series.offerRuleTime(t, counter, until))
            break;
    }
    ical().recur_iterator_free(it);
}

}  // namespace vesk::ics
