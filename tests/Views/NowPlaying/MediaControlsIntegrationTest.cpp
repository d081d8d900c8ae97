// The output picker and the volume row against the PulseAudio server that scripts/run-tests
// starts with two null sinks ("speakers" and "headphones"): the menu's choice becomes the server's
// default and the island follows it; a slider write reads back with pactl.
#include "Views/NowPlaying/OutputPicker.h"
#include "Views/NowPlaying/VolumeSlider.h"

#include "Kit/Kit.h"
#include "Model/IslandTestSupport.h"
#include "Platform/linux/Pulse/PulseAudioOutputs.h"
#include "TestSupport.h"
#include "Views/Island/IslandHover.h"

#include <nlohmann/json.hpp>

using namespace kit;
using namespace vesk;
using vesk::test::pactl;

namespace {

// Each test hooks the PulseAudioOutputs into the platform, remembers the server's default sink and
// restores it afterwards, so later tests see the default they started with.
class MediaControlsWithPulse : public test::PlatformTest {
protected:
    MediaControlsWithPulse()
    {
        setAudioDevices(&pulse);
        pulse.start();
        // Falls back to speakers when pactl gives no answer.
        previousDefault = pactl({"get-default-sink"}).value_or(QStringLiteral("speakers"));
    }
    ~MediaControlsWithPulse() override
    {
        // The default is restored while pulse still exists; the member destructors then destroy
        // pulse and release soundServer last.
        pactl({"set-default-sink", previousDefault});
        setAudioDevices(nullptr);
    }
    void SetUp() override
    {
        // The test fails if the server does not report two outputs and a default in time; the
        // model is built only afterwards, so it starts with both outputs known.
        ASSERT_TRUE(waitFor([&] { return pulse.outputs().size() >= 2 && pulse.defaultOutput(); })) << "no server";
        auto services = simulatedServices();
        services.audioDevices = &pulse;
        services.audio = std::make_shared<VolumeService>(pulse);
        model = NotchViewModel::makePrimary(services);
        time.advance(1.0);
        model->startAudio();
        time.flush();
    }
    bool waitFor(const std::function<bool()> &condition)
    {
        // Each poll flushes virtual time first, so queued model updates run before the condition
        // is checked.
        return test::waitFor([&] {
            time.flush();
            return condition();
        });
    }
    std::optional<uint32_t> idOf(const QString &description) const
    {
        // Matches an output by its shown name and returns its id.
        for (const auto &d : model->outputs.peek())
            if (d.name == description)
                return d.id;
        return std::nullopt;
    }
    // The server's volume of `sink` in percent of its first channel, read with pactl.
    static std::optional<int> serverPercent(const std::string &sink)
    {
        // With no callback and exceptions off, bad or empty pactl output parses to a discarded
        // value, which is not an array, so a failed pactl call gives nullopt.
        auto list = nlohmann::json::parse(pactl({"-f", "json", "list", "sinks"}).value_or("").toStdString(), nullptr, false);
        if (!list.is_array())
            return std::nullopt;
        for (auto &s : list)
            if (s.value("name", "") == sink)
                for (auto &[channel, v] : s["volume"].items())
                    return int(std::lround(v["value"].get<double>() * 100.0 / 65536.0));
        return std::nullopt;
    }

    // Declared first, so it is acquired before pulse is built and the constructor body runs, and
    // released only after pulse is destroyed.
    test::SoundServerLock soundServer;
    PulseAudioOutputs pulse;
    QString previousDefault;
    std::shared_ptr<NotchViewModel> model;
};

}  // namespace

TEST_F(MediaControlsWithPulse, TheMenuMakesTheSecondSinkTheDefaultAndTheSliderWritesItsVolume)
{
    ASSERT_TRUE(waitFor([&] { return idOf(QStringLiteral("Headphones")).has_value(); }));
    // Forcing speakers as the default first makes choosing headphones a real change.
    ASSERT_TRUE(pactl({"set-default-sink", "speakers"}));
    ASSERT_TRUE(waitFor([&] { return model->currentOutputID.peek() == idOf(QStringLiteral("Built-in Speakers")); }));

    const auto menu = OutputPicker::menu(pulse, model->outputs.peek(), model->currentOutputID.peek());
    const auto headphones = std::find_if(menu.begin(), menu.end(), [](const MenuItem &i) { return i.title == QStringLiteral("Headphones"); });
    ASSERT_NE(headphones, menu.end());
    EXPECT_NE(headphones->symbol, QStringLiteral("checkmark"));
    int announced = 0;
    auto c = pulse.defaultOutputChanged.connect([&] { ++announced; });
    // The action writes the new default; the test then waits until the model's current output
    // becomes the headphones' id.
    headphones->action();
    EXPECT_TRUE(waitFor([&] { return model->currentOutputID.peek() == idOf(QStringLiteral("Headphones")); }));
    EXPECT_EQ(pactl({"get-default-sink"}), QStringLiteral("headphones"));
    EXPECT_EQ(announced, 1);  // the write came back once, as a change made elsewhere
    const auto after = OutputPicker::menu(pulse, model->outputs.peek(), model->currentOutputID.peek());
    // The same index in the rebuilt menu is the headphones item, which must now carry the
    // checkmark.
    EXPECT_EQ(after[size_t(headphones - menu.begin())].symbol, QStringLiteral("checkmark"));

    // The volume row on the new default: a click at 30 % of the bar.
    Tree tree(QSizeF(220, 40));
    tree.setRoot(view(VolumeSlider{}).frame(200, 28).environment(islandModel, model.get()));
    time.advance(0.5);
    std::optional<QRectF> bar;
    for (const DrawnItem &i : drawnItems(tree))
        if (i.kind == DrawnItem::Kind::control && i.text == QStringLiteral("volume"))
            bar = i.rect;
    ASSERT_TRUE(bar);
    // A point 30 % along the bar at its vertical centre, so the server should then read 30 % on
    // the first channel.
    const QPointF at(bar->left() + 0.3 * bar->width(), bar->center().y());
    tree.handlePointer(PointerEvent::move(at));
    tree.handlePointer(PointerEvent::press(at));
    tree.handlePointer(PointerEvent::release(at));
    time.flush();
    EXPECT_TRUE(waitFor([&] { return serverPercent("headphones") == 30; })) << serverPercent("headphones").value_or(-1);
    EXPECT_NEAR(model->volumeLevel.peek(), 0.3, 0.01);
}
