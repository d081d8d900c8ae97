#pragma once

#include "Kit/DrawnItems.h"

#include <string>
#include <vector>

namespace kit {
class Tree;
}

namespace vesk {

// What a tree draws, listed for a developer or a test to read: the same lines island-script's
// "texts" and "controls" print and the diagnostics' snapshot writes.
namespace DrawnItemList {

// The visible items of one kind, depth first; controls only where the pointer reaches them.
std::vector<kit::DrawnItem> visible(const kit::Tree &tree, kit::DrawnItem::Kind kind);

// One line per visible item, each ended by a line feed: `x,y wxh` (tree points, rounded, halves
// away from zero), then for texts and controls the text as a JSON string (a disabled control adds
// " disabled"), for symbols the name and its alpha with two decimals.
std::string lines(const kit::Tree &tree, kit::DrawnItem::Kind kind);

// Writes the lines atomically; no tree gives an empty file. A failed write leaves nothing behind
// and is not reported.
void write(const kit::Tree *tree, kit::DrawnItem::Kind kind, const std::string &path);

}  // namespace DrawnItemList

}  // namespace vesk
