#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <functional>

namespace kestrelink {

// The time of day and the timers of a component, in one place so that tests can move time: the
// base class is the system's clock; a test clock overrides `now` and `callAfter`.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // Calls `action` once, `delay` from now, unless `context` is gone by then.
    virtual void callAfter(std::chrono::milliseconds delay, const QObject *context,
                           std::function<void()> action);
    // Resumes the caller `delay` from now.
    QCoro::Task<> sleepFor(std::chrono::milliseconds delay);

    // The system's clock, shared by everything that is not handed another.
    static std::shared_ptr<Clock> system();
};

} // namespace kestrelink
