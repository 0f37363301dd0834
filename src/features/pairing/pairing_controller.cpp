#include "pairing_controller.h"

#include "core/networking/socket_error.h"
#include "core/security/secure_random.h"
#include "core/ui/qml_singleton.h"
#include "core/utils/formatters.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/pairing/services/phone_http.h"

#include <QPointer>

#include <exception>

namespace kestrelink {

using namespace Qt::StringLiterals;

PairingController::PairingController(ReceivedFilesStore &receivedFilesStore,
                                     SaveFolderService &saveFolderService, Environment environment,
                                     QObject *parent)
    : QObject(parent), _clock(environment.clock ? std::move(environment.clock) : Clock::system()),
      _secrets(SecretStore::kService, this),
      _identityStore(environment.supportDirectory, std::move(environment.hostName)),
      _settingsStore(_secrets, environment.supportDirectory), _addressResolver(environment.interfaces),
      _receivedFilesStore(receivedFilesStore), _saveFolderService(saveFolderService), _ftp(saveFolderService),
      _phone(_clock, FileConnectedDeviceStore(environment.supportDirectory)),
      _nearby(_phone, _clock, environment.discoveryPort, environment.interfaces, environment.scanner),
      _transfers(receivedFilesStore, saveFolderService, _clock),
      _sendQueue(_phone, _nearby.scanner(), _clock,
                 PhoneTransferClient(std::move(environment.phoneAddressCheck), environment.phoneTimeouts),
                 PhoneSendQueueStore(environment.supportDirectory), environment.phoneReturnWatch),
      _activity(_transfers, _sendQueue), _pairingAttempts(environment.pairingAttempts)
{
    _phone.setPortSource([this] { return advertisedPort(); });
    for (const auto signal : {&PairedPhone::identityChanged, &PairedPhone::deviceChanged,
                              &PairedPhone::statusChanged, &PairedPhone::lanIpChanged}) {
        connect(&_phone, signal, this, &PairingController::changed);
    }
    // A pairing by any way ends the session whose code or token it used.
    connect(&_phone, &PairedPhone::paired, this, &PairingController::_endSession);
    connect(&_nearby, &NearbyPairing::changed, this, &PairingController::changed);
    connect(&_nearby, &NearbyPairing::phonesListed, &_sendQueue, &PhoneSendQueue::phonesAnnounced);
    connect(&_nearby, &NearbyPairing::tasksFinished, this, [this] {
        if (_tasksInFlight == 0) {
            Q_EMIT tasksFinished();
        }
    });
    _transfers.setFlush(std::move(environment.receivedFileFlush));
    connect(&_transfers, &IncomingTransfers::changed, this, &PairingController::changed);
    connect(&_sendQueue, &PhoneSendQueue::changed, this, &PairingController::changed);
    connect(&_activity, &TransferActivityTracker::changed, this, &PairingController::transferActivityChanged);
}

PairingController *PairingController::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<PairingController>::create();
}

int PairingController::boundPort(std::int64_t port)
{
    if (port == 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>(port, kMinPort, kMaxPort));
}

int PairingController::advertisedPort() const
{
    return _apiServer.boundPort().value_or(_preferredPort);
}

ConnectionSettings PairingController::connectionSettings() const
{
    return {_discoveryVisible,
            _preferredPort,
            !_transfers.autoAccept(),
            _transfers.hideCompleteUnder5Mb(),
            _ftpEnabled,
            _ftpUsername,
            _ftpPassword,
            _ftpPort};
}

// --- start and stop -----------------------------------------------------------------------------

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
        co_await loadConnectionSettings();
        if (!self) {
            co_return;
        }
        // The settings are in place before anything sees the identity: screens take their fields
        // from the controller once the identity is known.
        _phone.setIdentity(identity);
        _phone.setLanIp(_addressResolver.primaryIpv4());
        qCDebug(lcPairing).noquote() << u"identity=%1 name=%2 ip=%3 port=%4"_s.arg(
            _phone.identity()->deviceId(), _phone.identity()->deviceName(),
            _phone.lanIp().value_or(u"unavailable"_s), QString::number(_preferredPort));
        co_await _applyDiscoveryVisibility();
        if (!self) {
            co_return;
        }

        std::optional<QString> portError;
        try {
            co_await startHttpServer();
        } catch (const SocketError &error) {
            portError = error.message();
        }
        if (!self) {
            co_return;
        }
        // With the port in use the start still goes on, so that a paired phone stays usable; the FTP
        // server then comes last so that its own message, if any, is the one shown.
        if (!portError) {
            co_await applyFtpServerQuietly();
            if (!self) {
                co_return;
            }
        }
        _createSession();
        co_await _phone.restore();
        if (!self) {
            co_return;
        }
        _sendQueue.restoreWaiting();
        if (portError && !_phone.device()) {
            _phone.setStatus(ConnectionStatus::error);
            _errorMessage = u"Could not listen on port %1. Close the other app using it, or allow Kestrelink "
                            u"through the firewall. (%2)"_s.arg(_preferredPort)
                                .arg(*portError);
        } else if (portError) {
            _phone.setStatus(ConnectionStatus::connected);
            _errorMessage =
                u"Port %1 is already in use (another Kestrelink window). Close the extra window if "
                u"you need QR / new pairing. This phone stays connected."_s.arg(_preferredPort);
        }
        co_await _receivedFilesStore.start();
        if (!self) {
            co_return;
        }
        if (portError) {
            co_await applyFtpServerQuietly();
            if (!self) {
                co_return;
            }
        } else if (_phone.status() != ConnectionStatus::error) {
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
    _phone.setStatus(ConnectionStatus::error);
    _errorMessage = u"Pairing could not start. "_s + failure;
    qCWarning(lcPairing).noquote() << u"start failed: "_s + failure;
    Q_EMIT changed();
}

void PairingController::taskEnded()
{
    if (--_tasksInFlight == 0 && _nearby.tasksInFlight() == 0) {
        Q_EMIT tasksFinished();
    }
}

void PairingController::dispose()
{
    _disposed = true;
    _ticking = false;
    _nearby.dispose();
    _sendQueue.dispose();
    _apiServer.stop();
    _ftp.stop();
    QObject::disconnect(this, &PairingController::changed, nullptr, nullptr);
}

QCoro::Task<> PairingController::startHttpServer()
{
    co_await _apiServer.start(_preferredPort, routeHandlers());
}

QCoro::Task<> PairingController::applyFtpServerQuietly()
{
    try {
        co_await applyFtpServer();
    } catch (const SocketError &) {
        // Its message is already in _errorMessage; the start goes on without FTP.
    }
}

QCoro::Task<> PairingController::applyFtpServer()
{
    QPointer<PairingController> self(this);
    const int port = _ftpPort;
    try {
        co_await _ftp.apply(_ftpEnabled, _ftpUsername, _ftpPassword, port);
    } catch (const SocketError &error) {
        if (self) {
            _errorMessage =
                u"FTP could not listen on port %1. Choose another port or free the existing one. (%2)"_s
                    .arg(port)
                    .arg(error.message());
        }
        throw;
    }
}

void PairingController::startTicker()
{
    if (!_ticking) {
        _ticking = true;
        scheduleTick();
    }
}

void PairingController::scheduleTick()
{
    _clock->callAfter(kTickInterval, this, [this] {
        if (_ticking) {
            tick();
            scheduleTick();
        }
    });
}

void PairingController::tick()
{
    _nearby.clearExpiredRequest();
    if (_phone.status() == ConnectionStatus::connected) {
        return;
    }
    bool renewed = false;
    if (_session && _session->isExpired(_clock->now())) {
        _createSession();
        renewed = true;
    }
    renewed = renewSessionIfGuessed() || renewed;
    // A second that changed nothing but the countdown is told only to what shows the countdown.
    if (renewed) {
        Q_EMIT changed();
    }
    Q_EMIT countdownChanged();
}

// --- sessions -------------------------------------------------------------------------------------

void PairingController::_createSession()
{
    if (!_phone.identity()) {
        return;
    }
    _session = _sessionFactory.create(*_phone.identity(), _phone.lanIp().value_or(u"0.0.0.0"_s),
                                      _clock->now(), advertisedPort());
    _pairingAttempts.sessionRenewed();
    _codeRenewedAfterWrongAttempts = false;
    qCDebug(lcPairing).noquote() << u"session created exp=%1 token=%2"_s.arg(_session->expiryUnixSeconds())
                                        .arg(redactSecret(_session->token()));
    Q_EMIT countdownChanged();
}

void PairingController::_endSession()
{
    if (_session) {
        _session = _session->endingAt(_clock->now().addSecs(-1));
    }
    _codeRenewedAfterWrongAttempts = false;
    Q_EMIT countdownChanged();
}

bool PairingController::renewSessionIfGuessed()
{
    if (_phone.device() || !_session || _session->isExpired(_clock->now()) ||
        !_pairingAttempts.renewalDue(_session->createdAt(), _clock->now())) {
        return false;
    }
    qCDebug(lcPairing) << "several wrong codes; the session is renewed";
    _createSession();
    _codeRenewedAfterWrongAttempts = true;
    return true;
}

void PairingController::refreshSession()
{
    if (!_phone.identity()) {
        return;
    }
    _createSession();
    if (_phone.status() == ConnectionStatus::error && _apiServer.isListening()) {
        _phone.setStatus(_phone.device() ? ConnectionStatus::connected : ConnectionStatus::waiting);
        _errorMessage.reset();
    } else if (_phone.status() != ConnectionStatus::connected && _phone.status() != ConnectionStatus::error) {
        _phone.setStatus(ConnectionStatus::waiting);
    }
    Q_EMIT changed();
}

std::chrono::milliseconds PairingController::remaining() const
{
    if (!_session) {
        return std::chrono::milliseconds::zero();
    }
    const qint64 left = _clock->now().msecsTo(_session->expiresAt());
    return std::chrono::milliseconds(std::max<qint64>(0, left));
}

QString PairingController::countdownText() const
{
    return formatCountdown(remaining());
}

QVariant PairingController::incomingFileValue() const
{
    const auto &transfer = _transfers.current();
    return transfer ? QVariant::fromValue(*transfer) : QVariant();
}

QString PairingController::qrPayload() const
{
    return _session ? _session->toQrPayload() : QString();
}

// --- the local API --------------------------------------------------------------------------------

Json PairingController::discoverBody() const
{
    return Json{{"success", true},
                {"desktopDeviceId", toStd(_phone.identity() ? _phone.identity()->deviceId() : QString())},
                {"desktopName", toStd(_phone.identity() ? _phone.identity()->deviceName() : QString())},
                {"protocolVersion", 1},
                {"port", advertisedPort()},
                {"ip", toStd(_phone.lanIp().value_or(QString()))},
                {"platform", toStd(_phone.identity() ? _phone.identity()->platform() : u"desktop"_s)},
                {"role", "desktop"},
                {"pairedPhoneId", toStd(_phone.device() ? _phone.device()->deviceId() : QString())}};
}

PairingHttpResponse PairingController::_failureResponse(PairingFailureCode code)
{
    return PairingHttpResponse::error(pairingFailureStatus(code), pairingFailureWireCode(code));
}

PairingHttpResponse PairingController::_completePair(const PairingClientRequest &request)
{
    _phone.setStatus(ConnectionStatus::pairing);
    Q_EMIT changed();
    const QDateTime now = _clock->now();
    const PairingResult result = _validator.validate(_phone.device(), now, request, _session);
    if (const auto *failure = std::get_if<PairingFailureCode>(&result)) {
        qCDebug(lcPairing).noquote() << u"pairing rejected: "_s +
                                            QString::fromLatin1(pairingFailureWireCode(*failure));
        _phone.setStatus(_phone.device() ? ConnectionStatus::connected : ConnectionStatus::waiting);
        if (*failure == PairingFailureCode::invalidOrExpiredCode && !_phone.device() && _session &&
            !_session->isExpired(now)) {
            _pairingAttempts.wrongCode();
            renewSessionIfGuessed();
        }
        Q_EMIT changed();
        return _failureResponse(*failure);
    }
    const ConnectedDevice device = std::get<ConnectedDevice>(result);
    _pairingAttempts.paired(request.clientIp);
    _phone.recordLater(device);
    qCDebug(lcPairing).noquote() << u"paired with "_s + device.name();
    Q_EMIT changed();
    return {200,
            Json{{"success", true},
                 {"desktopDeviceId", toStd(_phone.identity() ? _phone.identity()->deviceId() : QString())},
                 {"desktopName", toStd(_phone.identity() ? _phone.identity()->deviceName() : QString())},
                 {"protocolVersion", 1}}};
}

QCoro::Task<bool> PairingController::_awaitPairingTurn(QString clientIp,
                                                       PairingAttemptThrottle::Secret secret)
{
    const PairingAttemptThrottle::Admission admission =
        _pairingAttempts.admit(clientIp, _clock->now(), secret);
    if (!admission.check) {
        qCDebug(lcPairing).noquote()
            << u"pairing attempt from %1 answered unchecked (%2 so far)"_s.arg(clientIp).arg(
                   _pairingAttempts.refusedAttempts());
        co_return false;
    }
    if (admission.wait > std::chrono::milliseconds::zero()) {
        qCDebug(lcPairing).noquote() << u"pairing attempt from %1 waits %2 ms"_s.arg(clientIp).arg(
            admission.wait.count());
        QPointer<PairingController> self(this);
        co_await _clock->sleepFor(admission.wait);
        if (!self) {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<PairingHttpResponse> PairingController::_handleUnpair(Json body, QString clientIp)
{
    QPointer<PairingController> self(this);
    const QString deviceId = jsonfile::optionalText(body, "deviceId").value_or(QString()).trimmed();
    if (!_phone.device()) {
        co_return PairingHttpResponse{200, Json{{"success", true}, {"status", "already_disconnected"}}};
    }
    if (deviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    const bool mayAct = co_await _phone.mayActFrom(clientIp, _nearby.scanner());
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    if (!mayAct || !_phone.device() || deviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    qCDebug(lcPairing).noquote() << u"peer requested unpair from "_s + _phone.device()->name();
    co_await _clearLocalConnection();
    co_return PairingHttpResponse{200, Json{{"success", true}, {"status", "disconnected"}}};
}

QCoro::Task<> PairingController::_clearLocalConnection()
{
    QPointer<PairingController> self(this);
    co_await _phone.forget();
    if (!self) {
        co_return;
    }
    _createSession();
    Q_EMIT changed();
}

QCoro::Task<> PairingController::disconnect(bool notifyPeer)
{
    QPointer<PairingController> self(this);
    qCDebug(lcPairing).noquote() << u"disconnect "_s +
                                        (_phone.device() ? _phone.device()->name() : u"phone"_s);
    if (notifyPeer && _phone.device() && _phone.identity()) {
        const QString ip = _phone.device()->ipAddress().trimmed();
        if (!ip.isEmpty() && ip != u"0.0.0.0"_s) {
            QUrl uri;
            uri.setScheme(u"http"_s);
            uri.setHost(ip);
            uri.setPort(kPhonePort);
            uri.setPath(u"/api/v1/unpair"_s);
            // Built outside the co_await: GCC 12 cannot keep a braced list with string literals in a frame.
            Json notice{{"deviceId", toStd(_phone.identity()->deviceId())}};
            try {
                co_await phonehttp::postJson(std::move(notice), uri, kUnpairNoticeTimeout);
            } catch (const std::exception &error) {
                qCDebug(lcPairing).noquote()
                    << u"peer unpair notify failed: "_s + QString::fromUtf8(error.what());
            }
            if (!self) {
                co_return;
            }
        }
    }
    co_await _clearLocalConnection();
}

} // namespace kestrelink
