// The application's side of the developer diagnostics: what they may reach, and their installation.

#include "App/AppDelegate.h"

#include "App/SettingsHost.h"
#include "Model/NotchViewModel.h"
#include "Platform/Screens.h"
#include "Views/Diagnostics/DebugBackdrop.h"
#include "Views/Diagnostics/DebugDiagnostics.h"
#include "Views/Island/NotchWindowController.h"
#include "Views/LockScreen/LockScreenController.h"
#include "Views/Settings/SettingsWindow.h"


namespace vesk {

namespace {

// Gives the frame of the first screen the platform lists, converted to integer coordinates, or an
// empty QRect when no screen is reported, so callers never index an empty list.
QRect mainScreenFrame()
{
    const auto all = screens().screens();
    return all.empty() ? QRect() : all.front().frame.toRect();
}

}  // namespace

std::unique_ptr<DebugBackdrop> AppDelegate::makeDebugBackdrop(bool monochrome)
{
    return std::make_unique<DebugBackdrop>(monochrome, mainScreenFrame());
}

// Every callback captures `this` and reads the delegate's state only when called, so the host must
// not outlive the delegate. Before finishLaunching has made the lock-screen controller, setLocked
// and writeLockSnapshot do nothing.
DiagnosticsHost AppDelegate::debugHost()
{
    DiagnosticsHost host;
    host.model = [this] { return model_.get(); };
    host.firstIsland = [this]() -> std::optional<DiagnosticsHost::Island> {
        if (islands().empty())
            return std::nullopt;
        // Windows of any other IslandWindow type, or a controller with no screen, yield no island
        // rather than a snapshot with an unknown frame.
        auto *controller = dynamic_cast<NotchWindowController *>(islands().front().get());
        if (!controller || !controller->screen())
            return std::nullopt;
        return DiagnosticsHost::Island{controller->snapshotWindow(), controller->screen()->frame.toRect()};
    };
    // The function itself, not its result, so each call re-reads the screens as they are then.
    host.mainScreen = mainScreenFrame;
    host.showSettings = [this] { showSettings(); };
    host.showOnboarding = [this] { showOnboarding(); };
    host.settingsWindow = [this]() -> QWidget * { return settings_->settingsWindow(); };
    host.closeSettings = [this] { settings_->closeSettings(); };
    host.raiseSettings = [this] {
        if (QWidget *window = settings_->settingsWindow()) {
            window->show();
            window->raise();
            window->activateWindow();
        }
    };
    host.useLightAppearance = DebugDiagnostics::useLightAppearance;
    host.setLocked = [this](bool locked) {
        if (lockScreenController_)
            lockScreenController_->setLocked(locked, false);
    };
    host.writeLockSnapshot = [this](const std::string &path) {
        if (lockScreenController_)
            lockScreenController_->writeSnapshot(path);
    };
    // Only panels already visible are brought forward; hidden ones stay hidden.
    host.raisePanels = [this] {
        for (const auto &island : islands()) {
            if (auto *controller = dynamic_cast<NotchWindowController *>(island.get());
                controller && controller->panel().isVisible())
                controller->panel().orderFront();
        }
    };
    // Looked up at call time, so a terminate that tests replace or clear afterwards is respected.
    host.terminate = [this] {
        if (terminate)
            terminate();
    };
    return host;
}

void AppDelegate::installDebugSignals(const std::string &snapshotDirectory)
{
    // One diagnostics object serves both installDebugSignals and recordFilm; the second call
    // reuses it with the host built the first time.
    if (!diagnostics_)
        diagnostics_ = std::make_unique<DebugDiagnostics>(debugHost(), environment_);
    diagnostics_->install(snapshotDirectory);
}

void AppDelegate::recordFilm(const std::string &folder)
{
    if (!diagnostics_)
        diagnostics_ = std::make_unique<DebugDiagnostics>(debugHost(), environment_);
    diagnostics_->recordFilm(folder);
}

}  // namespace vesk
