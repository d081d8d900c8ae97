/*
 * Builds the lock screen pane: a preview strip drawn from the stored lock settings, and a form of
 * switches, sliders and two sound rows that each write their own key. The constructor lays out
 * three sections in order and ends with a form refresh, so enabled states, details and present
 * rows match the stored values from the start. The card's icon, height and glass controls share
 * one predicate on the card switch. Each sound row is added once as a whole and then once for each
 * of its three buttons.
 */
#include "Views/Settings/Panes/LockScreenPane.h"

#include "Model/Defaults.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Views/Settings/PaneKit/SliderRow.h"
#include "Views/Settings/Panes/SoundRow.h"
#include "Views/Settings/Previews/LockScreenPreview.h"

#include <QPushButton>

#include <algorithm>

namespace vesk {

namespace {

// Reads the stored value on every call, so a predicate built on it follows later writes rather
// than the value at construction.
bool value(const Setting<bool> &setting) { return UserDefaults::standard().value(setting); }

// The sound row with its buttons as rows of their own, so tools list and press them by the
// row's title.
void addSoundRow(PaneForm &form, const QString &title, const Setting<std::string> &path, LockSounds::Sound sound)
{
    // Parented to the form, so Qt deletes it with the form; the row records below only point at it
    // and at its buttons.
    auto *sounds = new SoundRow(title, path, sound, &form);
    auto row = std::make_unique<PaneForm::Row>();
    row->kind = PaneForm::Kind::sound;
    row->label = [title] { return title; };
    // Evaluated on demand, so the detail follows the stored path after Choose or Reset without
    // rebuilding the row.
    row->detail = [sounds] { return sounds->name(); };
    row->control = sounds;
    row->refresh = [sounds] { sounds->refresh(); };
    form.addRow(std::move(row), sounds);
    const Binding<QString> stored(path);
    for (QPushButton *button : {sounds->playButton(), sounds->chooseButton(), sounds->resetButton()}) {
        auto pressable = std::make_unique<PaneForm::Row>();
        pressable->kind = PaneForm::Kind::button;
        pressable->label = [title] { return title; };
        // The play button has only an icon, so its row gets the word Play as detail; the other two
        // use their own text, Choose… and Reset.
        const QString text = button == sounds->playButton() ? QStringLiteral("Play") : button->text();
        pressable->detail = [text] { return text; };
        pressable->button = button;
        pressable->control = button;
        // Matches SoundRow::refresh, which hides the reset button while the path is empty:
        // `stored` reads the same key, so the row exists exactly while a file is chosen.
        if (button == sounds->resetButton())
            pressable->present = [stored] { return !stored.get().isEmpty(); };
        form.addRow(std::move(pressable), nullptr);
    }
}

}  // namespace

// E.g. a height of 0.125 gives "12.5%", and a glass strength of 0.3 gives "30%".
QString LockScreenPane::heightText(double fraction) { return QString::asprintf("%.1f%%", fraction * 100); }
QString LockScreenPane::strengthText(double fraction) { return QString::asprintf("%.0f%%", fraction * 100); }

kit::Element LockScreenPane::preview()
{
    using namespace kit;
    const auto &d = UserDefaults::standard();
    LockScreenPreview p;
    p.showsCard = d.value(settings::lockScreenPreview);
    p.showsAppIcon = d.value(settings::lockShowAppIcon);
    p.position = d.value(settings::lockScreenPosition);
    p.glassStrength = d.value(settings::lockGlassStrength);
    // The screen sits over a 35% black fill spanning the whole strip.
    return ZStack({}, Fill(Color::black(0.35)), GeometryReader([p](QSizeF size) {
                       // The largest 1.54 : 1 screen that fits 12 points below the top and above the bottom.
                       const double room = std::max(0.0, size.height() - 24);
                       // E.g. at 400 × 210 the room is 186, the width min(400, 286.44) = 286.44
                       // and the height 186; at 200 × 210 the width is bound instead, at 200, for
                       // a height of about 129.9.
                       const double width = std::min(size.width(), room * previewAspectRatio);
                       const double height = width / previewAspectRatio;
                       return view(p)
                           .frame(width, height)
                           .clipShape(RoundedRectangle(8, CornerStyle::continuous))
                           .padding(Edges::vertical(12))
                           .frame(size.width(), size.height());
                   }));
}

LockScreenPane::LockScreenPane(QWidget *parent) : PaneScaffold(previewHeight, &LockScreenPane::preview, parent)
{
    PaneForm &f = form();
    // Shared by the three card controls below, so they grey out together when the card is turned
    // off.
    auto card = [] { return value(settings::lockScreenPreview); };

    f.section(QStringLiteral("Now Playing"));
    f.addSwitch(QStringLiteral("Show now playing on the lock screen"), settings::lockScreenPreview);
    f.addSwitch(QStringLiteral("Show the playing app's icon on the artwork"), settings::lockShowAppIcon,
                {.enabled = card});
    // From 0.1 to 0.5 in steps of 0.025: 17 positions.
    f.addSlider(new SliderRow({.title = QStringLiteral("Height on screen"),
                               .value = settings::lockScreenPosition,
                               .min = 0.1,
                               .max = 0.5,
                               .step = 0.025,
                               .format = heightText}))
        .enabled = card;
    // From 0.1 to 1.0 in steps of 0.1: 10 positions.
    f.addSlider(new SliderRow({.title = QStringLiteral("Glass strength"),
                               .value = settings::lockGlassStrength,
                               .min = 0.1,
                               .max = 1.0,
                               .step = 0.1,
                               .format = strengthText}))
        .enabled = card;
    f.footnote(QStringLiteral("A card with the current track, a scrubber and playback controls, on a solid card. Raise "
                              "it if it covers your user picture."));

    f.section(QStringLiteral("Notch"));
    f.addSwitch(QStringLiteral("Show a padlock beside the notch while locked"), settings::lockShowIndicator);
    f.footnote(QStringLiteral("It springs open for a moment when you unlock."));

    f.section(QStringLiteral("Sounds"));
    f.addSwitch(QStringLiteral("Play a sound when locking and unlocking"), settings::lockSounds);
    // The rows stay enabled with the sounds off: a sound can be tried and chosen beforehand.
    addSoundRow(f, QStringLiteral("Lock sound"), settings::lockSoundPath, LockSounds::Sound::lock);
    addSoundRow(f, QStringLiteral("Unlock sound"), settings::unlockSoundPath, LockSounds::Sound::unlock);
    f.footnote(QStringLiteral("The built-in sounds are generated by Vesk. The iPhone's lock sounds cannot be shipped "
                              "with the app, but you can choose any sound file of your own here."));
    // Run after every row exists, so predicates such as `card` and the reset rows' presence are
    // evaluated once against the stored values.
    f.refresh();
}

}  // namespace vesk
