/*
 * Wraps each accepted descriptor in an unbuffered socket and queues it until nextConnection()
 * hands it out, oldest first, together with its ownership.
 */
#include "http_listener.h"

#include "core/utils/logging.h"

#include <unistd.h>

namespace kestrelink {

std::unique_ptr<QAbstractSocket> HttpListener::nextConnection()
{
    if (_accepted.empty()) {
        return nullptr;
    }
    auto socket = std::move(_accepted.front());
    _accepted.pop_front();
    return socket;
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    // A plain QAbstractSocket rather than a QTcpSocket: only it can be opened unbuffered.
    auto socket = std::make_unique<QAbstractSocket>(QAbstractSocket::TcpSocket, nullptr);
    // On failure the socket has not taken the descriptor over, so it is closed here; otherwise
    // each such connection would leak one.
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        qCDebug(lcHttp) << "cannot take an accepted connection:" << socket->errorString();
        ::close(static_cast<int>(descriptor));
        return;
    }
    _accepted.push_back(std::move(socket));
}

} // namespace kestrelink
