/*
 * Runs an island script line by line on the simulated platform and the virtual clock. Each line's
 * verb goes first to the settings handler, then to the script modules, then to this file's own
 * chain, and last to the helper objects for now playing, extensions, calendar, readouts, views and
 * pointing. Verbs before "start" declare the machine: screens, mirrors, environment and catalogue.
 * "start" builds the primary model, its mirrors or a screen layout, the readout rules and the
 * running extensions, and later verbs act on the primary or the selected island. A ScriptError
 * ends the run with 2, while failures sent through the fail callbacks set failed_ and the script
 * goes on, ending with 1.
 */
#include "ScriptRunner.h"

#include "Model/ReadoutRules.h"

#include "ScriptError.h"
#include "ScriptValues.h"

#include "Model/Defaults.h"
#include "Services/Extensions/SimulatedExtension.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Services/NowPlaying/VolumeService.h"
#include "Platform/UserDefaults.h"
#include "Services/Readouts/CalendarService.h"
#include "Services/Readouts/CountdownTimer.h"

#include <QFile>

#include <algorithm>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>

using namespace vesk;

namespace {

// The one touchpad of a script's machine.
constexpr uint64_t trackpad = 1;

}  // namespace

// The callbacks capture this and read started_, selected_ and the models when they are called, not
// now, so world_ can be built before any island exists.
ScriptRunner::ScriptRunner(std::ostream &out, std::ostream &err)
    : out_(out),
      err_(err),
      world_{out_,
             time_,
             screens_,
             sound_,
             [this](const std::string &message) {
                 // A reported failure names the file and the current line but does not stop the
                 // run: failed_ only turns the final result into 1.
                 err_ << file_ << ":" << lineNumber_ << ": " << message << "\n";
                 failed_ = true;
             },
             [this] { return started_; },
             [this]() -> NotchViewModel & { return primary(); },
             [this]() -> NotchViewModel & { return selected(); },
             [this]() -> kit::Tree & { return views_.treeOf(selected()); },
             [this] { return folder(); },
             [this](const std::string &verb) { requireStarted(verb); },
             [this](const std::string &verb) { requireNotStarted(verb); },
             [this] { return layout_ ? layout_->islands() : std::vector<std::shared_ptr<IslandWindow>>{}; }}
{
    // A fresh defaults store is installed before anything below reads a setting, so values from
    // one runner never leak into the next.
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
    // Runs must not depend on the machine: never import an earlier product's settings file.
    UserDefaults::standard().set(Defaults::migrationFlagKey, true);
    // These hand process-wide pointers to members of this runner; the destructor clears each one,
    // and it must do so before the members are destroyed.
    setScreens(&screens_);
    setWorkspace(&workspace_);
    setAudioDevices(&audio_);
    setSwipeSource(&swipeSource_);
    SpaceSwipeDetector::setShared(&swipes_);
    // The swipe verbs all act on this one device id, so it has to be connected before any "swipe"
    // line runs.
    swipeSource_.connectDevice(trackpad);
    // These two are assigned after world_ is built, and makeScriptModules below receives world_
    // only once they are in place.
    world_.treeOf = [this](NotchViewModel &island) -> kit::Tree & { return views_.treeOf(island); };
    world_.settingsHost = [this] { return settings_->host(); };
    modules_ = makeScriptModules(world_);
    auto &extensions = ExtensionStore::shared();
    // Both hooks check started_ first because primary() dereferences primary_, which stays null
    // until start.
    extensions.onActivityChange = [this] {
        if (started_)
            primary().refreshOngoing();
    };
    extensions.onAlert = [this](const ExtensionActivity &activity, double seconds) {
        if (started_)
            ReadoutRules(primary()).extensionAlert(activity, seconds);
    };
}

ScriptRunner::~ScriptRunner()
{
    // Modules are stopped only when start ran, because start is the only place that calls
    // module->start.
    if (started_)
        for (auto &module : modules_)
            module->stop();
    settings_.reset();  // the settings window reads the islands and the script's updater: it goes first
    modules_.clear();
    auto &extensions = ExtensionStore::shared();
    // The store's hooks are cleared before stopAll, so any activity change caused by stopping
    // extensions no longer calls back into this half-destroyed runner.
    extensions.onActivityChange = nullptr;
    extensions.onAlert = nullptr;
    extensions.stopAll();
    // The rules hold a reference to *primary_, and the layout holds primary_ too, so both go
    // before the islands and the primary itself.
    rules_.reset();
    layout_.reset();
    islands_.clear();
    primary_.reset();
    // The platform globals are cleared last, after every model and service that could still reach
    // them is gone.
    setScreens(nullptr);
    setWorkspace(nullptr);
    setAudioDevices(nullptr);
    setSwipeSource(nullptr);
    SpaceSwipeDetector::setShared(nullptr);
}

// Gives the script file's directory for relative paths: "tests/a.script" gives "tests", "a.script"
// gives ".", and "/a.script" gives an empty string, so joining it with "/" + name still yields an
// absolute path.
std::string ScriptRunner::folder() const
{
    const auto slash = file_.rfind('/');
    return slash == std::string::npos ? std::string(".") : file_.substr(0, slash);
}

// lineNumber_ is raised before each line runs, so the first line is 1 and every error names the
// line that failed. Only ScriptError is caught; any other exception leaves run.
int ScriptRunner::run(std::istream &script, const std::string &fileName)
{
    file_ = fileName;
    std::string line;
    try {
        while (std::getline(script, line)) {
            ++lineNumber_;
            execute(line);
        }
    } catch (const ScriptError &error) {
        err_ << file_ << ":" << lineNumber_ << ": " << error.what() << "\n";
        return 2;
    }
    return failed_ ? 1 : 0;
}

void ScriptRunner::requireStarted(const std::string &verb) const
{
    if (!started_)
        throw ScriptError("\"" + verb + "\" needs the islands: use it after \"start\"");
}

void ScriptRunner::requireNotStarted(const std::string &verb) const
{
    if (started_)
        throw ScriptError("\"" + verb + "\" must come before \"start\"");
}

// Valid only after start; before it primary_ is null.
NotchViewModel &ScriptRunner::primary() const
{
    return *primary_;
}

NotchViewModel &ScriptRunner::selected() const
{
    // selected_ can point past the end when islands_ is empty, that is, before start or with no
    // screen laid out, so this throws instead of indexing.
    if (selected_ >= islands_.size())
        throw ScriptError("island " + std::to_string(selected_) + " does not exist");
    return *islands_[selected_];
}

void ScriptRunner::execute(const std::string &line)
{
    size_t pos = 0;
    const std::string verb = script::nextWord(line, pos);
    // Blank lines and lines whose first word starts with '#' are skipped before any syncing or
    // time lookup.
    if (verb.empty() || verb[0] == '#')
        return;
    // The views follow the current island list and the calendar takes in what has loaded, so every
    // command sees the latest state.
    views_.sync(islands_);
    calendar_.settle();  // what a folder's calendar loaded by now
    // now is read once per line, so JSON values that take times, such as track, show and event,
    // all measure from the same instant.
    const double now = time_.wallNow();

    // Used by verbs whose arguments are complete, so that trailing words are errors instead of
    // being ignored.
    auto noMore = [&] {
        if (!script::rest(line, pos).empty())
            throw ScriptError("unexpected text after \"" + verb + "\": " + script::rest(line, pos));
    };

    // The settle step flushes the virtual clock so that work posted by a settings action has run
    // before its effect is read; fail reports the same way world_ does.
    const ScriptSettings::Context settingsContext{out_, [this] { time_.flush(); }, [this](const std::string &message) {
        err_ << file_ << ":" << lineNumber_ << ": " << message << "\n";
        failed_ = true;
    }, folder()};
    // Settings and modules may claim a verb before the chain below, so their verbs shadow any
    // built-in verb with the same name.
    if (settings_->execute(verb, line, pos, settingsContext))
        return;
    for (auto &module : modules_)
        if (module->execute(verb, line, pos))
            return;

    if (verb == "mirrors") {
        requireNotStarted(verb);
        // The count only matters when no screen is declared; start rejects it when screens exist.
        mirrorCount_ = script::integer(script::nextWord(line, pos));
        if (mirrorCount_ < 0)
            throw ScriptError("mirrors needs a count of 0 or more");
        noMore();
    } else if (verb == "screen") {
        requireNotStarted(verb);
        plugScreen(line, pos);
    } else if (verb == "plug") {
        // Unlike "screen", "plug" also works after start, and then forces the layout to rebuild
        // the islands for the new screen.
        plugScreen(line, pos);
        if (started_)
            syncIslands(true);
    } else if (verb == "unplug") {
        const std::string name = script::nextWord(line, pos);
        noMore();
        // unplug works before start too; islands are resynced only once they exist.
        if (!screens_.unplug(QString::fromStdString(name)))
            throw ScriptError("no screen named \"" + name + "\"");
        if (started_)
            syncIslands(true);
    } else if (verb == "layout") {
        requireStarted(verb);
        noMore();
        // Resyncs without force and is the way a script asks the layout to catch up on its own.
        syncIslands(false);
    } else if (verb == "env") {
        requireNotStarted(verb);
        const std::string name = script::nextWord(line, pos);
        if (name.empty())
            throw ScriptError("env needs a variable name");
        ::setenv(name.c_str(), script::rest(line, pos).c_str(), 1);
    } else if (verb == "set") {
        const std::string key = script::nextWord(line, pos);
        if (key.empty())
            throw ScriptError("set needs a key");
        auto value = script::nextJson(line, pos);
        noMore();
        // The value is any JSON value, so "set key 3" and "set key \"text\"" store a number and a
        // string.
        UserDefaults::standard().set(key, value);
    } else if (verb == "start") {
        requireNotStarted(verb);
        noMore();
        start();
    } else if (verb == "advance") {
        const double seconds = script::number(script::nextWord(line, pos));
        noMore();
        // Written as !(seconds >= 0) so that NaN is rejected along with negatives.
        if (!(seconds >= 0))
            throw ScriptError("advance needs a number of seconds of 0 or more");
        time_.advance(seconds);
    } else if (verb == "track") {
        requireStarted(verb);
        size_t save = pos;
        // The word is read on a copy of pos so that, when it is not "none", the JSON parse below
        // starts at the same place.
        if (script::nextWord(line, save) == "none") {
            pos = save;
            noMore();
            primary().nowPlaying().track = std::nullopt;
        } else {
            auto value = script::nextJson(line, pos);
            noMore();
            // The counters move as a report's commit moves them; the record is published as given.
            NowPlayingService &service = primary().nowPlaying();
            Track next = script::track(value, now);
            const std::optional<Track> &old = service.track.peek();
            // Each counter moves only when its part changed: replacing a track titled A by B with
            // A by C raises artistVersion and trackVersion but not titleVersion. With no earlier
            // track all three move.
            const bool newTitle = !old || old->title != next.title;
            const bool newArtist = !old || old->artist != next.artist;
            service.track = std::move(next);
            if (newTitle)
                service.titleVersion = service.titleVersion.peek() + 1;
            if (newArtist)
                service.artistVersion = service.artistVersion.peek() + 1;
            service.trackVersion = service.trackVersion.peek() + 1;
        }
    } else if (verb == "artwork") {
        requireStarted(verb);
        const std::string file = script::nextWord(line, pos);
        noMore();
        if (file.empty())
            throw ScriptError("artwork takes a PNG or JPEG file or \"none\"");
        NowPlayingService &service = primary().nowPlaying();
        if (file == "none") {
            service.removeArtwork();
        } else {
            // A relative file name is taken against the script's folder, not the working
            // directory.
            const std::string path = file.front() == '/' ? file : folder() + "/" + file;
            QFile in(QString::fromStdString(path));
            if (!in.open(QIODevice::ReadOnly))
                throw ScriptError("cannot read the artwork file " + path);
            if (!service.showArtwork(in.readAll()))
                throw ScriptError(path + " is no PNG or JPEG image");
        }
    } else if (verb == "accent") {
        requireStarted(verb);
        auto value = script::nextJson(line, pos);
        noMore();
        const QColor colour = value.is_string() ? QColor(QString::fromStdString(value.get<std::string>())) : QColor();
        // QColor also accepts names and short forms, so the extra length and '#' checks limit the
        // accent to "#RRGGBB": "#abc" and "red" are refused.
        if (!value.is_string() || !colour.isValid() || value.get<std::string>().size() != 7 || value.get<std::string>()[0] != '#')
            throw ScriptError("accent takes a colour as \"#RRGGBB\"");
        primary().nowPlaying().accent = colour;
    } else if (verb == "preview") {
        requireStarted(verb);
        const std::string what = script::nextWord(line, pos);
        noMore();
        if (what == "track")
            primary().previewTrack();
        else if (what == "event")
            primary().previewEvent();
        else
            throw ScriptError("preview takes \"track\" or \"event\"");
    } else if (verb == "show") {
        requireStarted(verb);
        const Peek value = script::peek(script::nextJson(line, pos), now);
        std::optional<double> seconds;
        // The duration is optional; without a word, seconds stays empty and show gets no duration.
        if (const std::string word = script::nextWord(line, pos); !word.empty())
            seconds = script::number(word);
        noMore();
        primary().show(value, seconds);
    } else if (verb == "event") {
        auto value = script::nextJson(line, pos);
        noMore();
        // Events can be added before start; they are held by the simulated calendar store.
        calendarStore_.add(script::event(value, now));
    } else if (verb == "extension") {
        size_t save = pos;
        // "extension stop ID" is told apart from an activity by reading ahead on a copy of pos, as
        // for "track none".
        if (script::nextWord(line, save) == "stop") {
            pos = save;
            const std::string id = script::nextWord(line, pos);
            if (id.empty())
                throw ScriptError("extension stop needs an identifier");
            noMore();
            ExtensionStore::shared().stop(id);
        } else {
            const auto activity = script::activity(script::nextJson(line, pos));
            noMore();
            auto &store = ExtensionStore::shared();
            auto running = store.running().peek();
            auto it = running.find(activity.extensionID);
            if (it != running.end()) {
                // When the id already runs as a SimulatedExtension, its activity is replaced in
                // place; otherwise a new SimulatedExtension whose id and name are both the
                // activity's id is run.
                if (auto *simulated = dynamic_cast<SimulatedExtension *>(it->second.get())) {
                    simulated->show(activity);
                    // The clock is flushed so the islands' reaction to the activity is visible on
                    // the next line.
                    time_.flush();
                    return;
                }
            }
            auto extension = std::make_shared<SimulatedExtension>(ExtensionInfo{activity.extensionID, activity.extensionID});
            extension->show(activity);
            store.run(extension);
        }
        time_.flush();
    } else if (verb == "timer" || verb == "stopwatch") {
        requireStarted(verb);
        auto &timer = primary().countdown();
        const std::string action = script::nextWord(line, pos);
        // "stopwatch" takes only "start"; "timer start" also needs a duration in seconds and
        // switches the mode before starting.
        if (verb == "stopwatch") {
            if (action != "start")
                throw ScriptError("stopwatch takes \"start\"");
            noMore();
            timer.setMode(CountdownTimer::Mode::stopwatch);
            timer.start();
        } else if (action == "start") {
            const double seconds = script::number(script::nextWord(line, pos));
            noMore();
            timer.setMode(CountdownTimer::Mode::timer);
            timer.setDuration(seconds);
            timer.start();
        } else if (action == "pause") {
            noMore();
            timer.pause();
        } else if (action == "reset") {
            noMore();
            timer.reset();
        } else {
            throw ScriptError("timer takes \"start SECONDS\", \"pause\" or \"reset\"");
        }
    } else if (verb == "download") {
        const std::string what = script::nextWord(line, pos);
        noMore();
        // Before start there is no monitor yet: the report is dropped, as a stopped monitor drops it.
        DownloadMonitor *downloads = readouts_.downloads();
        if (what == "done") {
            if (downloads)
                downloads->reportEnd(true);
        } else if (what == "none") {
            if (downloads)
                downloads->reportEnd(false);
        } else if (what == "undetermined") {
            if (downloads)
                downloads->reportProgress(std::nullopt);
        } else {
            // Any other word is parsed as a progress number, so "download 0.25" reports a quarter
            // done.
            const double fraction = script::number(what);
            if (downloads)
                downloads->reportProgress(fraction);
        }
    } else if (verb == "tour") {
        requireStarted(verb);
        const std::string what = script::nextWord(line, pos);
        if (what == "start") {
            // The page number is passed on as given; checking its range is left to
            // startOnboarding.
            const int page = script::integer(script::nextWord(line, pos));
            noMore();
            primary().startOnboarding(page);
        } else if (what == "finish") {
            noMore();
            primary().finishOnboarding();
        } else {
            throw ScriptError("tour takes \"start N\" or \"finish\"");
        }
    } else if (verb == "space") {
        if (script::nextWord(line, pos) != "switch")
            throw ScriptError("space takes \"switch\"");
        noMore();
        // Each of the platform verbs below flushes the clock, so the reaction to the simulated
        // event has run before the next line.
        workspace_.switchSpace();
        time_.flush();
    } else if (verb == "swipe") {
        const std::string what = script::nextWord(line, pos);
        noMore();
        if (what == "begin")
            swipeSource_.swipeSideways(trackpad);
        else if (what == "end")
            swipeSource_.liftFingers(trackpad);
        else
            throw ScriptError("swipe takes \"begin\" or \"end\"");
        time_.flush();
    } else if (verb == "front") {
        const std::string id = script::nextWord(line, pos);
        if (id.empty())
            throw ScriptError("front takes an application identifier or \"none\"");
        noMore();
        workspace_.setFrontmost(id == "none" ? std::nullopt : std::optional(QString::fromStdString(id)));
        time_.flush();
    } else if (verb == "volume") {
        const double level = script::number(script::nextWord(line, pos));
        const std::string muted = script::nextWord(line, pos);
        noMore();
        // Both words are read before this check, so a missing muted word fails here with the usage
        // message.
        if (muted != "true" && muted != "false")
            throw ScriptError("volume takes a level and \"true\" or \"false\" (muted)");
        const auto output = audio_.defaultOutput();
        if (!output)
            throw ScriptError("volume needs a default output: declare one with \"outputs\"");
        // The volume goes to the current default output, which only a prior "outputs" line can
        // set.
        audio_.systemSetVolume(*output, float(level), muted == "true");
        time_.flush();
    } else if (verb == "outputs") {
        auto list = script::nextJson(line, pos);
        noMore();
        setOutputs(list);
    } else if (verb == "island") {
        requireStarted(verb);
        const int index = script::integer(script::nextWord(line, pos));
        noMore();
        // Bounds are checked here so that selected_ always stays within islands_ after this verb.
        if (index < 0 || index >= static_cast<int>(islands_.size()))
            throw ScriptError("island " + std::to_string(index) + " does not exist");
        selected_ = static_cast<size_t>(index);
    } else if (verb == "print") {
        requireStarted(verb);
        noMore();
        out_ << printLine(selected()) << "\n";
    } else if (verb == "expect") {
        requireStarted(verb);
        const std::string name = script::nextWord(line, pos);
        if (name.empty())
            throw ScriptError("expect needs a field name");
        expect(name, script::rest(line, pos));
    } else if (verb == "haptics") {
        noMore();
        printHaptics();
    } else if (nowPlaying_.execute(verb, line, pos, started_, now)) {
        if (verb == "media")
            out_ << "t=" << fields(selected()).at("t") << " " << nowPlaying_.printLine(now) << "\n";
        if (verb == "commands")
            for (const std::string &sent : nowPlaying_.takeCommands())
                out_ << sent << "\n";
    } else if (extensionVerbs_.execute(verb, line, pos)) {
        time_.flush();
    } else if (executeIslandVerb(verb, line, pos)) {
        return;
    } else if (calendar_.execute(verb, line, pos, started_ ? primary_.get() : nullptr, folder())) {
    } else if (readouts_.execute(verb, line, pos, started_, folder())) {
    } else if (started_ && views_.execute(verb, line, pos, selected())) {
        return;
    } else if (ScriptPointing::handles(verb)) {
        requireStarted(verb);
        NotchViewModel &island = selected();
        kit::Tree &tree = views_.treeOf(island);
        // After each pointing step the tree is updated and the clock flushed, so hit tests and
        // animations reflect the step.
        pointing_.execute(verb, line, pos,
                         {island, tree, out_,
                          [this, &tree] {
                              tree.update();
                              time_.flush();
                          },
                          [this](const std::string &message) {
                              err_ << file_ << ":" << lineNumber_ << ": " << message << "\n";
                              failed_ = true;
                          }});
    } else {
        throw ScriptError("unknown verb \"" + verb + "\"");
    }
}

void ScriptRunner::start()
{
    // Mirrors are only for scripts without screens; with screens the layout decides how many
    // islands there are.
    if (mirrorCount_ > 0 && !screens_.screens().empty())
        throw ScriptError("\"mirrors\" is for scripts without screens: the layout makes the mirrors");
    started_ = true;
    primary_ = NotchViewModel::makePrimary();
    nowPlaying_.start(primary_->nowPlaying());
    // As the application does: every island hears the volume service; each decides for itself.
    primary_->audio().onChange = [this](float level, bool muted) {
        primary().volumeChanged(level, muted);
        for (auto &mirror : primary().mirrors())
            mirror->volumeChanged(level, muted);
    };
    primary_->audio().start();
    primary_->readVolume();
    primary_->calendar().refresh();  // as the application does at launch
    // Without screens the island list is fixed: the primary first, then mirrorCount_ mirrors. With
    // screens, islands_ is filled by syncIslands from the layout's windows.
    if (screens_.screens().empty()) {
        islands_.push_back(primary_);
        for (int i = 0; i < mirrorCount_; ++i)
            islands_.push_back(NotchViewModel::makeMirror(*primary_));
    } else {
        layout_ = std::make_unique<IslandLayout>(primary_, windows_, screens_);
    }
    // Readouts start before the rules are made, because the rules take *readouts_.downloads(),
    // which has to exist here.
    readouts_.start();
    // The application's own rules and wiring, so that scripts check what the program does.
    rules_ = std::make_unique<ReadoutRules>(
        *primary_, ReadoutSources{readouts_.battery(), readouts_.keyTap(), readouts_.system(), *readouts_.downloads()},
        readouts_.backlight());
    rules_->syncIslands = [this](bool force) { syncIslands(force); };
    readouts_.setRules(rules_.get());
    rules_->wire();
    // As the application does once the islands exist.
    ExtensionStore::shared().startEnabled();
    primary().refreshOngoing();
    // The settings host and the modules start last, after the islands and rules they read are in
    // place.
    settings_->start(*primary_);
    for (auto &module : modules_)
        module->start();
}

void ScriptRunner::syncIslands(bool force)
{
    // Scripts without screens keep the fixed list made by start, so there is nothing to sync.
    if (!layout_)
        return;
    layout_->syncIslands(force);
    std::vector<std::shared_ptr<NotchViewModel>> models;
    for (const auto &window : layout_->islands()) {
        NotchViewModel &model = window->model();
        // The primary keeps the runner's own shared pointer; other models are reached through
        // shared_from_this, so they have to be owned by a shared_ptr.
        models.push_back(&model == primary_.get() ? primary_ : model.shared_from_this());
    }
    islands_ = std::move(models);
    // The selection falls back to the first island when it no longer exists: with 3 islands and
    // island 2 selected, unplugging one leaves 2 islands and selects 0.
    if (selected_ >= islands_.size())
        selected_ = 0;
}

// Declares a screen: NAME WxH [scale S] [notch WxH] [menubar H].
void ScriptRunner::plugScreen(const std::string &line, size_t &pos)
{
    // "1512x982" gives 1512 by 982; a height of 0 is allowed but a width must be positive, so
    // "0x30" is refused.
    auto size = [](const std::string &word) {
        const auto x = word.find('x');
        if (x == std::string::npos)
            throw ScriptError("a size is WxH, not \"" + word + "\"");
        const double w = script::number(word.substr(0, x)), h = script::number(word.substr(x + 1));
        if (!(w > 0 && h >= 0))
            throw ScriptError("bad size \"" + word + "\"");
        return QSizeF(w, h);
    };
    const std::string name = script::nextWord(line, pos);
    if (name.empty())
        throw ScriptError("a screen needs a name and a size");
    const QString outputName = QString::fromStdString(name);
    // Names must be unique among connected screens, since unplug and the layout find screens by
    // name.
    for (const auto &present : screens_.screens()) {
        if (present.name == outputName)
            throw ScriptError("a screen named \"" + name + "\" is already connected");
    }
    const QSizeF screenSize = size(script::nextWord(line, pos));
    double scale = 1, menuBar = 0;
    std::optional<QSizeF> notch;
    // Options come as name and value pairs in any order; a repeated option keeps its last value.
    for (std::string option = script::nextWord(line, pos); !option.empty(); option = script::nextWord(line, pos)) {
        const std::string value = script::nextWord(line, pos);
        if (value.empty())
            throw ScriptError("\"" + option + "\" needs a value");
        if (option == "scale")
            scale = script::number(value);
        else if (option == "notch")
            notch = size(value);
        else if (option == "menubar")
            menuBar = script::number(value);
        else
            throw ScriptError("unknown screen option \"" + option + "\"");
    }
    // The menu bar may be as tall as the screen but no taller; scale must be positive, and NaN
    // fails both checks.
    if (!(scale > 0) || !(menuBar >= 0) || menuBar > screenSize.height())
        throw ScriptError("bad screen scale or menu bar height");
    screens_.plug(outputName, screenSize, scale, notch, menuBar);
}

// Replaces the simulated output list; outputs that stay keep their volume and mute.
void ScriptRunner::setOutputs(const nlohmann::json &list)
{
    std::vector<SimAudioDevices::Output> outputs;
    std::optional<uint32_t> defaultOutput;
    // Each listed device keeps the volume and mute it had under its id; a new id starts unmuted
    // with the Output's default volume.
    for (const auto &entry : script::outputs(list)) {
        SimAudioDevices::Output output{entry.device};
        if (auto volume = audio_.volume(entry.device.id))
            output.volume = *volume;
        output.muted = audio_.isMuted(entry.device.id).value_or(false);
        outputs.push_back(output);
        // When several entries are marked default the last one wins; when none is, the default
        // output is cleared.
        if (entry.isDefault)
            defaultOutput = entry.device.id;
    }
    audio_.systemSetOutputs(std::move(outputs));
    audio_.systemSetDefault(defaultOutput);
    time_.flush();
}

// The verbs that act on the selected island. Returns false for a verb that is not one of them.
bool ScriptRunner::executeIslandVerb(const std::string &verb, const std::string &line, size_t &pos)
{
    // The verbs listed here take at most two words, so the whole line is split into first and
    // second up front and anything more is refused.
    static const std::vector<std::string> verbs = {"hover",  "press", "open",   "close",  "turn",      "drag",
                                                   "enddrag", "scroll", "style", "adjust", "slider", "fullscreen"};
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end())
        return false;
    requireStarted(verb);
    NotchViewModel &island = selected();
    const std::string first = script::nextWord(line, pos);
    const std::string second = script::nextWord(line, pos);
    if (!script::rest(line, pos).empty())
        throw ScriptError("unexpected text after \"" + verb + "\": " + script::rest(line, pos));
    auto onOff = [&](const std::string &word) {
        if (word != "on" && word != "off")
            throw ScriptError("\"" + verb + "\" takes \"on\" or \"off\"");
        return word == "on";
    };
    auto noSecond = [&] {
        if (!second.empty())
            throw ScriptError("unexpected text after \"" + verb + " " + first + "\"");
    };
    if (verb == "hover") {
        noSecond();
        island.setHovering(onOff(first));
    } else if (verb == "press") {
        noSecond();
        island.isPressed = onOff(first);
    } else if (verb == "open") {
        noSecond();
        std::optional<IslandPage> page;
        if (!first.empty()) {
            // Without a page name, open passes an empty page and lets the model choose.
            page = IslandPage::fromDescription(first);
            if (!page)
                throw ScriptError("unknown page \"" + first + "\"");
        }
        island.open(true, page);
    } else if (verb == "close") {
        // close takes no word, and second cannot be set when first is empty, so checking first is
        // enough.
        if (!first.empty())
            throw ScriptError("close takes nothing");
        island.close(true);
    } else if (verb == "turn") {
        noSecond();
        island.turnPage(script::integer(first));
    } else if (verb == "drag") {
        noSecond();
        island.dragPages(script::number(first));
    } else if (verb == "enddrag") {
        noSecond();
        island.endPageDrag(script::number(first));
    } else if (verb == "scroll") {
        noSecond();
        if (first != "up" && first != "down")
            throw ScriptError("scroll takes \"up\" or \"down\"");
        island.scrollStep(first == "down");
    } else if (verb == "style") {
        noSecond();
        if (first != "notch" && first != "pill")
            throw ScriptError("style takes \"notch\" or \"pill\"");
        if (!layout_)
            throw ScriptError("style needs the island's screen: declare screens");
        // The island's window is found by selected_ in the layout's order, which syncIslands
        // copies into islands_.
        const auto screen = screens_.screen(layout_->islands().at(selected_)->display());
        if (!screen)
            throw ScriptError("the island's screen is gone");
        island.updateNotch(*screen, first == "pill" ? IslandStyle::pill : IslandStyle::notch, true);
    } else if (verb == "adjust") {
        if (first != "width" && first != "height")
            throw ScriptError("adjust takes \"width\" or \"height\" and points");
        // adjust writes the user default directly and leaves the reaction to whatever observes
        // that setting.
        UserDefaults::standard().set(first == "width" ? settings::notchWidthAdjustment : settings::notchHeightAdjustment,
                                     script::number(second));
    } else if (verb == "fullscreen") {
        noSecond();
        const bool on = onOff(first);
        if (!layout_)
            throw ScriptError("fullscreen needs the island's screen: declare screens");
        const auto screen = screens_.screen(layout_->islands().at(selected_)->display());
        if (!screen)
            throw ScriptError("the island's screen is gone");
        // Fullscreen is set on the island screen's pixel frame and the clock flushed so the island
        // reacts before the next line.
        workspace_.setFullscreen(screen->pixelFrame, on);
        time_.flush();
    } else if (verb == "slider") {
        if ((first != "width" && first != "height") || (second != "hold" && second != "release"))
            throw ScriptError("slider takes \"width\" or \"height\", then \"hold\" or \"release\"");
        // hold starts the size adjustment and release ends it; the first word picks width or
        // height.
        island.setAdjustingSize(second == "hold", first == "width");
    }
    return true;
}
