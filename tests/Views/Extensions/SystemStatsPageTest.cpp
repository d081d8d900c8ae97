/*
 * Tests the System Stats page, its gauges, the extension's icon and its settings switches against
 * a test stats source whose readings each test sets. The fixture fills memory, disk, network and
 * processor readings, enables the extension through the store and keeps the concrete extension so
 * tests can peek at its observed fields. `show()` makes the page the root of a 345 × 130 tree, and
 * the flush lets its appearing reach the extension before the test reads the tree's text dump. The
 * gauge and icon tests draw into images and compare pixels or drawn text rectangles.
 */
#include "Services/Extensions/ExtensionTestSupport.h"

#include "App/ViewWiring.h"

#include "Kit/Kit.h"
#include "Kit/Palette.h"
#include "Kit/Tree.h"
#include "Services/Extensions/SystemStatsExtension.h"
#include "Views/Extensions/ExtensionIcon.h"
#include "Views/Extensions/StatGauge.h"
#include "Views/Extensions/SystemStatsPage.h"
#include "Views/Extensions/SystemStatsSettings.h"

#include <QCheckBox>
#include <QLocale>

using namespace vesk;

namespace {

class SystemStatsPageTest : public test::ExtensionTest {
protected:
    SystemStatsPageTest()
    {
        installStandardViews();
        // A fixed US English locale makes the grouping and decimal marks in the dump predictable;
        // the destructor puts back the C locale so later tests are not affected.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // 17,179,869,184 bytes is 16 × 2^30 and shows as "16 GB"; 13,314,398,618 / 2^30 ≈ 12.4,
        // hence "12.4 of 16 GB".
        stats.physicalMemory = 17'179'869'184;
        stats.memory = 13'314'398'618;
        stats.cpu = SystemStatsSource::CpuTicks{};
        // Total then free: 494e9 − 249e9 leaves 245e9 used, shown in decimal gigabytes as "245 of
        // 494 GB".
        stats.volume = SystemStatsSource::Disk{494'000'000'000, 249'000'000'000};
        stats.network = SystemStatsSource::NetworkBytes{0, 0};
        stats.processors = 10;
        store.setEnabled("system-stats", true);
        extension = std::dynamic_pointer_cast<SystemStatsExtension>(store.instance("system-stats"));
    }
    ~SystemStatsPageTest() override { QLocale::setDefault(QLocale::c()); }

    // The page in a tree of its own, as the open island would host it.
    void show()
    {
        tree.setRoot(extension->page());
        // Flushing runs what the new root triggers, so the extension is visible and has taken its
        // full sample before the test looks.
        time.flush();
    }
    std::shared_ptr<SystemStatsExtension> extension;
    kit::Tree tree{QSizeF(345, 130)};
};

TEST_F(SystemStatsPageTest, AppearingAndDisappearingDriveTheSampling)
{
    EXPECT_FALSE(extension->isVisible());
    show();
    EXPECT_TRUE(extension->isVisible());
    EXPECT_EQ(extension->memoryUsed.peek(), 13'314'398'618u) << "a full sample on appearing";
    const QString dump = tree.dump();
    EXPECT_TRUE(dump.contains("\"12.4 of 16 GB\"")) << dump.toStdString();
    // The memory share, 13,314,398,618 / 17,179,869,184 ≈ 0.775, appears as 77.
    EXPECT_TRUE(dump.contains("\"77\""));
    EXPECT_TRUE(dump.contains("\"245 of 494 GB\""));
    EXPECT_TRUE(dump.contains("\"10 cores\""));
    EXPECT_TRUE(dump.contains("\"Zero KB/s\""));
    EXPECT_FALSE(dump.contains("\"Battery\"")) << "three gauges without a battery";

    // Replacing the page with an empty root makes it disappear, which hands sampling back to the
    // hidden schedule.
    tree.setRoot(kit::Empty());
    time.flush();
    EXPECT_FALSE(extension->isVisible());
    stats.queries.clear();
    time.advance(10);
    // Ten hidden seconds give two wake-ups, each reading only the processor and the heat: 2 × 2 =
    // 4 queries.
    EXPECT_EQ(stats.totalQueries(), 4) << "back to processor and heat every 5 s";
}

TEST_F(SystemStatsPageTest, TheBatteryGaugeJoinsTheRowAndSharesTheWidth)
{
    stats.internalBattery = SystemStatsSource::Battery{20, false};
    // 7500 s is 2 h 5 min, hence "2:05 left".
    stats.timeLeft = 7500;
    show();
    const QString dump = tree.dump();
    EXPECT_TRUE(dump.contains("\"Battery\""));
    EXPECT_TRUE(dump.contains("\"2:05 left\""));
    // Four equal shares of the padded width.
    const kit::Node *row = tree.root();
    // Walks down first children until it reaches a node with four children, which is the row of
    // gauges.
    while (row && row->children().size() != 4)
        row = row->children().empty() ? nullptr : row->children().front().get();
    ASSERT_TRUE(row);
    for (const auto &gauge : row->children())
        EXPECT_NEAR(gauge->targetFrame().width(), (345 - 32) / 4.0, 0.5);
}

TEST(StatGauge, TheRingIsClampedAndFillsClockwiseFromTheTop)
{
    auto ring = [](double value) {
        // A transparent 60 × 60 image holds the ring alone, so whole images and single pixels
        // compare exactly.
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintCapacityRing(painter, QRectF(0, 0, 60, 60), value, kit::Color::white());
        return image;
    };
    auto alphaAt = [](const QImage &image, int x, int y) { return qAlpha(image.pixel(x, y)); };
    // Whole-image equality shows the value is clamped to 0…1 before drawing.
    EXPECT_EQ(ring(-0.5), ring(0)) << "below 0: an empty ring";
    EXPECT_EQ(ring(1.7), ring(1)) << "above 1: a full ring";
    // A quarter: the right-hand side of the ring is filled, the left-hand side only tracked.
    const QImage quarter = ring(0.25);
    const QImage empty = ring(0);
    // The pixel (49, 11) lies on the ring's upper right, inside the first quarter clockwise from
    // the top, so a quarter reading adds fill there.
    EXPECT_GT(alphaAt(quarter, 49, 11), alphaAt(empty, 49, 11)) << "upper right";
    EXPECT_EQ(alphaAt(quarter, 11, 49), alphaAt(empty, 11, 49)) << "lower left";
    EXPECT_EQ(alphaAt(quarter, 49, 49), alphaAt(empty, 49, 49)) << "lower right comes after a quarter";
    EXPECT_GT(alphaAt(empty, 11, 49), 0) << "the track";
}

// The centre text keeps the same room to the ring's inner edge at 100 % as at 93 %: the label
// "100%" is drawn smaller, as wide as "93%", and centred alike.
TEST(StatGauge, AFullReadingKeepsTheRoomToTheRingOfATwoDigitOne)
{
    vesk::VirtualTime clock;
    // Draws a gauge in a tree of its own, advances the clock so it lays out and draws, then unites
    // the rectangles of the number and the "%" text into one label rectangle.
    auto labelOf = [&](const QString &center) {
        kit::Tree tree(QSizeF(100, 100));
        tree.setRoot(kit::view(StatGauge{QStringLiteral("CPU"), center.toDouble() / 100, center, QStringLiteral("8 cores"),
                                         kit::palette::green}));
        clock.advance(1);
        QRectF label;
        for (const kit::DrawnItem &i : kit::drawnItems(tree))
            if (i.kind == kit::DrawnItem::Kind::text && (i.text == center || i.text == QStringLiteral("%")))
                label = label.isNull() ? i.rect : label.united(i.rect);
        return label;
    };
    // One or two digits keep full size; three digits are scaled below 0.9.
    EXPECT_EQ(StatGauge::labelScale(QStringLiteral("93")), 1);
    EXPECT_EQ(StatGauge::labelScale(QStringLiteral("5")), 1);
    EXPECT_LT(StatGauge::labelScale(QStringLiteral("100")), 0.9);

    const QRectF two = labelOf(QStringLiteral("93"));
    const QRectF full = labelOf(QStringLiteral("100"));
    ASSERT_FALSE(two.isNull());
    ASSERT_FALSE(full.isNull());
    // Each text is measured to whole points: the room either side is the same within a point.
    EXPECT_NEAR(full.width(), two.width(), 2);
    EXPECT_NEAR(full.center().x(), two.center().x(), 0.5);
    EXPECT_LT(full.height(), two.height());
}

TEST(ExtensionIcon, ATintedSquareWithAWhiteSymbol)
{
    // 30 points at scale 2 give a 60 × 60 pixel image.
    const QImage image = ExtensionIcon::image(SystemStatsExtension::typeInfo(), 30, 2);
    ASSERT_EQ(image.size(), QSize(60, 60));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corner";
    // The pixel (30, 3) lies near the middle of the top edge, away from the rounded corners, where
    // only the tint shows.
    const QColor edge = image.pixelColor(30, 3);
    EXPECT_EQ(edge.rgb(), kit::palette::green.toQColor().rgb()) << "the type's tint";
    int white = 0;
    // Counts near-white pixels in the central 30 × 30 square, where the symbol is drawn.
    for (int y = 15; y < 45; ++y)
        for (int x = 15; x < 45; ++x)
            white += image.pixelColor(x, y).lightness() > 240;
    EXPECT_GT(white, 40) << "the symbol in the middle";
}

TEST_F(SystemStatsPageTest, SettingsSwitchesReadWriteAndFollowChanges)
{
    SystemStatsSettings settings;
    EXPECT_EQ(settings.warnCPU()->text(), "Show when the processor stays busy");
    EXPECT_EQ(settings.warnHeat()->text(), "Show when your computer runs hot");
    EXPECT_TRUE(settings.warnCPU()->isChecked()) << "absent reads as true";
    // A click toggles the switch, which writes its new value to the defaults.
    settings.warnHeat()->click();  // as a user does: it was on
    EXPECT_EQ(defaults().storedValue(SystemStatsExtension::warnHeat.key), nlohmann::json(false)) << "written as a bool";
    defaults().set(SystemStatsExtension::warnCPU, false);
    // The switch follows a value written straight to the defaults, without any click.
    EXPECT_FALSE(settings.warnCPU()->isChecked()) << "follows a change made elsewhere";
    defaults().remove(SystemStatsExtension::warnHeat.key);
    EXPECT_TRUE(settings.warnHeat()->isChecked());
    // The extension's settings view is this same switches view.
    auto view = extension->makeSettingsView();
    EXPECT_NE(dynamic_cast<SystemStatsSettings *>(view.get()), nullptr);
}

}  // namespace
