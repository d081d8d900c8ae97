/*
 * Builds the first-run tour from the model's stored page number. body resolves that number to a
 * page the install offers, makes one layer per page with pageLayer, and hands the layers to
 * framed, which sets them in a clipped page area above that page's footer. The footer's buttons
 * only write the model through setOnboardingPage or finishOnboarding, and the next body call reads
 * the new value back. offers, neighbour and pageDots share one rule for which pages count, so
 * Back, Next and the dots skip the same pages.
 */
#include "Views/Onboarding/OnboardingIslandView.h"

#include "Model/IslandTypes.h"
#include "Model/Motion.h"
#include "Model/NotchViewModel.h"
#include "Platform/BundleInfo.h"
#include "Services/Updater/Updater.h"
#include "Views/Island/IslandHover.h"
#include "Views/Onboarding/AccessStep.h"
#include "Views/Onboarding/FeaturesStep.h"
#include "Views/Onboarding/GesturesStep.h"
#include "Views/Onboarding/Steps.h"
#include "Views/Onboarding/TourKit.h"


namespace vesk {

using namespace kit;
using namespace TourFrameMetrics;
using Page = OnboardingIslandView::Page;

namespace {

Element arrowButton(const char *title, std::function<void()> action)
{
    // A prominent button with the arrow.right symbol after its title, used for each forward move:
    // Show me, Next and Start Vesk.
    return view(TourButton{QString::fromLatin1(title), QStringLiteral("arrow.right"), true, std::move(action)});
}

Element plainButton(const char *title, std::function<void()> action)
{
    return view(TourButton{QString::fromLatin1(title), std::nullopt, false, std::move(action)});
}

// One dot per middle page the tour shows; the current one is wide and bright.
Element pageDots(const OnboardingIslandView &tour, Page current)
{
    Elements dots;
    // Only features through updates get dots, and pages the install does not offer are left out.
    // That is six dots, or five when updates is missing.
    for (int raw = int(Page::features); raw <= int(Page::updates); ++raw) {
        if (!tour.offers(Page(raw)))
            continue;
        const bool isCurrent = raw == int(current);
        dots.push_back(Fill(Capsule(), Color::white(isCurrent ? currentDotOpacity : dotOpacity))
                           .frame(isCurrent ? currentDotWidth : dotWidth, dotHeight));
    }
    // Keying the animation on the current page's number animates the widening and brightening dot
    // when the page changes.
    return HStack({.alignment = Alignment::center(), .spacing = dotSpacing}, std::move(dots))
        .animation(Motion::small, int(current))
        .allowsHitTesting(false);
}

}  // namespace

std::optional<Page> OnboardingIslandView::pageFromRaw(int raw)
{
    // Out-of-range values such as -1 or 8 give none, so an invalid enum value is never formed.
    if (raw < 0 || raw >= pageCount)
        return std::nullopt;
    return Page(raw);
}

// For example, an absent value is read as 0 and gives welcome, and a stored 12 is no page and also
// gives welcome.
Page OnboardingIslandView::currentPage(std::optional<int> stored) { return pageFromRaw(stored.value_or(0)).value_or(Page::welcome); }

bool OnboardingIslandView::offers(Page page) const
{
    // The updates page needs a model, an updater and a bundle install. With no model it is hidden.
    if (page != Page::updates)
        return true;
    const Updater *updater = model ? model->services().updater : nullptr;
    return updater && updater->installKind() == InstallKind::bundle;
}

std::optional<Page> OnboardingIslandView::neighbour(Page page, int direction) const
{
    // Steps one page at a time in direction and stops at either end. Callers pass 1 or -1. For
    // example, forward from access (5) with updates not offered, 6 is skipped and done (7) is
    // returned.
    for (int raw = int(page) + direction; raw >= 0 && raw < pageCount; raw += direction)
        if (offers(Page(raw)))
            return Page(raw);
    return std::nullopt;
}

Page OnboardingIslandView::shownPage(std::optional<int> stored) const
{
    const Page page = currentPage(stored);
    // For example, a stored 6 on an install that is not a bundle is not offered, so the next
    // offered page, done, is shown.
    return offers(page) ? page : neighbour(page, 1).value_or(Page::done);
}

QString OnboardingIslandView::caseName(Page page)
{
    // Indexed by the enum's value, so this order must match Page.
    static const char *names[] = {"welcome", "features", "gestures", "music", "activities", "access", "updates", "done"};
    return QString::fromLatin1(names[int(page)]);
}

Element OnboardingIslandView::content(Page page) const
{
    switch (page) {
    case Page::welcome: return view(WelcomeStep{});
    case Page::features: return view(FeaturesStep{});
    case Page::gestures: return view(GesturesStep{});
    case Page::music: return view(MusicStep{});
    case Page::activities: return view(ActivitiesStep{});
    case Page::access: return view(AccessStep{model});
    // Checked again because body builds a layer for every page. On an install without updates,
    // that page's layer is an empty Element.
    case Page::updates: return offers(page) ? view(UpdatesStep{}) : Element();
    case Page::done: return view(DoneStep{});
    }
    return Empty();
}

Element OnboardingIslandView::footer(Page page) const
{
    // The actions capture the model pointer by value and check it at click time, so buttons built
    // without a model do nothing.
    NotchViewModel *island = model;
    auto moveTo = [island](int target) {
        return [island, target] {
            if (island)
                island->setOnboardingPage(target);
        };
    };
    auto finish = [island] {
        if (island)
            island->finishOnboarding();
    };
    // dots and secondSpacer stay default on welcome and done. On the middle pages the second
    // spacer balances the first, so the dots sit between the two buttons.
    Element leading, dots, secondSpacer, trailing;
    if (page == Page::welcome) {
        leading = plainButton("Skip tour", finish);
        trailing = arrowButton("Show me", moveTo(int(Page::features)));
    } else if (page == Page::done) {
        // A 1-point clear fill that takes no hits fills the leading slot on the last page.
        leading = Fill(Color::clear()).frame(1, 1).allowsHitTesting(false);
        trailing = arrowButton("Start Vesk", finish);
    } else {
        // Both directions store the neighbour's raw number, falling back to welcome and done.
        leading = plainButton("Back", moveTo(int(neighbour(page, -1).value_or(Page::welcome))));
        dots = pageDots(*this, page);
        secondSpacer = Spacer();
        trailing = arrowButton("Next", moveTo(int(neighbour(page, 1).value_or(Page::done))));
    }
    return HStack({.alignment = Alignment::center(), .spacing = 8}, leading, Spacer(), dots, secondSpacer, trailing)
        .frame(std::nullopt, footerHeight);
}

Element OnboardingIslandView::pageLayer(Page page, bool isCurrent, bool isVisible) const
{
    // Exactly the page area: a page that asks for more never moves the others, which centre in it.
    return content(page)
        .keptWhileStill(isCurrent)
        .frame(Element::Limits{.maxWidth = infinity, .minHeight = pageAreaHeight, .maxHeight = pageAreaHeight,
                               .alignment = Alignment::top()})
        .environment(isIslandLayerVisible, isVisible && isCurrent)
        .allowsHitTesting(isCurrent)
        .scaleEffect(isCurrent ? 1 : hiddenPageScale)
        .opacity(isCurrent ? 1 : 0)
        .id(int(page));
}

Element OnboardingIslandView::framed(Elements layers, Page current) const
{
    // The tour keeps its layout while it fades out with the island closing around it.
    const Size size = model->onboardingSize();
    const bool isPill = model->style.get() == IslandStyle::pill;
    // The pill style uses a fixed 24 points at the top. Otherwise the top clears the notch's
    // height plus 8.
    const double top = isPill ? pillTopPadding : model->notchSize().height + notchTopExtra;
    // The pages are cut off only where the footer begins. Above and beside the page area the room
    // up to the tour's edges is the island's own, and the mascots' glow spreads into it.
    const Edges around{top, sidePadding, 0, sidePadding};
    // The area is padded out by top and 24 on each side, clipped, and then the padding is undone
    // with negative insets. Only pageGap (12) remains before the footer, so layout sees the page
    // area plus 12 while the clip reaches into the room around it.
    const Element pages = ZStack({.alignment = Alignment::center()}, std::move(layers))
                              .animation(Motion::page, int(current))
                              .frame(std::nullopt, pageAreaHeight, Alignment::top())
                              .padding(around)
                              .clipped()
                              .padding(Edges{-around.top, -around.leading, pageGap, -around.trailing});
    // The outer padding uses the same top and sides, so the undone inner padding lines up with it.
    // The whole is fixed to the model's onboardingSize.
    return VStack({.alignment = Alignment::center(), .spacing = 0}, pages, footer(current))
        .padding(Edges{top, sidePadding, bottomPadding, sidePadding})
        .foreground(Color::white())
        .frame(size.width, size.height);
}

Element OnboardingIslandView::body(const Env &env) const
{
    // framed and the page logic read the model without checking it.
    Q_ASSERT(model);
    const bool isVisible = env[isIslandLayerVisible];
    const Page current = shownPage(model->onboardingPage().get());
    Elements layers;
    // All eight layers are built every time, the current one chosen by the resolved page.
    for (int raw = 0; raw < pageCount; ++raw)
        layers.push_back(pageLayer(Page(raw), Page(raw) == current, isVisible));
    return framed(std::move(layers), current);
}

}  // namespace vesk
