/*
 * Draws the play button between dimmed skip buttons on black, with the hover plate for the style
 * behind it and a pointer resting on its corner. Sizes are fixed and larger than in the island
 * preview.
 */
#include "Views/Settings/Previews/HoverStylePreview.h"

#include "Views/Settings/Previews/ExpandedNotchPreview.h"

namespace vesk {

using namespace kit;

Element HoverStylePreview::body(const Env &) const
{
    Element pointer = Symbol(SymbolName("cursorarrow"), 11, Weight::regular, Color::white())
                          .shadow(Color::black(), 1)
                          .offset(5, 6)
                          .id(QStringLiteral("pointer"));
    // The plate is 34 square with radius 9 at 16% white. The pointer overlays the bottom-trailing
    // corner, pushed 5 right and 6 down.
    Element play = Symbol(SymbolName("pause.fill"), 19, Weight::regular, Color::white())
                       .frame(34, 34)
                       .background(previews::hoverPlate(style, 34, 9, 0.16))
                       .overlay(pointer, Alignment::bottomTrailing());
    return ZStack({}, Fill(Color::black()),
                  HStack({.alignment = Alignment::center(), .spacing = 14},
                         Symbol(SymbolName("backward.fill"), 13, Weight::regular, Color::white()).opacity(0.55), play,
                         Symbol(SymbolName("forward.fill"), 13, Weight::regular, Color::white()).opacity(0.55)));
}

}  // namespace vesk
