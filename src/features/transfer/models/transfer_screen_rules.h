#pragma once

#include "features/transfer/models/incoming_transfer_texts.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

namespace kestrelink {

// The display texts of files and transfers that the screens show: a file's type label and icon, and
// the texts of the incoming transfer.
class TransferScreenRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString shortTypeLabel(const QString &fileName);
    Q_INVOKABLE static QString fileIcon(const QString &fileName);
    // The texts of an incoming transfer (an `IncomingFileTransfer`); empty ones for anything else.
    Q_INVOKABLE static kestrelink::IncomingTransferTexts incomingTransfer(const QVariant &transfer);
};

} // namespace kestrelink
