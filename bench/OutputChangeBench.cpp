// What one display's change of scale costs with one display and with 201, an island on each (the
// outputs' style "notch"): the island layout re-placing its islands as the application does on the
// screens' news, and on Wayland the panels' connection and panels handling the compositor's news of
// the output. The work should grow with the displays that changed, not with the displays there are.
#include "SimIsland.h"

#include "Model/IslandLayout.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Platform/sim/SimPointerMonitor.h"
#include "Views/Island/NotchWindowController.h"

#include <benchmark/benchmark.h>

#if defined(VESK_WAYLAND) && defined(VESK_FAKE_COMPOSITOR)
#include "FakeCompositor.h"
#include "Platform/linux/Wayland/WaylandConnection.h"
#include "Platform/linux/Wayland/WaylandPanelWindow.h"

#include <wayland-client.h>
#endif

#include <cmath>

using namespace vesk;

namespace {

struct ManyDisplays : bench::SimIsland {
    explicit ManyDisplays(int count) : SimIsland(/*capsule*/ true)
    {
        UserDefaults::standard().set(settings::externalDisplayStyle, std::string("notch"));
        for (int i = 1; i < count; ++i)
            screens.plug(QStringLiteral("DP-%1").arg(i + 1), QSizeF(1920, 1080));
        time.flush();
        layout.syncIslands(false);
        time.advance(1);
    }
    NotchWindowFactory factory{NotchWindowController::Services{
        nullptr, [] { return std::make_unique<SimPanelWindow>(); }, [] { return std::make_unique<SimPointerMonitor>(); },
        {}, {}, [](const std::vector<kit::MenuItem> &, QPointF) {}}};
    IslandLayout layout{model, factory, screens};
};

}  // namespace

// The last display's scale goes between 1 and 2; the layout then re-places the islands, as the
// application does whenever the displays change, and the frames that follow are drawn.
static void BM_OneDisplayOfManyRescaled(benchmark::State &state)
{
    ManyDisplays desk(int(state.range(0)));
    if (desk.layout.islands().size() != size_t(state.range(0))) {
        state.SkipWithError("not an island on every display");
        return;
    }
    bool doubled = false;
    for (auto _ : state) {
        Screen changed = desk.screens.screens().back();
        doubled = !doubled;
        changed.scale = doubled ? 2 : 1;
        changed.pixelFrame = QRectF(changed.frame.topLeft(), changed.frame.size() * changed.scale);
        desk.screens.update(changed);
        desk.layout.syncIslands(true);
        desk.time.flush();
    }
}
BENCHMARK(BM_OneDisplayOfManyRescaled)->Arg(1)->Arg(201)->Unit(benchmark::kMicrosecond);

#if defined(VESK_WAYLAND) && defined(VESK_FAKE_COMPOSITOR)

namespace {

using test::FakeCompositor;
using test::FakeOutput;

// Outputs of 1920 x 1080 side by side, each with a panel at its top centre.
struct ManyOutputs {
    explicit ManyOutputs(int count)
    {
        for (int i = 0; i < count; ++i)
            outputs.push_back({QStringLiteral("FAKE-%1").arg(i + 1), QSize(1920, 1080), 1, QRect(i * 1920, 0, 1920, 1080), 0});
        FakeCompositor::Offers offers;
        offers.fractionalScale = offers.viewporter = false;  // as sway 1.7
        fake = std::make_unique<FakeCompositor>(offers);
        for (const FakeOutput &o : outputs)
            fake->addOutput(o);
        connection = WaylandConnection::connectTo(wl_display_connect_to_fd(fake->clientFd()), [this] { fake->answer(); });
        for (const FakeOutput &o : outputs) {
            panels.push_back(std::make_unique<WaylandPanelWindow>(*connection));
            place(*panels.back(), o);
            panels.back()->show();
        }
        settle();
    }
    static void place(WaylandPanelWindow &panel, const FakeOutput &o)
    {
        const int w = 760 * o.scale, h = 300 * o.scale;
        const QRect frame(o.logical.x() + o.logical.width() * o.scale / 2 - w / 2, o.logical.y(), w, h);
        QImage content(frame.size(), QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::black);
        panel.setFrame(frame);
        panel.setContent(content);
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            connection->flush();
            fake->answer();
            connection->dispatch();
        }
    }
    std::vector<FakeOutput> outputs;
    std::unique_ptr<FakeCompositor> fake;
    std::unique_ptr<WaylandConnection> connection;
    std::vector<std::unique_ptr<WaylandPanelWindow>> panels;
};

}  // namespace

// The compositor tells of the last output's new mode and scale (2 and back); every panel hears it,
// and the one there is placed again at the new scale.
static void BM_OneOutputOfManyRescaled(benchmark::State &state)
{
    ManyOutputs desk(int(state.range(0)));
    for (auto _ : state) {
        FakeOutput &o = desk.outputs.back();
        o.scale = o.scale == 1 ? 2 : 1;
        o.mode = QSize(1920, 1080) * o.scale;
        using E = test::OutputEvent;
        desk.fake->changeOutput(o, {E::mode, E::scale, E::done});
        desk.settle();
        ManyOutputs::place(*desk.panels.back(), o);
        desk.settle();
    }
}
BENCHMARK(BM_OneOutputOfManyRescaled)->Arg(1)->Arg(201)->Unit(benchmark::kMicrosecond);

#endif
