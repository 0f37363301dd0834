#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

namespace kestrelink {

// The notification after a received file: "File received: {name}". Never reports a failure; the
// name is passed as data, never through a shell or a script.
class DesktopNotifier {
    Q_DECLARE_TR_FUNCTIONS(DesktopNotifier)

public:
    static QString textFor(const QString &fileName);

    QCoro::Task<> show(QString fileName) const;
    // A notification with this text; the text is shown as it is, never read as markup.
    QCoro::Task<> showText(QString text) const;
};

} // namespace kestrelink
