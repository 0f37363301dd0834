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

    AppSettings copyWith(std::optional<ThemeMode> themeMode = {},
                         std::optional<bool> desktopNotifications = {},
                         std::optional<bool> notifyAfterReceive = {},
                         std::optional<std::optional<QString>> customSaveFolder = {}) const
    {
        return {themeMode.value_or(_themeMode), desktopNotifications.value_or(_desktopNotifications),
                notifyAfterReceive.value_or(_notifyAfterReceive),
                customSaveFolder.value_or(_customSaveFolder)};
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
