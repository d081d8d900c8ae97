/*
 * Builds the island's round transport controls. `body` hands the button to a component whose node
 * holds a shared ControlState. `buttonElement` reads the hover flag, the press count and two
 * settings from it, then draws the glyph, plate and hit area. Its press and hover callbacks write
 * back into that state through weak pointers. SkipGlyph animates three triangles from the press
 * count, and the static helpers map hover styles and symbol names to shapes and spoken names.
 */
#include "Views/NowPlaying/ControlButton.h"

#include "Model/Motion.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/NotchView.h"
#include "Kit/Component.h"
#include "Kit/Node.h"
#include "Kit/ViewState.h"
#include "Base/Observed.h"
#include "Model/Defaults.h"

#include <memory>

namespace vesk {

using namespace kit;

namespace {

constexpr double plateOpacity = 0.1;
constexpr double pressedScale = 0.85;
constexpr double skipWidthFactor = 0.66;  // of the glyph's size: one triangle's step

// What a control button keeps while it is shown: the pointer over it, and its presses.
struct ControlState {
    // Set by the hover callback; decides whether the plate is filled.
    Observed<bool> hovering{false};
    // Each press adds one, so every press is a new value for the bounce or skip-glyph trigger.
    Observed<int64_t> taps{0};
};

Element buttonElement(const ControlButton &b, const std::shared_ptr<ControlState> &state)
{
    // Settings are read on every description, so the settings window restyles shown buttons.
    const QString style = QString::fromStdString(viewSetting(settings::buttonHoverStyle));
    const bool bounceSymbols = viewSetting(settings::bounceSymbols);
    const bool hovering = state->hovering.get();
    const int64_t taps = state->taps.get();
    const AnyShape plate = ControlButton::shape(ControlButton::hoverShape(style), b.diameter);

    Element glyph;
    // With bounceSymbols off the trigger stays 0, so presses never animate the glyph.
    if (b.skip) {
        glyph = view(SkipGlyph{*b.skip, b.size, bounceSymbols ? taps : 0});
    } else {
        // The symbol crossfades when its name changes, e.g. play.fill to pause.fill, animated by
        // Motion::small keyed on the symbol.
        glyph = Symbol(b.symbol, b.size)
                    .contentTransition(ContentTransition::symbolReplace)
                    .animation(Motion::small, b.symbol)
                    .bounce(b.bounces && bounceSymbols ? taps : 0, true);
    }
    // The plate shows at once and fades out; with "none" it is never filled, yet takes the clicks.
    const Element label = glyph.foreground(Color::white(b.opacity))
                              .frame(b.diameter, b.diameter)
                              .background(Fill(plate, Color::white(hovering && ControlButton::fillsPlate(style) ? plateOpacity : 0))
                                              .animation(hovering ? std::nullopt : std::optional(Motion::hoverOut), hovering))
                              .contentShape(plate);
    // Callbacks hold only a weak pointer, so a press or hover arriving after the state is gone
    // updates nothing; the action still runs.
    std::weak_ptr<ControlState> weak = state;
    auto press = [weak, action = b.action] {
        if (const auto s = weak.lock())
            s->taps = s->taps.peek() + 1;
        if (action)
            action();
    };
    return clickableCursor(islandHover(Button(label, press, PressScaleButtonStyle)
                                           .accessibilityLabel(ControlButton::accessibilityName(b.symbol, b.skip)),
                                       [weak](bool inside) {
                                           if (const auto s = weak.lock())
                                               s->hovering = inside;
                                       }),
                           true);
}

// The button as a component of its own: its hover and press count live in its node.
class ControlButtonComponent final : public Component {
public:
    explicit ControlButtonComponent(ControlButton button) : button(std::move(button)) {}
    const char *kind() const override { return "ControlButton"; }
    // Properties are never reported equal to another's, so a new description is not treated as
    // unchanged.
    bool sameProperties(const Component &) const override { return false; }
    Element body(const Node &node, const Env &) const override
    {
        // The shared_ptr the weak pointers are taken from.
        return buttonElement(button, sharedViewState<ControlState>(node));
    }
    ControlButton button;
};

}  // namespace

Element SkipGlyph::frame(double p, double size)
{
    // At size 18, w = 11.88 and the glyph is 23.76 wide.
    const double w = skipWidthFactor * size;
    // At p = 0 the first triangle has scale 0 and the others sit at -w/2 and w/2. At p = 1 the
    // first is full at -w/2, the middle has moved to w/2 and the last has shrunk to nothing. Both
    // ends therefore show the same two triangles.
    return ZStack({.alignment = Alignment::center()},
                  Symbol(QStringLiteral("play.fill"), size).scaleEffect(p, p, UnitPoint::leading()).opacity(p).offset(-w / 2, 0),
                  Symbol(QStringLiteral("play.fill"), size).offset(-w / 2 + p * w, 0),
                  Symbol(QStringLiteral("play.fill"), size).scaleEffect(1 - p, 1 - p, UnitPoint::trailing()).opacity(1 - p).offset(w / 2, 0))
        .frame(2 * w, size);
}

Element SkipGlyph::body(const Env &) const
{
    const double s = size;
    // A new trigger runs the keyframes from 0 towards 1 again; backward reuses the same drawing
    // mirrored about the centre.
    return KeyframeAnimator(AnyValue::of(trigger), KeyframeTrack(0, {{1.0, 0.4, Animation::springDuration(0.5, 0.15)}}),
                            [s](double p) { return frame(p, s); })
        .scaleEffect(direction == Direction::backward ? -1 : 1, 1, UnitPoint::center());
}

Element PressScaleButtonStyle(Element label, bool isPressed)
{
    // Keyed on isPressed, so Motion::buttonPress animates both the press and the release.
    return label.scaleEffect(isPressed ? pressedScale : 1, UnitPoint::center()).animation(Motion::buttonPress, isPressed);
}

ControlButton::HoverShape ControlButton::hoverShape(const QString &style)
{
    // Any value other than circle, including none or an unknown style, gets the rounded square.
    return style == QStringLiteral("circle") ? HoverShape::circle : HoverShape::roundedSquare;
}

AnyShape ControlButton::shape(HoverShape shape, double diameter)
{
    // The rounded square's corner radius is a third of the diameter: 16 points at 48.
    return shape == HoverShape::circle ? Circle() : RoundedRectangle(diameter / 3, CornerStyle::continuous);
}

QString ControlButton::accessibilityName(const QString &symbol, std::optional<SkipGlyph::Direction> skip)
{
    // Order matters. The skip direction wins over the symbol, then exact names, then prefixes, so
    // heart.fill reads Favourite; anything unmatched is called Output.
    if (skip)
        return *skip == SkipGlyph::Direction::forward ? QStringLiteral("Next Track") : QStringLiteral("Previous Track");
    if (symbol == QStringLiteral("play.fill"))
        return QStringLiteral("Play");
    if (symbol == QStringLiteral("pause.fill"))
        return QStringLiteral("Pause");
    if (symbol == QStringLiteral("arrow.counterclockwise"))
        return QStringLiteral("Reset");
    if (symbol == QStringLiteral("shuffle"))
        return QStringLiteral("Shuffle");
    if (symbol.startsWith(QStringLiteral("repeat")))
        return QStringLiteral("Repeat");
    if (symbol.startsWith(QStringLiteral("heart")))
        return QStringLiteral("Favourite");
    if (symbol.startsWith(QStringLiteral("gobackward")))
        return QStringLiteral("Back 15 Seconds");
    if (symbol.startsWith(QStringLiteral("goforward")))
        return QStringLiteral("Forward 15 Seconds");
    return QStringLiteral("Output");
}

Element ControlButton::body(const Env &) const { return component<ControlButtonComponent>(*this); }

}  // namespace vesk
