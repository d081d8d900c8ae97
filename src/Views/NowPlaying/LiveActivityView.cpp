/*
 * Builds the closed island's now-playing view. metrics derives the row's sizes from PeekView's
 * metrics, so the artwork and bars use the same squares as the readouts beside the notch. body
 * stacks a first row (artwork, spacer, visualiser, both scaled by the model's swell) over a title
 * row that exists only with a track. rowText joins title and artist with a unit separator, and
 * displayText turns it into a spaced middle dot only when the label draws it. SwitchingText
 * therefore carries the joined text.
 */
#include "Views/NowPlaying/LiveActivityView.h"

#include "Views/Island/IslandLayer.h"
#include "Views/Island/NotchView.h"
#include "Views/Island/PeekView.h"
#include "Model/NotchViewModel.h"
#include "Views/NowPlaying/ArtworkView.h"
#include "Views/NowPlaying/AudioBars.h"
#include "Views/NowPlaying/MediaBadges.h"
#include "Views/NowPlaying/MediaControls.h"
#include "Model/Defaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

using namespace kit;

LiveActivityView::Metrics LiveActivityView::metrics(double notchHeight, bool pill, bool showsRim)
{
    // The readouts beside the notch use the same squares.
    const PeekView::Metrics peek = PeekView::metrics(notchHeight, pill, showsRim);
    Metrics m;
    // The row is the notch's height plus the peek rim.
    m.rowHeight = notchHeight + peek.rim;
    // Only the capsule style is inset; the notch style uses 0.
    m.inset = pill ? peek.e : 0;
    m.content = peek.slot;
    // With an inset of 4 the capsule padding is 7; the notch style always uses 6.5.
    m.padding = pill ? m.inset + 3 : 6.5;
    return m;
}

QString LiveActivityView::rowText(const std::string &title, const std::string &artist)
{
    QString text = QString::fromStdString(title);
    // An empty artist adds no separator, so a lone title shows no trailing dot.
    if (!artist.empty())
        text += QChar(0x1F) + QString::fromStdString(artist);
    return text;
}

QString LiveActivityView::displayText(const QString &rowText)
{
    QString out = rowText;
    // Every separator is replaced, including one that sits inside the title itself.
    out.replace(QChar(0x1F), QStringLiteral("  \u00B7  "));
    return oneLine(out);
}

Element LiveActivityView::body(const Env &) const
{
    // Dereferenced without a check: body requires a non-null model.
    NotchViewModel &m = *model;
    NowPlayingService &service = m.nowPlaying();
    const bool showArtwork = m.showLiveArtwork.get();
    const bool showVisualizer = m.showVisualizer.get();
    const bool tint = viewSetting(settings::tintVisualizer);
    const bool pill = m.style.get() == IslandStyle::pill;
    const Size notch = m.notchSize();
    const Metrics metric = metrics(notch.height, pill, m.showsRim.get());
    const double s = metric.content;
    const double swell = m.swellScale();
    const std::optional<Track> track = service.track.get();
    const bool muted = m.isMuted.get();

    Element artwork;
    if (showArtwork)
        artwork = view(ArtworkView{&m, s, std::min(0.28 * s, 5.0), 0.3}).scaleEffect(swell, UnitPoint::leading());
    Element visualizer;
    if (showVisualizer)
        visualizer = view(AudioBars{tint ? Color::fromQColor(service.accent.get()) : Color::white(),
                                    track && track->isPlaying, barCount, muted})
                         .frame(barsWidth, std::min(s, barsMaxHeight))
                         .frame(s, s)
                         .overlay(view(MutedBadge{muted, 0.62 * s}));
    // The visualiser scales about its right-centre point (1, 0.5) so it grows inward from the
    // right end. Padding and row height both grow with the swell.
    Element firstRow = HStack({.spacing = 0}, artwork, Spacer(),
                              HStack({.spacing = 0}, visualizer).scaleEffect(swell, UnitPoint{1, 0.5}))
                           .padding(Edges::horizontal(swell * metric.padding))
                           .frame(std::nullopt, metric.rowHeight + m.swellHeight());

    Element secondRow;
    // With no track, secondRow stays an empty element.
    if (track) {
        // The title scrolls only while the island previews the track.
        const bool previewing = m.state() == NotchState::trackPreview;
        auto label = [previewing](const QString &text) {
            const QString shown = displayText(text);
            // The marquee is capped at ceil(width) + 2, so a short line stays centred beside the
            // note instead of stretching.
            const double width = textWidth(shown, Font::system(13, Weight::semibold));
            return HStack({.alignment = Alignment::center(), .spacing = 6.5},
                          Symbol(SymbolName("music.note"), 12, Weight::semibold, Color::white(0.33)),
                          marqueeText(shown, 13, Weight::semibold, Color::white(0.67), previewing)
                              .frame(Element::Limits{.maxWidth = std::ceil(width) + 2}));
        };
        // Either counter moving changes the version; for example, title 3 and artist 7 give 3007.
        const long long version = rowVersion(service.titleVersion.get(), service.artistVersion.get());
        Element row = view(SwitchingText{rowText(track->title, track->artist), version, Alignment::center(), label})
                          .padding(Edges::horizontal(18))
                          .frame(Element::Limits{.maxWidth = std::numeric_limits<double>::infinity()})
                          .frame(std::nullopt, titleRowHeight);
        // Whether the row shows is passed to islandLayer as showsTitle.
        secondRow = islandLayer(row, showsTitle, 0);
    }
    return VStack({.alignment = Alignment::center(), .spacing = 0}, firstRow, secondRow);
}

}  // namespace vesk
