#pragma once

#include "core/networking/default_ports.h"
#include "core/utils/json_file.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

// The paired phone: at most one at a time, remembered across restarts.
class ConnectedDevice {
    Q_GADGET
    Q_PROPERTY(QString deviceId READ deviceId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    Q_PROPERTY(QString ipAddress READ ipAddress CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QDateTime connectedAt READ connectedAt CONSTANT)

public:
    static constexpr int kDefaultPort = kDefaultApiPort;

    ConnectedDevice() = default;
    ConnectedDevice(QString deviceId, QString name, QString platform, QString ipAddress, int port,
                    QDateTime connectedAt);

    const QString &deviceId() const { return _deviceId; }
    const QString &name() const { return _name; }
    const QString &platform() const { return _platform; }
    const QString &ipAddress() const { return _ipAddress; }
    int port() const { return _port; }
    const QDateTime &connectedAt() const { return _connectedAt; }

    // The fields a copy may change; a field left out keeps its value.
    struct Changes {
        std::optional<QString> deviceId = std::nullopt;
        std::optional<QString> name = std::nullopt;
        std::optional<QString> platform = std::nullopt;
        std::optional<QString> ipAddress = std::nullopt;
        std::optional<int> port = std::nullopt;
        std::optional<QDateTime> connectedAt = std::nullopt;
    };

    ConnectedDevice with(const Changes &changes) const;

    Json toJson() const;
    // Applies the read rules; none when a key has the wrong JSON type.
    static std::optional<ConnectedDevice> fromJson(const Json &json);

    // "2024-03-09T14:05:00.000Z": UTC with milliseconds.
    static QString formatTimestamp(const QDateTime &time);
    // ISO 8601 in local time; the epoch when missing or unreadable.
    static QDateTime parseTimestamp(const QString &text);

    bool operator==(const ConnectedDevice &) const = default;

private:
    QString _deviceId;
    QString _name;
    QString _platform = QStringLiteral("android");
    QString _ipAddress;
    int _port = kDefaultPort;
    QDateTime _connectedAt;
};

} // namespace kestrelink
