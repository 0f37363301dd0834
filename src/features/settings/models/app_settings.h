#pragma once

#include "core/utils/json_file.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);
// "light" and "dark" give those modes; anything else gives system.
ThemeMode themeModeFromName(const QString &name);

// The user's preferences about the application itself.
class AppSettings {
    Q_GADGET
    Q_PROPERTY(QString themeMode READ themeModeText CONSTANT)
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications CONSTANT)
    Q_PROPERTY(bool notifyAfterReceive READ notifyAfterReceive CONSTANT)
    Q_PROPERTY(QString customSaveFolder READ customSaveFolderText CONSTANT)

public:
    AppSettings() = default;
    AppSettings(ThemeMode themeMode, bool desktopNotifications, bool notifyAfterReceive,
                std::optional<QString> customSaveFolder)
        : _themeMode(themeMode), _desktopNotifications(desktopNotifications),
          _notifyAfterReceive(notifyAfterReceive), _customSaveFolder(std::move(customSaveFolder))
    {
    }

    ThemeMode themeMode() const { return _themeMode; }
    bool desktopNotifications() const { return _desktopNotifications; }
    bool notifyAfterReceive() const { return _notifyAfterReceive; }
    const std::optional<QString> &customSaveFolder() const { return _customSaveFolder; }

    // The fields a copy may change; a field left out keeps its value. `customSaveFolder` set to no
    // folder clears it.
    struct Changes {
        std::optional<ThemeMode> themeMode = std::nullopt;
        std::optional<bool> desktopNotifications = std::nullopt;
        std::optional<bool> notifyAfterReceive = std::nullopt;
        std::optional<std::optional<QString>> customSaveFolder = std::nullopt;
    };

    AppSettings with(const Changes &changes) const
    {
        return {changes.themeMode.value_or(_themeMode),
                changes.desktopNotifications.value_or(_desktopNotifications),
                changes.notifyAfterReceive.value_or(_notifyAfterReceive),
                changes.customSaveFolder.value_or(_customSaveFolder)};
    }

    Json toJson() const;
    // None when a key holds the wrong JSON type: the whole file then counts as unusable.
    static std::optional<AppSettings> fromJson(const Json &json);

    bool operator==(const AppSettings &) const = default;

private:
    QString themeModeText() const { return themeModeName(_themeMode); }
    QString customSaveFolderText() const { return _customSaveFolder.value_or(QString()); }

    ThemeMode _themeMode = ThemeMode::system;
    bool _desktopNotifications = true;
    bool _notifyAfterReceive = true;
    std::optional<QString> _customSaveFolder;
};

} // namespace kestrelink
