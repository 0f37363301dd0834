// Draws the file type icons (a sheet with a folded corner, the type's colour and a short mark) into
// PNG files. The PNGs are committed; run this again only to change the drawings:
//   QT_QPA_PLATFORM=offscreen build/dev/bin/draw_file_icons src/features/transfer/assets/file_icons
//       src/core/controls/assets/app_logo.png   (the second argument also draws the app logo)
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// One icon to draw: `name` becomes the file name without ".png", `mark` is the Latin-1 text
// written on the sheet.
struct Icon {
    const char *name;
    QRgb colour;
    const char *mark;
};

// Paints back to front, each layer over the last: sheet, fold, lines, mark. A failed write is
// reported on stderr and the caller goes on with the next icon.
void draw(const Icon &icon, const QString &folder)
{
    constexpr int kSize = 128;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Spans x 22 to 106 and y 8 to 120, which centres it in the 128 pixel square.
    const QRectF sheet(22, 8, 84, 112);
    constexpr qreal kFold = 26;
    QPainterPath body;
    // Runs clockwise from the top left. The top right corner is cut from (80, 8) to (106, 34); the
    // other three are rounded over 10 pixels, with the sharp corner as the curve's control point.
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

    // The flap fills the inner side of that cut, with its own corner near (80, 34) rounded over 6
    // pixels. closeSubpath() draws the diagonal, which must match the cut in the sheet.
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
    // Marks of four letters, such as "FILE", get the smaller size; "PDF" gets 26 pixels.
    font.setPixelSize(QString::fromLatin1(icon.mark).size() > 3 ? 22 : 26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The box covers y 70 to 110, below the second line at 58.
    painter.drawText(QRectF(sheet.left(), 70, sheet.width(), 40), Qt::AlignCenter,
                     QString::fromLatin1(icon.mark));
    // The painter has to finish with the image before it is saved.
    painter.end();

    const QString path = QDir(folder).filePath(QString::fromLatin1(icon.name) + QStringLiteral(".png"));
    // The format follows from the ".png" suffix.
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    }
}

// The app logo: a teal tile with a white kestrel in flight (two swept wings and a tail).
void drawLogo(const QString &path)
{
    constexpr int kSize = 256;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, kSize, kSize);
    tile.setColorAt(0, QColor(0xFF2DD4BF));
    tile.setColorAt(1, QColor(0xFF0F766E));
    painter.fillRect(QRectF(0, 0, kSize, kSize), tile);

    // The outline mirrors itself about x = 128: the wing tips lie at 34 and 222, both 94 away.
    // Moving a point on one side means moving its partner too.
    QPainterPath bird;
    bird.moveTo(128, 150);                  // body
    bird.cubicTo(100, 118, 70, 96, 34, 92); // left wing, upper edge
    bird.cubicTo(66, 112, 88, 134, 104, 168);
    bird.lineTo(116, 206); // tail
    bird.lineTo(128, 192);
    bird.lineTo(140, 206);
    bird.lineTo(152, 168);
    bird.cubicTo(168, 134, 190, 112, 222, 92); // right wing
    bird.cubicTo(186, 96, 156, 118, 128, 150);
    painter.fillPath(bird, Qt::white);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(128, 132), 14, 14); // head
    painter.setBrush(QColor(0xFFF59E0B));
    painter.drawEllipse(QPointF(128, 66), 12, 12); // the sun it hunts under
    painter.end();
    // The suffix of `path` picks the format, and the folder must already exist: only the icon
    // folder is created in main().
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing text needs a QGuiApplication to exist first, as the fonts come through it.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_file_icons FOLDER [LOGO.png]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Saving an image does not create folders, so this comes before the first icon.
    QDir().mkpath(folder);
    // Colours are written as 0xAARRGGBB, with full alpha throughout.
    const Icon icons[] = {
        {"pdf", 0xFFDC2626, "PDF"},     {"image", 0xFF0284C7, "IMG"},    {"video", 0xFF7C3AED, "VID"},
        {"audio", 0xFFDB2777, "AUD"},   {"document", 0xFF2563EB, "DOC"}, {"spreadsheet", 0xFF16A34A, "XLS"},
        {"archive", 0xFFD97706, "ZIP"}, {"apk", 0xFF65A30D, "APK"},      {"unknown", 0xFF64748B, "FILE"},
    };
    for (const Icon &icon : icons) {
        draw(icon, folder);
    }
    if (argc > 2) {
        drawLogo(QString::fromLocal8Bit(argv[2]));
    }
    return 0;
}
