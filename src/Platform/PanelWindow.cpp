/*
 * Holds the pixel helpers that panel windows share, and the factory that picks a panel window.
 * takeChangedPixels keeps a window's shown copy in step with new content by comparing rows.
 * applyOpacity writes a faded copy of the content into that shown image. inkedBounds finds where
 * an image is not clear, which is all an opacity changes. plainTooltipText flattens tooltip text.
 * makePanelWindow tries a Wayland layer surface, then an X11 window, then one that draws nothing.
 */
#include "Platform/PanelWindow.h"

#include "Platform/DisplayServer.h"
#include "Platform/sim/SimPanelWindow.h"
#include "Platform/linux/Wayland/WaylandConnection.h"
#include "Platform/linux/Wayland/WaylandPanelWindow.h"

// Qt before Xlib: Xlib's macros (Bool, Status, None) break Qt headers read after them.
#include "Platform/linux/X11/X11PanelWindow.h"
#include "Platform/linux/X11/X11EventConnection.h"

#include <cstring>

namespace vesk {

QRegion takeChangedPixels(QImage &shown, const QImage &image, const QRegion &changed)
{
    // Converting first makes the four-bytes-per-pixel scanline arithmetic below valid for any
    // input format.
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A change of size or format replaces everything, as when shown is still null; a null image
    // then reports nothing changed.
    if (shown.size() != source.size() || shown.format() != source.format()) {
        shown = source.copy();
        return source.isNull() ? QRegion() : QRegion(source.rect());
    }
    QRegion copied;
    // Only the part of changed inside the image is walked, so offsets never run past a scanline.
    for (const QRect &r : changed & QRegion(source.rect())) {
        const size_t offset = size_t(r.x()) * 4, bytes = size_t(r.width()) * 4;
        const auto same = [&](int y) {
            return std::memcmp(shown.constScanLine(y) + offset, source.constScanLine(y) + offset, bytes) == 0;
        };
        // Rows are trimmed from both ends only: in rows 10 to 20 where just 14 and 16 differ, rows
        // 14 to 16 are copied, row 15 too.
        int first = r.top(), last = r.bottom();
        while (first <= last && same(first))
            ++first;
        while (last > first && same(last))
            --last;
        // Every row matched, so nothing is copied and the rectangle stays out of the result.
        if (first > last)
            continue;
        for (int y = first; y <= last; ++y)
            std::memcpy(shown.scanLine(y) + offset, source.constScanLine(y) + offset, bytes);
        copied += QRect(r.x(), first, r.width(), last - first + 1);
    }
    return copied;
}

void applyOpacity(QImage &shown, const QImage &content, const QRect &area, double opacity)
{
    const QRect r = area & content.rect() & shown.rect();
    if (opacity >= 1) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(shown.scanLine(y) + size_t(r.x()) * 4, content.constScanLine(y) + size_t(r.x()) * 4,
                        size_t(r.width()) * 4);
        return;
    }
    // Premultiplied: every channel scales alike.
    const quint32 factor = quint32(qBound(0.0, opacity, 1.0) * 256.0);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(content.constScanLine(y));
        auto *to = reinterpret_cast<quint32 *>(shown.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const quint32 p = from[x];
            // Red and blue lie 16 bits apart, so one multiply scales both; the shift and mask keep
            // the top byte of each 16-bit product.
            const quint32 rb = (((p & 0x00ff00ffu) * factor) >> 8) & 0x00ff00ffu;
            // Alpha and green are shifted down first, so after the multiply the top byte of each
            // product already sits at its own place and only the mask is needed.
            const quint32 ag = ((((p >> 8) & 0x00ff00ffu) * factor)) & 0xff00ff00u;
            to[x] = ag | rb;
        }
    }
}

namespace {

// Whether any of the `count` pixels from `row` is not clear (premultiplied: a clear pixel is zero).
bool anyInk(const quint32 *row, int count)
{
    quint32 any = 0;
    for (int x = 0; x < count; ++x)
        any |= row[x];
    return any != 0;
}

}  // namespace

QRect inkedBounds(const QImage &image)
{
    // Pixels are read as one quint32 each, so an image of any other depth counts as all clear.
    if (image.isNull() || image.depth() != 32)
        return {};
    const int width = image.width();
    const auto row = [&](int y) { return reinterpret_cast<const quint32 *>(image.constScanLine(y)); };
    int top = 0, bottom = image.height() - 1;
    // Top and bottom are found by checking whole rows; an all-clear image ends with top past
    // bottom.
    while (top <= bottom && !anyInk(row(top), width))
        ++top;
    if (top > bottom)
        return {};
    while (bottom > top && !anyInk(row(bottom), width))
        --bottom;
    // Each row between only needs looking at outside the columns already known to hold ink.
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const quint32 *pixels = row(y);
        for (int x = 0; x < left; ++x)
            if (pixels[x]) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (pixels[x]) {
                right = x;
                break;
            }
    }
    // Ink only at (3,5) and (7,9) gives left 3, right 7, top 5 and bottom 9: a 5 by 5 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QString plainTooltipText(const QString &text)
{
    QString line = text;
    // Each such character becomes one space, so "a\r\nb" reads "a  b" with two spaces; trimmed()
    // only clears the ends.
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return line.trimmed();
}

std::unique_ptr<PanelWindow> makePanelWindow()
{
#ifdef VESK_WAYLAND
    // Qt on Wayland: the panels are layer surfaces of the same compositor.
    if (displayServer() == DisplayServer::wayland)
        if (auto *connection = WaylandConnection::shared())
            return std::make_unique<WaylandPanelWindow>(*connection);
#endif
    // Reached on Wayland too when there is no layer-shell connection, and in builds without
    // VESK_WAYLAND.
    if (auto *connection = X11EventConnection::shared())
        return std::make_unique<X11PanelWindow>(*connection);
    return std::make_unique<SimPanelWindow>();
}

}  // namespace vesk
