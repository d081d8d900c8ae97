#pragma once

#include "SimIsland.h"

#include "App/ViewWiring.h"
#include "Kit/Kit.h"
#include "Platform/sim/SimAccessibilityTrust.h"
#include "Platform/sim/SimLoginItem.h"
#include "Views/Island/NotchView.h"
#include "Views/Onboarding/OnboardingIslandView.h"

namespace vesk::bench {

// The simulated island running the first-run tour from `page`, with the services its pages read.
struct TourModel : SimIsland {
    explicit TourModel(int page)
    {
        setLoginItem(&login);
        setAccessibilityTrust(&trust);
        model->startOnboarding(page);
    }
    ~TourModel()
    {
        setLoginItem(nullptr);
        setAccessibilityTrust(nullptr);
    }
    SimLoginItem login;
    SimAccessibilityTrust trust;
};

// The same, its panel's tree set up at once.
struct TourIsland : TourModel {
    explicit TourIsland(int page) : TourModel(page)
    {
        islandSlots.onboarding = [](NotchViewModel &m) { return kit::view(OnboardingIslandView{&m}); };
        kit::withoutAnimation([&] { tree.setRoot(kit::view(NotchView{model.get(), &islandSlots})); });
    }
    NotchViewSlots islandSlots;
    kit::Tree tree{QSizeF(NotchView::panelWidth, NotchView::panelHeight)};
};

}  // namespace vesk::bench
