#pragma once

#include "features/transfer/services/received_files_store.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace kestrelink {

// The status bar's action: "Open folder" opens the save folder (made first when missing) in the
// file manager; when that cannot be done, a line for the snack bar says why. What the bar shows of
// the transfers is the pairing controller's `transferActivity`.
class StatusBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::ReceivedFilesStore *receivedFiles READ receivedFiles WRITE setReceivedFiles NOTIFY
                   servicesChanged)

public:
    explicit StatusBarModel(QObject *parent = nullptr) : QObject(parent) {}

    ReceivedFilesStore *receivedFiles() const { return _receivedFiles; }
    void setReceivedFiles(ReceivedFilesStore *receivedFiles);

    Q_INVOKABLE void openSaveFolder();
    // The same, for a caller that waits for it to end.
    QCoro::Task<> openSaveFolderTask();

Q_SIGNALS:
    void servicesChanged();
    // A line for the snack bar.
    void message(const QString &text);

private:
    QPointer<ReceivedFilesStore> _receivedFiles;
};

} // namespace kestrelink
