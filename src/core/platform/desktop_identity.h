#pragma once

#include "core/utils/json_file.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

// This computer as peers see it.
class DesktopIdentity {
    Q_GADGET
    Q_PROPERTY(QString deviceId READ deviceId CONSTANT)
    Q_PROPERTY(QString deviceName READ deviceName CONSTANT)
    Q_PROPERTY(QString platform READ platform CONSTANT)

public:
    static inline const QString kPlatform = QStringLiteral("windows");

    DesktopIdentity() = default;
    DesktopIdentity(QString deviceId, QString deviceName, QString platform = kPlatform)
        : _deviceId(std::move(deviceId)), _deviceName(std::move(deviceName)), _platform(std::move(platform))
    {
    }

    const QString &deviceId() const { return _deviceId; }
    const QString &deviceName() const { return _deviceName; }
    const QString &platform() const { return _platform; }

    DesktopIdentity copyWith(std::optional<QString> deviceId = {}, std::optional<QString> deviceName = {},
                             std::optional<QString> platform = {}) const
    {
        return {deviceId.value_or(_deviceId), deviceName.value_or(_deviceName), platform.value_or(_platform)};
    }

    Json toJson() const
    {
        return Json{{"deviceId", toStd(_deviceId)},
                    {"deviceName", toStd(_deviceName)},
                    {"platform", toStd(_platform)}};
    }

    bool operator==(const DesktopIdentity &) const = default;

private:
    QString _deviceId;
    QString _deviceName;
    QString _platform = kPlatform;
};

} // namespace kestrelink
