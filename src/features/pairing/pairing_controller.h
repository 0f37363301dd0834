#pragma once

#include "core/networking/lan_address_resolver.h"
#include "core/platform/device_identity_store.h"
#include "core/platform/save_folder_service.h"
#include "core/security/secret_store.h"
#include "features/connection/services/connection_settings_store.h"
#include "features/pairing/models/connected_device.h"
#include "features/pairing/models/connection_status.h"
#include "features/pairing/services/connected_device_store.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <functional>
#include <optional>

namespace kestrelink {

// The hub of the desktop: this computer's identity, the paired phone, the connection state and the
// connection settings. Screens read it and call its operations.
class PairingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString status READ statusName NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString lanIp READ lanIpText NOTIFY changed)
    Q_PROPERTY(bool hasConnectedDevice READ hasConnectedDevice NOTIFY changed)

public:
    // Where the controller finds its files and interfaces; tests hand in their own.
    struct Environment {
        SupportDirectoryProvider supportDirectory = appSupportDirectory;
        NetworkInterfaceSource interfaces = systemNetworkInterfaces;
        FileDeviceIdentityStore::HostNameSource hostName = nullptr;
    };

    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;

    PairingController(SaveFolderService &saveFolderService, Environment environment,
                      QObject *parent = nullptr);
    explicit PairingController(SaveFolderService &saveFolderService, QObject *parent = nullptr)
        : PairingController(saveFolderService, Environment{}, parent)
    {
    }

    static PairingController *create(QQmlEngine *, QJSEngine *);

    // Runs once: identity, settings, address, then the paired phone and the ticker.
    QCoro::Task<> start();
    // Stops the ticker and releases the listeners.
    void dispose();

    const std::optional<DesktopIdentity> &identity() const { return _identity; }
    const std::optional<ConnectedDevice> &connectedDevice() const { return _connectedDevice; }
    ConnectionStatus status() const { return _status; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    const std::optional<QString> &lanIp() const { return _lanIp; }
    bool isStarted() const { return _started; }
    bool isTicking() const { return _ticker.isActive(); }
    ConnectionSettings connectionSettings() const;

    // Ports are bounded on the way in: 0 stays 0 (the system chooses), others land in 1..65535.
    static int boundPort(std::int64_t port);

    // Called with the name of each file received in full; set by the application before start().
    std::function<void(const QString &fileName)> onFileReceived;

Q_SIGNALS:
    void changed();

private:
    QString statusName() const { return connectionStatusName(_status); }
    QString errorMessageText() const { return _errorMessage.value_or(QString()); }
    QString deviceName() const { return _identity ? _identity->deviceName() : QString(); }
    QString lanIpText() const { return _lanIp.value_or(QString()); }
    bool hasConnectedDevice() const { return _connectedDevice.has_value(); }

    QCoro::Task<> loadConnectionSettings();
    QCoro::Task<> restorePairedPhone();
    void startTicker();
    void tick();

    SecretStore _secrets;
    FileDeviceIdentityStore _identityStore;
    FileConnectedDeviceStore _connectedDeviceStore;
    FileConnectionSettingsStore _settingsStore;
    LanAddressResolver _addressResolver;
    SaveFolderService &_saveFolderService;

    std::optional<DesktopIdentity> _identity;
    std::optional<ConnectedDevice> _connectedDevice;
    ConnectionStatus _status = ConnectionStatus::disconnected;
    std::optional<QString> _errorMessage;
    std::optional<QString> _lanIp;
    bool _started = false;
    QTimer _ticker;

    int _preferredPort = ConnectionSettings::kDefaultPreferredPort;
    bool _discoveryVisible = true;
    bool _autoAcceptTransfers = false;
    bool _hideCompleteUnder5Mb = false;
    bool _ftpEnabled = false;
    QString _ftpUsername = ConnectionSettings::kDefaultFtpUsername;
    QString _ftpPassword;
    int _ftpPort = ConnectionSettings::kDefaultFtpPort;
};

} // namespace kestrelink
