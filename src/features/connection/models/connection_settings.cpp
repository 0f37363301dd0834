/*
 * Creates, copies and converts the record of connection settings. The record has no setters: a
 * change goes through with(), which lays the given fields over the current ones and returns a new
 * record. toJson() and fromJson() are not exact mirrors, since a password is accepted on reading
 * but not written. Reading fills absent keys with defaults, yet drops the whole record when a key
 * has the wrong type.
 */
#include "connection_settings.h"

namespace kestrelink {

ConnectionSettings::ConnectionSettings(bool discoveryVisible, int preferredPort, bool requireConfirmation,
                                       bool hideCompleteUnder5Mb, bool ftpEnabled, QString ftpUsername,
                                       QString ftpPassword, int ftpPort)
    : _discoveryVisible(discoveryVisible), _preferredPort(preferredPort),
      _requireConfirmation(requireConfirmation), _hideCompleteUnder5Mb(hideCompleteUnder5Mb),
      _ftpEnabled(ftpEnabled), _ftpUsername(std::move(ftpUsername)), _ftpPassword(std::move(ftpPassword)),
      _ftpPort(ftpPort)
{
}

ConnectionSettings ConnectionSettings::with(const Changes &changes) const
{
    // The order must match the constructor's parameters; two swapped bools or strings would still
    // compile. A field that is set to an empty string counts as a change, so passing an empty
    // ftpPassword clears the password instead of keeping it.
    return {changes.discoveryVisible.value_or(_discoveryVisible),
            changes.preferredPort.value_or(_preferredPort),
            changes.requireConfirmation.value_or(_requireConfirmation),
            changes.hideCompleteUnder5Mb.value_or(_hideCompleteUnder5Mb),
            changes.ftpEnabled.value_or(_ftpEnabled),
            changes.ftpUsername.value_or(_ftpUsername),
            changes.ftpPassword.value_or(_ftpPassword),
            changes.ftpPort.value_or(_ftpPort)};
}

Json ConnectionSettings::toJson() const
{
    return Json{{"discoveryVisible", _discoveryVisible},
                {"preferredPort", _preferredPort},
                {"requireConfirmation", _requireConfirmation},
                {"hideCompleteUnder5Mb", _hideCompleteUnder5Mb},
                {"ftpEnabled", _ftpEnabled},
                {"ftpUsername", toStd(_ftpUsername)},
                {"ftpPort", _ftpPort}};
}

std::optional<ConnectionSettings> ConnectionSettings::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    // Shared by all the readers below through capture by reference, so that they can return plain
    // values and the verdict falls once, at the end.
    bool wrongType = false;
    // Each reader answers the default for a missing or null key and flags any other type mismatch.
    const auto field = [&](const char *key, auto &&accepts) -> const Json * {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) {
            return nullptr;
        }
        if (!accepts(*it)) {
            wrongType = true;
            return nullptr;
        }
        return &*it;
    };
    const auto boolean = [&](const char *key, bool fallback) {
        const Json *value = field(key, [](const Json &v) { return v.is_boolean(); });
        return value ? value->get<bool>() : fallback;
    };
    const auto integer = [&](const char *key, int fallback) {
        // Any JSON number passes, so 8080.0 is not a wrong type; truncatedInt makes the int from
        // it.
        const Json *value = field(key, [](const Json &v) { return v.is_number(); });
        if (!value) {
            return fallback;
        }
        return jsonfile::truncatedInt(*value);
    };
    // Answers none instead of taking a fallback, which leaves each caller to decide what an absent
    // text means.
    const auto text = [&](const char *key) -> std::optional<QString> {
        const Json *value = field(key, [](const Json &v) { return v.is_string(); });
        return value ? std::optional(toQString(*value)) : std::nullopt;
    };

    ConnectionSettings settings;
    settings._discoveryVisible = boolean("discoveryVisible", true);
    settings._preferredPort = integer("preferredPort", kDefaultPreferredPort);
    settings._requireConfirmation = boolean("requireConfirmation", true);
    settings._hideCompleteUnder5Mb = boolean("hideCompleteUnder5Mb", false);
    settings._ftpEnabled = boolean("ftpEnabled", false);
    // Trimming comes before the empty check, so a missing, null, empty or all-blank name becomes
    // the default, while " ann " is kept as "ann".
    const QString username = text("ftpUsername").value_or(QString()).trimmed();
    settings._ftpUsername = username.isEmpty() ? kDefaultFtpUsername : username;
    // Not trimmed, unlike the user name: blanks may be part of a password.
    settings._ftpPassword = text("ftpPassword").value_or(QString());
    settings._ftpPort = integer("ftpPort", kDefaultFtpPort);
    // Tested only after every key has been read. The fallbacks handed out for mismatched keys
    // never reach the caller, because the record is discarded here.
    if (wrongType) {
        return std::nullopt;
    }
    return settings;
}

} // namespace kestrelink
