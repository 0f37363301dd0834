/*
 * Turns a task's exceptions into log warnings, so that the task can be awaited or dropped; a
 * dropped one still runs to its end.
 */
#include "detached_task.h"

namespace kestrelink {

// `category` and `what` are not copied and must outlive the task.
QCoro::Task<> loggingFailure(QCoro::Task<> task, const QLoggingCategory &category, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(category).nospace() << what << " failed: " << error.what();
    } catch (...) {
        qCWarning(category).nospace() << what << " failed";
    }
}

QCoro::Task<> nothingToDo()
{
    co_return;
}

void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *what)
{
    loggingFailure(std::move(task), category, what);
}

} // namespace kestrelink
