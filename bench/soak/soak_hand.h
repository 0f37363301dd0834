// The soak run's hand inside the real application: loaded into the unmodified binary as a Qt generic
// plugin,
//   QT_PLUGIN_PATH=<build>/plugins QT_QPA_GENERIC_PLUGINS=kestrelinksoakhand
//   KESTRELINK_SOAK_HAND=<socket path> kestrelink
// it does on the Send Files screen what a user does there: drops files on the window, presses Send
// (or Resume), Pause and Cancel, and reads the file list as the screen shows it. Commands come one a
// line over a local socket; each is answered by one line of JSON:
//   drop PATH[<TAB>PATH...]   files dropped on the window
//   send | pause | cancel | clear   the Send Files screen's buttons
//   queue                     {"ready":bool,"sending":bool,"waiting":bool,"error":"...",
//                              "files":[{"path":"...","status":"Sent","fraction":1.0}, ...]}
#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QLocalSocket;
class QQuickWindow;

namespace soak {

class SoakHand : public QObject {
    Q_OBJECT

public:
    SoakHand();

private:
    void findScreen();
    void serve(QLocalSocket *socket);
    QJsonObject answer(const QString &line);
    QJsonObject queue() const;
    QObject *controller() const;

    QTimer _tick;
    QPointer<QQuickWindow> _window;
    QPointer<QObject> _screenModel;
    std::unique_ptr<QLocalServer> _server;
};

} // namespace soak
