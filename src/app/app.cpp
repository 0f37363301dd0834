#include "app.h"

#include "app/accessible_quick_item.h"
#include "app/icon_font.h"
#include "app/window_placement.h"

#include "core/ui/qml_singleton.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"
#include "core/utils/loop_latency_probe.h"

#include <QCoroQml>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <ctime>

namespace kestrelink {

KestrelinkApp::KestrelinkApp(PairingController::Environment environment, Updates updates, QObject *parent)
    : QObject(parent), _checkForUpdateAtStart(updates.checkAtStart)
{
    IconFont::ensureRegistered();
    AccessibleQuickItem::install();
    _themeController = std::make_unique<ThemeController>(FileAppSettingsStore());
    QPointer<ThemeController> theme(_themeController.get());
    _saveFolderService =
        std::make_unique<SaveFolderService>([theme]() -> QCoro::Task<std::optional<QString>> {
            co_return theme ? theme->customSaveFolder() : std::nullopt;
        });
    _receivedFilesStore = std::make_unique<ReceivedFilesStore>(*_saveFolderService);
    _pairingController = std::make_unique<PairingController>(*_receivedFilesStore, *_saveFolderService,
                                                             std::move(environment));
    _pairingController->transfers().onFileReceived = [theme](const QString &fileName) {
        if (theme) {
            runDetached(theme->notifyTransferReceived(fileName), lcNotify(), "the notice of a received file");
        }
    };
    _pairingController->sending().setOnBatchEnded([theme](const QString &text) {
        if (theme) {
            runDetached(theme->notifyPhoneBatchEnded(text), lcNotify(), "the notice of a finished send");
        }
    });
    _desktopUpdater = std::make_unique<DesktopUpdater>(std::move(updates.environment));
    // The colours follow the theme of the settings.
    const auto themePreference = [this] {
        switch (_themeController->mode()) {
        case ThemeMode::dark:
            return AppTheme::Preference::dark;
        case ThemeMode::light:
            return AppTheme::Preference::light;
        case ThemeMode::system:
            break;
        }
        return AppTheme::Preference::system;
    };
    _appTheme = std::make_unique<AppTheme>(themePreference());
    connect(_themeController.get(), &ThemeController::changed, _appTheme.get(),
            [this, themePreference] { _appTheme->setPreference(themePreference()); });
    _shellRequests = std::make_unique<ShellRequests>(nullptr);
    connect(_shellRequests.get(), &ShellRequests::offerShown, this,
            [] { qCInfo(lcApp) << "update dialog shown after start-up"; });

    if (LoopLatencyProbe::isWanted()) {
        new LoopLatencyProbe(this); // owned by the application object
    }

    // The services QML reaches as singletons; each is handed in here and nowhere else.
    QmlSingleton<ThemeController>::provide(_themeController.get());
    QmlSingleton<PairingController>::provide(_pairingController.get());
    QmlSingleton<ReceivedFilesStore>::provide(_receivedFilesStore.get());
    QmlSingleton<DesktopUpdater>::provide(_desktopUpdater.get());
    QmlSingleton<AppTheme>::provide(_appTheme.get());
    QmlSingleton<ShellRequests>::provide(_shellRequests.get());
    QCoro::Qml::registerTypes();
}

KestrelinkApp::~KestrelinkApp()
{
    finishRunningTasks();
    // The window goes before the services it binds to.
    _engine.reset();
    QmlSingleton<ThemeController>::withdraw(_themeController.get());
    QmlSingleton<PairingController>::withdraw(_pairingController.get());
    QmlSingleton<ReceivedFilesStore>::withdraw(_receivedFilesStore.get());
    QmlSingleton<DesktopUpdater>::withdraw(_desktopUpdater.get());
    QmlSingleton<AppTheme>::withdraw(_appTheme.get());
    QmlSingleton<ShellRequests>::withdraw(_shellRequests.get());
}

void KestrelinkApp::finishRunningTasks()
{
    dispose();
    if (_pairingController->tasksInFlight() == 0) {
        return;
    }
    QEventLoop loop;
    connect(_pairingController.get(), &PairingController::tasksFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTaskDrainLimit, &loop, &QEventLoop::quit);
    loop.exec();
}

bool KestrelinkApp::start()
{
    // A small file: the first frame already shows the user's theme.
    _themeController->load();
    _engine = std::make_unique<QQmlApplicationEngine>();
    _engine->setUiLanguage(_translations.language());
    // The modules of the features are compiled into the program, their files under qrc:/<module path>.
    _engine->addImportPath(QStringLiteral("qrc:/"));
    _engine->load(QUrl(kMainQml));
    if (!window()) {
        qCCritical(lcApp) << "the main window could not be loaded";
        return false;
    }
    WindowPlacement::restore(*window());
    connect(window(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            // Not while the engine (and with it the window) is being destroyed.
            if (const QQuickWindow *shown = window()) {
                WindowPlacement::save(*shown);
            }
            dispose();
        }
    });
    // The first frame is the window in the user's theme, at once. Its content is built right after
    // it, and the services start once that is on screen: nothing they do (state files, the keychain,
    // binding the server, the first scan) holds back either.
    connect(window(), &QQuickWindow::frameSwapped, this, &KestrelinkApp::buildShell, kAfterThisFrame);
    QTimer::singleShot(kServicesStartLimit, this, &KestrelinkApp::startServices);
    return true;
}

void KestrelinkApp::buildShell()
{
    QQuickWindow *shown = window();
    if (std::exchange(_shellBuilt, true) || !shown) {
        return;
    }
    _shellRequests->wantContent();
    connect(
        shown, &QQuickWindow::frameSwapped, this,
        [this] {
            // With the process's CPU time so far, which a busy machine changes less than the clock.
            qCInfo(lcBench, "window content on screen; CPU %.1f ms",
                   1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
            startServices();
        },
        kAfterThisFrame);
    shown->update();
}

void KestrelinkApp::startServices()
{
    // Without a frame (a window that is not shown) the shell is built here.
    buildShell();
    if (std::exchange(_servicesStarted, true) || _disposed) {
        return;
    }
    qCDebug(lcApp) << "starting the services";
    runDetached(bootstrap(), lcApp(), "the start-up sequence");
}

void KestrelinkApp::raiseWindow(const QString &activationToken)
{
    QQuickWindow *shown = window();
    if (!shown) {
        return;
    }
    qCInfo(lcApp) << "asked to raise the window"
                  << (activationToken.isEmpty() ? "without an activation token" : "with an activation token");
    // Qt's Wayland client hands the token in XDG_ACTIVATION_TOKEN to the compositor, and clears it,
    // when the compositor offers xdg-activation; elsewhere it stays unused, and goes below. It is set
    // before the window is shown again, for a window that comes back with a new surface.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    if (shown->windowStates().testFlag(Qt::WindowMinimized)) {
        shown->showNormal();
    } else {
        shown->show();
    }
    shown->raise();
    shown->requestActivate();
    if (activationToken.isEmpty()) {
        return;
    }
    if (qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qCInfo(lcApp) << "the activation token was not taken: this display has no xdg-activation";
    } else {
        qCInfo(lcApp) << "the activation token went to the compositor";
    }
}

void KestrelinkApp::sendFiles(const QStringList &files, const QString &activationToken)
{
    _shellRequests->showScreen(QStringLiteral("sendFiles"));
    raiseWindow(activationToken);
    if (_bootstrapped) {
        _queueFiles(files);
    } else {
        _filesToQueue += files;
    }
}

void KestrelinkApp::_queueFiles(const QStringList &files)
{
    if (files.isEmpty() || _disposed) {
        return;
    }
    PhoneSendQueue &queue = _pairingController->sending();
    queue.addPhoneSendFiles(files);
    qCInfo(lcApp) << files.size() << "files named on a command line; the send queue holds"
                  << queue.files().size();
}

QQuickWindow *KestrelinkApp::window() const
{
    if (!_engine || _engine->rootObjects().isEmpty()) {
        return nullptr;
    }
    return qobject_cast<QQuickWindow *>(_engine->rootObjects().constFirst());
}

QCoro::Task<> KestrelinkApp::bootstrap()
{
    QPointer<KestrelinkApp> self(this);
    co_await _receivedFilesStore->start();
    if (!self || _disposed) {
        co_return;
    }
    co_await _pairingController->start();
    if (!self || _disposed) {
        co_return;
    }
    _bootstrapped = true;
    _queueFiles(std::exchange(_filesToQueue, {}));
    Q_EMIT bootstrapped();
    co_await _maybeCheckForUpdate();
}

QCoro::Task<> KestrelinkApp::_maybeCheckForUpdate()
{
    if (!_checkForUpdateAtStart) {
        co_return;
    }
    QPointer<KestrelinkApp> self(this);
    // A check at start-up that fails stays silent.
    co_await _desktopUpdater->check(false);
    if (!self || _disposed) {
        co_return;
    }
    qCInfo(lcApp) << "start-up update check ended:" << qPrintable(_desktopUpdater->phaseName());
    QQuickWindow *shown = window();
    if (!shown) {
        co_return;
    }
    // Offered once the next frame is on screen, so that the dialog never holds back the window.
    connect(
        shown, &QQuickWindow::frameSwapped, this, [this] { _presentUpdateDialogIfNeeded(); },
        Qt::SingleShotConnection);
    shown->update();
}

void KestrelinkApp::_presentUpdateDialogIfNeeded()
{
    switch (_desktopUpdater->phase()) {
    case UpdatePhase::available:
    case UpdatePhase::downloading:
    case UpdatePhase::ready:
    case UpdatePhase::installing:
        break;
    default:
        return;
    }
    QQuickWindow *shown = window();
    if (_disposed || !shown || !shown->isVisible()) {
        return;
    }
    _shellRequests->offerUpdate();
}

void KestrelinkApp::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    _themeController->dispose();
    _pairingController->dispose();
    _desktopUpdater->dispose();
    QObject::disconnect(_receivedFilesStore.get(), nullptr, nullptr, nullptr);
    qCDebug(lcApp) << "services disposed";
    Q_EMIT disposed();
}

} // namespace kestrelink
