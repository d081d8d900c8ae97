// The built program on a headless compositor of the test's own while its outputs change: an output
// added while it runs gets an island of its own at its top centre, which follows the output's new
// size, and with three outputs each island still takes its own clicks; an output whose mode and
// scale change together keeps its island at its top centre at the new scale. Sway 1.7 cannot take a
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

TEST_F(OutputsOnSwayE2ETest, AnOutputsModeAndScaleChangedTogetherAreFollowedBothWays)
{
    // A laptop docked to a 4K monitor and undocked: the logical size stays 1920 x 1080 while the
    // mode and the scale double together. Screenshots are in the output's own pixels.
    const QString output = QStringLiteral("HEADLESS-1");
    const auto small = settledIsland(output);
    ASSERT_TRUE(small.has_value()) << vesk.readAllStandardError().toStdString();
    ASSERT_NEAR(small->center().x(), 960, 2);
    auto modeAndScale = [&](const char *mode, const char *scale) {
        return swaymsg({QStringLiteral("output"), output, QStringLiteral("resolution"), QLatin1String(mode),
                        QStringLiteral("scale"), QLatin1String(scale)})
            .has_value();
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_TRUE(modeAndScale("3840x2160", "2"));
        std::optional<QRect> large;
        EXPECT_TRUE(waitFor([&] {
            large = settledIsland(output, 5000);
            return large && std::abs(large->center().x() - 1920) <= 3 && std::abs(large->width() - small->width() * 2) <= 4;
        }, 15000)) << "at 3840x2160 and 2: " << (large ? large->x() : -1) << "+" << (large ? large->width() : -1) << "x"
                   << (large ? large->height() : -1);
        if (large) {
            EXPECT_NEAR(large->height(), small->height() * 2, 4);
        }

        ASSERT_TRUE(modeAndScale("1920x1080", "1"));
        std::optional<QRect> back;
        EXPECT_TRUE(waitFor([&] {
            back = settledIsland(output, 5000);
            return back && std::abs(back->center().x() - small->center().x()) <= 2
                   && std::abs(back->width() - small->width()) <= 2 && std::abs(back->height() - small->height()) <= 2;
        }, 15000)) << "at 1920x1080 and 1: " << (back ? back->x() : -1) << "+" << (back ? back->width() : -1) << "x"
                   << (back ? back->height() : -1);
        if (HasFailure())
            return;
    }
}

}  // namespace

#else

TEST(OutputsOnSwayE2ETest, BuiltWithoutWayland)
{
    GTEST_SKIP() << "built without Wayland";
}

#endif
