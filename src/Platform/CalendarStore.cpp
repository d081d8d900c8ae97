/*
 * Hands out the installed calendar store; when none is installed, NoCalendars answers: its access
 * stays undetermined, its queries are empty, and a request for access still completes.
 */
#include "Platform/CalendarStore.h"

#include "Platform/InstalledService.h"
#include "Base/MainQueue.h"

namespace vesk {

namespace {

class NoCalendars final : public CalendarStore {
public:
    CalendarAccess authorizationStatus() const override { return CalendarAccess::notDetermined; }
    // `done` is posted rather than called, so it runs later on the main queue as the interface
    // promises.
    void requestAccess(std::function<void()> done) override { mainQueue().post(std::move(done)); }
    std::vector<StoredEvent> events(double, double) const override { return {}; }
};

InstalledService<CalendarStore, NoCalendars> installed;

}  // namespace

CalendarStore &calendarStore() { return installed.get(); }

void setCalendarStore(CalendarStore *store) { installed.install(store); }

bool calendarStoreIsInstalled() { return installed.isInstalled(); }

}  // namespace vesk
