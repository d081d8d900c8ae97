/*
 * Builds the size-slider preview pill from an optional adjustment. valueOf turns the adjustment
 * into a finite amount, and symbol and text turn that amount into an arrow name and a signed
 * whole-point label. body lays these into a capsule that fades and scales in and out with the
 * adjustment's presence, and it animates the number as it changes.
 */
#include "Views/Island/SizePreviewLabel.h"

#include "Model/Motion.h"
#include "Views/Island/IslandLayer.h"
#include "Views/Island/NotchView.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk {

using namespace kit;

long long SizePreviewLabel::wholePoints(double value)
{
    // NaN and both infinities give 0 rather than reaching the cast, where converting them would be
    // undefined.
    if (!std::isfinite(value))
        return 0;
    // The largest doubles that convert to a 64-bit integer without overflow.
    constexpr double lowest = -9223372036854775808.0;
    // Clamping first keeps the cast in range: 1e19 becomes this value, while 3.7 and -3.7 truncate
    // toward zero to 3 and -3.
    constexpr double highest = 9223372036854774784.0;
    return static_cast<long long>(std::clamp(value, lowest, highest));
}

namespace {
double valueOf(const std::optional<NotchViewModel::SizeAdjustment> &adjustment)
{
    // A value that is present but not finite also reads as 0.
    return adjustment && std::isfinite(adjustment->value) ? adjustment->value : 0;
}
}  // namespace

QString SizePreviewLabel::symbol(const std::optional<NotchViewModel::SizeAdjustment> &adjustment)
{
    const bool height = adjustment && adjustment->axis == NotchViewModel::SizeAdjustment::Axis::height;
    return height ? SymbolName("arrow.up.and.down") : SymbolName("arrow.left.and.right");
}

QString SizePreviewLabel::text(const std::optional<NotchViewModel::SizeAdjustment> &adjustment)
{
    const double v = valueOf(adjustment);
    // Only non-negative values get an explicit "+"; a negative value carries the minus from %lld.
    // So 4.6 gives "+4 pt" and -3.2 gives "-3 pt".
    return (v >= 0 ? QStringLiteral("+") : QString()) + QString::asprintf("%lld", wholePoints(v)) + QStringLiteral(" pt");
}

Element SizePreviewLabel::body(const Env &) const
{
    // Nearly every island never shows the label: until it first does, it is not built (its text
    // would be shaped at every start).
    return MountedOnceWanted(adjustment.has_value(), [adjustment = adjustment] {
        const bool shown = adjustment.has_value();
        const double v = valueOf(adjustment);
        return HStack({.alignment = Alignment::center(), .spacing = 6}, Symbol(symbol(adjustment), 10, Weight::bold),
                      Text(text(adjustment), Font::system(12, Weight::semibold).monospacedDigits())
                          .contentTransition(ContentTransition::numericText))
            .foreground(Color::white())
            .padding(Edges::horizontal(10))
            .frame(std::nullopt, height)
            .background(Fill(Capsule(), NotchViewMetrics::sizePreviewTint))
            .fixedSize()
            .opacity(shown ? 1 : 0)
            .scaleEffect(shown ? 1 : 0.8, UnitPoint::top())
            .allowsHitTesting(false)
            .animation(Motion::small, v)
            .animation(Motion::small, shown);
    });
}

}  // namespace vesk
