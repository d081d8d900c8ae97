// The built program on a headless compositor of the test's own while its outputs change: an output
// added while it runs gets an island of its own at its top centre, which follows the output's new
// size, and with three outputs each island still takes its own clicks. Sway 1.7 cannot take a
// headless output away again, so this runs apart from the compositor the other tests share.
#include "WaylandSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef VESK_WAYLAND

using namespace vesk::test;

namespace {

class OutputsOnSwayE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only where the shared compositor runs: the same tools start this one.
        if (swayDisplay().isEmpty() || !PrivateSway::available())
            GTEST_SKIP() << "no test compositor";
        ASSERT_TRUE(sway.start()) << sway.log().toStdString();
        ASSERT_TRUE(secondOutputAtScale2());
        ASSERT_TRUE(startVesk(vesk, home, R"({"hasSeenOnboarding":true,"externalDisplayStyle":"notch"})"));
    }
    void TearDown() override
    {
        endVesk(vesk);
    }

    // Clicks the island at the top centre of `output` (its layout place) and tells whether it
    // opened: it swells under the pointer first, then grows to more than twice its height.
    ::testing::AssertionResult clickOpens(const QString &output, const QRect &place)
    {
        const auto closed = settledIsland(output);
        if (!closed)
            return ::testing::AssertionFailure() << "no island on " << output.toStdString();
        // Right of the middle and halfway down: the compositor draws the pointer into its
        // screenshots, and the island is measured across its top rows and down its left half.
        // (The outputs clicked here are at scale 1: their pixels are layout units.)
        const int x = place.x() + place.width() / 2 + 25, y = place.y() + closed->height() / 2;
        if (!pointerTo(x, y) || !waitFor([&] {
                const auto now = island(output);
                return now && now->width() > closed->width();
            }, 5000))
            return ::testing::AssertionFailure() << "the island on " << output.toStdString() << " did not swell";
        if (!click(x, y))
            return ::testing::AssertionFailure() << "no click";
        if (!waitFor([&] {
                const auto now = island(output);
                return now && now->height() > closed->height() * 2;
            }, 5000))
            return ::testing::AssertionFailure() << "the island on " << output.toStdString() << " did not open";
        return ::testing::AssertionSuccess();
    }

    PrivateSway sway;
    QTemporaryDir home;
    QProcess vesk;
};

TEST_F(OutputsOnSwayE2ETest, AnOutputAddedWhileVeskRunsGetsAnIslandOfItsOwn)
{
    ASSERT_TRUE(settledIsland(QStringLiteral("HEADLESS-1")).has_value()) << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(settledIsland(QStringLiteral("HEADLESS-2")).has_value());
    ASSERT_TRUE(swaymsg({QStringLiteral("create_output")}));
    ASSERT_TRUE(waitFor([&] { return swayOutputs().count(QStringLiteral("HEADLESS-3")); }));
    const QString added = QStringLiteral("HEADLESS-3");
    ASSERT_TRUE(swaymsg({QStringLiteral("output"), added, QStringLiteral("resolution"), QStringLiteral("1280x720")}));

    auto island = settledIsland(added);
    ASSERT_TRUE(island.has_value()) << "no island on " << added.toStdString();
    EXPECT_NEAR(island->center().x(), 640, 2);
    EXPECT_GT(island->width(), 100);
    // A new size puts it at the new top centre.
    ASSERT_TRUE(swaymsg({QStringLiteral("output"), added, QStringLiteral("resolution"), QStringLiteral("1600x900")}));
    EXPECT_TRUE(waitFor([&] {
        island = settledIsland(added, 5000);
        return island && std::abs(island->center().x() - 800) <= 2;
    })) << (island ? island->center().x() : -1);

    // The islands already shown stay, and each of the three takes its own clicks wherever its
    // output lies in the layout.
    const auto outputs = swayOutputs();
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_TRUE(settledIsland(QStringLiteral("HEADLESS-2")).has_value());
    EXPECT_TRUE(clickOpens(QStringLiteral("HEADLESS-1"), outputs.at(QStringLiteral("HEADLESS-1"))));
    EXPECT_TRUE(clickOpens(added, outputs.at(added)));
}

}  // namespace

#else

TEST(OutputsOnSwayE2ETest, BuiltWithoutWayland)
{
    GTEST_SKIP() << "built without Wayland";
}

#endif
