// The diagnostics of the real program on the test run's X screen: snapshots on SIGUSR2, the state
// cycle on SIGUSR1, a pill film that ends the program by itself, and no hooks without the folder.
#include "SignalSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The height in pixels of the rows that hold anything drawn (alpha above a trace).
int drawnHeight(const QImage &image)
{
    // Both stay at -1 until a drawn row is found; each row stops at its first pixel with alpha
    // above 8, so top keeps the first such row and bottom ends on the last.
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 8) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    // A blank image gives 0; drawn rows 10 through 29 give 29 - 10 + 1 = 20.
    return top < 0 ? 0 : bottom - top + 1;
}

// Each test gets its own temporary home, which is both the program's working directory and the
// base of its environment, so snapshots and films land there.
class DiagnosticsE2ETest : public ::testing::Test {
protected:
    QProcessEnvironment environment() const { return vesk::test::programEnvironment(home.path()); }
    // The caller picks the signal to wait on, so a run without the debug folder can wait on
    // SIGTERM instead of a hook it should not have.
    void start(QProcess &vesk, const QProcessEnvironment &env, int waitForSignal)
    {
        vesk.setProcessEnvironment(env);
        vesk.setWorkingDirectory(home.path());
        vesk.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
        ASSERT_TRUE(vesk.waitForStarted(10000));
        // Signal once the process shows the hook as caught.
        ASSERT_TRUE(vesk::test::waitFor([&] { return vesk::test::catchesSignal(vesk.processId(), waitForSignal); }));
    }
    void signal(QProcess &vesk, int sig)
    {
        EXPECT_TRUE(vesk::test::signalProcess(vesk.processId(), sig));
        // Deliveries close together may merge into one: give each its own moment.
        QThread::msleep(150);
    }
    // Sends SIGTERM and waits up to 10 s, so a test can then check the exit code of a clean stop.
    void stop(QProcess &vesk)
    {
        vesk::test::signalProcess(vesk.processId(), SIGTERM);
        ASSERT_TRUE(vesk.waitForFinished(10000));
    }
    QString snapshots() const { return home.path() + "/snapshots"; }
    QImage islandShot() const { return QImage(snapshots() + "/island.png"); }

    QTemporaryDir home;
};

}  // namespace

TEST_F(DiagnosticsE2ETest, Usr2WritesTheSnapshotsAndFourUsr1OpenTheIsland)
{
    auto env = environment();
    env.insert(QStringLiteral("VESK_DEBUG_DIR"), QStringLiteral("snapshots"));  // from the working directory
    QProcess vesk;
    start(vesk, env, SIGUSR2);
    // start waited on SIGUSR2 alone; the other hooks must be caught as well by then.
    for (int sig : {SIGUSR1, SIGWINCH, SIGPWR, SIGVTALRM, SIGHUP})
        EXPECT_TRUE(vesk::test::catchesSignal(vesk.processId(), sig)) << "signal " << sig;
    QThread::msleep(1500);  // the island has faded in
    signal(vesk, SIGUSR2);
    // The three files may appear at different moments, so the wait needs all of them; on failure
    // it lists what the folder holds.
    ASSERT_TRUE(vesk::test::waitFor([&] {
        return QFile::exists(snapshots() + "/snapshot.png") && QFile::exists(snapshots() + "/island.png")
               && QFile::exists(snapshots() + "/layers.txt");
    })) << QDir(snapshots()).entryList().join(' ').toStdString();
    const QImage closed = islandShot();
    ASSERT_FALSE(closed.isNull());
    EXPECT_FALSE(QImage(snapshots() + "/snapshot.png").isNull());
    QFile layers(snapshots() + "/layers.txt");
    ASSERT_TRUE(layers.open(QIODevice::ReadOnly));
    EXPECT_FALSE(layers.readAll().isEmpty());

    for (int i = 0; i < 4; ++i)
        signal(vesk, SIGUSR1);
    QThread::msleep(1500);  // the opening spring has settled
    // Removing the first shot makes the wait below see only the file written by the next SIGUSR2.
    QFile::remove(snapshots() + "/island.png");
    signal(vesk, SIGUSR2);
    ASSERT_TRUE(vesk::test::waitFor([&] { return QFile::exists(snapshots() + "/island.png"); }));
    const QImage open = islandShot();
    ASSERT_FALSE(open.isNull());
    // The open island must be more than twice the closed one's height: closed at 40 rows needs
    // open at 81 or more.
    EXPECT_GT(drawnHeight(open), 2 * drawnHeight(closed)) << "closed " << drawnHeight(closed) << ", open "
                                                         << drawnHeight(open);
    // The signals must not have ended the process; only the SIGTERM below does, with status 0.
    EXPECT_EQ(vesk.state(), QProcess::Running);
    stop(vesk);
    EXPECT_EQ(vesk.exitCode(), 0);
}

TEST_F(DiagnosticsE2ETest, APillFilmEndsByItselfWithFramesAndItsRecord)
{
    // The media variable below names home, where this one-track list is written.
    QFile tracks(home.path() + "/tracks.json");
    ASSERT_TRUE(tracks.open(QIODevice::WriteOnly));
    tracks.write(R"([{"title":"Film Track","artist":"Vesk","duration":200}])");
    tracks.close();
    auto env = environment();
    env.insert(QStringLiteral("VESK_DEBUG_DIR"), home.path());
    env.insert(QStringLiteral("VESK_DEBUG_MEDIA"), home.path());
    env.insert(QStringLiteral("VESK_DEBUG_RECORD"), home.path() + "/film");
    env.insert(QStringLiteral("VESK_DEBUG_FILM"), QStringLiteral("pill"));
    QProcess vesk;
    start(vesk, env, SIGUSR2);
    // 2 s until the film starts, 8 s of film, then the record and the end.
    ASSERT_TRUE(vesk.waitForFinished(30000));
    EXPECT_EQ(vesk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vesk.exitCode(), 0) << vesk.readAllStandardError().toStdString();

    QFile metaFile(home.path() + "/film/meta.json");
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
    const QJsonArray times = meta["islandTimes"].toArray();
    ASSERT_GT(times.size(), 1);
    // Only the island is filmed: no lock times and, below, no lock frames.
    EXPECT_TRUE(meta["lockTimes"].toArray().isEmpty());
    const QStringList frames = QDir(home.path() + "/film/island").entryList({"*.png"}, QDir::Files, QDir::Name);
    // One PNG per recorded time; the names sort by number, starting at f00000.png.
    EXPECT_EQ(frames.size(), times.size());
    EXPECT_EQ(frames.front(), QStringLiteral("f00000.png"));
    EXPECT_FALSE(QImage(home.path() + "/film/island/" + frames.back()).isNull());
    EXPECT_TRUE(QDir(home.path() + "/film/lock").entryList(QDir::Files).isEmpty());
    EXPECT_GT(meta["scale"].toDouble(), 0);
    EXPECT_EQ(meta["windowWidth"].toDouble(), 760);
    const double span = times.last().toDouble() - times.first().toDouble();
    // Frames per second over the intervals between frames: 481 times across 8 s give 480 / 8 = 60.
    const double fps = (times.size() - 1) / span;
    std::cout << "pill film: " << times.size() << " frames in " << span << " s, " << fps << " frames a second\n";
    ::testing::Test::RecordProperty("framesPerSecond", QString::number(fps, 'f', 1).toStdString());
    // The span must be close to the 8 s of film, with a little room below and almost none above.
    EXPECT_GT(span, 7.5);
    EXPECT_LT(span, 8.05);
}

TEST_F(DiagnosticsE2ETest, WithoutTheFolderUsr2EndsTheProcess)
{
    QProcess vesk;
    start(vesk, environment(), SIGTERM);
    // Without VESK_DEBUG_DIR no SIGUSR2 hook is installed, so the signal takes its default action
    // and ends the process, which QProcess reports as a crash.
    EXPECT_FALSE(vesk::test::catchesSignal(vesk.processId(), SIGUSR2));
    ASSERT_TRUE(vesk::test::signalProcess(vesk.processId(), SIGUSR2));
    ASSERT_TRUE(vesk.waitForFinished(10000));
    EXPECT_EQ(vesk.exitStatus(), QProcess::CrashExit);
}
