/*
 * Draws bytes and numbers from the system generator and shapes them into tokens, codes and ids.
 * Drawing is kept apart from formatting, so the `detail` functions give the same text for the same
 * input. Nothing is kept between calls.
 */
#include "secure_random.h"

#include <QRandomGenerator>

namespace kestrelink {

namespace {

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (auto &byte : bytes) {
        byte = static_cast<char>(generator->bounded(256));
    }
    return bytes;
}

} // namespace

namespace detail {

QString pairingTokenFromBytes(const QByteArray &bytes)
{
    // 32 bytes are ten groups of three (40 characters) and two bytes over (3 more), hence 43
    // without padding.
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sixDigitCodeFromValue(std::uint32_t value)
{
    // Pads but never cuts: 42 gives "000042", 1234567 would keep seven digits.
    return QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
}

QString uuidV4FromBytes(QByteArray bytes)
{
    Q_ASSERT(bytes.size() == 16);
    // The high bits carry version and variant: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

} // namespace detail

QString generatePairingToken()
{
    return detail::pairingTokenFromBytes(randomBytes(32));
}

QString generateSixDigitPairingCode()
{
    return detail::sixDigitCodeFromValue(QRandomGenerator::system()->bounded(1000000u));
}

QString generateUuidV4()
{
    return detail::uuidV4FromBytes(randomBytes(16));
}

QString redactSecret(const QString &text)
{
    // The six characters shown below would reveal a shorter text almost or entirely.
    if (text.size() < 8) {
        return QStringLiteral("***");
    }
    return text.left(4) + QChar(0x2026) + text.right(2);
}

} // namespace kestrelink
