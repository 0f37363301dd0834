/*
 * Gives each phase of an incoming transfer the word that the status route answers.
 */
#include "incoming_file_transfer.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

QString incomingTransferStatusWord(IncomingTransferPhase phase)
{
    // The words are not the enumerator names: awaitingAccept answers "pending" and receiving
    // answers "accepted". A new phase needs its own row and a larger 5.
    static constexpr EnumNames<IncomingTransferPhase, 5> kWords(
        IncomingTransferPhase::cancelled, {{{IncomingTransferPhase::awaitingAccept, u"pending"},
                                            {IncomingTransferPhase::receiving, u"accepted"},
                                            {IncomingTransferPhase::paused, u"paused"},
                                            {IncomingTransferPhase::complete, u"complete"},
                                            {IncomingTransferPhase::cancelled, u"cancelled"}}});
    return kWords.name(phase);
}

} // namespace kestrelink
