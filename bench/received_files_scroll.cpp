// The Received Files screen over a full store (100 entries) of large photos: opens the screen in the
// real window (offscreen) and scrolls the table to its end at a wheel's pace, then waits for every
// preview. Prints the event loop's worst stall while the screen opens and while it scrolls (the goal:
// no frame dropped at 60 Hz) and the app's memory growth, beside the same run over 100 documents,
// which show a type icon and decode nothing (the floor).
//   tests/support/sandbox isolated tests/support/with-bus session
//   build/release/bin/bench_received_files_scroll [MEGAPIXELS]
#include "app/app.h"

#include "app/quick_item_lookup.h"
#include "core/utils/loop_latency_probe.h"
#include "features/pairing/pairing_controller.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "../tools/event_loop_wait.h"
#include "app/qml_plugins.h"

using namespace kestrelink;
using namespace Qt::StringLiterals;

using tooling::finish;
using tooling::wait;

namespace {

double rssMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return qobject_cast<QQuickItem *>(findNamedInQuickTree(window->contentItem(), name));
}

struct Figures {
    qint64 openingStallMs = 0;
    qint64 worstStallMs = 0;
    double rssGrowthMiB = 0;
    qint64 scrollMs = 0;
    int previewsReady = 0;
    int rowsShown = 0;
};

// Rows in sight (the view also keeps rows out of sight, to show again), and how many of them show
// their decoded picture.
void countPreviews(QQuickItem *table, Figures &figures)
{
    const auto rows = table->property("contentItem").value<QQuickItem *>()->childItems();
    for (QQuickItem *row : rows) {
        if (!row->objectName().startsWith(u"receivedRow_"_s) || !row->property("inSight").toBool()) {
            continue;
        }
        ++figures.rowsShown;
        if (QObject *picture = findNamedInQuickTree(row, u"previewPicture"_s)) {
            figures.previewsReady += picture->property("status").toInt() == 1 ? 1 : 0;
        }
    }
}

Figures measure(KestrelinkApp &app, const QStringList &paths)
{
    ReceivedFilesStore &store = app.receivedFilesStore();
    // A full store pushes out what was there before (the files stay on disk).
    for (const QString &path : paths) {
        finish(store.recordCompleted(QFileInfo(path).fileName(), path, QFileInfo(path).size(), u"Pixel 8"_s));
    }
    QQuickWindow *window = app.window();
    QMetaObject::invokeMethod(findNamedInQuickTree(window->contentItem(), u"nav_home"_s), "tapped");
    wait(500);

    const double before = rssMiB();
    double peak = before;
    auto probe = std::make_unique<LoopLatencyProbe>();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, rssMiB()); });
    sampler.start(20);

    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(findNamedInQuickTree(window->contentItem(), u"nav_receivedFiles"_s), "tapped");
    QQuickItem *table = nullptr;
    for (int i = 0; i < 500 && !table; ++i) {
        wait(10);
        table = findItem(window, u"receivedTable"_s);
    }
    if (!table) {
        std::fprintf(stderr, "the table did not show\n");
        return {};
    }
    // Opening the screen is measured apart from scrolling it.
    wait(300);
    const qint64 openingStallMs = probe->worstEver();
    probe = std::make_unique<LoopLatencyProbe>();
    // A wheel's pace: three rows' worth every 50 ms, until the end.
    for (int step = 0; step < 2000 && !table->property("atYEnd").toBool(); ++step) {
        table->setProperty("contentY", table->property("contentY").toReal() + 120);
        wait(50);
    }
    Figures figures;
    figures.openingStallMs = openingStallMs;
    figures.scrollMs = clock.elapsed();
    // Let the last previews arrive.
    wait(3000);
    figures.worstStallMs = probe->worstEver();
    figures.rssGrowthMiB = peak - before;
    countPreviews(table, figures);
    return figures;
}

QStringList makeFiles(const QString &folder, const QString &stem, const QString &extension,
                      const QByteArray &bytes, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = u"%1/%2 %3.%4"_s.arg(folder, stem).arg(i, 3, 10, QChar(u'0')).arg(extension);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
        paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + u"/.local/share"_s).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/.config"_s).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const double megapixels = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 24.0;

    // One large photo with detail everywhere (noise compresses badly, as real photos do), copied to
    // a full store's worth of files.
    const QString folder = home.path() + u"/Documents/Kestrelink"_s;
    QDir().mkpath(folder);
    const int width = static_cast<int>(std::sqrt(megapixels * 1e6 * 3 / 2));
    QImage photo(width, width * 2 / 3, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            line[x] = qRgb((x * 255 / photo.width()) ^ static_cast<int>(random->bounded(32)),
                           (y * 255 / photo.height()) ^ static_cast<int>(random->bounded(32)), 160);
        }
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 90);
    }
    photo = QImage();
    const int count = static_cast<int>(ReceivedFilesStore::kMaxEntries);
    const QStringList photoPaths = makeFiles(folder, u"IMG"_s, u"jpg"_s, jpeg, count);
    const QStringList documentPaths =
        makeFiles(folder, u"Report"_s, u"pdf"_s, QByteArray(jpeg.size(), 'x'), count);

    PairingController::Environment environment;
    environment.interfaces = [] {
        return QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.1"_s}}};
    };
    environment.discoveryPort = 0;
    KestrelinkApp app(environment);
    if (!app.start()) {
        return 1;
    }
    wait(1500);

    std::printf("%d files of %.1f MB each; %dx%d JPEG (%.0f MP)\n", count, jpeg.size() / 1e6, width,
                width * 2 / 3, megapixels);
    std::printf("goal: worst stall <= 16 ms while scrolling (no dropped frame at 60 Hz)\n");
    std::printf("%-20s %14s %16s %16s %12s %16s\n", "case", "opening ms", "worst stall ms", "RSS growth MiB",
                "scroll ms", "previews shown");
    const auto print = [](const char *name, const Figures &figures) {
        std::printf("%-20s %14lld %16lld %16.1f %12lld %10d of %3d\n", name,
                    static_cast<long long>(figures.openingStallMs),
                    static_cast<long long>(figures.worstStallMs), figures.rssGrowthMiB,
                    static_cast<long long>(figures.scrollMs), figures.previewsReady, figures.rowsShown);
        std::fflush(stdout);
    };
    for (int round = 0; round < 2; ++round) {
        print("documents (floor)", measure(app, documentPaths));
        print("photos", measure(app, photoPaths));
    }
    app.window()->close();
    return 0;
}
