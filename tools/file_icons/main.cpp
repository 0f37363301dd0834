// Draws the file type icons (a sheet with a folded corner, the type's colour and a short mark) into
// PNG files. The PNGs are committed; run this again only to change the drawings:
//   QT_QPA_PLATFORM=offscreen build/dev/bin/draw_file_icons src/features/transfer/assets/file_icons
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

struct Icon {
    const char *name;
    QRgb colour;
    const char *mark;
};

void draw(const Icon &icon, const QString &folder)
{
    constexpr int kSize = 128;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF sheet(22, 8, 84, 112);
    constexpr qreal kFold = 26;
    QPainterPath body;
    body.moveTo(sheet.left() + 10, sheet.top());
    body.lineTo(sheet.right() - kFold, sheet.top());
    body.lineTo(sheet.right(), sheet.top() + kFold);
    body.lineTo(sheet.right(), sheet.bottom() - 10);
    body.quadTo(sheet.right(), sheet.bottom(), sheet.right() - 10, sheet.bottom());
    body.lineTo(sheet.left() + 10, sheet.bottom());
    body.quadTo(sheet.left(), sheet.bottom(), sheet.left(), sheet.bottom() - 10);
    body.lineTo(sheet.left(), sheet.top() + 10);
    body.quadTo(sheet.left(), sheet.top(), sheet.left() + 10, sheet.top());
    const QColor colour = QColor::fromRgb(icon.colour);
    painter.fillPath(body, colour);

    QPainterPath fold;
    fold.moveTo(sheet.right() - kFold, sheet.top());
    fold.lineTo(sheet.right() - kFold, sheet.top() + kFold - 6);
    fold.quadTo(sheet.right() - kFold, sheet.top() + kFold, sheet.right() - kFold + 6, sheet.top() + kFold);
    fold.lineTo(sheet.right(), sheet.top() + kFold);
    fold.closeSubpath();
    painter.fillPath(fold, colour.lighter(150));

    // A few lines of "content" above the mark.
    painter.setPen(QPen(QColor(255, 255, 255, 150), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(sheet.left() + 16, 44), QPointF(sheet.right() - 34, 44));
    painter.drawLine(QPointF(sheet.left() + 16, 58), QPointF(sheet.right() - 16, 58));

    QFont font;
    font.setPixelSize(QString::fromLatin1(icon.mark).size() > 3 ? 22 : 26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(sheet.left(), 70, sheet.width(), 40), Qt::AlignCenter, QString::fromLatin1(icon.mark));
    painter.end();

    const QString path = QDir(folder).filePath(QString::fromLatin1(icon.name) + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_file_icons FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const Icon icons[] = {
        {"pdf", 0xFFDC2626, "PDF"},        {"image", 0xFF0284C7, "IMG"},   {"video", 0xFF7C3AED, "VID"},
        {"audio", 0xFFDB2777, "AUD"},      {"document", 0xFF2563EB, "DOC"}, {"spreadsheet", 0xFF16A34A, "XLS"},
        {"archive", 0xFFD97706, "ZIP"},    {"apk", 0xFF65A30D, "APK"},      {"unknown", 0xFF64748B, "FILE"},
    };
    for (const Icon &icon : icons) {
        draw(icon, folder);
    }
    return 0;
}
