/*
 * Lays out a compact month. MonthGrid::body turns today into a date through the given calendar, or
 * the user's if none is given. It then stacks the month name, a row of weekday letters, and one
 * row of DayCells per Week. weeks pads the month with blanks so that each row holds seven cells
 * and starts on the calendar's first weekday. weekdayRow rotates Sunday-first names into that same
 * column order. The two anonymous helpers map a grid column back to a Sunday-based weekday, and
 * that weekday decides weekend dimming for both letters and cells.
 */
#include "Views/Readouts/MonthGrid.h"

namespace vesk {

using namespace kit;

namespace {
// Weekend days are drawn at this opacity where the settings dim them.
constexpr double dimmed = 0.4;

bool isWeekendColumn(int sundayBased) { return sundayBased == 0 || sundayBased == 6; }
// The weekday (0 = Sunday) shown in grid column `column`.
int sundayBasedColumn(int column, int firstWeekday) { return (column + firstWeekday - 1) % 7; }
}  // namespace

std::vector<Week> MonthGrid::weeks(QDate date, const UserCalendar &calendar)
{
    // An invalid date yields no weeks, so only the header rows are drawn.
    if (!date.isValid())
        return {};
    const QDate first(date.year(), date.month(), 1);
    const int days = first.daysInMonth();
    if (days <= 0)
        return {};
    // This counts the blanks before the 1st: how far the 1st's weekday lies past the first
    // weekday. Adding 7 keeps the difference non-negative before the %. For example, a month
    // starting on Wednesday in a Monday-first calendar gets two blanks.
    const int leading = (UserCalendar::weekday(Qt::DayOfWeek(first.dayOfWeek())) - calendar.firstWeekday() + 7) % 7;
    std::vector<std::optional<int>> cells(size_t(leading), std::nullopt);
    for (int day = 1; day <= days; ++day)
        cells.emplace_back(day);
    // Trailing blanks fill the last week. For example, 2 blanks plus 31 days make 33 cells, which
    // become 35, or five weeks.
    if (cells.size() % 7 != 0)
        cells.resize(cells.size() + 7 - cells.size() % 7, std::nullopt);
    std::vector<Week> weeks;
    for (size_t i = 0; i < cells.size(); i += 7) {
        Week week;
        // The cell count is now a multiple of seven, so each slice of seven stays in range.
        std::copy(cells.begin() + long(i), cells.begin() + long(i) + 7, week.begin());
        weeks.push_back(week);
    }
    return weeks;
}

std::array<QString, 7> MonthGrid::weekdaySymbols(const QLocale &locale)
{
    std::array<QString, 7> symbols;
    // Qt numbers Monday 1 through Sunday 7. Sunday therefore goes to slot 0, and Monday through
    // Saturday keep their Qt numbers as indices 1 to 6.
    symbols[0] = locale.standaloneDayName(Qt::Sunday, QLocale::NarrowFormat);
    for (int qt = 1; qt <= 6; ++qt)
        symbols[size_t(qt)] = locale.standaloneDayName(qt, QLocale::NarrowFormat);
    return symbols;
}

std::array<QString, 7> MonthGrid::weekdayRow(const UserCalendar &calendar)
{
    const auto symbols = weekdaySymbols(calendar.locale);
    std::array<QString, 7> row;
    for (int i = 0; i < 7; ++i)
        row[size_t(i)] = symbols[size_t(sundayBasedColumn(i, calendar.firstWeekday()))];
    return row;
}

QString MonthGrid::monthName(QDate date, const QLocale &locale)
{
    return locale.toUpper(locale.monthName(date.month(), QLocale::ShortFormat));
}

Element DayCell::body(const Env &) const
{
    // A blank cell still returns a clear fill so it keeps its place in the row.
    if (!day)
        return Fill(Color::clear());
    // A day's events are short dashes under its number, hidden under today's circle.
    constexpr double dayFrame = 16, dashWidth = 3, dashHeight = 1.5, dashSpacing = 1;
    const QLocale locale = UserCalendar::current().locale;
    Elements dashes;
    for (const QColor &colour : dots)
        dashes.push_back(Fill(Capsule(), Color::fromQColor(colour)).frame(dashWidth, dashHeight));
    return Text(locale.toString(*day), Font::system(10.5, Weight::semibold),
                Color::white(isWeekend && !isToday ? dimmed : 1))
        .frame(dayFrame, dayFrame)
        .background(Fill(Circle(), isToday ? accent : Color::clear()))
        .overlay(HStack({.spacing = dashSpacing}, dashes).offset(0, dashHeight).opacity(isToday ? 0 : 1),
                 Alignment::bottom());
}

Element MonthGrid::body(const Env &) const
{
    const UserCalendar cal = calendar ? *calendar : UserCalendar::current();
    const QDate date = cal.date(today);
    // The grid always shows today's month, so matching on the day number alone marks the right
    // cell.
    const int todayNumber = date.day();
    const int first = cal.firstWeekday();
    const auto symbols = weekdayRow(cal);

    Elements rows;
    rows.push_back(Text(monthName(date, cal.locale), Font::system(11, Weight::semibold), accent)
                       .frame(Element::Limits{.maxWidth = infinity, .minHeight = headerInset, .alignment = Alignment::topTrailing()}));
    Elements letters;
    for (int i = 0; i < 7; ++i) {
        letters.push_back(Text(symbols[size_t(i)], Font::system(10, Weight::bold),
                               Color::white(dimWeekends && isWeekendColumn(sundayBasedColumn(i, first)) ? dimmed : 1))
                              .frame(Element::Limits{.maxWidth = infinity}));
    }
    // The letter row and each week row stretch to the same height and share the grid's space
    // equally.
    rows.push_back(HStack({.spacing = 0}, letters).frame(Element::Limits{.maxHeight = infinity}));
    for (const Week &week : weeks(date, cal)) {
        Elements cells;
        for (int d = 0; d < 7; ++d) {
            const auto day = week[size_t(d)];
            // A blank cell is never today and gets no dots. Only real day numbers are looked up in
            // dots.
            cells.push_back(view(DayCell{day, day && *day == todayNumber, dimWeekends && isWeekendColumn(sundayBasedColumn(d, first)),
                                         day ? dots[*day] : std::vector<QColor>{}, accent})
                                .frame(Element::Limits{.maxWidth = infinity, .maxHeight = infinity}));
        }
        rows.push_back(HStack({.spacing = 0}, cells).frame(Element::Limits{.maxHeight = infinity}));
    }
    return VStack({.alignment = Alignment::center(), .spacing = 0}, rows);
}

}  // namespace vesk
