/*
 * Holds an id, a name and a platform as a value without setters: with() builds a changed copy and
 * leaves the original alone. toJson() and fromJson() use the same three keys, so a stored identity
 * reads back equal as long as its id is not empty. Reading is strict and answers nullopt for
 * anything incomplete.
 */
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

    // The fields a copy may change; a field left out keeps its value.
    struct Changes {
        // Nullopt means keep; an engaged empty string is a change and replaces the old value.
        std::optional<QString> deviceId = std::nullopt;
        std::optional<QString> deviceName = std::nullopt;
        std::optional<QString> platform = std::nullopt;
    };

    DesktopIdentity with(const Changes &changes) const
    {
        return {changes.deviceId.value_or(_deviceId), changes.deviceName.value_or(_deviceName),
                changes.platform.value_or(_platform)};
    }

    // An identity as stored: an id that is not empty, a name and a platform; none otherwise.
    static std::optional<DesktopIdentity> fromJson(const Json &json)
    {
        if (!json.is_object()) {
            return std::nullopt;
        }
        // Points into json, so no string is converted until all checks pass; a missing key and a
        // value of another type both give nullptr.
        const auto text = [&json](const char *key) -> const Json * {
            const auto it = json.find(key);
            return it != json.end() && it->is_string() ? &*it : nullptr;
        };
        const Json *id = text("deviceId");
        const Json *name = text("deviceName");
        const Json *platform = text("platform");
        // An empty name or platform is accepted; only the id must have content.
        if (!id || !name || !platform || id->get_ref<const std::string &>().empty()) {
            return std::nullopt;
        }
        return DesktopIdentity(toQString(*id), toQString(*name), toQString(*platform));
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
    // A default-constructed identity has this platform but an empty id, so fromJson() would refuse
    // its JSON.
    QString _platform = kPlatform;
};

} // namespace kestrelink
