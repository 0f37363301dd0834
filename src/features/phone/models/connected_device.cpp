/*
 * Holds the details of a connected phone and converts them to and from JSON. `with` makes a
 * changed copy and leaves the original alone. Times are written as UTC text and read back as local
 * time, so `toJson` and `fromJson` keep the same instant to the millisecond.
 */
#include "connected_device.h"

#include "core/networking/lan_address_resolver.h"

#include <QTimeZone>

namespace kestrelink {

using namespace Qt::StringLiterals;

ConnectedDevice::ConnectedDevice(QString deviceId, QString name, QString platform, QString ipAddress,
                                 int port, QDateTime connectedAt)
    : _deviceId(std::move(deviceId)), _name(std::move(name)), _platform(std::move(platform)),
      _ipAddress(std::move(ipAddress)), _port(port), _connectedAt(std::move(connectedAt))
{
}

ConnectedDevice ConnectedDevice::with(const Changes &changes) const
{
    // A field not set in `changes` keeps its present value; one set to an empty text does replace
    // it.
    return {changes.deviceId.value_or(_deviceId), changes.name.value_or(_name),
            changes.platform.value_or(_platform), changes.ipAddress.value_or(_ipAddress),
            changes.port.value_or(_port),         changes.connectedAt.value_or(_connectedAt)};
}

QString ConnectedDevice::formatTimestamp(const QDateTime &time)
{
    // The conversion must come first, since the Z is simply appended: 14:00 at UTC+2 is written as
    // 12:00:00.000Z.
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
}

QDateTime ConnectedDevice::parseTimestamp(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // Unreadable or empty text gives the start of 1970, so `fromJson` still returns the device
        // when only its time is bad.
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
    }
    return parsed.toLocalTime();
}

Json ConnectedDevice::toJson() const
{
    return Json{{"deviceId", toStd(_deviceId)},
                {"name", toStd(_name)},
                {"platform", toStd(_platform)},
                {"ipAddress", toStd(_ipAddress)},
                {"port", _port},
                {"connectedAt", toStd(formatTimestamp(_connectedAt))}};
}

std::optional<ConnectedDevice> ConnectedDevice::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto text = [&json](const char *key, const QString &fallback) {
        // The fallback stands in for a missing or null key, not for blank text: a platform of
        // spaces ends up empty, not "android".
        return jsonfile::optionalText(json, key).value_or(fallback).trimmed();
    };
    ConnectedDevice device;
    try {
        device._deviceId = text("deviceId", {});
        device._name = text("name", {});
        device._platform = text("platform", u"android"_s);
        device._ipAddress = LanAddressResolver::normalizeIpv4(text("ipAddress", {}));
        device._connectedAt = parseTimestamp(text("connectedAt", {}));
        // Without a port, or with null, the device keeps the one it was constructed with. A port
        // given as text, such as "8080", rejects the whole entry.
        if (const auto it = json.find("port"); it != json.end() && !it->is_null()) {
            if (!it->is_number()) {
                return std::nullopt;
            }
            device._port = jsonfile::truncatedInt(*it);
        }
    } catch (const std::runtime_error &) {
        return std::nullopt; // a key of the wrong JSON type
    }
    return device;
}

} // namespace kestrelink
