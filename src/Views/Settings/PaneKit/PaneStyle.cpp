/*
 * Derives the colours, fonts and pixmaps that settings panes use from the application's palette
 * and font. The colours are the window-text colour at fixed alphas, plus the highlight colour. The
 * fonts scale the application font by a per-style ratio against a 13-point body. render lays a Kit
 * element out in a tree of a given size and rasterises it at a device pixel ratio; symbolPixmap
 * and PaneIcon both draw through it.
 */
#include "Views/Settings/PaneKit/PaneStyle.h"

#include "Kit/Kit.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>

namespace vesk::pane_style {

namespace {
QColor textAt(double alpha)
{
    // The palette is read on each call, so a later call follows a palette change.
    QColor c = QGuiApplication::palette().color(QPalette::WindowText);
    c.setAlphaF(float(alpha));
    return c;
}

double ratio(TextStyle style)
{
    switch (style) {
    case TextStyle::callout: return 12.0 / 13.0;
    case TextStyle::caption: return 10.0 / 13.0;
    case TextStyle::title3: return 15.0 / 13.0;
    case TextStyle::largeTitle: return 26.0 / 13.0;
    case TextStyle::body: break;
    }
    // Body, and any style without a case, keeps the application size; for example, caption on a
    // 13-point font gives 10 points.
    return 1;
}

QPixmap render(kit::Element element, QSizeF size, double devicePixelRatio)
{
    kit::Tree tree(size);
    tree.setRoot(std::move(element));
    tree.update();
    QPixmap pixmap = QPixmap::fromImage(tree.render(devicePixelRatio));
    // With the ratio set, Qt lays the pixmap out at its size in logical points rather than in
    // device pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
}  // namespace

QColor primary() { return textAt(1); }
QColor secondary() { return textAt(0.55); }
QColor quaternary() { return textAt(0.10); }
QColor accent() { return QGuiApplication::palette().color(QPalette::Highlight); }

QFont font(TextStyle style, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead,
    // rounded and kept at least 1; a 13-pixel font in caption style becomes 10 pixels.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * ratio(style));
    else
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * ratio(style)))));
    f.setWeight(weight);
    return f;
}

kit::Font kitFont(TextStyle style, kit::Weight weight)
{
    // QFontInfo gives the resolved pixel size whether the font was set in points or pixels; 13 is
    // used if that size is zero.
    const double pixels = QFontInfo(QGuiApplication::font()).pixelSize();
    return kit::Font::system((pixels > 0 ? pixels : 13) * ratio(style), weight);
}

QPixmap symbolPixmap(const QString &name, double size, const QColor &color, double devicePixelRatio, kit::Weight weight)
{
    return render(kit::Symbol(name, size, weight, kitColor(color)), QSizeF(size, size), devicePixelRatio);
}

}  // namespace vesk::pane_style

namespace vesk {

kit::Element PaneIcon::body(const kit::Env &) const
{
    using namespace kit;
    return Symbol(SettingsView::symbol(pane), size * 0.55, Weight::semibold, Color::white())
        .frame(size, size)
        .background(Fill(RoundedRectangle(size * 0.24, CornerStyle::continuous), SettingsView::tint(pane)));
}

QPixmap PaneIcon::pixmap(double devicePixelRatio) const
{
    // kit::view wraps this struct's body, so the icon renders in a square of `size` points.
    return pane_style::render(kit::view(*this), QSizeF(size, size), devicePixelRatio);
}

}  // namespace vesk
