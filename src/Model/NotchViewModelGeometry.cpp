// Notch measurement, style changes and the island's sizes.
#include "Model/NotchViewModel.h"

#include "Model/IslandMetrics.h"
#include "Model/Motion.h"
#include "Kit/Font.h"
#include "Kit/TextWrap.h"
#include "Kit/Transaction.h"
#include "Services/Readouts/CountdownTimer.h"
#include "Services/Updater/UpdateNotes.h"
#include "Services/Updater/Updater.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The capsule's size when the pill sits below a physical notch, used whenever the safe-area top is
// above zero.
constexpr Size pillBelowNotch{IslandMetrics::capsuleWidth, IslandMetrics::capsuleHeight};
constexpr double pillBelowNotchGap = 6;
constexpr double plainPillTopInset = 3;
// How long isShowingOff stays true after a style change; while it is true isTuckedAway returns
// false, so a pill below the notch stays in view.
constexpr double showOffSeconds = 1.8;

// Staged style change: (apply, grow back) delays, instant or animated.
constexpr double instantSteps[2] = {0, 0.04};
// The animated change applies the style 0.3 s after shrinking starts and grows back 0.06 s later;
// the instant one applies at once and grows back after 0.04 s.
constexpr double animatedSteps[2] = {0.3, 0.36};

constexpr double previewExtraHeight = IslandMetrics::eventCaptionHeight;
constexpr double trackPreviewExtraWidth = 20;
constexpr double eventPreviewExtraWidth = 24;
constexpr double eventPreviewTextPadding = 2 * IslandMetrics::eventCaptionPadding;
// The widest an event preview grows for its caption, unless the base preview width is already
// wider.
constexpr double eventPreviewMaxWidth = 460;
constexpr double onboardingWidth = IslandMetrics::onboardingDesignWidth;
constexpr double onboardingPillHeight = 252;
constexpr double onboardingNotchExtra = 236;
constexpr double updateWidth = IslandMetrics::updateDesignWidth;
constexpr double updatePillTop = 16;
constexpr double updateBaseHeight = 106;

constexpr double openMinimumWidth = 345;
constexpr double openExtraWidth = 40;
constexpr double openPillHeight = 158;
constexpr double openNotchExtraHeight = 142;
constexpr double openHeaderRow = IslandMetrics::openHeaderRow;
constexpr double openVolumeRow = 34;
// mediaHeaderBesideNotch needs each side of the open island beside the notch to be at least this
// wide; below it the header takes its own row.
constexpr double headerBesideNotchMinimumSide = 77.5;

constexpr double rimWidth = IslandMetrics::rimWidth;
constexpr double rimHeight = 1.5;
constexpr double swellWidth = 19;
constexpr double swellNotchHeight = 5;
constexpr double pressWidth = 10;
constexpr double pressPillHeight = 4;
constexpr double pressNotchHeight = 4;
constexpr double levelTrailingWidth = 58;
constexpr double undeterminedDownloadWidth = 14;
constexpr double notchMargin = 13;
// The width of each side beside the notch in the live activity, the previews and the open island:
// the notch's height and a little more.
constexpr double besideNotch(const Size &notch, IslandStyle style)
{
    // For example, a notch 32 high gives sides of 36 in the notch style and 35 as a pill.
    return notch.height + (style == IslandStyle::pill ? 3 : 4);
}
// The widest a closed island grows for a readout: its panel less room for the shadow each side.
constexpr double readoutIslandMaxWidth = IslandMetrics::panelWidth - 2 * 60;

}  // namespace

// ---- Measurement ----

void NotchViewModel::measure(const Screen &screen)
{
    // The top bar's height, but never less than the plain notch minimum, so the plain notch and
    // the capsule keep a usable height.
    const double menuBar = std::max(IslandMetrics::plainNotchMinimumHeight, screen.topBarHeight());
    const double top = screen.safeAreaTop;
    // With a notch, its width is whatever the two auxiliary top areas leave of the screen and its
    // height is the safe-area top; without one, a plain notch as tall as the menu bar.
    const Size notch = screen.hasNotch() ? Size{screen.frame.width() - screen.auxiliaryTopLeftArea->width() -
                                           screen.auxiliaryTopRightArea->width(),
                                       top}
                                : Size{IslandMetrics::plainNotchWidth, menuBar};
    physicalNotchSize = notch;

    if (style.peek() == IslandStyle::pill) {
        // A safe-area top above zero means a physical notch, so the pill drops below it by the
        // gap.
        isBelowNotch = top > 0;
        if (top > 0) {
            pillTopInset = top + pillBelowNotchGap;
            measuredNotchSize = pillBelowNotch;
        } else {
            pillTopInset = plainPillTopInset;
            // The capsule a notched laptop shows, taller (and as much wider) under a taller top bar.
            const double height = std::max(IslandMetrics::capsuleHeight, menuBar - IslandMetrics::capsuleTopBarInset);
            // The width scales with the height to keep the capsule's proportions: a height 1.5
            // times capsuleHeight gives 1.5 times capsuleWidth, rounded.
            measuredNotchSize = Size{std::round(IslandMetrics::capsuleWidth * height / IslandMetrics::capsuleHeight), height};
        }
    } else {
        isBelowNotch = false;
        measuredNotchSize = notch;
    }
    // A display number of zero keeps the display recorded before.
    if (screen.displayNumber != 0)
        notchDisplay = screen.displayNumber;
    refreshFullscreen();
}

void NotchViewModel::updateNotch(const Screen &screen, IslandStyle newStyle, bool staged)
{
    // Only a staged request made while a staged change is still pending lands here.
    if (staged && pendingStyle_) {
        if (newStyle == *pendingStyle_) {
            // Already on its way there: the pending first step measures, or has applied it.
            if (style.peek() == newStyle)
                measure(screen);
            return;
        }
        // The controller changed its mind: drop the pending steps so they cannot leave the
        // superseded style applied behind its back.
        styleChangeTasks_.clear();
        pendingStyle_.reset();
        // The superseded style was not applied yet, so only the shrink is undone: grow back and
        // show off without changing style.
        if (newStyle == style.peek()) {
            kit::withAnimation(Motion::open, [&] { isMorphing = false; });
            showOff(showOffSeconds);
            measure(screen);
            return;
        }
        // The superseded style was applied already; change back the usual way.
    }
    // A staged change to a different style shrinks first and applies the style later in
    // stageStyleChange.
    if (staged && newStyle != style.peek()) {
        stageStyleChange(screen, newStyle);
        return;
    }
    if (newStyle != style.peek()) {
        style = newStyle;
        // Switching to the pill while an activity is ongoing seeds lastBubble, so the bubble has
        // content at once.
        if (newStyle == IslandStyle::pill && ongoing.peek())
            lastBubble = ongoing.peek();
        showOff(showOffSeconds);
    }
    measure(screen);
}

// Runs in three stages: isMorphing turns true (shrinking), then after delays[0] the style is
// applied unstaged without animation, then after delays[1] the island grows back and shows off. It
// is instant when the closed island is not hovered and goes to the notch style or is tucked away.
void NotchViewModel::stageStyleChange(const Screen &screen, IslandStyle newStyle)
{
    styleChangeTasks_.clear();
    // The old show-off timer is cancelled so it cannot clear isShowingOff during the change.
    showOffTask_.cancel();
    isShowingOff = true;
    const bool instant = state() == NotchState::closed && !isHovering.peek() &&
                         (newStyle == IslandStyle::notch || isTuckedAway());
    if (instant)
        kit::withoutAnimation([&] { isMorphing = true; });
    else
        kit::withAnimation(Motion::close, [&] { isMorphing = true; });
    const double *delays = instant ? instantSteps : animatedSteps;
    pendingStyle_ = newStyle;
    // The screen is captured by value, so the first step measures the screen as it was when the
    // change was staged.
    styleChangeTasks_.push_back(mainQueue().after(delays[0], [this, screen, newStyle] {
        kit::withoutAnimation([&] { updateNotch(screen, newStyle, false); });
    }));
    styleChangeTasks_.push_back(mainQueue().after(delays[1], [this] {
        // Clearing the pending style marks the change finished, so a later staged request starts a
        // fresh change.
        pendingStyle_.reset();
        kit::withAnimation(Motion::open, [&] { isMorphing = false; });
        showOff(showOffSeconds);
    }));
}

Size NotchViewModel::notchSize() const
{
    const Size measured = measuredNotchSize.get();
    if (style.get() != IslandStyle::notch)
        return measured;
    const Size adjustment = notchSizeAdjustment.get();
    // Only positive adjustments count, and the notch style adds 1 pt of height: a measured 200×32
    // with adjustment (−5, 4) gives 200×37.
    return {measured.width + std::max(0.0, adjustment.width), measured.height + std::max(0.0, adjustment.height) + 1};
}

void NotchViewModel::showOff(double seconds)
{
    showOffTask_.cancel();
    isShowingOff = true;
    showOffTask_ = mainQueue().after(seconds, [this] { isShowingOff = false; });
}

// ---- Sizes ----

Size NotchViewModel::size() const
{
    const Size notch = notchSize();
    const double w0 = notch.width, h0 = notch.height;
    const bool pill = style.get() == IslandStyle::pill;
    const NotchState current = state();
    Size result;
    // The open, onboarding and update states return their sizes directly and skip the rim, swell
    // and press changes below.
    switch (current) {
    case NotchState::closed:
        result = notch;
        break;
    case NotchState::live:
    case NotchState::peek:
        result = {w0 + 2 * sideWidth(), h0};
        break;
    case NotchState::trackPreview:
        result = {w0 + 2 * besideNotch(notch, style.get()) + trackPreviewExtraWidth, h0 + previewExtraHeight};
        break;
    case NotchState::eventPreview:
        result = {eventPreviewWidth(), h0 + previewExtraHeight};
        break;
    case NotchState::open:
        return openSize();
    case NotchState::onboarding:
        return onboardingSize();
    case NotchState::update:
        return {updateWidth, (pill ? updatePillTop : h0) + updatePageHeight()};
    }
    // The rim belongs only to a pill that is not closed.
    if (current != NotchState::closed && showsRim.get() && pill) {
        result.width += rimWidth;
        result.height += rimHeight;
    }
    if (isSwollen())
        result.width += swellWidth;
    // A press shrinks the width whenever the island is not open; a pill also loses height here,
    // while the notch style's press is handled in swellHeight.
    if (isPressed.get() && !isOpen.get()) {
        result.width -= pressWidth;
        if (pill)
            result.height -= pressPillHeight;
    }
    // Worked case in the notch style, closed, 200×32, hovered and swollen: 219×37; pressed as
    // well: 209×33.
    result.height += swellHeight();
    return result;
}

Size NotchViewModel::onboardingSize() const
{
    const bool pill = style.get() == IslandStyle::pill;
    return {onboardingWidth, pill ? onboardingPillHeight : notchSize().height + onboardingNotchExtra};
}

double NotchViewModel::openWidth() const
{
    const Size notch = notchSize();
    // For example, a notch 200×32 in the notch style gives 200 + 72 + 40 = 312, raised to the
    // minimum of 345.
    return std::max(openMinimumWidth, notch.width + 2 * besideNotch(notch, style.get()) + openExtraWidth);
}

Size NotchViewModel::openSize() const
{
    const Size notch = notchSize();
    const bool pill = style.get() == IslandStyle::pill;
    const double width = openWidth();
    double height = pill ? openPillHeight : notch.height + openNotchExtraHeight;
    if (!mediaHeaderBesideNotch())
        height += openHeaderRow;
    // The volume row is added only on the media page, and only when both the volume and the output
    // button are shown.
    if (showsVolume.get() && showOutputButton.get() && pages()[page()] == IslandPage::media())
        height += openVolumeRow;
    return {width, height};
}

bool NotchViewModel::mediaHeaderBesideNotch() const
{
    if (style.get() == IslandStyle::pill)
        return false;
    // With that 345 open width and a 200 wide notch each side is 72.5, under 77.5, so openSize
    // adds a header row.
    return (openWidth() - notchSize().width) / 2 >= headerBesideNotchMinimumSide;
}

double NotchViewModel::eventPreviewWidth() const
{
    const Size notch = notchSize();
    const double base = notch.width + 2 * besideNotch(notch, style.get()) + eventPreviewExtraWidth;
    const auto &activity = ongoing.get();
    const auto *event = activity ? activity->as<Peek::Event>() : nullptr;
    if (!event)
        return base;
    const double t = EventCaption::of(*event).textWidth();
    // The caption's width plus padding, never under the base width and capped at 460 unless the
    // base itself is wider.
    return std::min(std::max(base, t + eventPreviewTextPadding), std::max(base, eventPreviewMaxWidth));
}

double NotchViewModel::sideWidth() const
{
    const NotchState current = state();
    const Size notch = notchSize();
    const double h0 = notch.height;
    const bool pill = style.get() == IslandStyle::pill;
    if (current == NotchState::live)
        return (!showLiveArtwork.get() && !showVisualizer.get()) ? 0 : besideNotch(notch, style.get());
    if (current != NotchState::peek)
        return 0;
    // A transient readout takes precedence over the ongoing activity.
    const auto shown = peek.get() ? peek.get() : ongoing.get();
    if (!shown)
        return 0;
    const auto &measured = measuredTrailing.get();
    // A width measured by the view is trusted only if it was taken for this very peek; otherwise
    // the width is estimated from its text.
    const double t = measured && measured->peek == *shown ? measured->width : trailingWidth(*shown);
    // For example, a volume readout in the notch style, notch height 32: max(32, 58 + 13) = 71
    // each side.
    return std::max(h0, std::min(t, readoutTextMaxWidth()) + readoutMargin()) + (pill ? 3 : 0);
}

double NotchViewModel::readoutMargin() const
{
    // A pill's margin scales with its height: height 24 gives 2 × round(4.8) = 10, while height 10
    // gives 2 × 3 = 6.
    return style.get() == IslandStyle::pill ? 2 * std::max(3.0, std::round(notchSize().height * 0.2)) : notchMargin;
}

double NotchViewModel::readoutTextMaxWidth(bool compact) const
{
    const bool pill = style.get() == IslandStyle::pill;
    // Half of the room left in the widest readout island after the notch, the swell and, for a
    // pill, the rim and 3 pt; readoutTextMaxWidth floors this less the margin at zero.
    const double side = (readoutIslandMaxWidth - notchSize().width - swellWidth - (pill ? rimWidth : 0)) / 2 - (pill ? 3 : 0);
    const double full = std::max(0.0, std::floor(side - readoutMargin()));
    // The bubble sits beside the capsule's end, so it has half that room.
    return compact ? std::floor(full / 2) : full;
}

double NotchViewModel::trailingWidth(const Peek &value) const
{
    switch (value.kind()) {
    case Peek::Kind::volume:
    case Peek::Kind::brightness:
        // Level readouts always take a fixed width, whatever their value.
        return levelTrailingWidth;
    case Peek::Kind::timer:
        // A timer is measured from its countdown text at the current wall time, so its width
        // follows the digits.
        return textWidth(QString::fromStdString(services_.countdown->text(appClock().wallNow())));
    case Peek::Kind::download:
        // A download without a fraction gets a fixed width; one with a fraction is measured from
        // its text below.
        if (!value.as<Peek::Download>()->fraction)
            return undeterminedDownloadWidth;
        break;
    default:
        break;
    }
    const auto text = value.text();
    // A readout without text takes no trailing width.
    return text ? textWidth(*text) : 0;
}

void NotchViewModel::setTrailingWidth(double width, const Peek &value)
{
    // The width is stored with the readout it belongs to, so sideWidth uses it only for that same
    // readout.
    measuredTrailing = MeasuredTrailing{value, width};
}

const kit::Font &NotchViewModel::readoutFont()
{
    // Built once and shared by every measurement of readout text.
    static const kit::Font font = kit::Font::system(13, kit::Weight::semibold).monospacedDigits();
    return font;
}

double NotchViewModel::textWidth(const QString &text)
{
    return kit::textWidth(text, readoutFont());
}

bool NotchViewModel::isSwollen() const
{
    return isHovering.get() && hoverSwell.get() && !isSwitchingSpace.get();
}

double NotchViewModel::swellHeight() const
{
    if (style.get() == IslandStyle::pill)
        return 0;
    // The notch style grows 5 pt when swollen and loses 4 pt while pressed and not open, so both
    // together add 1 pt.
    return (isSwollen() ? swellNotchHeight : 0) - (isPressed.get() && !isOpen.get() ? pressNotchHeight : 0);
}

double NotchViewModel::swellScale() const
{
    if (style.get() == IslandStyle::notch) {
        const double h0 = notchSize().height;
        // The scale is the swollen height over the notch height: height 32, swollen, gives 37 / 32
        // ≈ 1.16.
        return (h0 + swellHeight()) / h0;
    }
    if (!isSwollen())
        return 1.0;
    return isPressed.get() && !isOpen.get() ? 1.02 : 1.08;
}

bool NotchViewModel::isTuckedAway() const
{
    // While a style change is in progress the island counts as tucked away exactly when it is a
    // pill, whatever its position.
    if (isMorphing.get())
        return style.get() == IslandStyle::pill;
    // Only a pill below a notch hides, and only when it is closed, not hovered and not showing
    // off.
    return isBelowNotch.get() && state() == NotchState::closed && !isHovering.get() && !isShowingOff.get();
}

std::optional<Peek> NotchViewModel::bubble() const
{
    if (style.get() != IslandStyle::pill)
        return std::nullopt;
    // The bubble gives way to any readout, a dismissed activity, a space switch, the open island
    // and the event preview.
    if (peek.get() || isActivityDismissed.get() || isSwitchingSpace.get() || isOpen.get() ||
        state() == NotchState::eventPreview)
        return std::nullopt;
    const auto &activity = ongoing.get();
    if (activity && isNowPlayingLive())
        return activity;
    return std::nullopt;
}

double NotchViewModel::updatePageHeight() const
{
    const auto &updater = *services_.updater;
    const auto &record = updater.whatsNew().get();
    // Notes recorded for what is new take precedence over the updater's current notes.
    const auto &notes = record ? record->notes : updater.notes().get();
    const QString text = updateNotesParagraph(notes);
    // With no notes text the page keeps its base height.
    if (text.isEmpty())
        return updateBaseHeight;
    // Measured as the page's multi-line text draws the notes.
    return updateBaseHeight + updateNotesGap +
           kit::measureText(text, updateNotesFont(), updateNotesWidth, updateNotesMaxLines).height();
}

}  // namespace vesk
