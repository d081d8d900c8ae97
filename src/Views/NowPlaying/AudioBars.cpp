/*
 * Draws the visualiser row. `body` wraps the bars in a component whose node remembers whether they
 * last played. On pausing, the bounce carries on through the 0.45 s crossfade and then stops.
 * `rows` lays out dots and bars for the size sizedReader reports and stacks the pause and mute
 * transitions on them.
 */
#include "Views/NowPlaying/AudioBars.h"

#include "Base/MainQueue.h"
#include "Views/NowPlaying/SizedReader.h"
#include "Kit/Component.h"
#include "Kit/Node.h"
#include "Kit/Tree.h"
#include "Kit/ViewState.h"

#include <algorithm>

namespace vesk {

using namespace kit;

double AudioBars::period(int index)
{
    static constexpr double periods[] = {0.42, 0.31, 0.52, 0.28, 0.38, 0.47};
    // Wraps negative indices too: -1 gives ((-1 % 6) + 6) % 6 = 5, so 0.47 s, and 7 gives 0.31 s.
    return periods[((index % 6) + 6) % 6];
}

double AudioBars::barWidth(double width, int barCount)
{
    // Guards the division by zero.
    if (barCount <= 0)
        return 1;
    // Bars sit 2 points apart: 30 points and 5 bars give (30 - 8) / 5 = 4.4. When the gaps alone
    // exceed the width, the result is clamped to 1.
    return std::max(1.0, (width - 2.0 * (barCount - 1)) / barCount);
}

namespace {

// What the bars remember between descriptions: whether they played last time, and, for the 0.45 s
// in which a paused row fades out, that its bars still bounce. The wait ends with the node.
struct BarsMemory {
    // Empty until first applied, so a row first described paused starts no fade.
    std::optional<bool> wasAnimating;
    bool fadingOut = false;
    WorkItem fadeEnd;
};

class AudioBarsComponent final : public Component {
public:
    explicit AudioBarsComponent(AudioBars bars) : bars(std::move(bars)) {}
    const char *kind() const override { return "AudioBars"; }
    bool sameProperties(const Component &) const override { return false; }

    void applyTo(Node &node) const override
    {
        BarsMemory &m = viewState<BarsMemory>(node);
        // Playing again clears the fade and replaces any pending fade end with an empty item.
        if (bars.isAnimating) {
            m.fadingOut = false;
            m.fadeEnd = WorkItem();
        } else if (m.wasAnimating.value_or(false)) {
            m.fadingOut = true;
            Node *target = &node;
            BarsMemory *memory = &m;
            // After 0.45 s the flag drops and the node is invalidated, so the row is described
            // again with no loop on the bars.
            m.fadeEnd = mainQueue().after(AudioBars::rowsDuration, [target, memory] {
                memory->fadingOut = false;
                target->tree().invalidate(*target);
            });
        }
        m.wasAnimating = bars.isAnimating;
    }
    Element body(const Node &node, const Env &) const override
    {
        return bars.rows(bars.isAnimating || viewState<BarsMemory>(node).fadingOut);
    }

    AudioBars bars;
};

}  // namespace

Element AudioBars::body(const Env &) const { return component<AudioBarsComponent>(*this); }

Element AudioBars::rows(bool bounce) const
{
    // Negative counts draw no bars.
    const int n = std::max(0, barCount);
    return sizedReader([*this, n, bounce](QSizeF size) {
        const double w = size.width(), h = size.height();
        const double b = barWidth(w, n);
        const double radius = cornerRadius(b);
        // Loops only where a bar has room to move, and only while the bars show (a paused row
        // keeps them while it fades out, then asks for no frames).
        const bool loops = bounce && h > restHeight && n > 0;
        // With bars true, each item loops its height between restHeight and the full height, or
        // gets no loop when loops is false. Each item is offset so its left edge sits at (b + 2) *
        // i, e.g. 12.8 for bar 2 at width 4.4.
        auto row = [&](bool bars) {
            Elements items;
            for (int i = 0; i < n; ++i) {
                Element item = Fill(RoundedRectangle(radius), color).frame(b, restHeight);
                if (bars)
                    item = item.loop(LoopTarget::height(),
                                     loops ? std::optional(Loop::between(restHeight, h, period(i), Animation::Kind::easeInOut,
                                                                         true, loopPhase)
                                                               .drawnEvery(frameInterval))
                                           : std::nullopt);
                items.push_back(item.frame(b, h).offset(centre(b, i) - b / 2, 0));
            }
            return ZStack({.alignment = Alignment::leading()}, std::move(items)).frame(w, h, Alignment::leading());
        };
        const Animation rows = Animation::easeInOut(rowsDuration);
        // Dots show only while paused. The bars shrink to 15 % height and fade while paused, both
        // over rowsDuration.
        Element dots = row(false).opacity(isAnimating ? 0 : 1).animated(rows);
        Element bars = row(true)
                           .scaleEffect(1, isAnimating ? 1 : pausedScale, UnitPoint::center())
                           .animated(rows)
                           .opacity(isAnimating ? 1 : 0)
                           .animated(rows);
        const Animation mute = Animation::easeOut(muteDuration);
        // Muting blurs with an ease-out and dims with an ease-in-out, both over 0.3 s.
        return ZStack({}, dots, bars)
            .blur(isMuted ? mutedBlur : 0)
            .animated(mute)
            .opacity(isMuted ? mutedOpacity : 1)
            .animated(Animation::easeInOut(muteDuration));
    });
}

}  // namespace vesk
