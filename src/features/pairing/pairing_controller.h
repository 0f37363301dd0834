#pragma once

#include "core/networking/lan_address_resolver.h"
#include "core/platform/device_identity_store.h"
#include "core/platform/save_folder_service.h"
#include "core/security/secret_store.h"
#include "core/utils/clock.h"
#include "features/connection/services/connection_settings_store.h"
#include "features/connection/services/ftp_server_switch.h"
#include "features/discovery/models/nearby_device.h"
#include "features/pairing/pairing_environment.h"
#include "features/pairing/services/code_pairing.h"
#include "features/pairing/services/local_api_routes.h"
#include "features/pairing/services/nearby_pairing.h"
#include "features/pairing/services/pairing_http_server.h"
#include "features/phone/services/paired_phone.h"
#include "features/sending/services/phone_send_queue.h"
#include "features/sending/services/transfer_activity_tracker.h"
#include "features/transfer/services/incoming_transfers.h"
#include "features/transfer/services/received_files_store.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <optional>

namespace kestrelink {

// The hub of the desktop: it owns the parts of pairing and transfer, starts and stops them, and keeps
// the connection settings and the error shown when listening fails. Screens read each part on its
// own (the paired phone, code pairing, nearby pairing, the incoming transfer, the send queue and the
// activity of both), each with signals of its own; the local API's routes are `LocalApiRoutes`.
class PairingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(kestrelink::PairedPhone *phone READ phonePart CONSTANT)
    Q_PROPERTY(kestrelink::CodePairing *codePairing READ codePairingPart CONSTANT)
    Q_PROPERTY(kestrelink::NearbyPairing *nearby READ nearbyPart CONSTANT)
    Q_PROPERTY(kestrelink::IncomingTransfers *transfers READ transfersPart CONSTANT)
    Q_PROPERTY(kestrelink::PhoneSendQueue *sending READ sendingPart CONSTANT)
    Q_PROPERTY(kestrelink::TransferActivityTracker *activity READ activityPart CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool keyringMissing READ keyringMissing NOTIFY keyringMissingChanged)
    Q_PROPERTY(QString startNotice READ startNotice NOTIFY startNoticeChanged)

public:
    // Where the controller finds its files and interfaces; tests hand in their own.
    using Environment = PairingEnvironment;

    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;
    // The phone's API port when the desktop tells it about an unpairing.
    static constexpr int kPhonePort = ConnectedDevice::kDefaultPort;
    static constexpr std::chrono::seconds kUnpairNoticeTimeout{2};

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

    // The parts.
    PairedPhone &phone() { return _phone; }
    const PairedPhone &phone() const { return _phone; }
    CodePairing &codePairing() { return _codePairing; }
    const CodePairing &codePairing() const { return _codePairing; }
    NearbyPairing &nearby() { return _nearby; }
    const NearbyPairing &nearby() const { return _nearby; }
    IncomingTransfers &transfers() { return _transfers; }
    const IncomingTransfers &transfers() const { return _transfers; }
    PhoneSendQueue &sending() { return _sendQueue; }
    const PhoneSendQueue &sending() const { return _sendQueue; }
    const TransferActivityTracker &activity() const { return _activity; }
    LocalApiRoutes &routes() { return _routes; }

    // Connection settings from the Connection screen; none on success, else a message for the user.
    QCoro::Task<std::optional<QString>> applyConnectionSettings(QString deviceName, bool discoveryVisible,
                                                                bool ftpEnabled, QString ftpPassword,
                                                                int ftpPort, QString ftpUsername,
                                                                int preferredPort, bool requireConfirmation);
    QCoro::Task<> resetConnectionSettingsToDefaults();
    ConnectionSettings connectionSettings() const;
    // Ports are bounded on the way in: 0 stays 0 (the system chooses), others land in 1..65535.
    static int boundPort(std::int64_t port);

    // What fails while listening (the API's port, the FTP server's) or starting, for the user.
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    // No keyring keeps the FTP password: it lasts until the app quits.
    bool keyringMissing() const { return _secrets.keychainUnavailable(); }
    // What the start had to turn off and why, for the user once the window is up; empty when nothing.
    const QString &startNotice() const { return _startNotice; }
    // The port the HTTP API really listens on, else the preferred one.
    int advertisedPort() const;
    bool isServerListening() const { return _apiServer.isListening(); }
    const SimpleFtpServer &ftpServer() const { return _ftp.server(); }
    bool isStarted() const { return _started; }

    // Unpairs, telling the phone first when asked (at most 2 seconds).
    QCoro::Task<> disconnect(bool notifyPeer = true);
    // The Settings screen's handle on disconnect(); a failure is logged.
    Q_INVOKABLE QCoro::QmlTask disconnectPhone();

    // The operations of the parts, by the names the rest of the program knows them by.
    void refreshSession() { _codePairing.refreshSession(); }
    std::chrono::milliseconds remaining() const { return _codePairing.remaining(); }
    QString qrPayload() const { return _codePairing.qrPayload(); }
    QCoro::Task<> scanNearbyDevices() { return _nearby.scan(); }
    QCoro::Task<> connectToNearbyPhone(NearbyDevice device)
    {
        return _nearby.connectToPhone(std::move(device));
    }
    QCoro::Task<> acceptIncomingPairRequest() { return _nearby.acceptIncomingRequest(); }
    QCoro::Task<> rejectIncomingPairRequest();
    void acceptIncomingFile() { _transfers.accept(); }
    void declineIncomingFile() { _transfers.decline(); }
    void closeIncomingFile() { _transfers.close(); }
    void minimizeIncomingFile() { _transfers.minimize(); }
    void expandIncomingFile() { _transfers.expand(); }
    QCoro::Task<> openIncomingSaveFolder() { return _transfers.openSaveFolder(); }
    // The preferences are stored with the connection settings (not waited for).
    void setAutoAcceptTransfers(bool value) { _transfers.chooseAutoAccept(value); }
    void setHideCompleteUnder5Mb(bool value) { _transfers.chooseHideCompleteUnder5Mb(value); }
    void addPhoneSendFiles(const QStringList &paths) { _sendQueue.addPhoneSendFiles(paths); }
    void removePhoneSendFile(const QString &path) { _sendQueue.removePhoneSendFile(path); }
    void clearPhoneSendFiles() { _sendQueue.clearPhoneSendFiles(); }
    QCoro::Task<> sendQueuedFilesToPhone() { return _sendQueue.sendQueuedFilesToPhone(); }
    void pausePhoneSend() { _sendQueue.pausePhoneSend(); }
    QCoro::Task<> resumePhoneSend() { return _sendQueue.resumePhoneSend(); }
    void cancelPhoneSend() { _sendQueue.cancelPhoneSend(); }

Q_SIGNALS:
    void errorMessageChanged();
    void keyringMissingChanged();
    void startNoticeChanged();
    void tasksFinished();

private:
    PairedPhone *phonePart() { return &_phone; }
    CodePairing *codePairingPart() { return &_codePairing; }
    NearbyPairing *nearbyPart() { return &_nearby; }
    IncomingTransfers *transfersPart() { return &_transfers; }
    PhoneSendQueue *sendingPart() { return &_sendQueue; }
    TransferActivityTracker *activityPart() { return &_activity; }
    QString errorMessageText() const { return _errorMessage.value_or(QString()); }
    void setErrorMessage(std::optional<QString> message);
    // After the user's refresh: a listening server clears a start error.
    void sessionRefreshed();
    // Counts the settings writes that run; the last task to end fires `tasksFinished`.
    void taskStarted() { ++_tasksInFlight; }
    void taskEnded();

    QCoro::Task<> loadConnectionSettings();
    // Starts or stops the discovery responder as the visibility setting says.
    QCoro::Task<> applyDiscoveryVisibility() { return _nearby.applyVisibility(_discoveryVisible); }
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
    PairingHttpServer _apiServer;
    FtpServerSwitch _ftp;
    PairedPhone _phone;
    CodePairing _codePairing;
    NearbyPairing _nearby;
    IncomingTransfers _transfers;
    PhoneSendQueue _sendQueue;
    TransferActivityTracker _activity;
    LocalApiRoutes _routes;

    std::optional<QString> _errorMessage;
    QString _startNotice;
    bool _started = false;
    int _tasksInFlight = 0;

    int _preferredPort = ConnectionSettings::kDefaultPreferredPort;
    bool _discoveryVisible = true;
    bool _ftpEnabled = false;
    QString _ftpUsername = ConnectionSettings::kDefaultFtpUsername;
    QString _ftpPassword;
    int _ftpPort = ConnectionSettings::kDefaultFtpPort;
};

} // namespace kestrelink
