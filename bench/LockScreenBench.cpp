// The lock screen: building the two-click clip, and frames of the shown card (600 x 600 artwork,
// looping bars, the scrubber's row) and of the shown padlock at 2 device pixels per point. Each
// frame moves the virtual clock 1/60 s and paints the window's whole tree.
#include "FramePaint.h"
#include "SimIsland.h"

#include "Services/NowPlaying/NowPlayingService.h"
#include "Views/LockScreen/LockNotchView.h"
#include "Views/LockScreen/LockScreenView.h"
#include "Views/LockScreen/LockSounds.h"

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

void BM_LockClipTwoClicks(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LockSounds::wav({1650, 1100}));
}
BENCHMARK(BM_LockClipTwoClicks)->Unit(benchmark::kMicrosecond);

struct LockIsland : bench::SimIsland {
    void play()
    {
        playWithArtwork();
        time.advance(0.5);
    }
    void frames(kit::Tree &tree, benchmark::State &state, QSize pixels)
    {
        bench::paintFrames(tree, state, pixels, [this] { time.advance(1.0 / 60); });
    }
};

void BM_LockCardFrame(benchmark::State &state)
{
    LockIsland island;
    island.play();
    kit::Tree tree(QSizeF(400, 240));
    tree.setRoot(kit::view(LockScreenView{island.model.get()}));
    island.model->isScreenLocked = true;
    island.time.advance(2);  // shown and settled; the bars loop
    if (!tree.runsLoops())
        state.SkipWithError("the card's bars do not loop");
    island.frames(tree, state, QSize(800, 480));
}
BENCHMARK(BM_LockCardFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PadlockFrame(benchmark::State &state)
{
    LockIsland island;
    kit::Tree tree(QSizeF(420, 80));
    tree.setRoot(kit::view(LockNotchView{island.model.get()}));
    island.model->lockIndicator = NotchViewModel::LockIndicator::locked;
    island.time.advance(1);
    island.frames(tree, state, QSize(840, 160));
}
BENCHMARK(BM_PadlockFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// `Frames/lockcard` for bench/callgrind-frames.
const bool fixedFramesRegistered = bench::fixedFrames("Frames/lockcard", BM_LockCardFrame);

}  // namespace
