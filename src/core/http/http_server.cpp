/*
 * Accepts connections and runs one coroutine for each, holding the open ones within a total and a
 * per-address bound. acceptPending records a socket in _connections and _perAddress before serve
 * takes it over; serve then lends the record a pointer to its HttpConnection and withdraws it
 * before that object dies. The two tables change together: forget takes an entry out of both,
 * whether the connection ended by itself or makeRoom evicted it, and close empties both at once.
 * The coroutine owns the socket throughout, so close and makeRoom only abort it and let the
 * coroutine unwind.
 */
#include "http_server.h"

#include "core/utils/detached_task.h"
#include "core/utils/logging.h"

#include "core/networking/accept_after_errors.h"

#include <QPointer>
#include <QVariant>

namespace kestrelink {

HttpServer::HttpServer(HttpConnection::Handler handler, HttpTimeouts timeouts, QObject *parent)
    : QObject(parent), _handler(std::move(handler)), _timeouts(timeouts)
{
    _server.setMaxPendingConnections(128);
    connect(&_server, &HttpListener::newConnection, this, &HttpServer::acceptPending);
    acceptAgainAfterErrors(_server, lcHttp());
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
    // Emptied before any coroutine is resumed: each looks itself up in _connections on its way out
    // and, finding nothing, changes neither table while this method works on its own copy.
    const QHash<QAbstractSocket *, Open> open = std::exchange(_connections, {});
    _perAddress.clear();
    QList<QPointer<SocketWaiter>> waiting;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        it.key()->abort();
        if (it->connection) {
            waiting.append(it->connection->waiter());
        }
    }
    // Each connection's coroutine sees the abort, ends and frees its socket: now, rather than at the
    // event loop's next turn or when its wait times out, which may never come when the application
    // is ending. (Ending one may end another; a waiter that is gone is skipped.)
    for (const QPointer<SocketWaiter> &waiter : waiting) {
        if (waiter) {
            waiter->resumeNow();
        }
    }
}

void HttpServer::acceptPending()
{
    while (std::unique_ptr<QAbstractSocket> socket = _server.nextConnection()) {
        const QString address = socket->peerAddress().toString();
        // Tested before the total, so that a client past its own share is refused without costing
        // another its connection: with perAddress at 256, the 257th from one address stops here.
        if (_perAddress.value(address) >= _limits.perAddress) {
            qCDebug(lcHttp) << "too many connections from" << address << "; refusing one";
            socket->abort();
            continue;
        }
        if (_connections.size() >= _limits.connections && !makeRoom()) {
            qCDebug(lcHttp) << "too many connections; refusing one from" << address;
            socket->abort();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        _connections.insert(socket.get(), Open{address, nullptr});
        ++_perAddress[address];
        runDetached(serve(std::move(socket)), lcHttp(), "serving a connection");
    }
}

QCoro::Task<> HttpServer::serve(std::unique_ptr<QAbstractSocket> socket)
{
    // The server may be destroyed while this coroutine is suspended, so after each co_await its
    // members are reached only through this pointer.
    QPointer<HttpServer> self(this);
    QAbstractSocket *raw = socket.get();
    {
        HttpConnection connection(*socket, _handler, _timeouts);
        if (auto it = _connections.find(raw); it != _connections.end()) {
            it->connection = &connection;
        }
        co_await connection.run();
        if (self) {
            if (auto it = self->_connections.find(raw); it != self->_connections.end()) {
                it->serving = false;
            }
        }
        co_await connection.close();
        if (self) {
            if (auto it = self->_connections.find(raw); it != self->_connections.end()) {
                it->connection = nullptr;
            }
        }
    }
    if (self) {
        self->forget(raw);
    }
    socket->abort();
}

bool HttpServer::makeRoom()
{
    QAbstractSocket *quietest = nullptr;
    HttpConnection::Clock::time_point since = HttpConnection::Clock::time_point::max();
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it) {
        // A connection that is closing (no longer serving) goes first.
        const auto activity = it->serving && it->connection ? it->connection->lastActivity()
                                                            : HttpConnection::Clock::time_point::min();
        if (activity < since) {
            since = activity;
            quietest = it.key();
        }
    }
    if (!quietest) {
        return false;
    }
    qCDebug(lcHttp) << "connections full; closing the quietest, from" << _connections.value(quietest).address;
    // Forgotten before the abort, so the newcomer's place is free at once; when the coroutine
    // later calls forget itself, it finds no entry and the address is not counted down twice.
    forget(quietest);
    // Its coroutine wakes on the abort, ends and frees the socket.
    quietest->abort();
    return true;
}

void HttpServer::forget(QAbstractSocket *socket)
{
    const auto it = _connections.find(socket);
    if (it == _connections.end()) {
        return;
    }
    const QString address = it->address;
    _connections.erase(it);
    // Addresses with nothing open are removed, so the table does not grow with each client ever
    // seen.
    if (--_perAddress[address] <= 0) {
        _perAddress.remove(address);
    }
}

} // namespace kestrelink
