/*
 * Gives the status of a nearby pair request its word for the wire.
 */
#include "pending_pair_request.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

QString pairRequestStatusName(PairRequestStatus status)
{
    // A new status needs a row here and a larger count. The words are read by the phone, so they
    // are not translated.
    static constexpr EnumNames<PairRequestStatus, 4> kNames(PairRequestStatus::pending,
                                                            {{{PairRequestStatus::pending, u"pending"},
                                                              {PairRequestStatus::accepted, u"accepted"},
                                                              {PairRequestStatus::rejected, u"rejected"},
                                                              {PairRequestStatus::expired, u"expired"}}});
    return kNames.name(status);
}

} // namespace kestrelink
