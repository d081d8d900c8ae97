/*
 * Builds two settings panes that share helpers: one for the calendar page and calendar access, and
 * one for the timer, event, download and brief-readout activities. Rows read UserDefaults at each
 * refresh through small predicates, and each access row is a label or an Allow button depending on
 * whose present predicate holds. followAccess refreshes the form whenever the service's
 * authorization changes. The activities pane also watches every settings change so it can ask for
 * Focus access when that switch turns on.
 */
#include "Views/Settings/Panes/CalendarPane.h"

#include "Kit/Palette.h"
#include "Model/Defaults.h"
#include "Services/Readouts/CalendarService.h"
#include "Services/Readouts/SystemMonitor.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Views/Settings/PaneKit/SliderRow.h"
#include "Views/Settings/Previews/CalendarPagePreview.h"
#include "Views/Settings/Previews/ClosedNotchPreview.h"

namespace vesk {

namespace {

// A missing service counts as not authorized, so the Allow button shows, but its click then does
// nothing.
bool isAuthorized(const CalendarService *calendar) { return calendar && calendar->isAuthorized().peek(); }

// Reads the stored value at call time; the lambdas call it so rows show the current setting on
// each refresh.
bool value(const Setting<bool> &setting) { return UserDefaults::standard().value(setting); }

// "Allow…": asks for calendar access; the service refreshes once the store has answered, and the
// rows follow its `isAuthorized`.
void addAllowButton(PaneForm &form, CalendarService *calendar, const QString &label, std::function<bool()> present)
{
    // The label is captured by value because the row calls this lambda again at later refreshes.
    auto &row = form.addButton([label] { return label; }, QStringLiteral("Allow\u2026"), [calendar] {
        if (calendar)
            calendar->requestAccess();
    });
    row.present = std::move(present);
    // Refreshes right after setting present, so the button's visibility matches the current access
    // at once instead of after the next change.
    form.refresh();
}

Connection followAccess(CalendarService *calendar, PaneForm &form)
{
    // With no service, an empty Connection is returned and the access rows change only on other
    // refreshes.
    return calendar ? calendar->isAuthorized().observe([&form] { form.refresh(); }) : Connection();
}

}  // namespace

kit::Element CalendarPane::preview()
{
    // Reads the three content settings each time it is called, so the preview follows the
    // switches.
    CalendarPagePreview p;
    p.showsEvents = value(settings::showEvents);
    p.showsDots = value(settings::showEventDots);
    p.dimsWeekends = value(settings::dimWeekends);
    p.scale = 1.55;
    return kit::view(p);
}

CalendarPane::CalendarPane(CalendarService *calendar, QWidget *parent)
    : PaneScaffold(previewHeight, &CalendarPane::preview, parent), calendar_(calendar)
{
    // With the page off the whole strip dims, its border with it.
    setPreviewOpacity([] { return value(settings::showCalendar) ? 1.0 : 0.35; });
    PaneForm &f = form();
    f.section();
    f.addSwitch(QStringLiteral("Calendar page"), settings::showCalendar);
    f.footnote(QStringLiteral("Scroll sideways in the expanded notch to reach it."));

    f.section(QStringLiteral("Content"));
    // Shared by the three content switches, which are disabled while the calendar page is off.
    auto shown = [] { return value(settings::showCalendar); };
    f.addSwitch(QStringLiteral("Today's events"), settings::showEvents, {.enabled = shown});
    f.addSwitch(QStringLiteral("Event dots in the month"), settings::showEventDots, {.enabled = shown});
    f.addSwitch(QStringLiteral("Dim weekends"), settings::dimWeekends, {.enabled = shown});

    f.section();
    const QString access = QStringLiteral("Calendar access");
    f.addLabel(access, QStringLiteral("Allowed"), QStringLiteral("checkmark.circle.fill"),
               kit::palette::green.toQColor())
        .present = [calendar] { return isAuthorized(calendar); };
    addAllowButton(f, calendar, access, [calendar] { return !isAuthorized(calendar); });
    f.footnote(QStringLiteral("Without access the page shows the month but no events."),
               [calendar] { return !isAuthorized(calendar); });
    authorized_ = followAccess(calendar, f);
}

void CalendarPane::showEvent(QShowEvent *event)
{
    PaneScaffold::showEvent(event);
    // Only runs when a service exists.
    if (calendar_)
        calendar_->refresh();
}

kit::Element ActivitiesPane::preview()
{
    using Content = ClosedNotchPreview::Content;
    // Reads no setting, so this preview looks the same whatever the switches are set to.
    return kit::view(
        ClosedNotchPreview{Content::readout(QStringLiteral("timer"), kit::palette::orange, QStringLiteral("24:59")), 2.2, false});
}

ActivitiesPane::ActivitiesPane(CalendarService *calendar, QWidget *parent)
    : PaneScaffold(previewHeight, &ActivitiesPane::preview, parent),
      calendar_(calendar),
      hasFocusAccess_(SystemMonitor::hasFocusAccess()),
      showFocus_(value(settings::showFocusActivity))
{
    PaneForm &f = form();
    f.section(QStringLiteral("Timer and stopwatch"));
    f.addSwitch(QStringLiteral("Timer tab in the expanded notch"), settings::showTimerPage);
    f.addSwitch(QStringLiteral("Show the running timer beside the notch"), settings::showTimerActivity);
    f.footnote(QStringLiteral("Scroll sideways in the expanded notch to reach the timer."));

    f.section(QStringLiteral("Calendar"));
    f.addSwitch(QStringLiteral("Show the next event before it starts"), settings::showEventActivity);
    auto events = [] { return value(settings::showEventActivity); };
    // Runs from 5 to 60 in steps of 5 and shows 15 as "15 min". The slider is disabled while the
    // event activity switch is off.
    f.addSlider(new SliderRow({.title = QStringLiteral("Start showing"),
                               .value = settings::eventLeadMinutes,
                               .min = 5,
                               .max = 60,
                               .step = 5,
                               .format = [](double minutes) { return QString::asprintf("%.0f min", minutes); }}))
        .enabled = events;
    // Shows only while the event activity is on and calendar access is missing.
    addAllowButton(f, calendar, QStringLiteral("Needs calendar access"),
                   [calendar, events] { return events() && !isAuthorized(calendar); });

    f.section(QStringLiteral("Downloads"));
    f.addSwitch(QStringLiteral("Downloads in progress"), settings::showDownloadActivity);
    f.footnote(QStringLiteral("Shows files being saved to your Downloads folder by browsers such as Firefox and Chrome."));

    f.section(QStringLiteral("Brief readouts"));
    f.addSwitch(QStringLiteral("Headphones and speakers connecting"), settings::showDeviceActivity);
    f.addSwitch(QStringLiteral("Caps Lock"), settings::showCapsLockActivity);
    f.addSwitch(QStringLiteral("Keyboard language"), settings::showInputSourceActivity);
    f.addSwitch(QStringLiteral("Focus turning on or off"), settings::showFocusActivity);
    f.footnote(QStringLiteral("Focus needs a desktop that shares its do-not-disturb state; this one does not, so this "
                              "readout will stay off."),
               [this] { return value(settings::showFocusActivity) && !hasFocusAccess_; });
    // A final refresh so every predicate added above, including the footnote's, starts in the
    // state it describes.
    f.refresh();

    authorized_ = followAccess(calendar, f);
    // Fires on any setting change, not just the Focus switch, which is why settingsChanged
    // compares against its stored previous value.
    settings_ = UserDefaults::standard().changed.connect([this] { settingsChanged(); });
}

void ActivitiesPane::settingsChanged()
{
    // Only a later change to on asks; the answer is dropped when it comes after the pane.
    const bool on = value(settings::showFocusActivity);
    // Stored false then true gives turnedOn; true then true, which happens when some other setting
    // changed, does not.
    const bool turnedOn = on && !showFocus_;
    showFocus_ = on;
    if (!turnedOn)
        return;
    // The answer is stored and the form refreshed, which shows or hides the footnote saying the
    // readout will stay off.
    SystemMonitor::requestFocusAccess(lifetime_.guard([this](bool granted) {
        hasFocusAccess_ = granted;
        form().refresh();
    }));
}

}  // namespace vesk
