#pragma once

#include "Services/Updater/Updater.h"
#include "Views/Settings/PaneKit/PaneScaffold.h"

#include <QString>

#include <optional>

namespace vesk {

// The application-wide switches: launch at login, the tray icon, and the version with, on a bundle,
// the updater's switches, a live status line and "Check Now"; on any other install a line that
// says where its new versions come from instead.
class GeneralPane : public PaneScaffold {
public:
    explicit GeneralPane(Updater &updater, QWidget *parent = nullptr);

    // What an install that does not update itself says in place of the update controls; none for
    // a bundle.
    static std::optional<QString> updatedElsewhere(InstallKind kind);
    // The status line for an updater phase.
    static QString updateStatus(const Updater::Phase &phase);
    // The whole percent a download shows: progress × 100 rounded to 9 decimals first (so 0.29
    // reads 29), then its integer part, within 0 ... 100.
    static int downloadPercent(double progress);

    // Registers or unregisters the login item, then follows the item's real status.
    void setLaunchAtLogin(bool on);
    bool launchAtLogin() const { return launchAtLogin_; }

private:
    // The switch's own state; every change after the first display reaches the login item.
    void changeLaunchAtLogin(bool on);

    bool launchAtLogin_ = false;
    Connection phase_;
};

}  // namespace vesk
