/*
 * Checks three things: that image formats are recognised from their leading bytes, that naming a
 * format on a QImageReader keeps Qt from mapping unrelated image plugins, and that a reader given
 * a wrong or text-only name still returns the image. Test images come either from Qt's own writers
 * through encoded() or from bytes embedded beforehand. The plugin test compares this process's
 * memory map before and after reading, so it judges only what its own reads added.
 */
#include "Platform/ImageFormat.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Draws an 8×6 red image and encodes it in memory with Qt's writer for the named format, which is
// why every read below expects 8×6.
QByteArray encoded(const char *format)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Small images made beforehand: Qt's writers would load every image plugin themselves.
const QByteArray redPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAGAQMAAADEy024AAAAA1BMVEX/AAAZ4gk3AAAAC0lEQVQI12NgQAAAAAwAAeQ06mYAAAAASUVORK5CYII=");
const QByteArray redJpeg = QByteArray::fromBase64(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8Q"
    "EBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAARCAAGAAgDAREAAhEB"
    "AxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAVAQEBAAAAAAAAAAAAAAAAAAAHCf/EABQRAQAAAAAAAAAAAAAA"
    "AAAAAAD/2gAMAwEAAhEDEQA/ADoDFU3/2Q==");

// The libraries this process has mapped.
QByteArray loadedLibraries()
{
    // Each mapped shared library appears in this Linux file by path, so a substring search on a
    // plugin's file name tells whether it is loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    return maps.readAll();
}

}  // namespace

TEST(ImageFormatTest, TheFormatsOfArtworkAndIconsAreToldFromTheirFirstBytes)
{
    // These four are checked unconditionally, while WebP is checked only when its optional plugin
    // is present.
    for (const char *format : {"png", "jpeg", "bmp", "xpm"})
        EXPECT_EQ(imageFormatOf(encoded(format)), QByteArray(format)) << format;
    if (QImageReader::supportedImageFormats().contains("webp")) {
        EXPECT_EQ(imageFormatOf(encoded("webp")), QByteArray("webp"));
    }
    // Only the magic bytes are given, so recognition must not depend on the rest of a decodable
    // file.
    EXPECT_EQ(imageFormatOf("GIF89a\x01\x00"), QByteArray("gif"));
    // The RIFF container is shared with audio, so the leading "RIFF" alone must not be taken as
    // WebP.
    EXPECT_EQ(imageFormatOf("RIFF\x10\x00\x00\x00WAVEfmt "), QByteArray()) << "a RIFF that is no WebP";
    EXPECT_EQ(imageFormatOf({}), QByteArray());
    EXPECT_EQ(imageFormatOf("<svg xmlns"), QByteArray()) << "text is told by the file's suffix only";
}

// Under ctest each test has a process of its own; run together with others, a plugin may already
// be loaded, so only what this test's reads add counts.
TEST(ImageFormatTest, ReadingANamedFormatLoadsNoOtherImagePlugin)
{
    // Taken before any read, so that plugins loaded by earlier tests in the same process are not
    // blamed on this one.
    const QByteArray before = loadedLibraries();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("icon.png")));
    file.open(QIODevice::WriteOnly);
    file.write(redPng);
    file.close();

    QImageReader fromFile(file.fileName());
    // The name is given explicitly, as a caller would derive it from the file's suffix.
    nameImageFormat(fromFile, "png");
    EXPECT_EQ(fromFile.read().size(), QSize(8, 6));

    QByteArray jpeg = redJpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader fromBytes(&buffer);
    // No name is passed here, so the format must come from the buffer's bytes, as the following
    // check on format() confirms.
    nameImageFormat(fromBytes);
    EXPECT_EQ(fromBytes.format(), QByteArray("jpeg"));
    EXPECT_EQ(fromBytes.read().size(), QSize(8, 6));

    const QByteArray maps = loadedLibraries();
    // None of these plugins handles PNG or JPEG, so any of them newly appearing means a read
    // probed formats it did not need.
    for (const char *plugin : {"libqtiff", "libqmng", "libqico", "libqtga", "libqwbmp", "libqicns"})
        EXPECT_FALSE(maps.contains(plugin) && !before.contains(plugin)) << plugin << " was loaded";
}

TEST(ImageFormatTest, UnknownBytesAreStillDetected)
{
    QByteArray bytes = encoded("png");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // "dat" is a name no plugin claims, so the reader must fall back to recognising the PNG bytes
    // themselves.
    nameImageFormat(reader, "dat");
    EXPECT_EQ(reader.read().size(), QSize(8, 6));

    QTemporaryDir dir;
    QFile svg(dir.filePath(QStringLiteral("icon.svg")));
    svg.open(QIODevice::WriteOnly);
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"4\"><rect width=\"10\" height=\"4\"/></svg>");
    svg.close();
    QImageReader icon(svg.fileName());
    // SVG is text with no magic bytes, so the suffix-given name is all that selects it; the size
    // comes from the width and height attributes.
    nameImageFormat(icon, "svg");
    EXPECT_EQ(icon.read().size(), QSize(10, 4));
}
