/*
 * Hosts one Kit tree in a Qt widget. The tree is kept at the widget's size, painted at the device
 * pixel ratio in paintEvent, and repainted when its needsDisplay signal fires.
 */
#include "Views/Settings/PaneKit/KitWidget.h"

#include <QPainter>

namespace vesk {

KitWidget::KitWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    tree_.setSize(QSizeF(size()));
    // update() queues a repaint instead of painting at once, so several requests from the tree
    // fold into one paint.
    repaint_ = tree_.needsDisplay.connect([this] { update(); });
}

KitWidget::~KitWidget() = default;

void KitWidget::setRoot(kit::Element root)
{
    tree_.setRoot(std::move(root));
    update();
}

void KitWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    tree_.paint(painter, devicePixelRatioF());
}

void KitWidget::resizeEvent(QResizeEvent *)
{
    tree_.setSize(QSizeF(size()));
    update();
}

}  // namespace vesk
