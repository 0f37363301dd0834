#pragma once

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QLoggingCategory>

namespace kestrelink {

// A task that QML starts: QML may follow it with `then`, and what it throws is logged under
// `category`, never dropped.
QCoro::QmlTask qmlTask(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

} // namespace kestrelink
