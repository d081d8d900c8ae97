/*
 * Implements the pieces the tour pages share: buttons, the switch, the mascot, page headers, cards
 * and rows. tourRow gives each row a debug name made of rowNamePrefix plus its title, and each
 * switch gets a debug name stating its state; findTourRow looks rows up by these names. The mascot
 * is the one piece with state: a Component that keeps an appeared flag in its node, so its pop-in
 * runs once per node. Icons come from a per-size cache, so repeated builds hand Kit the same
 * image.
 */
#include "Views/Onboarding/TourKit.h"

#include "Views/Island/IslandHover.h"
#include "Kit/Component.h"
#include "Kit/Node.h"
#include "Kit/ViewState.h"
#include "Model/Motion.h"
#include "Platform/AppIcon.h"
#include "Base/Observed.h"

#include <map>
#include <memory>

namespace vesk {

using namespace kit;
using namespace TourMetrics;

namespace {

// Background of buttons that are not prominent.
const Color plainFill = Color::rgb(0.2, 0.2, 0.2, 0.85);
const Color switchOffFill = Color::white(0.2);
constexpr double mascotHiddenScale = 0.6;
constexpr double mascotGlowOpacity = 0.55;
constexpr double mascotGlowRadius = 0.3;  // of the size
constexpr double iconPixelsPerPoint = 3;  // sharp up to scale 3

// The icon is drawn once per size; the same image each time keeps descriptions equal.
const QImage &iconImage(double size)
{
    // Keyed by exact size. Entries are only added, one per distinct size asked for.
    static std::map<double, QImage> images;
    auto it = images.find(size);
    if (it == images.end()) {
        // Drawn at iconPixelsPerPoint pixels per point of size.
        QImage image = appIconImage(size, iconPixelsPerPoint);
        image.setDevicePixelRatio(1);  // Kit maps the image's pixels onto its frame itself
        it = images.emplace(size, std::move(image)).first;
    }
    return it->second;
}

// The mascot's one piece of state, kept in its node for as long as it is shown.
class MascotComponent final : public Component {
public:
    explicit MascotComponent(double size) : size(size) {}
    const char *kind() const override { return "Mascot"; }
    // Two mascots differ only by size. The cast relies on other being of the same kind.
    bool sameProperties(const Component &other) const override
    {
        return size == static_cast<const MascotComponent &>(other).size;
    }
    Element body(const Node &node, const Env &) const override
    {
        // The flag lives in the node and starts false. It is read with get, as settingsGeneration
        // is elsewhere, so a change rebuilds the body. On the first build the icon is at scale 0.6
        // and transparent.
        const auto appeared = sharedViewState<Observed<bool>>(node, false);
        const bool shown = appeared->get();
        // Weak, so the appear callback does not keep the node's state alive and skips its work
        // once the node is gone.
        std::weak_ptr<Observed<bool>> weak = appeared;
        return Image(iconImage(size))
            .frame(size, size)
            .shadow(accent.opacity(mascotGlowOpacity), size * mascotGlowRadius)
            .scaleEffect(shown ? 1 : mascotHiddenScale)
            .opacity(shown ? 1 : 0)
            .onAppear([weak] {
                const auto flag = weak.lock();
                // peek reads without tracking. A mascot already shown does not pop in again when
                // it reappears.
                if (!flag || flag->peek())
                    return;
                // Setting the flag inside withAnimation runs the scale and opacity change with
                // Motion::open, delayed by mascotDelay (0.15 s).
                withAnimation(Motion::open.delayed(mascotDelay), [&] { *flag = true; });
            });
    }
    double size;
};

Element symbolColumn(const QString &symbol)
{
    // A fixed 18-point column, so titles line up across rows whatever each symbol's width.
    return Symbol(symbol, 12, Weight::semibold).foreground(Color::white(0.8)).frame(18, std::nullopt);
}

}  // namespace

Element PressableButtonStyle::operator()(Element label, bool isPressed) const
{
    // The animation is keyed on isPressed, so both pressing and releasing spring.
    return label.scaleEffect(isPressed ? pressedScale : 1).animation(Motion::buttonPress, isPressed);
}

Element TourButton::body(const Env &) const
{
    // With no symbol the slot is Empty, so a plain button is its title alone.
    const Element label = HStack({.alignment = Alignment::center(), .spacing = 4}, Text(title),
                                 symbol ? Symbol(*symbol, 10, Weight::bold) : Empty())
                              .font(Font::system(12, Weight::semibold))
                              .foreground(isProminent ? Color::black() : Color::white(0.85))
                              .padding(Edges::horizontal(buttonPadding))
                              .frame(std::nullopt, buttonHeight)
                              .background(Fill(Capsule(), isProminent ? Color::white() : plainFill))
                              .contentShape(Capsule());
    // A missing action becomes one that does nothing.
    return clickableCursor(Button(label, action ? action : [] {}, PressableButtonStyle{}), true);
}

Element IslandSwitch::body(const Env &) const
{
    // The stack's alignment places the knob: trailing when on, leading when off. The knob is inset
    // (18 − 14) / 2 = 2 points, and the animation keyed on isOn moves it and changes the fill
    // together.
    const Element drawn = ZStack({.alignment = isOn ? Alignment::trailing() : Alignment::leading()},
                                 Fill(Capsule(), isOn ? accent : switchOffFill),
                                 Fill(Circle(), Color::white())
                                     .frame(knobSize, knobSize)
                                     .padding((switchHeight - knobSize) / 2))
                              .frame(switchWidth, switchHeight)
                              .animation(Motion::small, isOn)
                              .contentShape(Capsule());
    // The click writes the opposite of the state drawn at build time. With no setOn it does
    // nothing.
    const bool now = isOn;
    auto toggle = [set = setOn, now] {
        if (set)
            set(!now);
    };
    // This style ignores the pressed state, so the switch does not shrink like TourButton. The
    // debug name reports on or off to findTourRow.
    return clickableCursor(Button(drawn, toggle, [](Element label, bool) { return label; })
                               .debugName(QString::fromLatin1(isOn ? switchOnName : switchOffName)),
                           true);
}

// Delegates to MascotComponent, which Kit matches by size through sameProperties.
Element Mascot::body(const Env &) const { return component<MascotComponent>(size); }

Element StepHeader::body(const Env &) const
{
    // Priority 1 gives the words width before the zero-minimum spacer beside them.
    const Element words = VStack({.alignment = Alignment::leading(), .spacing = 2},
                                 Text(title, Font::system(14, Weight::bold)),
                                 MultilineText(text, Font::system(11.5), Color::white(0.6)))
                              .layoutPriority(1);
    // The gap under the header is 12 points where the page has room for it; on a page whose card
    // fills it, the gap gives way first, so the card's own edge stays inside the page.
    const Element gap = Spacer(0).frame(Element::Limits{.idealHeight = headerGap, .maxHeight = headerGap});
    // Top alignment lines the mascot up with the title rather than the middle of the paragraph.
    return VStack({.alignment = Alignment::center(), .spacing = 0},
                  HStack({.alignment = Alignment::top(), .spacing = 12}, words, Spacer(0), view(Mascot{headerMascot})),
                  gap);
}

// Opacity combined with a blur replacement.
Transition fadeBlur() { return Transition::opacity().combined(Transition::blurReplace()); }

Element StepPage(const QString &title, const QString &text, Element card)
{
    // The top-aligned maxFrame pins header and card to the top of the page area and leaves spare
    // height below the card.
    return VStack({.alignment = Alignment::center(), .spacing = 0}, view(StepHeader{title, text}), std::move(card))
        .maxFrame(Alignment::top());
}

Element StepCard(Elements rows)
{
    // The rounded background is sized to the stacked rows.
    return VStack({.alignment = Alignment::center(), .spacing = 0}, std::move(rows))
        .background(Fill(RoundedRectangle(cardRadius, CornerStyle::continuous), Color::white(0.08)));
}

Element StepToggle(const QString &symbol, const QString &title, bool isOn, std::function<void(bool)> setOn)
{
    const Element row = HStack({.alignment = Alignment::center(), .spacing = 10}, symbolColumn(symbol),
                               Text(title, Font::system(12, Weight::medium)).layoutPriority(1), Spacer(),
                               view(IslandSwitch{isOn, std::move(setOn)}))
                            .padding(Edges::horizontal(12))
                            .frame(std::nullopt, toggleRowHeight);
    // Tagged so findTourRow can find the row by its title.
    return tourRow(row, title);
}

Element StepToggle(const QString &symbol, const QString &title, const Binding<bool> &binding)
{
    // The switch shows binding.get() at build time, and the setter holds its own copy of the
    // binding.
    return StepToggle(symbol, title, binding.get(), [binding](bool on) { binding.set(on); });
}

Element AccessRow(const QString &symbol, const QString &title, const QString &detail, Element accessory,
                  const QString &note)
{
    Element heading = Text(title, Font::system(12, Weight::medium));
    // An empty note leaves the title on its own. Otherwise the note sits after it, bottom-aligned.
    if (!note.isEmpty())
        heading = HStack({.alignment = Alignment::bottom(), .spacing = 6}, heading,
                         Text(note, Font::system(10, Weight::medium), Color::white(0.5)));
    const Element words = VStack({.alignment = Alignment::leading(), .spacing = 0}, heading,
                                 Text(detail, Font::system(10), Color::white(0.5)))
                              .layoutPriority(1);
    // The words and the accessory share the row before the spacer takes what is left.
    const Element row = HStack({.alignment = Alignment::center(), .spacing = 10}, symbolColumn(symbol), words,
                               Spacer(), std::move(accessory).layoutPriority(1))
                            .padding(Edges::horizontal(12))
                            .frame(std::nullopt, accessRowHeight);
    return tourRow(row, title);
}

// For example, the title "Downloads" gives the name "tour row: Downloads".
Element tourRow(Element row, const QString &title) { return row.debugName(QString::fromLatin1(rowNamePrefix) + title); }

}  // namespace vesk
