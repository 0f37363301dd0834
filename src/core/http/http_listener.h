#pragma once

#include <QAbstractSocket>
#include <QTcpServer>

#include <deque>
#include <memory>

namespace kestrelink {

// A TCP listener that hands each accepted connection over as an unbuffered socket: Qt then keeps no
// copy of what arrives, and the HTTP connection reads the descriptor itself, into its own buffers or
// straight into a request body's sink. `newConnection()` tells that `nextConnection()` has one.
class HttpListener : public QTcpServer {
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

    // The next accepted connection, or none.
    std::unique_ptr<QAbstractSocket> nextConnection();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::deque<std::unique_ptr<QAbstractSocket>> _accepted;
};

} // namespace kestrelink
