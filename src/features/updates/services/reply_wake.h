#pragma once

#include <QNetworkReply>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <utility>

namespace kestrelink {

// Wakes a coroutine that waits on a reply when its head changes, more of its body arrives or it
// ends, or when the time is up.
// It resumes the coroutine straight from the reply's signal, as QCoro's own reply awaiters do: a
// reply aborted while the application ends (the loop will not turn again) still lets the waiting
// operation run to its end and free its frame.
class ReplyWake {
public:
    explicit ReplyWake(QNetworkReply *reply)
    {
        _timer.setSingleShot(true);
        const auto wake = [this] {
            resume();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &_timer, wake);
        QObject::connect(reply, &QNetworkReply::readyRead, &_timer, wake);
        QObject::connect(reply, &QNetworkReply::finished, &_timer, wake);
        QObject::connect(reply, &QObject::destroyed, &_timer, wake);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, wake);
    }

    struct Awaiter {
        ReplyWake &wake;
        std::chrono::milliseconds timeout;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            wake._waiting = handle;
            if (timeout >= std::chrono::milliseconds::zero()) {
                wake._timer.start(timeout);
            }
        }
        void await_resume() const noexcept {}
    };

    // Resumes at the next change of the reply, or after `timeout` (a negative one: no limit).
    Awaiter next(std::chrono::milliseconds timeout) { return Awaiter{*this, timeout}; }

private:
    // Nothing of this object is touched after the resumed coroutine returns: it may have ended and
    // taken this object with its frame.
    void resume()
    {
        _timer.stop();
        if (auto handle = std::exchange(_waiting, {})) {
            handle.resume();
        }
    }

    QTimer _timer;
    std::coroutine_handle<> _waiting;
};

} // namespace kestrelink
