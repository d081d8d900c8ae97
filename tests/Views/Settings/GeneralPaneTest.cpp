/*
 * Checks the General settings pane: the one-line update status for each updater phase and its
 * download percent, the launch-at-login switch against a simulated login item, the Check Now
 * button across updater phases, automatic installing depending on automatic checking, what the
 * Updates section lists for each install kind, and that no haptics switches appear. The fixture
 * gives each test a fresh store with the registered defaults, a simulated login item, a sink that
 * collects log lines, and a shared updater built on a simulated world with a temporary cache
 * folder. TearDown clears each of these again, dropping the updater itself last.
 */
#include "Views/Settings/Panes/GeneralPane.h"

#include "Model/Defaults.h"
#include "Platform/BundleInfo.h"
#include "Base/Log.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimLoginItem.h"
#include "Base/VirtualTime.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Services/Updater/SimUpdater.h"

#include <QTemporaryDir>

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vesk;
using Phase = Updater::Phase;

namespace {

TEST(UpdateStatusTest, OneLinePerPhase)
{
    // Each phase gives a single line; a failed phase shows its own message unchanged, here the
    // up-to-date text.
    EXPECT_EQ(GeneralPane::updateStatus(Phase::idle()), "Check for a new version");
    EXPECT_EQ(GeneralPane::updateStatus(Phase::checking()), "Checking\u2026");
    // 0.999 shows 99%, not 100%: the percent is truncated, not rounded to the nearest whole
    // number.
    EXPECT_EQ(GeneralPane::updateStatus(Phase::downloading("1.2", 0.999)), "Downloading 1.2\u2026 99%");
    EXPECT_EQ(GeneralPane::updateStatus(Phase::downloading("1.2", 0.29)), "Downloading 1.2\u2026 29%");
    EXPECT_EQ(GeneralPane::updateStatus(Phase::ready("1.2")), "Vesk 1.2 is ready");
    EXPECT_EQ(GeneralPane::updateStatus(Phase::installing("1.2")), "Installing 1.2\u2026");
    EXPECT_EQ(GeneralPane::updateStatus(Phase::failed("Vesk is up to date.")), "Vesk is up to date.");
}

TEST(UpdateStatusTest, PercentIsRoundedToNineDecimalsThenTruncatedAndClamped)
{
    EXPECT_EQ(GeneralPane::downloadPercent(0.29), 29);  // 28.999999999999996 without the rounding
    EXPECT_EQ(GeneralPane::downloadPercent(0.57), 57);
    // 0.999 × 100 = 99.9, truncated to 99.
    EXPECT_EQ(GeneralPane::downloadPercent(0.999), 99);
    EXPECT_EQ(GeneralPane::downloadPercent(1), 100);
    // Anything above a whole download is clamped to 100, and anything below zero to 0.
    EXPECT_EQ(GeneralPane::downloadPercent(1.7), 100);
    EXPECT_EQ(GeneralPane::downloadPercent(-0.2), 0);
    // NaN also ends at 0 rather than an undefined integer.
    EXPECT_EQ(GeneralPane::downloadPercent(std::nan("")), 0);
}

class GeneralPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new store per test, so values set in one test never reach the next; an empty
        // environment gives the plain registered table.
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        Defaults::registerTable(UserDefaults::standard(), QProcessEnvironment());
        // The pane reads and writes the login item through this pointer, which TearDown clears
        // before the member item goes away.
        setLoginItem(&item);
        // Every log line lands in `logged`, which the launch-at-login test counts and inspects.
        setLogSink([this](std::string_view line) { logged.emplace_back(line); });
        // An updater whose server answers nothing: a check fails on the next turn.
        updater = std::make_unique<Updater>(world.config(cache.path().toStdString()));
        // The pane and the tests reach the same updater, through the reference passed in and
        // through Updater::shared().
        Updater::setShared(updater.get());
    }
    void TearDown() override
    {
        setLoginItem(nullptr);
        setLogSink(nullptr);
        Updater::setShared(nullptr);
        updater.reset();  // before the virtual clock it scheduled on
    }
    SimUpdaterWorld world;
    QTemporaryDir cache;
    std::unique_ptr<Updater> updater;
    // Finds the pane's row by kind and label, and records a test failure when none matches.
    PaneForm::Row &row(GeneralPane &pane, PaneForm::Kind kind, const char *label)
    {
        auto *r = pane.form().find(kind, QString::fromUtf8(label));
        EXPECT_TRUE(r);
        return *r;
    }
    // Declared after `updater`, so the clock would be destroyed first; this is why TearDown resets
    // the updater by hand.
    VirtualTime time;
    SimLoginItem item;
    std::vector<std::string> logged;
};

TEST_F(GeneralPaneTest, LaunchAtLoginFollowsTheItemAndAFailureTurnsItselfOffAgain)
{
    item.setStatus(LoginItem::Status::enabled);
    // The pane takes its switch state from the item's status at construction.
    GeneralPane pane(*updater);
    EXPECT_TRUE(pane.launchAtLogin());
    EXPECT_EQ(item.registerCalls + item.unregisterCalls, 0);  // the first display changes nothing

    item.setStatus(LoginItem::Status::disabled);
    // A new pane, so it reads the now disabled status.
    GeneralPane fresh(*updater);
    item.setFailing(true);
    // With the item failing, this click's register call fails.
    row(fresh, PaneForm::Kind::switcher, "Launch at login").checkBox->click();
    // register failed, the switch went back off, and that change ran unregister once more
    EXPECT_FALSE(fresh.launchAtLogin());
    EXPECT_FALSE(row(fresh, PaneForm::Kind::switcher, "Launch at login").checkBox->isChecked());
    EXPECT_EQ(item.registerCalls, 1);
    EXPECT_EQ(item.unregisterCalls, 1);
    // Two lines are logged; only the first one's prefix is checked here.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].rfind("Vesk: could not update login item: ", 0), 0u);

    item.setFailing(false);
    // With failing off, the same click now registers the item.
    row(fresh, PaneForm::Kind::switcher, "Launch at login").checkBox->click();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_TRUE(fresh.launchAtLogin());
}

TEST_F(GeneralPaneTest, CheckNowIsDisabledOnlyWhileChecking)
{
    GeneralPane pane(*updater);
    // The row is found by its status line, which in the idle phase is "Check for a new version";
    // its button is titled "Check Now".
    auto &check = row(pane, PaneForm::Kind::button, "Check for a new version");
    EXPECT_TRUE(check.button->isEnabled());
    check.button->click();
    // The click puts the shared updater into the checking phase at once, before any virtual time
    // passes.
    EXPECT_EQ(Updater::shared().phase().peek(), Phase::checking());
    auto lines = pane.form().describe();
    // A described button reads: kind, status line, button title, then "disabled" when it is off.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "button \"Checking\u2026\" \"Check Now\" disabled"), lines.end());
    time.flush();  // no server: a user's check ends with the connection message
    lines = pane.form().describe();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "button \"Couldn't check for updates. Check your connection.\" \"Check Now\""),
              lines.end());
    // In another busy phase the button stays enabled; it is looked up by its status text, with 0.5
    // shown as 50%.
    Updater::shared().setPhase(Phase::downloading("1.2", 0.5));
    EXPECT_TRUE(pane.form().findPressable(QStringLiteral("Downloading 1.2\u2026 50%"))->button->isEnabled());
}

TEST_F(GeneralPaneTest, InstallingDependsOnCheckingAndKeepsItsStoredValue)
{
    GeneralPane pane(*updater);
    // Automatic checking starts on, so this click turns it off.
    row(pane, PaneForm::Kind::switcher, "Check for updates automatically").checkBox->click();
    EXPECT_FALSE(row(pane, PaneForm::Kind::switcher, "Install updates automatically").checkBox->isEnabled());
    // The install switch is only disabled: it stays checked and its stored value stays true.
    EXPECT_TRUE(row(pane, PaneForm::Kind::switcher, "Install updates automatically").checkBox->isChecked());
    EXPECT_TRUE(UserDefaults::standard().value(settings::installUpdatesAutomatically));
}

// What each install shows under "Updates": a bundle its switches and "Check Now"; any other install,
// which nothing here can update, the version and where its new versions come from.
TEST_F(GeneralPaneTest, UpdatesOfferWhatEachInstallCanDo)
{
    // The same version line is expected in every kind's list.
    const std::string version = "value \"Version\" \"1.0 (0)\"";
    const std::vector<std::pair<InstallKind, std::vector<std::string>>> kinds = {
        {InstallKind::bundle,
         {"header \"Updates\"", version, "switch \"Check for updates automatically\" on",
          "switch \"Install updates automatically\" on", "button \"Check for a new version\" \"Check Now\"",
          "footnote \"When a new version is ready, the notch opens to tell you. With automatic installs, Vesk restarts "
          "into it a few seconds later unless you choose Later.\""}},
        {InstallKind::package,
         {"header \"Updates\"", version,
          "footnote \"This Vesk came as a package: your package manager brings its new versions.\""}},
        {InstallKind::makeInstall,
         {"header \"Updates\"", version,
          "footnote \"This Vesk was installed with make install: for a new version, get the new source and run make "
          "install again.\""}},
        {InstallKind::buildTree,
         {"header \"Updates\"", version,
          "footnote \"This Vesk runs from its build folder: for a new version, get the new source and build again.\""}},
    };
    for (const auto &[kind, expected] : kinds) {
        // The simulated bundle reports this install kind to the pane built next.
        world.bundle.setInstallKind(kind);
        GeneralPane pane(*updater);
        const auto lines = pane.form().describe();
        const auto updates = std::find(lines.begin(), lines.end(), "header \"Updates\"");
        ASSERT_NE(updates, lines.end()) << int(kind);
        // Everything from the Updates header to the end of the description must match, in order;
        // `int(kind)` labels a failure.
        EXPECT_EQ(std::vector<std::string>(updates, lines.end()), expected) << int(kind);
    }
}

// The haptics settings have nothing to act on here: no switch for them, and the stored values stay.
TEST_F(GeneralPaneTest, NoHapticsSwitchesAndTheirSettingsStay)
{
    // A non-default stored value, so it can be checked unchanged once the pane is built.
    UserDefaults::standard().set(settings::hapticOnHover, false);
    GeneralPane pane(*updater);
    for (const std::string &line : pane.form().describe())
        EXPECT_EQ(line.find("aptic"), std::string::npos) << line;
    EXPECT_FALSE(pane.form().find(PaneForm::Kind::switcher, QStringLiteral("When switching tabs")));
    EXPECT_FALSE(UserDefaults::standard().value(settings::hapticOnHover));
    // Never written, it still reads its registered true.
    EXPECT_TRUE(UserDefaults::standard().value(settings::hapticFeedback));
}

}  // namespace
