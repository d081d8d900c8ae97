#pragma once

#include "Base/Signal.h"

#include <QIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vesk {

// The application's icon in the desktop's tray, with its menu: "Vesk <version>", "Settings…" and
// "Quit Vesk". A click with any button opens the menu, as tray icons on Linux do (the tray shows it
// on a right click itself, and reports the others as activations). Ctrl+, and Ctrl+Q, shown in
// the menu, work while it is open. Present while the `showMenuBarIcon` setting is on; a desktop
// without a tray shows it once a tray appears.
//
// Main thread only.
class MenuBarTray {
public:
    MenuBarTray(std::function<void()> showSettings, std::function<void()> quit);
    ~MenuBarTray();
    MenuBarTray(const MenuBarTray &) = delete;
    MenuBarTray &operator=(const MenuBarTray &) = delete;

    // Whether the session bus answers promptly (or is missing): Qt asks it about a tray and waits
    // for the answers while it makes the icon. Replaceable for tests.
    std::function<bool()> busAnswersPromptly;

    // Shows or removes the icon as the setting says, once the bus answers promptly; runs on every
    // settings change.
    void sync();
    bool isShown() const;

    // The icon's menu, made on first use.
    QMenu &menu();
    // "Vesk " followed by the application's version (nothing when it has none).
    static QString versionLine();
    // The application's icon in the palette's text colour (trays here know no template images).
    static QIcon icon();
    // The icon while it is shown (in a tray, or waiting for one), else null.
    QSystemTrayIcon *trayIcon() const { return icon_.get(); }

private:
    std::function<void()> showSettings_;
    std::function<void()> quit_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    Connection settingsConnection_;
};

}  // namespace vesk
