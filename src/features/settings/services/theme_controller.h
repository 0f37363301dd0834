#pragma once

#include "features/settings/models/app_settings.h"
#include "features/settings/services/app_settings_store.h"
#include "features/settings/services/desktop_notifier.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <optional>

namespace kestrelink {

// Holds the app settings while the application runs, stores every change and tells its listeners.
class ThemeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString mode READ modeName NOTIFY changed)
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications NOTIFY changed)
    Q_PROPERTY(bool notifyAfterReceive READ notifyAfterReceive NOTIFY changed)
    Q_PROPERTY(QString customSaveFolder READ customSaveFolderText NOTIFY changed)
    Q_PROPERTY(QString effectiveSaveFolderPath READ effectiveSaveFolderPath NOTIFY changed)

public:
    // Not default-constructible on purpose: QML would then make an instance of its own instead of
    // asking `create` for the application's.
    explicit ThemeController(FileAppSettingsStore store, QObject *parent = nullptr);

    // The application's instance, for QML.
    static ThemeController *create(QQmlEngine *, QJSEngine *);

    ThemeMode mode() const { return _mode; }
    bool desktopNotifications() const { return _desktopNotifications; }
    bool notifyAfterReceive() const { return _notifyAfterReceive; }
    const std::optional<QString> &customSaveFolder() const { return _customSaveFolder; }
    AppSettings snapshot() const;

    // Adopts the stored settings; notifies whatever happens. Never writes.
    void load();
    // Sets all four, stores them (errors reach the caller, and then nobody is notified), notifies.
    QCoro::Task<> apply(std::optional<QString> customSaveFolder, bool desktopNotifications,
                        bool notifyAfterReceive, ThemeMode mode);
    // Changes the theme mode at once and stores it; a failed write is logged, not passed on.
    void setMode(ThemeMode mode);
    Q_INVOKABLE void setModeName(const QString &name) { setMode(themeModeFromName(name)); }
    QCoro::Task<> resetToDefaults();
    void persist();
    QString effectiveSaveFolderPath() const;
    // The notification after a receive, when both switches are on.
    QCoro::Task<> notifyTransferReceived(QString fileName);
    // A batch of files for the phone that waited for it has ended; shown when notifications are on.
    QCoro::Task<> notifyPhoneBatchEnded(QString text);

    void dispose();

Q_SIGNALS:
    void changed();

private:
    QString modeName() const { return themeModeName(_mode); }
    QString customSaveFolderText() const { return _customSaveFolder.value_or(QString()); }
    void persistQuietly();

    FileAppSettingsStore _store;
    DesktopNotifier _notifier;
    ThemeMode _mode = ThemeMode::system;
    bool _desktopNotifications = true;
    bool _notifyAfterReceive = true;
    std::optional<QString> _customSaveFolder;
};

} // namespace kestrelink
