// The baseline of the start-up benchmark: the least a Qt Quick program does before its first frame,
// one window with one rectangle, as the application's own window would be without any of its content.
#include <QGuiApplication>
#include <QQuickView>
#include <QUrl>

#include <cstdio>
#include <ctime>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("qrc:/bench/BareWindow.qml")));
    view.resize(1180, 760);
    // The process's CPU time at its first frame, as the application tells it for its content frame.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [] {
            std::fprintf(stderr, "first frame on screen; CPU %.1f ms\n",
                         1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
        },
        Qt::SingleShotConnection);
    view.show();
    return QGuiApplication::exec();
}
