/*
 * Encodes a text into a square grid of dark and light modules when the text is set, and paints
 * that grid when the scene asks for it. The grid is kept between the two, so a new colour or size
 * repaints without encoding again. A side length of 0 stands for "no code" and leaves just the
 * background.
 */
#include "qr_code_item.h"

#include <QPainter>

#include <qrcodegen.hpp>

namespace kestrelink {

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Smoothing would blend module edges into grey, while a scanner needs sharp ones.
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    // The old grid is dropped before encoding, so an empty or too long text leaves no earlier code
    // on screen.
    _modules.clear();
    _size = 0;
    if (!text.isEmpty()) {
        const std::string bytes = text.toStdString();
        try {
            const auto code = qrcodegen::QrCode::encodeText(bytes.c_str(), qrcodegen::QrCode::Ecc::HIGH);
            _size = code.getSize();
            _modules.resize(static_cast<size_t>(_size) * static_cast<size_t>(_size));
            for (int y = 0; y < _size; ++y) {
                for (int x = 0; x < _size; ++x) {
                    // Rows lie one after another: with 21 modules per side, the module at x 3, y 2
                    // has index 2 * 21 + 3 = 45. isDark() and paint() use the same formula.
                    _modules[static_cast<size_t>(y * _size + x)] = code.getModule(x, y);
                }
            }
        } catch (const qrcodegen::data_too_long &) {
            _size = 0;
        }
    }
    // Sent after the grid is built, because `modules` shares this signal and its readers must find
    // the new size.
    Q_EMIT textChanged();
    update();
}

void QrCodeItem::setForeground(const QColor &color)
{
    if (color != _foreground) {
        _foreground = color;
        Q_EMIT appearanceChanged();
        update();
    }
}

void QrCodeItem::setBackground(const QColor &color)
{
    if (color != _background) {
        _background = color;
        Q_EMIT appearanceChanged();
        update();
    }
}

bool QrCodeItem::isDark(int x, int y) const
{
    // The range tests come first, so a position outside the grid, or any position with no code,
    // gives false without reading the vector.
    return x >= 0 && y >= 0 && x < _size && y < _size && _modules[static_cast<size_t>(y * _size + x)];
}

void QrCodeItem::paint(QPainter *painter)
{
    painter->fillRect(QRectF(0, 0, width(), height()), _background);
    if (_size == 0) {
        return;
    }
    const double side = std::min(width(), height());
    // Usually a fraction. With 100 pixels for 21 modules it is about 4.76: the first module spans
    // 0 to 4 and the second 4 to 9, so widths vary by a pixel but no gap opens.
    const double module = side / _size;
    painter->setPen(Qt::NoPen);
    painter->setBrush(_foreground);
    for (int y = 0; y < _size; ++y) {
        for (int x = 0; x < _size; ++x) {
            if (_modules[static_cast<size_t>(y * _size + x)]) {
                // Edges on whole pixels so that neighbouring modules meet without seams.
                const double left = std::floor(x * module);
                const double top = std::floor(y * module);
                painter->drawRect(QRectF(left, top, std::floor((x + 1) * module) - left,
                                         std::floor((y + 1) * module) - top));
            }
        }
    }
}

} // namespace kestrelink
