/*
 * Draws the tour's gestures page and drives its automatic walk through the gestures. The component
 * keeps a StepState in its retained node; its body reads `current` and the pick count, shows a
 * GestureDemo keyed by the current gesture beside one row per gesture, and attaches a task whose
 * key combines visibility and pick count, so the walk restarts whenever either changes. walk
 * sleeps for the current gesture's hold time, advances to the next and recurses until its task is
 * cancelled. The tree queries at the end find the page's node by its kind string.
 */
#include "Views/Onboarding/GesturesStep.h"

#include "Kit/Component.h"
#include "Kit/Node.h"
#include "Kit/Task.h"
#include "Kit/ViewState.h"
#include "Model/Motion.h"
#include "Views/Island/IslandHover.h"
#include "Views/Onboarding/GestureDemo.h"
#include "Views/Onboarding/TourKit.h"

#include <functional>
#include <memory>

namespace vesk {

using namespace kit;
using namespace GesturesMetrics;

namespace {

// Compared by content in isGesturesStepNode, so this string is how tree searches recognise the
// page.
constexpr const char *specKind = "GesturesStep";

// Indexed by Gesture's value; the order must match the enum.
const GesturesStep::Info infos[gestureCount] = {
    {"cursorarrow.motionlines", "Point at me", 2.4},
    {"cursorarrow.click", "Click to open", 3.2},
    {"arrow.up.and.down", "Scroll through tabs", 3.6},
    {"arrow.left.and.right", "Swipe to skip a song", 3.0},
    {"contextualmenu.and.cursorarrow", "Right-click for Settings", 2.8},
};

struct StepState {
    Observed<Gesture> current{Gesture::hover};
    Observed<int> picked{0};
};

// Holds `current` for its time, then moves on, until the task is cancelled (its key changed).
void walk(Task &task, std::weak_ptr<StepState> weak)
{
    // The task holds only a weak pointer, so it never keeps the step's state alive; once the state
    // is gone the walk ends.
    const auto state = weak.lock();
    if (!state)
        return;
    // Each wake advances one gesture under animation and recurses: hover holds 2.4 s, click 3.2 s,
    // and so on, wrapping from rightClick back to hover.
    task.sleep(GesturesStep::info(state->current.peek()).holdSeconds, [&task, weak] {
        if (const auto s = weak.lock())
            withAnimation(Motion::small, [&] { s->current = GesturesStep::next(s->current.peek()); });
        walk(task, weak);
    });
}

class GesturesStepComponent final : public Component {
public:
    const char *kind() const override { return specKind; }
    bool sameProperties(const Component &) const override { return true; }
    Element body(const Node &node, const Env &env) const override
    {
        // Comes from the retained node, so `current` and `picked` persist across bodies while the
        // node lives.
        const auto state = sharedViewState<StepState>(node);
        std::weak_ptr<StepState> weak = state;
        const bool isVisible = env[isIslandLayerVisible];
        const Gesture current = state->current.get();
        const int picked = state->picked.get();

        // The id changes with the gesture, so a new gesture replaces the demo instead of updating
        // it: the new one starts with fresh state while the old one leaves through the fade-blur
        // transition. It runs only while the island layer is visible.
        const Element demo = view(GestureDemo{current, isVisible})
                                 .transition(fadeBlur())
                                 .id(int(current))
                                 .frame(demoWidth, std::nullopt)
                                 .frame({.maxHeight = kit::infinity})
                                 .clipShape(RoundedRectangle(demoRadius, CornerStyle::continuous))
                                 .overlay(Stroke(RoundedRectangle(demoRadius - 0.5, CornerStyle::continuous), Color::white(0.08))
                                              .padding(0.5));
        Elements rows;
        for (int raw = 0; raw < gestureCount; ++raw) {
            const Gesture gesture = Gesture(raw);
            // A click makes the gesture current and bumps `picked`; the new count changes the task
            // key, which restarts the walk so the chosen gesture gets its full hold time. Visible
            // with picked 2 the key is "true-2", after the click "true-3".
            rows.push_back(view(GestureRow{gesture, gesture == current, [weak, gesture] {
                                               const auto s = weak.lock();
                                               if (!s)
                                                   return;
                                               withAnimation(Motion::small, [&] { s->current = gesture; });
                                               s->picked = s->picked.peek() + 1;
                                           }}));
        }
        // The rows and the header rest while the demonstration beside them moves.
        const Element list = VStack({.alignment = Alignment::leading(), .spacing = 2}, std::move(rows))
                                 .keptWhileStill()
                                 .frame({.maxWidth = kit::infinity, .alignment = Alignment::leading()});
        const Element row = HStack({.alignment = Alignment::center(), .spacing = 12}, demo, list).frame(std::nullopt, contentHeight);
        return VStack({.alignment = Alignment::center(), .spacing = 0},
                      view(StepHeader{QStringLiteral("Here's how to handle me."), QStringLiteral("Try these on me once the tour is over.")})
                          .keptWhileStill(),
                      row)
            .animation(Motion::small, int(current))
            .task(GesturesStep::walkKey(isVisible, picked), [weak, isVisible](Task &task) {
                // A hidden page still gets a task (its key says "false"), but it never walks, so
                // nothing advances off screen.
                if (isVisible)
                    walk(task, weak);
            });
    }
};

// Compares characters, not pointers.
bool isGesturesStepNode(const Node *node) { return std::string_view(node->spec().kind()) == specKind; }

}  // namespace

const GesturesStep::Info &GesturesStep::info(Gesture gesture) { return infos[int(gesture)]; }

QString GesturesStep::walkKey(bool isVisible, int picked)
{
    // E.g. visible and never picked gives "true-0".
    return QStringLiteral("%1-%2").arg(isVisible ? QStringLiteral("true") : QStringLiteral("false")).arg(picked);
}

Element GesturesStep::body(const Env &) const { return component<GesturesStepComponent>(); }

Element GestureRow::body(const Env &) const
{
    const GesturesStep::Info &row = GesturesStep::info(gesture);
    const Element label = HStack({.alignment = Alignment::center(), .spacing = 8},
                                 Symbol(QString::fromLatin1(row.symbol), 11, Weight::semibold).frame(18, std::nullopt),
                                 Text(QString::fromLatin1(row.caption), Font::system(12, isCurrent ? Weight::semibold : Weight::medium)).layoutPriority(1),
                                 Spacer())
                              .foreground(Color::white(isCurrent ? 1.0 : 0.5))
                              .padding(Edges::horizontal(8))
                              .frame(std::nullopt, rowHeight)
                              .background(Fill(RoundedRectangle(rowRadius, CornerStyle::continuous), Color::white(isCurrent ? 0.1 : 0)))
                              .contentShape(Rectangle());
    // The style closure returns the label unchanged, so pressing adds no look of its own; the
    // contentShape above makes the whole row, spacer area included, take the click.
    return clickableCursor(Button(label, action, [](Element l, bool) { return l; }), false);
}

std::optional<Gesture> shownCurrentGesture(const Tree &tree)
{
    // Depth-first from the root; a leaving node and all beneath it are skipped, so a page on its
    // way out is not reported. The first step node whose state holds a StepState wins; any_cast on
    // a pointer yields null for any other type.
    std::function<std::optional<Gesture>(const Node *)> find = [&](const Node *node) -> std::optional<Gesture> {
        if (!node || node->isLeaving())
            return std::nullopt;
        if (isGesturesStepNode(node))
            if (const auto *state = std::any_cast<std::shared_ptr<StepState>>(&node->state))
                return (*state)->current.peek();
        for (const auto &child : node->children())
            if (auto found = find(child.get()))
                return found;
        return std::nullopt;
    };
    return find(tree.root());
}

bool isInsideGesturesStep(const Node *node)
{
    // Starts at the node itself, so the page's own node counts as inside.
    for (const Node *n = node; n; n = n->parent())
        if (isGesturesStepNode(n))
            return true;
    return false;
}

}  // namespace vesk
