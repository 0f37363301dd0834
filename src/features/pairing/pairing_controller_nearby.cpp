// Nearby pairing and discovery: a phone's request answered by the user, this computer's invite
// answered by the phone's user, the nearby scan and the discovery responder.

#include "core/security/secure_random.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "pairing_controller.h"

#include <QCoroTimer>
#include <QPointer>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
// A missing key and a value of nothing but spaces both come back as an empty string, so callers
// need just one isEmpty() test; " Pixel " becomes "Pixel".
QString bodyText(const Json &body, const char *key)
{
    return jsonfile::optionalText(body, key).value_or(QString()).trimmed();
}
} // namespace

QVariantList PairingController::nearbyDeviceList() const
{
    QVariantList list;
    for (const NearbyDevice &device : _nearbyDevices) {
        list.append(QVariant::fromValue(device));
    }
    return list;
}

// With no request the result is an invalid QVariant, which QML sees as undefined, so a binding can
// test the value itself.
QVariant PairingController::pendingPairRequestValue() const
{
    return _pendingPairRequest ? QVariant::fromValue(*_pendingPairRequest) : QVariant();
}

// A variant that holds no NearbyDevice is ignored. The task is not awaited: a QCoro task starts
// running at the call and goes on after its handle is dropped, and connectToNearbyPhone() reports
// its outcome through the nearby message and changed().
void PairingController::connectNearby(const QVariant &device)
{
    if (device.canConvert<NearbyDevice>()) {
        connectToNearbyPhone(device.value<NearbyDevice>());
    }
}

void PairingController::addDroppedFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    if (!paths.isEmpty()) {
        addPhoneSendFiles(paths);
    }
}

void PairingController::addPhoneSendFiles(const QStringList &paths)
{
    // The queue of files for the phone arrives with sending; until then a drop is only noted.
    qCDebug(lcPairing) << "files dropped for the phone:" << paths.size();
}

// Tells the phone who this computer is, merged into the answers that confirm a pairing. Before the
// identity is loaded the id and name are empty and the platform is "desktop", so the keys are
// present either way.
Json PairingController::peerFields() const
{
    return Json{{"peerDeviceId", toStd(_identity ? _identity->deviceId() : QString())},
                {"peerName", toStd(_identity ? _identity->deviceName() : QString())},
                {"peerPlatform", toStd(_identity ? _identity->platform() : u"desktop"_s)},
                {"protocolVersion", 1}};
}

void PairingController::clearPendingRequestLater(const QString &requestId, std::chrono::milliseconds delay)
{
    // The timer has this object as its context, so it does not fire once the controller is
    // destroyed.
    QTimer::singleShot(delay, this, [this, requestId] {
        // The id is compared because a newer request may have taken the slot during the delay;
        // request A's timer must not wipe request B.
        if (_pendingPairRequest && _pendingPairRequest->requestId() == requestId) {
            _pendingPairRequest.reset();
            Q_EMIT changed();
        }
    });
}

// Shared last step of both directions of pairing. It returns false only when the controller was
// destroyed during the write; the caller must then return without touching a member. It does not
// emit changed() itself, so callers do that after a true result.
QCoro::Task<bool> PairingController::recordPairedPhone(ConnectedDevice device)
{
    QPointer<PairingController> self(this);
    // Set before the co_await, so a handler that runs during the write already sees this phone as
    // paired and turns others away.
    _connectedDevice = device;
    _status = ConnectionStatus::connected;
    try {
        co_await _connectedDeviceStore.save(device);
    } catch (const IoError &error) {
        // A failed write does not undo the pairing: it holds in memory for as long as the program
        // runs.
        qCWarning(lcPairing) << "paired phone not stored:" << error.message();
    }
    if (!self) {
        co_return false;
    }
    _endSession();
    co_return true;
}

// --- a phone asks -------------------------------------------------------------------------------

QCoro::Task<PairingHttpResponse> PairingController::_handleIncomingPairRequest(Json body, QString clientIp)
{
    // The QPointer turns null when the controller is destroyed, so it is tested after each
    // co_await before a member is read. The checks below go from the request's form (400), to its
    // addressee (404), to what is already paired or pending (409), and only then is the user
    // asked.
    QPointer<PairingController> self(this);
    const QString fromDeviceId = bodyText(body, "fromDeviceId");
    const QString fromName = bodyText(body, "fromName");
    const QString fromPlatform = bodyText(body, "fromPlatform");
    const QString toDeviceId = bodyText(body, "toDeviceId");
    if (fromDeviceId.isEmpty() || fromName.isEmpty() || fromPlatform.isEmpty()) {
        co_return PairingHttpResponse::error(400, "missing_fields");
    }
    // toDeviceId is optional: a request without it passes, and so does one that arrives before
    // this computer's identity is loaded.
    if (!toDeviceId.isEmpty() && _identity && toDeviceId != _identity->deviceId()) {
        co_return PairingHttpResponse::error(404, "wrong_device");
    }
    if (_connectedDevice && _connectedDevice->deviceId() == fromDeviceId) {
        const bool mayAct = co_await _mayActAsPairedPhone(clientIp);
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        // The paired phone is looked at again because it can be unpaired or replaced while the
        // check above is suspended; the port read below also needs it to be there.
        if (!mayAct || !_connectedDevice || _connectedDevice->deviceId() != fromDeviceId) {
            co_return PairingHttpResponse::error(409, "already_paired");
        }
        // The paired phone found this computer again: no question, only its new address.
        const int port = _portFromBody(body, _connectedDevice->port());
        co_await _rememberPhoneEndpoint(clientIp, port, fromDeviceId, fromName, fromPlatform);
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        // No pending request exists on this path, so "restored" stands in the requestId field. The
        // status is accepted at once, with nothing for the phone to poll for.
        Json answer{
            {"success", true}, {"alreadyPaired", true}, {"requestId", "restored"}, {"status", "accepted"}};
        answer.update(peerFields());
        co_return PairingHttpResponse{200, answer};
    }
    if (_connectedDevice) {
        co_return PairingHttpResponse::error(409, "already_paired");
    }
    const QDateTime now = _clock();
    // One question is open at a time. A request that was answered or has expired does not block:
    // the new one takes its place.
    if (_pendingPairRequest && _pendingPairRequest->isPending() && !_pendingPairRequest->isExpired(now)) {
        co_return PairingHttpResponse::error(409, "request_pending");
    }
    _pendingPairRequest = PendingPairRequest(generateUuidV4(), fromDeviceId, fromName, fromPlatform, clientIp,
                                             _portFromBody(body, ConnectedDevice::kDefaultPort),
                                             now.addSecs(PendingPairRequest::kLifetime.count()));
    qCDebug(lcPairing).noquote() << u"incoming nearby request from "_s + fromName;
    Q_EMIT changed();
    // The phone uses this requestId to ask _handlePairRequestStatus() for the user's answer; a
    // request that has been replaced or cleared gives 404 there.
    co_return PairingHttpResponse{
        200, Json{{"success", true},
                  {"requestId", toStd(_pendingPairRequest->requestId())},
                  {"expiresAt", toStd(ConnectedDevice::formatTimestamp(_pendingPairRequest->expiresAt()))}}};
}

QCoro::Task<PairingHttpResponse> PairingController::_handlePairRequestStatus(QString requestId)
{
    if (!_pendingPairRequest || _pendingPairRequest->requestId() != requestId) {
        co_return PairingHttpResponse::error(404, "not_found");
    }
    // Expiry is applied when someone asks, not by a timer. Only a pending request can expire, so
    // one that was accepted or rejected keeps reporting that answer even after its time has
    // passed.
    if (_pendingPairRequest->isPending() && _pendingPairRequest->isExpired(_clock())) {
        _pendingPairRequest = _pendingPairRequest->copyWith(PairRequestStatus::expired);
        Q_EMIT changed();
    }
    Json answer{{"success", true},
                {"status", toStd(pairRequestStatusName(_pendingPairRequest->status()))},
                {"requestId", toStd(requestId)}};
    // This computer's id and name go out here only once the user has accepted.
    if (_pendingPairRequest->status() == PairRequestStatus::accepted) {
        answer.update(peerFields());
    }
    co_return PairingHttpResponse{200, answer};
}

QCoro::Task<> PairingController::acceptIncomingPairRequest()
{
    if (!_pendingPairRequest || !_pendingPairRequest->isPending()) {
        co_return;
    }
    const QDateTime now = _clock();
    // The dialog can outlive the request. An accept that comes too late closes the question
    // without pairing.
    if (_pendingPairRequest->isExpired(now)) {
        _pendingPairRequest.reset();
        Q_EMIT changed();
        co_return;
    }
    if (_connectedDevice && _connectedDevice->deviceId() != _pendingPairRequest->deviceId()) {
        // Another phone paired while the dialog was open.
        _pendingPairRequest.reset();
        Q_EMIT changed();
        co_return;
    }
    // The status changes before the write is awaited, so a second click finds nothing pending and
    // a status poll during the write already gets "accepted". The local copy is used after the
    // co_await because the member may have changed by then.
    const PendingPairRequest request = _pendingPairRequest->copyWith(PairRequestStatus::accepted);
    _pendingPairRequest = request;
    const bool alive = co_await recordPairedPhone(request.toConnectedDevice(now));
    if (!alive) {
        co_return;
    }
    qCDebug(lcPairing).noquote() << u"accepted nearby pair from "_s + request.name();
    // The accepted request stays for a while so that the phone's next status poll can still fetch
    // the answer; cleared at once, it would give 404.
    clearPendingRequestLater(request.requestId(), kAcceptedRequestKept);
    Q_EMIT changed();
}

QCoro::Task<> PairingController::rejectIncomingPairRequest()
{
    if (!_pendingPairRequest) {
        co_return;
    }
    // Marked as rejected instead of being removed, so that the phone's poll reads "rejected" until
    // the delayed clearing.
    _pendingPairRequest = _pendingPairRequest->copyWith(PairRequestStatus::rejected);
    qCDebug(lcPairing).noquote() << u"rejected nearby pair from "_s + _pendingPairRequest->name();
    clearPendingRequestLater(_pendingPairRequest->requestId(), kRejectedRequestKept);
    Q_EMIT changed();
}

// --- this computer invites ------------------------------------------------------------------------

QCoro::Task<> PairingController::connectToNearbyPhone(NearbyDevice device)
{
    // There is a single slot for an outgoing invite, so a second call during the wait is dropped
    // and does not replace the first.
    if (_connectingNearby) {
        co_return;
    }
    if (_connectedDevice && _connectedDevice->deviceId() != device.deviceId()) {
        _nearbyMessage = u"Disconnect the current phone before pairing another."_s;
        Q_EMIT changed();
        co_return;
    }
    // Past the check above, this is the phone already paired, so no invite is sent and only the
    // status is refreshed.
    if (_connectedDevice) {
        _status = ConnectionStatus::connected;
        Q_EMIT changed();
        co_return;
    }
    if (!_identity) {
        _nearbyMessage = u"Desktop is not ready yet. Try again."_s;
        Q_EMIT changed();
        co_return;
    }
    QPointer<PairingController> self(this);
    taskStarted();
    _connectingNearby = true;
    _connectingMessage = u"Waiting for %1 to accept…"_s.arg(device.name());
    _nearbyMessage.reset();
    Q_EMIT changed();
    // Exceptions are caught here so that the flags below are reset and the task count goes down
    // whatever the invite ends with.
    try {
        co_await waitForInviteAnswer(device);
    } catch (const std::exception &error) {
        qCDebug(lcPairing).noquote() << u"nearby connect failed: "_s + QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    // An invite still pending after a timeout or an error is removed, so an accept that arrives
    // later gets 404 from _handleInviteAccept() and does not pair the phone behind the user's
    // back.
    if (_outgoingPairRequest && _outgoingPairRequest->isPending()) {
        _outgoingPairRequest.reset();
    }
    _connectingNearby = false;
    _connectingMessage.reset();
    Q_EMIT changed();
    taskEnded();
}

// Sends one invite in two ways, through the discovery scanner and by HTTP, both with the same
// request id. It then polls _outgoingPairRequest, whose status is changed by _handleInviteAccept()
// and _handleInviteReject() when the phone answers. Messages set here reach the screen through the
// changed() that connectToNearbyPhone() emits afterwards.
QCoro::Task<> PairingController::waitForInviteAnswer(NearbyDevice device)
{
    QPointer<PairingController> self(this);
    const QDateTime now = _clock();
    const PendingPairRequest invite(generateUuidV4(), device.deviceId(), device.name(), device.platform(),
                                    device.ip(), device.port(),
                                    now.addSecs(PendingPairRequest::kLifetime.count()));
    _outgoingPairRequest = invite;
    const QString lanIp = _lanIp.value_or(u"0.0.0.0"_s);
    // The copy keeps the invite going if the controller is closed meanwhile.
    const DiscoveryScanner scanner = _discoveryScanner;
    co_await scanner.sendPairInvite(_identity->deviceId(), _identity->deviceName(), _identity->platform(),
                                    lanIp, advertisedPort(), invite.requestId(), device.deviceId(),
                                    device.ip());
    // The identity is tested again because the HTTP request below reads it after a suspension.
    if (!self || !_identity) {
        co_return;
    }

    QUrl uri;
    uri.setScheme(u"http"_s);
    uri.setHost(device.ip());
    uri.setPort(device.port());
    uri.setPath(u"/api/v1/pair/request"_s);
    Json request{{"requestId", toStd(invite.requestId())},
                 {"fromDeviceId", toStd(_identity->deviceId())},
                 {"fromName", toStd(_identity->deviceName())},
                 {"fromPlatform", toStd(_identity->platform())},
                 {"toDeviceId", toStd(device.deviceId())}};
    // A failed HTTP call does not end the invite: the one sent through discovery may have arrived,
    // so the wait goes on.
    try {
        co_await _httpJson(std::move(request), uri);
    } catch (const std::exception &error) {
        qCDebug(lcPairing).noquote() << u"phone HTTP invite skipped: "_s + QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }

    // Counted from the moment the invite was made, so time spent on sending is part of the wait.
    const QDateTime deadline = now.addSecs(kInviteWait.count());
    while (_clock() < deadline) {
        co_await QCoro::sleepFor(kInvitePoll);
        if (!self || _disposed) {
            co_return;
        }
        // The invite was removed or replaced during the sleep; its outcome no longer belongs to
        // this wait, so no message is set.
        if (!_outgoingPairRequest || _outgoingPairRequest->requestId() != invite.requestId()) {
            co_return;
        }
        if (_outgoingPairRequest->isExpired(_clock())) {
            _outgoingPairRequest = _outgoingPairRequest->copyWith(PairRequestStatus::expired);
            _nearbyMessage = u"Connection request expired. Try again."_s;
            co_return;
        }
        switch (_outgoingPairRequest->status()) {
        // Nothing to do here, as _handleInviteAccept() has already recorded the phone.
        case PairRequestStatus::accepted:
            co_return;
        case PairRequestStatus::rejected:
            _nearbyMessage = u"%1 rejected the connection."_s.arg(device.name());
            co_return;
        case PairRequestStatus::pending:
        case PairRequestStatus::expired:
            break;
        }
    }
    _nearbyMessage =
        u"No response from %1. Keep Kestrelink open on the phone and try again."_s.arg(device.name());
}

QCoro::Task<PairingHttpResponse> PairingController::_handleInviteAccept(Json body)
{
    const QString requestId = bodyText(body, "requestId");
    const QString phoneDeviceId = bodyText(body, "phoneDeviceId");
    const QString phoneName = bodyText(body, "phoneName");
    const auto platform = jsonfile::optionalText(body, "platform");
    if (!_outgoingPairRequest || _outgoingPairRequest->requestId() != requestId) {
        co_return PairingHttpResponse::error(404, "not_found");
    }
    const QDateTime now = _clock();
    if (_outgoingPairRequest->isExpired(now)) {
        // The waiting loop and this handler both mark expiry, whichever notices it first. The
        // invite stays in place here, so a repeated accept gets 410 again, not 404, while it is
        // kept.
        _outgoingPairRequest = _outgoingPairRequest->copyWith(PairRequestStatus::expired);
        Q_EMIT changed();
        co_return PairingHttpResponse::error(410, "expired");
    }
    const PendingPairRequest invite = _outgoingPairRequest->copyWith(PairRequestStatus::accepted);
    _outgoingPairRequest = invite;
    // Id and name come from the phone's answer when given, else from the invite: an empty
    // phoneName keeps the name found by discovery. The address and port are those the invite was
    // sent to, not values from the body.
    const ConnectedDevice phone(phoneDeviceId.isEmpty() ? invite.deviceId() : phoneDeviceId,
                                phoneName.isEmpty() ? invite.name() : phoneName,
                                platform ? platform->trimmed() : u"android"_s, invite.ipAddress(),
                                invite.port(), now);
    const bool alive = co_await recordPairedPhone(phone);
    if (!alive) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    qCDebug(lcPairing).noquote() << u"nearby invite accepted by "_s + _connectedDevice->name();
    Q_EMIT changed();
    Json answer{{"success", true}};
    answer.update(peerFields());
    co_return PairingHttpResponse{200, answer};
}

QCoro::Task<PairingHttpResponse> PairingController::_handleInviteReject(Json body)
{
    const QString requestId = bodyText(body, "requestId");
    if (!_outgoingPairRequest || _outgoingPairRequest->requestId() != requestId) {
        co_return PairingHttpResponse::error(404, "not_found");
    }
    // Only the status is set; waitForInviteAnswer() sees it at its next poll and writes the
    // message for the user.
    _outgoingPairRequest = _outgoingPairRequest->copyWith(PairRequestStatus::rejected);
    Q_EMIT changed();
    co_return PairingHttpResponse{200, Json{{"success", true}, {"status", "rejected"}}};
}

// --- scanning and visibility ----------------------------------------------------------------------

QCoro::Task<> PairingController::scanNearbyDevices()
{
    // A scan asked for while one runs is dropped, without counting as a task.
    if (_scanning) {
        co_return;
    }
    QPointer<PairingController> self(this);
    taskStarted();
    _scanning = true;
    _nearbyMessage.reset();
    Q_EMIT changed();
    // This computer's own announce is told apart by its id, read at each answer: the Home screen
    // asks for its first scan as it shows, which can be before start-up has read the identity and
    // started the responder. An id read once at the start would then be none, this computer's own
    // answer would be kept, and being an answer it would keep the scan from probing over HTTP.
    const DiscoveryScanner::ExcludedId ownId([self]() -> std::optional<QString> {
        if (self && self->_identity) {
            return self->_identity->deviceId();
        }
        return std::nullopt;
    });
    const DiscoveryScanner scanner = _discoveryScanner;
    QList<NearbyDevice> phones;
    std::optional<QString> failure;
    // Built before the co_await: GCC 12 destroys a temporary of a co_await expression twice.
    const DiscoveryScanner::Cancelled cancelled = [self] {
        // Lets the scanner ask whether to stop: the answer is yes once the controller is disposed
        // or destroyed.
        return !self || self->_disposed;
    };
    try {
        const QList<NearbyDevice> found = co_await scanner.scan(ownId, cancelled);
        for (const NearbyDevice &device : found) {
            if (device.isPhone()) {
                phones.append(device);
            }
        }
    } catch (const std::exception &error) {
        // The text is kept for later so that the controller is known to be alive before the
        // message member is written.
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    // A failed scan leaves the earlier list of phones on screen; a scan that succeeds replaces it,
    // even with an empty one.
    if (failure) {
        _nearbyMessage = u"Could not scan nearby devices."_s;
        qCDebug(lcPairing).noquote() << u"nearby scan failed: "_s + *failure;
    } else {
        _nearbyDevices = phones;
        QStringList ids;
        for (const NearbyDevice &phone : phones) {
            ids.append(phone.deviceId());
        }
        qCDebug(lcPairing).noquote()
            << u"nearby scan listed %1 phone(s): %2"_s.arg(phones.size()).arg(ids.join(u", "_s));
        if (phones.isEmpty()) {
            _nearbyMessage = u"No phones found on this Wi-Fi yet."_s;
        }
    }
    _scanning = false;
    Q_EMIT changed();
    taskEnded();
}

QCoro::Task<> PairingController::_applyDiscoveryVisibility()
{
    // Without an identity there is no device id to announce, so the call does nothing and has to
    // be made again once the identity is loaded.
    if (!_identity) {
        co_return;
    }
    if (!_discoveryVisible) {
        co_await _discoveryResponder.stop();
        co_return;
    }
    // Name, address, port and paired phone are handed over as functions, so each call reads the
    // value of that moment, such as a port that changed after a restart of the server. Each has a
    // fallback because the responder may still call it when the controller is gone.
    QPointer<PairingController> self(this);
    const auto name = [self] {
        return self && self->_identity ? self->_identity->deviceName() : u"Kestrelink Desktop"_s;
    };
    const auto ip = [self] {
        return self ? self->_lanIp.value_or(u"0.0.0.0"_s) : u"0.0.0.0"_s;
    };
    const auto port = [self] {
        return self ? self->advertisedPort() : ConnectionSettings::kDefaultPreferredPort;
    };
    const auto pairedPhoneId = [self] {
        return self && self->_connectedDevice ? self->_connectedDevice->deviceId() : QString();
    };
    // Unlike the functions, the device id and platform are read once, at this call.
    co_await _discoveryResponder.start(_identity->deviceId(), _identity->platform(), name, ip, port,
                                       pairedPhoneId);
}

} // namespace kestrelink
