#include "pending_pair_request.h"

namespace kestrelink {

QString pairRequestStatusName(PairRequestStatus status)
{
    switch (status) {
    case PairRequestStatus::accepted:
        return QStringLiteral("accepted");
    case PairRequestStatus::rejected:
        return QStringLiteral("rejected");
    case PairRequestStatus::expired:
        return QStringLiteral("expired");
    case PairRequestStatus::pending:
        break;
    }
    return QStringLiteral("pending");
}

} // namespace kestrelink
