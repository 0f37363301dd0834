#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The drop zone's frame: the outline of the whole item as a rounded rectangle, in dashes. Painted
// at the window's device pixel ratio, so it stays sharp at any scale.
class DashedRRectPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr qreal kRadius = 16.0;
    static constexpr qreal kStrokeWidth = 1.6;
    static constexpr qreal kDash = 7.0;
    static constexpr qreal kGap = 5.0;
    static constexpr qreal kOpacity = 0.55;

    explicit DashedRRectPainter(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();

private:
    QColor _color;
};

} // namespace kestrelink
