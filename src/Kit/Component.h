#pragma once

#include "Kit/Element.h"

#include <concepts>
#include <memory>
#include <utility>

namespace kit {

// A node kind of a view's own whose body is described from its retained node: what the view keeps
// there (viewState, sharedViewState) decides what its body shows, and it may act as each new
// description reaches the node (start or cancel a wait it keeps there). This is all a view states;
// Kit's own kinds state the rest (layout, painting, hits, drawnItems), and a component leaves all
// of that to its body. Made with `component<C>(args...)`.
class Component {
public:
    virtual ~Component() = default;
    // Names the node in the dump, and for a view that looks for its own nodes in a tree.
    virtual const char *kind() const = 0;
    // Whether `other`, a description of the same class, has equal properties. The node then keeps
    // its body, and is described again only when something its body read changes.
    virtual bool sameProperties(const Component &other) const = 0;
    // Runs as a description reaches the node (the first one, one whose properties differ from the
    // last, and every one when the whole tree is described again), before its body is described.
    virtual void applyTo(Node &node) const {}
    // The body, described from the node's state. What it reads of Observed fields (the node's
    // state's among them) describes it again when they change.
    virtual Element body(const Node &node, const Env &env) const = 0;
    // Extra words for the node's line in the dump.
    virtual void describe(const Node &node, QString &out) const {}
};

namespace detail {

// The node kind that carries a component: it is one of Kit's own, final, and hands the component
// only what a component states. Two component classes never match each other, whatever their kind.
template <std::derived_from<Component> C>
class ComponentSpec final : public Spec {
public:
    template <typename... A>
    explicit ComponentSpec(A &&...args) : component_(std::forward<A>(args)...)
    {}
    const char *kind() const override { return component_.kind(); }
    bool sameProperties(const Spec &other) const override
    {
        return component_.sameProperties(static_cast<const ComponentSpec &>(other).component_);
    }
    void apply(Node &node, const Spec *, ReconcileContext &) const override { component_.applyTo(node); }
    bool isComponent() const override { return true; }
    Element evaluateAt(const Node &node, const Env &env) const override { return component_.body(node, env); }
    void describe(const Node &node, QString &out) const override { component_.describe(node, out); }

private:
    const C component_;
};

}  // namespace detail

// An element of the component `C`, made from `C`'s constructor arguments.
template <std::derived_from<Component> C, typename... A>
Element component(A &&...args)
{
    return Element(std::make_shared<const detail::ComponentSpec<C>>(std::forward<A>(args)...));
}

}  // namespace kit
