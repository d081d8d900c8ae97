/*
 * Lays out the onboarding features page from the static features table: rows in groups of
 * rowsPerCard, one card per group, with the cards side by side. The retained component keeps a
 * shown flag in its node. onChange of the island layer's visibility sets that flag, including on
 * its first value. Each row then animates between hidden (transparent, dropped and blurred) and
 * shown, using Motion::open delayed by revealDelay for its position. FeatureRow draws a single
 * row: a gradient icon tile, a title and a detail line.
 */
#include "Views/Onboarding/FeaturesStep.h"

#include "Kit/Component.h"
#include "Kit/Node.h"
#include "Kit/Palette.h"
#include "Kit/ViewState.h"
#include "Model/Motion.h"
#include "Views/Island/IslandHover.h"
#include "Views/Onboarding/TourKit.h"

#include <memory>

namespace vesk {

using namespace kit;
using namespace FeaturesMetrics;

namespace {

class FeaturesStepComponent final : public Component {
public:
    const char *kind() const override { return "FeaturesStep"; }
    // The component has no properties, so any two specs compare the same and a rebuild is never a
    // property change.
    bool sameProperties(const Component &) const override { return true; }
    Element body(const Node &node, const Env &env) const override
    {
        // The flag starts false, so the first visibility report of true plays the reveal.
        const auto shownState = sharedViewState<Observed<bool>>(node, false);
        std::weak_ptr<Observed<bool>> weak = shownState;
        const bool shown = shownState->get();
        const auto &all = FeaturesStep::features();
        Elements cards;
        // There is one column per group of rowsPerCard rows: 8 features at 4 per card give columns
        // 0 and 1.
        for (int column = 0; column * rowsPerCard < int(all.size()); ++column) {
            Elements rows;
            // p covers only this column's slice, stopping at the next group's first index, so
            // column 1 covers 4..7.
            for (int p = column * rowsPerCard; p < int(all.size()) && p / rowsPerCard == column; ++p) {
                const FeaturesStep::Feature &f = all[size_t(p)];
                // Rows are identified by their title, so titles must stay unique. The animation is
                // keyed on shown, so only visibility changes animate.
                rows.push_back(view(FeatureRow{f.symbol, f.tint, f.id, f.detail})
                                   .opacity(shown ? 1 : 0)
                                   .offset(0, shown ? 0 : hiddenDrop)
                                   .blur(shown ? 0 : hiddenBlur)
                                   .animation(Motion::open.delayed(FeaturesStep::revealDelay(p)), shown)
                                   .id(f.id));
            }
            cards.push_back(VStack({.alignment = Alignment::center(), .spacing = 0}, std::move(rows))
                                .padding(Edges::vertical(4))
                                .background(Fill(RoundedRectangle(TourMetrics::cardRadius, CornerStyle::continuous), Color::white(0.08))));
        }
        return VStack({.alignment = Alignment::center(), .spacing = 0},
                      view(StepHeader{QStringLiteral("Here's everything I can do."),
                                      QStringLiteral("All of it lives right here in the notch, a scroll or a click away.")}),
                      HStack({.alignment = Alignment::top(), .spacing = 8}, std::move(cards)))
            .onChange<bool>(
                env[isIslandLayerVisible],
                [weak](const bool &, const bool &now) {
                    // The callback holds only a weak pointer, so a late call after the node is
                    // gone does nothing.
                    if (const auto s = weak.lock())
                        *s = now;
                },
                true);
    }
};

}  // namespace

const std::vector<FeaturesStep::Feature> &FeaturesStep::features()
{
    // The table is built once, and its order fixes each row's position and therefore its reveal
    // delay.
    static const std::vector<Feature> table = {
        {QStringLiteral("Player"), QStringLiteral("music.note"), palette::pink, QStringLiteral("Music from any app")},
        {QStringLiteral("Live Activities"), QStringLiteral("sparkles"), palette::green, QStringLiteral("Timers, meetings, downloads")},
        {QStringLiteral("Calendar"), QStringLiteral("calendar"), palette::red, QStringLiteral("Your month and today's events")},
        {QStringLiteral("Timer"), QStringLiteral("timer"), palette::orange, QStringLiteral("Timers and a stopwatch")},
        {QStringLiteral("Volume & Brightness"), QStringLiteral("speaker.wave.2.fill"), palette::blue, QStringLiteral("Clean readouts in the notch")},
        {QStringLiteral("Lock Screen"), QStringLiteral("lock.fill"), palette::indigo, QStringLiteral("Your music while locked")},
        {QStringLiteral("Extensions"), QStringLiteral("puzzlepiece.extension.fill"), palette::purple, QStringLiteral("Claude Code, System Stats")},
        {QStringLiteral("Your Way"), QStringLiteral("slider.horizontal.3"), palette::gray, QStringLiteral("Size, shadow and more")},
    };
    return table;
}

// The delay is 0.1 s, plus 0.05 s per row within a card, plus 0.03 s per card. Position 5 (card 1,
// row 1) gives 0.1 + 0.05 + 0.03 = 0.18 s.
double FeaturesStep::revealDelay(int position) { return 0.1 + 0.05 * (position % rowsPerCard) + 0.03 * (position / rowsPerCard); }

Element FeaturesStep::body(const Env &) const { return component<FeaturesStepComponent>(); }

LinearGradient FeatureRow::tileGradient(Color tint)
{
    // Each channel moves 15% of the way towards 1, so 0.2 becomes 0.32. Alpha is kept.
    const auto towardsWhite = [](double c) { return c + (1 - c) * 0.15; };
    const Color top = Color::rgb(towardsWhite(tint.r), towardsWhite(tint.g), towardsWhite(tint.b), tint.a);
    // The gradient runs top to bottom, from the lightened colour at stop 0 to the plain tint at
    // stop 1.
    return LinearGradient{{{top, 0}, {tint, 1}}, UnitPoint::top(), UnitPoint::bottom()};
}

Element FeatureRow::body(const Env &) const
{
    const Element tile = Symbol(symbol, 10, Weight::semibold, Color::white())
                             .frame(tileSize, tileSize)
                             .background(Fill(RoundedRectangle(tileRadius, CornerStyle::continuous), tileGradient(tint)));
    const Element words = VStack({.alignment = Alignment::leading(), .spacing = 0},
                                 Text(title, Font::system(11.5, Weight::semibold)),
                                 Text(detail, Font::system(9.5), Color::white(0.5)))
                              .layoutPriority(1);
    return HStack({.alignment = Alignment::center(), .spacing = 9}, tile, words, Spacer())
        .padding(Edges::horizontal(10))
        .frame(std::nullopt, rowHeight);
}

}  // namespace vesk
