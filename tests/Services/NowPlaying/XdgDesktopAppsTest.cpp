/*
 * Checks how XdgDesktopApps picks a MIME type's default application and finds an application's
 * icon, inside a temporary folder laid out as XDG config and data trees. The fixture points the
 * four XDG base-directory variables into that folder and clears XDG_CURRENT_DESKTOP, so only files
 * the tests write are seen. write puts a file under the folder, and install adds a minimal desktop
 * entry to share/applications. The tests expect the user's list to beat the shared one, a
 * desktop-named list to come before the plain one, and icons found by theme name or by path to be
 * scaled to the size asked for.
 */
#include "Platform/linux/Desktop/XdgDesktopApps.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

class XdgDesktopAppsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so root exists before its paths are used here and
    // apps is built only after every variable is set; desktop is cleared so that each test names
    // its own desktop.
    XdgDesktopAppsTest()
        : configHome("XDG_CONFIG_HOME", root.filePath("config").toStdString()),
          configDirs("XDG_CONFIG_DIRS", root.filePath("etc").toStdString()),
          dataHome("XDG_DATA_HOME", root.filePath("data").toStdString()),
          dataDirs("XDG_DATA_DIRS", root.filePath("share").toStdString()),
          desktop("XDG_CURRENT_DESKTOP", std::nullopt)
    {
    }
    void write(const QString &relative, const QByteArray &text)
    {
        const QString path = root.filePath(relative);
        // mkpath makes the parent folders; a file that will not open records a fatal failure and
        // leaves this helper.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void install(const QString &id, const QByteArray &icon = "")
    {
        // The entry's Name is the id and its Icon is the given text.
        write("share/applications/" + id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + id.toUtf8()
                                                           + "\nIcon=" + icon + "\n");
    }

    QTemporaryDir root;
    ScopedEnv configHome, configDirs, dataHome, dataDirs, desktop;
    XdgDesktopApps apps;
};

}  // namespace

TEST_F(XdgDesktopAppsTest, GnomeDefaultMusicPlayer)
{
    // As GNOME writes it: the user's choice in ~/.config/mimeapps.list, the distribution's
    // gnome-mimeapps.list below it.
    ScopedEnv gnome("XDG_CURRENT_DESKTOP", "GNOME");
    install("org.gnome.Rhythmbox3");
    install("org.gnome.Lollypop");
    write("share/applications/gnome-mimeapps.list",
          "[Default Applications]\naudio/mpeg=org.gnome.Rhythmbox3.desktop;\n");
    EXPECT_EQ(apps.defaultApplication("audio/mpeg"), "org.gnome.Rhythmbox3");
    // The user's list first names an entry that is not installed, so the expected answer shows
    // such entries are skipped and the next one is taken, and that this list wins over the one in
    // share.
    write("config/mimeapps.list", "[Added Associations]\naudio/mpeg=org.gnome.Lollypop.desktop;\n\n"
                                  "[Default Applications]\naudio/mpeg=uninstalled.desktop;org.gnome.Lollypop.desktop\n");
    EXPECT_EQ(apps.defaultApplication("audio/mpeg"), "org.gnome.Lollypop");
    // No list names audio/flac, so there is no default even though applications are installed.
    EXPECT_EQ(apps.defaultApplication("audio/flac"), std::nullopt);
}

TEST_F(XdgDesktopAppsTest, KdeDesktopSpecificListComesFirst)
{
    ScopedEnv kde("XDG_CURRENT_DESKTOP", "KDE");
    install("org.kde.elisa");
    install("vlc");
    write("config/mimeapps.list", "[Default Applications]\naudio/mpeg=vlc.desktop\n");
    write("config/kde-mimeapps.list", "[Default Applications]\naudio/mpeg=org.kde.elisa.desktop;\n");
    EXPECT_EQ(apps.defaultApplication("audio/mpeg"), "org.kde.elisa");
    // apps was built with no desktop set, so the answer follows the variable at the time of the
    // call.
    ScopedEnv gnome("XDG_CURRENT_DESKTOP", "GNOME");
    EXPECT_EQ(apps.defaultApplication("audio/mpeg"), "vlc");
}

TEST_F(XdgDesktopAppsTest, IconsFromPathsAndThemes)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QDir().mkpath(root.filePath("share/icons/hicolor/48x48/apps"));
    ASSERT_TRUE(image.save(root.filePath("share/icons/hicolor/48x48/apps/player.png")));
    ASSERT_TRUE(image.save(root.filePath("absolute.png")));
    install("themed", "player");
    install("direct", root.filePath("absolute.png").toUtf8());
    install("missing", "no-such-icon-anywhere");
    auto themed = apps.icon("themed", 128);
    ASSERT_TRUE(themed);
    // The theme holds only a 48-pixel image, so a 128x128 result shows the icon is scaled to the
    // size asked for.
    EXPECT_EQ(themed->size(), QSize(128, 128));
    auto direct = apps.icon("direct", 128);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->size(), QSize(128, 128));
    EXPECT_FALSE(apps.icon("missing", 128));
    EXPECT_FALSE(apps.icon("not-installed", 128));
}
