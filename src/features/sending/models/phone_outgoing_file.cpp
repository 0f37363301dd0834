/*
 * Turns the phase of a queued file into the lower-case word that PhoneOutgoingFile exposes to QML
 * as its `phase` property.
 */
#include "phone_outgoing_file.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

QString phoneOutgoingPhaseName(PhoneOutgoingPhase phase)
{
    // Rows follow the enum's declaration order; a new phase needs a row here and a higher count
    // than 5.
    static constexpr EnumNames<PhoneOutgoingPhase, 5> kNames(PhoneOutgoingPhase::ready,
                                                             {{{PhoneOutgoingPhase::ready, u"ready"},
                                                               {PhoneOutgoingPhase::sending, u"sending"},
                                                               {PhoneOutgoingPhase::paused, u"paused"},
                                                               {PhoneOutgoingPhase::complete, u"complete"},
                                                               {PhoneOutgoingPhase::failed, u"failed"}}});
    return kNames.name(phase);
}

} // namespace kestrelink
