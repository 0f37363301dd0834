#pragma once

#include "features/pairing/models/pairing_client_request.h"
#include "features/pairing/models/pairing_failure_code.h"
#include "features/pairing/models/pairing_session.h"
#include "features/phone/models/connected_device.h"

#include <optional>
#include <variant>

namespace kestrelink {

// Either the refusal or the phone that may pair.
using PairingResult = std::variant<PairingFailureCode, ConnectedDevice>;

// Decides whether a phone that presents a token or a code may pair.
class PairingRequestValidator {
public:
    PairingResult validate(const std::optional<ConnectedDevice> &paired, const QDateTime &now,
                           const PairingClientRequest &request,
                           const std::optional<PairingSession> &session) const;

    // Equal texts, compared over their whole length whatever the first difference.
    static bool constantTimeEquals(const QString &a, const QString &b);
};

} // namespace kestrelink
