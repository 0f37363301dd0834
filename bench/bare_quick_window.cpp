// The baseline of the start-up benchmark: the least a Qt Quick program does before its first frame,
// one window with one rectangle, as the application's own window would be without any of its content.
#include <QGuiApplication>
#include <QQuickView>
#include <QUrl>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("qrc:/bench/BareWindow.qml")));
    view.resize(1180, 760);
    view.show();
    return QGuiApplication::exec();
}
