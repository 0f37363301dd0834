#include "detached_task.h"

namespace kestrelink {

namespace {

QCoro::Task<> logFailure(QCoro::Task<> task, const QLoggingCategory &category, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(category).nospace() << what << " failed: " << error.what();
    } catch (...) {
        qCWarning(category).nospace() << what << " failed";
    }
}

} // namespace

QCoro::Task<> nothingToDo()
{
    co_return;
}

void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *what)
{
    logFailure(std::move(task), category, what);
}

QCoro::QmlTask qmlTask(QCoro::Task<> task, const QLoggingCategory &category, const char *what)
{
    return logFailure(std::move(task), category, what);
}

} // namespace kestrelink
