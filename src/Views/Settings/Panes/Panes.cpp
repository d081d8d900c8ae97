/*
 * Maps a pane to a newly built view: the VESK_SETTINGS_PANES list expands into one case per pane,
 * each returning that entry's view expression.
 */
#include "Views/Settings/Panes/Panes.h"

#include "Model/NotchViewModel.h"
#include "Services/Extensions/ExtensionStore.h"
#include "Views/Settings/Panes/AboutPane.h"
#include "Views/Settings/Panes/CalendarPane.h"
#include "Views/Settings/Panes/ExtensionsPane.h"
#include "Views/Settings/Panes/GeneralPane.h"
#include "Views/Settings/Panes/HUDsPane.h"
#include "Views/Settings/Panes/LockScreenPane.h"
#include "Views/Settings/Panes/NotchPane.h"
#include "Views/Settings/Panes/NowPlayingPane.h"

namespace vesk::SettingsView {

PaneScaffold *content(Pane pane, const PaneContext &context)
{
    // Null without a model; the view expressions in the pane list can use it.
    CalendarService *calendar = context.model ? &context.model->calendar() : nullptr;
    switch (pane) {
#define VESK_PANE_VIEW(name, title, symbol, tint, view) \
    case Pane::name: return view;
        VESK_SETTINGS_PANES(VESK_PANE_VIEW)
#undef VESK_PANE_VIEW
    }
    // Reached only for a value matching no listed case; the general pane is built instead.
    return content(Pane::general, context);
}

}  // namespace vesk::SettingsView
