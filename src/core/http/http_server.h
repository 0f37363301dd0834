#pragma once

#include "http_connection.h"
#include "http_listener.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <memory>

namespace kestrelink {

// A small HTTP/1.1 server on every IPv4 interface. Each connection is served by its own coroutine
// on the event loop, so a slow or idle client never holds up another.
class HttpServer : public QObject {
    Q_OBJECT

public:
    // Open connections are bounded, in all and per client address, to keep file descriptors for
    // everyone. A client past its own share is refused; when the whole is taken, the connection
    // that has been quiet longest is closed to make room for the new one.
    struct Limits {
        int connections = 1024;
        int perAddress = 256;
    };

    explicit HttpServer(HttpConnection::Handler handler, HttpTimeouts timeouts = {},
                        QObject *parent = nullptr);
    // Tests shrink them.
    void setLimits(Limits limits) { _limits = limits; }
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
    struct Open {
        QString address;
        HttpConnection *connection = nullptr;
        // False once the answer is out and the connection only lingers before closing.
        bool serving = true;
    };

    void acceptPending();
    QCoro::Task<> serve(std::unique_ptr<QAbstractSocket> socket);
    // Closes the connection quiet longest; false when there is none to close.
    bool makeRoom();
    void forget(QAbstractSocket *socket);

    HttpConnection::Handler _handler;
    HttpTimeouts _timeouts;
    Limits _limits;
    HttpListener _server;
    QHash<QAbstractSocket *, Open> _connections;
    QHash<QString, int> _perAddress;
};

} // namespace kestrelink
