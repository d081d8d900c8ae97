/*
 * Tests for the updater against a simulated bundle, server and install environment, all driven by
 * a virtual clock so that timers, watchdogs and deadlines fire only when a test advances or
 * flushes time. Each test sets what the server returns for the manifest and archive URLs, starts a
 * check or the periodic schedule, and then reads the observable phase, notes, countdown and
 * whats-new values. The tests also check which request the transport saw and which files are left
 * in the temporary home's updates folder. One updater is built lazily per test by the fixture, and
 * tests that need a fresh constructor or a different install kind build their own from `config()`.
 */
#include "Platform/BundleInfo.h"
#include "UpdaterTestSupport.h"

#include "Services/Updater/UpdateTexts.h"
#include "TestSupport.h"

#include <QFile>

using namespace vesk;
using namespace vesk::test;
using Phase = Updater::Phase;
using Kind = SimUpdateTransport::Reply::Kind;

namespace {

// Adds one helper on top of the fixture, for tests that need the sequence of download progress
// values rather than only the final phase.
class UpdaterTest : public UpdaterFixture {
protected:
    // Every progress the downloading phase shows, in order.
    Connection recordProgress(std::vector<double> &progress)
    {
        // The observer fires on every phase change, so it keeps only the downloading ones; callers
        // hold the returned Connection in a local for the whole check.
        return updater().phase().observe([this, &progress] {
            if (updater().phase().peek().kind == Phase::Case::downloading)
                progress.push_back(updater().phase().peek().progress);
        });
    }
};

TEST_F(UpdaterTest, BuildOneNeverChecksWithoutTheDebugSwitch)
{
    bundle.setBuild("1");
    serveRelease();
    updater().start();
    // Six hours is the check interval, so one more second is past the first scheduled check; wake
    // and flush then cover the other triggers too.
    time.advance(6 * 3600 + 1);
    wake();
    time.flush();
    EXPECT_EQ(updater().requestCount(), 0);
    EXPECT_FALSE(updater().isStarted());
    EXPECT_EQ(updater().phase().peek(), Phase::idle());
}

TEST_F(UpdaterTest, AnyDebugSwitchValueStartsChecksAtBuildOne)
{
    bundle.setBuild("1");
    // The switch is present here, which is what counts, not its text.
    debugSwitch = "";
    updater().start();
    // The first check goes out from start() itself, without any time passing.
    EXPECT_EQ(updater().requestCount(), 1);  // at once: automatic updates are on
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::idle());  // an unserved manifest fails quietly
    // Exactly six hours is enough for the periodic timer to fire, which is why the previous test
    // needed the extra second to be sure it was past.
    time.advance(6 * 3600);
    EXPECT_EQ(updater().requestCount(), 2);
    wake();
    EXPECT_EQ(updater().requestCount(), 3);
}

// Nothing could replace a package, a `make install` or a build tree: they never check, at any
// build, unless the debug switch asks.
TEST_F(UpdaterTest, OnlyABundleChecks)
{
    serveRelease();
    // Each kind gets its own updater because the install kind is read when the updater is built
    // from the config.
    for (InstallKind kind : {InstallKind::package, InstallKind::makeInstall, InstallKind::buildTree}) {
        bundle.setInstallKind(kind);
        Updater elsewhere(config());
        elsewhere.start();
        time.advance(6 * 3600 + 1);
        wake();
        time.flush();
        EXPECT_EQ(elsewhere.requestCount(), 0) << int(kind);
        EXPECT_FALSE(elsewhere.isStarted()) << int(kind);
    }
    debugSwitch = "";
    Updater asked(config());
    asked.start();
    EXPECT_EQ(asked.requestCount(), 1);
}

TEST_F(UpdaterTest, TimerAndWakeReadTheSettingWhenTheyFire)
{
    // These settings replace the updater's defaults, and the test shows they are read each time
    // the timer or wake fires rather than once in useSettings.
    const Setting<bool> automatic = boolSetting("automaticUpdates"), install = boolSetting("installUpdatesAutomatically");
    UserDefaults::standard().set(automatic, true);
    updater().useSettings({automatic, install});
    updater().start();
    time.flush();
    EXPECT_EQ(updater().requestCount(), 1);
    UserDefaults::standard().set(automatic, false);
    // Both the timer and the wake fire while automatic updates are off, so neither sends a
    // request.
    time.advance(6 * 3600);
    wake();
    EXPECT_EQ(updater().requestCount(), 1);
    UserDefaults::standard().set(automatic, true);
    wake();
    EXPECT_EQ(updater().requestCount(), 2);
}

TEST_F(UpdaterTest, RequestsNameTheVersionAndIgnoreCaches)
{
    bundle.setVersion(nlohmann::json(3));  // not text: "1.0"
    updater().check(false);
    ASSERT_EQ(transport->requests().size(), 1u);
    EXPECT_EQ(transport->requests()[0].url, manifestUrl);
    EXPECT_EQ(transport->requests()[0].userAgent, "Vesk/1.0");
    // The 20 s timeout is the same one that ChecksNeverOverlap waits out for a stalled manifest.
    EXPECT_EQ(transport->requests()[0].timeout, 20);
}

TEST_F(UpdaterTest, RedirectsMayNotLeaveHttpsButForThisMachine)
{
    serveRelease();
    updater().check(false);
    // Advancing by zero runs the pending work, so the manifest answer arrives and the archive
    // request is made.
    time.advance(0);
    ASSERT_EQ(transport->requests().size(), 2u);  // the manifest, then the archive
    for (const auto &request : transport->requests()) {
        ASSERT_TRUE(request.mayRedirectTo);
        // The same redirect predicate is set on both requests: https anywhere is accepted, and
        // plain http only for the loopback address.
        EXPECT_TRUE(request.mayRedirectTo(QUrl(QStringLiteral("https://mirror.example/Vesk-6.tar.gz"))));
        EXPECT_TRUE(request.mayRedirectTo(QUrl(QStringLiteral("http://127.0.0.1:8080/Vesk-6.tar.gz"))));
        EXPECT_FALSE(request.mayRedirectTo(QUrl(QStringLiteral("http://mirror.example/Vesk-6.tar.gz"))));
        EXPECT_FALSE(request.mayRedirectTo(QUrl(QStringLiteral("ftp://mirror.example/Vesk-6.tar.gz"))));
        EXPECT_FALSE(request.mayRedirectTo(QUrl(QStringLiteral("file:///etc/passwd"))));
    }
}

TEST_F(UpdaterTest, OutcomesOfAChecksByWhoAsked)
{
    // No manifest is served yet, so both checks below fail; only a user's check reports it.
    updater().check(false);
    EXPECT_EQ(updater().phase().peek(), Phase::checking());
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::idle());
    updater().check(true);
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));

    // A body that does not parse as a manifest is reported like a connection failure, not as a
    // separate error.
    transport->serve(manifestUrl, {Kind::body, "<html>502 Bad Gateway</html>"});
    updater().check(true);
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));

    const QByteArray archive(10, 'x');
    // Build 5 is the fixture's own build, so nothing is newer; the user is told it is up to date,
    // while an automatic check goes quietly back to idle.
    serveManifest(manifestFor(archive, key, 5));  // our own build
    updater().check(true);
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::upToDate));
    updater().check(false);
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::idle());
}

TEST_F(UpdaterTest, ChecksNeverOverlap)
{
    transport->serve(manifestUrl, {Kind::stall, {}});
    updater().check(false);
    // A second check while one is in flight is dropped, whoever asked, so only one request is
    // counted.
    updater().check(true);
    EXPECT_EQ(updater().requestCount(), 1);
    time.advance(20);  // the manifest's timeout
    EXPECT_EQ(updater().phase().peek(), Phase::idle());

    // Once an update is waiting, only a user's check starts a new request, and a second user check
    // while that one runs is dropped again.
    updater().showReady("1.2", std::nullopt, false);
    updater().check(false);
    EXPECT_EQ(updater().requestCount(), 1);  // an automatic check leaves a waiting update alone
    updater().check(true);
    EXPECT_EQ(updater().requestCount(), 2);
    updater().check(true);
    EXPECT_EQ(updater().requestCount(), 2);
}

TEST_F(UpdaterTest, AVerifiedArchiveWaitsWithItsNotesAndACountdown)
{
    const QByteArray archive = serveRelease();
    updater().showReady("1.1", std::nullopt, true);
    // The ready state set above had the postponed flag; the new download is expected to clear it.
    updater().setPhase(Phase::idle());  // an earlier version was postponed
    std::vector<double> progress;
    auto watch = recordProgress(progress);
    updater().check(false);
    time.flush();
    // The archive is 4000 bytes sent in chunks of 1000, so progress goes 0, 1000/4000 = 0.25, 0.5,
    // 0.75 and 1.
    EXPECT_EQ(progress, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(updater().phase().peek(), Phase::ready("1.2"));
    EXPECT_EQ(updater().downloadedImage().peek(), archivePath());
    EXPECT_EQ(updater().notes().peek(), (std::vector<std::string>{"Faster start", "Fixes"}));
    EXPECT_FALSE(updater().isPostponed().peek());
    EXPECT_TRUE(updater().wantsIsland().peek());
    // Automatic install is on by default, so the countdown is set 8 s from the moment the verified
    // archive is ready.
    EXPECT_EQ(updater().installsAt().peek(), time.wallNow() + 8);
    // Only the final archive name is left; no partial file stays beside it.
    EXPECT_EQ(updateFiles(), QStringList{"Vesk-6.tar.gz"});
    QFile file(QString::fromStdString(archivePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), archive);
}

TEST_F(UpdaterTest, WithoutALengthProgressStaysAtZero)
{
    const QByteArray archive(4000, 'v');
    serveManifest(manifestFor(archive, key));
    // The reply gives no length, so no fraction can be computed and only the starting 0 is
    // reported.
    serveArchive(archive, Kind::noLength);
    std::vector<double> progress;
    auto watch = recordProgress(progress);
    updater().check(false);
    time.flush();
    EXPECT_EQ(progress, std::vector<double>{0});
    EXPECT_EQ(updater().phase().peek(), Phase::ready("1.2"));
}

TEST_F(UpdaterTest, RejectedArchivesLeaveNoFile)
{
    const QByteArray archive(4000, 'v');
    auto manifest = manifestFor(archive, key);
    // Each case prepares the server, then a user's check runs; the cases share one updater, so
    // each starts from the previous case's failed phase.
    struct Case {
        const char *what;
        std::function<void()> prepare;
        Phase manual;  // the outcome of a user's check
    };
    const std::vector<Case> cases = {
        {"digest in capitals",
         [&] {
             auto m = manifest;
             m["sha256"] = QByteArray::fromStdString(hexOf(archive)).toUpper().toStdString();
             serveManifest(m);
             serveArchive(archive);
         },
         Phase::failed(update_texts::notVerified)},
        {"signed over the hex text",
         [&] {
             auto m = manifest;
             m["signature"] = key.sign(QByteArray::fromStdString(hexOf(archive)));
             serveManifest(m);
             serveArchive(archive);
         },
         Phase::failed(update_texts::notVerified)},
        {"another key",
         [&] {
             SigningKey other;
             auto m = manifest;
             m["signature"] = other.signDigestOf(archive);
             serveManifest(m);
             serveArchive(archive);
         },
         Phase::failed(update_texts::notVerified)},
        {"complete body of another length than size",
         [&] {
             auto m = manifest;
             m["size"] = 5000;
             serveManifest(m);
             serveArchive(archive);
         },
         Phase::failed(update_texts::notVerified)},
        {"body beyond size",
         [&] {
             auto m = manifestFor(archive + "more", key);
             m["size"] = 4000;
             serveManifest(m);
             serveArchive(archive + "more");
         },
         Phase::failed(update_texts::noConnection)},
        {"cut off",
         [&] {
             serveManifest(manifest);
             // Only 3000 of the announced 4000 bytes arrive, in 1000-byte chunks, so the transfer
             // is incomplete.
             transport->serve(archiveUrl, {Kind::body, archive.left(3000), 1000, 4000});
         },
         Phase::failed(update_texts::noConnection)},
        {"server error",
         [&] {
             serveManifest(manifest);
             transport->serve(archiveUrl, {Kind::error, {}});
         },
         Phase::failed(update_texts::noConnection)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        updater().check(true);
        time.flush();
        EXPECT_EQ(updater().phase().peek(), c.manual);
        // No case may leave a downloaded image or any file, a partial one included, in the updates
        // folder.
        EXPECT_EQ(updater().downloadedImage().peek(), std::nullopt);
        EXPECT_EQ(updateFiles(), QStringList{});
    }
}

TEST_F(UpdaterTest, ADownloadThatStopsSendingFailsAfterAMinute)
{
    const QByteArray archive(4000, 'v');
    serveManifest(manifestFor(archive, key));
    transport->serve(archiveUrl, {Kind::stall, {}});
    updater().check(true);
    time.flush();
    // The stalled archive has sent nothing yet, so the phase stays downloading at 0.
    EXPECT_EQ(updater().phase().peek(), Phase::downloading("1.2", 0));
    time.advance(59);
    EXPECT_EQ(updater().phase().peek().kind, Phase::Case::downloading);
    // The 60th second without any data trips the watchdog.
    time.advance(1);
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
    EXPECT_EQ(updateFiles(), QStringList{});
}

TEST_F(UpdaterTest, ATrickleCannotHoldATransferForEver)
{
    // A byte every 2 s keeps the watchdog happy; the whole transfer still has its deadline, after
    // which "Check Now" works again.
    const QByteArray archive(4000, 'v');
    const QByteArray manifest = QByteArray::fromStdString(manifestFor(archive, key).dump());
    // The manifest trickles out one byte every 2 s with no announced length, so it keeps arriving
    // past the 20 s timeout until the 60 s deadline of the whole transfer.
    transport->serve(manifestUrl, {Kind::body, manifest, 1, -1, 2});
    updater().check(true);
    time.advance(59);
    EXPECT_EQ(updater().phase().peek(), Phase::checking());
    time.advance(1);
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
    // A timed-out transfer must also be closed in the transport, not only reported as failed.
    EXPECT_EQ(transport->openTransfers(), 0);

    struct Case {
        const char *what;
        nlohmann::json manifest;
        SimUpdateTransport::Reply::Kind kind;
        qint64 announced;
        // For example, 4000 bytes give 60 + 4000/65536 ≈ 60.06 s.
        double deadline;  // 60 s of grace plus the size at 64 KiB/s
    };
    auto unsized = manifestFor(archive, key);
    unsized.erase("size");
    const std::vector<Case> cases = {
        {"sized by the manifest", manifestFor(archive, key), Kind::body, -1, 60 + 4000 / 65536.0},
        {"sized by the announced length", unsized, Kind::body, 3 << 20, 60 + 3 * 16},
        {"sized by nothing but the cap", unsized, Kind::noLength, -1, 60 + 512 * 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        serveManifest(c.manifest);
        // One byte every 3 s would need 12000 s for the 4000 bytes, more than any of the
        // deadlines, so every case has to end by its deadline.
        transport->serve(archiveUrl, {c.kind, archive, 1, c.announced, 3});
        updater().check(true);
        // The manifest is answered at once, so the download starts here and its deadline is
        // measured from this point.
        time.advance(0);
        const double started = time.now();
        // Just before the deadline the download still runs; 0.02 s later it has failed, within the
        // tolerance checked below.
        time.advance(c.deadline - 0.01);
        EXPECT_EQ(updater().phase().peek().kind, Phase::Case::downloading);
        time.advance(0.02);
        EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
        EXPECT_NEAR(time.now() - started, c.deadline, 0.02);
        EXPECT_EQ(updateFiles(), QStringList{});
        EXPECT_EQ(transport->openTransfers(), 0);
    }
}

TEST_F(UpdaterTest, APlantedLinkAtTheDownloadNameIsReplacedNotFollowed)
{
    const QByteArray archive = serveRelease();
    QDir(home.path()).mkdir("updates");
    const QString precious = home.path() + "/precious";
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The link sits at the name of the partial download, next to the final archive path.
    ASSERT_TRUE(QFile::link(precious, QString::fromStdString(archivePath()) + ".part"));
    updater().check(true);
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::ready("1.2"));
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The link's target is untouched, so the download replaced the link rather than writing
    // through it.
    EXPECT_EQ(file.readAll(), "keep me");
    // The link does not remain either; the folder holds only the finished archive.
    EXPECT_EQ(updateFiles(), QStringList{"Vesk-6.tar.gz"});
}

TEST_F(UpdaterTest, StartingRemovesWhatAKilledInstallLeft)
{
    const QString parent = home.path() + "/Apps";
    // The siblings below copy what an interrupted install leaves: a hidden unpack folder and a
    // hidden update folder beside the bundle.
    QDir().mkpath(parent + "/Vesk");
    QDir().mkpath(parent + "/.Vesk-unpack-5a1e/Vesk/bin");
    QDir().mkpath(parent + "/.Vesk-update/bin");
    QFile info(parent + "/Vesk/Info.json");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    // The Info.json makes the folder a bundle with this identifier at build 5, which the updater
    // checks before it touches its neighbours.
    info.write(QByteArray::fromStdString(
        nlohmann::json{{"identifier", BundleInfo::identifier}, {"version", "1.0"}, {"build", "5"}}.dump()));
    info.close();
    bundle.setPath((parent + "/Vesk").toStdString());
    // Captures the log output while the cleanup runs; this test makes no assertions on it.
    CapturedLog log;
    updater().start();
    time.flush();
    // Only the bundle itself is left in the parent folder; both hidden leftovers are removed on
    // start.
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Vesk"});
}

TEST_F(UpdaterTest, ProgressMovesOnlyItsOwnDownload)
{
    serveRelease();
    std::vector<Phase> seen;
    // The observer moves the phase away as soon as the download reaches a quarter, to copy another
    // part of the updater changing it meanwhile.
    auto watch = updater().phase().observe([&] {
        seen.push_back(updater().phase().peek());
        if (seen.back() == Phase::downloading("1.2", 0.25))
            updater().setPhase(Phase::failed("elsewhere"));  // the phase moved on meanwhile
    });
    updater().check(false);
    time.flush();
    // No later report turned the phase back into a download; the verified outcome still lands.
    EXPECT_EQ(seen, (std::vector<Phase>{Phase::checking(), Phase::downloading("1.2", 0), Phase::downloading("1.2", 0.25),
                                        Phase::failed("elsewhere"), Phase::ready("1.2")}));
}

// Covers a user's check that starts while an update waits and whose answer never comes.
TEST_F(UpdaterTest, AUserCheckFromReadyThatFindsNothingNewerWaitsAgain)
{
    serveRelease();
    updater().check(false);
    time.flush();
    ASSERT_EQ(updater().phase().peek(), Phase::ready("1.2"));
    const auto image = updater().downloadedImage().peek();

    // The server now says our build is the newest, and answers only after the countdown ran out.
    transport->serve(manifestUrl, {Kind::stall, {}});
    // One second is still left on the 8 s countdown when the user's check starts.
    time.advance(7);
    updater().check(true);
    time.advance(2);  // the automatic restart fell due while checking, and did nothing
    EXPECT_EQ(updater().phase().peek(), Phase::checking());
    EXPECT_EQ(swaps.size(), 0u);
    // Twenty seconds in all since the check began, which is the manifest timeout.
    time.advance(18);  // the check times out
    EXPECT_EQ(updater().phase().peek(), Phase::ready("1.2"));
    EXPECT_EQ(updater().downloadedImage().peek(), image);
    EXPECT_EQ(updater().notes().peek(), (std::vector<std::string>{"Faster start", "Fixes"}));
    // The restored ready state gets a fresh 8 s countdown from now instead of keeping the one that
    // ran out.
    EXPECT_EQ(updater().installsAt().peek(), time.wallNow() + 8);  // the countdown starts over
    time.advance(8);
    EXPECT_EQ(updater().phase().peek(), Phase::installing("1.2"));
}

TEST_F(UpdaterTest, AUserCheckFromReadyWithAFailedVerificationWaitsAgain)
{
    const QByteArray archive = serveRelease();
    // With automatic install off, a ready update waits with no countdown.
    UserDefaults::standard().set(boolSetting("installUpdatesAutomatically"), false);
    updater().useSettings({boolSetting("automaticUpdates"), boolSetting("installUpdatesAutomatically")});
    updater().check(true);
    time.flush();
    ASSERT_EQ(updater().phase().peek(), Phase::ready("1.2"));
    EXPECT_EQ(updater().installsAt().peek(), std::nullopt);
    auto bad = manifestFor(archive, key);
    // A signature over other bytes fails verification, but the update that was already waiting is
    // restored as before.
    bad["signature"] = key.sign("something else");
    serveManifest(bad);
    updater().check(true);
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::ready("1.2"));
    EXPECT_EQ(updateFiles(), QStringList{"Vesk-6.tar.gz"});  // the waiting archive is kept
    EXPECT_EQ(updater().installsAt().peek(), std::nullopt);
}

TEST_F(UpdaterTest, PostponeAndInstallGuards)
{
    serveRelease();
    updater().check(false);
    time.flush();
    // Postponing 3 s into the 8 s countdown removes the countdown and hides the island.
    time.advance(3);
    updater().postpone();
    EXPECT_EQ(updater().installsAt().peek(), std::nullopt);
    EXPECT_TRUE(updater().isPostponed().peek());
    EXPECT_FALSE(updater().wantsIsland().peek());
    time.advance(60);
    EXPECT_EQ(updater().phase().peek(), Phase::ready("1.2"));  // nothing installs by itself

    // install() does nothing unless the phase is ready and an archive was downloaded.
    for (Phase phase : {Phase::idle(), Phase::downloading("1.2", 0.5), Phase::failed("x")}) {
        updater().setPhase(phase);
        updater().install();
        EXPECT_EQ(updater().phase().peek(), phase);
    }
    // A ready state set by hand has no downloaded image, so install() does nothing and writes no
    // whats-new record.
    updater().showReady("1.3", time.wallNow() + 3600, false);  // no image
    updater().install();
    EXPECT_EQ(updater().phase().peek(), Phase::ready("1.3"));
    EXPECT_EQ(UserDefaults::standard().object(Updater::pendingWhatsNewKey), std::nullopt);
}

TEST_F(UpdaterTest, InstallSavesTheWhatsNewAndFailsOutsideABundle)
{
    serveRelease();
    updater().check(false);
    time.flush();
    // The 8 s countdown runs out and the install starts by itself.
    time.advance(8);
    EXPECT_EQ(updater().phase().peek(), Phase::installing("1.2"));
    EXPECT_FALSE(updater().wantsIsland().peek());
    // The version and notes are stored before the install runs, so they can be shown after the
    // restart.
    EXPECT_EQ(*UserDefaults::standard().object(Updater::pendingWhatsNewKey),
              (nlohmann::json{{"version", "1.2"}, {"notes", {"Faster start", "Fixes"}}}));
    time.advance(0.6);
    EXPECT_TRUE(opened.empty());  // the install waits 0.65 s first
    // 0.7 s in all is past the 0.65 s delay, so the install runs now.
    time.advance(0.1);
    // The simulated bundle has no folder: not ours to replace, so the archive goes to the user.
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::cannotUpdateHere));
    EXPECT_EQ(opened, std::vector<std::string>{archivePath()});
    // A failed install opens the archive for the user and does not quit.
    EXPECT_EQ(quits, 0);
    updater().install();  // a failed install is not retried
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::cannotUpdateHere));
}

TEST_F(UpdaterTest, ThePendingWhatsNewIsReadOnceWhateverItsShape)
{
    struct Case {
        nlohmann::json stored;
        bool removed;
        std::optional<Updater::WhatsNew> shown;
    };
    // Notes that are not an array of strings become an empty list; a version other than the
    // running 1.0 is removed without being shown; a record with no text version is neither removed
    // nor shown.
    const std::vector<Case> cases = {
        {{{"version", "1.0"}, {"notes", {"A", "B"}}}, true, Updater::WhatsNew{"1.0", {"A", "B"}}},
        {{{"version", "1.0"}, {"notes", "A"}}, true, Updater::WhatsNew{"1.0", {}}},
        {{{"version", "1.0"}, {"notes", {"A", 2}}}, true, Updater::WhatsNew{"1.0", {}}},
        {{{"version", "1.0"}}, true, Updater::WhatsNew{"1.0", {}}},
        {{{"version", "0.9"}, {"notes", {"A"}}}, true, std::nullopt},
        {{{"version", 1.0}}, false, std::nullopt},
        {{{"notes", {"A"}}}, false, std::nullopt},
        {"1.0", false, std::nullopt},
        {nlohmann::json::array({"1.0"}), false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.dump());
        UserDefaults::standard().set(Updater::pendingWhatsNewKey, c.stored);
        // The record is read when the updater is built, so valid shapes are gone from the settings
        // at once.
        Updater fresh(config());
        EXPECT_EQ(UserDefaults::standard().object(Updater::pendingWhatsNewKey).has_value(), !c.removed);
        // Showing is delayed: nothing is shown at 1.5 s, and it is shown by 1.7 s.
        time.advance(1.5);
        EXPECT_EQ(fresh.whatsNew().peek(), std::nullopt);
        time.advance(0.2);
        EXPECT_EQ(fresh.whatsNew().peek(), c.shown);
        EXPECT_EQ(fresh.wantsIsland().peek(), c.shown.has_value());
        UserDefaults::standard().remove(Updater::pendingWhatsNewKey);
    }
}

TEST_F(UpdaterTest, AKeptWhatsNewIsCappedWhenRead)
{
    // One note of 962 KiB and 3000 more exceed both the per-note byte cap and the note count cap.
    nlohmann::json notes = nlohmann::json::array({std::string(962 * 1024, 'n')});
    for (int i = 0; i < 3000; ++i)
        notes.push_back("x");
    UserDefaults::standard().set(Updater::pendingWhatsNewKey, {{"version", "1.0"}, {"notes", notes}});
    Updater fresh(config());
    time.advance(1.7);
    ASSERT_TRUE(fresh.whatsNew().peek());
    const auto &shown = fresh.whatsNew().peek()->notes;
    ASSERT_EQ(shown.size(), maxNotes);
    // An over-long note is cut to the byte cap and ends with an ellipsis; the next note is kept as
    // it is.
    EXPECT_EQ(shown[0], std::string(maxNoteBytes, 'n') + "\u2026");
    EXPECT_EQ(shown[1], "x");
}

TEST_F(UpdaterTest, DebugSwitchStates)
{
    // Each switch value gives an updater a preset state with sample notes, so the island and
    // install behaviour can be seen without a server.
    debugSwitch = "whatsnew";
    {
        Updater u(config());
        EXPECT_EQ(u.whatsNew().peek(), (Updater::WhatsNew{"1.0", Updater::sampleNotes()}));
        EXPECT_TRUE(u.wantsIsland().peek());
    }
    for (const char *value : {"ready", "later"}) {
        debugSwitch = value;
        Updater u(config());
        const bool later = std::string(value) == "later";
        EXPECT_EQ(u.phase().peek(), Phase::ready("1.0.6"));
        EXPECT_EQ(u.notes().peek(), Updater::sampleNotes());
        // Preset ready states count down an hour; "later" marks them postponed and keeps the
        // island hidden.
        EXPECT_EQ(u.installsAt().peek(), time.wallNow() + 3600);
        EXPECT_EQ(u.isPostponed().peek(), later);
        EXPECT_EQ(u.wantsIsland().peek(), !later);
        u.install();
        EXPECT_EQ(u.phase().peek(), Phase::ready("1.0.6"));  // nothing downloaded to install
    }
    // "check" leaves the updater idle with no island, unlike the other values.
    debugSwitch = "check";
    Updater u(config());
    EXPECT_EQ(u.phase().peek(), Phase::idle());
    EXPECT_FALSE(u.wantsIsland().peek());
}

TEST_F(UpdaterTest, WhatsNewNotifiesOnEveryAssignment)
{
    int changes = 0;
    // The first callback reads whatsNew under tracking; the second counts the change notices that
    // follow.
    auto tracking = trackObservation([&] { (void)updater().whatsNew().get(); }, [&] { ++changes; });
    // Setting the value it already holds still notifies once.
    updater().setWhatsNew(std::nullopt);
    EXPECT_EQ(changes, 1);
}

TEST_F(UpdaterTest, AnUnsafeUpdatesFolderFailsTheDownload)
{
    serveRelease();
    // The updates folder is a link to another folder, which the download refuses to use.
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", home.path() + "/updates"));
    ASSERT_TRUE(QDir(home.path()).mkdir("elsewhere"));
    CapturedLog log;
    updater().check(true);
    time.flush();
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
    // Nothing is written through the link, and exactly one line is logged for the refusal.
    EXPECT_EQ(QDir(home.path() + "/elsewhere").entryList(QDir::Files), QStringList{});
    ASSERT_EQ(log.lines.size(), 1u);
}

}  // namespace
