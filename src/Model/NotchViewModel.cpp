/*
 * Builds island models and decides what each one shows. `makePrimary` makes a model on a set of
 * services and hooks the countdown, now-playing, swipe and output-device callbacks to it.
 * `makeMirror` copies the primary's volume, output and download state and registers in the
 * primary's mirror list, which holds the mirror alive. Each model caches the settings, re-reads
 * them on every change and stays closed until a settle delay passes. `state()` ranks the island's
 * states in a fixed order. The setters keep the tour page, download fraction and page index within
 * range, and `tearDown` drops every observer and pending task.
 */
#include "Model/NotchViewModel.h"

#include "Base/Overloaded.h"
#include "Model/Defaults.h"
#include "Services/Extensions/ExtensionStore.h"
#include "Model/SpaceSwipeDetector.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Services/NowPlaying/VolumeService.h"
#include "Platform/AudioDevices.h"
#include "Platform/Haptics.h"
#include "Platform/Screens.h"
#include "Platform/Sound.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Services/Readouts/CalendarService.h"
#include "Services/Readouts/CountdownTimer.h"
#include "Services/Updater/Updater.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
// Seconds after construction before `hasSettled` turns true; until then `state()` answers closed.
constexpr double settleDelay = 0.9;
// Seconds between calendar refreshes; each refresh arms the next.
constexpr double calendarRefreshInterval = 15.0;
// Seconds a size preview lingers after a change while no slider is held.
constexpr double sizePreviewLinger = 0.8;
}  // namespace

// Fresh now-playing, calendar, volume and countdown services, the volume service built on the same
// audio devices object the set also stores, plus pointers to the process-wide platform services.
NotchViewModel::Services NotchViewModel::Services::installed()
{
    AudioDevices &audio = vesk::audioDevices();
    return {std::make_shared<NowPlayingService>(settings::audioSource),
            std::make_shared<CalendarService>(),
            std::make_shared<VolumeService>(audio),
            std::make_shared<CountdownTimer>(),
            &vesk::screens(),
            &vesk::workspace(),
            &audio,
            &SpaceSwipeDetector::shared(),
            &vesk::haptics(),
            &vesk::sound(),
            &ExtensionStore::shared(),
            &Updater::shared()};
}

// The countdown and now-playing callbacks are stored in services the model owns through shared
// pointers, so they capture a weak pointer: a strong one would form a cycle, and a callback after
// the model is gone does nothing.
std::shared_ptr<NotchViewModel> NotchViewModel::makePrimary(Services services)
{
    auto model = std::make_shared<NotchViewModel>(Token{}, std::move(services), true);
    std::weak_ptr<NotchViewModel> weak = model;
    model->services_.countdown->onFinish = [weak] {
        if (auto self = weak.lock())
            self->timerFinished();
    };
    model->services_.countdown->onRunningChange = [weak] {
        if (auto self = weak.lock())
            self->refreshOngoing();
    };
    model->services_.nowPlaying->onNewTrack = [weak] {
        if (auto self = weak.lock())
            self->previewTrack();
    };
    // Only the primary refreshes the calendar; mirrors share the calendar service.
    model->scheduleCalendarRefresh();

    auto &swipes = *model->services_.swipes;
    swipes.onBegin = [weak] {
        if (auto self = weak.lock())
            self->spaceSwipeBegan();
    };
    swipes.onEnd = [weak] {
        if (auto self = weak.lock())
            self->spaceSwipeEnded();
    };
    // Started after both handlers are set, so the first swipe finds them in place.
    swipes.start();

    // Read once before observing, so the list is filled before the first device change arrives.
    model->refreshOutputs();
    AudioOutput::observe(*model->services_.audioDevices, [weak] {
        if (auto self = weak.lock())
            self->refreshOutputs();
    });
    return model;
}

// Only a primary may be mirrored. The mirror copies the primary's current readout values, and its
// later volume changes come from the application calling `volumeChanged` on it.
std::shared_ptr<NotchViewModel> NotchViewModel::makeMirror(NotchViewModel &primary)
{
    Q_ASSERT(primary.isPrimary_);
    auto model = std::make_shared<NotchViewModel>(Token{}, primary.services_, false);
    model->volumeLevel = primary.volumeLevel.peek();
    model->isMuted = primary.isMuted.peek();
    model->outputs = primary.outputs.peek();
    model->currentOutputID = primary.currentOutputID.peek();
    model->downloadFraction_ = primary.downloadFraction_.peek();
    // The outputs were copied, not read, but count as read.
    model->hasReadOutputs = true;
    // The mirror chooses its own ongoing activity with its own style and fields.
    model->refreshOngoing();
    primary.mirrors_.push_back(model);
    return model;
}

NotchViewModel::NotchViewModel(Token, Services services, bool isPrimary)
    : today(appClock().wallNow()), isPrimary_(isPrimary), services_(std::move(services))
{
    // Every model registers the table, so the first reads see the defaults however early it is made.
    Defaults::registerTable();
    // The updater reads, when it acts, the two settings of the table that concern it.
    services_.updater->useSettings({settings::automaticUpdates, settings::installUpdatesAutomatically});
    // Read before connecting the observer; this first read sets `hasReadDefaults_`, so starting up
    // never shows a size preview.
    readDefaults();
    defaultsObserver_ = UserDefaults::standard().changed.connect([this] { readDefaults(); });
    observeWorkspace();
    // An extension that stops takes its page with it.
    extensionsObserver_ = services_.extensions->running().observe([this] { clampPage(); });
    // The first screen's display, or 0 when there is no screen.
    if (const auto all = services_.screens->screens(); !all.empty())
        notchDisplay = all.front().displayNumber;
    settleTask_ = mainQueue().after(settleDelay, [this] { hasSettled = true; });
}

NotchViewModel::~NotchViewModel() = default;

// A one-shot delay that re-arms itself, so refreshes repeat every interval while `calendarTimer_`
// lives; replacing the work item cancels the earlier one.
void NotchViewModel::scheduleCalendarRefresh()
{
    calendarTimer_ = mainQueue().after(calendarRefreshInterval, [this] {
        services_.calendar->refresh();
        refreshOngoing();
        scheduleCalendarRefresh();
    });
}

// Copies every setting into its field; a field only notifies when its value differs, so re-reading
// unchanged settings is quiet.
void NotchViewModel::readDefaults()
{
    const auto &defaults = UserDefaults::standard();
    openOnHover = defaults.value(settings::openOnHover);
    showLiveActivity = defaults.value(settings::showLiveActivity);
    showTrackPreview = defaults.value(settings::showTrackPreview);
    showCalendar = defaults.value(settings::showCalendar);
    hapticFeedback = defaults.value(settings::hapticFeedback);

    // When the adjustment changed after the first read, the changed axis is previewed: cached
    // {0,0} to {0,4} previews height 4; {0,0} to {6,4} previews width 6, since any width change
    // wins.
    const Size adjustment{defaults.value(settings::notchWidthAdjustment), defaults.value(settings::notchHeightAdjustment)};
    const Size cached = notchSizeAdjustment.peek();
    if (adjustment != cached) {
        if (hasReadDefaults_) {
            previewSizeAdjustment(cached.width == adjustment.width ? SizeAdjustment::height(adjustment.height)
                                                                   : SizeAdjustment::width(adjustment.width));
        }
        notchSizeAdjustment = adjustment;
    }
    hasReadDefaults_ = true;

    hoverSwell = defaults.value(settings::hoverSwell);
    hideInSourceApp = defaults.value(settings::hideInSourceApp);
    compactInFullscreen = defaults.value(settings::compactInFullscreen);
    showOutputButton = defaults.value(settings::showOutputButton);
    fadesToGlassSetting = defaults.value(settings::fadeToGlass);
    showsRim = defaults.value(settings::notchShimmer);
    showTimerPage = defaults.value(settings::showTimerPage);
    showPageDots = defaults.value(settings::showPageDots);
    showLiveArtwork = defaults.value(settings::showLiveArtwork);
    showVisualizer = defaults.value(settings::showVisualizer);

    // Hiding the calendar or timer page may leave the current page past the end.
    clampPage();
}

// Finds the mirror by address; a model that is not in the list is left alone.
void NotchViewModel::removeMirror(const NotchViewModel &mirror)
{
    auto matches = [&](const std::shared_ptr<NotchViewModel> &m) { return m.get() == &mirror; };
    auto it = std::find_if(mirrors_.begin(), mirrors_.end(), matches);
    if (it == mirrors_.end())
        return;
    auto keep = *it;  // alive until torn down, even if the list held the last reference
    std::erase_if(mirrors_, matches);
    keep->tearDown();
}

// Resets every connection and cancels every work item, so no observer or delayed closure capturing
// this model runs afterwards.
void NotchViewModel::tearDown()
{
    defaultsObserver_.reset();
    workspaceObservers_.clear();
    extensionsObserver_.reset();
    pendingStyle_.reset();
    settleTask_.cancel();
    calendarTimer_.cancel();
    sizePreviewTask_.cancel();
    hoverTask_.cancel();
    peekTask_.cancel();
    previewTask_.cancel();
    eventPreviewTask_.cancel();
    spaceSwitchTask_.cancel();
    showOffTask_.cancel();
    openRefreshTask_.cancel();
    volumeReadTask_.cancel();
    styleChangeTasks_.clear();
}

// Haptics only when the setting is on.
void NotchViewModel::haptic(HapticPattern pattern)
{
    if (hapticFeedback.peek())
        services_.haptics->perform(pattern, this);
}

// ---- Fields with rules ----

void NotchViewModel::setOnboardingPage(std::optional<int> page)
{
    // A page past the tour is clamped, 12 to 7 and -1 to 0; an empty value ends the tour's page.
    if (page)
        page = std::clamp(*page, 0, onboardingPageCount - 1);
    onboardingPage_ = page;
}

// An empty outer value means no download and an empty inner one an undetermined size; both pass
// through. NaN or infinity become undetermined, and 1.4 becomes 1.0.
void NotchViewModel::setDownloadFraction(std::optional<std::optional<double>> fraction)
{
    if (fraction && *fraction) {
        const double value = **fraction;
        if (!std::isfinite(value))
            *fraction = std::optional<double>{};
        else
            *fraction = std::clamp(value, 0.0, 1.0);
    }
    downloadFraction_ = fraction;
}

void NotchViewModel::setSkipDrag(double offset)
{
    // A zero offset keeps the last direction, so a drag released back at rest still knows which
    // way it went.
    if (offset != 0)
        skipsForward_ = offset > 0;
    skipDrag_ = offset;
}

// ---- The state decision ----

NotchState NotchViewModel::state() const
{
    // The checks run from strongest to weakest; the first that holds decides, so the tour outranks
    // the update, which outranks an open island and then a forced state.
    if (onboardingPage_.get())
        return NotchState::onboarding;
    if (services_.updater->wantsIsland().get())
        return NotchState::update;
    if (isOpen.get())
        return NotchState::open;
    if (const auto &forced = stateOverride.get())
        return *forced;
    // A size preview, a space switch, the settle delay or a morph holds the island closed, above
    // any readout or preview.
    if (sizeAdjustmentPreview.get() || isSwitchingSpace.get() || !hasSettled.get() || isMorphing.get())
        return NotchState::closed;
    if (peek.get())
        return NotchState::peek;
    // A track preview also needs the track allowed here and a current track.
    if (isPreviewingTrack.get() && allowsNowPlaying() && services_.nowPlaying->track.get())
        return NotchState::trackPreview;
    const auto &activity = ongoing.get();
    // The event preview shows only while the ongoing activity is an event.
    if (isPreviewingEvent.get() && activity && activity->kind() == Peek::Kind::event)
        return NotchState::eventPreview;
    // A dismissed activity hides both the activity and the live track.
    if (isActivityDismissed.get())
        return NotchState::closed;
    // In pill style a live track keeps the island and the activity goes to the bubble beside it.
    if (activity && !(style.get() == IslandStyle::pill && isNowPlayingLive()))
        return NotchState::peek;
    if (isNowPlayingLive())
        return NotchState::live;
    return NotchState::closed;
}

bool NotchViewModel::allowsNowPlaying() const
{
    // Full-screen compact hides the track regardless of the source application.
    if (compactInFullscreen.get() && isFullscreenSpace.get())
        return false;
    if (!hideInSourceApp.get())
        return true;
    const auto &track = services_.nowPlaying->track.get();
    const auto &frontmost = frontmostBundleID.get();
    // With no track, no track application or no frontmost application, nothing can match, so the
    // track is allowed.
    if (!track || !track->bundleID || !frontmost)
        return true;
    // A player's desktop entry and its window's class may differ in case ("Spotify", "spotify").
    return QString::fromStdString(*track->bundleID).toLower() != QString::fromStdString(*frontmost).toLower();
}

bool NotchViewModel::isNowPlayingLive() const
{
    const auto &track = services_.nowPlaying->track.get();
    return allowsNowPlaying() && showLiveActivity.get() && track && track->isPlaying;
}

// ---- Tour and diagnostics ----

void NotchViewModel::startOnboarding(int page)
{
    // Closed first, so the island is not open again once the tour ends.
    isOpen = false;
    haptic(HapticPattern::generic);
    setOnboardingPage(page);
}

void NotchViewModel::finishOnboarding()
{
    // Without a running tour this does nothing, so the haptic and the callback fire once per tour.
    if (!onboardingPage_.peek())
        return;
    onboardingPage_ = std::nullopt;
    haptic(HapticPattern::levelChange);
    if (onOnboardingFinished)
        onOnboardingFinished();
}

void NotchViewModel::debugSetOngoing(const Peek &value)
{
    ongoing = value;
    // Set as the last peek too, so the closed island can fall back on it. A long event title also
    // starts the event preview.
    lastPeek = value;
    if (const auto *event = value.as<Peek::Event>(); event && Peek::isLongTitle(event->title))
        previewEvent();
}

// ---- Pages ----

std::vector<IslandPage> NotchViewModel::pages() const
{
    // Built-in pages in their own order, the calendar and timer only when their settings allow,
    // then one page per extension page ID.
    std::vector<IslandPage> list;
    for (IslandPage page : IslandPage::builtIns()) {
        const bool shown = page.visit(Overloaded{
            [](IslandPage::Media) { return true; },
            [this](IslandPage::Calendar) { return showCalendar.get(); },
            [this](IslandPage::Timer) { return showTimerPage.get(); },
            [](const IslandPage::Ext &) { return true; },
        });
        if (shown)
            list.push_back(std::move(page));
    }
    for (auto &id : services_.extensions->pageIDs())
        list.push_back(IslandPage::ext(std::move(id)));
    return list;
}

int NotchViewModel::page() const
{
    // Clamped on every read, so a stored index past a shrunken list still reads as the last page.
    const int count = static_cast<int>(pages().size());
    return std::clamp(page_.get(), 0, count - 1);
}

void NotchViewModel::setPage(int index)
{
    const int count = static_cast<int>(pages().size());
    page_ = std::clamp(index, 0, count - 1);
}

void NotchViewModel::clampPage()
{
    // Only lowers the index: page 3 with three pages becomes 2.
    const int count = static_cast<int>(pages().size());
    if (page_.peek() >= count)
        page_ = count - 1;
}

// ---- Size adjustment ----

void NotchViewModel::previewSizeAdjustment(const SizeAdjustment &adjustment)
{
    // Previews only in notch style.
    if (style.peek() != IslandStyle::notch)
        return;
    sizeAdjustmentPreview = adjustment;
    sizePreviewTask_.cancel();
    // While a slider is held the preview has no timer and stays until release.
    if (!isHoldingSizeSlider)
        sizePreviewTask_ = mainQueue().after(sizePreviewLinger, [this] { sizeAdjustmentPreview = std::nullopt; });
}

// On release the shown preview is set again, which now arms the linger timer; pressing shows the
// held axis at its current value at once.
void NotchViewModel::setAdjustingSize(bool holding, bool width)
{
    isHoldingSizeSlider = holding;
    if (holding) {
        const Size adjustment = notchSizeAdjustment.peek();
        previewSizeAdjustment(width ? SizeAdjustment::width(adjustment.width) : SizeAdjustment::height(adjustment.height));
    } else if (const auto shown = sizeAdjustmentPreview.peek()) {
        previewSizeAdjustment(*shown);
    }
}

const char *name(NotchViewModel::LockIndicator indicator)
{
    switch (indicator) {
    case NotchViewModel::LockIndicator::hidden:
        return "hidden";
    case NotchViewModel::LockIndicator::locked:
        return "locked";
    case NotchViewModel::LockIndicator::unlocking:
        return "unlocking";
    }
    // Reached only for a value outside the enum's three cases.
    return "hidden";
}

}  // namespace vesk
