/*
 * Tests of MenuBarTray: the entries of its menu and the callbacks they call, how it follows the
 * showMenuBarIcon setting, how it opens on clicks and on the menu's shortcuts, and the colour of
 * its icon. Each test gets a new fixture that turns the setting on and counts calls to the two
 * callbacks given to the tray. Most tests call sync() before they look at the icon. After that, a
 * settings change is applied without another call.
 */
#include "App/MenuBarTray.h"
#include "Model/Defaults.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using vesk::MenuBarTray;
using vesk::UserDefaults;

namespace {

// The tray is declared after both counters, so they are set up before any of its callbacks can
// run; the first callback counts Settings, the second counts Quit.
class MenuBarTrayTest : public ::testing::Test {
protected:
    MenuBarTrayTest()
    {
        UserDefaults::standard().set(vesk::settings::showMenuBarIcon, true);
        // Replaces the tray's busAnswersPromptly check with one that always answers true, so no
        // test here waits on it.
        tray.busAnswersPromptly = [] { return true; };
    }
    // UserDefaults::standard() is shared by the whole process, so the key is removed to keep this
    // fixture's value out of later tests.
    ~MenuBarTrayTest() override { UserDefaults::standard().remove(vesk::settings::showMenuBarIcon.key); }

    int settings = 0;
    int quits = 0;
    MenuBarTray tray{[this] { ++settings; }, [this] { ++quits; }};
};

TEST_F(MenuBarTrayTest, MenuReadsVersionSettingsAndQuit)
{
    const auto actions = tray.menu().actions();
    // Five entries in order: the version line, a separator, Settings, a separator, and Quit.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Vesk ") + QCoreApplication::applicationVersion());
    // The version line is disabled: it can be read but not chosen.
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Quit Vesk"));
    EXPECT_EQ(actions[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Triggering Settings adds to its own counter only; Quit is checked after it so a stray quit
    // would show up as quits != 0.
    actions[2]->trigger();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 0);
    actions[4]->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarTrayTest, VersionLineKeepsItsSpaceWithoutAVersion)
{
    // The application version is global to the process, so it is saved here and put back at the
    // end.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    // With an empty version the line is still "Vesk " with its trailing space.
    EXPECT_EQ(MenuBarTray::versionLine(), QStringLiteral("Vesk "));
    QCoreApplication::setApplicationVersion(saved);
}

TEST_F(MenuBarTrayTest, FollowsTheSetting)
{
    tray.sync();
    EXPECT_TRUE(tray.isShown());
    UserDefaults::standard().set(vesk::settings::showMenuBarIcon, false);
    // No sync() between the setting change and the check: the tray reacts to the setting itself.
    EXPECT_FALSE(tray.isShown()) << "a settings change removes it at once";
    UserDefaults::standard().set(vesk::settings::showMenuBarIcon, true);
    EXPECT_TRUE(tray.isShown());
}

TEST_F(MenuBarTrayTest, ALeftOrMiddleClickOpensTheMenuAsTheRightClickDoes)
{
    tray.sync();
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_FALSE(tray.menu().isVisible());
    // A double click arrives after its first click's activation; it opens nothing more.
    emit tray.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(tray.menu().isVisible());
    // A left click (Trigger) and a middle click each open the menu; it is hidden after each so
    // every reason starts from a closed menu.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick}) {
        emit tray.trayIcon()->activated(reason);
        EXPECT_TRUE(tray.menu().isVisible()) << reason;
        tray.menu().hide();
    }
    EXPECT_EQ(settings, 0) << "the click only opens the menu";
}

TEST_F(MenuBarTrayTest, IconIsTheApplicationsGlyphInTheTextColour)
{
    const QIcon icon = MenuBarTray::icon();
    const QImage image = icon.pixmap(QSize(36, 36)).toImage();
    ASSERT_FALSE(image.isNull());
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    bool drawn = false;
    // Stops at the first fully opaque pixel whose colour equals the palette's WindowText in a
    // 36×36 render.
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) == 255 && QColor(image.pixel(x, y)).rgb() == text.rgb();
    EXPECT_TRUE(drawn);
}

// The icon is made whether or not a tray is there now (here there is none), so that a tray that
// comes later shows it; hidden by the setting, it goes.
TEST_F(MenuBarTrayTest, MadeWithoutATrayAndNotWhenHidden)
{
    // The test relies on there being no system tray here, and shows that the icon is still made
    // and visible.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    tray.sync();
    EXPECT_TRUE(tray.isShown());
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_TRUE(tray.trayIcon()->isVisible());
    UserDefaults::standard().set(vesk::settings::showMenuBarIcon, false);
    EXPECT_FALSE(tray.isShown());
    // Hiding through the setting destroys the icon rather than just hiding it.
    EXPECT_EQ(tray.trayIcon(), nullptr);
}

// The shortcuts the menu shows work while it is open, as a click on their item does.
TEST_F(MenuBarTrayTest, TheOpenMenuAnswersTheShortcutsItShows)
{
    QMenu &menu = tray.menu();
    // Pops the menu up again before each key, because a matching shortcut closes it.
    auto press = [&](QKeyCombination keys) {
        menu.popup(QPoint(10, 10));
        QKeyEvent event(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
        QCoreApplication::sendEvent(&menu, &event);
    };
    // Q alone matches no shortcut, so nothing is called and the menu stays open.
    press(Qt::Key_Q);  // without Ctrl: nothing
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    press(Qt::CTRL | Qt::Key_Comma);
    EXPECT_EQ(settings, 1);
    EXPECT_FALSE(menu.isVisible()) << "closed as by a click";
    press(Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_FALSE(menu.isVisible());
}

}  // namespace
