/*
 * Implements the miniature building blocks and the helpers that make any setting value drawable.
 * The wallpaper is a flat fill, the artwork a rounded square in the accent colour, and the bars
 * are five capsules whose heights are fixed fractions of one height. nonNegative and unit clamp
 * lengths and fractions before they reach frames and opacities.
 */
#include "Views/Settings/Previews/Miniatures.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using namespace kit;

Element MiniWallpaper::body(const Env &) const { return Fill(color); }

Element MiniArtwork::body(const Env &) const
{
    const double side = previews::nonNegative(size);
    // The corner radius is 24% of the side, so a 15 square rounds by 3.6.
    return Fill(RoundedRectangle(0.24 * side, CornerStyle::continuous), accent).frame(side, side);
}

Element MiniBars::body(const Env &) const
{
    const double h = previews::nonNegative(height);
    Elements bars;
    // Each bar is 0.16h wide with 0.14h spacing, so the row is 5 × 0.16 + 4 × 0.14 = 1.36h wide.
    for (double fraction : heights)
        bars.push_back(Fill(Capsule(), color).frame(0.16 * h, fraction * h));
    return HStack({.alignment = Alignment::center(), .spacing = 0.14 * h}, std::move(bars)).frame(std::nullopt, h);
}

namespace previews {

// NaN fails both tests and gives 0, as do the infinities and every value at or below 0.
double nonNegative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

double unit(double v)
{
    // This check is needed because std::clamp would pass NaN through, as every comparison with NaN
    // is false.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, 0.0, 1.0);
}

Element menuBar(double height) { return Fill(Color::white(0.22)).frame(std::nullopt, height); }

Element screen(double barHeight, Element island)
{
    return ZStack({.alignment = Alignment::top()}, view(MiniWallpaper{}), menuBar(barHeight), std::move(island));
}

}  // namespace previews

}  // namespace vesk
