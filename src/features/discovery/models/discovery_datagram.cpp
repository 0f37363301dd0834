/*
 * Builds and reads the JSON messages that peers exchange during discovery. The writers start from
 * a shared header and add their own fields, and readMessage() checks that same header's app and
 * type before handing the object on, leaving the remaining fields to the caller.
 */
#include "discovery_datagram.h"

#include "core/utils/text_codec.h"

namespace kestrelink::discovery {

namespace {
// Dumped without spaces, the header for "discover" is
// {"app":"kestrelink","type":"discover","v":1}, which is the whole 44-byte probe.
Json header(const char *type)
{
    return Json{{"app", "kestrelink"}, {"type", type}, {"v", 1}};
}

QByteArray bytes(const Json &object)
{
    return QByteArray::fromStdString(object.dump());
}
} // namespace

QByteArray discoverProbe()
{
    return bytes(header("discover"));
}

QByteArray announce(const Announce &values)
{
    Json object = header("announce");
    object["id"] = toStd(values.id);
    object["name"] = toStd(values.name);
    object["ip"] = toStd(values.ip);
    object["port"] = values.port;
    object["platform"] = toStd(values.platform);
    object["role"] = "desktop";
    object["pairedPhoneId"] = toStd(values.pairedPhoneId);
    return bytes(object);
}

QByteArray pairInvite(const PairInvite &values)
{
    Json object = header("pair_invite");
    object["requestId"] = toStd(values.requestId);
    object["fromDeviceId"] = toStd(values.fromDeviceId);
    object["fromName"] = toStd(values.fromName);
    object["fromPlatform"] = toStd(values.fromPlatform);
    object["ip"] = toStd(values.ip);
    object["port"] = values.port;
    object["toDeviceId"] = toStd(values.toDeviceId);
    return bytes(object);
}

std::optional<Json> readMessage(const QByteArray &bytes, const char *type)
{
    const std::optional<QString> text = strictUtf8(bytes);
    if (!text) {
        return std::nullopt;
    }
    Json value = Json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    // Malformed text yields a discarded value, which is not an object. That test must come first,
    // as value() throws on anything else; a missing key becomes null and matches nothing.
    if (!value.is_object() || value.value("app", Json()) != "kestrelink" ||
        value.value("type", Json()) != type) {
        return std::nullopt;
    }
    return value;
}

} // namespace kestrelink::discovery
