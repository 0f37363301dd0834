/*
 * Logs a task's failure and ends normally, so QML's `then` follows either way.
 */
#include "qml_task.h"

#include "core/utils/detached_task.h"

namespace kestrelink {

QCoro::QmlTask qmlTask(QCoro::Task<> task, const QLoggingCategory &category, const char *what)
{
    return loggingFailure(std::move(task), category, what);
}

} // namespace kestrelink
