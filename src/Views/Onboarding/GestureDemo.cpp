/*
 * Plays a miniature of the island's gestures for the onboarding tour. GestureDemoComponent keeps a
 * DemoHolder in its node: a GestureDemoState of observed values and a GestureDemoRunner that
 * drives it. The runner starts and cancels with isRunning and cancels when the view disappears.
 * scene draws only from the state: a still desktop, a scaled-down island, and a pointer with an
 * optional menu. The island's size, outline and content follow isOpen, swollen, pressed, pull,
 * page and flipped. shownGestureDemo walks a tree to find a live demo node and returns its gesture
 * and state.
 */
#include "Views/Onboarding/GestureDemo.h"

#include "Kit/Component.h"
#include "Kit/Node.h"
#include "Kit/ViewState.h"
#include "Model/Motion.h"
#include "Views/Island/NotchShape.h"
#include "Views/Onboarding/MiniPages.h"
#include "Views/Onboarding/TourKit.h"
#include "Views/Settings/Previews/Miniatures.h"

#include <QPainter>
#include <QRadialGradient>

#include <functional>

namespace vesk {

using namespace kit;
using namespace GestureDemoMetrics;

namespace {

// kind() and shownGestureDemo both compare against this string, so it is what marks the demo's
// nodes.
constexpr const char *specKind = "GestureDemo";

// The state and its player, kept in the demonstration's node for as long as it is shown.
struct DemoHolder {
    // The runner is built from state in this initialiser list, so state must stay declared before
    // runner: members initialise in declaration order.
    explicit DemoHolder(Gesture gesture) : state(std::make_shared<GestureDemoState>()), runner(gesture, state) {}
    std::shared_ptr<GestureDemoState> state;
    GestureDemoRunner runner;
};

class GestureDemoComponent final : public Component {
public:
    GestureDemoComponent(Gesture gesture, bool isRunning) : gesture(gesture), isRunning(isRunning) {}
    const char *kind() const override { return specKind; }
    bool sameProperties(const Component &other) const override
    {
        // The static_cast relies on the tree comparing only components of the same kind.
        const auto &o = static_cast<const GestureDemoComponent &>(other);
        return gesture == o.gesture && isRunning == o.isRunning;
    }
    Element body(const Node &node, const Env &) const override
    {
        const auto holder = sharedViewState<DemoHolder>(node, gesture);
        std::weak_ptr<DemoHolder> weak = holder;
        return GestureDemo::scene(*holder->state)
            .onChange<bool>(
                isRunning,
                [weak](const bool &, const bool &running) {
                    if (const auto h = weak.lock())
                        running ? h->runner.start() : h->runner.cancel();
                },
                true)
            .onDisappear([weak] {
                if (const auto h = weak.lock())
                    h->runner.cancel();
            });
    }
    Gesture gesture;
    bool isRunning;
};

// The desktop behind the miniature: a diagonal blue-to-violet gradient lit from the top centre.
void paintBackdrop(QPainter &painter, const QRectF &rect, const std::vector<double> &)
{
    QLinearGradient diagonal(rect.topLeft(), rect.bottomRight());
    diagonal.setColorAt(0, QColor::fromRgbF(0.13f, 0.24f, 0.55f));
    diagonal.setColorAt(1, QColor::fromRgbF(0.20f, 0.12f, 0.38f));
    painter.fillRect(rect, diagonal);
    // This adds a white glow of radius 140 centred on the top edge, fading to transparent.
    QRadialGradient glow(QPointF(rect.center().x(), rect.top()), 140);
    glow.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.1f));
    glow.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(rect, glow);
}

// Content whose centre stands at (x, y) of a top-leading stack, at its own ideal size.
Element centredAt(Element content, double x, double y)
{
    // A zero-size frame offset to (x, y), with the content overlaid at its ideal size, puts the
    // content's centre on that point.
    return Fill(Color::clear()).frame(0, 0).overlay(content.fixedSize()).offset(x, y);
}

Element skipGlyph(double pull)
{
    // p runs from 0 to 1. At 0 the glyph is invisible and zero-wide; at 1 it is full size, sharp
    // and 16 points wide. Opacity p² keeps it faint early, 0.25 at half pull.
    return Animatable(pull, [](double p) {
        return Symbol(QStringLiteral("forward.fill"), 6, Weight::bold, Color::white())
            .scaleEffect(0.5 + 0.5 * p)
            .blur(2 * (1 - p))
            .opacity(p * p)
            .frame(16 * p, std::nullopt)
            .clipped();
    });
}

}  // namespace

Element GestureDemo::body(const Env &) const { return component<GestureDemoComponent>(gesture, isRunning); }

QSizeF GestureDemo::islandSize(bool isOpen, bool swollen, bool pressed, double pull)
{
    if (isOpen)
        return {openWidth, openHeight};
    // When closed, swelling adds 3 per side and 3 in height, pressing removes 2 of each, and pull
    // adds up to 18 in width. Swollen at pull 0.5 gives closedWidth + 15 by closedHeight + 3.
    const double s = swollen ? 3 : 0, p = pressed ? 2 : 0;
    return {closedWidth + 2 * s - 2 * p + 18 * pull, closedHeight + s - p};
}

Element GestureDemo::openContent(int page)
{
    // Page 0 shows the player, page 1 the calendar, and any other page the timer.
    Element content = page == 0 ? view(MiniPlayer{}) : page == 1 ? view(MiniCalendar{}) : view(MiniTimer{});
    // Keying on the page gives each page a new identity, so a page change plays the fadeBlur
    // transition.
    return ZStack({.alignment = Alignment::center()}, content.transition(fadeBlur()).id(page)).frame(openWidth, openHeight);
}

Element GestureDemo::closedContent(double height, bool flipped, double pull)
{
    const Color tint = flipped ? flippedArtwork : MiniArtwork::accent;
    // The corner radius is 26% of the artwork's height.
    const Element artwork = Fill(RoundedRectangle(0.26 * height, CornerStyle::continuous), tint)
                                .frame(height, height)
                                .rotation3D(flipped ? 360 : 0, UnitPoint::center(), 1)
                                // Only the swipe's flip changes `flipped`, always with Motion.flip.
                                .animation(Motion::flip, flipped);
    return HStack({.alignment = Alignment::center(), .spacing = 0}, artwork, Spacer(0),
                  view(MiniBars{tint, 0.75 * height}).animation(Motion::flip, flipped), skipGlyph(pull));
}

Element GestureDemo::pageDots(int page)
{
    Elements dots;
    for (int i = 0; i < 3; ++i) {
        const bool current = i == page;
        // The current dot is 8.5 wide and the others are 3. Each sits in a 9.5-wide slot, so a
        // change of width does not shift its neighbours.
        dots.push_back(Fill(Capsule(), Color::white(current ? 0.95 : 0.35)).frame(current ? 8.5 : 3, 3).frame(9.5, std::nullopt));
    }
    return HStack({.alignment = Alignment::center(), .spacing = 0}, std::move(dots))
        .padding(Edges::horizontal(2))
        .frame(std::nullopt, dotsHeight)
        .background(Fill(Capsule(), Color::black()));
}

Element GestureDemo::island(const GestureDemoState &state)
{
    const bool isOpen = state.isOpen.get(), swollen = state.swollen.get(), pressed = state.pressed.get();
    const double pull = state.pull.get();
    const int page = state.page.get();
    const QSizeF size = islandSize(isOpen, swollen, pressed, pull);
    const double h = size.height();
    // The closed row scales with the island's height: the artwork is 20/33 of h and the side
    // padding 6.5/33 of h.
    const Element closedRow = HStack({.alignment = Alignment::center(), .spacing = 0},
                                     closedContent(h * 20 / 33, state.flipped.get(), pull))
                                  .padding(Edges::horizontal(h * 6.5 / 33))
                                  .frame(std::nullopt, h);
    // The open outline uses 8 and 17. The closed one uses 3 and 5.5, plus 3 while swollen.
    const NotchShape outline = isOpen ? NotchShape{8, 17} : NotchShape{3, (swollen ? 3.0 : 0.0) + 5.5};
    // The open and closed contents are swapped with If, each with its own fadeBlur. The dots hang
    // below the island and shrink to half size from the top while closed. The three trailing
    // animations each follow one of isOpen, pressed and swollen.
    return ZStack({.alignment = Alignment::top()}, If(isOpen, openContent(page).transition(fadeBlur())),
                  If(!isOpen, closedRow.transition(fadeBlur())))
        .frame(size.width(), h, Alignment::top())
        .padding(Edges::horizontal(isOpen ? openSidePadding : closedSidePadding))
        .background(Fill(Color::black()))
        .clipShape(outline)
        .overlay(pageDots(page)
                     .animation(Motion::page, page)
                     .scaleEffect(isOpen ? 1 : 0.5, UnitPoint::top())
                     .opacity(isOpen ? 1 : 0)
                     .offset(0, dotsGap + dotsHeight),
                 Alignment::bottom())
        .offset(pullShift * pull, 0)
        .animation(isOpen ? Motion::open : Motion::close, isOpen)
        .animation(pressed ? Motion::press : Motion::swell, pressed)
        .animation(Motion::swell, swollen);
}

Element GestureDemo::scene(const GestureDemoState &state)
{
    const QPointF pointer = state.pointer.get();
    const bool pressed = state.pressed.get(), menu = state.menu.get();
    const Element overlayLayer = GeometryReader([pointer, pressed, menu](QSizeF area) {
        // The pointer is stored as a fraction of the scene and scaled here by the area's size. The
        // menu sits 34 right and 22 down from it.
        const double x = area.width() * pointer.x(), y = area.height() * pointer.y();
        const Element menuView = If(menu, view(MiniMenu{}).transition(
                                              Transition::scale(0.85, UnitPoint::topLeading()).combined(Transition::opacity())));
        const Element glyph = Symbol(QStringLiteral("cursorarrow"), 15, Weight::regular, Color::white())
                                  .shadow(Color::black(0.5), 1.5, 0, 1)
                                  .scaleEffect(pressed ? 0.85 : 1, UnitPoint::topLeading());
        return ZStack({.alignment = Alignment::topLeading()},
                      centredAt(menuView, x + 34, y + 22).animation(menu ? Motion::open : Motion::close, menu),
                      centredAt(glyph, x + 4, y + 7))
            .frame(area.width(), area.height(), Alignment::topLeading());
    });
    // The desktop and its menu bar never move: their picture is kept while the island acts.
    const Element desktop = ZStack({.alignment = Alignment::top()},
                                   Painter(AnyValue::of(QStringLiteral("gesture demo backdrop")), {}, paintBackdrop),
                                   Fill(Color::black(0.25)).frame(std::nullopt, menuBarHeight))
                                .keptWhileStill();
    // The island is scaled about its top centre by islandScale. The overlay comes last, so the
    // pointer and menu draw above the island.
    return ZStack({.alignment = Alignment::top()}, desktop, island(state).scaleEffect(islandScale, UnitPoint::top()), overlayLayer)
        .clipped();
}

std::optional<ShownGestureDemo> shownGestureDemo(const Tree &tree)
{
    // This is a depth-first search in child order, and the first match wins. Nodes that are
    // leaving, and their subtrees, are skipped.
    std::function<std::optional<ShownGestureDemo>(const Node *)> find = [&](const Node *node) -> std::optional<ShownGestureDemo> {
        if (!node || node->isLeaving())
            return std::nullopt;
        if (std::string_view(node->spec().kind()) == specKind) {
            // A pointer any_cast yields null when the state holds another type, so the search
            // carries on into the children.
            if (const auto *holder = std::any_cast<std::shared_ptr<DemoHolder>>(&node->state))
                return ShownGestureDemo{(*holder)->runner.gesture(), (*holder)->state};
        }
        for (const auto &child : node->children())
            if (auto found = find(child.get()))
                return found;
        return std::nullopt;
    };
    return find(tree.root());
}

}  // namespace vesk
