/*
 * Checks the debugfiles helpers: png must encode an image without losing any pixel or alpha and
 * must give no bytes for a null image, replace must write a file whole after making its folders,
 * and join must treat an empty folder as the working directory.
 */
#include "Views/Diagnostics/DebugFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

TEST(DebugFiles, PngKeepsEveryPixelAndItsAlpha)
{
    // Colours, translucency and width that is no multiple of anything, so that the row filter meets
    // every kind of neighbour.
    QImage image(37, 11, QImage::Format_ARGB32_Premultiplied);
    // Alpha is 255 in every third column and (x * 40) % 256 elsewhere, e.g. 24 at x = 7, so opaque
    // and translucent pixels sit side by side in each row.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 23) % 256, (x * y) % 256, x % 3 == 0 ? 255 : (x * 40) % 256));
    const QByteArray bytes = debugfiles::png(image);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(bytes, "PNG"));
    // Both sides are compared as straight ARGB32, so the premultiplied source values are not
    // compared with the decoded ones in another form.
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(decoded.size(), expected.size());
    decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(decoded.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    // A null image has nothing to encode, so the result is an empty byte array.
    EXPECT_TRUE(debugfiles::png(QImage()).isEmpty());
}

TEST(DebugFiles, ReplaceMakesTheFoldersAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a/b/file.txt").toStdString();
    ASSERT_TRUE(debugfiles::replace(path, "first"));
    // The second write must fully replace the first content, not append to it.
    ASSERT_TRUE(debugfiles::replace(path, "second"));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");
    // Only file.txt is left in the folder, so no temporary sibling from either write stayed
    // behind.
    EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList{"file.txt"});
    // Under a plain file no folder can be made: nothing, and no error escapes.
    EXPECT_FALSE(debugfiles::replace(dir.filePath("a/b/file.txt/inner.png").toStdString(), "x"));
}

TEST(DebugFiles, JoinLeavesAnEmptyFolderAsTheWorkingDirectory)
{
    EXPECT_EQ(debugfiles::join("", "snapshot.png"), "snapshot.png");
    EXPECT_EQ(debugfiles::join("shots", "snapshot.png"), "shots/snapshot.png");
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(debugfiles::join("shots/", "snapshot.png"), "shots/snapshot.png");
}
