/*
 * Builds a pairing session from the desktop's identity, address and port, with a newly generated
 * code and token and an expiry counted from the `now` passed in.
 */
#include "pairing_session_factory.h"

#include "core/security/secure_random.h"

namespace kestrelink {

PairingSession PairingSessionFactory::create(const DesktopIdentity &identity, const QString &ip,
                                             const QDateTime &now, int port) const
{
    return {identity.deviceId(),
            identity.deviceName(),
            ip,
            port,
            generateSixDigitPairingCode(),
            generatePairingToken(),
            now,
            now.addSecs(PairingSession::kLifetime.count())};
}

} // namespace kestrelink
