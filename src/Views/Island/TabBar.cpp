/*
 * Draws the open island's page dots from the model's page list. Each dot is a button that turns
 * the model by its offset from the current page. The whole row shows and hides with isShown, and
 * it moves its pill through an animation keyed on the page index.
 */
#include "Views/Island/TabBar.h"

#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Services/Extensions/ExtensionStore.h"
#include "Views/Island/IslandHover.h"
#include "Base/Overloaded.h"

namespace vesk {

using namespace kit;

QString TabBar::name(const IslandPage &page)
{
    return page.visit(Overloaded{
        [](IslandPage::Media) { return QStringLiteral("Now Playing"); },
        [](IslandPage::Calendar) { return QStringLiteral("Calendar"); },
        [](IslandPage::Timer) { return QStringLiteral("Timer"); },
        [](const IslandPage::Ext &ext) {
            // An extension page whose id the store does not know yields an empty tooltip.
            const ExtensionStore::Type *type = ExtensionStore::type(ext.id);
            return type ? QString::fromStdString(type->info.name) : QString();
        },
    });
}

Element TabBar::body(const Env &) const
{
    const std::vector<IslandPage> pages = model->pages();
    if (pages.size() < 2)
        return Empty();
    const int page = model->page();
    NotchViewModel *m = model;
    Elements dots;
    dots.reserve(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const bool current = int(i) == page;
        // The button turns by an offset, not to an index: with page 1 current, the fourth dot
        // sends turnPage(2).
        const int delta = int(i) - page;
        // The pill sits centred in a height-by-height square, so each dot adds exactly height to
        // width().
        Element dot = Fill(Capsule(), Color::white(current ? 0.95 : 0.35)).frame(current ? 16 : 6, 6).frame(height, height);
        dots.push_back(clickableCursor(Button(dot, [m, delta] { m->turnPage(delta); }).tooltip(name(pages[i])), false)
                           .id(pages[i]));
    }
    return HStack({.alignment = Alignment::center(), .spacing = 0}, std::move(dots))
        .padding(Edges::horizontal(sidePadding))
        .frame(std::nullopt, height)
        .background(Fill(Capsule(), Color::black()))
        .animation(Motion::small, page)
        .environment(isIslandLayerVisible, isShown)
        .allowsHitTesting(isShown)
        .blur(isShown ? 0 : 4)
        .opacity(isShown ? 1 : 0)
        .offset(0, isShown ? 0 : -18)
        .scaleEffect(isShown ? 1 : 0.5, UnitPoint::top())
        .animation(isShown ? Motion::open.delayed(0.08) : Motion::close, isShown);
}

}  // namespace vesk
