#pragma once

#include "Platform/CalendarStore.h"
#include "Base/MainQueue.h"
#include "Platform/linux/Calendar/IcsCalendar.h"

#include <QHash>
#include <QTimeZone>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>

class QObject;
class QSocketNotifier;

namespace vesk {

// The user's iCalendar files as a calendar store. One loader thread reads and parses each file once,
// and again only when a watch reports that it changed, and keeps of it only what the pages need over
// the window around now (today's agenda and each day's first occurrence, within budgets per file and
// in all); the main thread keeps the plain records it hands over, as files are read, and filters
// them synchronously.
//
// Folders are watched, never files: the roots, each calendar's folder (where a link leads) and the
// folder of each single-file calendar, so a calendar of 50,000 files costs one watch. A change
// reported in a calendar's folder reads that file again; one in a root lists the calendars again.
// A burst of changes is read once, half a second after the last one (two seconds after the first at
// the latest); `reload()` reads what the watches reported at once and otherwise costs nothing. When
// the system has no watches left, the folders that could not be watched are looked at on each
// `reload()` instead: their change times, and their files only when those moved (said once in the
// log). An .ics link in a calendar folder is watched in the folder it leads to as well (at most 64
// such folders). A new day re-reads the files of repeating events for the window around it and
// works out the others from the single occurrences kept of them; the time passing the end of an
// agenda a budget cut re-reads the files that were cut. Of the files of a calendar folder that hold
// one UID, the one with its latest revision shows it; the others are read again without it.
class IcsCalendarStore final : public CalendarStore {
public:
    // What tests change, given before the loader starts so that its first look sees them.
    struct Testing {
        // Watches past this many fail as when the system has none left.
        size_t watches = std::numeric_limits<size_t>::max();
        // Runs on the loader thread before each file is read (tests hold the loader there).
        std::function<void(const QString &file)> beforeRead;
    };

    // `fallbackColours`: the colours of calendars that name none, picked by a hash of their path.
    IcsCalendarStore(ics::Roots roots, std::vector<QColor> fallbackColours,
                     QTimeZone zone = QTimeZone::systemTimeZone());
    IcsCalendarStore(ics::Roots roots, std::vector<QColor> fallbackColours, QTimeZone zone, Testing testing);
    ~IcsCalendarStore() override;

    // A calendar that could be read was found: full access; otherwise not determined.
    CalendarAccess authorizationStatus() const override;
    // Looks again; `done` runs on the main queue after that look.
    void requestAccess(std::function<void()> done) override;
    // Before the first files are read this answers nothing; `changed` brings the first events.
    std::vector<StoredEvent> events(double from, double to) const override;
    // Reads what the watches reported (and looks at the folders that have none).
    void reload() override;
    int calendarCount() const override { return int(sources_.size()); }
    // The roots' own folder (each subfolder and .ics file in it a calendar).
    QString ownFolder() const override { return ownFolder_; }

    // Blocks until the loader has answered every request made so far and takes its answers (tools
    // and tests).
    void waitUntilLoaded();
    // The number of files parsed, and of the loader's looks, since the store was made.
    int parseCount() const;
    int loadCount() const;
    // The watches the store holds, and the folders it looks at on each reload instead.
    int watchCount() const;
    int polledCount() const;
    // The files of which the store keeps more than what tells they changed: those with something
    // to show, or to say in the log.
    int keptCount() const;

private:
    struct Loader;
    struct Result;
    void take();
    void request(bool lookAgain) const;
    bool readWatch();
    int count(int Loader::*field) const;
    void watchReported();

    std::shared_ptr<Loader> loader_;
    std::unique_ptr<QObject> context_;  // main-thread receiver of the loader's answers
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimeZone zone_;
    QString ownFolder_;
    std::vector<StoredEvent> records_;
    QStringList sources_;  // the calendars in store order, as the latest answer listed them
    QHash<QString, std::vector<StoredEvent>> bySource_;
    CalendarAccess status_ = CalendarAccess::notDetermined;
    bool polls_ = true;  // some folder or root can only be looked at, not watched
    mutable ics::Window window_;
    // Today's agenda is complete for starts before this; past it the loader is asked again, from
    // then on, no sooner than a minute after it was last asked so.
    double completeBefore_ = std::numeric_limits<double>::infinity();
    mutable double agendaAsked_ = -std::numeric_limits<double>::infinity();
    std::vector<std::function<void()>> waiting_;  // answers owed to access requests
    WorkItem settle_;
    double settleSince_ = 0;  // when the changes the settle waits for began
};

}  // namespace vesk
