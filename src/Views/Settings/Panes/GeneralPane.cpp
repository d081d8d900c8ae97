/*
 * Builds the General pane and provides its static helpers. Launch at login is kept in
 * launchAtLogin_, seeded from the login item's status. The switch writes through
 * changeLaunchAtLogin, which updates the field and the form; setLaunchAtLogin then registers or
 * unregisters and reads the status again, correcting the switch if the two differ. The update
 * controls exist only when updatedElsewhere returns nothing, and their status line follows the
 * updater's phase through an observer that refreshes the form.
 */
#include "Views/Settings/Panes/GeneralPane.h"

#include "Platform/BundleInfo.h"
#include "Platform/LoginItem.h"
#include "Base/Log.h"
#include "Model/Defaults.h"
#include "Views/Settings/PaneKit/PaneForm.h"

#include <QMetaObject>

#include <cmath>

namespace vesk {

GeneralPane::GeneralPane(Updater &updater, QWidget *parent) : PaneScaffold(std::nullopt, {}, parent)
{
    // A pointer copy, so the row lambdas can capture the updater by value.
    Updater *u = &updater;
    launchAtLogin_ = loginItem().status() == LoginItem::Status::enabled;
    PaneForm &f = form();

    f.section();
    f.addSwitch(QStringLiteral("Launch at login"), [this] { return launchAtLogin_; },
                [this](bool on) { changeLaunchAtLogin(on); });
    f.addSwitch(QStringLiteral("Show tray icon"), settings::showMenuBarIcon);
    f.footnote(QStringLiteral("With the tray icon hidden, or on a desktop without a tray, right-click the notch to open "
                              "Settings."));

    f.section(QStringLiteral("Updates"));
    f.addValue(QStringLiteral("Version"), [u] {
        return QStringLiteral("%1 (%2)").arg(QString::fromStdString(u->currentVersion())).arg(u->currentBuild());
    });
    // A bundle gets nullopt and therefore the update switches; every other kind gets a single
    // explanatory line and no phase observer.
    if (const auto elsewhere = updatedElsewhere(updater.installKind())) {
        f.footnote(*elsewhere);
    } else {
        f.addSwitch(QStringLiteral("Check for updates automatically"), settings::automaticUpdates);
        f.addSwitch(QStringLiteral("Install updates automatically"), settings::installUpdatesAutomatically,
                    {.enabled = [] { return UserDefaults::standard().value(settings::automaticUpdates); }});
        // The label follows the current phase, and the button is disabled while a check is
        // running.
        f.addButton([u] { return updateStatus(u->phase().peek()); }, QStringLiteral("Check Now"), [u] { u->check(true); },
                    [u] { return u->phase().peek().kind != Updater::Phase::Case::checking; });
        f.footnote(QStringLiteral("When a new version is ready, the notch opens to tell you. With automatic installs, "
                                  "Vesk restarts into it a few seconds later unless you choose Later."));
        phase_ = updater.phase().observe([this] { form().refresh(); });
    }
    // The haptics settings stay in the file, where another install may read them; Linux has no
    // trackpad to tap, so the pane offers no switches for them.
}

std::optional<QString> GeneralPane::updatedElsewhere(InstallKind kind)
{
    switch (kind) {
    case InstallKind::bundle: return std::nullopt;
    case InstallKind::package:
        return QStringLiteral("This Vesk came as a package: your package manager brings its new versions.");
    case InstallKind::makeInstall:
        return QStringLiteral("This Vesk was installed with make install: for a new version, get the new source and "
                              "run make install again.");
    case InstallKind::buildTree:
        return QStringLiteral("This Vesk runs from its build folder: for a new version, get the new source and build "
                              "again.");
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

int GeneralPane::downloadPercent(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    // 0.29 × 100 is 28.999999999999996 in a double; rounding to 9 decimals makes it 29, so the
    // floor gives 29 and not 28. A progress of 1.5 clamps to 100 and −0.1 clamps to 0.
    const double percent = std::round(progress * 100 * 1e9) / 1e9;
    return int(std::clamp(std::floor(percent), 0.0, 100.0));
}

QString GeneralPane::updateStatus(const Updater::Phase &phase)
{
    using Case = Updater::Phase::Case;
    const QString version = QString::fromStdString(phase.version);
    switch (phase.kind) {
    case Case::idle: return QStringLiteral("Check for a new version");
    case Case::checking: return QStringLiteral("Checking\u2026");
    case Case::downloading:
        return QStringLiteral("Downloading %1\u2026 %2%").arg(version).arg(downloadPercent(phase.progress));
    case Case::ready: return QStringLiteral("Vesk %1 is ready").arg(version);
    case Case::installing: return QStringLiteral("Installing %1\u2026").arg(version);
    case Case::failed: return QString::fromStdString(phase.message);
    }
    return {};
}

void GeneralPane::changeLaunchAtLogin(bool on)
{
    // Returning on an unchanged value ends the call back from setLaunchAtLogin once the item's
    // status matches the switch.
    if (on == launchAtLogin_)
        return;
    launchAtLogin_ = on;
    // Refreshes before touching the login item so the switch shows the requested state right away.
    form().refresh();
    setLaunchAtLogin(on);
}

void GeneralPane::setLaunchAtLogin(bool on)
{
    LoginItem &item = loginItem();
    // A failure is only logged; reading the status again below decides what the switch shows.
    if (const auto failure = on ? item.registerItem() : item.unregisterItem())
        log("could not update login item: " + *failure);
    const bool enabled = item.status() == LoginItem::Status::enabled;
    // For example, turning it on when registration fails leaves the status disabled, so this calls
    // changeLaunchAtLogin(false). That sets the field to false, refreshes, and calls
    // setLaunchAtLogin(false), which unregisters and checks again.
    if (enabled != launchAtLogin_)
        changeLaunchAtLogin(enabled);  // runs the change once more, as a change of the switch does
}

}  // namespace vesk
