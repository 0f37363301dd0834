#pragma once

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace kestrelink {

// Wakes a coroutine that waits on a socket when anything happens to it: data arrived, bytes were
// written, it disconnected, failed or changed state (for a listener: a connection arrived or accepting
// failed); or when the time is up. One waiter per socket, owned by the coroutine. However many of these
// happen at once, the coroutine is resumed once, from the event loop rather than from inside the socket's own
// signal, and never after the waiter is gone.
class SocketWaiter : public QObject {
    Q_OBJECT

public:
    explicit SocketWaiter(QAbstractSocket *socket) : SocketWaiter()
    {
        connect(socket, &QIODevice::readyRead, this, &SocketWaiter::wake);
        connect(socket, &QIODevice::bytesWritten, this, &SocketWaiter::wake);
        connect(socket, &QAbstractSocket::disconnected, this, &SocketWaiter::wake);
        connect(socket, &QAbstractSocket::errorOccurred, this, &SocketWaiter::wake);
        connect(socket, &QAbstractSocket::stateChanged, this, &SocketWaiter::wake);
        connect(socket, &QObject::destroyed, this, &SocketWaiter::wake);
    }

    explicit SocketWaiter(QTcpServer *listener) : SocketWaiter()
    {
        connect(listener, &QTcpServer::newConnection, this, &SocketWaiter::wake);
        connect(listener, &QTcpServer::acceptError, this, &SocketWaiter::wake);
        connect(listener, &QObject::destroyed, this, &SocketWaiter::wake);
    }

    struct Awaiter {
        SocketWaiter &waiter;
        std::chrono::milliseconds timeout;
        bool await_ready() const noexcept { return timeout <= std::chrono::milliseconds::zero(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            waiter._waiting = handle;
            waiter._timer.start(timeout);
        }
        void await_resume() const noexcept {}
    };

    // Resumes after the next event or the timeout, whichever comes first.
    Awaiter wait(std::chrono::milliseconds timeout) { return Awaiter{*this, timeout}; }

    // Resumes the waiting coroutine at the event loop's next turn, as an event on the socket would:
    // for an owner that changed what the coroutine waits for.
    void wakeSoon() { wake(); }

    // Resumes the waiting coroutine now, as an event would at the event loop's next turn: for an
    // owner that has ended the socket and must not leave the coroutine waiting on a loop that may
    // never turn again. Not from inside one of the socket's own signals.
    void resumeNow()
    {
        wake();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }

private:
    SocketWaiter()
    {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &SocketWaiter::wake);
    }

    void wake()
    {
        if (!_waiting || _wakePosted) {
            return;
        }
        _wakePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _wakePosted = false;
                _timer.stop();
                if (auto handle = std::exchange(_waiting, {})) {
                    handle.resume();
                }
            },
            Qt::QueuedConnection);
    }

    QTimer _timer;
    std::coroutine_handle<> _waiting;
    bool _wakePosted = false;
};

} // namespace kestrelink
