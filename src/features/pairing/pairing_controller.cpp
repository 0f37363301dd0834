#include "pairing_controller.h"

#include "core/networking/socket_error.h"
#include "core/security/secure_random.h"
#include "core/ui/qml_singleton.h"
#include "core/utils/formatters.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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
      _connectedDeviceStore(environment.supportDirectory),
      _settingsStore(_secrets, environment.supportDirectory), _addressResolver(environment.interfaces),
      _receivedFilesStore(receivedFilesStore), _saveFolderService(saveFolderService), _ftp(saveFolderService),
      _nearby(*this, _clock, environment.discoveryPort, environment.interfaces, environment.scanner),
      _transfers(receivedFilesStore, saveFolderService, _clock),
      _sendQueue(*this, _clock,
                 PhoneTransferClient(std::move(environment.phoneAddressCheck), environment.phoneTimeouts),
                 PhoneSendQueueStore(environment.supportDirectory), environment.phoneReturnWatch),
      _activity(_transfers, _sendQueue), _pairingAttempts(environment.pairingAttempts)
{
    connect(&_nearby, &NearbyPairing::changed, this, &PairingController::changed);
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
        _identity = identity;
        co_await loadConnectionSettings();
        if (!self) {
            co_return;
        }
        _lanIp = _addressResolver.primaryIpv4();
        qCDebug(lcPairing).noquote() << u"identity=%1 name=%2 ip=%3 port=%4"_s.arg(
            _identity->deviceId(), _identity->deviceName(), _lanIp.value_or(u"unavailable"_s),
            QString::number(_preferredPort));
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
        co_await restorePairedPhone();
        if (!self) {
            co_return;
        }
        _sendQueue.restoreWaiting();
        if (portError && !_connectedDevice) {
            _status = ConnectionStatus::error;
            _errorMessage = u"Could not listen on port %1. Close the other app using it, or allow Kestrelink "
                            u"through the firewall. (%2)"_s.arg(_preferredPort)
                                .arg(*portError);
        } else if (portError) {
            _status = ConnectionStatus::connected;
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
        } else if (_status != ConnectionStatus::error) {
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

void PairingController::taskEnded()
{
    if (--_tasksInFlight == 0) {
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
    if (_status == ConnectionStatus::connected) {
        return;
    }
    if (_session && _session->isExpired(_clock->now())) {
        _createSession();
    }
    renewSessionIfGuessed();
    Q_EMIT changed();
}

// --- sessions -------------------------------------------------------------------------------------

void PairingController::_createSession()
{
    if (!_identity) {
        return;
    }
    _session =
        _sessionFactory.create(*_identity, _lanIp.value_or(u"0.0.0.0"_s), _clock->now(), advertisedPort());
    _pairingAttempts.sessionRenewed();
    _codeRenewedAfterWrongAttempts = false;
    qCDebug(lcPairing).noquote() << u"session created exp=%1 token=%2"_s.arg(_session->expiryUnixSeconds())
                                        .arg(redactSecret(_session->token()));
}

void PairingController::_endSession()
{
    if (_session) {
        _session = _session->copyWith(_clock->now().addSecs(-1));
    }
    _codeRenewedAfterWrongAttempts = false;
}

void PairingController::renewSessionIfGuessed()
{
    if (_connectedDevice || !_session || _session->isExpired(_clock->now()) ||
        !_pairingAttempts.renewalDue(_session->createdAt(), _clock->now())) {
        return;
    }
    qCDebug(lcPairing) << "several wrong codes; the session is renewed";
    _createSession();
    _codeRenewedAfterWrongAttempts = true;
}

void PairingController::refreshSession()
{
    if (!_identity) {
        return;
    }
    _createSession();
    if (_status == ConnectionStatus::error && _apiServer.isListening()) {
        _status = _connectedDevice ? ConnectionStatus::connected : ConnectionStatus::waiting;
        _errorMessage.reset();
    } else if (_status != ConnectionStatus::connected && _status != ConnectionStatus::error) {
        _status = ConnectionStatus::waiting;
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
                {"desktopDeviceId", toStd(_identity ? _identity->deviceId() : QString())},
                {"desktopName", toStd(_identity ? _identity->deviceName() : QString())},
                {"protocolVersion", 1},
                {"port", advertisedPort()},
                {"ip", toStd(_lanIp.value_or(QString()))},
                {"platform", toStd(_identity ? _identity->platform() : u"desktop"_s)},
                {"role", "desktop"},
                {"pairedPhoneId", toStd(_connectedDevice ? _connectedDevice->deviceId() : QString())}};
}

PairingHttpResponse PairingController::_failureResponse(PairingFailureCode code)
{
    return PairingHttpResponse::error(pairingFailureStatus(code), pairingFailureWireCode(code));
}

PairingHttpResponse PairingController::_completePair(const PairingClientRequest &request)
{
    _status = ConnectionStatus::pairing;
    Q_EMIT changed();
    const QDateTime now = _clock->now();
    const PairingResult result = _validator.validate(_connectedDevice, now, request, _session);
    if (const auto *failure = std::get_if<PairingFailureCode>(&result)) {
        qCDebug(lcPairing).noquote() << u"pairing rejected: "_s +
                                            QString::fromLatin1(pairingFailureWireCode(*failure));
        _status = _connectedDevice ? ConnectionStatus::connected : ConnectionStatus::waiting;
        if (*failure == PairingFailureCode::invalidOrExpiredCode && !_connectedDevice && _session &&
            !_session->isExpired(now)) {
            _pairingAttempts.wrongCode();
            renewSessionIfGuessed();
        }
        Q_EMIT changed();
        return _failureResponse(*failure);
    }
    const ConnectedDevice device = std::get<ConnectedDevice>(result);
    _pairingAttempts.paired(request.clientIp);
    _connectedDevice = device;
    _status = ConnectionStatus::connected;
    _endSession();
    [](FileConnectedDeviceStore store, ConnectedDevice saved) -> QCoro::Task<> {
        try {
            co_await store.save(saved);
        } catch (const IoError &error) {
            qCWarning(lcPairing) << "paired phone not stored:" << error.message();
        }
    }(_connectedDeviceStore, device);
    qCDebug(lcPairing).noquote() << u"paired with "_s + device.name();
    Q_EMIT changed();
    return {200, Json{{"success", true},
                      {"desktopDeviceId", toStd(_identity ? _identity->deviceId() : QString())},
                      {"desktopName", toStd(_identity ? _identity->deviceName() : QString())},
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

QCoro::Task<bool> PairingController::_mayActAsPairedPhone(QString clientIp)
{
    if (!_connectedDevice) {
        co_return true;
    }
    const QString stored = LanAddressResolver::normalizeIpv4(_connectedDevice->ipAddress());
    if (stored.isEmpty() || LanAddressResolver::normalizeIpv4(clientIp) == stored) {
        co_return true;
    }
    // The phone has no secret after pairing and its id is no secret either (this computer announces
    // it), so a request from elsewhere is checked against the phone where it was.
    const QString pairedId = _connectedDevice->deviceId();
    const DiscoveryScanner scanner = _nearby.scanner();
    const std::optional<NearbyDevice> there = co_await scanner.probePhone(
        stored, static_cast<quint16>(_connectedDevice->port()), kPairedPhoneCheckTimeout);
    const bool stillThere = there && there->deviceId() == pairedId;
    if (stillThere) {
        qCDebug(lcPairing).noquote()
            << u"a request naming the paired phone from %1 refused: it still answers at %2"_s.arg(clientIp,
                                                                                                  stored);
    }
    co_return !stillThere;
}

QCoro::Task<PairingHttpResponse> PairingController::_handleUnpair(Json body, QString clientIp)
{
    QPointer<PairingController> self(this);
    const QString deviceId = jsonfile::optionalText(body, "deviceId").value_or(QString()).trimmed();
    if (!_connectedDevice) {
        co_return PairingHttpResponse{200, Json{{"success", true}, {"status", "already_disconnected"}}};
    }
    if (deviceId != _connectedDevice->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    const bool mayAct = co_await _mayActAsPairedPhone(clientIp);
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    if (!mayAct || !_connectedDevice || deviceId != _connectedDevice->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    qCDebug(lcPairing).noquote() << u"peer requested unpair from "_s + _connectedDevice->name();
    co_await _clearLocalConnection();
    co_return PairingHttpResponse{200, Json{{"success", true}, {"status", "disconnected"}}};
}

QCoro::Task<> PairingController::_clearLocalConnection()
{
    QPointer<PairingController> self(this);
    // A send run to this phone ends here; the phone hears the cancel while its address is known.
    if (_sendQueue.isSending()) {
        _sendQueue.cancelPhoneSend();
    }
    _sendQueue.stopWaiting();
    _connectedDevice.reset();
    _nearby.forgetIncomingRequest();
    try {
        co_await _connectedDeviceStore.clear();
    } catch (const IoError &error) {
        qCWarning(lcPairing) << "paired phone file not removed:" << error.message();
    }
    if (!self) {
        co_return;
    }
    if (_status != ConnectionStatus::error) {
        _status = ConnectionStatus::waiting;
    }
    _createSession();
    Q_EMIT changed();
}

QCoro::Task<> PairingController::disconnect(bool notifyPeer)
{
    QPointer<PairingController> self(this);
    qCDebug(lcPairing).noquote() << u"disconnect "_s +
                                        (_connectedDevice ? _connectedDevice->name() : u"phone"_s);
    if (notifyPeer && _connectedDevice && _identity) {
        const QString ip = _connectedDevice->ipAddress().trimmed();
        if (!ip.isEmpty() && ip != u"0.0.0.0"_s) {
            QUrl uri;
            uri.setScheme(u"http"_s);
            uri.setHost(ip);
            uri.setPort(kPhonePort);
            uri.setPath(u"/api/v1/unpair"_s);
            // Built outside the co_await: GCC 12 cannot keep a braced list with string literals in a frame.
            Json notice{{"deviceId", toStd(_identity->deviceId())}};
            try {
                co_await _httpJson(std::move(notice), uri, kUnpairNoticeTimeout);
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

QCoro::Task<ConnectedDevice> PairingController::_rememberPhoneEndpoint(QString ip, int port,
                                                                       std::optional<QString> deviceId,
                                                                       std::optional<QString> name,
                                                                       std::optional<QString> platform)
{
    QPointer<PairingController> self(this);
    const auto &paired = _connectedDevice;
    const auto pick = [](const std::optional<QString> &given, const QString &fallback) {
        return given && !given->isEmpty() ? *given : fallback;
    };
    QString address = LanAddressResolver::normalizeIpv4(ip);
    if (address.isEmpty()) {
        address = paired ? paired->ipAddress() : QString();
    }
    const ConnectedDevice device(pick(deviceId, paired ? paired->deviceId() : QString()),
                                 pick(name, paired ? paired->name() : u"Phone"_s),
                                 pick(platform, paired ? paired->platform() : u"android"_s), address,
                                 port > 0 ? port : ConnectedDevice::kDefaultPort,
                                 paired ? paired->connectedAt() : _clock->now());
    _connectedDevice = device;
    if (!device.deviceId().isEmpty()) {
        _status = ConnectionStatus::connected;
        co_await _connectedDeviceStore.save(device);
        if (!self) {
            co_return device;
        }
    }
    Q_EMIT changed();
    // Files waiting for this phone go now.
    _sendQueue.phoneHeard();
    co_return device;
}

int PairingController::_portFromBody(const Json &body, int fallback)
{
    const auto orFallback = [fallback] {
        return fallback > 0 ? fallback : ConnectedDevice::kDefaultPort;
    };
    const auto it = body.find("port");
    if (it == body.end()) {
        return orFallback();
    }
    const auto port = jsonfile::integerOrDigits(*it);
    return port && *port >= kMinPort && *port <= kMaxPort ? static_cast<int>(*port) : orFallback();
}

QCoro::Task<Json> PairingController::_httpJson(Json body, QUrl uri, std::chrono::milliseconds limit)
{
    QNetworkAccessManager network;
    QNetworkRequest request(uri);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    // Each request to the phone has a connection of its own.
    request.setRawHeader("Connection", "close");
    request.setTransferTimeout(static_cast<int>(limit.count()));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body.dump())));
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLong, answer = reply.get()](qint64 received, qint64) {
                         if (received > kMaxPhoneAnswer && !tooLong) {
                             tooLong = true;
                             answer->abort();
                         }
                     });
    co_await qCoro(reply.get()).waitForFinished(limit);
    if (tooLong) {
        throw SocketError(u"answer too long"_s);
    }
    if (!reply->isFinished()) {
        reply->abort();
        throw SocketError(u"timed out"_s);
    }
    if (reply->error() != QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull()) {
        throw SocketError(reply->errorString());
    }
    const QByteArray bytes = reply->readAll();
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        co_return Json{{"success", false}, {"error", "invalid_json"}};
    }
    co_return value;
}

} // namespace kestrelink
