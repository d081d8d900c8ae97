/*
 * Small factories that wrap the media views' child structs into elements. Also holds the capsule
 * level bar and the empty space the scrubber keeps when there is no track. extraButton,
 * outputButton and volumeSlider build their views with no arguments.
 */
#include "Views/NowPlaying/MediaControls.h"

#include "Views/Island/PeekView.h"
#include "Views/NowPlaying/ExtraButton.h"
#include "Views/NowPlaying/OutputPicker.h"
#include "Views/NowPlaying/VolumeSlider.h"
#include "Model/NotchViewModel.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Views/NowPlaying/MarqueeText.h"
#include "Views/NowPlaying/ScrubberView.h"

#include <algorithm>

namespace vesk {

using namespace kit;

Element marqueeText(const QString &text, double size, Weight weight, Color color, std::optional<bool> isActive)
{
    return view(MarqueeText{text, size, weight, color, isActive});
}

Element controlButton(const QString &symbol, double size, double opacity, double diameter, bool bounces,
                      std::optional<SkipGlyph::Direction> skip, std::function<void()> action)
{
    return view(ControlButton{symbol, size, opacity, diameter, bounces, skip, std::move(action)});
}

Element capsuleBar(double width, double height, double fraction, bool active)
{
    // fraction is clamped to 0...1 before scaling the fill, so width 200 with fraction 1.3 fills
    // exactly 200. The bar is 9 high when active and 5 otherwise, centred in the area.
    return ZStack({.alignment = Alignment::leading()}, Fill(Capsule(), Color::white(0.16)),
                  Fill(Capsule(), Color::white(active ? 1 : 0.55)).frame(std::clamp(fraction, 0.0, 1.0) * width, std::nullopt))
        .clipShape(Capsule())
        .frame(std::nullopt, active ? 9 : 5)
        .frame(width, height);
}

namespace {
Element reserved(std::optional<double> width, std::optional<double> height)
{
    // Transparent and ignores the pointer: it only holds layout space.
    return Fill(Color::clear()).frame(width, height).allowsHitTesting(false);
}
}  // namespace

Element scrubber(NotchViewModel &model, bool isVisible, bool glassKnob)
{
    const std::optional<Track> track = model.nowPlaying().track.get();
    // Without a track the bar's height is still reserved, so the rows below keep their place.
    if (!track)
        return reserved(std::nullopt, ScrubberView::barHeight);
    return view(ScrubberView{*track, glassKnob, isVisible});
}
Element extraButton(NotchViewModel &) { return view(ExtraButton{}); }
Element outputButton(NotchViewModel &) { return view(OutputPicker{}); }
Element volumeSlider(NotchViewModel &) { return view(VolumeSlider{}); }

}  // namespace vesk
