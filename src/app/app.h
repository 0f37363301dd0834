#pragma once

#include "app/app_translations.h"
#include "app/shell_requests.h"
#include "core/controls/app_theme.h"
#include "core/platform/save_folder_service.h"
#include "features/pairing/pairing_controller.h"
#include "features/settings/services/theme_controller.h"
#include "features/transfer/services/received_files_store.h"
#include "features/updates/services/desktop_updater.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlApplicationEngine>

#include <memory>

class QQuickWindow;

namespace kestrelink {

// The application's updater and whether the start-up sequence checks for an update. Automated runs
// (tests, the screenshot tool) leave the check off unless they test it.
struct AppUpdateOptions {
    DesktopUpdater::Environment environment;
    bool checkAtStart = true;
};

// The application object: creates the long-lived services in order, hands them to QML, shows the
// window, runs the start-up sequence without holding back the first frame, and disposes the
// services when the window closes.
class KestrelinkApp : public QObject {
    Q_OBJECT

public:
    // Disposes the services and lets running scans and settings writes end (they stop at their next
    // step once disposed), at most `kTaskDrainLimit`, so that nothing is cut off half way. The
    // destructor calls it.
    void finishRunningTasks();
    // How long closing waits for running scans and writes to end.
    static constexpr std::chrono::seconds kTaskDrainLimit{3};

    static inline const QString kMainQml = QStringLiteral("qrc:/Kestrelink/Main.qml");
    // The services start once the window's content is on screen; a window that is not drawn at once
    // (started hidden) gets its content and starts them after this long anyway.
    static constexpr std::chrono::milliseconds kServicesStartLimit{500};
    // Work that waits for a frame runs once the frame is out, not inside its swap.
    static constexpr auto kAfterThisFrame =
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection);

    using Updates = AppUpdateOptions;

    explicit KestrelinkApp(PairingController::Environment environment = {}, Updates updates = {},
                           QObject *parent = nullptr);
    ~KestrelinkApp() override;

    // Reads the app settings (the first frame shows the user's theme), loads the window, and starts the
    // rest of the start-up sequence once the first frame is on screen. False when the window could not
    // be loaded.
    bool start();
    // Disposes the services in order: settings holder, pairing controller, received files. Runs once.
    void dispose();

    ThemeController &themeController() { return *_themeController; }
    SaveFolderService &saveFolderService() { return *_saveFolderService; }
    ReceivedFilesStore &receivedFilesStore() { return *_receivedFilesStore; }
    PairingController &pairingController() { return *_pairingController; }
    DesktopUpdater &desktopUpdater() { return *_desktopUpdater; }
    QQuickWindow *window() const;
    // Shows the window (restored when minimised), raises it and asks for the focus: what a second
    // start of the app asks for. A Wayland compositor gives the focus only with the activation token
    // of the second start's launcher (empty when it had none).
    void raiseWindow(const QString &activationToken = {});
    // Files named on a command line (absolute paths): they join the send queue (once the services
    // have started) and the window comes up on the Send Files screen. Files that cannot be sent are
    // told in the window as a drop of them is. Sending starts only when the user sends, as ever.
    void sendFiles(const QStringList &files, const QString &activationToken = {});
    bool isBootstrapped() const { return _bootstrapped; }
    bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void bootstrapped();
    void disposed();

private:
    // Builds the window's content (the shell) once, after its first frame.
    void buildShell();
    // Runs the start-up sequence, once, after the shell is on screen.
    void startServices();
    QCoro::Task<> bootstrap();
    QCoro::Task<> _maybeCheckForUpdate();
    void _presentUpdateDialogIfNeeded();
    void _queueFiles(const QStringList &files);

    // First made and last gone: every text the services and the window make is in the user's language.
    AppTranslations _translations;
    std::unique_ptr<ThemeController> _themeController;
    std::unique_ptr<SaveFolderService> _saveFolderService;
    std::unique_ptr<ReceivedFilesStore> _receivedFilesStore;
    std::unique_ptr<PairingController> _pairingController;
    std::unique_ptr<DesktopUpdater> _desktopUpdater;
    bool _checkForUpdateAtStart = true;
    std::unique_ptr<AppTheme> _appTheme;
    std::unique_ptr<ShellRequests> _shellRequests;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    bool _shellBuilt = false;
    bool _servicesStarted = false;
    bool _bootstrapped = false;
    // Files for the send queue that came before the services had started.
    QStringList _filesToQueue;
    bool _disposed = false;
};

} // namespace kestrelink
