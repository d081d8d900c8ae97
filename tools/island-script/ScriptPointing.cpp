/*
 * Runs the script verbs that inspect and drive the drawn island tree. They list drawn texts,
 * symbols and controls, check that an item is or is not visible, and send pointer moves, clicks
 * and right-clicks at a point or at a named item. They also read tooltips, choose from the menu
 * the last right-click produced, and compare symbol shapes at their drawn weights. handles()
 * decides which verbs reach execute(), which runs due work before each verb and after every
 * pointer event. lastMenu_ carries a right-click's menu over to later "choose" lines, and failed
 * expectations go to ctx.fail while malformed lines throw ScriptError.
 */
#include "ScriptPointing.h"

#include "Kit/DrawnItems.h"
#include "Kit/SymbolWeight.h"
#include "ScriptError.h"
#include "ScriptValues.h"
#include "Views/Diagnostics/DrawnItemList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>

using namespace vesk;
using kit::DrawnItem;

namespace {

// The verbs handles() accepts. A verb listed here that execute does not name falls into its target
// branch, which parses a target and then sends nothing.
const std::vector<std::string> pointingVerbs = {"views", "texts", "symbols", "controls", "visible", "invisible",
                                               "pointer", "click", "mousedown", "mouseup", "rightclick", "choose",
                                               "tooltip", "symbol-shapes"};

std::string quoted(const QString &text) { return script::jsonString(text.toStdString()); }

std::vector<DrawnItem> listed(const kit::Tree &tree, DrawnItem::Kind kind) { return DrawnItemList::visible(tree, kind); }

// Reads one JSON value at pos and requires a string; `what` names the argument in the error, e.g.
// "a text name is a quoted string".
std::string nextString(const std::string &line, size_t &pos, const std::string &what)
{
    const nlohmann::json value = script::nextJson(line, pos);
    if (!value.is_string())
        throw ScriptError(what + " is a quoted string");
    return value.get<std::string>();
}

// Skips spaces and tabs on a copy of pos, so the caller can choose between a quoted name and a
// bare word before consuming either.
bool startsQuoted(const std::string &line, size_t pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    return pos < line.size() && line[pos] == '"';
}

struct Target {
    std::optional<QPointF> point;  // absent: not found (already reported)
};

// X,Y or "NAME" [FX FY]: the first control so named, else the first text equal to it.
Target target(const std::string &line, size_t &pos, const ScriptPointing::Context &ctx)
{
    // Bare form: the word splits at its first comma, so "40,12" gives the point (40, 12); a word
    // with no comma, or no word at all, throws.
    if (!startsQuoted(line, pos)) {
        const std::string word = script::nextWord(line, pos);
        const auto comma = word.find(',');
        if (word.empty() || comma == std::string::npos)
            throw ScriptError("a target is X,Y or a quoted name, not \"" + word + "\"");
        return {QPointF(script::number(word.substr(0, comma)), script::number(word.substr(comma + 1)))};
    }
    const QString name = QString::fromStdString(nextString(line, pos, "a target name"));
    // Fractions default to the centre: a rect at x=10, y=20, 100 by 40 gives (60, 40), while "0 1"
    // gives its bottom-left corner (10, 60).
    double fx = 0.5, fy = 0.5;
    const std::string first = script::nextWord(line, pos);
    if (!first.empty()) {
        const std::string second = script::nextWord(line, pos);
        // Fractions come as a pair; a lone first number throws instead of leaving the other one at
        // 0.5.
        if (second.empty())
            throw ScriptError("a target's fractions are two numbers, FX FY");
        fx = script::number(first);
        fy = script::number(second);
    }
    // Runs due work before searching, so the lookup sees the tree as of now.
    ctx.runDue();
    std::optional<QRectF> rect;
    // Controls are searched before texts, so a control and a text with the same name resolve to
    // the control; within each list the first match wins.
    for (const DrawnItem &item : listed(ctx.tree, DrawnItem::Kind::control))
        if (item.text == name) {
            rect = item.rect;
            break;
        }
    if (!rect)
        for (const DrawnItem &item : listed(ctx.tree, DrawnItem::Kind::text))
            if (item.text == name) {
                rect = item.rect;
                break;
            }
    if (!rect) {
        // A missing name is a failed expectation, not a syntax error; the empty Target tells
        // execute to send nothing.
        ctx.fail("expected a visible " + quoted(name));
        return {};
    }
    return {QPointF(rect->x() + fx * rect->width(), rect->y() + fy * rect->height())};
}

// pos is taken by value, so this only checks that script::rest finds nothing left, and quotes any
// leftover text in the error.
void noMore(const std::string &verb, const std::string &line, size_t pos)
{
    if (!script::rest(line, pos).empty())
        throw ScriptError("unexpected text after \"" + verb + "\": " + script::rest(line, pos));
}

}  // namespace

bool ScriptPointing::handles(const std::string &verb)
{
    return std::find(pointingVerbs.begin(), pointingVerbs.end(), verb) != pointingVerbs.end();
}

void ScriptPointing::printItems(std::ostream &out, const kit::Tree &tree, DrawnItem::Kind kind)
{
    out << DrawnItemList::lines(tree, kind);
}

// Draws the island at both scales, then compares every symbol drawn in this run, at the size and
// weight it was drawn, with its regular drawing: a heavier weight that merged parts, closed a
// cut-out or joined strokes across the middle is a failure.
static void checkSymbolShapes(const kit::Tree &tree)
{
    // The images from both renders are discarded; the renders exist only so that kit::symbolsDrawn
    // reports every symbol this run drew.
    for (double scale : {1.0, 2.0})
        (void)tree.render(scale);
    const std::vector<kit::DrawnSymbol> drawn = kit::symbolsDrawn();
    // An empty list fails, so the check cannot pass without comparing anything.
    if (drawn.empty())
        throw ScriptError("symbol-shapes: no symbol was drawn");
    std::string changed;
    for (const kit::DrawnSymbol &s : drawn) {
        // Both images use the same name, size and white ink, so only the weight differs between
        // the two ink shapes.
        const kit::InkShape regular = kit::inkShape(kit::symbolImage(s.name, s.devicePixels, kit::Weight::regular, Qt::white));
        const kit::InkShape weighted = kit::inkShape(kit::symbolImage(s.name, s.devicePixels, s.weight, Qt::white));
        if (regular != weighted)
            changed += " " + s.name.toStdString() + "@" + std::to_string(std::lround(s.devicePixels)) + "px";
    }
    // Every changed symbol is collected first, so one failure lists them all, each as NAME@24px
    // with its device pixels rounded.
    if (!changed.empty())
        throw ScriptError("symbols that lost their shape at their weight:" + changed);
}

void ScriptPointing::execute(const std::string &verb, const std::string &line, size_t &pos, const Context &ctx)
{
    kit::Tree &tree = ctx.tree;
    // Running due work here and again after each event lets each press or release act on the
    // effects of the one before.
    ctx.runDue();
    auto send = [&](const kit::PointerEvent &event) {
        tree.handlePointer(event);
        ctx.runDue();
    };

    if (verb == "views") {
        noMore(verb, line, pos);
    } else if (verb == "symbol-shapes") {
        noMore(verb, line, pos);
        checkSymbolShapes(tree);
    } else if (verb == "texts" || verb == "symbols" || verb == "controls") {
        noMore(verb, line, pos);
        const DrawnItem::Kind kind = verb == "texts"     ? DrawnItem::Kind::text
                                     : verb == "symbols" ? DrawnItem::Kind::symbol
                                                         : DrawnItem::Kind::control;
        printItems(ctx.out, tree, kind);
    } else if (verb == "visible" || verb == "invisible") {
        DrawnItem::Kind kind = DrawnItem::Kind::text;
        std::string name;
        std::string what;
        // A quoted word is a text; otherwise the verb takes symbol NAME as a bare word or control
        // "NAME" as a quoted string.
        if (startsQuoted(line, pos)) {
            name = nextString(line, pos, "a text");
            what = quoted(QString::fromStdString(name));
        } else {
            const std::string word = script::nextWord(line, pos);
            if (word == "symbol") {
                kind = DrawnItem::Kind::symbol;
                name = script::nextWord(line, pos);
                if (name.empty())
                    throw ScriptError("\"" + verb + " symbol\" needs a symbol name");
                what = "symbol " + name;
            } else if (word == "control") {
                kind = DrawnItem::Kind::control;
                name = nextString(line, pos, "a control's name");
                what = "control " + quoted(QString::fromStdString(name));
            } else {
                throw ScriptError("\"" + verb + "\" takes \"TEXT\", symbol NAME or control \"NAME\"");
            }
        }
        noMore(verb, line, pos);
        const QString wanted = QString::fromStdString(name);
        const auto items = listed(tree, kind);
        // Only exact matches among the visible items of the chosen kind count.
        const bool found = std::any_of(items.begin(), items.end(), [&](const DrawnItem &i) { return i.text == wanted; });
        if (verb == "visible" && !found)
            ctx.fail("expected a visible " + what);
        if (verb == "invisible" && found)
            ctx.fail("expected no visible " + what);
    } else if (size_t after = pos; verb == "pointer" && script::nextWord(line, after) == "out") {
        noMore(verb, line, after);
        pos = after;
        send(kit::PointerEvent::leave());
    } else if (verb == "choose") {
        const QString title = QString::fromStdString(nextString(line, pos, "a menu item's title"));
        noMore(verb, line, pos);
        // Dividers never match, even with an equal title, and the first matching item wins; an
        // item without an action still counts as chosen.
        const auto it = std::find_if(lastMenu_.begin(), lastMenu_.end(),
                                     [&](const kit::MenuItem &item) { return !item.isDivider && item.title == title; });
        if (it == lastMenu_.end()) {
            ctx.fail("expected a menu item " + quoted(title));
            return;
        }
        if (it->action)
            it->action();
        ctx.runDue();
    } else {
        // The verbs that take a target.
        const Target t = target(line, pos, ctx);
        noMore(verb, line, pos);
        // target() has already reported an unfound name, so nothing is sent.
        if (!t.point)
            return;
        const QPointF p = *t.point;
        if (verb == "pointer") {
            // Every target verb moves to the point first, so hover follows the pointer; mousedown
            // and mouseup let a script hold a press across other verbs.
            send(kit::PointerEvent::move(p));
        } else if (verb == "click") {
            send(kit::PointerEvent::move(p));
            send(kit::PointerEvent::press(p));
            send(kit::PointerEvent::release(p));
        } else if (verb == "mousedown") {
            send(kit::PointerEvent::move(p));
            send(kit::PointerEvent::press(p));
        } else if (verb == "mouseup") {
            send(kit::PointerEvent::move(p));
            send(kit::PointerEvent::release(p));
        } else if (verb == "rightclick") {
            std::optional<std::vector<kit::MenuItem>> menu;
            vesk::Connection c = tree.contextMenuRequested.connect(
                [&menu](const std::vector<kit::MenuItem> &items, QPointF) { menu = items; });
            send(kit::PointerEvent::move(p));
            send(kit::PointerEvent::press(p, Qt::RightButton));
            send(kit::PointerEvent::release(p, Qt::RightButton));
            // With no menu requested, lastMenu_ becomes empty, so a later "choose" fails instead
            // of reusing an older menu; if several are requested, the last one is kept.
            lastMenu_ = menu.value_or(std::vector<kit::MenuItem>{});
            // Prints "---" for a divider, else the item's symbol (or "-" when it has none) and its
            // quoted title.
            for (const kit::MenuItem &item : lastMenu_) {
                if (item.isDivider)
                    ctx.out << "---\n";
                else
                    ctx.out << (item.symbol.isEmpty() ? std::string("-") : item.symbol.toStdString()) << " "
                            << quoted(item.title) << "\n";
            }
        } else if (verb == "tooltip") {
            const auto text = tree.tooltipAt(p);
            // Prints "none" when the point has no tooltip.
            ctx.out << (text ? quoted(*text) : std::string("none")) << "\n";
        }
    }
}

// Sends the same move, press and release as "click", but runs due work only once, after
// tree.update, rather than between events.
void ScriptPointing::clickAt(kit::Tree &tree, QPointF point, const std::function<void()> &runDue)
{
    tree.handlePointer(kit::PointerEvent::move(point));
    tree.handlePointer(kit::PointerEvent::press(point));
    tree.handlePointer(kit::PointerEvent::release(point));
    tree.update();
    runDue();
}
