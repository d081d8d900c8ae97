/*
 * Turns an island's view model into named text fields, which `print` shows in a fixed order and
 * `expect` checks one at a time. `fields` reads the model, then lets the readouts, settings,
 * calendar, now-playing, extension verbs and every module add their own entries to the same map.
 * `printLine` takes only the keys in `printOrder` from that map, so fields added for `expect` are
 * built but not printed. `expect` flushes the script clock before reading any settings-owned or
 * module-owned field, then reports a mismatch as a failure without stopping the script.
 */
#include "ScriptRunner.h"

#include "ScriptError.h"
#include "ScriptValues.h"

#include <set>

using namespace vesk;

// The fields that `print` and `expect` read.

namespace {

// Fields of `print`, in their order.
const std::vector<std::string> printOrder = {"t",    "state", "peek",    "ongoing", "lastPeek", "open",
                                             "page", "size",  "style",   "islands", "layout",   "text"};

using script::compact;

std::string caseName(const std::optional<Peek> &value)
{
    return value ? value->caseName() : "none";
}

}  // namespace

std::map<std::string, std::string> ScriptRunner::fields(const NotchViewModel &model) const
{
    std::map<std::string, std::string> f;
    char t[32];
    // Three decimals always, so 1.5 prints as "1.500".
    std::snprintf(t, sizeof t, "%.3f", time_.now());
    f["t"] = t;
    f["state"] = name(model.state());
    f["peek"] = caseName(model.peek.peek());
    f["ongoing"] = caseName(model.ongoing.peek());
    f["lastPeek"] = caseName(model.lastPeek.peek());
    f["open"] = model.isOpen.peek() ? "true" : "false";
    // `at` throws std::out_of_range if the model's page index is outside its page list.
    f["page"] = model.pages().at(static_cast<size_t>(model.page())).description();
    const Size size = model.size();
    f["size"] = script::compact(size.width) + "x" + script::compact(size.height);
    f["style"] = name(model.style.peek());
    f["islands"] = std::to_string(islands_.size());
    // Empty, not "none", when no layout is attached.
    f["layout"] = layout_ ? layout_->islandLayout() : "";
    const auto drawn = model.peekToDraw();
    // "none" covers two cases: no peek to draw, or a drawn peek without text; otherwise the text
    // is JSON-quoted.
    const auto text = drawn ? drawn->text() : std::nullopt;
    f["text"] = text ? script::jsonString(text->toStdString()) : "none";
    // Fields for `expect` only, not printed.
    f["hoveredControls"] = std::to_string(model.hoveredControls);
    // The shape the island's view asks for under the script's pointer, as its window would show.
    const kit::Tree *tree = views_.existingTree(model);
    // Before the view has a tree the field reads "arrow".
    f["cursor"] = tree && tree->cursor() == Qt::PointingHandCursor ? "pointingHand" : "arrow";
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    f["switching"] = flag(model.isSwitchingSpace.peek());
    f["fullscreen"] = flag(model.isFullscreenSpace.peek());
    f["volume"] = script::compact(model.volumeLevel.peek());
    f["muted"] = flag(model.isMuted.peek());
    std::string ids;
    for (const auto &device : model.outputs.peek())
        ids += (ids.empty() ? "" : ",") + std::to_string(device.id);
    f["outputs"] = ids.empty() ? "none" : ids;
    const auto current = model.currentOutputID.peek();
    f["current"] = current ? std::to_string(*current) : "none";
    const auto &front = model.frontmostBundleID.peek();
    f["frontmost"] = front ? *front : "none";
    // Only a device-kind peek has a symbol; every other peek, and no peek, reads "none".
    if (const auto shown = model.peek.peek(); shown && shown->kind() == Peek::Kind::device)
        f["device"] = shown->as<Peek::Device>()->symbol;
    else
        f["device"] = "none";
    readouts_.addFields(f, model);
    settings_->addFields(f);
    calendar_.addFields(f, model);
    // Now-playing entries are assigned, so a name set earlier in this map takes the now-playing
    // value.
    for (auto &[name, value] : nowPlaying_.fields(time_.wallNow()))
        f[name] = value;
    extensionVerbs_.addFields(f);
    for (const auto &module : modules_)
        module->addFields(f);
    return f;
}

std::string ScriptRunner::printLine(const NotchViewModel &model) const
{
    const auto f = fields(model);
    std::string line;
    // Every key in `printOrder` is set above, so `at` finds it unless a later contributor removed
    // it.
    for (const auto &key : printOrder) {
        if (!line.empty())
            line += ' ';
        line += key + "=" + f.at(key);
    }
    return line;
}

void ScriptRunner::expect(const std::string &name, const std::string &value)
{
    // Names whose values depend on pending settings work, so reading them waits for the clock to
    // be flushed.
    static const std::set<std::string> settingsFields = {"pane",   "back",     "forward",  "windowTitle", "backEnabled",
                                                         "forwardEnabled", "frost", "sidebar", "windows",
                                                         "tourPage", "loginItem", "opened", "terminated"};
    // Module fields are built here only to learn their names; the values are thrown away.
    std::map<std::string, std::string> moduleFields;
    for (const auto &module : modules_)
        module->addFields(moduleFields);
    if (settingsFields.count(name) || ScriptSettings::keyField(name) || moduleFields.count(name))
        time_.flush();
    // A settings key is answered by `keyField` alone, and the early return keeps it from reaching
    // the unknown-field error below.
    if (const auto keyed = ScriptSettings::keyField(name)) {
        if (*keyed != value) {
            // A mismatch prints "file:line: expected name=value, got name=actual", marks the run
            // failed, and lets the script go on.
            err_ << file_ << ":" << lineNumber_ << ": expected " << name << "=" << value << ", got " << name << "="
                 << *keyed << "\n";
            failed_ = true;
        }
        return;
    }
    // Read from the selected island, not always the primary one.
    const auto f = fields(selected());
    auto it = f.find(name);
    // An unknown name is a script error, unlike a wrong value, which is only a failed expectation.
    if (it == f.end())
        throw ScriptError("unknown field \"" + name + "\"");
    if (it->second != value) {
        err_ << file_ << ":" << lineNumber_ << ": expected " << name << "=" << value << ", got " << name << "="
             << it->second << "\n";
        failed_ = true;
    }
}

int ScriptRunner::indexOf(const void *model) const
{
    // Linear search by identity; a performer that is not one of the islands gives -1.
    for (size_t i = 0; i < islands_.size(); ++i) {
        if (islands_[i].get() == model)
            return static_cast<int>(i);
    }
    return -1;
}

void ScriptRunner::printHaptics()
{
    // `take` drains the recorded haptics, so each is printed once, as "islandIndex patternName".
    for (const auto &entry : haptics_.take())
        out_ << indexOf(entry.performer) << " " << hapticPatternName(entry.pattern) << "\n";
}
