// Readouts, the ongoing activity and the previews of the island model.
#include "Model/NotchViewModel.h"

#include "Services/Extensions/ExtensionStore.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Platform/Sound.h"
#include "Model/Defaults.h"
#include "Services/Readouts/CalendarService.h"
#include "Services/Readouts/CountdownTimer.h"

#include <QDateTime>

#include <cmath>

namespace vesk {

namespace {

// How long the timer-done readout stays up after timerFinished.
constexpr double timerDoneDuration = 4.0;
// The event preview outlasts the track preview by this much.
constexpr double eventPreviewExtra = 1.5;
// An event that started less than this long ago still counts as upcoming.
constexpr double startedGrace = 60;
constexpr const char *timerDoneSound = "complete";

QDate localDay(double wallSeconds)
{
    // Turns wall-clock seconds into a local calendar date, so refreshOngoing can tell when the day
    // has changed.
    return QDateTime::fromMSecsSinceEpoch(qint64(wallSeconds * 1000.0)).toLocalTime().date();
}

// A duration asked for that is not a usable number of seconds ends the readout at once.
double usableDuration(double seconds)
{
    // Zero, negative, infinite and NaN durations all become 0, so the readout's end is scheduled
    // at once.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

}  // namespace

void NotchViewModel::show(const Peek &value, std::optional<double> duration, bool forward)
{
    // Mirrors get forward=false, so none of them passes the readout on again.
    if (forward) {
        for (auto &mirror : mirrors_)
            mirror->show(value, duration, false);
    }
    const double seconds = usableDuration(duration ? *duration : UserDefaults::standard().value(settings::hudDuration));
    const bool isLevel = value.kind() == Peek::Kind::volume || value.kind() == Peek::Kind::brightness;
    const auto &current = peek.peek();
    // Only the primary island buzzes, never for a volume or brightness level, and only when the
    // readout differs from the one on show, so a repeated readout is silent.
    if (isPrimary_ && !isLevel && (!current || *current != value))
        haptic(HapticPattern::generic);
    peek = value;
    lastPeek = value;
    // After the duration the readout clears; lastPeek keeps it for peekToDraw.
    peekTask_ = mainQueue().after(seconds, [this] { peek = std::nullopt; });
}

void NotchViewModel::refreshOngoing()
{
    for (auto &mirror : mirrors_)
        mirror->refreshOngoing();

    const double now = appClock().wallNow();
    // today moves only when the local date differs, so dependents change once a day.
    if (localDay(today.peek()) != localDay(now))
        today = now;

    const auto &defaults = UserDefaults::standard();
    const auto extension = services_.extensions->activity();
    std::optional<Peek> next;
    // The priority runs: urgent extension, running timer, download, upcoming event, then any other
    // extension activity.
    if (extension && extension->isUrgent)
        next = Peek::custom(*extension);
    else if (services_.countdown->isRunning().peek() && defaults.value(settings::showTimerActivity))
        next = Peek::timer();
    else if (downloadFraction_.peek() && defaults.value(settings::showDownloadActivity))
        next = Peek::download(*downloadFraction_.peek());
    else if (auto event = defaults.value(settings::showEventActivity) ? upcomingEvent() : std::nullopt)
        next = std::move(event);
    else if (extension)
        next = Peek::custom(*extension);

    if (next && style.peek() == IslandStyle::pill)
        lastBubble = next;

    // A different activity resets dismissal, and an event with a long title starts the event
    // preview.
    if (next != ongoing.peek()) {
        if (!next) {
            ongoing = std::nullopt;
        } else if (next->isSameActivity(ongoing.peek())) {
            ongoing = next;  // an update of the same activity leaves dismissal and previews alone
        } else {
            isActivityDismissed = false;
            ongoing = next;
            if (const auto *event = next->as<Peek::Event>(); event && Peek::isLongTitle(event->title))
                previewEvent();
        }
    }
    // lastPeek keeps the latest activity, so peekToDraw still has something to draw after both the
    // readout and the activity are gone.
    if (next)
        lastPeek = next;
}

std::optional<Peek> NotchViewModel::upcomingEvent() const
{
    const double lead = UserDefaults::standard().value(settings::eventLeadMinutes) * 60.0;
    const double now = appClock().wallNow();
    // The first timed event in the service's order that fits the window wins; all-day events never
    // count.
    for (const auto &event : services_.calendar->events().peek()) {
        if (event.isAllDay)
            continue;
        const double t = event.start - now;
        // An event counts from lead seconds before its start to 60 s after: with a 600 s lead, one
        // 90 s away shows ceil(1.5) = 2 minutes, and one that started 30 s ago shows 0.
        if (t <= lead && t > -startedGrace)
            return Peek::event(event.title, static_cast<int>(std::max(0.0, std::ceil(t / 60.0))), event.start,
                               event.color);
    }
    return std::nullopt;
}

std::optional<Peek> NotchViewModel::peekToDraw() const
{
    if (const auto &value = peek.get())
        return value;
    if (const auto &value = ongoing.get())
        return value;
    return lastPeek.get();
}

std::optional<IslandPage> NotchViewModel::tabForVisibleActivity() const
{
    switch (state()) {
    case NotchState::live:
    case NotchState::trackPreview:
        return IslandPage::media();
    case NotchState::eventPreview:
        return IslandPage::calendar();
    case NotchState::peek: {
        const auto visible = peek.get() ? peek.get() : ongoing.get();
        if (!visible)
            return std::nullopt;
        switch (visible->kind()) {
        case Peek::Kind::timer:
        case Peek::Kind::timerDone:
            return IslandPage::timer();
        case Peek::Kind::event:
            return IslandPage::calendar();
        case Peek::Kind::custom:
            return IslandPage::ext(visible->as<Peek::Custom>()->activity.extensionID);
        default:
            return std::nullopt;
        }
    }
    default:
        return std::nullopt;
    }
}

void NotchViewModel::timerFinished()
{
    // The ongoing activity is re-evaluated before the done readout is shown.
    refreshOngoing();
    services_.sound->play(timerDoneSound);
    haptic(HapticPattern::levelChange);
    show(Peek::timerDone(), timerDoneDuration);
}

void NotchViewModel::previewTrack()
{
    for (auto &mirror : mirrors_)
        mirror->previewTrack();
    // The dismissal is reset even when no preview follows.
    isActivityDismissed = false;
    if (!showTrackPreview.peek() || isOpen.peek())
        return;
    // A track with neither a title nor an artist has nothing to show: the preview would be a
    // note alone. It ends a preview of the track before.
    const auto &track = services_.nowPlaying->track.peek();
    auto blank = [](const std::string &text) { return QString::fromStdString(text).trimmed().isEmpty(); };
    if (track && blank(track->title) && blank(track->artist)) {
        endTrackPreview();
        return;
    }
    // Only the primary island buzzes, only when now playing is allowed, and not during a space
    // switch.
    if (isPrimary_ && allowsNowPlaying() && !isSwitchingSpace.peek())
        haptic(HapticPattern::alignment);
    isPreviewingTrack = true;
    const double seconds = usableDuration(UserDefaults::standard().value(settings::trackPreviewDuration));
    previewTask_ = mainQueue().after(seconds, [this] { isPreviewingTrack = false; });
}

void NotchViewModel::endTrackPreview()
{
    previewTask_.cancel();
    isPreviewingTrack = false;
}

void NotchViewModel::previewEvent()
{
    if (isOpen.peek())
        return;
    if (isPrimary_)
        haptic(HapticPattern::alignment);
    isPreviewingEvent = true;
    // The event preview lasts the track-preview setting plus 1.5 s: a setting of 3 gives 4.5 s,
    // and an unusable setting gives 1.5 s.
    const double seconds = usableDuration(UserDefaults::standard().value(settings::trackPreviewDuration)) + eventPreviewExtra;
    eventPreviewTask_ = mainQueue().after(seconds, [this] { isPreviewingEvent = false; });
}

}  // namespace vesk
