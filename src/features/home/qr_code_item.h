#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

#include <vector>

namespace kestrelink {

// A QR code of `text`: error correction level H, version chosen by the encoder, no quiet zone,
// square modules in `foreground` on `background`, scaled to the item.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY appearanceChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    QColor foreground() const { return _foreground; }
    void setForeground(const QColor &color);
    QColor background() const { return _background; }
    void setBackground(const QColor &color);
    // Modules per side; 0 when there is nothing to draw.
    int modules() const { return _size; }
    // Whether the module at (x, y) is dark.
    Q_INVOKABLE bool isDark(int x, int y) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void appearanceChanged();

private:
    QString _text;
    QColor _foreground = Qt::black;
    QColor _background = Qt::white;
    int _size = 0;
    std::vector<bool> _modules;
};

} // namespace kestrelink
