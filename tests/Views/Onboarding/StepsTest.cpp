/*
 * The tour's settings and text pages, checked through the shared tour fixture: which switches
 * start on, how a click writes its setting and follows writes made elsewhere, how the install
 * switch dims and ignores clicks while checking is off, and what the welcome and done pages say.
 * Each test opens a page, clicks rows by title and reads each row's value back as a string such as
 * "on", "off" or "on disabled".
 */
#include "Views/Onboarding/TourTestSupport.h"

#include "Model/Defaults.h"
#include "Views/Island/NotchView.h"

using namespace vesk;
using namespace kit;

namespace {

using Steps = test::TourTest;

// Returns the opacity of the first drawn text equal to `text`; a dimmed row reads 0.4 and a live
// one 1.
double textOpacity(const std::vector<DrawnItem> &items, const QString &text)
{
    for (const DrawnItem &i : items)
        if (i.kind == DrawnItem::Kind::text && i.text == text)
            return i.opacity;
    // An out-of-range -1 makes any EXPECT_NEAR against 0.4 or 1 fail when the text is not drawn at
    // all.
    return -1;
}

}  // namespace

TEST_F(Steps, OnAFreshInstallationEverySwitchIsOn)
{
    // Page numbers paired with the switch titles each one shows.
    const std::vector<std::pair<int, std::vector<const char *>>> pages = {
        {3, {"Show beside the notch", "Swipe sideways to skip", "Name each new song"}},
        {4, {"Timer and stopwatch", "Your next event", "Downloads"}},
        {6, {"Check for updates automatically", "Install them automatically"}},
    };
    show(0);
    for (const auto &[page, rows] : pages) {
        model->setOnboardingPage(page);
        settle();
        for (const char *title : rows)
            EXPECT_EQ(rowValue(QString::fromLatin1(title)), QStringLiteral("on")) << title;
    }
}

TEST_F(Steps, SwitchesWriteTheirSettingAndFollowChangesMadeElsewhere)
{
    show(3);
    ASSERT_TRUE(clickRow(QStringLiteral("Swipe sideways to skip")));
    // The setting is written at once, but the row's value only changes after settling.
    EXPECT_FALSE(defaults().value(settings::swipeToSkip));
    settle();
    EXPECT_EQ(rowValue(QStringLiteral("Swipe sideways to skip")), QStringLiteral("off"));
    // The settings window writes the same key: the tour's switch follows.
    defaults().set(settings::showTrackPreview, false);
    // The outside write reaches the row only once the virtual clock's pending work is flushed.
    time.flush();
    settle();
    EXPECT_EQ(rowValue(QStringLiteral("Name each new song")), QStringLiteral("off"));
    // Only the written key's row turns off; its neighbour stays on.
    EXPECT_EQ(rowValue(QStringLiteral("Show beside the notch")), QStringLiteral("on"));
}

TEST_F(Steps, InstallingDependsOnCheckingAndKeepsItsStoredValue)
{
    show(6);
    ASSERT_TRUE(clickRow(QStringLiteral("Check for updates automatically")));
    settle();
    EXPECT_FALSE(defaults().value(settings::automaticUpdates));
    // With checking off, the install switch keeps its stored on value but is marked disabled.
    EXPECT_EQ(rowValue(QStringLiteral("Install them automatically")), QStringLiteral("on disabled"));
    const auto items = drawnItems(tree);
    EXPECT_NEAR(textOpacity(items, QStringLiteral("Install them automatically")), 0.4, 0.001);
    clickRow(QStringLiteral("Install them automatically"));
    settle();
    EXPECT_TRUE(defaults().value(settings::installUpdatesAutomatically)) << "a dimmed switch takes no click";

    ASSERT_TRUE(clickRow(QStringLiteral("Check for updates automatically")));
    settle();
    // Turning checking back on restores the switch with its stored value, and now its click writes
    // false.
    EXPECT_EQ(rowValue(QStringLiteral("Install them automatically")), QStringLiteral("on"));
    EXPECT_NEAR(textOpacity(drawnItems(tree), QStringLiteral("Install them automatically")), 1, 0.001);
    ASSERT_TRUE(clickRow(QStringLiteral("Install them automatically")));
    EXPECT_FALSE(defaults().value(settings::installUpdatesAutomatically));
}

TEST_F(Steps, ASettingOfAnotherTypeShowsTheDefaultAndAClickWritesABoolean)
{
    // A string under this boolean key reads as the default on, and a click replaces it with a JSON
    // false.
    defaults().set(std::string(settings::automaticUpdates.key), nlohmann::json("yes"));
    show(6);
    EXPECT_EQ(rowValue(QStringLiteral("Check for updates automatically")), QStringLiteral("on"));
    EXPECT_EQ(rowValue(QStringLiteral("Install them automatically")), QStringLiteral("on"));
    ASSERT_TRUE(clickRow(QStringLiteral("Check for updates automatically")));
    EXPECT_EQ(defaults().object(settings::automaticUpdates.key), nlohmann::json(false));
}

TEST_F(Steps, TheWelcomeAndDonePagesShowTheirTexts)
{
    show(0);
    const QStringList welcome = names(DrawnItem::Kind::text);
    EXPECT_TRUE(welcome.contains(QStringLiteral("Hi, I'm Vesk!")));
    EXPECT_TRUE(welcome.contains(QStringLiteral("I live at the top of your screen. Let me show you what I can do.")));
    // Page 7 is the done page.
    model->setOnboardingPage(7);
    settle();
    const QStringList done = names(DrawnItem::Kind::text);
    EXPECT_TRUE(done.contains(QStringLiteral("It's now in your hands!")));
    EXPECT_TRUE(done.contains(QStringLiteral("Open Settings any time from the tray icon, or right-click me.")));
}
