/*
 * Draws the timer page from the CountdownTimer owned by the island model. TimerView::plan turns
 * the timer's state at an instant into a Plan holding the text, opacities, preset chips, play
 * symbol and tick period, and body only draws that plan. body builds the mode chips, a Timeline
 * for the digits and the control row. Every action calls the timer directly, and the page stores
 * nothing of its own.
 */
#include "Views/Readouts/TimerView.h"

#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Views/Island/IslandHover.h"
#include "Views/NowPlaying/ControlButton.h"

#include <cmath>

namespace vesk {

using namespace kit;

namespace {
// This is the interval, in seconds, between redraws of the digits while the timer runs and the
// island is open.
constexpr double runningTick = 0.25;
constexpr double buttonDiameter = 34;
}  // namespace

Element Chip::body(const Env &) const
{
    return clickableCursor(Button(Text(title, Font::system(11, Weight::semibold), isSelected ? Color::black() : Color::white(0.75))
                                      .padding(Edges::horizontal(9))
                                      .frame(std::nullopt, 22)
                                      .background(Fill(Capsule(), Color::white(isSelected ? 0.92 : 0.12)))
                                      .contentShape(Capsule())
                                      .animation(Motion::small, isSelected),
                                  action),
                           true);
}

TimerView::Plan TimerView::plan(const CountdownTimer &timer, bool isOpen, double now)
{
    Plan p;
    const bool running = timer.isRunning().get();
    // Paused means stopped with time banked, and idle means neither running nor paused. Idle is
    // the only state that disables reset and lets a preset chip show as selected.
    const bool paused = !running && timer.banked().get() > 0;
    const bool idle = !running && !paused;
    p.text = timer.text(now);
    p.textOpacity = paused ? 0.55 : 1.0;
    if (timer.mode().get() == CountdownTimer::Mode::timer) {
        // The duration is floored so that a fractional one still matches a whole-minute preset.
        // For example, 300.4 seconds floors to 300 and selects the 5m chip.
        const double whole = std::floor(timer.duration().get());
        for (int minutes : presets)
            p.presetChips.emplace_back(minutes, idle && minutes * 60 == whole);
    }
    p.resetOpacity = idle ? 0.3 : 1.0;
    p.resetEnabled = !idle;
    p.playSymbol = running ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    // Fast ticks are used only when running and open. A stopped timer or a closed island falls
    // back to the resting timeline period.
    p.tickPeriod = running && isOpen ? runningTick : restingTimelinePeriod;
    return p;
}

Element TimerView::body(const Env &env) const
{
    NotchViewModel *model = env[islandModel];
    if (!model)
        return Empty();
    CountdownTimer &timer = model->countdown();
    const bool isOpen = model->isOpen.get();
    const Plan p = plan(timer, isOpen, appClock().wallNow());
    const bool isTimer = timer.mode().get() == CountdownTimer::Mode::timer;

    const Element modes = HStack({.alignment = Alignment::center(), .spacing = 6},
                                 view(Chip{QStringLiteral("Timer"), isTimer, [&timer] { timer.setMode(CountdownTimer::Mode::timer); }}),
                                 view(Chip{QStringLiteral("Stopwatch"), !isTimer,
                                           [&timer] { timer.setMode(CountdownTimer::Mode::stopwatch); }}),
                                 Spacer());
    const double textOpacity = p.textOpacity;
    // Each tick re-reads the timer's text instead of using p.text, so the digits move between page
    // descriptions. The opacity is captured by value because p is local to body.
    const Element time = Timeline(p.tickPeriod, [&timer, textOpacity](double now) {
        return Text(QString::fromStdString(timer.text(now)), Font::system(40, Weight::light).monospacedDigits(),
                    Color::white(textOpacity));
    });
    Elements controls;
    for (const auto &[minutes, selected] : p.presetChips)
        controls.push_back(view(Chip{QStringLiteral("%1m").arg(minutes), selected,
                                     [&timer, m = minutes] { timer.setDuration(m * 60.0); }}));
    controls.push_back(Spacer());
    controls.push_back(view(ControlButton{QStringLiteral("arrow.counterclockwise"), 15, 0.6, buttonDiameter, false, std::nullopt,
                                          [&timer] { timer.reset(); }})
                           .opacity(p.resetOpacity)
                           .disabled(!p.resetEnabled));
    controls.push_back(view(ControlButton{p.playSymbol, 19, 1.0, buttonDiameter, false, std::nullopt,
                                          [&timer] {
                                              // The choice between pause and start uses the
                                              // running state at click time, not the symbol drawn
                                              // from the plan.
                                              if (timer.isRunning().peek())
                                                  timer.pause();
                                              else
                                                  timer.start();
                                          }})
                           .padding(Edges::trailingOnly(-8)));
    return VStack({.alignment = Alignment::center(), .spacing = 0}, modes, time,
                  HStack({.alignment = Alignment::center(), .spacing = 6}, controls))
        .padding(Edges{8, 20, 12, 20});
}

}  // namespace vesk
