/*
 * Names the reasons for refusing a pair request and maps each to the word and the HTTP status sent
 * to the phone.
 */
#pragma once

namespace kestrelink {

// Why a pair request was refused, with its wire code and HTTP status.
enum class PairingFailureCode {
    invalidJson,
    missingFields,
    invalidOrExpiredToken,
    invalidOrExpiredCode,
    alreadyPaired
};

// The words are part of the protocol with the phone, so renaming one changes what the phone
// receives. They are string literals: the caller must not free them.
constexpr const char *pairingFailureWireCode(PairingFailureCode code)
{
    switch (code) {
    case PairingFailureCode::invalidJson:
        return "invalid_json";
    case PairingFailureCode::missingFields:
        return "missing_fields";
    case PairingFailureCode::invalidOrExpiredToken:
        return "invalid_or_expired_token";
    case PairingFailureCode::invalidOrExpiredCode:
        return "invalid_or_expired_code";
    case PairingFailureCode::alreadyPaired:
        break;
    }
    return "already_paired";
}

// A malformed body gives 400, a bad or outdated secret 401, and a conflict with an existing
// pairing 409.
constexpr int pairingFailureStatus(PairingFailureCode code)
{
    switch (code) {
    case PairingFailureCode::invalidJson:
    case PairingFailureCode::missingFields:
        return 400;
    case PairingFailureCode::invalidOrExpiredToken:
    case PairingFailureCode::invalidOrExpiredCode:
        return 401;
    case PairingFailureCode::alreadyPaired:
        break;
    }
    return 409;
}

} // namespace kestrelink
