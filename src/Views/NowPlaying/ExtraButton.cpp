/*
 * Picks one extra button for the media page from the playerExtraButton setting and draws it.
 * variant maps the setting's kind and the current track to one table row: symbol, glyph opacity,
 * dot opacity, tooltip, animation state, action and disabled flag. body takes the island model
 * from the environment, asks variant for the row and turns it into a ControlButton whose click
 * calls the matching now-playing service method. A missing model or an unmatched kind gives an
 * empty element, so no button is drawn.
 */
#include "Views/NowPlaying/ExtraButton.h"

#include "Model/Defaults.h"
#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/NotchView.h"
#include "Views/NowPlaying/ControlButton.h"

namespace vesk {

using namespace kit;

namespace {
// Glyph opacity of a button whose mode is off, or that shows no state.
constexpr double dimmed = 0.48;
// A mode of 2 or more counts as on; an absent mode, 0 and 1 count as off.
bool modeOn(const std::optional<int> &mode) { return mode && *mode >= 2; }
}  // namespace

// The tooltip of a like button that is disabled because canLike is false.
QString ExtraButton::likeUnavailableText() { return QStringLiteral("No player offers Favourite to other apps on Linux."); }

// Tests kind against fixed strings in turn. Dot opacity is 1 only for shuffle or repeat that is
// on, so only those two light the dot under the glyph.
std::optional<ExtraButton::Variant> ExtraButton::variant(const QString &kind, const std::optional<Track> &track, bool canLike)
{
    if (kind == QStringLiteral("shuffle")) {
        // With no track, shuffle shows as off.
        const bool on = track && modeOn(track->shuffleMode);
        return Variant{QStringLiteral("shuffle"), on ? 1 : dimmed, on ? 1.0 : 0.0,
                       on ? QStringLiteral("Shuffle is on") : QStringLiteral("Shuffle"), on, Action::toggleShuffle};
    }
    if (kind == QStringLiteral("repeat")) {
        // No track or no repeat mode counts as 0, which falls through to the dimmed row below.
        const int mode = track && track->repeatMode ? *track->repeatMode : 0;
        if (mode == 2)
            return Variant{QStringLiteral("repeat.1"), 1, 1, QStringLiteral("Repeating this track"), true, Action::toggleRepeat};
        // Any mode above 2 lights the plain repeat symbol, but only exactly 3 says "Repeat is on";
        // larger values keep the plain tooltip.
        if (mode >= 3)
            return Variant{QStringLiteral("repeat"), 1, 1, mode == 3 ? QStringLiteral("Repeat is on") : QStringLiteral("Repeat"),
                           true, Action::toggleRepeat};
        return Variant{QStringLiteral("repeat"), dimmed, 0, QStringLiteral("Repeat"), false, Action::toggleRepeat};
    }
    if (kind == QStringLiteral("like")) {
        // An unknown liked state counts as not liked.
        const bool liked = track && track->isLiked.value_or(false);
        const QString symbol = liked ? QStringLiteral("heart.fill") : QStringLiteral("heart");
        // The liked state still shows, but disabled makes body dim the button to 0.4 and ignore
        // clicks; the dot stays off.
        if (!canLike)
            return Variant{symbol, liked ? 1 : dimmed, 0, likeUnavailableText(), liked, Action::toggleLike, true};
        return Variant{symbol, liked ? 1 : dimmed, 0, liked ? QStringLiteral("Remove from Favourites") : QStringLiteral("Favourite"),
                       liked, Action::toggleLike};
    }
    // The skip buttons carry no state: always dimmed, no dot, and state false, so their animation
    // never fires.
    if (kind == QStringLiteral("back15"))
        return Variant{QStringLiteral("gobackward.15"), dimmed, 0, QStringLiteral("Back 15 seconds"), false, Action::back15};
    if (kind == QStringLiteral("forward15"))
        return Variant{QStringLiteral("goforward.15"), dimmed, 0, QStringLiteral("Forward 15 seconds"), false, Action::forward15};
    // "none" and any unrecognised kind end here.
    return std::nullopt;
}

Element ExtraButton::body(const Env &env) const
{
    NotchViewModel *model = env[islandModel];
    // No island model in the environment: draw nothing.
    if (!model)
        return Element();
    const QString kind = QString::fromStdString(viewSetting(settings::playerExtraButton));
    NowPlayingService *service = &model->nowPlaying();
    const std::optional<Variant> v = variant(kind, service->track.get(), service->canLike());
    if (!v)
        return Element();
    // The closure keeps only the service pointer and the action, not the whole variant.
    auto act = [service, action = v->action] {
        switch (action) {
        case Action::toggleShuffle: service->toggleShuffle(); break;
        case Action::toggleRepeat: service->toggleRepeat(); break;
        case Action::toggleLike: service->toggleLike(); break;
        // -15 and 15 match the "Back 15 seconds" and "Forward 15 seconds" tooltips.
        case Action::back15: service->skip(-15); break;
        case Action::forward15: service->skip(15); break;
        }
    };
    // The dot is a 3-point white circle at the bottom, raised 5, shown through dotOpacity. The
    // animation is keyed on state, so a toggle animates the glyph and the dot together.
    return view(ControlButton{v->symbol, 18, v->glyphOpacity, 48, false, std::nullopt, act})
        .overlay(Fill(Circle(), Color::white()).frame(3, 3).opacity(v->dotOpacity).offset(0, -5), Alignment::bottom())
        .tooltip(v->tooltip)
        .disabled(v->disabled)
        .opacity(v->disabled ? 0.4 : 1)
        .animation(Motion::small, v->state);
}

}  // namespace vesk
