/*
 * Draws the island at the top of a miniature display for one display style, at fixed sizes. body
 * asks notchWidth first; a width picks the notch form. Otherwise the style string picks the pill
 * with its timer bubble, the island below the notch housing, or no island. All three forms share
 * the activity row of artwork and accent bars.
 */
#include "Views/Settings/Previews/ExternalDisplayPreview.h"

#include "Kit/Palette.h"
#include "Model/IslandMetrics.h"
#include "Views/Island/NotchShape.h"
#include "Views/Settings/Previews/ExpandedNotchPreview.h"
#include "Views/Settings/Previews/Miniatures.h"

namespace vesk {

using namespace kit;

// "notch" and "inNotch" differ only in width. The notch form adds 8 to the value returned here.
std::optional<double> ExternalDisplayPreview::notchWidth(const QString &style)
{
    if (style == QLatin1String("notch"))
        return 104;
    if (style == QLatin1String("inNotch"))
        return 124;
    // For every other style, body goes on to compare the string against "pill" and "belowNotch".
    return std::nullopt;
}

namespace {

// The artwork, a flexible space and the bars in the accent colour.
Element activity(double artwork, double bars)
{
    return HStack({.alignment = Alignment::center(), .spacing = 0}, view(MiniArtwork{artwork}), Spacer(),
                  view(MiniBars{MiniArtwork::accent, bars}));
}

// The content is framed at width, then padded 4 on each side outside its id. "notch" therefore
// draws 112 wide and "inNotch" 132 wide, both 19 tall.
Element notchForm(double width)
{
    return activity(11, 9)
        .padding(Edges::horizontal(5))
        .frame(width, 19)
        .id(QStringLiteral("notch"))
        .padding(Edges::horizontal(4))
        .background(Fill(Color::black()))
        .clipShape(NotchShape{4, 7});
}

// The capsule in the proportions of the real one (74 x 30 / 124 is 17.9).
constexpr double pillWidth = 74;
constexpr double pillHeight = 18;
// This check fails the build only when 18 exceeds the height scaled from IslandMetrics' capsule by
// half a point or more.
static_assert(pillHeight - pillWidth * IslandMetrics::capsuleHeight / IslandMetrics::capsuleWidth < 0.5);

Element pill()
{
    Element capsule = activity(9, 8).padding(Edges::horizontal(4)).frame(pillWidth, pillHeight).background(Fill(Capsule(), Color::black())).id(QStringLiteral("pill"));
    // The bubble is a fixed sample timer reading "1m" in orange, as tall as the capsule.
    Element bubble = HStack({.alignment = Alignment::center(), .spacing = 2},
                            Symbol(SymbolName("timer"), 6, Weight::bold, palette::orange),
                            Text(QStringLiteral("1m"), Font::system(6, Weight::bold), palette::orange))
                         .padding(Edges::horizontal(4))
                         .frame(std::nullopt, pillHeight)
                         .background(Fill(Capsule(), Color::black()))
                         .id(QStringLiteral("bubble"));
    // The 2.5 top padding keeps the pill off the screen's top edge.
    return HStack({.alignment = Alignment::center(), .spacing = 4}, capsule, bubble).padding(Edges::topOnly(2.5));
}

// An empty black housing 84 wide stands for the hardware notch. The island is a 96-wide capsule 4
// below it.
Element belowNotch()
{
    return VStack({.alignment = Alignment::center(), .spacing = 4},
                  Fill(Color::black()).frame(84, 19).clipShape(NotchShape{4, 7}).id(QStringLiteral("housing")),
                  activity(11, 9).padding(Edges::horizontal(5)).frame(96, 19).background(Fill(Capsule(), Color::black())).id(QStringLiteral("pill")));
}

}  // namespace

Element ExternalDisplayPreview::body(const Env &) const
{
    // Stays empty for any unmatched style, so the screen shows only the wallpaper and menu bar.
    Element island;
    if (auto width = notchWidth(style))
        island = notchForm(*width);
    else if (style == QLatin1String("pill"))
        island = pill();
    else if (style == QLatin1String("belowNotch"))
        island = belowNotch();
    return previews::screen(19, island);
}

}  // namespace vesk
