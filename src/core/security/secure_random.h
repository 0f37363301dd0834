#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace kestrelink {

// Random values for tokens, codes and ids, all drawn from the operating system's secure source.

// 32 random bytes as unpadded URL-safe Base64: always 43 characters.
QString generatePairingToken();
// A uniform value in [0, 1000000) as six decimal digits, zero-padded.
QString generateSixDigitPairingCode();
// An RFC 4122 version 4 UUID in canonical lower-case form (36 characters).
QString generateUuidV4();
// A secret masked for diagnostic lines: "***" below 8 characters, else first 4, "…", last 2.
QString redactSecret(const QString &text);

namespace detail {
// The formatting halves of the generators, separate so that fixed inputs can be checked.
QString pairingTokenFromBytes(const QByteArray &bytes);
QString sixDigitCodeFromValue(std::uint32_t value);
QString uuidV4FromBytes(QByteArray bytes);
} // namespace detail

} // namespace kestrelink
