/*
 * Counts the files in progress in both directions and adds up their speeds into one value, reading
 * only the state passed in and keeping none.
 */
#include "transfer_activity.h"

#include <algorithm>

namespace kestrelink {

TransferActivity TransferActivity::of(const std::optional<IncomingFileTransfer> &incoming,
                                      const Outgoing &outgoing)
{
    int files = 0;
    qint64 speed = 0;
    if (incoming) {
        const IncomingTransferPhase phase = incoming->phase();
        if (phase == IncomingTransferPhase::receiving || phase == IncomingTransferPhase::paused) {
            ++files;
        }
        // A finished or paused record keeps the speed of its last publication; only a transfer that
        // is received moves bytes.
        if (phase == IncomingTransferPhase::receiving) {
            // A negative speed counts as 0, so it cannot lower the total.
            speed += std::max<qint64>(0, incoming->bytesPerSecond());
        }
    }
    const bool pausedHalfway =
        std::any_of(outgoing.files.cbegin(), outgoing.files.cend(),
                    [](const PhoneOutgoingFile &file) { return file.phase() == PhoneOutgoingPhase::paused; });
    // One paused file makes the whole unfinished batch count. With no run and no waiting, files
    // that are complete, paused and ready add 2, while ready files alone add 0.
    if (outgoing.sending || outgoing.waitingForPhone || pausedHalfway) {
        files += static_cast<int>(
            std::count_if(outgoing.files.cbegin(), outgoing.files.cend(), [](const PhoneOutgoingFile &file) {
                return file.phase() != PhoneOutgoingPhase::complete;
            }));
    }
    if (outgoing.sending) {
        speed += std::max<qint64>(0, outgoing.bytesPerSecond);
    }
    return {files, speed};
}

} // namespace kestrelink
