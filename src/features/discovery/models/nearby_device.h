/*
 * Holds what one device told about itself as a plain value, readable from C++ and through Qt's
 * meta-object properties, with no setters for single fields. The phone test is worked out from the
 * platform text at each call and not stored.
 */
#pragma once

#include <QMetaType>
#include <QString>

namespace kestrelink {

// A device that answered a nearby scan, by UDP announce or over HTTP.
class NearbyDevice {
    Q_GADGET
    Q_PROPERTY(QString deviceId READ deviceId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString ip READ ip CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    Q_PROPERTY(bool isPhone READ isPhone CONSTANT)

public:
    NearbyDevice() = default;
    NearbyDevice(QString deviceId, QString name, QString ip, int port, QString platform)
        : _deviceId(std::move(deviceId)), _name(std::move(name)), _ip(std::move(ip)), _port(port),
          _platform(std::move(platform))
    {
    }

    const QString &deviceId() const { return _deviceId; }
    const QString &name() const { return _name; }
    const QString &ip() const { return _ip; }
    int port() const { return _port; }
    const QString &platform() const { return _platform; }

    // Android in any spelling, or exactly "ios" or "phone".
    bool isPhone() const
    {
        const QString lower = _platform.toLower();
        return lower.contains(QStringLiteral("android")) || lower == QStringLiteral("ios") ||
               lower == QStringLiteral("phone");
    }

    // Compares all five fields, so the same device id with a new address or port counts as
    // unequal. Code that looks for a known device must compare deviceId() instead.
    bool operator==(const NearbyDevice &) const = default;

private:
    QString _deviceId;
    QString _name;
    QString _ip;
    int _port = 0;
    QString _platform;
};

} // namespace kestrelink
