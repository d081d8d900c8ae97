/*
 * Tests for the settings pane selection, the sidebar filter and the pane table. Each SelectionTest
 * starts with a fresh standard UserDefaults, so the stored last pane starts unset, and holds a
 * VirtualTime that the sidebar test advances by hand. A Selection takes an optional pane name and
 * exposes pane, back and forward as values read with peek(). Its go, goBack and goForward calls
 * report each change through onChange and store the shown pane's title under lastPaneSetting.
 */
#include "Views/Settings/SettingsView.h"

#include "Platform/UserDefaults.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::SettingsView;

namespace {

class SelectionTest : public ::testing::Test {
protected:
    // A fresh store for each test, so a pane written by an earlier test cannot change which pane a
    // new Selection starts on.
    void SetUp() override { UserDefaults::setStandard(std::make_unique<UserDefaults>()); }
    VirtualTime time;
};

// Turns a braced list into a vector so it can be compared with what peek() and filtered() return;
// a bare braced list would be split at its commas as macro arguments.
std::vector<Pane> panes(std::initializer_list<Pane> list) { return list; }

TEST_F(SelectionTest, FirstPaneComesFromTheDebugVariableThenTheStoredPaneThenGeneral)
{
    EXPECT_EQ(Selection(std::nullopt).pane().peek(), Pane::general);
    // The stored form is the title, so "Lock Screen" rather than the case name.
    UserDefaults::standard().set(SettingsView::lastPaneSetting, "Lock Screen");
    EXPECT_EQ(Selection(std::nullopt).pane().peek(), Pane::lockScreen);
    // The case name and the title both match, the variable wins whatever is stored, and a variable
    // that matches nothing does not fall back to the stored pane.
    EXPECT_EQ(Selection(QStringLiteral("huds")).pane().peek(), Pane::huds);
    EXPECT_EQ(Selection(QStringLiteral("Now Playing")).pane().peek(), Pane::nowPlaying);
    EXPECT_EQ(Selection(QStringLiteral("")).pane().peek(), Pane::general);
    // Matching is case-sensitive: "lock screen" matches no pane, so the result is general even
    // though "Lock Screen" is stored.
    EXPECT_EQ(Selection(QStringLiteral("lock screen")).pane().peek(), Pane::general);
    UserDefaults::standard().set(SettingsView::lastPaneSetting, "Nowhere");
    EXPECT_EQ(Selection(std::nullopt).pane().peek(), Pane::general);
    // Writing through the raw key stores a number where a title is expected; it is ignored like an
    // unknown title.
    UserDefaults::standard().set(SettingsView::lastPaneSetting.key, 3);
    EXPECT_EQ(Selection(std::nullopt).pane().peek(), Pane::general);
}

TEST_F(SelectionTest, CreatingWritesNothingAndCallsNobody)
{
    // A lowercase title matches no pane, so the selection shows general, yet the stored value is
    // left as it was.
    UserDefaults::standard().set(SettingsView::lastPaneSetting, "notch");
    Selection s(std::nullopt);
    EXPECT_EQ(UserDefaults::standard().value(lastPaneSetting), "notch");
    EXPECT_TRUE(s.back().peek().empty());
    EXPECT_TRUE(s.forward().peek().empty());
}

TEST_F(SelectionTest, HistoryGoesBackAndForwardLikeABrowser)
{
    Selection s(std::nullopt);
    std::vector<Pane> told;
    s.onChange = [&](Pane p) { told.push_back(p); };
    s.go(Pane::notch);
    s.go(Pane::huds);
    s.goBack();
    EXPECT_EQ(s.pane().peek(), Pane::notch);
    // The starting pane heads the back stack even though onChange was not called for it.
    EXPECT_EQ(s.back().peek(), panes({Pane::general}));
    EXPECT_EQ(s.forward().peek(), panes({Pane::huds}));
    // The title of the pane shown after goBack is what gets stored, so every move writes, not only
    // go.
    EXPECT_EQ(UserDefaults::standard().value(lastPaneSetting), "Notch");
    // Going to the pane shown changes nothing; a new pane empties the forward stack.
    s.go(Pane::notch);
    EXPECT_EQ(s.forward().peek(), panes({Pane::huds}));
    s.go(Pane::about);
    EXPECT_TRUE(s.forward().peek().empty());
    EXPECT_EQ(s.back().peek(), panes({Pane::general, Pane::notch}));
    s.goForward();  // nothing to go forward to
    EXPECT_EQ(s.pane().peek(), Pane::about);
    s.goBack();
    s.goBack();
    s.goBack();  // past the oldest: nothing
    EXPECT_EQ(s.pane().peek(), Pane::general);
    // The last element is the next pane goForward would show: about was pushed first, then notch.
    EXPECT_EQ(s.forward().peek(), panes({Pane::about, Pane::notch}));
    // Six reports for nine calls: going to the pane already shown, goForward with an empty stack
    // and goBack past the oldest pane report nothing.
    EXPECT_EQ(told, panes({Pane::notch, Pane::huds, Pane::notch, Pane::about, Pane::notch, Pane::general}));
}

TEST_F(SelectionTest, SidebarPicksCountOnlyStrictlyAfterHalfASecond)
{
    Selection s(std::nullopt);
    s.pickFromSidebar(Pane::notch);
    time.advance(0.5);
    s.pickFromSidebar(Pane::notch);
    EXPECT_EQ(s.pane().peek(), Pane::general);
    time.advance(0.001);
    // The half second is not counted from the previous pick: this pick comes only 0.001 s after
    // the last one and still counts.
    s.pickFromSidebar(Pane::notch);
    EXPECT_EQ(s.pane().peek(), Pane::notch);
}

TEST(PaneFilterTest, TrimsBlanksAndMatchesTitlesOnlyInAnyCase)
{
    EXPECT_EQ(filtered(QStringLiteral("  cal\t")), panes({Pane::calendar}));
    EXPECT_EQ(filtered(QStringLiteral("now")), panes({Pane::nowPlaying}));
    // An empty or blank-only filter lists all nine panes.
    EXPECT_EQ(filtered(QStringLiteral("")).size(), 9u);
    EXPECT_EQ(filtered(QStringLiteral(" \t ")).size(), 9u);
    EXPECT_TRUE(filtered(QStringLiteral("zebra")).empty());
    // Case names are not searched; a line break is not trimmed.
    EXPECT_TRUE(filtered(QStringLiteral("huds\n")).empty());
    EXPECT_TRUE(filtered(QStringLiteral("lockScreen")).empty());
    // "E" matches several titles regardless of case, and general comes first among them.
    EXPECT_EQ(filtered(QStringLiteral("E")).front(), Pane::general);
}

TEST(PaneTableTest, RawValuesAreExactlyTheNineTitles)
{
    for (Pane p : allPanes)
        EXPECT_EQ(fromRawValue(title(p)), p);
    // Case names are never raw values, even where they differ from the title only in case.
    EXPECT_EQ(fromRawValue(QStringLiteral("nowPlaying")), std::nullopt);
    EXPECT_EQ(fromRawValue(QStringLiteral("general")), std::nullopt);
}

}  // namespace
