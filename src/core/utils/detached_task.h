#pragma once

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QLoggingCategory>

namespace kestrelink {

// Runs a task that nobody waits for. What it throws is logged under `category`, never dropped.
void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

// The same for a task that QML starts: QML may follow it with `then`, and a failure is logged.
QCoro::QmlTask qmlTask(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

} // namespace kestrelink
