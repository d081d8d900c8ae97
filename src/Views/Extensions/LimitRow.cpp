/*
 * Draws one usage limit: a title and a detail text above a capsule bar whose fill width and colour
 * both come from the used share.
 */
#include "Views/Extensions/LimitRow.h"

#include "Kit/Palette.h"
#include "Model/Motion.h"
#include "Services/Extensions/ClaudeCodeFormat.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using namespace kit;

double LimitRow::fraction(const std::optional<ClaudeCodeExtension::Limit> &limit)
{
    // A missing limit and a NaN percent both count as nothing used.
    if (!limit || std::isnan(limit->usedPercent))
        return 0.0;
    // Clamped, so 130 % gives 1 and -5 % gives 0.
    return std::clamp(limit->usedPercent / 100.0, 0.0, 1.0);
}

Color LimitRow::tint(double fraction)
{
    // Tested from the top down: 0.95 gives red, 0.75 gives orange, 0.5 gives the extension's own
    // orange.
    if (fraction >= 0.9)
        return palette::red;
    if (fraction >= 0.7)
        return palette::orange;
    return Color::fromQColor(ClaudeCodeExtension::orange());
}

QString LimitRow::detail(const std::optional<ClaudeCodeExtension::Limit> &limit, double now)
{
    if (!limit)
        return QStringLiteral("\u2013");
    // The percent goes through wholeSaturated before the cast; 42 % becomes "42% · " followed by
    // claude_code::until's text for the reset time.
    return QString::asprintf("%lld", (long long)claude_code::wholeSaturated(limit->usedPercent))
        + QStringLiteral("% \u00B7 ") + claude_code::until(limit->resetsAt, now);
}

Element LimitRow::body(const Env &) const
{
    const double share = fraction(limit);
    const Color fill = tint(share);
    Element header = HStack(StackOptions{Alignment::center(), 8}, Text(title, Font::system(11.5, Weight::semibold)), Spacer(),
                            Text(detail(limit, now), Font::system(10.5, Weight::semibold).monospacedDigits(),
                                 Color::white(0.55)));
    // The reader supplies the bar's width, so the fill is share × width; at share 0 the fill has
    // no width and only the track shows.
    Element bar = GeometryReader([share, fill](QSizeF size) {
                      return ZStack(StackOptions{Alignment::leading(), 0}, Fill(Capsule(), Color::white(0.15)),
                                    Fill(Capsule(), fill).frame(size.width() * share, std::nullopt));
                  })
                      .frame(std::nullopt, 5)
                      .animation(Motion::value, share);
    return VStack(StackOptions{Alignment::leading(), 4}, header, bar);
}

}  // namespace vesk
