/*
 * Builds the onboarding page of optional powers: calendars, replacing the system HUD, and
 * launching at login. AccessStates::now reads the calendar store, the login item's status and the
 * stored HUD setting in one pass. rows turns that snapshot into a card, and body reruns both on a
 * Timeline. The switches write straight to user defaults or the login item without touching the
 * snapshot, so the next read shows the outcome.
 */
#include "Views/Onboarding/AccessStep.h"

#include "Base/Log.h"
#include "Model/Defaults.h"
#include "Model/NotchViewModel.h"
#include "Platform/CalendarStore.h"
#include "Platform/LoginItem.h"
#include "Services/Readouts/CalendarService.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/NotchView.h"
#include "Views/Onboarding/TourKit.h"
#include "Views/Settings/PaneKit/PaneForm.h"

#include <QDir>
#include <QUrl>

namespace vesk {

using namespace kit;

namespace {

// What the rows show, read at one tick.
struct AccessStates {
    int calendars = 0;
    QString calendarFolder;
    bool loginEnabled = false;
    bool replacesHUD = false;

    static AccessStates now()
    {
        const CalendarStore &store = calendarStore();
        // The login switch reads on only when the status is exactly enabled.
        return {store.calendarCount(), store.ownFolder(), loginItem().status() == LoginItem::Status::enabled,
                UserDefaults::standard().value(settings::replaceSystemHUD)};
    }
};

Element calendarRow(const AccessStates &s, NotchViewModel *model)
{
    Element openFolder;
    // Without a folder there is no button, and the row gets an empty element in its place.
    if (!s.calendarFolder.isEmpty())
        openFolder = view(TourButton{QStringLiteral("Open Folder"), std::nullopt, false,
                                     [folder = s.calendarFolder, model] { AccessStep::openCalendarFolder(folder, model); }});
    return AccessRow(QStringLiteral("calendar"), QStringLiteral("Calendar"),
                     AccessStep::calendarSources(s.calendarFolder, QDir::homePath()), openFolder,
                     AccessStep::calendarCount(s.calendars));
}

void setLaunchAtLogin(bool on)
{
    LoginItem &item = loginItem();
    // Each call returns an optional failure message, and a failure is only logged. Because the
    // switch shows the status read on the next tick, a failed change shows the old state again.
    if (const auto failure = on ? item.registerItem() : item.unregisterItem())
        log("could not update login item: " + *failure);
}

Element rows(const AccessStates &s, NotchViewModel *model)
{
    return StepCard({calendarRow(s, model),
                     AccessRow(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Replace the system volume and brightness HUD"),
                               QStringLiteral("Your volume and brightness keys show my readouts"),
                               view(IslandSwitch{s.replacesHUD,
                                                 [](bool on) { UserDefaults::standard().set(settings::replaceSystemHUD, on); }})),
                     AccessRow(QStringLiteral("power"), QStringLiteral("Launch at login"),
                               QStringLiteral("Ready whenever you start your computer"),
                               view(IslandSwitch{s.loginEnabled, setLaunchAtLogin}))});
}

}  // namespace

QString AccessStep::calendarSources(const QString &folder, const QString &home)
{
    // With no folder, only the vdirsyncer source is named.
    if (folder.isEmpty())
        return QStringLiteral("From vdirsyncer folders");
    QString shown = folder;
    // The home folder becomes "~" only on a whole path component. With home /home/a, /home/a/cal
    // reads ~/cal and /home/a reads ~, but /home/ab is left as is. An empty home or "/" is never
    // shortened.
    if (!home.isEmpty() && home != QLatin1String("/") && (folder == home || folder.startsWith(home + u'/')))
        shown = QStringLiteral("~") + folder.mid(home.size());
    return QStringLiteral("From %1 and vdirsyncer").arg(shown);
}

QString AccessStep::calendarCount(int count)
{
    // Zero and negative counts both read "none found yet".
    return count <= 0 ? QStringLiteral("none found yet") : QStringLiteral("%1 found").arg(count);
}

void AccessStep::openCalendarFolder(const QString &folder, NotchViewModel *model)
{
    // A failed mkpath is logged, but the folder is still opened and calendar access still
    // requested.
    if (!QDir().mkpath(folder))
        log("could not make the calendar folder " + folder.toStdString());
    PaneForm::openLink(QUrl::fromLocalFile(folder));
    if (model)
        model->calendar().requestAccess();
}

Element AccessStep::body(const Env &env) const
{
    settingsGeneration().get();  // "replaceSystemHUD" changed anywhere redraws the rows at once
    NotchViewModel *island = model;
    // The period is visiblePeriod, 1 s, while the island layer is visible, and the resting period
    // otherwise.
    const Element card = Timeline(env[isIslandLayerVisible] ? visiblePeriod : restingTimelinePeriod,
                                  [island](double) { return rows(AccessStates::now(), island); });
    return StepPage(QStringLiteral("Give me my powers."),
                    QStringLiteral("Each one unlocks a feature. All optional, and you can change them later in Settings."), card);
}

}  // namespace vesk
