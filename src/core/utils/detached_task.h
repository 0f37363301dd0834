#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

namespace kestrelink {

// Runs a task that nobody waits for. What it throws is logged under `category`, never dropped.
void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

// A task that has nothing to do, for an operation that finds nothing to act on.
QCoro::Task<> nothingToDo();

// The task itself, with what it throws logged under `category` rather than passed on.
QCoro::Task<> loggingFailure(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

} // namespace kestrelink
