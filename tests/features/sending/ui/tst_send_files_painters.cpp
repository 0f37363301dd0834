// The ring and the dashed frame of the Send Files screen, rendered by the scene graph at twice the
// pixel density: as sharp as the same painting made directly at that density, with the arc from 12
// o'clock clockwise and the knob at its end, and the frame in dashes.
#include "features/sending/ui/views/dashed_rrect_painter.h"
#include "features/sending/ui/views/progress_ring_painter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <memory>

using namespace kestrelink;

namespace {

constexpr qreal kScale = 2.0;
const QColor kBackground(Qt::white);
const QColor kTrack(0, 200, 0);
const QColor kArc(0, 0, 220);

int difference(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

bool near(QRgb pixel, const QColor &color)
{
    return difference(pixel, color.rgb()) < 40;
}

// The item painted straight into an image of the given density, over the window's background.
QImage paintedAt(QQuickPaintedItem &item, qreal scale)
{
    QImage image(QSize(qRound(item.width() * scale), qRound(item.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(kBackground);
    QPainter painter(&image);
    item.paint(&painter);
    painter.end();
    return image;
}

// Pixels of `a` that differ from `b` by more than a small anti-aliasing tolerance.
int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            count += difference(a.pixel(x, y), b.pixel(x, y)) > 24 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestSendFilesPainters : public QObject {
    Q_OBJECT

    QQuickWindow _window;

    // The window's pixels under the item, at the window's density.
    QImage rendered(QQuickItem &item)
    {
        item.setParentItem(_window.contentItem());
        _window.show();
        item.update();
        QImage grabbed;
        for (int i = 0; i < 20 && (grabbed.isNull() || grabbed.pixel(0, 0) == 0); ++i) {
            QTest::qWait(20);
            grabbed = _window.grabWindow();
        }
        item.setParentItem(nullptr);
        const QRect area(qRound(item.x() * kScale), qRound(item.y() * kScale), qRound(item.width() * kScale),
                         qRound(item.height() * kScale));
        return grabbed.copy(area);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(qGuiApp->devicePixelRatio(), kScale);
        _window.setColor(kBackground);
        _window.resize(240, 240);
    }

    void ringIsSharpAndRunsClockwise()
    {
        ProgressRingPainter ring;
        ring.setPosition(QPointF(20, 20));
        ring.setSize(QSizeF(168, 168));
        ring.setTrackColor(kTrack);
        ring.setArcColor(kArc);
        ring.setProgress(0.25);
        const QImage image = rendered(ring);
        QCOMPARE(image.size(), QSize(336, 336));

        // As sharp as a direct painting at this density; a painting made at 1x and scaled up is not.
        const QImage direct = paintedAt(ring, kScale);
        const QImage blurred =
            paintedAt(ring, 1.0).scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int pixels = image.width() * image.height();
        QVERIFY2(differingPixels(image, direct) < pixels / 200,
                 qPrintable(QString::number(differingPixels(image, direct))));
        QVERIFY(differingPixels(blurred, direct) > pixels / 50);

        // Centre and radius in device pixels; the arc covers 12 to 3 o'clock, the track the rest.
        const qreal centre = 168 * kScale / 2;
        const qreal radius = ProgressRingPainter::radiusFor(QSizeF(168, 168)) * kScale;
        const auto at = [&](double turn) {
            const QPointF end = ProgressRingPainter::arcEnd(turn, radius);
            return image.pixel(qRound(centre + end.x()), qRound(centre + end.y()));
        };
        QVERIFY(near(at(0.12), kArc));
        QVERIFY(near(at(0.5), kTrack));
        QVERIFY(near(at(0.75), kTrack));
        // The knob: a white disc with an arc-coloured dot where the arc ends.
        QVERIFY(near(at(0.25), kArc));
        const QPointF knob = QPointF(centre, centre) + ProgressRingPainter::arcEnd(0.25, radius);
        QVERIFY(near(image.pixel(qRound(knob.x()), qRound(knob.y() - 6.0 * kScale)), Qt::white));

        // At 0 the knob sits at the top, over the track.
        ring.setProgress(0.0);
        const QImage empty = rendered(ring);
        QVERIFY(near(empty.pixel(qRound(centre), qRound(centre - radius)), kArc));
        QVERIFY(near(
            empty.pixel(qRound(centre + radius * std::sin(0.3)), qRound(centre - radius * std::cos(0.3))),
            kTrack));
    }

    void frameIsDashed()
    {
        DashedRRectPainter frame;
        frame.setPosition(QPointF(10, 10));
        frame.setSize(QSizeF(200, 120));
        frame.setColor(QColor(0, 0, 0));
        const QImage image = rendered(frame);
        QVERIFY(differingPixels(image, paintedAt(frame, kScale)) < image.width() * image.height() / 200);

        // Along the straight top edge: dashes of 7 and gaps of 5 (in item units).
        const int row = qRound(DashedRRectPainter::kStrokeWidth / 2 * kScale);
        int inked = 0;
        int runs = 0;
        bool previous = false;
        for (int x = qRound(24 * kScale); x < qRound(184 * kScale); ++x) {
            const bool ink = difference(image.pixel(x, row), kBackground.rgb()) > 60;
            inked += ink ? 1 : 0;
            runs += ink && !previous ? 1 : 0;
            previous = ink;
        }
        const double share = static_cast<double>(inked) / (160 * kScale);
        QVERIFY2(share > 0.45 && share < 0.70, qPrintable(QString::number(share)));
        QVERIFY2(runs >= 12 && runs <= 15, qPrintable(QString::number(runs)));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    TestSendFilesPainters test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_send_files_painters.moc"
