// The whole update against a server on the loopback interface, with Qt's network access, real
// worker threads, /bin/tar and the swap run by /bin/sh: trees whose paths hold the characters the
// shell treats specially are replaced and started again, a failed rename rolls back, and
// archives that are cut off, corrupt or of the wrong build change nothing.
#include "SigningKeySupport.h"

#include "Platform/sim/SimBundleInfo.h"
#include "TestSupport.h"
#include "Services/Updater/UpdateTexts.h"
#include "Services/Updater/UpdateInstaller.h"
#include "Services/Updater/UpdateTransport.h"
#include "Services/Updater/Updater.h"

#include "UpdateServerSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>


using namespace vesk;
using namespace vesk::test;
using Phase = Updater::Phase;

namespace {

// The text that `buildAt` compares byte for byte. For 6 it gives version "1.6" and build "6", with
// the identifier taken from `BundleInfo`.
QByteArray bundleInfo(int build)
{
    return QByteArray::fromStdString(
        nlohmann::json{{"identifier", BundleInfo::identifier}, {"version", "1." + std::to_string(build)},
                       {"build", std::to_string(build)}}
            .dump());
}

// Creates the missing parent folders. A failed open ends only this helper, not the test. The
// owner's execute bit is added after the bytes are closed.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A tree of ours at `build` whose bin/vesk stands in for the program: started, it appends its
// name and folder to `record`.
void writeTree(const QString &root, int build, const QString &record)
{
    writeFile(root + "/Info.json", bundleInfo(build));
    // The script appends "build-N" and `$0`, the path it was started by. The record then shows
    // which build ran and from which folder. Only the record path, which lies under the plain home
    // folder, is single-quoted.
    writeFile(root + "/bin/vesk",
              "#!/bin/sh\nprintf '%s %s\\n' \"build-" + QByteArray::number(build) + "\" \"$0\" >> '" + record.toUtf8() +
                  "'\n",
              true);
}

class UpdaterIntegrationTest : public ::testing::Test {
protected:
    UpdaterIntegrationTest()
    {
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        // Quotes, `$HOME`, backticks, a backslash and spaces all sit in the folder that holds the
        // bundle. Any unquoted use of the path in the shell would therefore change it.
        parent = home.path() + "/Apps with \"quotes\" $HOME `date` back\\slash";
        bundlePath = parent + "/Vesk";
        record = home.path() + "/started";
        writeTree(bundlePath, 5, record);
        // A decoy with the same build beside the bundle. Tests check that only the exact folder is
        // swapped.
        writeTree(parent + "/Vesk-decoy", 5, record);
        // The "running" program: the swap waits for it to end.
        running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        running.waitForStarted();
    }
    ~UpdaterIntegrationTest() override
    {
        updater_.reset();
        running.kill();
        running.waitForFinished();
    }

    // An archive holding `Vesk/` at `build`, made with tar.
    QByteArray archiveOf(int build)
    {
        // Each build gets its own staging folder. `-C staging Vesk` puts `Vesk/` at the archive's
        // top.
        const QString staging = home.path() + "/release-" + QString::number(build);
        writeTree(staging + "/Vesk", build, record);
        const QString out = staging + ".tar.gz";
        EXPECT_EQ(QProcess::execute(QStringLiteral("/bin/tar"), {"-c", "-z", "-f", out, "-C", staging, "Vesk"}), 0);
        QFile file(out);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // The archive is always served at "/Vesk-6.tar.gz", whatever build it holds. `answer`'s
    // options pass through with the body replaced. So `publish(archiveOf(4))` serves a build-4
    // tree under a manifest that says 6.
    void publish(const QByteArray &archive, UpdateServer::Answer answer = {}, long long build = 6)
    {
        answer.body = archive;
        server.serve("/Vesk-6.tar.gz", answer);
        const nlohmann::json manifest = {{"version", "1.6"},
                                         {"build", build},
                                         {"url", server.url("/Vesk-6.tar.gz").toStdString()},
                                         {"sha256", hexDigest(sha256Digest(archive.toStdString()))},
                                         {"signature", key.signDigestOf(archive)},
                                         {"notes", {"Faster"}}};
        server.serve("/update.json", {QByteArray::fromStdString(manifest.dump())});
    }
    // Built on first use, so a test can change `exchange`, `maxArchiveBytes` or the bundle path
    // before it. `maxArchiveBytes` is copied at that moment. `exchange` is read through `this` on
    // each call, so a later change still applies.
    Updater &updater()
    {
        if (!updater_) {
            Updater::Config c = Updater::Config::live();
            c.transport = makeQtUpdateTransport();  // the network module's, made here directly
            c.manifestUrl = QUrl(server.url("/update.json"));
            c.publicKey = key.publicBase64();
            c.bundle = &bundle;
            c.folder = (home.path() + "/cache/vesk/updates").toStdString();
            c.install.processID = running.processId();
            // Every destination counts as writable, and opening the archive does nothing.
            c.install.isWritable = [](const std::string &) { return true; };
            c.install.openArchive = [](const std::string &) {};
            c.maxArchiveBytes = maxArchiveBytes;
            c.install.exchange = [this](const std::string &a, const std::string &b) { return exchange(a, b); };
            c.debugSwitch = std::nullopt;
            updater_ = std::make_unique<Updater>(std::move(c));
            updater_->useSettings({boolSetting("automaticUpdates"), boolSetting("installUpdatesAutomatically")});
            updater_->quitGracefully = [this] {
                ++quits;
                running.kill();  // the application ends; the swap goes on
            };
        }
        return *updater_;
    }
    // Checks and installs; true once the phase is ready (and the install was asked for).
    bool downloadAndInstall()
    {
        updater().check(true);
        if (!waitFor([&] { return updater().phase().peek().kind == Phase::Case::ready; }, 15000))
            return false;
        updater().install();
        return true;
    }
    QString started() const
    {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Sorted by name and including hidden entries, so a leftover `.Vesk-update` or staging folder
    // shows up.
    QStringList siblings() const
    {
        return QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString buildAt(const QString &root) const
    {
        QFile file(root + "/Info.json");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir home;
    QString parent, bundlePath, record;
    QProcess running;
    UpdateServer server;
    SigningKey key;
    // Version "1.5" and build "5" match the trees written at build 5.
    SimBundleInfo bundle{std::nullopt, "1.5", "5"};
    int quits = 0;
    std::function<int(const std::string &, const std::string &)> exchange = exchangeFolders;
    // 512 MiB, that is 536870912 bytes.
    qint64 maxArchiveBytes = 512LL << 20;

private:
    std::unique_ptr<Updater> updater_;
};

TEST_F(UpdaterIntegrationTest, ATreeWithAnAwkwardPathIsReplacedAndStartedAgain)
{
    bundle.setPath(bundlePath.toStdString());
    publish(archiveOf(6));
    ASSERT_TRUE(downloadAndInstall());
    EXPECT_EQ(updater().phase().peek(), Phase::installing("1.6"));
    // A single line in the record shows that build 6 ran from the unchanged awkward path, with
    // quoting intact.
    ASSERT_TRUE(waitFor([&] { return !started().isEmpty(); }, 20000)) << updater().phase().peek().message;
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(started(), "build-6 " + bundlePath + "/bin/vesk\n");
    EXPECT_EQ(buildAt(bundlePath), bundleInfo(6));
    EXPECT_EQ(buildAt(parent + "/Vesk-decoy"), bundleInfo(5));
    // Waited for, since removing the swap's leftovers may lag behind the start.
    ASSERT_TRUE(waitFor([&] { return siblings() == QStringList({"Vesk", "Vesk-decoy"}); }));
}

TEST_F(UpdaterIntegrationTest, AFailedExchangeKeepsTheOldTreeAndStartsNothing)
{
    bundle.setPath(bundlePath.toStdString());
    publish(archiveOf(6));
    // The rename fails as it would across filesystems. The install must end in `cannotUpdateHere`
    // with no quit and the old tree untouched.
    exchange = [](const std::string &, const std::string &) { return EXDEV; };
    ASSERT_TRUE(downloadAndInstall());
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::failed; }, 15000));
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::cannotUpdateHere));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(buildAt(bundlePath), bundleInfo(5));
    EXPECT_EQ(siblings(), QStringList({"Vesk", "Vesk-decoy"}));
    EXPECT_EQ(started(), "");
}

TEST_F(UpdaterIntegrationTest, AnotherInstanceThatUpdatedTheBundleMakesThisOneStartAgain)
{
    // Two Vesks of one bundle, on two displays: the other one installed build 6 and restarted.
    bundle.setPath(bundlePath.toStdString());
    // Only `start`, without a check. The updater is left to notice a change to its own bundle.
    updater().start();
    // A change beside the bundle that leaves its build as it is does nothing.
    writeFile(parent + "/unrelated", "x");
    // 500 ms with no quit shows that an unrelated file beside the bundle is ignored.
    EXPECT_FALSE(waitFor([&] { return quits > 0; }, 500));
    const QString other = parent + "/.Vesk-update";
    writeTree(other, 6, record);
    // Puts a build-6 tree at the bundle path, as the other instance's swap would. The old tree is
    // left at `other` and removed.
    ASSERT_EQ(exchangeFolders(other.toStdString(), bundlePath.toStdString()), 0);
    QDir(other).removeRecursively();
    ASSERT_TRUE(waitFor([&] { return quits == 1; }, 10000)) << "this instance ran on";
    ASSERT_TRUE(waitFor([&] { return !started().isEmpty(); }, 20000));
    EXPECT_EQ(started(), "build-6 " + bundlePath + "/bin/vesk\n");
    EXPECT_EQ(siblings(), QStringList({"Vesk", "Vesk-decoy", "unrelated"}));
}

TEST_F(UpdaterIntegrationTest, ATreeOfAnotherBuildIsRefused)
{
    bundle.setPath(bundlePath.toStdString());
    // Hash and signature match the bytes, yet the unpacked build 4 differs from the manifest's 6,
    // so the result is `notVerified`.
    publish(archiveOf(4));  // a signed old release under a newer manifest
    ASSERT_TRUE(downloadAndInstall());
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::failed; }, 15000));
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::notVerified));
    EXPECT_EQ(siblings(), QStringList({"Vesk", "Vesk-decoy"}));
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdaterIntegrationTest, ACorruptArchiveIsLoggedAndLeavesNothing)
{
    bundle.setPath(bundlePath.toStdString());
    publish("signed, but not a gzip archive");
    // Made after `publish`, so only lines from the install are captured. Exactly one line must
    // start with the updater's prefix and name tar.
    CapturedLog log;
    ASSERT_TRUE(downloadAndInstall());
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::failed; }, 15000));
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::couldNotInstall()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Vesk: update install failed: ", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find("tar"), std::string::npos);
    EXPECT_EQ(siblings(), QStringList({"Vesk", "Vesk-decoy"}));
}

TEST_F(UpdaterIntegrationTest, ACutOffTransferLeavesNoFile)
{
    const QByteArray archive = archiveOf(6);
    // A full length is promised, but the connection closes after half the bytes.
    publish(archive, {.cutAfter = archive.size() / 2});
    updater().check(false);
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek() == Phase::idle(); }, 15000));
    // Hidden files are listed too, so no partial download may remain.
    EXPECT_EQ(QDir(home.path() + "/cache/vesk/updates").entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(UpdaterIntegrationTest, AnAbandonedTransferClosesItsConnection)
{
    // Past the manifest's cap, or past the archive's announced size, the updater gives up; the
    // server must then see the connection close rather than the body read on at full speed.
    const QByteArray archive = archiveOf(6);
    nlohmann::json manifest = {{"version", "1.6"},
                               {"build", 6},
                               {"url", server.url("/Vesk-6.tar.gz").toStdString()},
                               {"sha256", hexDigest(sha256Digest(archive.toStdString()))},
                               {"signature", key.signDigestOf(archive)},
                               {"size", archive.size()}};
    struct Case {
        const char *what;
        QString endless;
    };
    // First the manifest itself never ends. Then the archive never ends past its announced `size`.
    // The manifest is served again each round because the first round replaced it.
    for (const Case &c : {Case{"manifest", "/update.json"}, Case{"archive", "/Vesk-6.tar.gz"}}) {
        SCOPED_TRACE(c.what);
        server.serve("/update.json", {QByteArray::fromStdString(manifest.dump())});
        server.serve(c.endless, {.endless = true});
        updater().check(true);
        ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::failed; }, 15000));
        EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
        const auto stream = server.stream(c.endless);
        ASSERT_TRUE(stream);
        // The pump keeps 1 MiB queued, so `sent` stays near what the client read. The result must
        // stay under 64 MiB (67108864 bytes).
        EXPECT_TRUE(waitFor([&] { return stream->closed; }, 1000)) << stream->sent << " bytes sent and counting";
        EXPECT_LT(stream->sent, 64 << 20);
    }
    EXPECT_EQ(QDir(home.path() + "/cache/vesk/updates").entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A missing stat file counts as dead. The state letter follows the last ')' and one space, so a
// name with ')' or spaces cannot shift it. A zombie ('Z') also counts as dead.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

TEST(RunToolIntegrationTest, AToolDiesWithTheProcessThatRunsIt)
{
    // Played by this test program started again: it runs a tool that writes down its pid and
    // sleeps, as tar unpacks while the install worker waits for it.
    if (const char *record = std::getenv("VESK_TEST_TOOL_RECORD")) {
        runTool("/bin/sh", {"-c", std::string("echo $$ > '") + record + "'; exec sleep 60"});
        return;
    }
    QTemporaryDir dir;
    const QString record = dir.path() + "/pid";
    QProcess caller;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_TEST_TOOL_RECORD"), record);
    caller.setProcessEnvironment(env);
    // Starts this test binary again, filtered to this test, with the record path set. That run
    // takes the branch above.
    caller.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                 {QStringLiteral("--gtest_filter=RunToolIntegrationTest.AToolDiesWithTheProcessThatRunsIt")});
    ASSERT_TRUE(caller.waitForStarted(10000));
    qint64 tool = 0;
    ASSERT_TRUE(waitFor([&] {
        QFile file(record);
        tool = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        return tool > 0;
    }));
    ASSERT_TRUE(isAlive(tool));
    // The caller gets no chance to clean up, so only a tie set up by `runTool` can end the tool.
    caller.kill();  // kill -9, as a crash would
    caller.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return !isAlive(tool); }, 2000));
    // Keeps a surviving tool from outliving the test.
    if (isAlive(tool))
        signalProcess(tool, SIGKILL);
}

TEST_F(UpdaterIntegrationTest, WithoutALengthProgressStaysAtZeroUntilReady)
{
    publish(archiveOf(6), {.withLength = false});
    std::vector<double> progress;
    // The handle kept in `watch` holds the observer. Each change while downloading records the
    // progress value.
    auto watch = updater().phase().observe([&] {
        if (updater().phase().peek().kind == Phase::Case::downloading)
            progress.push_back(updater().phase().peek().progress);
    });
    updater().check(false);
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::ready; }, 15000));
    // Without a length, only a single 0 is ever reported before ready.
    EXPECT_EQ(progress, std::vector<double>{0});
    EXPECT_EQ(QDir(home.path() + "/cache/vesk/updates").entryList(QDir::Files), QStringList{"Vesk-6.tar.gz"});
}

}  // namespace

namespace {

TEST_F(UpdaterIntegrationTest, AnyStatusButOkFailsTheTransfer)
{
    bundle.setPath(bundlePath.toStdString());
    const QByteArray archive = archiveOf(6);
    // A manifest served as an error page, then the right archive's bytes under a 404.
    publish(archive);
    // A valid manifest comes back with status 500; it must fail as `noConnection` before the
    // archive is asked for.
    server.serve("/update.json", {.body = QByteArray::fromStdString(nlohmann::json{{"version", "1.6"},
                                                                                  {"build", 6},
                                                                                  {"url", server.url("/Vesk-6.tar.gz").toStdString()},
                                                                                  {"sha256", hexDigest(sha256Digest(archive.toStdString()))},
                                                                                  {"signature", key.signDigestOf(archive)}}
                                                                       .dump()),
                                  .status = "500 Internal Server Error"});
    updater().check(true);
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::failed; }, 15000));
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
    EXPECT_EQ(server.requests("/Vesk-6.tar.gz"), 0);

    // The archive's right bytes, but under 404. The archive is asked for exactly once, and no file
    // is kept.
    publish(archive, {.status = "404 Not Found"});
    updater().check(true);
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::failed; }, 15000));
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
    EXPECT_EQ(server.requests("/Vesk-6.tar.gz"), 1);
    EXPECT_EQ(QDir(home.path() + "/cache/vesk/updates").entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(quits, 0);
}

// The transport on its own: a redirect is put to the request's test; a refused one is not followed.
TEST(QtUpdateTransportIntegrationTest, ARedirectIsFollowedOnlyWhereTheRequestAllows)
{
    UpdateServer server;
    server.serve("/moved", {.body = "", .status = "302 Found",
                            .headers = "Location: " + server.url("/there").toUtf8() + "\r\n"});
    server.serve("/there", {.body = "the body"});
    auto transport = makeQtUpdateTransport();
    // First refused, then allowed. The callback must be asked once, with "/there", either way.
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        std::vector<QUrl> asked;
        QByteArray body;
        std::optional<bool> failed;
        const int before = server.requests("/there");
        auto transfer = transport->get({QUrl(server.url("/moved")), "Vesk", 20,
                                        [&](const QUrl &to) {
                                            asked.push_back(to);
                                            return allow;
                                        }},
                                       {.onData = [&](const QByteArray &chunk, qint64) { body += chunk; },
                                        .onEnd = [&](bool f) { failed = f; }});
        ASSERT_TRUE(waitFor([&] { return failed.has_value(); }));
        EXPECT_EQ(asked, std::vector<QUrl>{QUrl(server.url("/there"))});
        EXPECT_EQ(*failed, !allow);
        EXPECT_EQ(body, allow ? QByteArray("the body") : QByteArray());
        // The request count before each round is subtracted, so the first round's requests do not
        // leak into the second.
        EXPECT_EQ(server.requests("/there") - before, allow ? 1 : 0);
    }
}

// A server on a thread of its own that writes without end, counting what the client took off it.
class FloodServer {
public:
    FloodServer()
    {
        // Port 0 lets the kernel choose a free loopback port, which `getsockname` then reads back.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Serves a single client. It sends a header promising 1099511627776 bytes (2^40), then 64
        // KiB pieces until `send` fails. `MSG_NOSIGNAL` turns a closed peer into an error instead
        // of SIGPIPE.
        thread_ = std::thread([this] {
            const int client = ::accept(listener_, nullptr, nullptr);
            char request[4096];
            // The request itself does not matter; the answer goes out whatever came (or did not).
            [[maybe_unused]] const ssize_t read = ::read(client, request, sizeof request);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n";
            (void)::send(client, head.data(), head.size(), MSG_NOSIGNAL);
            const std::string piece(64 * 1024, 'x');
            for (;;) {
                const ssize_t n = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                // Counts bytes that `send` accepted into the socket, not bytes the client has
                // read.
                sent += n;
            }
            ::close(client);
            done = true;
        });
    }
    ~FloodServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/archive").arg(port_)); }

    std::atomic<qint64> sent{0};
    std::atomic<bool> done{false};

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(UpdaterIntegrationTest, ATerabyteAnnouncedIsReadOnlyUpToTheCapWhateverTheMainThreadDoes)
{
    // No size in the manifest: the cap is all that limits the archive, whatever length the server
    // announces, and however busy the main thread is when the bytes come.
    FloodServer flood;
    // The zero hash and the signature over "x" are never reached, since the transfer must fail at
    // the cap first.
    const nlohmann::json manifest = {{"version", "1.6"},
                                     {"build", 6},
                                     {"url", flood.url().toString().toStdString()},
                                     {"sha256", std::string(64, '0')},
                                     {"signature", key.signDigestOf("x")}};
    server.serve("/update.json", {QByteArray::fromStdString(manifest.dump())});
    // Set before the updater is built, because it is copied then. The cap is 4 MiB, 4194304 bytes.
    maxArchiveBytes = 4 << 20;
    updater().check(true);
    ASSERT_TRUE(waitFor([&] { return flood.sent > 0; }));
    // The main thread sleeps here, so only a reader off the main thread, or flow control, decides
    // how much is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the main thread stalls
    const qint64 sentWhileStalled = flood.sent;
    ::testing::Test::RecordProperty("sentWhileStalled", std::to_string(sentWhileStalled));
    ASSERT_TRUE(waitFor([&] { return updater().phase().peek().kind == Phase::Case::failed; }, 15000));
    EXPECT_EQ(updater().phase().peek(), Phase::failed(update_texts::noConnection));
    // The limit is 32 MiB (33554432 bytes). `done` shows that the client closed the connection,
    // which ended the flood.
    EXPECT_LT(sentWhileStalled, qint64(32) << 20) << "bytes taken off the connection while nobody read them";
    EXPECT_TRUE(waitFor([&] { return flood.done.load(); }, 5000)) << "the connection was not closed";
    EXPECT_EQ(QDir(home.path() + "/cache/vesk/updates").entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(QtUpdateTransportIntegrationTest, ABusyReaderHoldsTheServerBackInsteadOfFillingMemory)
{
    // While the main thread is busy, Qt's network thread must not read ahead without bound: the
    // server is held back by the connection's own flow control.
    FloodServer server;
    auto transport = makeQtUpdateTransport();
    qint64 taken = 0;
    qint64 sentWhileBusy = -1;
    // Only the first chunk stalls the handler for 500 ms. The server's count is then taken while
    // the reader is still behind.
    auto transfer = transport->get({server.url(), "Vesk", 20, {}},
                                   {.onData =
                                        [&](const QByteArray &chunk, qint64 expected) {
                                            EXPECT_EQ(expected, 1099511627776LL);
                                            taken += chunk.size();
                                            if (sentWhileBusy < 0) {
                                                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                                sentWhileBusy = server.sent;
                                            }
                                        },
                                    .onEnd = [](bool) {}});
    ASSERT_TRUE(waitFor([&] { return sentWhileBusy >= 0; }));
    // Dropping the transfer abandons it. The flood thread must then see its sends fail and finish.
    transfer.reset();
    ::testing::Test::RecordProperty("aheadOfTheReader", std::to_string(sentWhileBusy - taken));
    EXPECT_LT(sentWhileBusy - taken, qint64(32) << 20) << "bytes the server wrote beyond what the reader took";
    EXPECT_TRUE(waitFor([&] { return server.done.load(); }));
}

}  // namespace
