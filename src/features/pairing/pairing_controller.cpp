#include "pairing_controller.h"

#include "app/app_services.h"
#include "core/utils/logging.h"

#include <QPointer>

#include <exception>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
constexpr std::chrono::seconds kTickInterval{1};
}

PairingController::PairingController(SaveFolderService &saveFolderService, Environment environment,
                                     QObject *parent)
    : QObject(parent), _secrets(SecretStore::kService, this),
      _identityStore(environment.supportDirectory, std::move(environment.hostName)),
      _connectedDeviceStore(environment.supportDirectory),
      _settingsStore(_secrets, environment.supportDirectory),
      _addressResolver(std::move(environment.interfaces)), _saveFolderService(saveFolderService)
{
    _ticker.setInterval(kTickInterval);
    connect(&_ticker, &QTimer::timeout, this, &PairingController::tick);
}

PairingController *PairingController::create(QQmlEngine *, QJSEngine *)
{
    return AppServices::exposeToQml(AppServices::current().pairingController.data());
}

int PairingController::boundPort(std::int64_t port)
{
    if (port == 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>(port, kMinPort, kMaxPort));
}

ConnectionSettings PairingController::connectionSettings() const
{
    return {_discoveryVisible, _preferredPort, !_autoAcceptTransfers, _hideCompleteUnder5Mb,
            _ftpEnabled,       _ftpUsername,   _ftpPassword,          _ftpPort};
}

QCoro::Task<> PairingController::start()
{
    if (_started) {
        co_return;
    }
    _started = true;
    QPointer<PairingController> self(this);
    QString failure;
    try {
        const DesktopIdentity identity = co_await _identityStore.loadOrCreate();
        if (!self) {
            co_return;
        }
        _identity = identity;
        co_await loadConnectionSettings();
        if (!self) {
            co_return;
        }
        _lanIp = _addressResolver.primaryIpv4();
        qCDebug(lcPairing).noquote() << u"identity=%1 name=%2 ip=%3 port=%4"_s.arg(
            _identity->deviceId(), _identity->deviceName(), _lanIp.value_or(u"unavailable"_s),
            QString::number(_preferredPort));
        co_await restorePairedPhone();
        if (!self) {
            co_return;
        }
        if (_status != ConnectionStatus::error) {
            _errorMessage.reset();
        }
        startTicker();
        Q_EMIT changed();
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self) {
        co_return;
    }
    _status = ConnectionStatus::error;
    _errorMessage = u"Pairing could not start. "_s + failure;
    qCWarning(lcPairing).noquote() << u"start failed: "_s + failure;
    Q_EMIT changed();
}

QCoro::Task<> PairingController::loadConnectionSettings()
{
    const ConnectionSettings settings = co_await _settingsStore.load();
    _preferredPort = boundPort(settings.preferredPort());
    _discoveryVisible = settings.discoveryVisible();
    _autoAcceptTransfers = !settings.requireConfirmation();
    _hideCompleteUnder5Mb = settings.hideCompleteUnder5Mb();
    _ftpEnabled = settings.ftpEnabled();
    _ftpUsername = settings.ftpUsername();
    _ftpPassword = settings.ftpPassword();
    _ftpPort = boundPort(settings.ftpPort());
}

QCoro::Task<> PairingController::restorePairedPhone()
{
    QPointer<PairingController> self(this);
    const auto stored = co_await _connectedDeviceStore.load();
    if (!self) {
        co_return;
    }
    if (!stored) {
        if (_status != ConnectionStatus::error) {
            _status = ConnectionStatus::waiting;
        }
        co_return;
    }
    // The read rules already normalised the stored address.
    _connectedDevice = stored;
    _status = ConnectionStatus::connected;
    qCDebug(lcPairing).noquote() << u"restored paired phone="_s + stored->name();
}

void PairingController::startTicker()
{
    _ticker.start();
}

void PairingController::tick()
{
    if (_status == ConnectionStatus::connected) {
        return;
    }
    Q_EMIT changed();
}

void PairingController::dispose()
{
    _ticker.stop();
    disconnect(this, &PairingController::changed, nullptr, nullptr);
}

} // namespace kestrelink
