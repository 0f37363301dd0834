/*
 * Works the application's Send Files screen from inside its process, on behalf of a program at the
 * other end of a local socket. A timer keeps looking for the main window and the screen's model
 * and moves the navigation to that screen. Commands arrive as text lines, become calls by name
 * through Qt's meta-object system, and are answered with the state of the file list. The window
 * and the model are held in guarded pointers, so what the application deletes reads as null here.
 * Until the model is found, commands are refused with a reason.
 */
#include "soak_hand.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace soak {

namespace {
constexpr int kTickMs = 100;
// What the Send Files screen is called in the sidebar's navigation.
const QString kSendFiles = u"sendFiles"_s;

// Role numbers belong to the model, so they are looked up by the names QML uses for them. A name
// the model does not have gives -1.
int roleOf(const QAbstractItemModel &model, const QByteArray &name)
{
    const auto roles = model.roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (it.value() == name) {
            return it.key();
        }
    }
    return -1;
}
} // namespace

SoakHand::SoakHand()
{
    _tick.setInterval(kTickMs);
    // The timer is not stopped once the screen is found: if the screen is destroyed, a later tick
    // finds the new one.
    connect(&_tick, &QTimer::timeout, this, &SoakHand::findScreen);
    _tick.start();
    const QString path = qEnvironmentVariable("KESTRELINK_SOAK_HAND");
    if (path.isEmpty()) {
        return;
    }
    // On Unix a killed process leaves its socket file behind, and listen() would then fail with
    // the address in use.
    QLocalServer::removeServer(path);
    _server = std::make_unique<QLocalServer>();
    if (!_server->listen(path)) {
        qWarning("soak hand: cannot listen on %s: %s", qPrintable(path), qPrintable(_server->errorString()));
        return;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting connections, so all of them are
        // taken.
        while (QLocalSocket *socket = _server->nextPendingConnection()) {
            serve(socket);
        }
    });
}

// Goes to the Send Files screen as a user does from the sidebar, and keeps it shown: the screen's
// model lives as long as the screen.
void SoakHand::findScreen()
{
    if (!_window) {
        for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
            if (auto *quick = qobject_cast<QQuickWindow *>(candidate)) {
                _window = quick;
            }
        }
    }
    // Both are QPointers: a deleted model becomes null by itself, and this test then lets the
    // search run again.
    if (!_window || _screenModel) {
        return;
    }
    // Items of a loaded screen are children of their loader's item, not always of the window's object.
    QList<QObject *> objects = _window->findChildren<QObject *>();
    // The two trees differ: findChildren() follows QObject ownership, childItems() follows what is
    // drawn inside what. The list serves as a stack, so every item under the content item is
    // visited.
    QList<QQuickItem *> items{_window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeLast();
        objects.append(item);
        objects.append(item->findChildren<QObject *>());
        items.append(item->childItems());
    }
    for (QObject *object : std::as_const(objects)) {
        const QVariant destination = object->property("destination");
        // An object without this property gives an invalid QVariant and is left alone. An object
        // already at the right screen is not set again.
        if (destination.isValid() && destination.toString() != kSendFiles) {
            object->setProperty("destination", kSendFiles);
        }
        if (object->objectName() == u"sendFilesScreenModel"_s) {
            _screenModel = object;
        }
    }
}

QObject *SoakHand::controller() const
{
    return _screenModel ? _screenModel->property("pairing").value<QObject *>() : nullptr;
}

void SoakHand::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // The socket may deliver half a line or several at once. Only whole lines are taken, and
        // each gets its own reply in the same order.
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write(QJsonDocument(answer(line)).toJson(QJsonDocument::Compact) + '\n');
        }
    });
}

QJsonObject SoakHand::answer(const QString &line)
{
    QObject *pairing = controller();
    // The controller's queue of files for the phone, as QML reaches it.
    QObject *sending = pairing ? pairing->property("sending").value<QObject *>() : nullptr;
    // queue() uses the model, the controller and its sending object without testing them, so this
    // check has to come before any call to it.
    if (!_screenModel || !sending) {
        return {{u"ok"_s, false}, {u"why"_s, u"the Send Files screen is not shown yet"_s}};
    }
    // Only the first space splits the line, so "drop /a/x y.bin" gives the command "drop" and the
    // path "/a/x y.bin".
    const QString command = line.section(u' ', 0, 0);
    const QString argument = line.section(u' ', 1);
    // Becomes "ok" in the reply. It tells whether the method was found and could be called, not
    // whether the files were taken or sent.
    bool done = true;
    if (command == u"drop"_s) {
        // What the window's drop area hands over for a drop of these files.
        QList<QUrl> urls;
        for (const QString &path : argument.split(u'\t', Qt::SkipEmptyParts)) {
            urls.append(QUrl::fromLocalFile(path));
        }
        done = QMetaObject::invokeMethod(sending, "addDroppedFiles", Q_ARG(QList<QUrl>, urls));
    } else if (command == u"send"_s) {
        // The screen's main button: Send, or Resume when a file is paused.
        done = QMetaObject::invokeMethod(_screenModel, "primary");
    } else if (command == u"pause"_s) {
        done = QMetaObject::invokeMethod(_screenModel, "pause");
    } else if (command == u"cancel"_s) {
        done = QMetaObject::invokeMethod(sending, "cancelPhoneSend");
    } else if (command == u"clear"_s) {
        // The screen's Clear list.
        done = QMetaObject::invokeMethod(_screenModel, "resetList");
    } else if (command != u"queue"_s) {
        return {{u"ok"_s, false}, {u"why"_s, u"unknown command"_s}};
    }
    QJsonObject result = queue();
    result.insert(u"ok"_s, done);
    return result;
}

// Reads the rows through the model's roles, as a view does. The caller must have checked that the
// model and the sending object exist.
QJsonObject SoakHand::queue() const
{
    QObject *sending = controller()->property("sending").value<QObject *>();
    QJsonArray files;
    if (auto *model = _screenModel->property("files").value<QAbstractItemModel *>()) {
        const int path = roleOf(*model, "path");
        const int status = roleOf(*model, "statusLabel");
        const int fraction = roleOf(*model, "fraction");
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            files.append(QJsonObject{{u"path"_s, model->data(index, path).toString()},
                                     {u"status"_s, model->data(index, status).toString()},
                                     {u"fraction"_s, model->data(index, fraction).toDouble()}});
        }
    }
    return {{u"sending"_s, sending->property("sending").toBool()},
            {u"waiting"_s, sending->property("waiting").toBool()},
            {u"error"_s, sending->property("error").toString()},
            {u"files"_s, files}};
}

} // namespace soak
