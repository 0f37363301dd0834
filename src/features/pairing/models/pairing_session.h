/*
 * Holds one pairing offer: who this computer is, where it listens, the two secrets and how long
 * they hold. The fields are set at construction; ending a session early yields a changed copy. The
 * QR payload is JSON built from these fields on request.
 */
#pragma once

#include "core/utils/json_file.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace kestrelink {

// The short-lived secret that lets a phone pair: a token for the QR code and a six-digit code.
class PairingSession {
public:
    // Not applied by this class: whoever builds a session passes the expiry. Created at 10:00:00,
    // a session of this length ends at 10:03:00.
    static constexpr std::chrono::seconds kLifetime{180};
    static constexpr int kVersion = 1;

    // The text arguments are all QString, so swapping `code` and `token` would still compile.
    PairingSession(QString deviceId, QString deviceName, QString ip, int port, QString code, QString token,
                   QDateTime createdAt, QDateTime expiresAt)
        : _deviceId(std::move(deviceId)), _deviceName(std::move(deviceName)), _ip(std::move(ip)), _port(port),
          _code(std::move(code)), _token(std::move(token)), _createdAt(std::move(createdAt)),
          _expiresAt(std::move(expiresAt))
    {
    }

    const QString &deviceId() const { return _deviceId; }
    const QString &deviceName() const { return _deviceName; }
    const QString &ip() const { return _ip; }
    int port() const { return _port; }
    const QString &code() const { return _code; }
    const QString &token() const { return _token; }
    const QDateTime &createdAt() const { return _createdAt; }
    const QDateTime &expiresAt() const { return _expiresAt; }
    int version() const { return kVersion; }

    // The same session, expiring at `expiresAt` instead.
    PairingSession endingAt(QDateTime expiresAt) const
    {
        PairingSession copy = *this;
        copy._expiresAt = std::move(expiresAt);
        return copy;
    }

    // Strictly later than the expiry.
    bool isExpired(const QDateTime &now) const { return now > _expiresAt; }
    // Whole seconds: an expiry at 10:03:00.900 is sent as 10:03:00, slightly earlier than
    // isExpired() applies here.
    qint64 expiryUnixSeconds() const { return _expiresAt.toSecsSinceEpoch(); }

    // The six-digit code is left out, since the QR code carries the token. The short keys keep the
    // payload, and so the QR code, small.
    Json toQrMap() const
    {
        return Json{
            {"v", kVersion}, {"id", toStd(_deviceId)}, {"name", toStd(_deviceName)}, {"ip", toStd(_ip)},
            {"port", _port}, {"token", toStd(_token)}, {"exp", expiryUnixSeconds()}};
    }
    QString toQrPayload() const { return QString::fromStdString(toQrMap().dump()); }

private:
    QString _deviceId;
    QString _deviceName;
    QString _ip;
    int _port;
    QString _code;
    QString _token;
    QDateTime _createdAt;
    QDateTime _expiresAt;
};

} // namespace kestrelink
