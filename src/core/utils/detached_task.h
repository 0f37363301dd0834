#pragma once

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QLoggingCategory>

namespace kestrelink {

// Runs a task that nobody waits for. What it throws is logged under `category`, never dropped.
void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

// A task that has nothing to do, for an operation that finds nothing to act on.
QCoro::Task<> nothingToDo();

// The same for a task that QML starts: QML may follow it with `then`, and a failure is logged.
QCoro::QmlTask qmlTask(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

} // namespace kestrelink
