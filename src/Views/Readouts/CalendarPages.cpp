/*
 * Supplies the calendar readouts to the open island. It gives a fixed list of palette colours for
 * calendars that have none of their own, and fills the page slots that build the calendar and
 * timer pages.
 */
#include "Views/Readouts/CalendarPages.h"

#include "Kit/Palette.h"
#include "Views/Readouts/CalendarView.h"
#include "Views/Readouts/TimerView.h"

namespace vesk {

std::vector<QColor> calendarFallbackColours()
{
    std::vector<QColor> colours;
    // The order of this list is fixed: red, orange, yellow, green, blue, purple, brown. It is what
    // the index-based picks receive.
    for (const kit::Color &c : {kit::palette::red, kit::palette::orange, kit::palette::yellow, kit::palette::green,
                                kit::palette::blue, kit::palette::purple, kit::palette::brown})
        colours.push_back(c.toQColor());
    return colours;
}

void fillCalendarPageSlots(OpenView::Slots &pages)
{
    // Both slots ignore the model they are passed; each page reads the island model from the
    // environment itself.
    pages.calendar = [](NotchViewModel &) { return kit::view(CalendarView{}); };
    pages.timer = [](NotchViewModel &) { return kit::view(TimerView{}); };
}

}  // namespace vesk
