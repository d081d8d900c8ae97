/*
 * Checks the onboarding access step: where the calendar row says calendars come from and how many
 * it found, opening that folder, the HUD switch backed by a setting, the launch-at-login switch,
 * and that a hidden page schedules no work. The fixture installs a trust that counts prompts and a
 * link opener that records URLs instead of opening them. Tests change the fake calendar store,
 * login item and settings, advance virtual time, and then read the row values and drawn texts.
 */
#include "Views/Onboarding/TourTestSupport.h"

#include "Model/Defaults.h"
#include "Views/Onboarding/AccessStep.h"
#include "Views/Settings/PaneKit/PaneForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

using namespace vesk;
using namespace kit;

namespace {

// Trust that counts the prompts it was asked to show.
class CountingTrust final : public AccessibilityTrust {
public:
    bool isTrusted() const override { return trusted; }
    void request(std::function<void(bool)> done) override
    {
        // Each call is counted, and `trusted` is captured when the request is made, so changing it
        // afterwards does not change the answer already posted to the main queue.
        ++requests;
        mainQueue().post([done = std::move(done), t = trusted] { done(t); });
    }
    bool trusted = false;
    int requests = 0;
};

class AccessStepTest : public test::TourTest {
protected:
    AccessStepTest()
    {
        setAccessibilityTrust(&counting);
        // Links the step opens land in `opened`, so the tests can check the URL and no real folder
        // window appears.
        PaneForm::setLinkOpener([this](const QUrl &address) { opened.push_back(address); });
    }
    // The opener captures `this`, so it is cleared here to keep later tests from writing into a
    // destroyed vector.
    ~AccessStepTest() override { PaneForm::setLinkOpener(nullptr); }
    void showAccess() { show(5); }
    CountingTrust counting;
    std::vector<QUrl> opened;
};

const QString calendarRow = QStringLiteral("Calendar");
const QString hudRow = QStringLiteral("Replace the system volume and brightness HUD");
const QString loginRow = QStringLiteral("Launch at login");

}  // namespace

// A folder under home is shown with "~" only when home is a whole leading path component; an empty
// folder drops the path entirely.
TEST(AccessStepTexts, TheCalendarFolderIsShownAsTypedFromHome)
{
    EXPECT_EQ(AccessStep::calendarSources("/home/ann/.local/share/vesk/calendars", "/home/ann"),
              "From ~/.local/share/vesk/calendars and vdirsyncer");
    // Only the home folder itself is "~", not a folder whose name starts the same.
    EXPECT_EQ(AccessStep::calendarSources("/home/anna/cal", "/home/ann"), "From /home/anna/cal and vdirsyncer");
    // A home of "/" or an empty home is never abbreviated, so "/data/cal" is not shown as
    // "~/data/cal".
    EXPECT_EQ(AccessStep::calendarSources("/data/cal", "/"), "From /data/cal and vdirsyncer");
    EXPECT_EQ(AccessStep::calendarSources("/data/cal", ""), "From /data/cal and vdirsyncer");
    EXPECT_EQ(AccessStep::calendarSources("", "/home/ann"), "From vdirsyncer folders");
}

TEST_F(AccessStepTest, TheCalendarRowSaysWhereAndHowManyAndFollowsTheStore)
{
    const QString folder = QDir::homePath() + QStringLiteral("/.local/share/vesk/calendars");
    calendarStore.setCalendars(0, folder);
    showAccess();
    EXPECT_EQ(rowValue(calendarRow), QStringLiteral("Open Folder"));
    EXPECT_TRUE(names(DrawnItem::Kind::text).contains(QStringLiteral("From ~/.local/share/vesk/calendars and vdirsyncer")));
    EXPECT_TRUE(names(DrawnItem::Kind::text).contains(QStringLiteral("none found yet")));
    calendarStore.setCalendars(3, folder);
    // The count is only read again on a periodic tick, so the test waits just over a second before
    // expecting "3 found".
    settle(1.1);  // the next tick
    EXPECT_TRUE(names(DrawnItem::Kind::text).contains(QStringLiteral("3 found")));

    // A store with no folder of its own offers nothing to open.
    calendarStore.setCalendars(2, QString());
    settle(1.1);
    // Without a folder the row has no "Open Folder" action, and its value is empty.
    EXPECT_EQ(rowValue(calendarRow), QString());
    EXPECT_TRUE(names(DrawnItem::Kind::text).contains(QStringLiteral("From vdirsyncer folders")));
}

TEST_F(AccessStepTest, OpenFolderMakesTheFolderShowsItAndHasTheStoreLookAgain)
{
    QTemporaryDir data;
    const QString folder = data.path() + QStringLiteral("/vesk/calendars");
    calendarStore.setCalendars(0, folder);
    showAccess();
    // One click creates the folder, including missing parents under the temporary directory, opens
    // it as a file URL and asks the store to rescan once.
    ASSERT_TRUE(clickRow(calendarRow));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder));
    EXPECT_EQ(calendarStore.requestCount(), 1);
    // Again with the folder there: it is shown again, and nothing in it is touched.
    QFile mine(folder + QStringLiteral("/mine.ics"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    // A second click with the folder present opens it again and leaves the file already inside it
    // untouched.
    ASSERT_TRUE(clickRow(calendarRow));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(mine.exists());
}

TEST_F(AccessStepTest, TheHUDRowIsASwitchOverItsSettingOffUntilTurnedOn)
{
    showAccess();
    EXPECT_EQ(rowValue(hudRow), QStringLiteral("off"));
    EXPECT_FALSE(defaults().value(settings::replaceSystemHUD));
    ASSERT_TRUE(clickRow(hudRow));
    EXPECT_TRUE(defaults().value(settings::replaceSystemHUD));
    // Flushing runs pending queued work without reaching a tick, so "on" proves the row updates
    // straight from the setting.
    time.flush();
    EXPECT_EQ(rowValue(hudRow), QStringLiteral("on")) << "at once, not at the next tick";
    EXPECT_EQ(counting.requests, 0) << "a setting, not a permission: nothing is asked";
    ASSERT_TRUE(clickRow(hudRow));
    EXPECT_FALSE(defaults().value(settings::replaceSystemHUD));
    // Changed in the settings window, it shows here too.
    defaults().set(settings::replaceSystemHUD, true);
    time.flush();
    EXPECT_EQ(rowValue(hudRow), QStringLiteral("on"));
}

TEST_F(AccessStepTest, LaunchAtLoginFollowsTheItem)
{
    showAccess();
    // Setting enabled and then disabled also checks that the switch turns back off after being on.
    for (auto status : {LoginItem::Status::enabled, LoginItem::Status::disabled}) {
        login.setStatus(status);
        settle(1.1);
        EXPECT_EQ(rowValue(loginRow), QString::fromLatin1(status == LoginItem::Status::enabled ? "on" : "off"));
    }
}

TEST_F(AccessStepTest, ARefusedLoginItemIsALogLineAndTheSwitchShowsTheRealState)
{
    std::vector<std::string> lines;
    setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    showAccess();
    ASSERT_TRUE(clickRow(loginRow));
    EXPECT_EQ(login.status(), LoginItem::Status::enabled);
    settle(1.1);
    EXPECT_EQ(rowValue(loginRow), QStringLiteral("on"));
    EXPECT_TRUE(lines.empty());

    // Once the login item refuses changes, a click produces exactly one log line, and the status
    // stays enabled, so the switch still reads "on".
    login.setFailing(true);
    ASSERT_TRUE(clickRow(loginRow));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Vesk: could not update login item: the login item cannot be changed (simulated)");
    settle(1.1);
    EXPECT_EQ(rowValue(loginRow), QStringLiteral("on"));
}

TEST_F(AccessStepTest, AHiddenAccessPageReadsNothingAndComingBackShowsFreshRows)
{
    showAccess();
    EXPECT_EQ(rowValue(loginRow), QStringLiteral("off"));
    model->setOnboardingPage(6);
    settle();
    EXPECT_FALSE(row(loginRow)) << "hidden with its page";
    // Nothing is scheduled for the hidden page within the hour.
    const int evaluations = tree.evaluationCount();
    time.advance(60);
    EXPECT_EQ(tree.evaluationCount(), evaluations);

    login.setStatus(LoginItem::Status::enabled);
    // Come back a fifth of a second past a whole second, so no 1-second tick falls in what follows.
    const double fraction = std::fmod(time.wallNow(), 1.0);
    time.advance(fraction < 0.2 ? 0.2 - fraction : 1.2 - fraction);
    model->setOnboardingPage(5);
    time.advance(0.1);
    EXPECT_EQ(rowValue(loginRow), QStringLiteral("on")) << "read again as the page returns";
}
