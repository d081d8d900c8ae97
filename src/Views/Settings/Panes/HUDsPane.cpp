/*
 * Builds the HUD pane: readout switches, a duration slider, and a switch to replace the system
 * HUD, which acts only while the volume or brightness readout is on. replace_ tracks the stored
 * replace setting so settingsChanged can request Accessibility trust on a change from off to on.
 * isTrusted_ is polled while the pane is visible, so the permission button appears or disappears
 * as trust changes.
 */
#include "Views/Settings/Panes/HUDsPane.h"

#include "Model/Defaults.h"
#include "Platform/AccessibilityTrust.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Views/Settings/PaneKit/SliderRow.h"
#include "Views/Settings/Previews/ClosedNotchPreview.h"

namespace vesk {

namespace {

bool value(const Setting<bool> &setting) { return UserDefaults::standard().value(setting); }

// The replacement only acts while one of the two readouts it serves is on.
bool replacementPossible() { return value(settings::showVolumeHUD) || value(settings::showBrightnessHUD); }

}  // namespace

kit::Element HUDsPane::preview()
{
    using Content = ClosedNotchPreview::Content;
    // Shows the volume content while the volume readout is on, and a bare notch otherwise.
    return kit::view(
        ClosedNotchPreview{value(settings::showVolumeHUD) ? Content::volume() : Content::bare(), 2.2, false});
}

HUDsPane::HUDsPane(QWidget *parent)
    : PaneScaffold(previewHeight, &HUDsPane::preview, parent),
      isTrusted_(accessibilityTrust().isTrusted()),
      replace_(value(settings::replaceSystemHUD))
{
    PaneForm &f = form();
    f.section(QStringLiteral("Show beside the notch"));
    f.addSwitch(QStringLiteral("Volume"), settings::showVolumeHUD);
    f.addSwitch(QStringLiteral("Brightness"), settings::showBrightnessHUD);
    f.addSwitch(QStringLiteral("Charger connected or removed"), settings::showChargingPeek);
    f.addSwitch(QStringLiteral("Low battery"), settings::showLowBatteryPeek);
    f.addSlider(new SliderRow({.title = QStringLiteral("Stay visible for"),
                               .value = settings::hudDuration,
                               .min = 0.8,
                               .max = 4.0,
                               .step = 0.2}));

    f.section();
    // Shows the stored value only while it can act; showing it never writes it.
    f.addSwitch(
        QStringLiteral("Replace the system volume and brightness HUD"),
        [] { return value(settings::replaceSystemHUD) && replacementPossible(); },
        [](bool on) { UserDefaults::standard().set(settings::replaceSystemHUD, on); },
        {.enabled = replacementPossible});
    f.addButton([] { return QStringLiteral("Waiting for Accessibility permission"); },
               QStringLiteral("Open System Settings\u2026"), [] { accessibilityTrust().openPrivacySettings(privacyAnchor); })
        .present = [this] { return value(settings::replaceSystemHUD) && replacementPossible() && !isTrusted_; };
    f.footnote(QStringLiteral("Vesk handles the volume and brightness keys itself so the system HUD stays hidden. Turn "
                              "on Volume and Brightness above to see Vesk's readouts; with one off, its keys are left "
                              "to the system."));
    // Applies the predicates so the switch and button start in the state they describe.
    f.refresh();
    settings_ = UserDefaults::standard().changed.connect([this] { settingsChanged(); });
}

void HUDsPane::settingsChanged()
{
    // A later change of the key to on asks once while untrusted; turning it off asks nothing.
    const bool on = value(settings::replaceSystemHUD);
    // Seeded in the constructor, so a value that is already on at start makes no request; a change
    // to another setting leaves turnedOn false.
    const bool turnedOn = on && !replace_;
    replace_ = on;
    if (turnedOn && !accessibilityTrust().isTrusted())
        accessibilityTrust().request({});
}

void HUDsPane::showEvent(QShowEvent *event)
{
    PaneScaffold::showEvent(event);
    // Avoids starting a second poll if the pane is shown again while one is still running.
    if (trustPoll_.isRunning())
        return;
    trustPoll_.start(trustPollInterval, [this] {
        const bool trusted = accessibilityTrust().isTrusted();
        // Refreshes only when trust actually changes, not on every tick.
        if (trusted == isTrusted_)
            return;
        isTrusted_ = trusted;
        form().refresh();
    });
}

void HUDsPane::hideEvent(QHideEvent *event)
{
    // Polling stops while the pane is hidden; the next show starts it again.
    trustPoll_.stop();
    PaneScaffold::hideEvent(event);
}

}  // namespace vesk
