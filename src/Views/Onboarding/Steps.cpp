/*
 * Builds the tour's plain pages: the greeting and the close as centred columns, and the music,
 * activities and updates pages as a header over a card of switch rows. togglePage turns a list of
 * symbol, title and setting triples into StepToggle rows, each with a Binding onto its setting, so
 * a click writes the setting directly. The pages with switches read settingsGeneration before
 * building, so a setting changed elsewhere rebuilds them.
 */
#include "Views/Onboarding/Steps.h"

#include "Model/Defaults.h"
#include "Views/Island/NotchView.h"
#include "Views/Onboarding/TourKit.h"


namespace vesk {

using namespace kit;

namespace {

// The setting is held by reference, so it must outlive the call that builds the rows.
struct ToggleSpec {
    const char *symbol;
    const char *title;
    const Setting<bool> &setting;
};

Element togglePage(const QString &title, const QString &text, std::initializer_list<ToggleSpec> rows)
{
    settingsGeneration().get();  // the switches follow settings changed anywhere
    Elements cardRows;
    // Rows go into the card in the order given.
    for (const ToggleSpec &row : rows)
        cardRows.push_back(StepToggle(QString::fromLatin1(row.symbol), QString::fromLatin1(row.title), Binding<bool>(row.setting)));
    return StepPage(title, text, StepCard(std::move(cardRows)));
}

// The greeting and the close: a centred column filling the page.
Element centredColumn(double spacing, Elements items)
{
    // maxFrame lets the column take the whole page area and centres it both ways.
    return VStack({.alignment = Alignment::center(), .spacing = spacing}, std::move(items))
        .maxFrame(Alignment::center());
}

}  // namespace

Element WelcomeStep::body(const Env &) const
{
    // The mascot's 6 points of bottom padding add to the column's spacing of 6, putting it 12
    // points above the title.
    return centredColumn(6, {view(Mascot{StepMetrics::welcomeMascot}).padding(Edges::bottomOnly(6)),
                             Text(QStringLiteral("Hi, I'm Vesk!"), Font::system(17, Weight::bold)),
                             MultilineText(QStringLiteral("I live at the top of your screen. Let me show you what I can do."),
                                           Font::system(12), Color::white(0.6))
                                 .multilineTextAlignment(TextAlignment::center)});
}

Element MusicStep::body(const Env &) const
{
    // Each triple becomes one row: the symbol name, the title, and the setting it shows and
    // writes.
    return togglePage(QStringLiteral("Your music, one click away."),
                      QStringLiteral("Artwork and a visualiser sit beside me while music plays. Click me for the full player."),
                      {{"music.note", "Show beside the notch", settings::showLiveActivity},
                       {"arrow.left.arrow.right", "Swipe sideways to skip", settings::swipeToSkip},
                       {"text.below.photo", "Name each new song", settings::showTrackPreview}});
}

Element ActivitiesStep::body(const Env &) const
{
    return togglePage(QStringLiteral("Live Activities."),
                      QStringLiteral("A running timer, your next meeting and downloads in progress, right where you look."),
                      {{"timer", "Timer and stopwatch", settings::showTimerActivity},
                       {"calendar", "Your next event", settings::showEventActivity},
                       {"arrow.down.circle", "Downloads", settings::showDownloadActivity}});
}

Element UpdatesStep::body(const Env &) const
{
    // As in togglePage, this read makes a change to either updates setting made elsewhere rebuild
    // the page.
    settingsGeneration().get();
    const Binding<bool> checks(settings::automaticUpdates);
    const Binding<bool> installs(settings::installUpdatesAutomatically);
    // Read once at build time. Flipping the check switch writes the setting, and the rebuild that
    // follows updates the dimming and the disabling.
    const bool checking = checks.get();
    const Element card = StepCard(
        {StepToggle(QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Check for updates automatically"), checks),
         StepToggle(QStringLiteral("arrow.down.circle"), QStringLiteral("Install them automatically"), installs)
             .opacity(checking ? 1 : StepMetrics::dependentOpacity)
             .disabled(!checking)});
    return StepPage(
        QStringLiteral("Always the newest me."),
        QStringLiteral("When there's a new version, I'll open up and tell you. You can change this later in Settings."), card);
}

Element DoneStep::body(const Env &) const
{
    // A larger mascot (76) and wider spacing (10) than the greeting. The paragraph keeps the
    // default text alignment.
    return centredColumn(10, {view(Mascot{StepMetrics::doneMascot}),
                              Text(QStringLiteral("It's now in your hands!"), Font::system(15, Weight::bold)),
                              MultilineText(QStringLiteral("Open Settings any time from the tray icon, or right-click me."),
                                            Font::system(11.5), Color::white(0.6))});
}

}  // namespace vesk
