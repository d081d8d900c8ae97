/*
 * Tests the readout pages' view logic and drawing: MonthGrid's weeks and labels under locales with
 * different first weekdays, CalendarView's header inset, EventPill's title colour, tooltip and
 * shortening, TimerView's plan derived from a CountdownTimer, and the month grid's weekday dimming
 * and event dashes. The layout tests call static helpers directly, and the drawing tests render or
 * update a kit::Tree and inspect its pixels or drawn items. Time comes from a VirtualTime, and
 * every calendar uses UTC, so only the locale changes from case to case.
 */
#include "Views/Readouts/CalendarView.h"
#include "Views/Readouts/MonthGrid.h"
#include "Views/Readouts/TimerView.h"
#include "Views/NowPlaying/ControlButton.h"

#include "Base/VirtualTime.h"
#include "Kit/DrawnItems.h"
#include "Kit/Node.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Concatenates the rows into one list of cells; an empty optional is a blank cell and a value is a
// day of the month.
std::vector<std::optional<int>> flat(const std::vector<Week> &weeks)
{
    std::vector<std::optional<int>> cells;
    for (const auto &week : weeks)
        cells.insert(cells.end(), week.begin(), week.end());
    return cells;
}

// Counts the blank cells before the first day; with no days at all it returns the total cell
// count.
int leadingBlanks(const std::vector<Week> &weeks)
{
    int n = 0;
    for (const auto &cell : flat(weeks)) {
        if (cell)
            break;
        ++n;
    }
    return n;
}

// A calendar in UTC with the given locale, so only the locale's first weekday affects the layout.
UserCalendar in(const QLocale &locale) { return {QTimeZone::utc(), locale}; }

}  // namespace

TEST(MonthGridWeeks, LayOutTheMonthFromTheFirstWeekday)
{
    // March 2025: 31 days, the 1st a Saturday.
    const auto sundayFirst = MonthGrid::weeks(QDate(2025, 3, 17), in(QLocale(QLocale::English, QLocale::UnitedStates)));
    ASSERT_EQ(sundayFirst.size(), 6u);
    EXPECT_EQ(leadingBlanks(sundayFirst), 6);
    // 6 leading blanks + 31 days + 5 trailing blanks = 42, six full rows.
    EXPECT_EQ(flat(sundayFirst).size(), 42u);  // 6 + 31 + 5
    // Index 36 = 6 + 30 holds day 31, so index 37 is the first trailing blank.
    EXPECT_FALSE(flat(sundayFirst)[37]);
    EXPECT_EQ(flat(sundayFirst)[36], 31);

    // With Monday first, Saturday the 1st falls in the sixth column, after 5 blanks.
    const auto mondayFirst = MonthGrid::weeks(QDate(2025, 3, 1), in(QLocale::c()));
    EXPECT_EQ(leadingBlanks(mondayFirst), 5);
    EXPECT_EQ(mondayFirst.size(), 6u);

    // Saturday first (Persian): the 1st is in the first column.
    const auto saturdayFirst = MonthGrid::weeks(QDate(2025, 3, 1), in(QLocale(QLocale::Persian, QLocale::Iran)));
    // 7 is Saturday in the Sunday-based numbering the calendar uses.
    EXPECT_EQ(in(QLocale(QLocale::Persian, QLocale::Iran)).firstWeekday(), 7);
    EXPECT_EQ(leadingBlanks(saturdayFirst), 0);
    // 31 days from the first column fill 4 weeks plus 3 days, so 5 rows.
    EXPECT_EQ(saturdayFirst.size(), 5u);

    // February 2026: 28 days from a Sunday: four full weeks with Sunday first.
    const auto february = MonthGrid::weeks(QDate(2026, 2, 10), in(QLocale(QLocale::English, QLocale::UnitedStates)));
    // 28 days starting in the first column: four rows with no blank cell, the 1st first and the
    // 28th last.
    ASSERT_EQ(february.size(), 4u);
    EXPECT_EQ(february.front()[0], 1);
    EXPECT_EQ(february.back()[6], 28);
    // An invalid date yields no weeks at all.
    EXPECT_TRUE(MonthGrid::weeks(QDate(), in(QLocale::c())).empty());
}

TEST(MonthGridWeeks, WeekdayNamesAndWeekdaysAreCountedFromSunday)
{
    // Sunday is 1 and Saturday 7, not Qt's Monday-is-1 numbering.
    EXPECT_EQ(UserCalendar::weekday(Qt::Sunday), 1);
    EXPECT_EQ(UserCalendar::weekday(Qt::Monday), 2);
    EXPECT_EQ(UserCalendar::weekday(Qt::Saturday), 7);
    EXPECT_EQ(in(QLocale::c()).firstWeekday(), 2);
    EXPECT_EQ(in(QLocale(QLocale::English, QLocale::UnitedStates)).firstWeekday(), 1);
    // The symbols start at Sunday whatever the locale's first weekday: index 0 and 6 are both "S".
    const auto symbols = MonthGrid::weekdaySymbols(QLocale::c());
    EXPECT_EQ(symbols[0], "S");
    EXPECT_EQ(symbols[1], "M");
    EXPECT_EQ(symbols[6], "S");
    EXPECT_EQ(MonthGrid::monthName(QDate(2025, 1, 6), QLocale::c()), "JAN");
}

TEST(CalendarPage, HeaderInsetPillColourAndTooltip)
{
    // Cases checked: 14 when the flag is true, 28 when false with 38, and 14 when false with 20.
    EXPECT_EQ(CalendarView::headerInset(true, 38), 14);
    EXPECT_EQ(CalendarView::headerInset(false, 38), 28);
    EXPECT_EQ(CalendarView::headerInset(false, 20), 14);
    // The expected channels fit adding 0.25 and clamping at 1: 0.5 gives 0.75, 0.1 gives 0.35, and
    // 0.9 would be 1.15, so it is held at 1.
    const kit::Color title = EventPill::titleColour(QColor::fromRgbF(0.5, 0.9, 0.1));
    EXPECT_NEAR(title.r, 0.75, 1e-3);
    EXPECT_NEAR(title.g, 1.0, 1e-9);  // clamped
    EXPECT_NEAR(title.b, 0.35, 1e-3);

    // The tooltip's time formatting reads the current calendar, so it is set here and cleared at
    // the end of the test.
    UserCalendar::setCurrent(UserCalendar{QTimeZone::utc(), QLocale::c()});
    // 09:30:15 is shown as "09:30": the seconds are dropped.
    const double nineThirty = QDateTime(QDate(2025, 1, 6), QTime(9, 30, 15), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(EventPill::tooltip({"a@1.0", "Standup", nineThirty, false, Qt::red}), "09:30 Standup");
    // An all-day event's tooltip is the title alone, with no time.
    EXPECT_EQ(EventPill::tooltip({"a@1.0", "Holiday", nineThirty, true, Qt::red}), "Holiday");
    UserCalendar::setCurrent(std::nullopt);
}

TEST(CalendarPage, AHugeTitleIsOneShortLineInsideItsPill)
{
    // The title mixes a newline and a Unicode line separator, followed by a million characters.
    QString title = QStringLiteral("Planning\nsecond line\u2028third ");
    title += QString(1000000, u'x');
    kit::Tree tree(QSizeF(160, 60));
    tree.setRoot(kit::view(EventPill{{"a@1.0", title, 0, false, Qt::red}}));
    // Rendering once lays the pill out, so its drawn items exist.
    tree.render(1);
    int texts = 0;
    for (const auto &item : kit::drawnItems(tree)) {
        // Only the pill's title counts; any other text is skipped.
        if (item.kind != kit::DrawnItem::Kind::text || !item.text.startsWith(QStringLiteral("Planning")))
            continue;
        ++texts;
        // The line breaks are blanks, and the text ends in an ellipsis.
        EXPECT_TRUE(item.text.startsWith(QStringLiteral("Planning second"))) << item.text.left(40).toStdString();
        EXPECT_TRUE(item.text.endsWith(QChar(0x2026)));
        // Shortened to under 40 characters, on one line within the 160-point tree.
        EXPECT_LT(item.text.size(), 40);
        EXPECT_GE(item.rect.left(), 0);
        EXPECT_LE(item.rect.right(), 160);
        EXPECT_LT(item.rect.height(), 20) << "one line";
    }
    EXPECT_EQ(texts, 1);
    EXPECT_LE(EventPill::tooltip({"a@1.0", title, 0, true, Qt::red}).size(), EventPill::maxShown);

    // Cut at the limit, never inside a character.
    EXPECT_EQ(EventPill::shownTitle(QString(300, u'y')).size(), EventPill::maxShown);
    // The character after the a's begins at the last allowed position and does not fit whole, so
    // it is dropped along with the b.
    const QString face = QString(EventPill::maxShown - 1, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + u'b';
    EXPECT_EQ(EventPill::shownTitle(face), QString(EventPill::maxShown - 1, u'a'));
    EXPECT_EQ(EventPill::shownTitle(QStringLiteral("Lunch")), QStringLiteral("Lunch"));
}

// The timer runs on the fixture's virtual clock; now() is that clock's wall time, as the plan
// expects.
class TimerPageTest : public ::testing::Test {
protected:
    VirtualTime time;
    CountdownTimer timer;
    double now() const { return time.wallNow(); }
    // The minutes of the preset chips the plan marks as selected.
    std::vector<int> selected(const TimerView::Plan &p) const
    {
        std::vector<int> minutes;
        for (const auto &[m, on] : p.presetChips)
            if (on)
                minutes.push_back(m);
        return minutes;
    }
};

TEST_F(TimerPageTest, FollowsTheTimersState)
{
    // A fresh timer: 5:00 with the 5-minute chip selected, reset dimmed to 0.3 and disabled, and
    // an hourly tick since nothing moves.
    auto p = TimerView::plan(timer, true, now());
    EXPECT_EQ(p.text, "5:00");
    EXPECT_EQ(selected(p), std::vector<int>{5});
    EXPECT_EQ(p.resetOpacity, 0.3);
    EXPECT_FALSE(p.resetEnabled);
    EXPECT_EQ(p.playSymbol, "play.fill");
    EXPECT_EQ(p.tickPeriod, 3600);

    timer.start();
    time.advance(10);
    p = TimerView::plan(timer, true, now());
    EXPECT_TRUE(selected(p).empty());  // running: none selected
    // While running on an open page the view ticks every 0.25 s.
    EXPECT_EQ(p.tickPeriod, 0.25);
    EXPECT_EQ(p.playSymbol, "pause.fill");
    EXPECT_EQ(ControlButton::accessibilityName(p.playSymbol, std::nullopt), "Pause");
    // With the second argument false the plan drops back to the hourly tick.
    EXPECT_EQ(TimerView::plan(timer, false, now()).tickPeriod, 3600);  // closed: no ticks

    // Setting a duration while running stops the timer and selects the chip for that duration.
    timer.setDuration(25 * 60);  // the 25m chip while running
    p = TimerView::plan(timer, true, now());
    EXPECT_FALSE(timer.isRunning().peek());
    EXPECT_EQ(p.text, "25:00");
    EXPECT_EQ(selected(p), std::vector<int>{25});

    timer.start();
    time.advance(3);
    timer.pause();
    p = TimerView::plan(timer, true, now());
    // Paused: the time text dims to 0.55 and reset becomes enabled at full opacity.
    EXPECT_EQ(p.textOpacity, 0.55);
    EXPECT_TRUE(p.resetEnabled);
    EXPECT_EQ(p.resetOpacity, 1.0);
    EXPECT_TRUE(selected(p).empty());
    timer.reset();
    EXPECT_EQ(TimerView::plan(timer, true, now()).resetOpacity, 0.3);

    // 90 seconds matches no preset's whole minutes, so no chip is selected.
    timer.setDuration(90);
    EXPECT_TRUE(selected(TimerView::plan(timer, true, now())).empty());

    // A stopwatch shows no preset chips and starts from 0:00.
    timer.setMode(CountdownTimer::Mode::stopwatch);
    p = TimerView::plan(timer, true, now());
    EXPECT_TRUE(p.presetChips.empty());
    EXPECT_EQ(p.text, "0:00");
}

TEST(MonthGridDrawing, TodayOnTheAccentCircleAndDashesUnderDays)
{
    VirtualTime time(QDateTime(QDate(2025, 1, 14), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    DayDots dots;
    // Day 20 gets three colours, so three dashes; day 14 is today, whose dash the grid keeps
    // transparent.
    dots.days[20] = {QColor("#ff0000"), QColor("#00ff00"), QColor("#0000ff")};
    dots.days[14] = {QColor("#00ff00")};  // today: hidden
    const kit::Color accent = CalendarView::accent;
    MonthGrid grid{time.wallNow(), dots, true, accent, 14, UserCalendar{QTimeZone::utc(), QLocale::c()}};
    kit::Tree tree(QSizeF(150, 110));
    tree.setRoot(kit::view(grid).background(kit::Fill(kit::Color::black())));
    const QImage image = tree.render(2);
    // Saved to the build folder so the picture can be inspected.
    image.save(QStringLiteral(VESK_BUILD_DIR "/month-grid.png"));
    int accentPixels = 0, red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels below near-full alpha, such as antialiased edges, are left out of every
            // count.
            if (c.alpha() < 250)
                continue;
            if (std::abs(c.redF() - accent.r) < 0.02 && std::abs(c.greenF() - accent.g) < 0.02 && std::abs(c.blueF() - accent.b) < 0.02)
                ++accentPixels;
            red += c.red() > 250 && c.green() < 5 && c.blue() < 5;
            green += c.green() > 250 && c.red() < 5 && c.blue() < 5;
            blue += c.blue() > 250 && c.red() < 5 && c.green() < 5;
        }
    EXPECT_GT(accentPixels, 200);  // the circle (and the month name)
    // A 3 × 1.5-point dash at scale 2 covers 6 × 3 = 18 pixels, so more than 4 leaves room for
    // antialiasing.
    EXPECT_GT(red, 4);             // 3 x 1.5 points at scale 2
    EXPECT_GT(blue, 4);
    // If today's green dash were drawn, the green count would be about twice the red one.
    EXPECT_LT(green, red * 2);     // only day 20's green dash: today's is transparent
}

namespace {

// The grid's texts as drawn, each with its colour's alpha.
struct GridText {
    QString text;
    QRectF rect;
    double alpha;
};
// Visible texts in drawn order, each with its node's colour alpha, or -1 when the node has none.
std::vector<GridText> gridTexts(const kit::Tree &tree)
{
    std::vector<GridText> texts;
    for (const auto &item : kit::drawnItems(tree))
        if (item.kind == kit::DrawnItem::Kind::text && item.isVisible())
            texts.push_back({item.text, item.rect, item.node->value(kit::Prop::colorA, -1)});
    return texts;
}
// Skips the month name and the seven weekday letters so a day is never matched among them; returns
// nullptr when the day is absent, and callers dereference it directly.
const GridText *dayText(const std::vector<GridText> &texts, const QString &day)
{
    // Day numbers follow the header and the seven letters.
    for (size_t i = 8; i < texts.size(); ++i)
        if (texts[i].text == day)
            return &texts[i];
    return nullptr;
}

// Collects the frames, in tree points, of exactly 3 × 1.5 shapes with some alpha, so a transparent
// dash is not counted.
void collectDashes(const kit::Node *node, std::vector<QRectF> &out)
{
    if (std::string(node->spec().kind()) == "Shape" && std::abs(node->size().width() - 3) < 1e-6
        && std::abs(node->size().height() - 1.5) < 1e-6 && node->value(kit::Prop::colorA, 0) > 0)
        out.push_back(node->frameInTree());
    for (const auto &c : node->children())
        collectDashes(c.get(), out);
}

}  // namespace

TEST(MonthGridDrawing, WeekdayRowDimmingAndDashesFollowTheFirstWeekday)
{
    // Sunday 12 January 2025 is today; the C locale starts weeks on Monday.
    VirtualTime time(QDateTime(QDate(2025, 1, 12), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    DayDots dots;
    dots.days[20] = {QColor("#ff0000"), QColor("#00ff00"), QColor("#0000ff")};
    // update lays the tree out without a render, which is enough for drawn items and frames.
    auto draw = [&](bool dimWeekends) {
        auto tree = std::make_unique<kit::Tree>(QSizeF(150, 130));
        tree->setRoot(kit::view(MonthGrid{time.wallNow(), dots, dimWeekends, CalendarView::accent, 14,
                                          UserCalendar{QTimeZone::utc(), QLocale::c()}}));
        tree->update();
        return tree;
    };
    const auto dimmed = draw(true);
    const auto texts = gridTexts(*dimmed);
    // At least the month name, the seven letters and the 31 days of January.
    ASSERT_GE(texts.size(), 8u + 31u);
    EXPECT_EQ(texts[0].text, "JAN");
    const char *letters[] = {"M", "T", "W", "T", "F", "S", "S"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(texts[size_t(i) + 1].text, letters[i]) << i;
        // With Monday first, columns 5 and 6 are Saturday and Sunday, drawn at 0.4 alpha.
        EXPECT_NEAR(texts[size_t(i) + 1].alpha, i >= 5 ? 0.4 : 1.0, 1e-6) << i;  // the last two columns
    }
    EXPECT_NEAR(dayText(texts, "11")->alpha, 0.4, 1e-6);  // a Saturday
    EXPECT_NEAR(dayText(texts, "13")->alpha, 1.0, 1e-6);  // a Monday
    // Today is exempt from dimming even though it falls on a Sunday.
    EXPECT_NEAR(dayText(texts, "12")->alpha, 1.0, 1e-6);  // today, a Sunday: full white on the circle
    // The 1st is a Wednesday: two blank cells, in the third column.
    EXPECT_GT(dayText(texts, "1")->rect.left(), texts[3].rect.left() - 8);
    // The 1st lies between the third and fourth weekday letters, in the third column.
    EXPECT_LT(dayText(texts, "1")->rect.left(), texts[4].rect.left() - 8);

    // Three dashes, 3 x 1.5 with 1 point between, centred under the 20.
    std::vector<QRectF> dashes;
    collectDashes(dimmed->root(), dashes);
    ASSERT_EQ(dashes.size(), 3u);
    // Sorted by left edge so the gaps are measured between neighbouring dashes.
    std::sort(dashes.begin(), dashes.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    EXPECT_NEAR(dashes[1].left() - dashes[0].right(), 1, 1e-6);
    EXPECT_NEAR(dashes[2].left() - dashes[1].right(), 1, 1e-6);
    const QRectF twenty = dayText(texts, "20")->rect;
    // The middle of the three dashes lines up with the centre of the 20, below its bottom edge.
    EXPECT_NEAR((dashes[0].left() + dashes[2].right()) / 2, twenty.center().x(), 0.01);
    EXPECT_GT(dashes[0].top(), twenty.bottom());

    // Without dimming, every text except the month name, which is not checked, is at full alpha.
    const auto plain = draw(false);
    for (const auto &t : gridTexts(*plain))
        if (t.text != "JAN") {
            EXPECT_NEAR(t.alpha, 1.0, 1e-6) << t.text.toStdString();
        }
}
