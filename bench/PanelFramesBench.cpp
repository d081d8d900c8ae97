// Frames as the windows paint them on a scale-2 display: each iteration moves the clock 1/60 s,
// and whatever the step asks for (animation, layout, the panel's paint and the copy its window
// keeps) runs as in the program, into a simulated window that keeps its pixels as the real ones do.
// A step in which nothing moves paints nothing. Counters: `painted`, the share of steps that
// painted; `sentPixels`, device pixels handed to the window per painted step.
#include "FramePaint.h"
#include "SimIsland.h"
#include "TourIsland.h"

#include "App/ViewWiring.h"
#include "Kit/Kit.h"
#include "Model/IslandTypes.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Platform/sim/SimPointerMonitor.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Services/Readouts/CalendarService.h"
#include "Views/Island/NotchWindowController.h"
#include "Views/LockScreen/LockPanel.h"
#include "Views/LockScreen/LockScreenView.h"
#include "Views/Onboarding/OnboardingIslandView.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace vesk;

namespace {

// Steps the clock once per iteration; `between`, when given, runs untimed before each step (a
// scene that changes as it goes).
void stepFrames(benchmark::State &state, VirtualTime &time, const SimPanelWindow &window,
                const std::function<void(int64_t)> &between = {})
{
    int64_t painted = 0;
    double pixels = 0;
    // Counted here: the state's own count moves only between batches of iterations, so a scene
    // that changes by the step would otherwise see one step for a whole batch.
    int64_t step = 0;
    for (auto _ : state) {
        if (between) {
            state.PauseTiming();
            between(step);
            state.ResumeTiming();
        }
        ++step;
        const int updates = window.contentUpdates;
        time.advance(1.0 / 60);
        if (window.contentUpdates != updates) {
            ++painted;
            for (const QRect &r : window.lastChanged)
                pixels += double(r.width()) * r.height();
        }
    }
    state.counters["painted"] = benchmark::Counter(double(painted) / double(std::max<int64_t>(1, state.iterations())));
    state.counters["sentPixels"] = painted ? pixels / double(painted) : 0.0;
}

// The island's own window on the simulated laptop, faded in and settled.
struct IslandOnPanel {
    explicit IslandOnPanel(bench::SimIsland &island)
    {
        installStandardViews();
        NotchWindowController::Services services{&island.screens,
                                                 [this] {
                                                     auto made = std::make_unique<SimPanelWindow>();
                                                     window = made.get();
                                                     return made;
                                                 },
                                                 [] { return std::make_unique<SimPointerMonitor>(); },
                                                 {},
                                                 {},
                                                 [](const std::vector<kit::MenuItem> &, QPointF) {}};
        controller = NotchWindowController::forIsland(island.model, island.screens.screens().front().displayNumber,
                                                      IslandStyle::notch, services);
        island.time.advance(3);
    }
    SimPanelWindow *window = nullptr;
    std::unique_ptr<NotchWindowController> controller;
};

// The tour's page in the island, as its window paints it (the page's own demonstration moving).
void BM_TourPageInIslandWindow(benchmark::State &state)
{
    bench::TourModel tour(int(state.range(0)));
    IslandOnPanel island(tour);
    stepFrames(state, tour.time, *island.window);
    state.SetLabel(OnboardingIslandView::caseName(OnboardingIslandView::Page(state.range(0))).toStdString());
}
BENCHMARK(BM_TourPageInIslandWindow)->DenseRange(0, 7)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The island opening to the calendar page, resting, closing and resting again, a second each,
// over and over: the mean of every frame of it.
void BM_CalendarPageInIslandWindow(benchmark::State &state)
{
    bench::SimIsland island;
    const double now = island.time.wallNow();
    for (int i = 0; i < 3; ++i)
        island.calendar.add({QStringLiteral("t%1").arg(i), QStringLiteral("Today's event %1").arg(i), now + 3600 * (i + 1),
                             now + 3600 * (i + 2), false, QColor(0x30 * (i + 1), 0x80, 0xE0)});
    island.model->calendar().refresh();
    IslandOnPanel window(island);
    stepFrames(state, island.time, *window.window, [&](int64_t step) {
        if (step % 120 == 0)
            island.model->open(false, IslandPage::calendar());
        else if (step % 120 == 60)
            island.model->close(false);
    });
}
BENCHMARK(BM_CalendarPageInIslandWindow)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The lock screen's media card on its own window, playing: the card rests and its bars loop.
void BM_LockCardWindow(benchmark::State &state)
{
    bench::SimIsland island;
    island.playWithArtwork();
    island.model->isScreenLocked = true;
    auto made = std::make_unique<SimPanelWindow>();
    SimPanelWindow &window = *made;
    LockPanel panel(std::move(made), QSizeF(400, 240), kit::view(LockScreenView{island.model.get()}));
    panel.place(island.screens.screens().front(), QPointF(556, 600));
    panel.setOnScreen(true);
    island.time.advance(2);
    if (!panel.tree().runsLoops())
        state.SkipWithError("the card's bars do not loop");
    stepFrames(state, island.time, window);
}
BENCHMARK(BM_LockCardWindow)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// `Frames/tour` (the gestures page), `Frames/calwindow` and `Frames/lockwindow` for
// bench/callgrind-frames.
const bool fixedFramesRegistered = [] {
    auto *tour = bench::fixedFrames("Frames/tour", BM_TourPageInIslandWindow);
    bench::fixedFrames("Frames/calwindow", BM_CalendarPageInIslandWindow);
    bench::fixedFrames("Frames/lockwindow", BM_LockCardWindow);
    return tour && tour->Arg(2);
}();

}  // namespace
