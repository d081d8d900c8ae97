/*
 * Draws the closed island preview on a miniature screen. body clamps the scale, takes the slot
 * width for the content's case, builds the two side slots with sideSlots and sets them on either
 * side of a clear 78s gap that stands for the notch. It then frames the island, fills it black,
 * clips it to the notch outline and places it on the screen. Hovering widens and deepens the
 * island. Content equality compares only the fields of the active case, so the animation keyed on
 * content sees no change when a field of another case changes.
 */
#include "Views/Settings/Previews/ClosedNotchPreview.h"

#include "Model/Motion.h"
#include "Views/Island/NotchShape.h"
#include "Views/Settings/Previews/Miniatures.h"

namespace vesk {

using namespace kit;
using Case = ClosedNotchPreview::Content::Case;

// Fields of an inactive case are ignored: two bare contents with different leftover text still
// compare equal.
bool operator==(const ClosedNotchPreview::Content &a, const ClosedNotchPreview::Content &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Case::nowPlaying:
        return a.artwork == b.artwork && a.visualizer == b.visualizer && a.tinted == b.tinted;
    case Case::readout:
        return a.symbol == b.symbol && a.tint == b.tint && a.text == b.text;
    case Case::bare:
    case Case::volume:
        return true;
    }
    // Reached only for a kind outside the listed enumerators.
    return true;
}

// The widths are unscaled; body multiplies them by the scale. A readout at scale 2 gets two slots
// 80 wide.
double ClosedNotchPreview::slotWidth(Case kind)
{
    switch (kind) {
    case Case::nowPlaying:
        return 15;
    case Case::readout:
    case Case::volume:
        return 40;
    case Case::bare:
        // A bare island has zero-width slots, so it shrinks to the notch gap plus its side
        // padding.
        return 0;
    }
    return 0;
}

namespace {

// The readout's symbol at the slot's left edge.
Element symbolIcon(const QString &name, Color tint, double s)
{
    return Symbol(name, 7 * s, Weight::semibold, tint).padding(Edges::leadingOnly(3 * s));
}

// The two slots beside the notch, each framed w x 15s.
std::pair<Element, Element> sideSlots(const ClosedNotchPreview::Content &content, double s, double w)
{
    // Every slot has the same height, 15s, whatever the case, so switching content changes only
    // the width.
    const auto slot = [&](Element e, Alignment a = Alignment::center()) { return e.frame(w, 15 * s, a); };
    switch (content.kind) {
    case Case::nowPlaying:
        // The artwork and the bars stay in the tree at opacity 0 when they are off, under stable
        // ids, so toggling them fades them instead of inserting or removing them.
        return {slot(view(MiniArtwork{9 * s}).opacity(content.artwork ? 1 : 0).id(QStringLiteral("artwork"))),
                slot(view(MiniBars{content.tinted ? MiniArtwork::accent : Color::white(), 7 * s})
                         .opacity(content.visualizer ? 1 : 0)
                         .id(QStringLiteral("bars")))};
    case Case::readout:
        return {slot(symbolIcon(content.symbol, content.tint, s), Alignment::leading()),
                slot(Text(content.text, Font::system(6.5 * s, Weight::semibold).monospacedDigits(), content.tint)
                         .padding(Edges::trailingOnly(3 * s)),
                     Alignment::trailing())};
    case Case::volume: {
        // The level is a fixed sample: 15 of 26.
        Element level = ZStack({.alignment = Alignment::leading()}, Fill(Capsule(), Color::white(0.25)),
                               Fill(Capsule(), Color::white()).frame(15 * s, std::nullopt))
                            .frame(26 * s, 2.5 * s)
                            .id(QStringLiteral("level"));
        return {slot(symbolIcon(SymbolName("speaker.wave.2.fill"), Color::white(), s), Alignment::leading()),
                slot(level)};
    }
    case Case::bare:
        // Bare falls through to two empty slots, which are 0 wide because slotWidth gives 0.
        break;
    }
    return {slot(Element()), slot(Element())};
}

}  // namespace

Element ClosedNotchPreview::body(const Env &) const
{
    const double s = previews::nonNegative(scale);
    const double w = slotWidth(content.kind) * s;
    // Hovering adds g to the width and g/2 to the height. At scale 1 that is 5 and 2.5.
    const double g = isHovered ? 5 * s : 0;
    auto [leading, trailing] = sideSlots(content, s, w);

    Element row = HStack({.alignment = Alignment::center(), .spacing = 0}, leading,
                         Fill(Color::clear()).frame(78 * s, 15 * s), trailing);
    // Width is the notch gap, the 3s padding on each side, both slots and the hover growth. A
    // hovered readout at s = 1 is 78 + 6 + 80 + 5 = 169 wide and 17.5 tall, top-aligned so it
    // grows downward.
    Element island = row.padding(Edges::horizontal(3 * s))
                         .frame(78 * s + 6 * s + 2 * w + g, 15 * s + g / 2, Alignment::top())
                         .background(Fill(Color::black()))
                         .clipShape(NotchShape{3 * s, (isHovered ? 7 : 5) * s})
                         .id(QStringLiteral("island"))
                         .animation(Motion::swell, isHovered)
                         .animation(Motion::open, content);
    // The menu bar is as tall as the closed island, 15s.
    return previews::screen(15 * s, island);
}

}  // namespace vesk
