/*
 * Draws a circular track, a progress arc over it and a two-tone knob at the arc's end. Each setter
 * ignores a value equal to the stored one; otherwise it stores it, signals and calls update(),
 * which schedules a later paint(). Painting takes its geometry from radiusFor and arcEnd, so arc
 * and knob share one radius.
 */
#include "progress_ring_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrelink {

ProgressRingPainter::ProgressRingPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ProgressRingPainter::setProgress(double progress)
{
    // The finite check comes first because clamp would let NaN through; NaN and infinity both
    // become 0.
    progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // qFuzzyCompare compares relatively and breaks down near 0, hence the 1.0 added to both sides:
    // a step from 0 to 1e-13 counts as no change.
    if (qFuzzyCompare(1.0 + _progress, 1.0 + progress)) {
        return;
    }
    _progress = progress;
    Q_EMIT progressChanged();
    update();
}

void ProgressRingPainter::setTrackColor(const QColor &color)
{
    if (_trackColor == color) {
        return;
    }
    _trackColor = color;
    Q_EMIT colorsChanged();
    update();
}

void ProgressRingPainter::setArcColor(const QColor &color)
{
    if (_arcColor == color) {
        return;
    }
    _arcColor = color;
    Q_EMIT colorsChanged();
    update();
}

qreal ProgressRingPainter::radiusFor(QSizeF size)
{
    // Half the stroke lies outside the circle's line: a 200 x 100 item gives (100 - 12) / 2 = 44.
    // Items smaller than the stroke get 0, not a negative radius.
    return std::max<qreal>(0.0, (std::min(size.width(), size.height()) - kStrokeWidth) / 2);
}

QPointF ProgressRingPainter::arcEnd(double progress, qreal radius)
{
    const double angle = std::clamp(progress, 0.0, 1.0) * 2 * std::numbers::pi;
    // Progress 0 gives (0, -radius), the top; 0.25 gives (radius, 0), 3 o'clock.
    return {radius * std::sin(angle), -radius * std::cos(angle)};
}

void ProgressRingPainter::paint(QPainter *painter)
{
    const QPointF centre(width() / 2, height() / 2);
    const qreal radius = radiusFor(size());
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);

    QPen track(_trackColor, kStrokeWidth);
    painter->setPen(track);
    painter->drawEllipse(circle);

    if (_progress > 0.0) {
        QPen arc(_arcColor, kStrokeWidth, Qt::SolidLine, Qt::RoundCap);
        painter->setPen(arc);
        // Angles in sixteenths of a degree, counter-clockwise from 3 o'clock: start at 12 and run
        // clockwise.
        const int span = -static_cast<int>(std::lround(_progress * 360.0 * 16.0));
        // A quarter gives -1440 and a full ring -5760, which is drawn as a closed circle without
        // end caps.
        if (span <= -360 * 16) {
            painter->drawEllipse(circle);
        } else {
            painter->drawArc(circle, 90 * 16, span);
        }
    }

    // Drawn last, so that the knob covers the arc's end; at progress 0 it sits at the top of the
    // bare track.
    const QPointF knob = centre + arcEnd(_progress, radius);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawEllipse(knob, kKnobRadius, kKnobRadius);
    painter->setBrush(_arcColor);
    painter->drawEllipse(knob, kKnobDotRadius, kKnobDotRadius);
}

} // namespace kestrelink
