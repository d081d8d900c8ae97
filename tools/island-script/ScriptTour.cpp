/*
 * Handles the onboarding tour's script verbs: "tour launch" shows onboarding through the
 * SettingsHost that start() builds and stop() releases. "access calendar undetermined" puts the
 * simulated calendar store back to an undecided, non-granting state. "click row" and "expect row"
 * refresh the tree, find a tour row by its quoted title, then either click it or compare its shown
 * value with the rest of the line. execute returns false, leaving the line to other handlers,
 * whenever its words do not match one of these forms.
 */
#include "ScriptTour.h"

#include "App/SettingsHost.h"
#include "Kit/Kit.h"
#include "Platform/sim/SimCalendarStore.h"
#include "ScriptError.h"
#include "ScriptPointing.h"
#include "ScriptValues.h"
#include "Views/Onboarding/TourRows.h"

#include <QProcessEnvironment>

using namespace vesk;

namespace {

// Reads the next JSON token and insists it is a string; `what` names it in the error, e.g. "a
// row's title is a quoted string".
std::string nextQuoted(const std::string &line, size_t &pos, const std::string &what)
{
    const nlohmann::json value = script::nextJson(line, pos);
    if (!value.is_string())
        throw ScriptError(what + " is a quoted string");
    return value.get<std::string>();
}

// Rejects any leftover text once a verb's full form is read, quoting both the verb and the
// leftover.
void noMore(const std::string &verb, const std::string &line, size_t pos)
{
    if (!script::rest(line, pos).empty())
        throw ScriptError("unexpected text after \"" + verb + "\": " + script::rest(line, pos));
}

// Whether the next word is `word`; only then is `pos` moved past it.
bool takeWord(const std::string &line, size_t &pos, const char *word)
{
    // Reads from a copy, so on a mismatch `pos` still points at the word for another handler to
    // read.
    size_t look = pos;
    if (script::nextWord(line, look) != word)
        return false;
    pos = look;
    return true;
}

}  // namespace

ScriptTour::ScriptTour(ScriptWorld &world) : world_(world) {}
ScriptTour::~ScriptTour() = default;

void ScriptTour::start()
{
    // The environment as `env` left it before `start`, as the application reads it at launch.
    host_ = std::make_unique<SettingsHost>(world_.primary(), QProcessEnvironment::systemEnvironment());
}

void ScriptTour::stop() { host_.reset(); }

// Returns false, with `pos` unmoved, for "tour", "access", "click" or "expect" lines whose next
// words don't match, so another handler can claim them.
bool ScriptTour::execute(const std::string &verb, const std::string &line, size_t &pos)
{
    if (verb == "tour") {
        if (!takeWord(line, pos, "launch"))
            return false;
        world_.requireStarted(verb);
        noMore("tour launch", line, pos);
        host_->showOnboarding();
        world_.time.flush();
        return true;
    }
    if (verb == "access") {
        // Both words come from a copy; "access" followed by anything else stays unread for another
        // handler.
        size_t look = pos;
        if (script::nextWord(line, look) != "calendar" || script::nextWord(line, look) != "undetermined")
            return false;
        pos = look;
        noMore("access calendar undetermined", line, pos);
        // Only the simulated store can be reset this way; any other store is a script error.
        auto *store = dynamic_cast<SimCalendarStore *>(&calendarStore());
        if (!store)
            throw ScriptError("access calendar drives the simulated calendar, not a folder");
        store->setStatus(CalendarAccess::notDetermined);
        store->setGrantsRequests(false);
        return true;
    }
    if (verb != "click" && verb != "expect")
        return false;
    if (!takeWord(line, pos, "row"))
        return false;
    world_.requireStarted(verb);
    const QString title = QString::fromStdString(nextQuoted(line, pos, "a row's title"));
    kit::Tree &tree = world_.tree();
    // Refresh the tree and flush pending time first, so the lookup sees the state left by earlier
    // steps.
    tree.update();
    world_.time.flush();
    const std::optional<TourRowState> row = findTourRow(tree, title);
    // The JSON-quoted title, used only in failure messages.
    const std::string named = script::jsonString(title.toStdString());
    if (verb == "click") {
        noMore("click row", line, pos);
        // A missing row is a recorded failure, not a script error, so the run goes on.
        if (!row) {
            world_.fail("expected a visible tour row " + named);
            return true;
        }
        // Aim at the accessory's centre if there is one, else 4 px in from the right edge at
        // mid-height; e.g. right 300, centre y 20 gives (296, 20).
        const QPointF p = row->accessory ? row->accessory->center() : QPointF(row->rect.right() - 4, row->rect.center().y());
        ScriptPointing::clickAt(tree, p, [this] { world_.time.flush(); });
        return true;
    }
    // Everything after the title is the expected text, compared verbatim.
    const std::string expected = script::rest(line, pos);
    if (expected.empty())
        throw ScriptError("expect row \"TITLE\" needs a value");
    if (!row) {
        world_.fail("expected a visible tour row " + named);
        return true;
    }
    // The row's value, with " disabled" appended when disabled; e.g. value "On" on a disabled row
    // gives "On disabled".
    const std::string actual = (row->value + (row->disabled ? QStringLiteral(" disabled") : QString())).toStdString();
    if (actual != expected)
        world_.fail("row " + named + ": expected " + expected + ", got " + actual);
    return true;
}
