/*
 * Builds the open island's media page. body reads the track once; with none it returns a
 * placeholder. Otherwise it stacks the header (artwork button, titles, and an optional visualiser
 * in the top-right corner), the scrubber, the transport row with the extra and output buttons on
 * its ends, and a volume row. Each title line goes through SwitchingText keyed by the service's
 * title or artist version counter, so a new version blurs in a new line while a new text under the
 * same version is edited in place.
 */
#include "Views/NowPlaying/MediaPlayerView.h"

#include "Views/Island/IslandHover.h"
#include "Views/Island/IslandLayer.h"
#include "Views/Island/NotchView.h"
#include "Views/Island/PeekView.h"
#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Services/NowPlaying/MediaCommand.h"
#include "Views/NowPlaying/ArtworkView.h"
#include "Views/NowPlaying/AudioBars.h"
#include "Views/NowPlaying/MediaBadges.h"
#include "Views/NowPlaying/MediaControls.h"
#include "Model/Defaults.h"
#include "Model/IslandMetrics.h"

#include <limits>

namespace vesk {

using namespace kit;

double MediaPlayerView::topPadding(bool pill, double notchHeight, bool besideNotch)
{
    if (pill)
        return 16;
    // The notch style leaves the notch's height free, less IslandMetrics::openHeaderRow when the
    // header sits beside the notch.
    return notchHeight - (besideNotch ? IslandMetrics::openHeaderRow : 0);
}

QString MediaPlayerView::secondLine(const std::string &artist, const std::string &album)
{
    // The album shows only when the artist is empty; if both are empty, the line is empty.
    return QString::fromStdString(artist.empty() ? album : artist);
}

Element MediaPlayerView::body(const Env &) const
{
    NotchViewModel &m = *model;
    NowPlayingService &service = m.nowPlaying();
    const std::optional<Track> track = service.track.get();
    if (!track) {
        // The placeholder fills all offered space through maxFrame.
        return VStack({.alignment = Alignment::center(), .spacing = 8},
                      Symbol(SymbolName("music.note"), 26, Weight::medium, Color::white(0.4)),
                      Text(QStringLiteral("Nothing Playing"), Font::system(13, Weight::medium), Color::white(0.4)))
            .maxFrame();
    }

    const bool showVisualizer = m.showVisualizer.get();
    const bool tint = viewSetting(settings::tintVisualizer);
    const bool dimWhenPaused = viewSetting(settings::dimArtworkWhenPaused);
    const bool pill = m.style.get() == IslandStyle::pill;
    const double top = topPadding(pill, m.notchSize().height, m.mediaHeaderBesideNotch());
    const bool playing = track->isPlaying;
    const bool muted = m.isMuted.get();
    // Dimming needs both a paused track and the dimArtworkWhenPaused setting.
    const bool dimmed = !playing && dimWhenPaused;
    const double inf = std::numeric_limits<double>::infinity();

    NowPlayingService *player = &service;
    // Clicking the artwork calls openSourceApp. While dimmed it shrinks to 0.86 and fades to 0.7,
    // animated whenever playing changes.
    Element artwork = clickableCursor(Button(view(ArtworkView{&m, artworkSize, 10, 0}), [player] { player->openSourceApp(); }),
                                      true)
                          .tooltip(QStringLiteral("Open player"))
                          .scaleEffect(dimmed ? pausedArtworkScale : 1, UnitPoint::center())
                          .opacity(dimmed ? pausedArtworkOpacity : 1)
                          .animation(Motion::open, playing);

    // isActive is none, so the title may scroll only while the island is open.
    auto title = [](const QString &text) { return marqueeText(text, 14, Weight::semibold, Color::white(), std::nullopt); };
    auto subtitle = [](const QString &text) {
        // The subtitle never scrolls; fixedSize keeps its natural width, and the clipped column
        // below cuts what overflows.
        return Text(oneLine(text), Font::system(13), Color::white(0.5)).fixedSize(true, true);
    };
    // The column takes the header's remaining width, leading-aligned, and clips anything wider.
    Element titles = VStack({.alignment = Alignment::leading(), .spacing = 0},
                            view(SwitchingText{QString::fromStdString(track->title), service.titleVersion.get(),
                                               Alignment::leading(), title}),
                            view(SwitchingText{secondLine(track->artist, track->album), service.artistVersion.get(),
                                               Alignment::leading(), subtitle}))
                         .offset(0, -0.5)
                         .frame(Element::Limits{.maxWidth = inf, .alignment = Alignment::leading()})
                         .clipped()
                         .padding(Edges{0, 0, 0, 47});

    Element visualizer;
    if (showVisualizer)
        visualizer = view(AudioBars{tint ? Color::fromQColor(service.accent.get()) : Color::white(), playing, 6, muted})
                         .frame(22, 16)
                         .overlay(view(MutedBadge{muted, 11}))
                         .opacity(playing ? 1 : 0.5)
                         .padding(Edges{20, 0, 0, 2.5});

    // Bottom alignment sets the titles on the artwork's lower edge. The row is fixed at
    // artworkSize (55) high, and the visualiser sits in its top-trailing corner.
    Element header = HStack({.alignment = Alignment::bottom(), .spacing = 17.5}, artwork, titles)
                         .frame(std::nullopt, artworkSize)
                         .padding(Edges{0, -4, 0, 0})
                         .overlay(visualizer, Alignment::topTrailing())
                         .padding(Edges{top, 0, 0, 0});

    // Previous, play/pause and next, each 48 across. Only the two skip buttons bounce and get skip
    // glyphs, and the middle one is padded 18 on each side.
    Element controls =
        HStack({.spacing = 0},
               controlButton(QStringLiteral("backward.fill"), 18, 1, 48, true, SkipGlyph::Direction::backward,
                             [player] { player->send(MediaCommand::previousTrack); }),
               controlButton(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 30.5, 1, 48, false,
                             std::nullopt, [player] { player->togglePlayPause(); })
                   .padding(Edges::horizontal(18)),
               controlButton(QStringLiteral("forward.fill"), 18, 1, 48, true, SkipGlyph::Direction::forward,
                             [player] { player->send(MediaCommand::nextTrack); }))
            .frame(Element::Limits{.maxWidth = inf})
            .frame(std::nullopt, 48);
    // The output and extra buttons are overlays, so they never shift the centred transport row;
    // each is nudged 4.5 towards its outer end.
    if (m.showOutputButton.get())
        controls = controls.overlay(outputButton(m).offset(4.5, 0), Alignment::trailing());
    controls = controls.overlay(extraButton(m).offset(-4.5, 0), Alignment::leading()).padding(Edges{9, 0, 0, 0});

    // The volume row shows only when both showsVolume and the output button are on. When hidden,
    // its height and top padding are 0, so it takes no room.
    const bool volumeShown = m.showsVolume.get() && m.showOutputButton.get();
    Element volume = islandLayer(volumeSlider(m).frame(std::nullopt, volumeShown ? 28 : 0).padding(Edges{volumeShown ? 6.0 : 0, 0, 0, 0}),
                                 volumeShown, 0);

    // The scrubber counts as visible only while the island is open. The page is padded 22.5 on
    // each side and pinned to the top.
    return VStack({.alignment = Alignment::center(), .spacing = 0}, header, scrubber(m, m.isOpen.get()).padding(Edges{12.5, 0, 0, 0}),
                  controls, volume)
        .padding(Edges::horizontal(22.5))
        .frame(Element::Limits{.maxHeight = inf, .alignment = Alignment::top()});
}

}  // namespace vesk
