#pragma once

#include "core/platform/desktop_identity.h"
#include "features/pairing/models/pairing_session.h"

namespace kestrelink {

// Makes pairing sessions with a fresh code and token.
class PairingSessionFactory {
public:
    PairingSession create(const DesktopIdentity &identity, const QString &ip, const QDateTime &now,
                          int port) const;
};

} // namespace kestrelink
