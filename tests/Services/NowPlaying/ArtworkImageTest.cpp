/*
 * Tests artwork::image and artwork::accent. artwork::image decodes bytes into an image scaled down
 * so its longer side is 192 pixels, and refuses bytes that are no image or whose header announces
 * too many pixels. artwork::accent derives a brightened, saturated colour from an image's average,
 * treating transparency as black. encode and filled make solid images in a chosen format. blackPng
 * builds a valid PNG by hand with zlib, so a tiny file can announce huge dimensions.
 */
#include "Services/NowPlaying/ArtworkImage.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace vesk;

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// A whole PNG of `width` x `height` RGB pixels, all black, deflated row by row: a few kilobytes
// for millions of pixels, as a decompression bomb is.
QByteArray blackPng(quint32 width, quint32 height)
{
    // Builds one PNG chunk: the data length big-endian, the four-byte type, the data, then a
    // CRC-32 over type and data, also big-endian.
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray out;
        const quint32 length = quint32(data.size());
        for (int shift : {24, 16, 8, 0})
            out += char((length >> shift) & 0xFF);
        const QByteArray body = QByteArray(type, 4) + data;
        out += body;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        for (int shift : {24, 16, 8, 0})
            out += char((crc >> shift) & 0xFF);
        return out;
    };
    QByteArray header;
    // Writes width and then height as big-endian 32-bit values, as the IHDR chunk expects.
    for (quint32 v : {width, height})
        for (int shift : {24, 16, 8, 0})
            header += char((v >> shift) & 0xFF);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    z_stream z{};
    deflateInit(&z, 9);
    // Every row is the same zeros: a filter byte, then 3 bytes per RGB pixel, all black. This is
    // why it deflates to almost nothing.
    const QByteArray row(qsizetype(width) * 3 + 1, '\0');  // filter byte, then the pixels
    QByteArray compressed;
    char out[1 << 16];
    for (quint32 y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = uInt(row.size());
        // Only the last row finishes the stream.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        // Repeats while deflate filled the whole 64 KiB buffer, since a full buffer may mean more
        // output is pending.
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", {});
}

std::string hex(const QColor &colour) { return colour.name(QColor::HexRgb).toUpper().toStdString(); }

}  // namespace

TEST(ArtworkImageTest, LargeArtworkIsReducedNeverEnlarged)
{
    // 1000x500 scales to 192x96, keeping the 2:1 ratio. 300x600 gives 96x192. 50x40 is already
    // small and is not enlarged.
    auto wide = artwork::image(encode(filled(1000, 500, Qt::green), "PNG"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), QSize(192, 96));
    auto jpeg = artwork::image(encode(filled(300, 600, Qt::blue, QImage::Format_RGB32), "JPEG"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), QSize(96, 192));
    auto small = artwork::image(encode(filled(50, 40, Qt::red), "PNG"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(50, 40));
}

TEST(ArtworkImageTest, BytesThatAreNoImageGiveNone)
{
    EXPECT_FALSE(artwork::image(QByteArray()));
    EXPECT_FALSE(artwork::image(QByteArray("definitely not an image")));
    QByteArray truncated = encode(filled(64, 64, Qt::red), "PNG");
    // Twenty bytes keep little more than the PNG signature and part of the header, so there are no
    // pixels to decode.
    truncated.truncate(20);
    EXPECT_FALSE(artwork::image(truncated));
}

TEST(ArtworkImageTest, WebPDecodesWhenThePluginIsThere)
{
    // Skipped when Qt has no WebP writer; the 400x400 image then scales to 192x192.
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        GTEST_SKIP() << "no WebP plugin";
    auto webp = artwork::image(encode(filled(400, 400, Qt::red, QImage::Format_RGB32), "WEBP"));
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->size(), QSize(192, 192));
}

TEST(ArtworkImageTest, AccentRaisesSaturationAndBrightness)
{
    // Black and pure red are both lifted: black to a light grey, red to "#FF3333".
    EXPECT_EQ(hex(artwork::accent(filled(10, 10, Qt::black))), "#D9D9D9");
    EXPECT_EQ(hex(artwork::accent(filled(10, 10, Qt::red))), "#FF3333");
    // Transparent pixels count as black: half transparent red averages to a darker red.
    QImage half = filled(10, 10, Qt::red);
    // Clears the top 5 of 10 rows. The average is half red over black, which is then raised to a
    // value near 0.85 with hue kept at 0.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            half.setPixelColor(x, y, Qt::transparent);
    const QColor mixed = artwork::accent(half);
    EXPECT_EQ(mixed.hue(), 0);
    EXPECT_NEAR(mixed.valueF(), 0.85, 0.01);
    // A grey stays grey.
    EXPECT_EQ(artwork::accent(filled(4, 4, QColor(128, 128, 128))).saturation(), 0);
    // A null image has no pixels to average, and the result is white.
    EXPECT_EQ(artwork::accent(QImage()), QColor(Qt::white));
}

TEST(ArtworkImageTest, EveryPixelFormatGivesTheSameAccent)
{
    QImage straight(3, 2, QImage::Format_ARGB32);
    // Six pixels with alphas from 0 to 255, so premultiplied and straight storage differ in raw
    // bytes but must give the same accent.
    const QRgb pixels[] = {qRgba(200, 40, 10, 255), qRgba(10, 200, 90, 128), qRgba(0, 0, 255, 0),
                           qRgba(90, 90, 90, 255), qRgba(255, 255, 0, 60), qRgba(30, 60, 200, 200)};
    for (int i = 0; i < 6; ++i)
        straight.setPixel(i % 3, i / 3, pixels[i]);
    const std::string expected = hex(artwork::accent(straight));
    EXPECT_EQ(hex(artwork::accent(straight.convertToFormat(QImage::Format_ARGB32_Premultiplied))), expected);
    EXPECT_EQ(hex(artwork::accent(straight.convertToFormat(QImage::Format_RGBA8888))), expected);
    // Opaque formats: the same as the image drawn over black.
    QImage opaque(3, 2, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    // Drawing the straight image over black gives the opaque equivalent to compare across RGB32
    // and RGB888.
    QPainter(&opaque).drawImage(0, 0, straight);
    EXPECT_EQ(hex(artwork::accent(opaque)), hex(artwork::accent(opaque.convertToFormat(QImage::Format_RGB888))));
}

TEST(ArtworkImageTest, AHeaderAnnouncingTensOfMegapixelsIsRefusedBeforeDecoding)
{
    // Just over the limit: refused, though the bytes are a valid picture of a few kilobytes that
    // a scaled read would inflate row by row.
    const QByteArray bomb = blackPng(6500, 6200);
    ASSERT_LT(bomb.size(), 1 << 20);
    EXPECT_GT(qint64(6500) * 6200, artwork::maxSourcePixels);
    EXPECT_FALSE(artwork::image(bomb));
    // Well under it, the same kind of picture is read.
    const auto fine = artwork::image(blackPng(2000, 1500));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->size(), QSize(192, 144));
}
