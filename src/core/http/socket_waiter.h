#pragma once

#include <QAbstractSocket>
#include <QCoroSignal>
#include <QObject>

#include <chrono>

namespace kestrelink {

// Wakes a coroutine that waits on a socket when anything happens to it: data arrived, bytes were
// written, it disconnected, failed or was destroyed. One waiter per socket, owned by the coroutine.
class SocketWaiter : public QObject {
    Q_OBJECT

public:
    explicit SocketWaiter(QAbstractSocket *socket)
    {
        connect(socket, &QIODevice::readyRead, this, &SocketWaiter::woke);
        connect(socket, &QIODevice::bytesWritten, this, &SocketWaiter::woke);
        connect(socket, &QAbstractSocket::disconnected, this, &SocketWaiter::woke);
        connect(socket, &QAbstractSocket::errorOccurred, this, &SocketWaiter::woke);
        connect(socket, &QAbstractSocket::stateChanged, this, &SocketWaiter::woke);
        connect(socket, &QObject::destroyed, this, &SocketWaiter::woke);
    }

    // Resumes after the next event or the timeout, whichever comes first.
    QCoro::Task<> wait(std::chrono::milliseconds timeout)
    {
        if (timeout <= std::chrono::milliseconds::zero()) {
            co_return;
        }
        co_await qCoro(this, &SocketWaiter::woke, timeout);
    }

Q_SIGNALS:
    void woke();
};

} // namespace kestrelink
