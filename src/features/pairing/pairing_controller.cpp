/*
 * Owns the parts that make up pairing and transfer, wires their signals together and runs them
 * from start to shutdown. start() loads identity and settings, opens the HTTP server, then
 * restores the known phone and the waiting sends; dispose() stops the parts and cuts off their
 * listeners. The parts share one clock and the same _phone object, whose status and device decide
 * much of what happens here. Operations are coroutines, so after a suspension each checks that the
 * controller still exists before it touches a member.
 */
#include "pairing_controller.h"

#include "core/networking/socket_error.h"
#include "core/ui/qml_singleton.h"
#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"
#include "features/pairing/services/phone_http.h"

#include <QPointer>

#include <QUrl>

#include <exception>

namespace kestrelink {

using namespace Qt::StringLiterals;

// Members are built in the order the class declares them, not in the order of this list. Several
// take other members as arguments, such as _sendQueue with _phone and the scanner of _nearby, so
// those have to be declared above them.
PairingController::PairingController(ReceivedFilesStore &receivedFilesStore,
                                     SaveFolderService &saveFolderService, Environment environment,
                                     QObject *parent)
    : QObject(parent), _clock(environment.clock ? std::move(environment.clock) : Clock::system()),
      _secrets(SecretStore::kService, this),
      _identityStore(environment.supportDirectory, std::move(environment.hostName)),
      _settingsStore(_secrets, environment.supportDirectory), _addressResolver(environment.interfaces),
      _receivedFilesStore(receivedFilesStore), _ftp(saveFolderService),
      _phone(_clock, FileConnectedDeviceStore(environment.supportDirectory)),
      _codePairing(_phone, _clock, environment.pairingAttempts),
      _nearby(_phone, _clock, environment.discoveryPort, environment.interfaces, environment.scanner),
      _transfers(receivedFilesStore, saveFolderService, _clock),
      _sendQueue(_phone, _nearby.scanner(), _clock,
                 PhoneTransferClient(std::move(environment.phoneAddressCheck), environment.phoneTimeouts),
                 PhoneSendQueueStore(environment.supportDirectory), environment.phoneReturnWatch),
      _activity(_transfers, _sendQueue), _routes(_phone, _codePairing, _nearby, _transfers)
{
    // Handed over as a function because the port can change: before the server is bound it is the
    // preferred port, afterwards the bound one.
    _phone.setPortSource([this] { return advertisedPort(); });
    connect(&_secrets, &SecretStore::keychainUnavailableChanged, this,
            &PairingController::keyringMissingChanged);
    // Each second of the ticker drops a nearby request nobody answered in time.
    connect(&_codePairing, &CodePairing::ticked, &_nearby, &NearbyPairing::clearExpiredRequest);
    connect(&_codePairing, &CodePairing::refreshed, this, &PairingController::sessionRefreshed);
    connect(&_nearby, &NearbyPairing::phonesListed, &_sendQueue, &PhoneSendQueue::phonesAnnounced);
    // Work is counted in two places, here and in _nearby. The end is announced when both are at
    // zero; taskEnded() makes the same test from the other side.
    connect(&_nearby, &NearbyPairing::tasksFinished, this, [this] {
        if (_tasksInFlight == 0) {
            Q_EMIT tasksFinished();
        }
    });
    _transfers.setFlush(std::move(environment.receivedFileFlush));
    // The user's transfer preferences are kept with the connection settings.
    connect(&_transfers, &IncomingTransfers::preferenceChosen, this, [this] {
        runDetached(persistSettingsQuietly(), lcPairing(), "storing the connection settings");
    });
}

PairingController *PairingController::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<PairingController>::create();
}

// 0 passes through unchanged instead of being raised to kMinPort. The 64-bit parameter lets a huge
// value be clamped before the cast: 5000000000 gives kMaxPort rather than a wrapped number.
int PairingController::boundPort(std::int64_t port)
{
    if (port == 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>(port, kMinPort, kMaxPort));
}

// The port the server really got, or the preferred one as long as none is bound.
int PairingController::advertisedPort() const
{
    return _apiServer.boundPort().value_or(_preferredPort);
}

// The values are matched to the fields of ConnectionSettings by position. The third is the
// opposite of autoAccept(): with automatic accepting on, false is stored.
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
    // Set before the first suspension, so a second call while the start is still running returns
    // at once.
    _started = true;
    // Turns null if the controller is destroyed while this coroutine is suspended. Without the
    // test after each co_await, the next member access would go through a dangling `this`.
    QPointer<PairingController> self(this);
    QString failure;
    try {
        const DesktopIdentity identity = _identityStore.loadOrCreate();
        co_await _secrets.checkKeychainService();
        if (!self) {
            co_return;
        }
        // Comes after the keychain check because the settings store works on top of _secrets.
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
        co_await applyDiscoveryVisibility();
        if (!self) {
            co_return;
        }

        std::optional<QString> portError;
        try {
            co_await startHttpServer();
        } catch (const SocketError &error) {
            // Just a socket failure is kept for later; any other exception goes to the outer
            // handler and ends the start.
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
        _codePairing.renewSession();
        // Nothing is awaited here, yet the test that follows covers the controller being destroyed
        // during the call.
        _phone.restore();
        if (!self) {
            co_return;
        }
        _sendQueue.restoreWaiting();
        // Decided after restore(), because the same port failure means different things. Without a
        // known phone nothing can pair, so the status is an error; with one, the status is
        // connected and the message explains what is missing.
        if (portError && !_phone.device()) {
            _phone.setStatus(ConnectionStatus::error);
            setErrorMessage(
                tr("Could not listen on port %1. Close the other app using it, or allow Kestrelink "
                   "through the firewall. (%2)")
                    .arg(_preferredPort)
                    .arg(*portError));
        } else if (portError) {
            _phone.setStatus(ConnectionStatus::connected);
            setErrorMessage(
                tr("Port %1 is already in use (another Kestrelink window). Close the extra window if "
                   "you need QR / new pairing. This phone stays connected.")
                    .arg(_preferredPort));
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
            setErrorMessage(std::nullopt);
        }
        // Reached when the start ran through, even with the port in use. The co_return skips the
        // failure handling below.
        _codePairing.startTicker();
        co_return;
    } catch (const std::exception &error) {
        // Copied because the exception object ends with this handler, while the text is used after
        // it.
        failure = QString::fromStdString(error.what());
    }
    // The exception may have come from an awaited call that outlived the controller.
    if (!self) {
        co_return;
    }
    _phone.setStatus(ConnectionStatus::error);
    setErrorMessage(tr("Pairing could not start. %1").arg(failure));
    qCWarning(lcPairing).noquote() << u"start failed: "_s + failure;
}

// Setting the same message again sends no signal, so bindings aren't evaluated for nothing.
void PairingController::setErrorMessage(std::optional<QString> message)
{
    if (message != _errorMessage) {
        _errorMessage = std::move(message);
        Q_EMIT errorMessageChanged();
    }
}

// Call once for each task counted in _tasksInFlight. With two running, the first end brings it to
// 1 and stays silent; the second brings it to 0 and signals, provided _nearby is idle too.
void PairingController::taskEnded()
{
    if (--_tasksInFlight == 0 && _nearby.tasksInFlight() == 0) {
        Q_EMIT tasksFinished();
    }
}

// Timers, queues and servers are stopped first, then the signals are cut. tasksFinished is left
// connected, so a listener can still learn when running tasks have ended.
void PairingController::dispose()
{
    _codePairing.stop();
    _nearby.dispose();
    _sendQueue.dispose();
    _apiServer.stop();
    _ftp.stop();
    // What still shows the parts hears no more of them.
    for (const auto signal : {&PairedPhone::identityChanged, &PairedPhone::deviceChanged,
                              &PairedPhone::statusChanged, &PairedPhone::lanIpChanged}) {
        // A null receiver and slot remove all connections of that signal, including those between
        // the parts themselves. The QObject:: prefix is needed because this class's own
        // disconnect() hides the inherited one.
        QObject::disconnect(&_phone, signal, nullptr, nullptr);
    }
    QObject::disconnect(&_codePairing, &CodePairing::sessionChanged, nullptr, nullptr);
    QObject::disconnect(&_codePairing, &CodePairing::countdownChanged, nullptr, nullptr);
    QObject::disconnect(&_nearby, &NearbyPairing::changed, nullptr, nullptr);
    QObject::disconnect(&_transfers, &IncomingTransfers::changed, nullptr, nullptr);
    QObject::disconnect(&_transfers, &IncomingTransfers::preferencesChanged, nullptr, nullptr);
    QObject::disconnect(&_sendQueue, &PhoneSendQueue::changed, nullptr, nullptr);
    QObject::disconnect(&_activity, &TransferActivityTracker::changed, nullptr, nullptr);
    QObject::disconnect(this, &PairingController::errorMessageChanged, nullptr, nullptr);
}

QCoro::Task<> PairingController::startHttpServer()
{
    // A failure to listen is not caught here; start() turns a SocketError into its port message.
    co_await _apiServer.start(_preferredPort, _routes.handlers());
}

QCoro::Task<> PairingController::applyFtpServerQuietly()
{
    // Exceptions other than SocketError still pass through to the caller.
    try {
        co_await applyFtpServer();
    } catch (const SocketError &) {
        // Its message is already in _errorMessage; the start goes on without FTP.
    }
}

QCoro::Task<> PairingController::applyFtpServer()
{
    QPointer<PairingController> self(this);
    // Copied before the suspension, so that the message names the port that was tried even if
    // _ftpPort changes meanwhile.
    const int port = _ftpPort;
    try {
        co_await _ftp.apply(_ftpEnabled, _ftpUsername, _ftpPassword, port);
    } catch (const SocketError &error) {
        if (self) {
            setErrorMessage(
                tr("FTP could not listen on port %1. Choose another port or free the existing one. (%2)")
                    .arg(port)
                    .arg(error.message()));
        }
        // Rethrown after the message is set, so the caller also learns that FTP isn't running.
        throw;
    }
}

void PairingController::sessionRefreshed()
{
    // A fresh session ends an error state if the HTTP server is listening: back to connected with
    // a known phone, else to waiting. If it isn't listening, the error and its message stay. From
    // pairing or disconnected, the status becomes waiting.
    if (_phone.status() == ConnectionStatus::error && _apiServer.isListening()) {
        _phone.setStatus(_phone.device() ? ConnectionStatus::connected : ConnectionStatus::waiting);
        setErrorMessage(std::nullopt);
    } else if (_phone.status() != ConnectionStatus::connected && _phone.status() != ConnectionStatus::error) {
        _phone.setStatus(ConnectionStatus::waiting);
    }
}

// --- the user's operations ------------------------------------------------------------------------

QCoro::Task<> PairingController::rejectIncomingPairRequest()
{
    // There is nothing to await; the co_return below is what makes this function a coroutine.
    _nearby.rejectIncomingRequest();
    co_return;
}

// Tells the phone first and forgets it second, because the notice needs the address stored with
// the device. The phone is forgotten even if the notice fails or isn't sent.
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
    // Runs on all paths where the controller still exists, with or without a notice.
    co_await _codePairing.forgetPhone();
}

QCoro::QmlTask PairingController::disconnectPhone()
{
    return qmlTask(disconnect(), lcPairing(), "disconnecting the phone");
}

} // namespace kestrelink
