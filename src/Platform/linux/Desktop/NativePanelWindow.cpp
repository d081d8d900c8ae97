#include "Platform/linux/Desktop/NativePanelWindow.h"

#include "Base/ZeroPages.h"

#include <QtGlobal>

namespace vesk {

void NativePanelWindow::setFrame(const QRect &frame)
{
    if (frame == frame_ || frame.isEmpty())
        return;
    frame_ = frame;
    frameChanged();
}

void NativePanelWindow::updateContent(const QImage &image, const QRegion &changed)
{
    const QSize before = content_.size();
    // Most frames change a few small areas (the bars, a title): only those are read again and
    // sent, and nothing is sent when they hold no changed pixel.
    const QRegion copied = takeChangedPixels(content_, image, changed);
    if (!copied.isEmpty())
        inked_.reset();
    const bool resized = content_.size() != before;
    contentChanged(copied, resized);
    releaseEmptyPagesLater(copied, resized);
}

void NativePanelWindow::drawContent(const std::function<QRegion(QImage &)> &draw)
{
    const QSize before = content_.size();
    const QRegion changed = draw(content_);
    if (content_.format() != QImage::Format_ARGB32_Premultiplied && !content_.isNull())
        content_ = content_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool resized = content_.size() != before;
    if (!changed.isEmpty() || resized)
        inked_.reset();
    const QRegion drawn = changed & QRegion(content_.rect());
    contentChanged(drawn, resized);
    releaseEmptyPagesLater(drawn, resized);
}

void NativePanelWindow::releaseEmptyPagesLater(const QRegion &changed, bool resized)
{
    // Most of the panel is transparent, and a transparent pixel is all zeros: once the island has
    // settled, the pictures' empty rows need no memory. Small frames (a live activity's bars)
    // leave an earlier release in place; a large change (the island opening or closing) waits
    // for the next quiet second, so that an animation never gives pages back only to take them
    // again at its next frame.
    constexpr qint64 largeChangeBytes = 64 * 1024;
    if (changed.isEmpty())
        return;
    qint64 changedBytes = 0;
    for (const QRect &r : changed)
        changedBytes += qint64(r.width()) * r.height() * 4;
    if (!resized && changedBytes < largeChangeBytes)
        return;
    releaseEmpty_ = mainQueue().after(1.0, [this] { releaseEmptyPages(); });
}

void NativePanelWindow::releaseEmptyPages()
{
    if (!content_.isNull())
        releaseZeroPages(const_cast<uchar *>(content_.constBits()), size_t(content_.sizeInBytes()));
}

QRect NativePanelWindow::inked() const
{
    // Looked for only when an opacity changes with new content since: a fade over a resting
    // island looks once, a frame that changes no opacity never.
    if (!inked_)
        inked_ = inkedBounds(content_);
    return *inked_;
}

void NativePanelWindow::setOpacity(double opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    opacityChanged();
}

void NativePanelWindow::setShapeRegion(const QRegion &region)
{
    if (region == shape_)
        return;
    shape_ = region;
    inputChanged();
}

void NativePanelWindow::setIgnoresPointer(bool ignores)
{
    if (ignores == ignoresPointer_)
        return;
    ignoresPointer_ = ignores;
    inputChanged();
}

void NativePanelWindow::setCursor(Qt::CursorShape shape)
{
    if (shape == cursorShape_)
        return;
    cursorShape_ = shape;
    cursorChanged();
}

}  // namespace vesk
