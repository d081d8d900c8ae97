/*
 * Builds the media page's output button from the island model in the environment. body reads the
 * output list and the current output id, and currentDevice picks the matching device for the
 * button's symbol and tooltip. menu turns every listed output into a context-menu item whose
 * action calls setDefaultOutput. A click animates the model's showsVolume flag, and nothing here
 * writes currentOutputID, so the checkmark moves only when the model reports a new id.
 */
#include "Views/NowPlaying/OutputPicker.h"

#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Platform/AudioDevices.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/PeekView.h"
#include "Views/NowPlaying/ControlButton.h"

namespace vesk {

using namespace kit;

std::optional<AudioOutput::Device> OutputPicker::currentDevice(const std::vector<AudioOutput::Device> &outputs,
                                                                std::optional<uint32_t> current)
{
    // Without a current id nothing can match, so the list is not searched.
    if (!current)
        return std::nullopt;
    // This is a linear search in list order, so with duplicate ids the first one wins: ids [3, 5,
    // 3] with current 3 return element 0.
    for (const auto &d : outputs)
        if (d.id == *current)
            return d;
    return std::nullopt;
}

std::vector<MenuItem> OutputPicker::menu(AudioDevices &devices, const std::vector<AudioOutput::Device> &outputs,
                                         std::optional<uint32_t> current)
{
    std::vector<MenuItem> items;
    items.reserve(outputs.size());
    for (const auto &d : outputs) {
        // The action captures this plain id rather than d, so it does not refer back into the
        // list. A nullopt current never equals it, so then no item is checked.
        const uint32_t id = d.id;
        // The alert sound follows the default output here: one write serves both.
        items.push_back(MenuItem::withSymbol(d.name, current == id ? QStringLiteral("checkmark") : d.symbol,
                                             [&devices, id] { devices.setDefaultOutput(id); }));
    }
    return items;
}

Element OutputPicker::body(const Env &env) const
{
    NotchViewModel *model = env[islandModel];
    // Without the island model there is nothing to read, and an empty element is returned.
    if (!model)
        return Element();
    const std::vector<AudioOutput::Device> outputs = model->outputs.get();
    const std::optional<uint32_t> current = model->currentOutputID.get();
    const std::optional<AudioOutput::Device> device = currentDevice(outputs, current);
    const bool shows = model->showsVolume.get();
    auto toggle = [model] {
        // The flag is read when the click happens rather than captured with the body, so repeated
        // clicks alternate. Motion::close is used when the row was showing.
        const bool was = model->showsVolume.peek();
        withAnimation(was ? Motion::close : Motion::open, [model, was] { model->showsVolume = !was; });
    };
    // The button is fully opaque while the volume row is shown and at 0.48 otherwise. Without a
    // known device the symbol falls back to hifispeaker.fill and the tooltip to Output.
    return view(ControlButton{device ? device->symbol : QStringLiteral("hifispeaker.fill"), 18, shows ? 1 : 0.48, 48, false,
                              std::nullopt, toggle})
        .tooltip(device ? oneLine(device->name) : QStringLiteral("Output"))
        .contextMenu(menu(*model->services().audioDevices, outputs, current));
}

}  // namespace vesk
