/*
 * Gives each diagnostics test a DebugDiagnostics wired to a DiagnosticsHost whose callbacks either
 * hand back fixture state or record when, on the simulated clock, they were called. Tests flip
 * hasIsland and islandVisible to change what firstIsland returns. install builds the diagnostics
 * with the hook recorder and installs them into the temporary folder, or into the given folder.
 * raise then calls the recorded hooks in place of delivering a real signal.
 */
#pragma once

// The diagnostics over a simulated application: a settled primary island with one mirror, a small
// island window tree, signal hooks kept in a table instead of the process's signals, and the host's
// calls counted.

#include "Kit/Kit.h"
#include "Model/IslandTestSupport.h"
#include "Views/Diagnostics/DebugDiagnostics.h"

#include <QTemporaryDir>

#include <csignal>
#include <map>

namespace vesk::test {

class DiagnosticsTest : public PlatformTest {
protected:
    DiagnosticsTest()
    {
        // A 20 x 10 white fill as the root gives the tree something to draw.
        tree.setRoot(kit::Fill(kit::Color::white()).frame(20, 10));
        host.model = [this] { return model.get(); };
        host.firstIsland = [this]() -> std::optional<DiagnosticsHost::Island> {
            if (!hasIsland)
                return std::nullopt;
            // The window is 760 x 300 at x 580, centred on the 1920-wide screen since 580 + 380 =
            // 960, at scale 2.
            return DiagnosticsHost::Island{{&tree, islandVisible, QRect(580, 0, 760, 300), 2}, QRect(0, 0, 1920, 1080)};
        };
        host.mainScreen = [] { return QRect(0, 0, 1920, 1080); };
        host.showSettings = [this] { ++settingsCalls; };
        host.showOnboarding = [this] { ++onboardingCalls; };
        host.useLightAppearance = [this] { lightAt = time.now(); };
        // No settings window by default; tests that need one replace this callback.
        host.settingsWindow = [] { return nullptr; };
        host.closeSettings = [this] { closedAt = time.now(); };
        host.setLocked = [this](bool locked) { lockCalls.push_back(locked); };
        host.terminate = [this] { terminatedAt = time.now(); };
    }
    // Clears the grabber, so one that a test set does not carry over into the next test.
    ~DiagnosticsTest() override { WindowSnapshot::setGrabber({}); }

    DebugDiagnostics::HookInstaller recordHooks()
    {
        // hooks keeps only the latest hook for each signal, while hookOrder keeps every
        // installation in order, repeats included.
        return [this](int signal, std::function<void()> hook) {
            hookOrder.push_back(signal);
            hooks[signal] = std::move(hook);
        };
    }
    std::unique_ptr<DebugDiagnostics> install(QProcessEnvironment env = {}, std::string dir = {})
    {
        auto diagnostics = std::make_unique<DebugDiagnostics>(host, env, recordHooks());
        diagnostics->install(dir.empty() ? folder.path().toStdString() : dir);
        return diagnostics;
    }
    void raise(int signal, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // Fails, and stops repeating, when no hook was installed for the signal.
            ASSERT_TRUE(hooks.count(signal)) << "no hook for signal " << signal;
            hooks.at(signal)();
        }
    }
    static QProcessEnvironment env(std::initializer_list<std::pair<const char *, const char *>> vars)
    {
        QProcessEnvironment e;
        for (const auto &[name, value] : vars)
            e.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        return e;
    }

    std::shared_ptr<NotchViewModel> model = settledPrimary();
    // The mirror shows what the diagnostics pass on to every island, not just the primary one.
    std::shared_ptr<NotchViewModel> mirror = NotchViewModel::makeMirror(*model);
    kit::Tree tree{QSizeF(760, 300)};
    bool hasIsland = true;
    bool islandVisible = true;
    DiagnosticsHost host;
    QTemporaryDir folder;
    std::map<int, std::function<void()>> hooks;
    std::vector<int> hookOrder;
    int settingsCalls = 0;
    int onboardingCalls = 0;
    // An empty optional means the host call never happened; a value is the clock time of the
    // latest call.
    std::optional<double> lightAt, closedAt, terminatedAt;
    std::vector<bool> lockCalls;
};

}  // namespace vesk::test
