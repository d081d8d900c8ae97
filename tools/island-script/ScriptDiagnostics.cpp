/*
 * Ties DebugDiagnostics to the scripted world. makeHost builds a DiagnosticsHost whose callbacks
 * reach the world's model, island windows, screens, settings host and lock screen, and it counts
 * settings and onboarding calls. start wraps the settings host's terminate to record termination.
 * Then, only when VESK_DEBUG_DIR is in the environment, it creates and installs the diagnostics,
 * which register each signal hook into hooks_ through a callback. The "signal" verb runs a stored
 * hook directly and "debug" prints the fields in debugOrder; stop destroys the diagnostics.
 */
#include "ScriptDiagnostics.h"

#include "ScriptError.h"
#include "ScriptValues.h"

#include "App/SettingsHost.h"
#include "Kit/Tree.h"
#include "Platform/sim/SimScreens.h"
#include "Services/Readouts/CountdownTimer.h"
#include "Views/Island/NotchView.h"
#include "Views/LockScreen/LockScreenController.h"
#include "Views/Settings/SettingsWindow.h"

#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>

using namespace vesk;

namespace {

// Script names mapped to the signal numbers whose hooks "signal" may run; a name not listed here
// throws.
const std::vector<std::pair<std::string, int>> signalNames = {{"HUP", SIGHUP},   {"VTALRM", SIGVTALRM},
                                                              {"WINCH", SIGWINCH}, {"PWR", SIGPWR},
                                                              {"USR1", SIGUSR1},   {"USR2", SIGUSR2}};

// The fields of `debug`, in their order.
const std::vector<std::string> debugOrder = {"t",      "override", "pinnedOpen",    "pinnedHover",     "hovering",
                                             "showsVolume", "locked", "backdrop",   "timer",           "timerDuration",
                                             "settingsCalls", "onboardingCalls", "terminated"};

std::string flag(bool on) { return on ? "true" : "false"; }

}  // namespace

ScriptDiagnostics::ScriptDiagnostics(ScriptWorld &world) : world_(world) {}

ScriptDiagnostics::~ScriptDiagnostics() = default;

DiagnosticsHost ScriptDiagnostics::makeHost()
{
    DiagnosticsHost host;
    host.model = [this] { return &world_.primary(); };
    // Returns nullopt when there are no island windows or the first window's display has no known
    // screen.
    host.firstIsland = [this]() -> std::optional<DiagnosticsHost::Island> {
        const auto windows = world_.islandWindows();
        if (windows.empty())
            return std::nullopt;
        const auto screen = world_.screens.screen(windows.front()->display());
        if (!screen)
            return std::nullopt;
        // Where the application's panel sits: the top centre of its screen.
        const QRectF f = screen->frame;
        // The panel is centred horizontally on the screen's top edge: a screen from x 0 to 1920
        // with a panel 400 wide gives a left edge of 760.
        const QRect panel(int(f.center().x() - NotchView::panelWidth / 2), int(f.top()), int(NotchView::panelWidth),
                          int(NotchView::panelHeight));
        kit::Tree &tree = world_.treeOf(windows.front()->model());
        // The tree is brought up to date before it is handed out, so that snapshots show the
        // current state.
        tree.update();
        // The island is reported hidden only when the lock callback exists and says locked.
        const bool hidden = world_.islandsLocked && world_.islandsLocked();
        return DiagnosticsHost::Island{{&tree, !hidden, panel, screen->scale}, f.toRect()};
    };
    host.mainScreen = [this] {
        const auto all = world_.screens.screens();
        // Uses the first screen's frame, or an empty rect when there is no screen.
        return all.empty() ? QRect() : all.front().frame.toRect();
    };
    host.showSettings = [this] {
        // Counted even when there is no settings host, so the counter records requests rather than
        // windows shown.
        ++settingsCalls_;
        if (SettingsHost *settings = world_.settingsHost())
            settings->showSettings();
    };
    host.showOnboarding = [this] {
        ++onboardingCalls_;
        if (SettingsHost *settings = world_.settingsHost())
            settings->showOnboarding();
    };
    host.settingsWindow = [this]() -> QWidget * {
        SettingsHost *settings = world_.settingsHost();
        return settings ? settings->settingsWindow() : nullptr;
    };
    host.closeSettings = [this] {
        if (SettingsHost *settings = world_.settingsHost())
            settings->closeSettings();
    };
    host.raiseSettings = [this] {
        SettingsHost *settings = world_.settingsHost();
        // Shows and raises only when a settings window exists.
        if (QWidget *window = settings ? settings->settingsWindow() : nullptr) {
            window->show();
            window->raise();
        }
    };
    host.useLightAppearance = DebugDiagnostics::useLightAppearance;
    host.setLocked = [this](bool locked) {
        if (LockScreenController *lock = world_.lockScreen ? world_.lockScreen() : nullptr)
            lock->setLocked(locked, false);
    };
    host.writeLockSnapshot = [this](const std::string &path) {
        if (LockScreenController *lock = world_.lockScreen ? world_.lockScreen() : nullptr)
            lock->writeSnapshot(path);
    };
    // Goes through the settings host's terminate when one is set, which start wraps to record
    // termination; otherwise it only marks terminated_.
    host.terminate = [this] {
        SettingsHost *settings = world_.settingsHost();
        if (settings && settings->terminate)
            settings->terminate();
        else
            terminated_ = true;
    };
    return host;
}

void ScriptDiagnostics::start()
{
    // Quitting from anywhere (the film's end, the settings window's Quit) counts.
    if (SettingsHost *settings = world_.settingsHost()) {
        // Keeps the previous terminate and calls it after recording, so the real quit still
        // happens.
        settings->terminate = [this, previous = settings->terminate] {
            terminated_ = true;
            if (previous)
                previous();
        };
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without the variable no diagnostics exist, and "signal" then throws.
    if (!environment.contains(QStringLiteral("VESK_DEBUG_DIR")))
        return;
    // Each hook the diagnostics register is stored under its signal number, replacing any earlier
    // one for that number.
    diagnostics_ = std::make_unique<DebugDiagnostics>(makeHost(), environment, [this](int signal, std::function<void()> hook) {
        hooks_[signal] = std::move(hook);
    });
    diagnostics_->install(environment.value(QStringLiteral("VESK_DEBUG_DIR")).toStdString());
}

void ScriptDiagnostics::stop() { diagnostics_.reset(); }

// Both verbs need the islands and take at most one word, and "debug" takes none.
bool ScriptDiagnostics::execute(const std::string &verb, const std::string &line, size_t &pos)
{
    if (verb != "signal" && verb != "debug")
        return false;
    world_.requireStarted(verb);
    const std::string name = script::nextWord(line, pos);
    if (!script::rest(line, pos).empty())
        throw ScriptError("unexpected text after \"" + verb + " " + name + "\": " + script::rest(line, pos));
    if (verb == "debug") {
        if (!name.empty())
            throw ScriptError("debug takes nothing");
        // Pending work is flushed first, so the fields show settled state.
        world_.time.flush();
        std::map<std::string, std::string> f;
        // Collects the module's fields, adds the clock with three decimals and terminated, then
        // joins them as key=value in debugOrder.
        addFields(f);
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", world_.time.now());
        f["t"] = t;
        f["terminated"] = flag(terminated_);
        std::string text;
        for (const auto &key : debugOrder)
            text += (text.empty() ? "" : " ") + key + "=" + f.at(key);
        world_.out << text << "\n";
        return true;
    }
    int number = 0;
    // A linear search over signalNames; number stays 0, which no signal uses, when the name is
    // unknown.
    for (const auto &[known, value] : signalNames) {
        if (known == name)
            number = value;
    }
    if (!number)
        throw ScriptError("signal takes HUP, VTALRM, WINCH, PWR, USR1 or USR2");
    if (!diagnostics_)
        throw ScriptError("signal needs the diagnostics: \"env VESK_DEBUG_DIR ...\" before \"start\"");
    hooks_.at(number)();
    // Flushes after the hook so its effects are visible to the next line.
    world_.time.flush();
    return true;
}

// Adds nothing before start, since there is no primary model yet.
void ScriptDiagnostics::addFields(std::map<std::string, std::string> &f) const
{
    if (!world_.started())
        return;
    const NotchViewModel &m = world_.primary();
    const auto override = m.stateOverride.peek();
    f["override"] = override ? name(*override) : "none";
    f["pinnedOpen"] = flag(m.isPinnedOpen.peek());
    f["pinnedHover"] = flag(m.isPinnedHovering.peek());
    f["hovering"] = flag(m.isHovering.peek());
    f["showsVolume"] = flag(m.showsVolume.peek());
    f["locked"] = flag(world_.islandsLocked && world_.islandsLocked());
    // Reports hidden when the diagnostics were never installed.
    f["backdrop"] = DebugDiagnostics::name(diagnostics_ ? diagnostics_->backdrop() : DebugDiagnostics::Backdrop::hidden);
    f["timer"] = m.countdown().isRunning().peek() ? "running" : "stopped";
    f["timerDuration"] = script::compact(m.countdown().duration().peek());
    f["settingsCalls"] = std::to_string(settingsCalls_);
    f["onboardingCalls"] = std::to_string(onboardingCalls_);
}
