/*
 * Holds the settings in use and keeps the stored file in step with them. load() fills the fields
 * from the store; apply() and setMode() change them and save a snapshot of all four. Listeners
 * learn of new values through the one changed signal, and the notification methods consult the
 * same fields before showing anything.
 */
#include "theme_controller.h"

#include "core/platform/save_folder_service.h"
#include "core/ui/qml_singleton.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

namespace kestrelink {

ThemeController::ThemeController(FileAppSettingsStore store, QObject *parent)
    : QObject(parent), _store(std::move(store))
{
}

ThemeController *ThemeController::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<ThemeController>::create();
}

AppSettings ThemeController::snapshot() const
{
    // The order must match the AppSettings constructor: swapping the two neighbouring flags would
    // still compile.
    return {_mode, _desktopNotifications, _notifyAfterReceive, _customSaveFolder};
}

void ThemeController::load()
{
    try {
        // Read into a local first, so a failed load leaves the fields as they were; changed is
        // emitted either way.
        const AppSettings settings = _store.load();
        _mode = settings.themeMode();
        _desktopNotifications = settings.desktopNotifications();
        _notifyAfterReceive = settings.notifyAfterReceive();
        _customSaveFolder = settings.customSaveFolder();
    } catch (const IoError &error) {
        qCWarning(lcSettings) << "app settings not loaded:" << error.message();
    }
    Q_EMIT changed();
}

QCoro::Task<> ThemeController::apply(std::optional<QString> customSaveFolder, bool desktopNotifications,
                                     bool notifyAfterReceive, ThemeMode mode)
{
    _mode = mode;
    _desktopNotifications = desktopNotifications;
    _notifyAfterReceive = notifyAfterReceive;
    // No folder and a blank one both end as no folder, the same rule as when the file is read.
    const QString trimmed = customSaveFolder.value_or(QString()).trimmed();
    _customSaveFolder = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    // Can throw. The error then reaches whoever awaits the task, and changed is emitted only after
    // a successful save.
    persist();
    Q_EMIT changed();
    co_return;
}

void ThemeController::setMode(ThemeMode mode)
{
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    // Emitted before saving, so the new theme shows without waiting for the disk and even if the
    // write fails.
    Q_EMIT changed();
    persistQuietly();
}

void ThemeController::persistQuietly()
{
    // setMode() returns nothing that could carry an error, so a failed save is logged and the mode
    // stays in effect for this run.
    try {
        persist();
    } catch (const std::exception &error) {
        qCWarning(lcSettings).nospace() << "storing the theme mode failed: " << error.what();
    }
}

QCoro::Task<> ThemeController::resetToDefaults()
{
    co_await apply(std::nullopt, true, true, ThemeMode::system);
}

void ThemeController::persist()
{
    _store.save(snapshot());
}

QString ThemeController::effectiveSaveFolderPath() const
{
    return SaveFolderService::saveFolderFor(_customSaveFolder);
}

QCoro::Task<> ThemeController::notifyTransferReceived(QString fileName)
{
    // Needs both switches, whereas the end of a phone batch below asks just for the general one.
    if (_desktopNotifications && _notifyAfterReceive) {
        co_await _notifier.show(fileName);
    }
}

QCoro::Task<> ThemeController::notifyPhoneBatchEnded(QString text)
{
    if (_desktopNotifications) {
        co_await _notifier.showText(text);
    }
}

void ThemeController::dispose()
{
    // Cuts every receiver off from this one signal; the object and its other connections stay.
    disconnect(this, &ThemeController::changed, nullptr, nullptr);
}

} // namespace kestrelink
