/*
 * Lays the open island's pages in one stack at the open size. The page and the drag give a
 * fractional position, and each page's distance from it is capped at 1. A page at distance 1 or
 * more is left empty. The others shrink, blur and fade in step with their distance, and only those
 * nearer than half a page take hits or count as visible.
 */
#include "Views/Island/OpenView.h"

#include "Model/NotchViewModel.h"
#include "Services/Extensions/ExtensionStore.h"
#include "Views/Island/IslandHover.h"
#include "Base/Overloaded.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using namespace kit;

// One static instance, shared by every OpenView whose pageViews keeps its default, so setting its
// functions changes what all of them draw.
OpenView::Slots &OpenView::Slots::standard()
{
    static Slots standardSlots;
    return standardSlots;
}

double OpenView::position(int page, double pageDrag, double openWidth)
{
    // With page 2, a drag of 190 and a width of 380, the position is 1.5. A zero width skips the
    // division and gives the page itself.
    return openWidth > 0 ? page - pageDrag / openWidth : page;
}

// At position 1.5, index 1 gives 0.5 and index 3 gives 1, the cap.
double OpenView::distance(int index, double position) { return std::min(std::abs(index - position), 1.0); }

double OpenView::topInset(IslandStyle style, double notchHeight) { return style == IslandStyle::pill ? 16 : notchHeight; }

Element OpenView::body(const Env &env) const
{
    NotchViewModel &m = *model;
    const Size open = m.openSize();
    const double at = position(m.page(), m.pageDrag.get(), open.width);
    const bool isVisible = env[isIslandLayerVisible];
    const double inset = topInset(m.style.get(), m.notchSize().height);
    const std::vector<IslandPage> pages = m.pages();

    auto content = [&](const IslandPage &page, double d) -> Element {
        if (d >= 1)
            return Empty();
        auto fill = [&](const std::function<Element(NotchViewModel &)> &slot) { return slot ? slot(m) : Empty(); };
        return page.visit(Overloaded{
            [&](IslandPage::Media) { return fill(pageViews->media); },
            [&](IslandPage::Calendar) { return fill(pageViews->calendar); },
            [&](IslandPage::Timer) { return fill(pageViews->timer).padding(Edges::topOnly(inset)); },
            [&](const IslandPage::Ext &ext) -> Element {
                // An extension's page exists only while its extension runs and the island is shown
                // or hovered (it may be costly to build).
                const auto &running = m.services().extensions->running().get();
                const auto it = running.find(ext.id);
                // An extension that is not running, or an island neither visible nor hovered,
                // builds no page.
                if (it == running.end() || (!isVisible && !m.isHovering.get()))
                    return Empty();
                return it->second->page()
                    .padding(Edges::topOnly(inset))
                    .frame(Element::Limits{.maxHeight = infinity, .alignment = Alignment::top()});
            },
        });
    };

    Elements layers;
    layers.reserve(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const double d = distance(int(i), at);
        layers.push_back(content(pages[i], d)
                             .frame(open.width, open.height)
                             .scaleEffect(1 - pageShrink * d)
                             .blur(pageBlur * d)
                             .opacity(1 - d)
                             .allowsHitTesting(d < 0.5)
                             .environment(isIslandLayerVisible, isVisible && d < 0.5)
                             .id(pages[i]));
    }
    return ZStack({.alignment = Alignment::center()}, std::move(layers)).frame(open.width, open.height);
}

}  // namespace vesk
