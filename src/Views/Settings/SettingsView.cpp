/*
 * Gives each settings pane its title, case name, symbol and tint from the pane list, finds panes
 * by text and filters them for the sidebar search. Selection keeps the shown pane and the back and
 * forward stacks. Every change of pane goes through setPane, which stores the title as the last
 * pane and then calls onChange. go, goBack and goForward copy a stack out with peek, change it and
 * assign it back whole.
 */
#include "Views/Settings/SettingsView.h"

#include "Kit/Palette.h"
#include "Kit/SymbolTable.h"
#include "Base/Clock.h"
#include "Platform/UserDefaults.h"

namespace vesk::SettingsView {

namespace {

struct PaneInfo {
    const char *title;
    const char *caseName;
    const char *symbol;
    kit::Color tint;
};

// The table is built once from the same list as the enum and in the same order, so the enum's
// value indexes its row.
const PaneInfo &info(Pane pane)
{
// Stringizing the case name gives the text that matching and caseName compare against.
#define VESK_PANE_INFO(name, title, symbol, tint, view) {title, #name, symbol, tint},
    static const std::array<PaneInfo, allPanes.size()> table = {{VESK_SETTINGS_PANES(VESK_PANE_INFO)}};
#undef VESK_PANE_INFO
    return table[size_t(pane)];
}

}  // namespace

QString title(Pane pane) { return QString::fromUtf8(info(pane).title); }
QString windowTitle(Pane pane) { return title(pane) + QStringLiteral(" \u2014 Vesk Settings"); }
QString caseName(Pane pane) { return QString::fromUtf8(info(pane).caseName); }
QString symbol(Pane pane) { return QString::fromUtf8(info(pane).symbol); }
kit::Color tint(Pane pane) { return info(pane).tint; }

// Only titles count here: "nowPlaying" gives nullopt, while matching would accept it.
std::optional<Pane> fromRawValue(const QString &text)
{
    for (Pane pane : allPanes)
        if (title(pane) == text)
            return pane;
    return std::nullopt;
}

std::optional<Pane> matching(const QString &text)
{
    for (Pane pane : allPanes)
        if (title(pane) == text || caseName(pane) == text)
            return pane;
    return std::nullopt;
}

std::vector<Pane> filtered(const QString &search)
{
    // Only spaces and tabs are trimmed. "  now\t" becomes "now", which matches "Now Playing".
    qsizetype begin = 0, end = search.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(search[begin]))
        ++begin;
    while (end > begin && blank(search[end - 1]))
        --end;
    const QString needle = search.mid(begin, end - begin);
    std::vector<Pane> panes;
    for (Pane pane : allPanes)
        if (needle.isEmpty() || title(pane).contains(needle, Qt::CaseInsensitive))
            panes.push_back(pane);
    return panes;
}

// A debug pane that is set always wins, even when empty. An empty or unknown text matches no pane
// and falls back to General.
Selection::Selection(std::optional<QString> debugPane)
{
    std::optional<QString> text = debugPane;
    if (!text) {
        text = QString::fromStdString(UserDefaults::standard().value(lastPaneSetting));
    }
    pane_ = (text ? matching(*text) : std::nullopt).value_or(Pane::general);
    // Sidebar picks within half a second of creation are dropped by pickFromSidebar.
    acceptsSelectionAfter_ = appClock().now() + 0.5;
}

void Selection::setPane(Pane pane)
{
    pane_ = pane;
    UserDefaults::standard().set(lastPaneSetting, title(pane).toStdString());
    if (onChange)
        onChange(pane);
}

void Selection::go(Pane to)
{
    // Going to the pane already shown leaves the history untouched.
    if (to == pane_.peek())
        return;
    auto back = back_.peek();
    back.push_back(pane_.peek());
    back_ = std::move(back);
    // A new destination discards any forward history, as in a browser.
    forward_ = std::vector<Pane>{};
    setPane(to);
}

void Selection::goBack() { step(back_, forward_); }

void Selection::goForward() { step(forward_, back_); }

// Moves to the top of `from`, keeping the pane shown on `to`; the other stack is never cleared.
void Selection::step(Observed<std::vector<Pane>> &from, Observed<std::vector<Pane>> &to)
{
    auto source = from.peek();
    if (source.empty())
        return;
    const Pane next = source.back();
    source.pop_back();
    from = std::move(source);
    auto target = to.peek();
    target.push_back(pane_.peek());
    to = std::move(target);
    setPane(next);
}

void Selection::pickFromSidebar(Pane pane)
{
    // The comparison is strict: a pick exactly at the threshold is still ignored.
    if (!(appClock().now() > acceptsSelectionAfter_))
        return;
    go(pane);
}

}  // namespace vesk::SettingsView
