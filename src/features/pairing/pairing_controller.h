#pragma once

#include "core/http/http_request.h"
#include "core/http/pairing_http_response.h"
#include "core/networking/lan_address_resolver.h"
#include "core/platform/device_identity_store.h"
#include "core/platform/save_folder_service.h"
#include "core/security/secret_store.h"
#include "core/utils/clock.h"
#include "features/connection/services/connection_settings_store.h"
#include "features/connection/services/ftp_server_switch.h"
#include "features/discovery/models/nearby_device.h"
#include "features/discovery/services/discovery_scanner.h"
#include "features/pairing/models/pairing_client_request.h"
#include "features/pairing/models/pairing_failure_code.h"
#include "features/pairing/models/pairing_session.h"
#include "features/pairing/models/pending_pair_request.h"
#include "features/pairing/services/nearby_pairing.h"
#include "features/pairing/services/pairing_attempt_throttle.h"
#include "features/pairing/services/pairing_http_server.h"
#include "features/pairing/services/pairing_request_validator.h"
#include "features/pairing/services/pairing_session_factory.h"
#include "features/phone/models/connected_device.h"
#include "features/phone/models/connection_status.h"
#include "features/phone/services/paired_phone.h"
#include "features/sending/services/phone_send_queue.h"
#include "features/sending/services/phone_transfer_client.h"
#include "features/sending/services/transfer_activity_tracker.h"
#include "features/transfer/models/incoming_file_transfer.h"
#include "features/transfer/services/incoming_transfers.h"
#include "features/transfer/services/received_files_store.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestrelink {

// The hub of the desktop: this computer's identity, the paired phone, the connection state and the
// connection settings. Screens read it and call its operations, and every route of the local API
// comes to it. It keeps settings, sessions and code pairing itself; the paired phone and this
// computer's identity live in `PairedPhone`, which it hands to nearby pairing (`NearbyPairing`) and
// the files sent to the phone (`PhoneSendQueue`); the incoming transfer is `IncomingTransfers`.
class PairingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString status READ statusName NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString lanIp READ lanIpText NOTIFY changed)
    Q_PROPERTY(bool hasConnectedDevice READ hasConnectedDevice NOTIFY changed)
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY changed)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY changed)
    Q_PROPERTY(int advertisedPort READ advertisedPort NOTIFY changed)
    Q_PROPERTY(kestrelink::NearbyDeviceListModel *nearbyDevices READ nearbyDeviceModel CONSTANT)
    Q_PROPERTY(bool scanning READ isScanning NOTIFY changed)
    Q_PROPERTY(QString nearbyMessage READ nearbyMessageText NOTIFY changed)
    Q_PROPERTY(bool connectingNearby READ isConnectingNearby NOTIFY changed)
    Q_PROPERTY(QString connectingMessage READ connectingMessageText NOTIFY changed)
    Q_PROPERTY(QString connectedDeviceId READ connectedDeviceId NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownChanged)
    Q_PROPERTY(bool codeRenewedAfterWrongAttempts READ codeRenewedAfterWrongAttempts NOTIFY changed)
    Q_PROPERTY(QVariant pendingPairRequest READ pendingPairRequestValue NOTIFY changed)
    Q_PROPERTY(QVariant incomingFile READ incomingFileValue NOTIFY changed)
    Q_PROPERTY(bool autoAcceptTransfers READ autoAcceptTransfers NOTIFY changed)
    Q_PROPERTY(bool hideCompleteUnder5Mb READ hideCompleteUnder5Mb NOTIFY changed)
    Q_PROPERTY(bool phoneSending READ isPhoneSending NOTIFY changed)
    Q_PROPERTY(bool phoneWaiting READ isWaitingForPhone NOTIFY changed)
    Q_PROPERTY(QString phoneSendError READ phoneSendErrorText NOTIFY changed)
    // The files in progress both ways and their speed; told apart from the other changes.
    Q_PROPERTY(
        kestrelink::TransferActivity transferActivity READ transferActivity NOTIFY transferActivityChanged)

public:
    // Where the controller finds its files and interfaces; tests hand in their own.
    struct Environment {
        SupportDirectoryProvider supportDirectory = appSupportDirectory;
        NetworkInterfaceSource interfaces = systemNetworkInterfaces;
        FileDeviceIdentityStore::HostNameSource hostName = nullptr;
        // The time of day and every timer of the controller.
        std::shared_ptr<Clock> clock = Clock::system();
        // Discovery ports; tests move them off the well-known ones.
        quint16 discoveryPort = discovery::kPort;
        DiscoveryScanner::Options scanner;
        // Which phone addresses the send queue may ask (the LAN rule; tests on loopback widen it),
        // and its time limits.
        PhoneTransferClient::AddressCheck phoneAddressCheck = LanAddressResolver::isUsableLanIpv4;
        PhoneTransferClient::Timeouts phoneTimeouts;
        // How a batch that waits for the phone looks for it.
        PhoneSendQueue::ReturnWatch phoneReturnWatch;
        // How a received file is flushed to the disk before it is answered as saved.
        ReceivedFileWriter::Flush receivedFileFlush;
        // How pairing attempts by code or token are slowed.
        PairingAttemptThrottle::Limits pairingAttempts;
    };

    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;
    // The phone's API port when the desktop tells it about an unpairing.
    static constexpr int kPhonePort = ConnectedDevice::kDefaultPort;
    static constexpr std::chrono::seconds kUnpairNoticeTimeout{2};

    static constexpr std::chrono::seconds kTickInterval{1};

    PairingController(ReceivedFilesStore &receivedFilesStore, SaveFolderService &saveFolderService,
                      Environment environment, QObject *parent = nullptr);
    PairingController(ReceivedFilesStore &receivedFilesStore, SaveFolderService &saveFolderService,
                      QObject *parent = nullptr)
        : PairingController(receivedFilesStore, saveFolderService, Environment{}, parent)
    {
    }

    static PairingController *create(QQmlEngine *, QJSEngine *);

    // Runs once: identity, settings, address, then the paired phone and the ticker.
    QCoro::Task<> start();
    // Stops the ticker and the servers and releases the listeners; running scans and invites end
    // at their next step.
    void dispose();
    // Scans, invites and settings writes still running; `tasksFinished` fires when the last ends.
    int tasksInFlight() const { return _tasksInFlight + _nearby.tasksInFlight(); }

    // Connection settings from the Connection screen; none on success, else a message for the user.
    QCoro::Task<std::optional<QString>> applyConnectionSettings(QString deviceName, bool discoveryVisible,
                                                                bool ftpEnabled, QString ftpPassword,
                                                                int ftpPort, QString ftpUsername,
                                                                int preferredPort, bool requireConfirmation);
    QCoro::Task<> resetConnectionSettingsToDefaults();

    // A new session now (the Home screen's refresh).
    Q_INVOKABLE void refreshSession();
    // Time left in the current session; zero when there is none or it has passed.
    std::chrono::milliseconds remaining() const;
    // The QR payload of the current session, "" when there is none.
    QString qrPayload() const;
    // The current code replaced the one before it because of wrong attempts (until the next
    // session for any other reason).
    bool codeRenewedAfterWrongAttempts() const { return _codeRenewedAfterWrongAttempts; }
    const PairingAttemptThrottle &pairingAttempts() const { return _pairingAttempts; }
    // Unpairs, telling the phone first when asked (at most 2 seconds).
    QCoro::Task<> disconnect(bool notifyPeer = true);

    const std::optional<PairingSession> &session() const { return _session; }
    const std::optional<IncomingFileTransfer> &incomingFile() const { return _transfers.current(); }
    bool autoAcceptTransfers() const { return _transfers.autoAccept(); }
    bool hideCompleteUnder5Mb() const { return _transfers.hideCompleteUnder5Mb(); }

    // The user's answers to the incoming transfer.
    Q_INVOKABLE void acceptIncomingFile() { _transfers.accept(); }
    Q_INVOKABLE void declineIncomingFile() { _transfers.decline(); }
    Q_INVOKABLE void closeIncomingFile() { _transfers.close(); }
    Q_INVOKABLE void minimizeIncomingFile() { _transfers.minimize(); }
    Q_INVOKABLE void expandIncomingFile() { _transfers.expand(); }
    QCoro::Task<> openIncomingSaveFolder() { return _transfers.openSaveFolder(); }
    Q_INVOKABLE void setAutoAcceptTransfers(bool value);
    Q_INVOKABLE void setHideCompleteUnder5Mb(bool value);
    // Nearby pairing: the user's answer to a phone's request, and this computer's invite to a phone.
    QCoro::Task<> acceptIncomingPairRequest() { return _nearby.acceptIncomingRequest(); }
    QCoro::Task<> rejectIncomingPairRequest();
    QCoro::Task<> connectToNearbyPhone(NearbyDevice device)
    {
        return _nearby.connectToPhone(std::move(device));
    }
    // One scan at a time; the result replaces the nearby list.
    QCoro::Task<> scanNearbyDevices() { return _nearby.scan(); }
    // Starts or stops the discovery responder as the visibility setting says.
    QCoro::Task<> _applyDiscoveryVisibility() { return _nearby.applyVisibility(_discoveryVisible); }

    const std::optional<PendingPairRequest> &pendingPairRequest() const
    {
        return _nearby.pendingPairRequest();
    }
    const std::optional<PendingPairRequest> &outgoingPairRequest() const
    {
        return _nearby.outgoingPairRequest();
    }
    const QList<NearbyDevice> &nearbyDevices() const { return _nearby.devices().devices(); }
    bool isScanning() const { return _nearby.isScanning(); }
    const std::optional<QString> &nearbyMessage() const { return _nearby.nearbyMessage(); }
    bool isConnectingNearby() const { return _nearby.isConnecting(); }
    const std::optional<QString> &connectingMessage() const { return _nearby.connectingMessage(); }
    bool isDiscoverable() const { return _nearby.isDiscoverable(); }
    quint16 discoveryPort() const { return _nearby.discoveryPort(); }

    // The screens' handles on the asynchronous operations above; a failure is logged.
    Q_INVOKABLE QCoro::QmlTask disconnectPhone();
    Q_INVOKABLE QCoro::QmlTask scanNearby();
    Q_INVOKABLE QCoro::QmlTask connectNearby(const QVariant &device);
    Q_INVOKABLE QCoro::QmlTask openIncomingFolder();
    Q_INVOKABLE QCoro::QmlTask acceptPairRequest();
    Q_INVOKABLE QCoro::QmlTask rejectPairRequest();
    Q_INVOKABLE QCoro::QmlTask sendFilesToPhone();
    Q_INVOKABLE QCoro::QmlTask resumeSendToPhone();
    // Files dropped on the window: their local paths join the queue of files for the phone.
    Q_INVOKABLE void addDroppedFiles(const QList<QUrl> &urls);

    // The queue of files for the phone, and the run that sends them.
    PhoneSendQueue &sendQueue() { return _sendQueue; }
    const QList<PhoneOutgoingFile> &phoneSendFiles() const { return _sendQueue.files(); }
    bool isPhoneSending() const { return _sendQueue.isSending(); }
    const std::optional<QString> &phoneSendError() const { return _sendQueue.error(); }
    const std::optional<QString> &phoneTransferId() const { return _sendQueue.transferId(); }
    const TransferActivity &transferActivity() const { return _activity.activity(); }
    Q_INVOKABLE void addPhoneSendFiles(const QStringList &paths) { _sendQueue.addPhoneSendFiles(paths); }
    Q_INVOKABLE void removePhoneSendFile(const QString &path) { _sendQueue.removePhoneSendFile(path); }
    Q_INVOKABLE void clearPhoneSendFiles() { _sendQueue.clearPhoneSendFiles(); }
    QCoro::Task<> sendQueuedFilesToPhone() { return _sendQueue.sendQueuedFilesToPhone(); }
    Q_INVOKABLE void pausePhoneSend() { _sendQueue.pausePhoneSend(); }
    QCoro::Task<> resumePhoneSend() { return _sendQueue.resumePhoneSend(); }
    Q_INVOKABLE void cancelPhoneSend() { _sendQueue.cancelPhoneSend(); }
    bool isWaitingForPhone() const { return _sendQueue.isWaitingForPhone(); }
    Q_INVOKABLE void stopWaitingForPhone() { _sendQueue.stopWaiting(); }
    // The notification's text when a batch that waited for the phone ends.
    void setOnPhoneBatchEnded(std::function<void(const QString &text)> action)
    {
        _sendQueue.setOnBatchEnded(std::move(action));
    }

    // The port the HTTP API really listens on, else the preferred one.
    int advertisedPort() const;
    bool isServerListening() const { return _apiServer.isListening(); }
    const SimpleFtpServer &ftpServer() const { return _ftp.server(); }

    // The paired phone, this computer's identity and the connection's state, with a signal for each.
    PairedPhone &pairedPhone() { return _phone; }
    const std::optional<DesktopIdentity> &identity() const { return _phone.identity(); }
    const std::optional<ConnectedDevice> &connectedDevice() const { return _phone.device(); }
    ConnectionStatus status() const { return _phone.status(); }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    const std::optional<QString> &lanIp() const { return _phone.lanIp(); }
    bool isStarted() const { return _started; }
    bool isTicking() const { return _ticking; }
    ConnectionSettings connectionSettings() const;

    // Ports are bounded on the way in: 0 stays 0 (the system chooses), others land in 1..65535.
    static int boundPort(std::int64_t port);

    // Called with the name of each file received in full; set by the application before start().
    void setOnFileReceived(std::function<void(const QString &fileName)> action)
    {
        _transfers.onFileReceived = std::move(action);
    }

    // Route operations and helpers of the local API.
    Json discoverBody() const;
    PairingHttpResponse _completePair(const PairingClientRequest &request);
    // Holds an attempt by code or token from `clientIp` as long as the throttle says; false when it
    // is to be answered as wrong at once, unchecked.
    QCoro::Task<bool> _awaitPairingTurn(QString clientIp, PairingAttemptThrottle::Secret secret);
    static PairingHttpResponse _failureResponse(PairingFailureCode code);
    QCoro::Task<PairingHttpResponse> _handleUnpair(Json body, QString clientIp = {});
    PairingHttpResponse _handleTransferStatus(const QString &transferId) const
    {
        return _transfers.status(transferId);
    }
    QCoro::Task<PairingHttpResponse> _handleTransferOffer(Json body, QString clientIp);
    QCoro::Task<PairingHttpResponse> _handleTransferUpload(QString transferId, HttpRequest &request);
    PairingHttpResponse _handleTransferPause(const QString &transferId)
    {
        return _transfers.pause(transferId);
    }
    PairingHttpResponse _handleTransferResume(const QString &transferId)
    {
        return _transfers.resume(transferId);
    }
    PairingHttpResponse _handleTransferCancel(const QString &transferId)
    {
        return _transfers.cancel(transferId);
    }
    QCoro::Task<PairingHttpResponse> _handleIncomingPairRequest(Json body, QString clientIp)
    {
        return _nearby.handleIncomingRequest(std::move(body), std::move(clientIp));
    }
    PairingHttpResponse _handlePairRequestStatus(const QString &requestId)
    {
        return _nearby.requestStatus(requestId);
    }
    QCoro::Task<PairingHttpResponse> _handleInviteAccept(Json body)
    {
        return _nearby.inviteAccepted(std::move(body));
    }
    PairingHttpResponse _handleInviteReject(const Json &body) { return _nearby.inviteRejected(body); }
    QCoro::Task<> _clearLocalConnection();

Q_SIGNALS:
    void changed();
    // The session's countdown moved on (each second while no phone is paired), or a session began
    // or ended.
    void countdownChanged();
    void tasksFinished();
    void transferActivityChanged();

private:
    QString statusName() const { return connectionStatusName(_phone.status()); }
    QString errorMessageText() const { return _errorMessage.value_or(QString()); }
    QString deviceName() const { return identity() ? identity()->deviceName() : QString(); }
    QString lanIpText() const { return lanIp().value_or(QString()); }
    bool hasConnectedDevice() const { return connectedDevice().has_value(); }
    QString pairingCode() const { return _session ? _session->code() : QString(); }
    NearbyDeviceListModel *nearbyDeviceModel() { return &_nearby.devices(); }
    QString phoneSendErrorText() const { return phoneSendError().value_or(QString()); }
    QString nearbyMessageText() const { return nearbyMessage().value_or(QString()); }
    QString connectingMessageText() const { return connectingMessage().value_or(QString()); }
    QString connectedDeviceId() const
    {
        return connectedDevice() ? connectedDevice()->deviceId() : QString();
    }
    QString countdownText() const;
    QVariant pendingPairRequestValue() const;
    QVariant incomingFileValue() const;
    // Counts the scans, invites and writes that run; the last to end fires `tasksFinished`.
    void taskStarted() { ++_tasksInFlight; }
    void taskEnded();

    QCoro::Task<> loadConnectionSettings();
    void startTicker();
    void scheduleTick();
    void tick();
    void _createSession();
    void _endSession();
    // A new session when wrong codes call for one and the code has been shown long enough; true when
    // it was renewed.
    bool renewSessionIfGuessed();
    PairingHttpHandlers routeHandlers();
    QCoro::Task<> startHttpServer();
    QCoro::Task<> applyFtpServer();
    QCoro::Task<> applyFtpServerQuietly();
    QCoro::Task<> persistSettings();
    // Writes the settings on its own (callers do not wait); a failure is only logged.
    QCoro::Task<> persistSettingsQuietly();

    std::shared_ptr<Clock> _clock;
    SecretStore _secrets;
    FileDeviceIdentityStore _identityStore;
    FileConnectionSettingsStore _settingsStore;
    LanAddressResolver _addressResolver;
    ReceivedFilesStore &_receivedFilesStore;
    SaveFolderService &_saveFolderService;
    PairingHttpServer _apiServer;
    FtpServerSwitch _ftp;
    PairingSessionFactory _sessionFactory;
    PairingRequestValidator _validator;
    PairedPhone _phone;
    NearbyPairing _nearby;
    IncomingTransfers _transfers;
    PhoneSendQueue _sendQueue;
    TransferActivityTracker _activity;

    std::optional<QString> _errorMessage;
    bool _started = false;
    bool _disposed = false;
    int _tasksInFlight = 0;
    bool _ticking = false;
    std::optional<PairingSession> _session;
    PairingAttemptThrottle _pairingAttempts;
    bool _codeRenewedAfterWrongAttempts = false;

    int _preferredPort = ConnectionSettings::kDefaultPreferredPort;
    bool _discoveryVisible = true;
    bool _ftpEnabled = false;
    QString _ftpUsername = ConnectionSettings::kDefaultFtpUsername;
    QString _ftpPassword;
    int _ftpPort = ConnectionSettings::kDefaultFtpPort;
};

} // namespace kestrelink
