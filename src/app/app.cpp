#include "app.h"

#include "core/utils/logging.h"
#include "core/utils/loop_latency_probe.h"
#include "core/utils/qml_singleton.h"

#include <QCoroQml>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace kestrelink {

KestrelinkApp::KestrelinkApp(PairingController::Environment environment, QObject *parent) : QObject(parent)
{
    registerIconFont();
    _themeController = std::make_unique<ThemeController>();
    QPointer<ThemeController> theme(_themeController.get());
    _saveFolderService =
        std::make_unique<SaveFolderService>([theme]() -> QCoro::Task<std::optional<QString>> {
            co_return theme ? theme->customSaveFolder() : std::nullopt;
        });
    _receivedFilesStore = std::make_unique<ReceivedFilesStore>(*_saveFolderService);
    _pairingController = std::make_unique<PairingController>(*_receivedFilesStore, *_saveFolderService,
                                                             std::move(environment));
    _pairingController->setOnFileReceived([theme](const QString &fileName) {
        if (theme) {
            theme->notifyTransferReceived(fileName);
        }
    });
    _appTheme = std::make_unique<AppTheme>(*_themeController);

    if (LoopLatencyProbe::isWanted()) {
        new LoopLatencyProbe(this); // owned by the application object
    }

    // The services QML reaches as singletons; each is handed in here and nowhere else.
    QmlSingleton<ThemeController>::provide(_themeController.get());
    QmlSingleton<PairingController>::provide(_pairingController.get());
    QmlSingleton<ReceivedFilesStore>::provide(_receivedFilesStore.get());
    QmlSingleton<AppTheme>::provide(_appTheme.get());
    QCoro::Qml::registerTypes();
}

void KestrelinkApp::registerIconFont()
{
    static const bool registered = QFontDatabase::addApplicationFont(
                                       QStringLiteral(":/Kestrelink/fonts/MaterialIcons-Regular.ttf")) >= 0;
    if (!registered) {
        qCWarning(lcApp) << "the icon font could not be loaded";
    }
}

KestrelinkApp::~KestrelinkApp()
{
    finishRunningTasks();
    // The window goes before the services it binds to.
    _engine.reset();
    QmlSingleton<ThemeController>::withdraw(_themeController.get());
    QmlSingleton<PairingController>::withdraw(_pairingController.get());
    QmlSingleton<ReceivedFilesStore>::withdraw(_receivedFilesStore.get());
    QmlSingleton<AppTheme>::withdraw(_appTheme.get());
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
    _engine = std::make_unique<QQmlApplicationEngine>();
    _engine->load(QUrl(kMainQml));
    if (!window()) {
        qCCritical(lcApp) << "the main window could not be loaded";
        return false;
    }
    connect(window(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            dispose();
        }
    });
    // The sequence starts once the event loop runs, so the first frame shows the services'
    // initial state rather than waiting for them.
    QTimer::singleShot(0, this, [this] { bootstrap(); });
    return true;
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
    co_await _themeController->load();
    if (!self || _disposed) {
        co_return;
    }
    co_await _receivedFilesStore->start();
    if (!self || _disposed) {
        co_return;
    }
    co_await _pairingController->start();
    if (!self || _disposed) {
        co_return;
    }
    _bootstrapped = true;
    Q_EMIT bootstrapped();
}

void KestrelinkApp::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    _themeController->dispose();
    _pairingController->dispose();
    QObject::disconnect(_receivedFilesStore.get(), nullptr, nullptr, nullptr);
    qCDebug(lcApp) << "services disposed";
    Q_EMIT disposed();
}

} // namespace kestrelink
