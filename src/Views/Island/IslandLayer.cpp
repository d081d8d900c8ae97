/*
 * Builds the modifiers that make an island layer come and go. islandLayer blurs and fades hidden
 * content and stops its hit testing. Three private components keep memory in their node to delay
 * unmounting, to mount lazily, or to freeze a width, and switchPulse swaps content under a
 * version. The stateful components act in applyTo only when visibility differs from the remembered
 * one. A hide schedules a delayed change through later, a show drops it, and body only reads the
 * memory.
 */
#include "Views/Island/IslandLayer.h"

#include "Model/Motion.h"
#include "Views/Island/IslandHover.h"
#include "Kit/Component.h"
#include "Kit/Node.h"
#include "Kit/Tree.h"
#include "Kit/ViewState.h"
#include "Base/MainQueue.h"

#include <memory>
#include <optional>

namespace vesk {

using namespace kit;

namespace {

// What a layer container remembers between evaluations: the visibility it last saw and the
// pending change that follows a hide. It lives in the retained node, so it ends with it (and the
// pending change is cancelled with it).
template <typename Value>
struct Memory {
    std::optional<bool> lastVisible;
    Value value{};
    WorkItem pending;
};

// Runs `change` on the memory after `seconds` unless the visibility changes first, then describes
// the node again (without animation: nothing asked for one).
template <typename Value>
void later(Node &node, Memory<Value> &memory, double seconds, std::function<void(Value &)> change)
{
    // The closure holds a plain node pointer and a reference into the node's memory; it relies on
    // the work item stored in that same memory going away with the node.
    Node *target = &node;
    memory.pending = mainQueue().after(seconds, [target, &memory, change = std::move(change)] {
        change(memory.value);
        target->tree().invalidate(*target);
    });
}

class MountedWhileShownComponent final : public Component {
public:
    MountedWhileShownComponent(bool isVisible, std::function<Element()> content)
        : isVisible(isVisible), content(std::move(content))
    {
    }
    const char *kind() const override { return "MountedWhileShown"; }
    // std::function has no equality, so every new description counts as changed and applyTo runs
    // on each evaluation.
    bool sameProperties(const Component &) const override { return false; }
    void applyTo(Node &node) const override
    {
        auto &m = viewState<Memory<bool>>(node);
        // The first evaluation always gets past this, as lastVisible starts empty; created hidden,
        // it records false and, with value still false, schedules nothing.
        if (m.lastVisible == isVisible)
            return;
        m.lastVisible = isVisible;
        if (isVisible) {
            // Replacing the pending item drops a scheduled unmount, so content shown again within
            // 0.6 s stays mounted with its state.
            m.pending = WorkItem();
            m.value = true;
        } else if (m.value) {
            later<bool>(node, m, IslandLayerMetrics::unmountDelay, [](bool &mounted) { mounted = false; });
        }
    }
    Element body(const Node &node, const Env &) const override
    {
        // Hidden at time t, value is still true, so the content stays inside the fading layer; at
        // t + 0.6 s the timer clears it, invalidates the node, and this returns Empty.
        const bool mounted = isVisible || viewState<Memory<bool>>(node).value;
        return islandLayer(ZStack({}, mounted ? content() : Empty()), isVisible, 0);
    }
    bool isVisible;
    std::function<Element()> content;
};

class MountedOnceWantedComponent final : public Component {
public:
    MountedOnceWantedComponent(bool wanted, std::function<Element()> content)
        : wanted(wanted), content(std::move(content))
    {
    }
    const char *kind() const override { return "MountedOnceWanted"; }
    bool sameProperties(const Component &) const override { return false; }
    void applyTo(Node &node) const override
    {
        // Only ever set to true, never back, so content once wanted stays in the tree.
        if (wanted)
            viewState<bool>(node) = true;
    }
    Element body(const Node &node, const Env &) const override
    {
        return viewState<bool>(node) ? content() : Empty();
    }
    bool wanted;
    std::function<Element()> content;
};

class IslandWidthComponent final : public Component {
public:
    IslandWidthComponent(Element content, double width, bool isVisible)
        : content(std::move(content)), width(width), isVisible(isVisible)
    {
    }
    const char *kind() const override { return "IslandWidth"; }
    bool sameProperties(const Component &) const override { return false; }
    void applyTo(Node &node) const override
    {
        auto &m = viewState<Memory<std::optional<double>>>(node);
        if (m.lastVisible == isVisible)
            return;
        m.lastVisible = isVisible;
        if (isVisible) {
            m.pending = WorkItem();
            // Showing clears the frozen width, so the live width applies again.
            m.value.reset();
        } else {
            // The width at the moment of hiding is captured now but stored 0.5 s later; hidden at
            // 300 while the island widens to 400, the frame is 400 until the timer, then 300.
            const double kept = width;
            later<std::optional<double>>(node, m, IslandLayerMetrics::widthFreezeDelay,
                                         [kept](std::optional<double> &frozen) { frozen = kept; });
        }
    }
    Element body(const Node &node, const Env &) const override
    {
        const auto &frozen = viewState<Memory<std::optional<double>>>(node).value;
        const double effective = isVisible ? width : frozen.value_or(width);
        return content.frame(effective, std::nullopt);
    }
    void describe(const Node &node, QString &out) const override
    {
        if (const auto &frozen = viewState<Memory<std::optional<double>>>(node).value)
            out += QStringLiteral(" frozen=") + QString::number(*frozen);
    }
    Element content;
    double width;
    bool isVisible;
};

}  // namespace

Element islandLayer(Element content, bool isVisible, double delay)
{
    // The delay applies only when showing; hiding starts its curves at once.
    const Animation blurCurve = isVisible ? Motion::contentFocus.delayed(delay) : Motion::contentBlurOut;
    const Animation fadeCurve = isVisible ? Motion::contentFadeIn.delayed(delay) : Motion::contentFadeOut;
    return content.blur(isVisible ? 0 : IslandLayerMetrics::hiddenBlur)
        .animated(blurCurve)
        .opacity(isVisible ? 1 : 0)
        .animated(fadeCurve)
        .allowsHitTesting(isVisible)
        .environment(isIslandLayerVisible, isVisible);
}

Element MountedWhileShown(bool isVisible, std::function<Element()> content)
{
    return component<MountedWhileShownComponent>(isVisible, std::move(content));
}

Element MountedOnceWanted(bool wanted, std::function<Element()> content)
{
    return component<MountedOnceWantedComponent>(wanted, std::move(content));
}

Element IslandWidth(Element content, double width, bool isVisible)
{
    return component<IslandWidthComponent>(std::move(content), width, isVisible);
}

Element switchPulse(Element content, int version)
{
    using namespace IslandLayerMetrics;
    const UnitPoint leading = UnitPoint::leading();
    Transition insertion;
    // The new content starts switchRise points off and moves to 0, while the old moves from 0 to
    // -switchRise, so both travel the same way.
    insertion.insertion = {.opacity = 0, .scale = switchScale, .anchor = leading, .offsetY = switchRise};
    Transition removal;
    removal.removal = {.opacity = 0, .scale = switchScale, .anchor = leading, .offsetY = -switchRise};
    // id(version) gives the content a new identity per version, so a change removes the old one
    // and inserts the new; the animation is tied to version, so only its changes animate the swap.
    return ZStack({.alignment = Alignment::leading()},
                  content.transition(Transition::asymmetric(insertion, removal)).id(version))
        .animation(Motion::textSwitch, version);
}

}  // namespace vesk
