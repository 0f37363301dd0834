#pragma once

#include "features/sending/models/transfer_activity.h"
#include "features/sending/services/phone_send_queue.h"
#include "features/transfer/services/incoming_transfers.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// Follows the incoming transfer and the queue of files for the phone, and keeps their combined
// activity. `changed` fires only when the activity itself changes, so that what shows it is not
// worked out again at every other change of either (a progress step, a name, a message).
class TransferActivityTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing controller owns the transfer activity")
    // The files in progress both ways and their speed.
    Q_PROPERTY(kestrelink::TransferActivity activity READ activity NOTIFY changed)

public:
    TransferActivityTracker(const IncomingTransfers &incoming, const PhoneSendQueue &outgoing,
                            QObject *parent = nullptr);

    const TransferActivity &activity() const { return _activity; }

Q_SIGNALS:
    void changed();

private:
    void update();

    const IncomingTransfers &_incoming;
    const PhoneSendQueue &_outgoing;
    TransferActivity _activity;
};

} // namespace kestrelink
