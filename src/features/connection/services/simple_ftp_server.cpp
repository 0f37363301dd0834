#include "simple_ftp_server.h"

#include "core/networking/socket_error.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

namespace kestrelink {

using namespace Qt::StringLiterals;

SimpleFtpServer::SimpleFtpServer(FtpSession::Timeouts timeouts, QObject *parent)
    : QObject(parent), _timeouts(timeouts), _username(u"kestrelink"_s), _root(QDir::tempPath())
{
}

SimpleFtpServer::~SimpleFtpServer()
{
    // Each session's coroutine wakes on the close, ends and frees its connection.
    for (FtpSession *session : _sessions) {
        session->close();
    }
}

QCoro::Task<> SimpleFtpServer::start(QString username, QString password, int port, QString root)
{
    QPointer<SimpleFtpServer> self(this);
    co_await stop();
    if (!self) {
        co_return;
    }
    _username = std::move(username);
    _password = std::move(password);
    _root = std::move(root);
    if (_password.isEmpty()) {
        co_return;
    }
    if (!QDir().mkpath(_root)) {
        throw IoError(u"could not create the folder %1"_s.arg(_root));
    }
    if (port < 0 || port > 65535) {
        throw SocketError(u"invalid port %1"_s.arg(port));
    }
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
        throw SocketError(server->errorString());
    }
    connect(server.get(), &QTcpServer::newConnection, this, &SimpleFtpServer::_acceptPending);
    _port = server->serverPort();
    _server = std::move(server);
    qCDebug(lcFtp).noquote() << u"ftp server started on 0.0.0.0:%1 root=%2"_s.arg(*_port).arg(_root);
}

QCoro::Task<> SimpleFtpServer::stop()
{
    // A copy: a session leaves the list only when its coroutine ends, which is never inside close().
    const std::vector<FtpSession *> open = _sessions;
    for (FtpSession *session : open) {
        session->close();
    }
    _server.reset();
    _port.reset();
    co_return;
}

void SimpleFtpServer::_acceptPending()
{
    while (_server) {
        QTcpSocket *accepted = _server->nextPendingConnection();
        if (!accepted) {
            break;
        }
        accepted->setParent(nullptr);
        std::unique_ptr<QTcpSocket> socket(accepted);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        runDetached(_serve(std::move(socket)), lcFtp(), "ftp session");
    }
}

QCoro::Task<> SimpleFtpServer::_serve(std::unique_ptr<QTcpSocket> socket)
{
    QPointer<SimpleFtpServer> self(this);
    FtpSession session(std::move(socket), _username, _password, _root, _timeouts);
    _sessions.push_back(&session);
    co_await session.run();
    if (self) {
        std::erase(self->_sessions, &session);
    }
}

} // namespace kestrelink
