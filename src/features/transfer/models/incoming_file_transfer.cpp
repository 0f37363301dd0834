#include "incoming_file_transfer.h"

namespace kestrelink {

QString incomingTransferStatusWord(IncomingTransferPhase phase)
{
    switch (phase) {
    case IncomingTransferPhase::awaitingAccept:
        return QStringLiteral("pending");
    case IncomingTransferPhase::receiving:
        return QStringLiteral("accepted");
    case IncomingTransferPhase::paused:
        return QStringLiteral("paused");
    case IncomingTransferPhase::complete:
        return QStringLiteral("complete");
    case IncomingTransferPhase::cancelled:
        break;
    }
    return QStringLiteral("cancelled");
}

} // namespace kestrelink
