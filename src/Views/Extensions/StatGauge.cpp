/*
 * Draws one system reading as a ring gauge with a centre number, a title and a detail line, and
 * provides the ring painter and a small icon label used elsewhere on the stats page. body() clamps
 * the value, passes it to a Painter that calls paintCapacityRing, and scales the centre fonts by
 * labelScale so a wide reading keeps the same room to the ring.
 */
#include "Views/Extensions/StatGauge.h"

#include "Kit/Env.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vesk {

using namespace kit;

namespace {
// Side of the gauge's square frame, in points.
constexpr double ringSide = 54;
constexpr double ringWidth = 5;
}  // namespace

void paintCapacityRing(QPainter &painter, const QRectF &rect, double value, const Color &tint)
{
    // NaN and infinities draw an empty ring.
    const double fraction = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    // Taking off the whole stroke width leaves half a stroke on each side, so the pen's outer edge
    // meets the rect: in the 54-point frame the circle's path is 49 points across.
    const double side = std::min(rect.width(), rect.height()) - ringWidth;
    const QRectF circle(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tint.opacity(0.3).toQColor(), ringWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);
    // At zero only the dim track is drawn.
    if (fraction <= 0)
        return;
    // A full ring uses flat caps, since round caps would stick out past each other where the ends
    // meet.
    painter.setPen(QPen(tint.toQColor(), ringWidth, Qt::SolidLine, fraction >= 1 ? Qt::FlatCap : Qt::RoundCap));
    // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(circle, 90 * 16, -int(std::lround(fraction * 360 * 16)));
}

double StatGauge::labelScale(const QString &center)
{
    // A reading of two digits leaves the room to the ring the design has; a wider one (100) is
    // drawn smaller, by the ratio of the widths, to keep that room. Sizes count in 1/64 point.
    const Font number = Font::system(15, Weight::semibold).monospacedDigits();
    const Font percent = Font::system(10, Weight::semibold);
    const double sign = percent.advance(u"%");
    const double room = number.advance(u"00") + sign;
    const double natural = number.advance(center) + sign;
    // Example: if room is 20 and natural 25, then 15 × 0.8 × 64 = 768, floored to 768, / 64 = 12,
    // / 15 = 0.8, so the fonts become 12 and 8 points.
    if (natural <= room)
        return 1;
    return std::floor(15 * room / natural * 64) / 64 / 15;
}

Element StatGauge::body(const Env &) const
{
    const Color ringTint = tint;
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    // The tint's RGBA goes in as the painter's key and v as its only value; the lambda keeps its
    // own copy of the tint and uses 0 if the value list is empty.
    Element ring = Painter(AnyValue::of(uint32_t(ringTint.toQColor().rgba())), {v},
                           [ringTint](QPainter &painter, const QRectF &rect, const std::vector<double> &values) {
                               paintCapacityRing(painter, rect, values.empty() ? 0 : values[0], ringTint);
                           });
    // The percent sign sits on the number's baseline: bottoms aligned, lifted by the difference
    // of the two descents.
    const double size = labelScale(center);
    const Font number = Font::system(15 * size, Weight::semibold).monospacedDigits();
    const Font percent = Font::system(10 * size, Weight::semibold);
    Element label = HStack(StackOptions{Alignment::bottom(), 0}, Text(center, number, Color::white()),
                           Text(QStringLiteral("%"), percent, Color::white()).offset(0, percent.descent() - number.descent()))
                        .contentTransition(ContentTransition::numericText);
    // The ring and label fill the 54-point frame and are then drawn at 95 % of it.
    Element gauge = ZStack(StackOptions{}, ring, label).frame(ringSide, ringSide).scaleEffect(0.95);
    Element caption = VStack(StackOptions{Alignment::center(), 1},
                             Text(title, Font::system(11.5, Weight::semibold), Color::white()),
                             Text(detail, Font::system(10, Weight::medium).monospacedDigits(), Color::white(0.5))
                                 .minimumScaleFactor(0.8)
                                 .contentTransition(ContentTransition::numericText));
    // The unbounded maximum width lets each gauge take all the width its parent offers it.
    return VStack(StackOptions{Alignment::center(), 5}, gauge, caption).frame(Element::Limits{.maxWidth = infinity});
}

Element StatLabelStyle::make(const QString &icon, Element title)
{
    return HStack(StackOptions{Alignment::center(), 3}, Symbol(icon, 9.5, Weight::bold), std::move(title));
}

}  // namespace vesk
