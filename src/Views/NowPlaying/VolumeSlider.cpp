/*
 * Builds the system-volume row from the island model in the environment: a mute-aware speaker
 * symbol, a draggable level bar and a loud-speaker symbol. View state keyed "VolumeSlider" tracks
 * dragging and hovering, and either one makes the bar active, with the change animated. Each drag
 * change writes the pointer's fraction of the bar width to the model's volume at once rather than
 * on release. The model stays marked as interacting until the drag ends.
 */
#include "Views/NowPlaying/VolumeSlider.h"

#include "Base/Observed.h"
#include "Views/Island/IslandHover.h"
#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Views/NowPlaying/MediaControls.h"
#include "Views/NowPlaying/SizedReader.h"
#include "Kit/ViewState.h"

namespace vesk {

using namespace kit;

namespace {
struct SliderState {
    Observed<bool> dragging{false};
    Observed<bool> hovering{false};
};
}  // namespace

Element VolumeSlider::body(const Env &env) const
{
    NotchViewModel *model = env[islandModel];
    if (!model)
        return Element();
    // The level is read once per body. While muted it is 0, which also selects the slashed speaker
    // symbol.
    const double shown = level(model->volumeLevel.get(), model->isMuted.get());
    return withViewState<SliderState>("VolumeSlider", [model, shown](const std::shared_ptr<SliderState> &state) {
        const bool active = state->dragging.get() || state->hovering.get();
        const std::weak_ptr<SliderState> weak = state;
        Element area = sizedReader([=](QSizeF size) {
            const double w = size.width();
            auto changed = [weak, model, w](const DragValue &v) {
                const auto s = weak.lock();
                // A width of zero would divide by zero, so such drags are dropped.
                if (!s || !(w > 0))
                    return;
                s->dragging = true;
                model->isInteracting = true;
                // The fraction goes to setVolume unclamped: a pointer 20 points past the end of a
                // 100-point bar gives 1.2.
                model->setVolume(float(v.location.x() / w));
            };
            auto ended = [weak, model](const DragValue &) {
                if (const auto s = weak.lock())
                    s->dragging = false;
                // The interaction ends even if the view state is already gone.
                model->endInteraction();
            };
            // The bar is drawn at the level read when the body was built, not at the value just
            // written, so it moves when the model's volume changes.
            return capsuleBar(w, size.height(), shown, active).contentShape(Rectangle()).onDrag(changed, ended, 0);
        });
        area = islandHover(area.debugName(QStringLiteral("volume")), [weak](bool inside) {
            if (const auto s = weak.lock())
                s->hovering = inside;
        });
        return HStack({.alignment = Alignment::center(), .spacing = 8},
                      Symbol(shown == 0 ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.fill"), 11)
                          .contentTransition(ContentTransition::symbolReplace)
                          .frame(18, std::nullopt),
                      area, Symbol(QStringLiteral("speaker.wave.3.fill"), 11).frame(18, std::nullopt))
            .foreground(Color::white(0.5))
            .animation(Motion::small, active);
    });
}

}  // namespace vesk
