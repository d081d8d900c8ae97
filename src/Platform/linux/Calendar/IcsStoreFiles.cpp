#include "Platform/linux/Calendar/IcsStoreLoader.h"

#include "Platform/linux/Calendar/IcsLibrary.h"

// The calendars' files: read for the window (or worked out again from what was kept), one UID's
// latest revision in a folder, and what they keep merged for the pages.

namespace vesk {

using namespace icsstore;

// A new window re-reads every file but those of events that do not repeat, which are worked
// out again from what was kept of them; a later agenda re-reads the files whose agenda was cut
// and drops what ended from the others.
void IcsCalendarStore::Loader::moveWindow(const std::optional<ics::Window> &next, const std::optional<double> &nextFrom)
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
bool IcsCalendarStore::Loader::settleRevisions()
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

void IcsCalendarStore::Loader::readWork()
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
void IcsCalendarStore::Loader::read(Calendar &calendar, const QString &path)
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
    if (beforeRead)
        beforeRead(path);
    // Without libical the file is not read at all: the calendar stays empty.
    const auto bytes = ics::libical() ? ics::readRegularFile(path) : std::nullopt;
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
void IcsCalendarStore::Loader::publishPart()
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
IcsCalendarStore::Result IcsCalendarStore::Loader::assemble()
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
std::vector<StoredEvent> IcsCalendarStore::Loader::merge(const Calendar &calendar, int &todayLeft, double &completeBefore) const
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
void IcsCalendarStore::Loader::report()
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

}  // namespace vesk
