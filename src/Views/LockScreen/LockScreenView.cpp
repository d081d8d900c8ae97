/*
 * Builds the lock screen's now-playing card. card lays out the artwork, titles, optional audio
 * bars, scrubber and transport buttons for the current track over a glass background, and body
 * scales, blurs and fades the whole card with isCardShown. The card reports its frame inside the
 * card window, and its shown state, through the model's lockCardChanged callback. A shared state
 * record lets both a size change and a shown change hand over the last measured frame.
 */
#include "Views/LockScreen/LockScreenView.h"

#include "Model/Defaults.h"
#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Platform/UserDefaults.h"
#include "Services/NowPlaying/MediaCommand.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/IslandLayer.h"
#include "Views/Island/NotchView.h"
#include "Views/NowPlaying/ArtworkView.h"
#include "Views/NowPlaying/AudioBars.h"
#include "Views/NowPlaying/MediaBadges.h"
#include "Views/NowPlaying/MediaControls.h"
#include "Views/NowPlaying/MediaPlayerView.h"

#include <limits>

namespace vesk {

using namespace kit;

namespace {
// What stands in for the heads-up-display material: a dark, slightly translucent grey.
constexpr Color hudMaterial = Color::rgb(0.11, 0.11, 0.12, 0.86);
// These must match the card window's size, because frameInWindow turns the card's measured size
// into a rectangle inside that window.
constexpr double windowWidth = 400;
constexpr double windowHeight = 240;
constexpr double artworkSize = 52;
constexpr QSizeF barsSize(22, 16);
}  // namespace

Element GlassBackground::body(const Env &) const
{
    return Glass(RoundedRectangle(cornerRadius, CornerStyle::continuous), hudMaterial);
}

Element LegacyCardBackground::body(const Env &) const
{
    // The rim fades from half-white at the top to a faint white at the bottom.
    const LinearGradient rim{{{Color::white(0.5), 0}, {Color::white(0.12), 1}}, UnitPoint::top(), UnitPoint::bottom()};
    // Stroked inside the shape: the 1-point line runs half a point in from the edge.
    Element border = Stroke(RoundedRectangle(cornerRadius - 0.5, CornerStyle::continuous), rim, {.width = 1})
                         .padding(0.5);
    return view(GlassBackground{cornerRadius}).overlay(border).shadow(Color::black(0.18), 22, 0, 9);
}

bool LockScreenView::isCardShown(const NotchViewModel &model)
{
    // Reads through get(), so the view is described again when the lock flag or the track changes.
    return model.isScreenLocked.get() && model.nowPlaying().track.get().has_value();
}

QRectF LockScreenView::frameInWindow(QSizeF size, QSizeF window)
{
    // The card is centred horizontally and sits bottomPadding above the window's bottom edge. A
    // 400 × 200 card in the 400 × 240 window gets x 0 and y 240 − bottomPadding − 200.
    return {(window.width() - size.width()) / 2, window.height() - bottomPadding - size.height(), size.width(),
            size.height()};
}

Element LockScreenView::card(bool shown) const
{
    NotchViewModel &m = *model;
    NowPlayingService &service = m.nowPlaying();
    const std::optional<Track> track = service.track.get();
    Element content;
    Element bars;
    if (track) {
        const bool showAppIcon = viewSetting(settings::lockShowAppIcon);
        const bool locked = m.isScreenLocked.get();
        const bool playing = track->isPlaying;
        const double inf = std::numeric_limits<double>::infinity();

        Element artwork = view(ArtworkView{&m, artworkSize, 11, 0});
        const NowPlayingService::Image icon = service.appIcon.get();
        // The app icon sits in the artwork's bottom-leading corner only when the setting is on and
        // a non-null icon image exists.
        if (showAppIcon && icon && !icon->isNull())
            artwork = artwork.overlay(Image(*icon).frame(17, 17).padding(3), Alignment::bottomLeading());

        Element second = HStack({.alignment = Alignment::center(), .spacing = 4},
                                If(track->isExplicit, view(ExplicitBadge{11.5})),
                                Text(MediaPlayerView::secondLine(track->artist, track->album), Font::system(12.5),
                                     Color::white(0.7)));
        // The column takes all the spare width, leading-aligned, so barsPlace ends up at the row's
        // trailing edge.
        Element titles = switchPulse(VStack({.alignment = Alignment::leading(), .spacing = 1},
                                            Text(QString::fromStdString(track->title), Font::system(14, Weight::semibold),
                                                 Color::white()),
                                            second)
                                         .frame(Element::Limits{.maxWidth = inf, .alignment = Alignment::leading()}),
                                     service.trackVersion.get());

        // The bars' place in the row; they are drawn above the card's shadow (see below).
        Element barsPlace;
        if (m.showVisualizer.get()) {
            // Reserves the bars' size in the row and takes no clicks.
            barsPlace = Fill(Color::clear()).frame(barsSize.width(), barsSize.height()).allowsHitTesting(false);
            // The bars animate only while the track is playing and the screen is locked, and they
            // vanish when unlocked. Their top inset, 16 + (52 − 16) / 2 = 34, centres them on the
            // artwork row below the card's 16-point padding.
            bars = view(AudioBars{Color::white(), playing && locked, 6, false})
                       .frame(barsSize.width(), barsSize.height())
                       .opacity(locked ? 0.8 : 0)
                       .padding(Edges{16 + (artworkSize - barsSize.height()) / 2, 0, 0, 16});
        }

        Element top = HStack({.alignment = Alignment::center(), .spacing = 11}, artwork, titles, barsPlace);

        NowPlayingService *player = &service;
        Element controls = HStack(
            {.alignment = Alignment::center(), .spacing = 18},
            controlButton(QStringLiteral("backward.fill"), 15.5, 0.9, 40, true, SkipGlyph::Direction::backward,
                          [player] { player->send(MediaCommand::previousTrack); }),
            controlButton(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 26, 1.0, 42, false,
                          std::nullopt, [player] { player->togglePlayPause(); }),
            controlButton(QStringLiteral("forward.fill"), 15.5, 0.9, 40, true, SkipGlyph::Direction::forward,
                          [player] { player->send(MediaCommand::nextTrack); }));

        content = VStack({.alignment = Alignment::center(), .spacing = 8}, top, scrubber(m, locked, true), controls);
    } else {
        // Without a track the card still gets a layout, with no content in it.
        content = VStack({.alignment = Alignment::center(), .spacing = 8}, Empty());
    }

    // state points at one record shared by both callbacks below, so a later shown change reports
    // the frame measured at layout.
    auto state = cardFrame;
    NotchViewModel *reported = model;
    return content.padding(Edges{16, 16, 9, 16})
        .frame(cardWidth, std::nullopt)
        .shadow(Color::black(0.25), 3, 0, 1)
        // The looping bars stay out of the shadow's layer, whose picture is then kept between
        // frames instead of being blurred again sixty times a second.
        .overlay(bars, Alignment::topTrailing())
        .background(view(LegacyCardBackground{cornerRadius}))
        .onSizeChange([state, reported](QSizeF size) {
            const QRectF frame = frameInWindow(size, QSizeF(windowWidth, windowHeight));
            // The first layout only learns where the card is; later moves are reported.
            const bool report = state->measured && frame != state->frame;
            state->measured = true;
            state->frame = frame;
            if (report && reported->lockCardChanged)
                reported->lockCardChanged(frame, reported->isScreenLocked.peek() && reported->nowPlaying().track.peek());
        })
        .onChange(shown,
                  std::function<void(const bool &, const bool &)>([state, reported](const bool &, const bool &now) {
                      // A change of shown alone reports the last measured frame together with the
                      // new state.
                      if (reported->lockCardChanged)
                          reported->lockCardChanged(state->frame, now);
                  }),
                  false);
}

Element LockScreenView::body(const Env &) const
{
    // When hidden, the card shrinks to 92%, blurs, fades and stops taking clicks; opening and
    // closing use different motions.
    const bool shown = isCardShown(*model);
    return card(shown)
        .scaleEffect(shown ? 1 : 0.92, UnitPoint::center())
        .blur(shown ? 0 : 10)
        .opacity(shown ? 1 : 0)
        .allowsHitTesting(shown)
        .environment(isIslandLayerVisible, shown)
        .animation(shown ? Motion::open : Motion::close, shown)
        .padding(Edges::bottomOnly(bottomPadding))
        .maxFrame(Alignment::bottom());
}

}  // namespace vesk
