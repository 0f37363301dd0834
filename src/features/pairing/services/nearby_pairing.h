#pragma once

#include "core/http/pairing_http_response.h"
#include "core/networking/network_interface_info.h"
#include "core/utils/clock.h"
#include "features/discovery/models/nearby_device.h"
#include "features/discovery/services/discovery_responder.h"
#include "features/discovery/services/discovery_scanner.h"
#include "features/pairing/models/nearby_device_list_model.h"
#include "features/pairing/models/pending_pair_request.h"
#include "features/phone/services/paired_phone.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kestrelink {

// Pairing without a code: a phone's request that the user accepts or rejects, this computer's
// invite that the phone's user answers, the scan for nearby phones and the discovery responder.
// It reads this computer's identity and the paired phone from `PairedPhone` and records into it.
// Screens read it as the controller's `nearby`.
class NearbyPairing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing controller owns nearby pairing")
    Q_PROPERTY(kestrelink::NearbyDeviceListModel *devices READ deviceModel CONSTANT)
    Q_PROPERTY(bool scanning READ isScanning NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(bool connecting READ isConnecting NOTIFY changed)
    Q_PROPERTY(QString connectingMessage READ connectingMessageText NOTIFY changed)
    Q_PROPERTY(QVariant pendingPairRequest READ pendingPairRequestValue NOTIFY changed)

public:
    // How long the phone's polls still see the user's answer to its nearby request.
    static constexpr std::chrono::seconds kAcceptedRequestKept{8};
    static constexpr std::chrono::seconds kRejectedRequestKept{5};
    // How long an invite waits for the phone's answer, looking every 400 ms.
    static constexpr std::chrono::seconds kInviteWait{60};
    static constexpr std::chrono::milliseconds kInvitePoll{400};

    NearbyPairing(PairedPhone &phone, std::shared_ptr<Clock> clock, quint16 discoveryPort,
                  NetworkInterfaceSource interfaces, DiscoveryScanner::Options scannerOptions);

    // Stops the responder; running scans and invites end at their next step.
    void dispose();

    // The local API's nearby routes.
    QCoro::Task<PairingHttpResponse> handleIncomingRequest(Json body, QString clientIp);
    PairingHttpResponse requestStatus(const QString &requestId);
    QCoro::Task<PairingHttpResponse> inviteAccepted(Json body);
    PairingHttpResponse inviteRejected(const Json &body);

    // The user's answers to a phone's request, and this computer's invite to a phone.
    QCoro::Task<> acceptIncomingRequest();
    void rejectIncomingRequest();
    QCoro::Task<> connectToPhone(NearbyDevice device);
    // One scan at a time; the result replaces the nearby list.
    QCoro::Task<> scan();
    // Starts or stops the discovery responder.
    QCoro::Task<> applyVisibility(bool visible);

    // The screens' handles on the operations above; a failure is logged.
    Q_INVOKABLE QCoro::QmlTask startScan();
    Q_INVOKABLE QCoro::QmlTask connectTo(const QVariant &device);
    Q_INVOKABLE QCoro::QmlTask acceptRequest();
    Q_INVOKABLE QCoro::QmlTask rejectRequest();

    // The ticker's part: an unanswered request is dropped once its minute has passed.
    void clearExpiredRequest();
    // The paired phone went: its request, if any, with it.
    void forgetIncomingRequest();

    const std::optional<PendingPairRequest> &pendingPairRequest() const { return _pendingPairRequest; }
    const std::optional<PendingPairRequest> &outgoingPairRequest() const { return _outgoingPairRequest; }
    NearbyDeviceListModel &devices() { return _devices; }
    NearbyDeviceListModel *deviceModel() { return &_devices; }
    const NearbyDeviceListModel &devices() const { return _devices; }
    bool isScanning() const { return _scanning; }
    const std::optional<QString> &nearbyMessage() const { return _nearbyMessage; }
    bool isConnecting() const { return _connectingNearby; }
    const std::optional<QString> &connectingMessage() const { return _connectingMessage; }
    QString messageText() const { return _nearbyMessage.value_or(QString()); }
    QString connectingMessageText() const { return _connectingMessage.value_or(QString()); }
    QVariant pendingPairRequestValue() const;
    bool isDiscoverable() const { return _responder.isListening(); }
    quint16 discoveryPort() const { return _responder.boundPort(); }
    const DiscoveryScanner &scanner() const { return _scanner; }
    // Scans and invites still running; `tasksFinished` fires when the last ends.
    int tasksInFlight() const { return _tasksInFlight; }

Q_SIGNALS:
    void changed();
    void tasksFinished();
    // The phones a scan listed.
    void phonesListed(const QList<NearbyDevice> &phones);

private:
    // This computer's id, name and platform as the nearby answers carry them.
    Json peerFields() const;
    // Clears the request after `delay` if it is still the one held.
    void clearPendingRequestLater(const QString &requestId, std::chrono::milliseconds delay);
    QCoro::Task<> waitForInviteAnswer(NearbyDevice device);
    void taskStarted();
    void taskEnded();

    PairedPhone &_phone;
    std::shared_ptr<Clock> _clock;
    DiscoveryResponder _responder;
    DiscoveryScanner _scanner;
    NearbyDeviceListModel _devices;

    std::optional<PendingPairRequest> _pendingPairRequest;
    std::optional<PendingPairRequest> _outgoingPairRequest;
    bool _scanning = false;
    std::optional<QString> _nearbyMessage;
    bool _connectingNearby = false;
    std::optional<QString> _connectingMessage;
    bool _disposed = false;
    int _tasksInFlight = 0;
};

} // namespace kestrelink
