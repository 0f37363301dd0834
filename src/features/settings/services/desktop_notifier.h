#pragma once

#include <QCoroTask>
#include <QString>

namespace kestrelink {

// The notification after a received file: "File received: {name}". Never reports a failure; the
// name is passed as data, never through a shell or a script.
class DesktopNotifier {
public:
    static QString textFor(const QString &fileName);

    QCoro::Task<> show(QString fileName) const;
};

} // namespace kestrelink
