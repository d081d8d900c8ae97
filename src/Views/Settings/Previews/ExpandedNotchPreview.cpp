/*
 * Draws the open island on the media player at the top of a miniature screen, along with shared
 * pieces used by other previews: the hover plate and the open island's outline and shadow. body
 * stacks a title row, a scrubber and the controls in a padded column. It lays that column over a
 * backing whose opaque black layer fades away to show a tinted gradient when fadesToGlass is set.
 * It then adds a fixed hairline highlight and the shadow beneath. Changes to the hover style and
 * to fadesToGlass are animated.
 */
#include "Views/Settings/Previews/ExpandedNotchPreview.h"

#include "Model/Motion.h"
#include "Views/Island/NotchShape.h"
#include "Views/Settings/Previews/Miniatures.h"

namespace vesk {

using namespace kit;

namespace previews {

Element hoverPlate(const QString &style, double side, double cornerRadius, double alpha)
{
    // "none" keeps the rounded-square shape and only drops its alpha to 0, so switching to or from
    // it fades instead of swapping shapes.
    const bool none = style == QLatin1String("none");
    const bool circle = style == QLatin1String("circle");
    // A circle is the rounded square with half-side circular corners, so one style morphs into the
    // other instead of jumping.
    const AnyShape shape =
        circle ? RoundedRectangle(side / 2, CornerStyle::circular) : RoundedRectangle(cornerRadius, CornerStyle::continuous);
    // Any style other than "circle" and "none" gets the rounded square with continuous corners.
    return Fill(shape, Color::white(none ? 0 : alpha)).frame(side, side).id(QStringLiteral("plate"));
}

// The content is framed 150s × 66s, then padded 5s on each side, so the clipped island is 160s
// wide. The backing sits inside the padding and is clipped with it.
Element openIsland(Element content, Element backing, double s)
{
    return content.frame(150 * s, 66 * s)
        .padding(Edges::horizontal(5 * s))
        .background(std::move(backing))
        .clipShape(NotchShape{5 * s, 13 * s});
}

// The shadow stays in the tree under its id and only its opacity changes, so hiding it fades it.
Element openIslandShadow(bool shown, double s)
{
    return Fill(NotchShape{5 * s, 13 * s}, Color::black())
        .shadow(Color::black(0.4), 6 * s, 0, 3 * s)
        .opacity(shown ? 1 : 0)
        .id(QStringLiteral("shadow"));
}

}  // namespace previews

Element ExpandedNotchPreview::body(const Env &) const
{
    const double s = previews::nonNegative(scale);
    // Shared by the bars in the title row; the tint setting changes only the bars.
    const Color bars = tinted ? MiniArtwork::accent : Color::white();

    Element titles = VStack({.alignment = Alignment::leading(), .spacing = 2.5 * s},
                            Fill(Capsule(), Color::white()).frame(44 * s, 3 * s),
                            Fill(Capsule(), Color::white(0.5)).frame(28 * s, 2.5 * s));
    // The Spacer pushes the bars, when shown, to the trailing edge of the row.
    Element titleRow = HStack({.alignment = Alignment::center(), .spacing = 5 * s}, view(MiniArtwork{15 * s}), titles,
                              Spacer(), If(showsVisualizer, view(MiniBars{bars, 7 * s}).id(QStringLiteral("bars"))));
    Element scrubber = ZStack({.alignment = Alignment::leading()}, Fill(Capsule(), Color::white(0.2)),
                              Fill(Capsule(), Color::white(0.7)).frame(46 * s, std::nullopt))
                           .frame(std::nullopt, 2 * s);
    // The plate uses a 4s corner radius and alpha 0.2 in the island, compared with 9 and 0.16 in
    // the larger hover style preview.
    Element play = Symbol(SymbolName("pause.fill"), 9 * s, Weight::regular, Color::white())
                       .frame(15 * s, 15 * s)
                       .background(previews::hoverPlate(hoverStyle, 15 * s, 4 * s, 0.2));
    // An unbounded maximum width lets the controls row fill the column. The three buttons stay
    // centred while the output symbol overlays the trailing edge.
    Element::Limits fullWidth;
    fullWidth.maxWidth = infinity;
    Element controls = HStack({.alignment = Alignment::center(), .spacing = 9 * s},
                              Symbol(SymbolName("backward.fill"), 6.5 * s, Weight::regular, Color::white()), play,
                              Symbol(SymbolName("forward.fill"), 6.5 * s, Weight::regular, Color::white()))
                           .frame(fullWidth)
                           .overlay(If(showsOutputButton,
                                       Symbol(SymbolName("airpodspro"), 7 * s, Weight::regular, Color::white(0.6)).id(QStringLiteral("output"))),
                                    Alignment::trailing());
    // The two Spacers split the free height evenly, keeping the scrubber midway between the title
    // row and the controls.
    Element column = VStack({.alignment = Alignment::center(), .spacing = 0}, titleRow, Spacer(), scrubber, Spacer(),
                            controls)
                         .padding(Edges{15 * s, 10 * s, 7 * s, 10 * s});

    // The gradient is opaque black down to 55% of the height, then goes clear at the bottom.
    const LinearGradient fade{{{Color::black(), 0}, {Color::black(), 0.55}, {Color::black(0), 1.0}},
                              UnitPoint::top(), UnitPoint::bottom()};
    // The layers are, bottom to top: a 16% white tint, the gradient and opaque black. With
    // fadesToGlass the black goes to opacity 0, which leaves the gradient over the tint.
    Element backing = ZStack({}, Fill(Color::white(0.16)), Fill(Rectangle(), fade),
                             Fill(Color::black()).opacity(fadesToGlass ? 0 : 1).id(QStringLiteral("black")));
    // The highlight line keeps its size at every scale: a hairline, not a part of the picture.
    Element highlight = Fill(Capsule(), Color::white(fadesToGlass ? 0.8 : 0))
                            .frame(150 * s - 26 * s, 0.8)
                            .padding(Edges::bottomOnly(0.5))
                            .id(QStringLiteral("highlight"));
    // The shadow is drawn only with hasShadow and without glass. The highlight goes on the bottom
    // edge, 26s narrower than the content.
    Element island = previews::openIsland(column, backing, s)
                         .overlay(highlight, Alignment::bottom())
                         .background(previews::openIslandShadow(hasShadow && !fadesToGlass, s))
                         .id(QStringLiteral("island"))
                         .animation(Motion::small, hoverStyle)
                         .animation(Motion::small, fadesToGlass);
    // The menu bar is 13s tall.
    return previews::screen(13 * s, island);
}

}  // namespace vesk
