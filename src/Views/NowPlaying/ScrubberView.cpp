/*
 * Draws the now-playing position row: the elapsed label, a seek bar and the remaining-time label.
 * All three are recomputed on a Timeline that ticks every 0.5 s while the row is visible and the
 * track plays. View state keyed "ScrubberView" holds the hover flag and an optional drag fraction.
 * While a drag is set, the labels and the bar follow it instead of the projected time, and on
 * release the track seeks to that fraction times the duration. Both labels take one cached width,
 * measured from the widest text they can show.
 */
#include "Views/NowPlaying/ScrubberView.h"

#include "Base/Observed.h"
#include "Views/Island/IslandHover.h"
#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Views/NowPlaying/MediaControls.h"
#include "Views/NowPlaying/SizedReader.h"
#include "Kit/ViewState.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vesk {

using namespace kit;

namespace {

// This is the floor for labelWidth, so short times still get a fixed column.
constexpr double minimumLabelWidth = 28;
constexpr double playingPeriod = 0.5;

// What the row keeps while shown: the pointer over the bar, and the dragged fraction.
struct ScrubberState {
    // Set only during a drag, to the pointer's fraction of the bar width (0 to 1). It is nullopt
    // otherwise.
    Observed<std::optional<double>> drag;
    Observed<bool> hovering{false};
};

// Holds the inputs for barElement: the width in points, the fill fraction, whether the bar is
// hovered or dragged, and whether it draws a knob.
struct Bar {
    double width = 0;
    double fraction = 0;
    bool active = false;
    bool glassKnob = false;
};

Element barElement(const Bar &b)
{
    Element bar = capsuleBar(b.width, ScrubberView::barHeight, b.fraction, b.active);
    if (b.glassKnob) {
        // The knob grows from 10×5 to 26×16 when active. When inactive it is hidden by zero
        // opacity rather than removed.
        const double kw = b.active ? 26 : 10;
        const double kh = b.active ? 16 : 5;
        // The knob's centre sits at the end of the fill. For example, width 200, fraction 0.25 and
        // active give end 50 and a leading offset of 50 − 13 = 37.
        const double end = std::clamp(b.fraction, 0.0, 1.0) * b.width;
        bar = bar.overlay(view(GlassKnob{}).frame(kw, kh).opacity(b.active ? 1 : 0).offset(end - kw / 2, 0),
                          Alignment::leading());
    }
    return bar;
}

}  // namespace

Element GlassKnob::body(const Env &) const
{
    return Fill(Capsule(), Color::white()).shadow(Color::black(0.3), 3, 0, 1);
}

const Font &ScrubberView::labelFont()
{
    static const Font font = Font::system(10, Weight::medium).monospacedDigits();
    return font;
}

QString ScrubberView::format(double seconds)
{
    // NaN, infinities and negative values become 0, which reads "0:00".
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // The value is capped at 1e15 before the cast so it fits in long long, and floor drops
    // fractions, so 59.9 reads 0:59.
    const auto s = static_cast<long long>(std::floor(std::min(seconds, 1e15)));
    // For example, 125 s reads 2:05 and 3725 s reads 1:02:05.
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

double ScrubberView::labelWidth(double shownElapsed, double duration)
{
    // The widest text is a minus sign plus the larger of the shown time and the duration. For a
    // 3:45 track that is "-3:45", and both labels use its width.
    const QString widest = QStringLiteral("-") + format(std::max(shownElapsed, duration));
    // Asked on every tick, and the answer only changes with the track: the last one is kept
    // rather than shaping the same text again (the labels are described on the main thread only).
    static QString measured;
    static double width = 0;
    // The width is the ceiling of the text's advance plus one point, and at least 28. It is
    // measured again only when the text differs, for example when moving from "-9:59" to "-10:00".
    if (widest != measured) {
        width = std::max(minimumLabelWidth, std::ceil(labelFont().advance(widest)) + 1);
        measured = widest;
    }
    return width;
}

QString ScrubberView::remainingText(double shownElapsed, double duration)
{
    // If the shown time passes the duration, the difference is negative; format turns it into
    // 0:00, so the label reads "-0:00".
    return duration > 0 ? QStringLiteral("-") + format(duration - shownElapsed) : QStringLiteral("--:--");
}

Element ScrubberView::body(const Env &env) const
{
    NotchViewModel *model = env[islandModel];
    const Track t = track;
    const bool knob = glassKnob;
    // The timeline ticks twice a second only while the row is visible and the track plays;
    // otherwise it uses the slower resting period.
    const double period = isVisible && t.isPlaying ? playingPeriod : restingTimelinePeriod;
    return withViewState<ScrubberState>("ScrubberView", [model, t, knob, period](const std::shared_ptr<ScrubberState> &state) {
        const std::optional<double> drag = state->drag.get();
        const bool hovering = state->hovering.get();
        const bool active = drag.has_value() || hovering;
        // Drag and hover handlers hold only this weak pointer, so they do nothing once the view
        // state is gone.
        const std::weak_ptr<ScrubberState> weak = state;
        return Timeline(period, [model, t, knob, drag, active, weak](double date) {
            const double duration = t.duration;
            // While dragging, the label and the bar follow the drag. A drag at 0.5 of a 240 s
            // track shows 2:00, and a zero duration gives fraction 0.
            const double shown = drag ? *drag * duration : t.elapsedAt(date);
            const double fraction = drag ? *drag : (duration > 0 ? t.elapsedAt(date) / duration : 0);
            const double width = labelWidth(shown, duration);
            const Color tint = Color::white(0.5);

            Element area = sizedReader([=](QSizeF size) {
                const double w = size.width();
                auto changed = [weak, model, duration, w](const DragValue &v) {
                    const auto s = weak.lock();
                    // Drags are ignored unless both the duration and the width are positive. This
                    // avoids dividing by zero, and the negated comparison also rejects NaN.
                    if (!s || !(duration > 0) || !(w > 0))
                        return;
                    if (model)
                        model->isInteracting = true;
                    // The pointer's share of the bar width is clamped, so a drag past either end
                    // pins there.
                    s->drag = std::clamp(v.location.x() / w, 0.0, 1.0);
                };
                auto ended = [weak, model, duration](const DragValue &) {
                    if (const auto s = weak.lock()) {
                        // The last position the drag showed, not the release point.
                        if (const std::optional<double> at = s->drag.peek(); at && model)
                            model->nowPlaying().seek(*at * duration);
                        // Clearing the drag returns the row to the projected time on the next
                        // redraw.
                        s->drag = std::nullopt;
                    }
                    // This runs even when the state is gone, so it always balances the
                    // isInteracting flag set during the drag.
                    if (model)
                        model->endInteraction();
                };
                // The rectangle content shape lets the whole frame, not only the capsule, take
                // drags.
                return barElement({w, fraction, active, knob}).contentShape(Rectangle()).onDrag(changed, ended, 0);
            });
            area = islandHover(area.frame(std::nullopt, barHeight).debugName(QStringLiteral("scrubber")), [weak](bool inside) {
                if (const auto s = weak.lock())
                    s->hovering = inside;
            });

            // Both labels share one width, so the bar keeps the same span as the digits change.
            // The row animates with Motion::small when active flips.
            return HStack({.alignment = Alignment::center(), .spacing = 8},
                          Text(format(shown), labelFont(), tint).frame(width, std::nullopt, Alignment::leading()),
                          area,
                          Text(remainingText(shown, duration), labelFont(), tint).frame(width, std::nullopt, Alignment::trailing()))
                .animation(Motion::small, active);
        });
    });
}

}  // namespace vesk
