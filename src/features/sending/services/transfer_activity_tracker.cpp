/*
 * Merges the incoming transfer and the send queue into one activity value, recomputed in full
 * whenever either of them signals a change.
 */
#include "transfer_activity_tracker.h"

namespace kestrelink {

TransferActivityTracker::TransferActivityTracker(const IncomingTransfers &incoming,
                                                 const PhoneSendQueue &outgoing, QObject *parent)
    : QObject(parent), _incoming(incoming), _outgoing(outgoing)
{
    connect(&_incoming, &IncomingTransfers::changed, this, &TransferActivityTracker::update);
    connect(&_outgoing, &PhoneSendQueue::changed, this, &TransferActivityTracker::update);
    // Fills the activity before either source has signalled, so the first reader does not get a
    // default value.
    update();
}

void TransferActivityTracker::update()
{
    const TransferActivity activity = TransferActivity::of(
        _incoming.current(), {_outgoing.files(), _outgoing.isSending(), _outgoing.isWaitingForPhone(),
                              _outgoing.bytesPerSecond()});
    if (activity == _activity) {
        return;
    }
    // Stored before the signal, so that a slot reading `activity()` gets the new value.
    _activity = activity;
    Q_EMIT changed();
}

} // namespace kestrelink
