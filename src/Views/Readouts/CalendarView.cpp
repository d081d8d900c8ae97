/*
 * Builds the calendar page. CalendarView::body reads the island model from the environment and
 * draws nothing without it. It then reads three view settings, the calendar service's
 * authorization, events and day dots, and the model's today, style and notch size. The agenda
 * column takes one of three forms: an access button while access is not granted, a quiet line when
 * there are no events, or up to three EventPills. A MonthGrid sits to its right. EventPill's
 * static helpers serve both its body and its tooltip.
 */
#include "Views/Readouts/CalendarView.h"

#include "Model/NotchViewModel.h"
#include "Views/Island/IslandHover.h"
#include "Views/Island/NotchView.h"
#include "Views/Island/PeekView.h"
#include "Model/Defaults.h"
#include "Services/Readouts/CalendarService.h"
#include "Services/Readouts/UserCalendar.h"
#include "Views/Readouts/MonthGrid.h"

#include <algorithm>

namespace vesk {

using namespace kit;

namespace {
// This is the most pills shown. Later events are not drawn on this page at all.
constexpr size_t agendaLength = 3;
}

Color EventPill::titleColour(const QColor &calendar)
{
    const QColor rgb = calendar.toRgb();
    // Adding 0.25 and clamping keeps each component within 0…1. For example, (0.9, 0.2, 0.1)
    // becomes (1.0, 0.45, 0.35), and alpha is kept as it is.
    auto raise = [](double v) { return std::clamp(v + 0.25, 0.0, 1.0); };
    return Color::rgb(raise(rgb.redF()), raise(rgb.greenF()), raise(rgb.blueF()), rgb.alphaF());
}

QString EventPill::shownTitle(const QString &title)
{
    // The title is bounded here, before oneLine does any work on it.
    qsizetype length = std::min(title.size(), maxShown);
    // A high surrogate as the last kept unit means its low half was cut off, so it is dropped too.
    // For example, an emoji filling units 199 and 200 leaves a 199-unit title.
    if (length < title.size() && length > 0 && title.at(length - 1).isHighSurrogate())
        --length;  // never half a character
    return oneLine(title.left(length));
}

QString EventPill::tooltip(const CalendarEvent &event)
{
    if (event.isAllDay)
        return shownTitle(event.title);
    // The start is placed by the user's current calendar and formatted with that calendar's
    // locale.
    const UserCalendar calendar = UserCalendar::current();
    return shortTime(calendar.at(event.start), calendar.locale) + u' ' + shownTitle(event.title);
}

Element EventPill::body(const Env &) const
{
    // One colour serves three uses: solid for the symbol's circle, at 16% for the capsule, and
    // lightened for the title.
    const Color colour = Color::fromQColor(event.color);
    return HStack({.alignment = Alignment::center(), .spacing = 5},
                  Symbol(QStringLiteral("calendar"), 8, Weight::bold, Color::black(0.8))
                      .frame(15, 15)
                      .background(Fill(Circle(), colour)),
                  Text(shownTitle(event.title), Font::system(12, Weight::semibold), titleColour(event.color)).layoutPriority(1),
                  Spacer(0))
        .padding(Edges{3, 3, 3, 8})
        .background(Fill(Capsule(), colour.opacity(0.16)))
        .clipShape(Capsule())
        .tooltip(tooltip(event));
}

double CalendarView::headerInset(bool isPill, double notchHeight)
{
    return isPill ? 14 : std::max(notchHeight - 10, 14.0);
}

Element CalendarView::body(const Env &env) const
{
    NotchViewModel *model = env[islandModel];
    // With no island model in the environment, the page is empty.
    if (!model)
        return Empty();
    const bool showEvents = viewSetting(settings::showEvents);
    const bool showEventDots = viewSetting(settings::showEventDots);
    const bool dimWeekends = viewSetting(settings::dimWeekends);
    CalendarService &service = model->calendar();
    const UserCalendar calendar = UserCalendar::current();
    const double today = model->today.get();
    const QDate date = calendar.date(today);

    Element agenda;
    if (showEvents) {
        // Authorization is checked first, so an unauthorized service never shows the "no events"
        // line.
        if (!service.isAuthorized().get()) {
            agenda = clickableCursor(
                Button(Text(QStringLiteral("Allow Calendar Access"), Font::system(11, Weight::medium), Color::white(0.7))
                           .padding(Edges{4, 8, 4, 8})
                           .background(Fill(Capsule(), Color::white(0.12))),
                       [&service] { service.requestAccess(); }),
                true);
        } else if (service.events().get().empty()) {
            agenda = Text(QStringLiteral("No more events today"), Font::system(11), Color::white(0.45));
        } else {
            Elements pills;
            const auto &events = service.events().get();
            // The std::min keeps the loop inside the list when there are fewer events than
            // agendaLength.
            for (size_t i = 0; i < std::min(agendaLength, events.size()); ++i)
                pills.push_back(view(EventPill{events[i]}).id(events[i].id));
            agenda = VStack({.alignment = Alignment::leading(), .spacing = 4}, pills);
        }
    }

    // The column may grow to any width and pins its content to the top leading corner. This leaves
    // the grid at its fixed gridWidth on the right.
    const Element column = VStack({.alignment = Alignment::leading(), .spacing = 0},
                                  Text(calendar.locale.toUpper(calendar.locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)),
                                       Font::system(11, Weight::semibold), accent),
                                  Text(calendar.locale.toString(date.day()), Font::system(32, Weight::light), Color::white())
                                      .padding(Edges::bottomOnly(3)),
                                  agenda, Spacer(0))
                               .frame(Element::Limits{.maxWidth = infinity, .alignment = Alignment::topLeading()});
    const bool isPill = model->style.get() == IslandStyle::pill;
    // With event dots turned off, the grid gets an empty DayDots and draws no dashes. The header
    // inset lets the month name clear the notch. For example, a 32-point notch outside pill style
    // gives 22.
    const Element grid = view(MonthGrid{today, showEventDots ? service.dots().get() : DayDots{}, dimWeekends, accent,
                                        headerInset(isPill, model->notchSize().height)})
                             .frame(gridWidth, std::nullopt);
    return HStack({.alignment = Alignment::top(), .spacing = 14}, column, grid).padding(Edges{10, 20, 14, 20});
}

}  // namespace vesk
