/*
 * Converts the settings to and from JSON, and theme modes to and from their stored names. Reading
 * starts from the defaults and overwrites them with the keys found, so a file lacking some keys
 * still loads. A folder that is not set is written as null, which reads back as absent.
 */
#include "app_settings.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
// The first argument is the fallback for unknown names. These strings are what the settings file
// holds, so renaming one makes files with the old name load as system.
constexpr EnumNames<ThemeMode, 3> kThemeModeNames(ThemeMode::system, {{{ThemeMode::system, u"system"},
                                                                       {ThemeMode::light, u"light"},
                                                                       {ThemeMode::dark, u"dark"}}});
} // namespace

QString themeModeName(ThemeMode mode)
{
    return kThemeModeNames.name(mode);
}

ThemeMode themeModeFromName(const QString &name)
{
    return kThemeModeNames.parse(name);
}

Json AppSettings::toJson() const
{
    return Json{{"themeMode", toStd(themeModeName(_themeMode))},
                {"desktopNotifications", _desktopNotifications},
                {"notifyAfterReceive", _notifyAfterReceive},
                {"customSaveFolder", _customSaveFolder ? Json(toStd(*_customSaveFolder)) : Json(nullptr)}};
}

std::optional<AppSettings> AppSettings::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    // Gives null for a missing key and for a JSON null alike; otherwise the pointer refers into
    // `json`, without a copy.
    const auto value = [&](const char *key) -> const Json * {
        const auto it = json.find(key);
        return it == json.end() || it->is_null() ? nullptr : &*it;
    };
    AppSettings settings;
    if (const Json *mode = value("themeMode")) {
        // A number here rejects the whole object, while an unknown string such as "blue" merely
        // gives system.
        if (!mode->is_string()) {
            return std::nullopt;
        }
        settings._themeMode = themeModeFromName(toQString(*mode));
    }
    // Pairs each key with the address of its field, so both flags follow the same rule and are
    // written straight into `settings`.
    for (auto [key, field] : {std::pair{"desktopNotifications", &settings._desktopNotifications},
                              std::pair{"notifyAfterReceive", &settings._notifyAfterReceive}}) {
        if (const Json *flag = value(key)) {
            if (!flag->is_boolean()) {
                return std::nullopt;
            }
            *field = flag->get<bool>();
        }
    }
    if (const Json *folder = value("customSaveFolder")) {
        if (!folder->is_string()) {
            return std::nullopt;
        }
        const QString trimmed = toQString(*folder).trimmed();
        // A folder of blanks counts as none; " /data " is kept as "/data".
        if (!trimmed.isEmpty()) {
            settings._customSaveFolder = trimmed;
        }
    }
    return settings;
}

} // namespace kestrelink
