#pragma once

#include "http_connection.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QTcpServer>

#include <memory>

namespace kestrelink {

// A small HTTP/1.1 server on every IPv4 interface. Each connection is served by its own coroutine
// on the event loop, so a slow or idle client never holds up another.
class HttpServer : public QObject {
    Q_OBJECT

public:
    // Connections beyond this many are closed at once, to keep file descriptors for the rest.
    static constexpr int kMaxConnections = 1024;

    explicit HttpServer(HttpConnection::Handler handler, HttpTimeouts timeouts = {},
                        QObject *parent = nullptr);
    ~HttpServer() override;

    // Listens on 0.0.0.0:port (0 lets the system choose). False with `errorString()` on failure.
    bool listen(quint16 port);
    // Stops listening and drops every open connection.
    void close();

    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _server.serverPort(); }
    QString errorString() const { return _server.errorString(); }
    int connectionCount() const { return static_cast<int>(_connections.size()); }

private:
    void acceptPending();
    QCoro::Task<> serve(std::unique_ptr<QTcpSocket> socket);

    HttpConnection::Handler _handler;
    HttpTimeouts _timeouts;
    QTcpServer _server;
    QSet<QTcpSocket *> _connections;
};

} // namespace kestrelink
