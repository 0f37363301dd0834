#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The send progress ring: a full circle (the track) and over it the arc of the progress from 12
// o'clock clockwise, both with rounded ends, and a knob where the arc ends. Painted at the window's
// device pixel ratio, so it stays sharp at any scale.
class ProgressRingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor NOTIFY colorsChanged)

public:
    static constexpr qreal kStrokeWidth = 12.0;
    static constexpr qreal kKnobRadius = 7.0;
    static constexpr qreal kKnobDotRadius = 4.5;

    explicit ProgressRingPainter(QQuickItem *parent = nullptr);

    double progress() const { return _progress; }
    void setProgress(double progress);
    QColor trackColor() const { return _trackColor; }
    void setTrackColor(const QColor &color);
    QColor arcColor() const { return _arcColor; }
    void setArcColor(const QColor &color);

    // The ring's radius in an item of this size: the stroke fits inside the shorter side.
    static qreal radiusFor(QSizeF size);
    // Where the arc of this progress ends, relative to the centre (y grows downwards).
    static QPointF arcEnd(double progress, qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void progressChanged();
    void colorsChanged();

private:
    double _progress = 0.0;
    QColor _trackColor;
    QColor _arcColor;
};

} // namespace kestrelink
