#pragma once

#include "core/platform/desktop_identity.h"
#include "core/utils/clock.h"
#include "features/discovery/models/nearby_device.h"
#include "features/phone/models/connected_device.h"
#include "features/phone/models/connection_status.h"
#include "features/phone/services/connected_device_store.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrelink {

class DiscoveryScanner;

// The paired phone as every part of pairing sees it: this computer's identity, the phone it is paired
// with (kept in connected_phone.json), the state of the connection and the LAN address and port this
// computer is reached at. The pairing controller owns it; nearby pairing, the send queue and the
// local API's routes read it and record into it, and each change is told by its own signal. Screens
// read it as the controller's `phone`.
class PairedPhone : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing controller owns the paired phone")
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY identityChanged)
    Q_PROPERTY(QString lanIp READ lanIpText NOTIFY lanIpChanged)
    Q_PROPERTY(bool hasConnectedDevice READ hasConnectedDevice NOTIFY deviceChanged)
    Q_PROPERTY(QString connectedDeviceId READ connectedDeviceId NOTIFY deviceChanged)

public:
    // How long the paired phone may take to answer at its stored address before a request naming it
    // from elsewhere is taken: longer than a scan's probe, for a phone waking from power saving.
    static constexpr std::chrono::milliseconds kCheckTimeout{1500};

    // The port this computer's API is reached at, as the controller knows it.
    using PortSource = std::function<int()>;

    PairedPhone(std::shared_ptr<Clock> clock, FileConnectedDeviceStore store, QObject *parent = nullptr);

    const std::optional<DesktopIdentity> &identity() const { return _identity; }
    const std::optional<ConnectedDevice> &device() const { return _device; }
    ConnectionStatus status() const { return _status; }
    const std::optional<QString> &lanIp() const { return _lanIp; }
    int advertisedPort() const;
    // Whether a phone is paired and `deviceId` names it.
    bool isPairedWith(const QString &deviceId) const { return _device && _device->deviceId() == deviceId; }
    // What screens read: the status's name, this computer's name, its address and the paired phone's
    // id ("" for what is not known).
    QString statusName() const { return connectionStatusName(_status); }
    QString deviceName() const { return _identity ? _identity->deviceName() : QString(); }
    QString lanIpText() const { return _lanIp.value_or(QString()); }
    bool hasConnectedDevice() const { return _device.has_value(); }
    QString connectedDeviceId() const { return _device ? _device->deviceId() : QString(); }

    void setIdentity(DesktopIdentity identity);
    void setStatus(ConnectionStatus status);
    void setLanIp(std::optional<QString> ip);
    void setPortSource(PortSource port) { _port = std::move(port); }

    // The stored phone at start, when there is one; the status follows (connected, or waiting unless
    // it shows an error).
    void restore();
    // Makes `device` the paired phone and connected, stores it and tells `paired`; the file is written
    // before either returns. `record` is the form for callers that await it and answers true. A failed
    // write is logged: the pairing holds for this run.
    QCoro::Task<bool> record(ConnectedDevice device);
    void recordLater(ConnectedDevice device);
    // The paired phone was heard from at `ip`:`port`: the stored endpoint (and the names given) are
    // brought up to date, and `heard` fires. Without a paired phone, the endpoint becomes one.
    QCoro::Task<ConnectedDevice> rememberEndpoint(QString ip, int port, std::optional<QString> deviceId = {},
                                                  std::optional<QString> name = {},
                                                  std::optional<QString> platform = {});
    // Unpairs on this side: `unpairing` fires while the phone is still known, then it goes and its
    // file is removed.
    QCoro::Task<> forget();

    // Whether a request from `clientIp` that names the paired phone may speak for it: always from the
    // stored address; from another only when the stored address no longer answers as that phone.
    QCoro::Task<bool> mayActFrom(QString clientIp, DiscoveryScanner scanner);

Q_SIGNALS:
    void identityChanged();
    void deviceChanged();
    void statusChanged();
    void lanIpChanged();
    // A phone was paired (by code, token or nearby).
    void paired();
    // The paired phone was heard from as itself.
    void heard();
    // The phone is about to be unpaired; it is still known.
    void unpairing();

private:
    void setDevice(std::optional<ConnectedDevice> device);

    std::shared_ptr<Clock> _clock;
    FileConnectedDeviceStore _store;
    PortSource _port;
    std::optional<DesktopIdentity> _identity;
    std::optional<ConnectedDevice> _device;
    ConnectionStatus _status = ConnectionStatus::disconnected;
    std::optional<QString> _lanIp;
};

} // namespace kestrelink
