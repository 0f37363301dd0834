#pragma once

#include "features/phone/models/connected_device.h"

#include <QDateTime>
#include <QString>
#include <chrono>

namespace kestrelink {

// Where a nearby pair request stands; the name is the `status` word on the wire.
enum class PairRequestStatus { pending, accepted, rejected, expired };

QString pairRequestStatusName(PairRequestStatus status);

// One nearby pair request: a phone's request to this computer, or this computer's invite to a phone.
// Everything but the status is fixed when it is made.
class PendingPairRequest {
    Q_GADGET
    Q_PROPERTY(QString requestId READ requestId CONSTANT)
    Q_PROPERTY(QString deviceId READ deviceId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    Q_PROPERTY(QString ipAddress READ ipAddress CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QDateTime expiresAt READ expiresAt CONSTANT)

public:
    static constexpr std::chrono::seconds kLifetime{60};

    PendingPairRequest() = default;
    PendingPairRequest(QString requestId, QString deviceId, QString name, QString platform, QString ipAddress,
                       int port, QDateTime expiresAt, PairRequestStatus status = PairRequestStatus::pending)
        : _requestId(std::move(requestId)), _deviceId(std::move(deviceId)), _name(std::move(name)),
          _platform(std::move(platform)), _ipAddress(std::move(ipAddress)), _port(port),
          _expiresAt(std::move(expiresAt)), _status(status)
    {
    }

    const QString &requestId() const { return _requestId; }
    const QString &deviceId() const { return _deviceId; }
    const QString &name() const { return _name; }
    const QString &platform() const { return _platform; }
    const QString &ipAddress() const { return _ipAddress; }
    int port() const { return _port; }
    const QDateTime &expiresAt() const { return _expiresAt; }
    PairRequestStatus status() const { return _status; }
    bool isPending() const { return _status == PairRequestStatus::pending; }

    // The same request, now standing at `status`.
    PendingPairRequest withStatus(PairRequestStatus status) const
    {
        PendingPairRequest copy = *this;
        copy._status = status;
        return copy;
    }

    // Expired once marked so, or once `expiresAt` is not later than `now`.
    bool isExpired(const QDateTime &now) const
    {
        return _status == PairRequestStatus::expired || _expiresAt <= now;
    }

    ConnectedDevice toConnectedDevice(const QDateTime &now) const
    {
        return {_deviceId, _name, _platform, _ipAddress, _port, now};
    }

    bool operator==(const PendingPairRequest &) const = default;

private:
    QString _requestId;
    QString _deviceId;
    QString _name;
    QString _platform;
    QString _ipAddress;
    int _port = ConnectedDevice::kDefaultPort;
    QDateTime _expiresAt;
    PairRequestStatus _status = PairRequestStatus::pending;
};

} // namespace kestrelink
