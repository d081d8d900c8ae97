// The calendar and timer pages drawn with a real island model.
#include "Model/IslandTestSupport.h"

#include "Services/Readouts/UserCalendar.h"
#include "Views/Island/IslandHover.h"
#include "Views/Readouts/CalendarView.h"
#include "Views/Readouts/TimerView.h"

#include <QImage>

using namespace vesk;

namespace {

// Pixels close to `colour` (opaque ones only).
int pixelsNear(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts only when fully opaque and each channel differs by less than 6. For
            // #E04050 (224,64,80), a pixel (228,60,80) counts but (230,64,80) does not.
            n += c.alpha() == 255 && std::abs(c.red() - colour.red()) < 6 && std::abs(c.green() - colour.green()) < 6
                 && std::abs(c.blue() - colour.blue()) < 6;
        }
    return n;
}

class CalendarPagesRender : public test::PlatformTest {
protected:
    // Each test runs with the current user calendar fixed to UTC and the C locale. The destructor
    // resets it to nullopt so no later test inherits it.
    CalendarPagesRender() { UserCalendar::setCurrent(UserCalendar{QTimeZone::utc(), QLocale::c()}); }
    ~CalendarPagesRender() override { UserCalendar::setCurrent(std::nullopt); }

    // Lays the page out in a 345×175 frame on black, with `model` passed down through the
    // islandModel environment. It saves a PNG named after `name` in the build folder, rewritten on
    // every run, and returns the image for pixel counts.
    QImage render(kit::Element page, NotchViewModel &model, const char *name)
    {
        kit::Tree tree(QSizeF(345, 175));
        tree.setRoot(page.frame(345, 175).background(kit::Fill(kit::Color::black())).environment(islandModel, &model));
        tree.update();
        QImage image = tree.render(2);
        image.save(QStringLiteral(VESK_BUILD_DIR "/%1.png").arg(QLatin1String(name)));
        return image;
    }
};

}  // namespace

TEST_F(CalendarPagesRender, TheAgendaShowsTheFirstThreeEvents)
{
    auto model = settledPrimary();
    const QColor colours[] = {QColor("#E04050"), QColor("#3080F0"), QColor("#30C060"), QColor("#C0A020")};
    for (int i = 0; i < 4; ++i) {
        // Events start 30, 60, 90 and 120 minutes from now and each lasts 30 minutes. For i = 0
        // that is now+1800 to now+3600.
        const double start = time.wallNow() + 1800 * (i + 1);
        calendarStore.add({QStringLiteral("e%1").arg(i), QStringLiteral("Event %1 with a title far too long for the pill").arg(i),
                           start, start + 1800, false, colours[i]});
    }
    model->calendar().refresh();
    const QImage image = render(kit::view(CalendarView{}), *model, "calendar-page");
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(pixelsNear(image, colours[i]), 100) << i;  // the symbol's circle
    EXPECT_EQ(pixelsNear(image, colours[3]), 0);             // a fourth event is not shown
    {
        // The long titles end in an ellipsis on one line: every pill is as high as a short one's.
        kit::Tree tree(QSizeF(345, 175));
        // This second tree has no black background, because only the drawn text items and their
        // rectangles are inspected here.
        tree.setRoot(kit::view(CalendarView{}).frame(345, 175).environment(islandModel, model.get()));
        tree.update();
        std::vector<QRectF> titles;
        for (const auto &item : kit::drawnItems(tree))
            if (item.kind == kit::DrawnItem::Kind::text && item.text.startsWith(QStringLiteral("Event ")))
                titles.push_back(item.rect);
        ASSERT_EQ(titles.size(), 3u);
        for (const auto &item : kit::drawnItems(tree))
            if (item.kind == kit::DrawnItem::Kind::text && item.text.startsWith(QStringLiteral("Event "))) {
                EXPECT_TRUE(item.text.endsWith(QChar(0x2026))) << item.text.toStdString();
            }
        for (size_t i = 1; i < titles.size(); ++i) {
            EXPECT_EQ(titles[i].height(), titles[0].height());
            // The distance from one title's top to the next is its height plus two paddings and
            // the spacing. A 16-point title gives 16 + 6 + 4 = 26.
            EXPECT_NEAR(titles[i].top() - titles[i - 1].top(), titles[0].height() + 2 * 3 + 4, 0.5);  // padding 3, spacing 4
        }
    }

    // With access denied, the refreshed service leaves the agenda out, so not one pixel of the
    // first event's colour may appear.
    calendarStore.setStatus(CalendarAccess::denied);
    model->calendar().refresh();
    const QImage denied = render(kit::view(CalendarView{}), *model, "calendar-page-no-access");
    EXPECT_EQ(pixelsNear(denied, colours[0]), 0);  // the access button instead of the agenda
}

TEST_F(CalendarPagesRender, TheTimerPageDrawsItsControls)
{
    auto model = settledPrimary();
    const QImage idle = render(kit::view(TimerView{}), *model, "timer-page");
    model->countdown().start();
    time.advance(2);
    model->countdown().pause();
    const QImage paused = render(kit::view(TimerView{}), *model, "timer-page-paused");
    // The idle page has more near-white pixels than the paused one, because pausing dims the
    // digits.
    EXPECT_GT(pixelsNear(idle, QColor(255, 255, 255)), pixelsNear(paused, QColor(255, 255, 255)));  // dimmed digits
}

TEST_F(CalendarPagesRender, ARunningTimerTicksOnlyWhileTheIslandIsOpen)
{
    auto model = settledPrimary();
    kit::Tree tree(QSizeF(345, 175));
    tree.setRoot(kit::view(TimerView{}).frame(345, 175).environment(islandModel, model.get()));
    auto shownTime = [&] {
        tree.update();
        for (const auto &item : kit::drawnItems(tree))
            if (item.kind == kit::DrawnItem::Kind::text && item.text.contains(u':') && item.isVisible())
                return item.text;
        return QString();
    };
    model->countdown().start();
    time.advance(0.1);
    ASSERT_FALSE(model->isOpen.peek());
    // The island is still closed here, 0.1 s after the start, and the five-minute countdown still
    // reads 5:00.
    const QString atStart = shownTime();
    EXPECT_EQ(atStart, "5:00");
    // Once this count is taken, advancing 10 s while closed must neither change the text nor cause
    // another evaluation.
    const uint64_t described = tree.evaluationCount();
    time.advance(10);
    EXPECT_EQ(shownTime(), atStart) << "closed: nothing wakes the time text";
    EXPECT_EQ(tree.evaluationCount(), described);

    model->open(false);
    time.advance(0.05);
    // By now 10.15 s have passed, so 289.85 s remain; the text shows 4:50, rounding the remainder
    // up. One more second leaves 288.85 s, which shows as 4:49.
    EXPECT_EQ(shownTime(), "4:50") << "opening shows the time now at once";
    time.advance(1);
    EXPECT_EQ(shownTime(), "4:49");
    const uint64_t open = tree.evaluationCount();
    time.advance(1);
    // An open, running timer must be evaluated at least three times a second.
    EXPECT_GE(tree.evaluationCount() - open, 3u);  // a quarter-second timeline

    // Paused, the open page wakes no more.
    model->countdown().pause();
    time.advance(0.05);
    const uint64_t paused = tree.evaluationCount();
    time.advance(5);
    // After pausing, five seconds may add at most one evaluation.
    EXPECT_LE(tree.evaluationCount() - paused, 1u);
}

namespace {
int dashCount(const kit::Node *node)
{
    // Counts a node as a dash when it is a Shape of exactly 3 × 1.5 (within 1e-6); the bool adds 0
    // or 1. The function then recurses through all children.
    int n = std::string(node->spec().kind()) == "Shape" && std::abs(node->size().width() - 3) < 1e-6
            && std::abs(node->size().height() - 1.5) < 1e-6;
    for (const auto &c : node->children())
        n += dashCount(c.get());
    return n;
}
}  // namespace

TEST_F(CalendarPagesRender, WithoutEventDotsTheGridDrawsNoneThoughTheServiceKeepsThem)
{
    auto model = settledPrimary();
    const double now = time.wallNow();
    // This event starts one day from now and lasts an hour (86400 to 90000 s), so it falls on
    // another day in the grid.
    calendarStore.add({QStringLiteral("x"), QStringLiteral("Tomorrow"), now + 86400, now + 90000, false, QColor("#E04050")});
    model->calendar().refresh();
    auto dashes = [&] {
        kit::Tree tree(QSizeF(345, 175));
        tree.setRoot(kit::view(CalendarView{}).frame(345, 175).environment(islandModel, model.get()));
        tree.update();
        return dashCount(tree.root());
    };
    EXPECT_EQ(dashes(), 1);
    // Turning the showEventDots setting off hides the dash in the grid, yet the calendar service's
    // dots stay non-empty.
    UserDefaults::standard().set(settings::showEventDots, false);
    EXPECT_EQ(dashes(), 0);
    EXPECT_FALSE(model->calendar().dots().peek().empty());
}
