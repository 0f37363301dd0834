#include "clock.h"

#include <QObject>
#include <QTimer>

#include <coroutine>

namespace kestrelink {

namespace {

// Suspends the coroutine until the clock calls back. The guard lives in the coroutine's frame and is
// the callback's context, so a frame that is destroyed while it waits is never resumed. (A dropped
// task keeps running to its end: callers check their own objects after the sleep.)
struct ResumeAfter {
    Clock &clock;
    std::chrono::milliseconds delay;
    const QObject &guard;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        clock.callAfter(delay, &guard, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

void Clock::callAfter(std::chrono::milliseconds delay, const QObject *context, std::function<void()> action)
{
    QTimer::singleShot(delay, context, std::move(action));
}

QCoro::Task<> Clock::sleepFor(std::chrono::milliseconds delay)
{
    const QObject guard;
    co_await ResumeAfter{*this, delay, guard};
}

std::shared_ptr<Clock> Clock::system()
{
    static const auto clock = std::make_shared<Clock>();
    return clock;
}

} // namespace kestrelink
