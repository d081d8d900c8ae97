/*
 * Turns a Kit tree window into images. `screenImage` grabs a screen area, or uses the grabber that
 * tests installed. `image` renders the tree and, when asked, draws it over that grab. `write`
 * encodes the result as PNG and stores it with mode 0644 and no sync to disk.
 */
#include "Views/Diagnostics/WindowSnapshot.h"

#include "Kit/Tree.h"
#include "Platform/AtomicFile.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace vesk {

namespace {
// One grabber is shared by every call in the process; while it is empty, the real screen is
// grabbed.
WindowSnapshot::Grabber installedGrabber;
}

void WindowSnapshot::setGrabber(Grabber grabber)
{
    installedGrabber = std::move(grabber);
}

QImage WindowSnapshot::screenImage(const QRect &frame, double scale)
{
    if (installedGrabber)
        return installedGrabber(frame, scale);
    // Without a GUI application there is no screen to grab.
    if (!qGuiApp)
        return {};
    // The screen is picked by the frame's center, and the grab uses that screen's coordinates.
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        return {};
    // Window 0 is the whole screen; its coordinates start at the screen's own corner.
    const QRect local = frame.translated(-screen->geometry().topLeft());
    const QPixmap grab = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    if (grab.isNull())
        return {};
    // The grab is resized to the frame at `scale`, rounding up: 101 points at 1.5 gives 152
    // pixels.
    return grab.toImage().scaled(static_cast<int>(std::ceil(frame.width() * scale)),
                                 static_cast<int>(std::ceil(frame.height() * scale)), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
}

QImage WindowSnapshot::image(const Window &window, bool withBackground)
{
    if (!window.isVisible || !window.tree || !window.tree->root())
        return {};
    QImage island = window.tree->render(window.scale);
    if (!withBackground)
        return island;
    QImage composed = screenImage(window.frame, window.scale);
    if (composed.isNull())
        return {};
    // The background is resized to exactly the rendered island size, so the island drawn at 0,0
    // lines up pixel for pixel.
    composed = composed.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   .scaled(island.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&composed);
    painter.drawImage(0, 0, island);
    painter.end();
    return composed;
}

void WindowSnapshot::write(const Window &window, const std::string &path, bool withBackground)
{
    const QImage picture = image(window, withBackground);
    if (picture.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // On an encoding failure nothing is written, and no file is replaced.
    if (!picture.save(&buffer, "PNG"))
        return;
    replaceFileAtomically(path, std::string_view(png.constData(), static_cast<size_t>(png.size())), 0644, Sync::never);
}

}  // namespace vesk
