#include "dashed_rrect_painter.h"

#include <QPainter>
#include <QPen>

namespace kestrelink {

DashedRRectPainter::DashedRRectPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DashedRRectPainter::setColor(const QColor &color)
{
    if (_color == color) {
        return;
    }
    _color = color;
    Q_EMIT colorChanged();
    update();
}

void DashedRRectPainter::paint(QPainter *painter)
{
    QColor stroke = _color;
    stroke.setAlphaF(static_cast<float>(stroke.alphaF() * kOpacity));
    QPen pen(stroke, kStrokeWidth);
    // A pen's dash pattern counts in pen widths.
    pen.setDashPattern({kDash / kStrokeWidth, kGap / kStrokeWidth});
    pen.setCapStyle(Qt::FlatCap);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The stroke stays inside the item: its centre line runs half a width in.
    const qreal inset = kStrokeWidth / 2;
    painter->drawRoundedRect(QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset), kRadius,
                             kRadius);
}

} // namespace kestrelink
