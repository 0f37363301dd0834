#pragma once

#include "features/sending/models/phone_outgoing_file.h"
#include "features/transfer/models/incoming_file_transfer.h"

#include <QList>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrelink {

// What moves between the phone and this computer right now, both ways: how many files are in
// progress and their combined speed, as the window's status bar shows them.
//
// A file is in progress from the moment it is on its way until it has arrived or was given up,
// paused ones included:
// - the file coming from the phone once accepted, while it is received or paused (one that waits
//   for the user's answer has not started; a complete or cancelled one has ended);
// - on the way to the phone, each file not yet sent of a batch that is under way: a run that sends
//   (the file offered or uploaded, and those after it), a batch that waits for the phone to come
//   back, or one the user paused halfway through a file.
// The speed adds up what each direction measured, and only while bytes flow: the incoming file while
// it is received, the upload while a run sends.
class TransferActivity {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(int filesInProgress READ filesInProgress CONSTANT)
    Q_PROPERTY(qint64 bytesPerSecond READ bytesPerSecond CONSTANT)

public:
    // The queue of files for the phone, as far as the activity reads it.
    struct Outgoing {
        QList<PhoneOutgoingFile> files;
        bool sending = false;         // a run is under way
        bool waitingForPhone = false; // the batch goes on by itself once the phone is back
        qint64 bytesPerSecond = 0;    // the speed the run measured for its upload
    };

    TransferActivity() = default;
    TransferActivity(int filesInProgress, qint64 bytesPerSecond)
        : _filesInProgress(filesInProgress), _bytesPerSecond(bytesPerSecond)
    {
    }

    static TransferActivity of(const std::optional<IncomingFileTransfer> &incoming, const Outgoing &outgoing);

    int filesInProgress() const { return _filesInProgress; }
    qint64 bytesPerSecond() const { return _bytesPerSecond; }

    bool operator==(const TransferActivity &) const = default;

private:
    int _filesInProgress = 0;
    qint64 _bytesPerSecond = 0;
};

} // namespace kestrelink
