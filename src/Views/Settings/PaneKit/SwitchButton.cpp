/*
 * Draws a Qt check box as a settings switch, with an optional label on the left and a capsule
 * track with a knob on the right. The size hints reserve room for the label, the gap, the track
 * and its focus margin, and trackRect anchors the track to the right edge, centred vertically.
 * paintEvent reads the checked, enabled and focus state fresh on every paint, and hitButton makes
 * the whole widget clickable. No state is kept beyond what QCheckBox holds.
 */
#include "Views/Settings/PaneKit/SwitchButton.h"

#include "Views/Settings/PaneKit/PaneStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

namespace {

constexpr double offTrackAlpha = 0.16;   // of the text colour
constexpr double disabledOpacity = 0.45;
constexpr double knobEdgeAlpha = 0.12;
constexpr double focusRingAlpha = 0.55;

// Multiplies the colour's existing alpha instead of replacing it, so a colour that is already half
// transparent, given 0.16, ends at 0.08.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

}  // namespace

SwitchButton::SwitchButton(const QString &label, QWidget *parent) : QCheckBox(label, parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The gap is counted only when there is text, so a switch without a label is just the track
    // and its margin.
    const int label = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + labelGap;
    // For example, with no label this gives a width of 36 + 1 = 37 and a height of max(font
    // height, 20 + 2 = 22).
    return {label + trackWidth + focusMargin, std::max(metrics.height(), trackHeight + 2 * focusMargin)};
}

QSize SwitchButton::minimumSizeHint() const
{
    // A label too long for the row is cut with an ellipsis; the switch itself always fits.
    return {trackWidth + focusMargin, sizeHint().height()};
}

QRect SwitchButton::trackRect() const
{
    // For a 200×24 widget this gives x = 200 − 1 − 36 = 163 and y = (24 − 20) / 2 = 2.
    return {width() - focusMargin - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight};
}

bool SwitchButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);  // the label is part of the switch, as a check box's is
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRect track = trackRect();

    if (!text().isEmpty()) {
        // The label box ends one gap before the track; the max keeps its width at zero or more
        // when the widget is narrower than the track.
        const QRect label(0, 0, std::max(0, track.left() - labelGap), height());
        painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
    }

    // The opacity dims only the track and knob. The label was drawn before this, with the Disabled
    // palette group instead.
    painter.setOpacity(enabled ? 1 : disabledOpacity);
    // The half-pixel inset keeps the antialiased edge inside the track, and a radius of half the
    // height turns the rectangle into a full capsule.
    const QRectF capsule = QRectF(track).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? pane_style::accent() : withAlpha(pane_style::primary(), offTrackAlpha));
    painter.drawRoundedRect(capsule, radius, radius);

    const double knob = trackHeight - 2 * knobInset;
    // The +1 is there because QRect::right() is left + width − 1. With the track at 163 (right
    // 198) and knob = 20 − 4 = 16, checked gives 198 + 1 − 2 − 16 = 181 and unchecked gives 165.
    const double knobX = isChecked() ? track.right() + 1 - knobInset - knob : track.left() + knobInset;
    const QRectF knobRect(knobX, track.top() + knobInset, knob, knob);
    painter.setPen(QPen(withAlpha(Qt::black, knobEdgeAlpha), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);

    if (hasFocus()) {
        // Resets the opacity so the ring is not faded by the disabled opacity set above.
        painter.setOpacity(1);
        painter.setPen(QPen(withAlpha(pane_style::accent(), focusRingAlpha), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Grows the capsule by half the 1.5 pen width. The stroke's outer edge then reaches 0.5 −
        // 0.75 − 0.75 = 1 pixel beyond the track, exactly the focus margin.
        const QRectF ring = capsule.adjusted(-0.75, -0.75, 0.75, 0.75);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

}  // namespace vesk
