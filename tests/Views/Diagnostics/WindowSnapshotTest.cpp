/*
 * Tests WindowSnapshot::write, which turns a Window into a PNG at the window's scale. The Window
 * holds a tree, a visibility flag, a screen frame and a scale. With the background flag set, the
 * screen image from a grabber set by setGrabber shows through around the window. No file is
 * written when the window is hidden, when the grabber returns a null image, or when the path
 * cannot be written. An existing symlink at the path is replaced.
 */
#include "Views/Diagnostics/WindowSnapshot.h"

#include "Kit/Kit.h"
#include "Base/VirtualTime.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kit;
using namespace vesk;

namespace {

class WindowSnapshotTest : public ::testing::Test {
protected:
    WindowSnapshotTest()
    {
        // A white square in the middle of a transparent 40 x 20 window.
        tree.setRoot(Fill(Color::white()).frame(10, 10));
    }
    // Clears the stub grabber so later tests start without it.
    ~WindowSnapshotTest() override { WindowSnapshot::setGrabber({}); }
    std::string path() const { return dir.filePath(QStringLiteral("shot.png")).toStdString(); }
    QImage written() const { return QImage(QString::fromStdString(path())); }

    VirtualTime time;
    QTemporaryDir dir;
    Tree tree{QSizeF(40, 20)};
    // The 40 x 20 frame at a scale of 2 gives the 80 x 40 images checked below.
    WindowSnapshot::Window window{&tree, true, QRect(100, 0, 40, 20), 2};
};

}  // namespace

TEST_F(WindowSnapshotTest, WithoutBackgroundOnlyTheWindowsPixels)
{
    WindowSnapshot::write(window, path(), false);
    const QImage image = written();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(80, 40));
    // The 10 x 10 square covers pixels 30 to 50 across and 10 to 30 down, so the image's centre is
    // white.
    EXPECT_EQ(image.pixelColor(40, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}

TEST_F(WindowSnapshotTest, WithBackgroundTheScreenBeneathShowsAround)
{
    QRect asked;
    // Records the frame it is asked for and returns a blue screen of frame size times scale, here
    // 80 x 40.
    WindowSnapshot::setGrabber([&](const QRect &frame, double scale) {
        asked = frame;
        QImage screen(int(frame.width() * scale), int(frame.height() * scale), QImage::Format_RGB32);
        screen.fill(QColor(Qt::blue));
        return screen;
    });
    WindowSnapshot::write(window, path(), true);
    const QImage image = written();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(asked, window.frame);
    EXPECT_EQ(image.pixelColor(40, 20), QColor(Qt::white));
    // Where the window is transparent, the grabbed screen shows through.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::blue));
}

TEST_F(WindowSnapshotTest, NothingIsWrittenWhenNothingCanBeShown)
{
    window.isVisible = false;
    WindowSnapshot::write(window, path(), false);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));

    window.isVisible = true;
    // A grabber that returns a null image means no background, so no file is written.
    WindowSnapshot::setGrabber([](const QRect &, double) { return QImage(); });
    WindowSnapshot::write(window, path(), true);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));

    // An unwritable place is not an error either.
    WindowSnapshot::write(window, "/proc/no/such/place.png", false);
}

TEST_F(WindowSnapshotTest, ALinkAtTheNameIsReplacedNotWrittenThrough)
{
    const QString target = dir.filePath(QStringLiteral("precious.png"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The snapshot's path becomes a symlink to a file that must keep its contents.
    ASSERT_TRUE(QFile::link(target, QString::fromStdString(path())));
    WindowSnapshot::write(window, path(), false);
    EXPECT_FALSE(QFileInfo(QString::fromStdString(path())).isSymLink());
    EXPECT_EQ(written().size(), QSize(80, 40));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}
