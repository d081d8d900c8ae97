/*
 * Builds the root element of one island: it reads the model into an input, asks planNotchView for
 * a plan against the memory of the last committed change, stacks the slot-drawn layers, then wraps
 * them in padding, fill, clipping, decorations, shadow, offsets, scale and animations taken from
 * the plan. The slots come from a NotchViewSlots object, the standard one unless given.
 */
#include "Views/Island/NotchView.h"

#include "Model/IslandMetrics.h"
#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Views/Island/IslandFill.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/IslandLayer.h"
#include "Views/Island/IslandShadow.h"
#include "Views/Island/NotchShimmer.h"
#include "Kit/TextFormat.h"
#include "Base/Observed.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>

namespace vesk {

using namespace kit;
using namespace NotchViewMetrics;

// A counter raised on each change of the standard settings store and whenever another store
// replaces it; the island body reads it so any settings change re-evaluates the view. The statics
// are made on the first call and kept for the program's life.
const Observed<int> &settingsGeneration()
{
    static Observed<int> generation{0};
    static Connection connection;
    static const auto follow = [] {
        connection = UserDefaults::standard().changed.connect([] { generation = generation.get() + 1; });
    };
    // A store put in place later (each test fixture makes its own) is followed from then on, and
    // counts as a change: everything it holds may differ.
    static Connection replaced = UserDefaults::standardReplaced().connect([] {
        follow();
        generation = generation.get() + 1;
    });
    // Connects on the first call, and again whenever the connection is no longer live.
    if (!connection.connected())
        follow();
    return generation;
}

namespace {

// Calls the slot when set, forwarding the model and any extra arguments; an unset slot yields
// Empty, so callers never test for it.
template <typename Fn, typename... Args>
Element fillSlot(const Fn &fn, NotchViewModel &model, Args &&...args)
{
    return fn ? fn(model, std::forward<Args>(args)...) : Empty();
}

// Title and start time of an upcoming event, under its readout while the event preview shows.
Element eventCaption(const Peek::Event &event, bool isVisible)
{
    const EventCaption caption = EventCaption::of(event);
    return islandLayer(VStack({.alignment = Alignment::center(), .spacing = 1},
                              Text(caption.title, EventCaption::titleFont(), Color::white()),
                              Text(caption.starts, EventCaption::startsFont(), Color::white(0.55)))
                           .padding(Edges::horizontal(IslandMetrics::eventCaptionPadding))
                           .frame(Element::Limits{.maxWidth = infinity})
                           .frame(std::nullopt, IslandMetrics::eventCaptionHeight),
                       isVisible, 0);
}

// The arrow shown beside the island while a skip drag stretches it, sized by the plan's extension
// and notch height. Each change of atThreshold replays the bounce: scale up to 1.25 over 0.12 s,
// then a spring back to 1 over 0.25 s.
Element skipArrow(const SkipPlan &k, double notchHeight)
{
    const QString name = k.forward ? SymbolName("forward.fill") : SymbolName("backward.fill");
    // A bounce each time the drag reaches the skip threshold and again when it falls back.
    const KeyframeTrack bounce(1, {{1.25, 0.12, Animation::easeOut(0.12)}, {1, 0.25, Animation::spring(0.25, 0.6)}});
    Element symbol = KeyframeAnimator(AnyValue::of(k.atThreshold), bounce, [name](double s) {
        return Symbol(name, arrowSize, Weight::semibold, Color::white()).scaleEffect(s);
    });
    return symbol.opacity(k.arrowOpacity)
        .blur(k.arrowBlur)
        .scaleEffect(k.arrowScale)
        .frame(k.extension, notchHeight)
        .padding(k.forward ? Edges::trailingOnly(arrowSidePadding) : Edges::leadingOnly(arrowSidePadding))
        .allowsHitTesting(false);
}

// The rim gradient is clear down to 35% of the height, then brightens to 0.45 white at the bottom
// edge.
Element rim(const IslandShape &outline)
{
    const LinearGradient light{{{Color::white(0), 0.35}, {Color::white(0.22), 0.75}, {Color::white(0.45), 1.0}},
                               UnitPoint::top(),
                               UnitPoint::bottom()};
    // Stroked on the outline and clipped to it, so only the inner half of the line shows.
    return Stroke(outline, light, StrokeStyle{.width = IslandMetrics::rimWidth}).clipShape(outline);
}

// The actions capture copies of the two callbacks, so they keep whatever the slots held when the
// menu was built.
std::vector<MenuItem> contextMenu(const NotchViewSlots &s)
{
    auto showSettings = s.showSettings;
    auto quit = s.quit;
    return {MenuItem{QStringLiteral("Settings\u2026"),
                     [showSettings] {
                         if (showSettings)
                             showSettings();
                     },
                     false, QString(), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            MenuItem::divider(),
            MenuItem{QStringLiteral("Quit Vesk"),
                     [quit] {
                         if (quit)
                             quit();
                         else
                             QCoreApplication::quit();
                     },
                     false, QString(), QKeySequence(Qt::CTRL | Qt::Key_Q)}};
}

}  // namespace

// One function-local object, made on first use and shared by every view that keeps the default
// slots.
NotchViewSlots &NotchViewSlots::standard()
{
    static NotchViewSlots standardSlots;
    return standardSlots;
}

Element NotchView::body(const Env &) const
{
    Q_ASSERT(model);
    NotchViewModel &m = *model;
    const NotchViewSlots &s = *slotViews;
    // Read only to tie this evaluation to settings changes; the value is unused.
    settingsGeneration().get();
    const NotchViewInput in = NotchViewInput::of(m);
    const NotchViewPlan p = planNotchView(in, NotchViewMemory::of(m));
    const NotchState state = in.state;
    const Size size = in.size;
    const IslandShape outline = p.outline;
    const SkipPlan &k = p.skip;

    // ---- The layers, back to front ----
    Element live = islandLayer(IslandWidth(fillSlot(s.liveActivity, m, state == NotchState::trackPreview), size.width,
                                           p.liveActivity.isVisible),
                               p.liveActivity.isVisible, p.liveActivity.delay);

    Element readout;
    // The readout layer exists only while the model has a peek to draw; otherwise it stays a
    // default element.
    if (const std::optional<Peek> peek = m.peekToDraw()) {
        const Peek::Event *event = peek->as<Peek::Event>();
        Element content = VStack({.alignment = Alignment::center(), .spacing = 0}, fillSlot(s.readout, m, *peek),
                                 event ? eventCaption(*event, p.eventCaption.isVisible) : Empty());
        readout = islandLayer(IslandWidth(content, size.width, p.readout.isVisible), p.readout.isVisible, p.readout.delay);
    }

    // The content closures run later, while the tree evaluates: they hold what they need by value.
    const NotchViewSlots *slotsUsed = slotViews;
    NotchViewModel *island = model;
    // The open pages are built when the island first opens, or as the pointer comes to it (most
    // often just before): until then the start and the closed island do without them.
    Element open = islandLayer(MountedOnceWanted(p.openView.isVisible || in.isHovering,
                                                 [slotsUsed, island] {
                                                     return fillSlot(slotsUsed->openView, *island)
                                                         .overlay(fillSlot(slotsUsed->updateBadge, *island),
                                                                  Alignment::topTrailing());
                                                 }),
                               p.openView.isVisible, p.openView.delay)
                       .scaleEffect(p.openScale, UnitPoint::top());
    // Unlike the open pages, the tour and the update page are mounted only while shown and dropped
    // when hidden.
    Element tour = MountedWhileShown(p.onboarding.isVisible,
                                     [slotsUsed, island] { return fillSlot(slotsUsed->onboarding, *island); })
                       .scaleEffect(p.onboardingScale, UnitPoint::top());
    Element update = MountedWhileShown(p.update.isVisible,
                                       [slotsUsed, island] { return fillSlot(slotsUsed->update, *island); })
                         .scaleEffect(p.updateScale, UnitPoint::top());

    // Later children draw on top, so the update page covers the tour, which covers the open pages.
    Element layers = ZStack({.alignment = Alignment::top()}, live, readout, open, tour, update);

    // ---- The island around them ----
    const IslandFill fill{p.fill.frost, p.fill.fadesOut, p.fill.usesGlass, p.fill.solidUntil, p.fill.cornerRadius,
                          p.fill.sideInset};
    // Returning -labelGap as the bottom guide puts the element's top labelGap (6 points) below the
    // island's bottom when overlaid at the bottom.
    auto hangBelow = [](Element e) {
        return e.alignmentGuide(VAlign::bottom, [](QSizeF) { return -labelGap; });
    };
    Element notchPlate;
    // The plate is 12 points wider than the notch and exactly as tall.
    if (p.showsNotchPlate)
        notchPlate = Fill(notchOutline, Color::black())
                         .frame(in.notchSize.width + plateWidthExtra, in.notchSize.height)
                         .allowsHitTesting(false);
    Element bubble;
    if (p.showsBubble && s.bubble) {
        // The island size adds topRadius on each side because the layers are padded by that much
        // for the ears; the bubble's width is the one it last reported.
        const NotchViewSlots::Bubble b{p.bubbleProgress,
                                       {size.width + 2 * outline.topRadius, size.height},
                                       {m.bubbleWidth().get(), in.notchSize.height},
                                       bubbleGap,
                                       m.lastBubble.get()};
        NotchViewModel *target = &m;
        // The reported width goes back into the model and feeds the next bubble size. The
        // animation follows hasBubble: open when it appears, close when it goes.
        bubble = s.bubble(m, b, [target](double width) { target->setBubbleWidth(width); })
                     .animation(in.hasBubble ? Motion::open : Motion::close, in.hasBubble)
                     .allowsHitTesting(false);
    }
    NotchViewModel *target = &m;
    // Where no control asks for a shape: the closed island is clicked as a whole, so it shows the
    // pointing hand all over its panel's hit area; the open island only over its controls.
    const Qt::CursorShape background = isExpanded(state) ? Qt::ArrowCursor : Qt::PointingHandCursor;

    // Order matters: the layers are sized, padded on the skip side by the drag's extension with
    // the arrow there, padded by topRadius for the ears, filled and clipped to the outline, so
    // content, arrow and fill all stay inside it. The shadow gets the room left below the island
    // in the panel: with topPadding 10 and height 40 that is 300 - 10 - 40 = 250. The memory is
    // written only after a committed change. Offsets and scale come after the overlays, so
    // decorations and bubble move with the island.
    return layers.frame(size.width, size.height, Alignment::top())
        .padding(k.forward ? Edges::trailingOnly(k.extension) : Edges::leadingOnly(k.extension))
        .overlay(skipArrow(k, in.notchSize.height), k.forward ? Alignment::trailing() : Alignment::leading())
        .padding(Edges::horizontal(outline.topRadius))
        .background(view(fill))
        .clipShape(outline)
        .overlay(Fill(outline, sizePreviewTint)
                     .opacity(p.sizePreviewOpacity)
                     .animation(Motion::small, in.showsSizeAdjustmentPreview)
                     .allowsHitTesting(false))
        .overlay(hangBelow(s.sizePreviewLabel ? s.sizePreviewLabel(m.sizeAdjustmentPreview.get()) : Empty()), Alignment::bottom())
        .contentShape(outline)
        .overlay(hangBelow(fillSlot(s.pageTabs, m, p.showsPageTabs)), Alignment::bottom())
        .background(notchPlate, Alignment::top())
        .overlay(view(NotchShimmer{in.style, outline.topRadius, outline.bottomRadius}).opacity(p.shimmerOpacity))
        .overlay(rim(outline).opacity(p.rimOpacity).allowsHitTesting(false))
        .background(IslandShadow(outline, p.shadow, panelHeight - p.topPadding - size.height))
        // The one-step memory: stored after each committed change and primed on first show.
        .onChange<NotchViewMemory>(NotchViewMemory::after(in),
                                   [target](const NotchViewMemory &, const NotchViewMemory &now) { now.storeInto(*target); })
        .contextMenu(contextMenu(s))
        .overlay(bubble, Alignment::topLeading())
        .offset(p.offsetX, 0)
        .scaleEffect(p.scale, UnitPoint::top())
        .offset(0, p.offsetY)
        .padding(Edges::topOnly(p.topPadding))
        .maxFrame(Alignment::top())
        .contentShape(Rectangle())
        .cursor(background)
        .animation(p.animation, in.isTuckedAway)
        .animation(p.animation, state)
        .animation(p.animation, size)
        .animation(Motion::swell, in.isHovering)
        .environment(islandModel, target);
}

}  // namespace vesk
