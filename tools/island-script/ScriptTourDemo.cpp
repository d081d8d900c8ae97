/*
 * Claims "click row" and "expect row" lines whose quoted title is the caption of a gesture shown
 * as a visible control on the gestures page, and also reports the shown gesture demo as "demo."
 * fields. execute reads ahead on a copy of the position and only moves `pos` once the row proves
 * to be a gesture row. Any other title, or a world not yet started, returns false so another
 * handler can take the line. Clicks hit the row's empty right-hand part, and expectations compare
 * whether the row's gesture is the one currently shown.
 */
#include "ScriptTourDemo.h"

#include "Kit/Kit.h"
#include "ScriptError.h"
#include "ScriptPointing.h"
#include "ScriptValues.h"
#include "Views/Onboarding/GestureDemo.h"
#include "Views/Onboarding/GesturesStep.h"

#include <optional>

using namespace vesk;

namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

// Tries each gesture value from 0 up to gestureCount and returns the first whose caption matches
// exactly.
std::optional<Gesture> gestureCaptioned(const QString &caption)
{
    for (int raw = 0; raw < gestureCount; ++raw)
        if (caption == QLatin1String(GesturesStep::info(Gesture(raw)).caption))
            return Gesture(raw);
    return std::nullopt;
}

// The visible row button of the gestures page named by its caption.
std::optional<kit::DrawnItem> gestureRow(const kit::Tree &tree, const QString &caption)
{
    // Only a visible control whose text equals the caption and lies inside the gestures step
    // counts; a same-text item elsewhere is skipped.
    for (const kit::DrawnItem &item : kit::drawnItems(tree))
        if (item.kind == kit::DrawnItem::Kind::control && item.isVisible() && item.text == caption && isInsideGesturesStep(item.node))
            return item;
    return std::nullopt;
}

}  // namespace

bool ScriptTourDemo::execute(const std::string &verb, const std::string &line, size_t &pos)
{
    if (verb != "click" && verb != "expect")
        return false;
    // Everything is read from `look`, so a wrong word, an unquoted title or an unstarted world
    // declines with `pos` untouched.
    size_t look = pos;
    if (script::nextWord(line, look) != "row" || !world_.started())
        return false;
    const nlohmann::json title = script::nextJson(line, look);
    if (!title.is_string())
        return false;
    const QString caption = QString::fromStdString(title.get<std::string>());
    kit::Tree &tree = world_.tree();
    // Refresh and flush before searching, so the row's visibility reflects earlier steps.
    tree.update();
    world_.time.flush();
    const std::optional<Gesture> gesture = gestureCaptioned(caption);
    // The tree is searched only when the caption names a gesture; otherwise there is no row.
    const std::optional<kit::DrawnItem> row = gesture ? gestureRow(tree, caption) : std::nullopt;
    if (!row)
        return false;  // not a gesture row: the tour's own rows answer
    // Only now, with a gesture row found, is the line consumed.
    pos = look;
    if (verb == "click") {
        if (!script::rest(line, pos).empty())
            throw ScriptError("unexpected text after \"click row\": " + script::rest(line, pos));
        // The row's empty right-hand part.
        const QPointF p(row->rect.right() - 4, row->rect.center().y());
        // Time is flushed after the click so its consequences settle before the next step.
        ScriptPointing::clickAt(tree, p, [this] { world_.time.flush(); });
        return true;
    }
    const std::string expected = script::rest(line, pos);
    // Unlike tour rows, a gesture row's only values are "current" and "other"; anything else is a
    // script error.
    if (expected != "current" && expected != "other")
        throw ScriptError("expect row \"" + title.get<std::string>() + "\" on the gestures page takes current or other");
    // Compares optionals, so when no gesture is shown the result is "other".
    const std::string actual = shownCurrentGesture(tree) == gesture ? "current" : "other";
    if (actual != expected)
        world_.fail("row " + script::jsonString(title.get<std::string>()) + ": expected " + expected + ", got " + actual);
    return true;
}

void ScriptTourDemo::addFields(std::map<std::string, std::string> &fields) const
{
    // With no started world or no demo on screen, every field reads "none".
    const std::optional<ShownGestureDemo> shown = world_.started() ? shownGestureDemo(world_.tree()) : std::nullopt;
    // The nine keys reported as "none"; they match the fields written below.
    static const char *names[] = {"gesture", "pointer", "pressed", "swollen", "open", "page", "pull", "flipped", "menu"};
    if (!shown) {
        for (const char *name : names)
            fields[std::string("demo.") + name] = "none";
        return;
    }
    // Borrowed pointer into `shown`, which holds the state for the rest of this call.
    const GestureDemoState *demo = shown->state.get();
    fields["demo.gesture"] = gestureCaseName(shown->gesture).toStdString();
    const QPointF pointer = demo->pointer.peek();
    // Written as "x,y", e.g. "12,40", using compact number text.
    fields["demo.pointer"] = script::compact(pointer.x()) + "," + script::compact(pointer.y());
    fields["demo.pressed"] = flag(demo->pressed.peek());
    fields["demo.swollen"] = flag(demo->swollen.peek());
    fields["demo.open"] = flag(demo->isOpen.peek());
    fields["demo.page"] = std::to_string(demo->page.peek());
    fields["demo.pull"] = script::compact(demo->pull.peek());
    fields["demo.flipped"] = flag(demo->flipped.peek());
    fields["demo.menu"] = flag(demo->menu.peek());
}
