#pragma once

#include "Kit/Font.h"
#include "Model/Peek.h"

#include <QString>

// The island's sizes that both the model, which adds them up, and the views, which draw them,
// need. A size only one file uses stays in that file.
namespace vesk::IslandMetrics {

// Every island window is a fixed area this large, in points, at the top centre of its display.
inline constexpr double panelWidth = 760;
inline constexpr double panelHeight = 300;

// A display without a notch shows the island as a notch this wide, as tall as its top bar but
// never less than `plainNotchMinimumHeight`: a laptop's notch is 32 points high, and the closed
// island's symbols, texts and artwork are sized from its height, so below that they would shrink
// (a 24-point bar leaves a readout's symbol a few pixels of ink). Most Linux desktops have no top
// bar at all, or one at the bottom.
inline constexpr double plainNotchWidth = 190;
inline constexpr double plainNotchMinimumHeight = 32;
// The floating capsule below a notch; on a display without one it keeps these proportions and is
// at least this tall (taller where a tall top bar leaves more room).
inline constexpr double capsuleWidth = 124;
inline constexpr double capsuleHeight = 30;
// How much shorter than the top bar the capsule on a display without a notch is.
inline constexpr double capsuleTopBarInset = 6;

// The event preview's caption hangs this far below the notch.
inline constexpr double eventCaptionHeight = 41.5;
inline constexpr double eventCaptionPadding = 18;

// The pill's rim: the island grows by its width, and the view strokes the rim that wide.
inline constexpr double rimWidth = 3;

// The open media page's header row: the island grows by it when the header has a row of its own,
// and the page moves up by it when the header sits beside the notch.
inline constexpr double openHeaderRow = 14.5;

// The width the tour's and the update's content is laid out for; below it the content shrinks
// with the island.
inline constexpr double onboardingDesignWidth = 460;
inline constexpr double updateDesignWidth = 400;

}  // namespace vesk::IslandMetrics

namespace vesk {

// The event preview's caption: the event's title over "Starts at <time>". The model measures it
// to size the island and the view draws it, from the same texts and fonts.
struct EventCaption {
    QString title;
    QString starts;

    static EventCaption of(const Peek::Event &event);
    static const kit::Font &titleFont();
    static const kit::Font &startsFont();
    // The wider of the two lines, without the padding.
    double textWidth() const;
};

}  // namespace vesk
