/*
 * Decides whether a phone may pair, in a fixed order: required fields, then the device already
 * paired, then the session, then the token or code. The first check that fails sets the failure
 * code; success gives a ConnectedDevice built from the trimmed request fields. It keeps no state,
 * as the session and the time are passed in.
 */
#include "pairing_request_validator.h"

#include "core/networking/lan_address_resolver.h"

namespace kestrelink {

bool PairingRequestValidator::constantTimeEquals(const QString &a, const QString &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Differing bits pile up and are never cleared: '1' against '3' leaves 2, so the result
        // stays non-zero whatever follows.
        difference |= static_cast<char16_t>(a[i].unicode() ^ b[i].unicode());
    }
    return difference == 0;
}

PairingResult PairingRequestValidator::validate(const std::optional<ConnectedDevice> &paired,
                                                const QDateTime &now, const PairingClientRequest &request,
                                                const std::optional<PairingSession> &session) const
{
    const QString deviceId = request.phoneDeviceId.trimmed();
    const QString name = request.phoneName.trimmed();
    const QString platform = request.platform.trimmed();
    if (deviceId.isEmpty() || name.isEmpty() || platform.isEmpty()) {
        return PairingFailureCode::missingFields;
    }
    const QString ip = LanAddressResolver::normalizeIpv4(request.clientIp);
    // Returns before the session is looked at. The same id gets fresh name, platform and address
    // but keeps its first connection time.
    if (paired) {
        if (paired->deviceId() != deviceId) {
            return PairingFailureCode::alreadyPaired;
        }
        return ConnectedDevice(deviceId, name, platform, ip, ConnectedDevice::kDefaultPort,
                               paired->connectedAt());
    }
    // The failure names the credential that was sent; with neither, it is the code failure here
    // and `missingFields` once a session is live.
    if (!session || session->isExpired(now)) {
        return request.token ? PairingFailureCode::invalidOrExpiredToken
                             : PairingFailureCode::invalidOrExpiredCode;
    }
    // A token takes precedence when both are present. Codes are trimmed before comparing, tokens
    // are not.
    if (!request.token) {
        if (!request.code) {
            return PairingFailureCode::missingFields;
        }
        const QString code = request.code->trimmed();
        if (code.size() != 6 || !constantTimeEquals(code, session->code())) {
            return PairingFailureCode::invalidOrExpiredCode;
        }
    } else if (!constantTimeEquals(*request.token, session->token())) {
        return PairingFailureCode::invalidOrExpiredToken;
    }
    return ConnectedDevice(deviceId, name, platform, ip, ConnectedDevice::kDefaultPort, now);
}

} // namespace kestrelink
