#include "theme_controller.h"

#include "core/platform/save_folder_service.h"
#include "core/ui/qml_singleton.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QPointer>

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
    return {_mode, _desktopNotifications, _notifyAfterReceive, _customSaveFolder};
}

QCoro::Task<> ThemeController::load()
{
    QPointer<ThemeController> self(this);
    try {
        const AppSettings settings = co_await _store.load();
        if (!self) {
            co_return;
        }
        _mode = settings.themeMode();
        _desktopNotifications = settings.desktopNotifications();
        _notifyAfterReceive = settings.notifyAfterReceive();
        _customSaveFolder = settings.customSaveFolder();
    } catch (const IoError &error) {
        qCWarning(lcSettings) << "app settings not loaded:" << error.message();
    }
    if (self) {
        Q_EMIT changed();
    }
}

QCoro::Task<> ThemeController::apply(std::optional<QString> customSaveFolder, bool desktopNotifications,
                                     bool notifyAfterReceive, ThemeMode mode)
{
    QPointer<ThemeController> self(this);
    _mode = mode;
    _desktopNotifications = desktopNotifications;
    _notifyAfterReceive = notifyAfterReceive;
    const QString trimmed = customSaveFolder.value_or(QString()).trimmed();
    _customSaveFolder = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    co_await persist();
    if (self) {
        Q_EMIT changed();
    }
}

void ThemeController::setMode(ThemeMode mode)
{
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    Q_EMIT changed();
    persistDetached();
}

void ThemeController::persistDetached()
{
    runDetached(
        [](QPointer<ThemeController> self) -> QCoro::Task<> {
            if (self) {
                co_await self->persist();
            }
        }(this),
        lcSettings(), "storing the theme mode");
}

QCoro::Task<> ThemeController::resetToDefaults()
{
    co_await apply(std::nullopt, true, true, ThemeMode::system);
}

QCoro::Task<> ThemeController::persist()
{
    co_await _store.save(snapshot());
}

QString ThemeController::effectiveSaveFolderPath() const
{
    return SaveFolderService::saveFolderFor(_customSaveFolder);
}

QCoro::Task<> ThemeController::notifyTransferReceived(QString fileName)
{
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
    disconnect(this, &ThemeController::changed, nullptr, nullptr);
}

} // namespace kestrelink
