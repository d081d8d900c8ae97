#include "Platform/linux/Desktop/NativePanelWindow.h"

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
    contentChanged(copied, content_.size() != before);
}

void NativePanelWindow::drawContent(const std::function<QRegion(QImage &)> &draw)
{
    const QSize before = content_.size();
    const QRegion changed = draw(content_);
    if (content_.format() != QImage::Format_ARGB32_Premultiplied && !content_.isNull())
        content_ = content_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!changed.isEmpty() || content_.size() != before)
        inked_.reset();
    contentChanged(changed & QRegion(content_.rect()), content_.size() != before);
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
