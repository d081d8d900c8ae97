/*
 * Keeps one kit::Tree per island model, keyed by the model's address and rooted in a NotchView on
 * that model. treeOf creates trees on demand. Once any tree exists, sync keeps the map in step
 * with the live islands. execute runs the render and dump verbs on an island's tree after bringing
 * it up to date.
 */
#include "ScriptViews.h"


#include "Views/Diagnostics/LayerDump.h"
#include "Views/Diagnostics/WindowSnapshot.h"
#include "App/ViewWiring.h"
#include "Views/Island/NotchView.h"
#include "ScriptError.h"
#include "ScriptValues.h"

#include <cmath>

using namespace vesk;

void ScriptViews::sync(const std::vector<std::shared_ptr<NotchViewModel>> &islands)
{
    // Until some tree has been asked for, no island gets one.
    if (trees_.empty())
        return;
    // A new map replaces the old one, so the trees of islands no longer listed are dropped, since
    // they are never moved across.
    std::map<const NotchViewModel *, std::unique_ptr<kit::Tree>> kept;
    for (const auto &island : islands) {
        auto it = trees_.find(island.get());
        if (it != trees_.end()) {
            kept.emplace(island.get(), std::move(it->second));
            continue;
        }
        kept.emplace(island.get(), makeTree(*island));
    }
    trees_ = std::move(kept);
}

void ScriptViews::installStandardViews()
{
    // The static's initialiser runs only on the first call, however many trees are made
    // afterwards.
    static const bool installed = (vesk::installStandardViews(), true);
    (void)installed;
}

std::unique_ptr<kit::Tree> ScriptViews::makeTree(NotchViewModel &island)
{
    installStandardViews();
    auto tree = std::make_unique<kit::Tree>(QSizeF(NotchView::panelWidth, NotchView::panelHeight));
    // The root is set without animation, so a tree created mid-run shows the island in its current
    // state at once.
    kit::withoutAnimation([&] { tree->setRoot(kit::view(NotchView{&island})); });
    return tree;
}

kit::Tree &ScriptViews::treeOf(NotchViewModel &island)
{
    auto &tree = trees_[&island];
    if (!tree)
        tree = makeTree(island);
    return *tree;
}

const kit::Tree *ScriptViews::existingTree(const NotchViewModel &island) const
{
    const auto found = trees_.find(&island);
    return found == trees_.end() ? nullptr : found->second.get();
}

bool ScriptViews::execute(const std::string &verb, const std::string &line, size_t &pos, NotchViewModel &island)
{
    if (verb != "render" && verb != "dump")
        return false;
    const std::string file = script::nextWord(line, pos);
    if (file.empty())
        throw ScriptError("\"" + verb + "\" needs a file name");
    // The scale defaults to 2; an explicit scale must be finite and within (0, 8], so "inf" and
    // "0" are rejected.
    double scale = 2;
    if (verb == "render") {
        const std::string word = script::nextWord(line, pos);
        if (!word.empty()) {
            scale = script::number(word);
            if (!std::isfinite(scale) || scale <= 0 || scale > 8)
                throw ScriptError("a render scale is a number above 0, up to 8");
        }
    }
    if (!script::rest(line, pos).empty())
        throw ScriptError("unexpected text after \"" + verb + " " + file + "\": " + script::rest(line, pos));
    kit::Tree &tree = treeOf(island);
    // The tree is updated before writing so that the file reflects the island at the current
    // virtual time.
    tree.update();
    if (verb == "dump") {
        LayerDump::write(&tree, file);
        return true;
    }
    const WindowSnapshot::Window window{&tree, true, QRect(0, 0, int(NotchView::panelWidth), int(NotchView::panelHeight)),
                                        scale};
    WindowSnapshot::write(window, file, false);
    return true;
}
