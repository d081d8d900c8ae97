/*
 * Builds the developer listing of what a Kit tree draws: `visible` filters what `kit::drawnItems`
 * yields by kind and visibility, `lines` turns each kept item into one text line, and `write`
 * stores those lines in a file with mode 0644 and no sync to disk.
 */
#include "Views/Diagnostics/DrawnItemList.h"

#include "Base/JsonString.h"
#include "Kit/Tree.h"
#include "Platform/AtomicFile.h"

#include <cmath>
#include <cstdio>

namespace vesk::DrawnItemList {

namespace {

std::string rectText(const QRectF &r)
{
    return std::to_string(std::lround(r.x())) + "," + std::to_string(std::lround(r.y())) + " "
           + std::to_string(std::lround(r.width())) + "x" + std::to_string(std::lround(r.height()));
}

}  // namespace

std::vector<kit::DrawnItem> visible(const kit::Tree &tree, kit::DrawnItem::Kind kind)
{
    std::vector<kit::DrawnItem> out;
    // Each matching item is moved out of the collection `drawnItems` returns, so no copy is made.
    for (kit::DrawnItem &item : kit::drawnItems(tree))
        if (item.kind == kind && item.isVisible() && (kind != kit::DrawnItem::Kind::control || item.takesHits))
            out.push_back(std::move(item));
    return out;
}

std::string lines(const kit::Tree &tree, kit::DrawnItem::Kind kind)
{
    std::string out;
    for (const kit::DrawnItem &item : visible(tree, kind)) {
        out += rectText(item.rect) + " ";
        if (kind == kit::DrawnItem::Kind::symbol) {
            char alpha[32];
            // The printed alpha is the tint alpha times the item's opacity, e.g. a tint of 0.5 at
            // opacity 0.8 prints "0.40".
            std::snprintf(alpha, sizeof alpha, "%.2f", item.tintAlpha * item.opacity);
            out += item.text.toStdString() + " " + alpha;
        } else {
            out += jsonString(item.text.toStdString());
            if (kind == kit::DrawnItem::Kind::control && item.disabled)
                out += " disabled";
        }
        out += "\n";
    }
    return out;
}

void write(const kit::Tree *tree, kit::DrawnItem::Kind kind, const std::string &path)
{
    // A null tree still replaces the file, leaving it empty.
    const std::string text = tree ? lines(*tree, kind) : std::string();
    replaceFileAtomically(path, text, 0644, Sync::never);
}

}  // namespace vesk::DrawnItemList
