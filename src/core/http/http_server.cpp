#include "http_server.h"

#include "core/utils/logging.h"

#include <QPointer>

namespace kestrelink {

HttpServer::HttpServer(HttpConnection::Handler handler, HttpTimeouts timeouts, QObject *parent)
    : QObject(parent), _handler(std::move(handler)), _timeouts(timeouts)
{
    _server.setMaxPendingConnections(128);
    connect(&_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

HttpServer::~HttpServer()
{
    close();
}

bool HttpServer::listen(quint16 port)
{
    close();
    return _server.listen(QHostAddress::AnyIPv4, port);
}

void HttpServer::close()
{
    _server.close();
    // Each connection's coroutine wakes on the abort, ends and frees its socket.
    const auto open = _connections;
    _connections.clear();
    for (QTcpSocket *socket : open) {
        socket->abort();
    }
}

void HttpServer::acceptPending()
{
    while (QTcpSocket *accepted = _server.nextPendingConnection()) {
        accepted->setParent(nullptr);
        std::unique_ptr<QTcpSocket> socket(accepted);
        if (_connections.size() >= kMaxConnections) {
            qCDebug(lcHttp) << "too many connections; refusing one from" << socket->peerAddress().toString();
            socket->abort();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        _connections.insert(socket.get());
        serve(std::move(socket));
    }
}

QCoro::Task<> HttpServer::serve(std::unique_ptr<QTcpSocket> socket)
{
    QPointer<HttpServer> self(this);
    QTcpSocket *raw = socket.get();
    {
        HttpConnection connection(*socket, _handler, _timeouts);
        co_await connection.run();
        co_await connection.close();
    }
    if (self) {
        self->_connections.remove(raw);
    }
    socket->abort();
}

} // namespace kestrelink
