// The settings window: opening it with all nine panes built, laid out and painted once, and one
// settings write while the Notch pane (its preview strip and cards) shows.
#include "Model/Defaults.h"
#include "Model/NotchViewModel.h"
#include "App/SettingsHost.h"
#include "Platform/UserDefaults.h"
#include "Base/VirtualTime.h"
#include "Views/Settings/SettingsWindow.h"

#include <QImage>

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

// Renders into an offscreen premultiplied ARGB image the size of the window, so painting is timed
// without an on-screen window. DoNotOptimize on the bits keeps the render from being dropped.
void paintOnce(QWidget &window)
{
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_SettingsWindowOpenAllPanes(benchmark::State &state)
{
    // A fresh standard store gets the defaults table before any model or host reads settings.
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
    Defaults::registerTable(UserDefaults::standard(), QProcessEnvironment());
    VirtualTime time;
    auto model = NotchViewModel::makePrimary();
    for (auto _ : state) {
        // A new host on each iteration means every iteration pays for building the window and its
        // panes from scratch.
        SettingsHost host(*model, QProcessEnvironment());
        host.showSettings();
        SettingsWindow &window = *host.settingsWindow();
        for (auto pane : SettingsView::allPanes) {
            window.selection().go(pane);
            // Work that the pane change queued on the virtual time runs here, inside the timed
            // iteration, before the pane is painted.
            time.flush();
            paintOnce(window);
        }
        // A null pane after visiting every pane marks the run as failed, instead of letting it
        // report a misleadingly fast time.
        if (!window.pane())
            state.SkipWithError("no pane built");
    }
}
BENCHMARK(BM_SettingsWindowOpenAllPanes)->Unit(benchmark::kMillisecond);

void BM_SettingsWriteWhileNotchShows(benchmark::State &state)
{
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
    Defaults::registerTable(UserDefaults::standard(), QProcessEnvironment());
    VirtualTime time;
    auto model = NotchViewModel::makePrimary();
    SettingsHost host(*model, QProcessEnvironment());
    host.showSettings();
    // The Notch pane is selected and settled before timing, so only each write and what follows
    // from it is measured.
    host.settingsWindow()->selection().go(SettingsView::Pane::notch);
    time.flush();
    bool on = false;
    for (auto _ : state) {
        // Flipping the value makes every write a change of the stored value.
        on = !on;
        UserDefaults::standard().set(settings::showShadow, on);
        time.flush();
    }
}
BENCHMARK(BM_SettingsWriteWhileNotchShows)->Unit(benchmark::kMicrosecond);

}  // namespace
