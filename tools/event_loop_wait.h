#pragma once

// For the tools and benchmarks that drive the real application from main(): let its event loop run
// for a while, or until a task of its own has finished.
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace kestrelink::tooling {

inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the task has finished, at most 30 s.
template <typename T> void finish(QCoro::Task<T> &&task)
{
    // The flag outlives this function: a task that overruns the wait still has somewhere to write.
    auto done = std::make_shared<bool>(false);
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    }(std::move(task), done);
    for (int i = 0; i < 3000 && !*done; ++i) {
        wait(10);
    }
}

} // namespace kestrelink::tooling
