/*
 * Installs the builders that turn a NotchViewModel, or an extension's shared object, into views:
 * the standard notch slots, the open view's calendar and media slots, and the pages and settings
 * of two extensions in ExtensionStore. Each slot is a lambda that builds its view when called. The
 * island views hold a pointer to the model they were given, so that model must outlive them.
 */
#include "App/ViewWiring.h"

#include "Services/Extensions/ClaudeCodeExtension.h"
#include "Services/Extensions/ExtensionStore.h"
#include "Services/Extensions/SystemStatsExtension.h"
#include "Views/Extensions/ClaudeCodePage.h"
#include "Views/Extensions/ClaudeCodeSettings.h"
#include "Views/Extensions/SystemStatsPage.h"
#include "Views/Extensions/SystemStatsSettings.h"
#include "Views/Island/IslandViews.h"
#include "Views/Island/NotchView.h"
#include "Views/Island/OpenView.h"
#include "Views/NowPlaying/LiveActivityView.h"
#include "Views/NowPlaying/MediaPlayerView.h"
#include "Views/Onboarding/OnboardingIslandView.h"
#include "Views/Readouts/CalendarPages.h"
#include "Views/Updater/UpdateBadge.h"

namespace vesk {

void installStandardViews()
{
    fillIslandViewSlots(NotchViewSlots::standard());
    // Assigned after fillIslandViewSlots, so this builder replaces any live-activity builder that
    // call put in the same slot.
    NotchViewSlots::standard().liveActivity = [](NotchViewModel &model, bool showsTitle) {
        return kit::view(LiveActivityView{&model, showsTitle});
    };
    NotchViewSlots::standard().onboarding = [](NotchViewModel &model) { return kit::view(OnboardingIslandView{&model}); };
    fillCalendarPageSlots(OpenView::Slots::standard());
    fillUpdateSlots(NotchViewSlots::standard());
    OpenView::Slots::standard().media = [](NotchViewModel &model) { return kit::view(MediaPlayerView{&model}); };
    // The page and the settings each receive their own shared reference to the extension; the
    // settings are handed over as an owned object rather than a kit view.
    ExtensionStore::setViews<ClaudeCodeExtension>(
        [](std::shared_ptr<ClaudeCodeExtension> ext) { return kit::view(ClaudeCodePage{std::move(ext)}); },
        [](std::shared_ptr<ClaudeCodeExtension> ext) { return std::make_unique<ClaudeCodeSettings>(std::move(ext)); });
    // The page holds the extension itself: its appearing switches the sampling cadence.
    ExtensionStore::setViews<SystemStatsExtension>(
        [](std::shared_ptr<SystemStatsExtension> stats) { return kit::view(SystemStatsPage{std::move(stats)}); },
        [](std::shared_ptr<SystemStatsExtension>) { return std::make_unique<SystemStatsSettings>(); });
}

}  // namespace vesk
