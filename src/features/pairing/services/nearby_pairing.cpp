// Nearby pairing and discovery: a phone's request answered by the user, this computer's invite
// answered by the phone's user, the nearby scan and the discovery responder.
#include "nearby_pairing.h"

#include "core/security/secure_random.h"
#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/connection/models/connection_settings.h"
#include "features/pairing/services/phone_http.h"

#include <QPointer>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
// An absent field and one of only blanks both come out as an empty string, so callers need a
// single `isEmpty()` check.
QString bodyText(const Json &body, const char *key)
{
    return jsonfile::optionalText(body, key).value_or(QString()).trimmed();
}
} // namespace

NearbyPairing::NearbyPairing(PairedPhone &phone, std::shared_ptr<Clock> clock, quint16 discoveryPort,
                             NetworkInterfaceSource interfaces, DiscoveryScanner::Options scannerOptions)
    : _phone(phone), _clock(std::move(clock)), _responder(discoveryPort),
      _scanner(std::move(interfaces), scannerOptions)
{
    // The paired phone's request goes with it.
    connect(&_phone, &PairedPhone::unpairing, this, &NearbyPairing::forgetIncomingRequest);
}

// The flag is set before the responder is stopped, and the stop is not waited for. An invite sees
// the flag after its current sleep and a scan through its `cancelled` callback, so both wind down
// while the object still exists.
void NearbyPairing::dispose()
{
    _disposed = true;
    runDetached(_responder.stop(), lcPairing(), "stopping the discovery responder");
}

// Pairs with `taskEnded` around a scan or an invite. A coroutine that finds this object gone skips
// `taskEnded`, since the counter went with it.
void NearbyPairing::taskStarted()
{
    ++_tasksInFlight;
}

void NearbyPairing::taskEnded()
{
    if (--_tasksInFlight == 0) {
        Q_EMIT tasksFinished();
    }
}

// Only a request still waiting for the user is dropped here. An accepted or rejected one stays
// until its own timer from `clearPendingRequestLater`, so that the phone can still read the
// answer.
void NearbyPairing::clearExpiredRequest()
{
    if (_pendingPairRequest && _pendingPairRequest->isPending() &&
        _pendingPairRequest->isExpired(_clock->now())) {
        _pendingPairRequest.reset();
        Q_EMIT changed();
    }
}

void NearbyPairing::forgetIncomingRequest()
{
    if (_pendingPairRequest) {
        _pendingPairRequest.reset();
        Q_EMIT changed();
    }
}

// Before the identity is known the id and name are empty and the platform is "desktop", so the
// answer keeps the same fields either way.
Json NearbyPairing::peerFields() const
{
    return Json{{"peerDeviceId", toStd(_phone.identity() ? _phone.identity()->deviceId() : QString())},
                {"peerName", toStd(_phone.identity() ? _phone.identity()->deviceName() : QString())},
                {"peerPlatform", toStd(_phone.identity() ? _phone.identity()->platform() : u"desktop"_s)},
                {"protocolVersion", 1}};
}

void NearbyPairing::clearPendingRequestLater(const QString &requestId, std::chrono::milliseconds delay)
{
    // The id is compared because an answered request can be replaced before its timer runs. If A
    // is rejected and B arrives two seconds later, A's timer fires at five seconds, finds B's id
    // and leaves B alone.
    _clock->callAfter(delay, this, [this, requestId] {
        if (_pendingPairRequest && _pendingPairRequest->requestId() == requestId) {
            _pendingPairRequest.reset();
            Q_EMIT changed();
        }
    });
}

// --- a phone asks -------------------------------------------------------------------------------

QCoro::Task<PairingHttpResponse> NearbyPairing::handleIncomingRequest(Json body, QString clientIp)
{
    // Each `co_await` below may outlast this object, so `self` is tested after it and before any
    // member is used again.
    QPointer<NearbyPairing> self(this);
    const QString fromDeviceId = bodyText(body, "fromDeviceId");
    const QString fromName = bodyText(body, "fromName");
    const QString fromPlatform = bodyText(body, "fromPlatform");
    const QString toDeviceId = bodyText(body, "toDeviceId");
    if (fromDeviceId.isEmpty() || fromName.isEmpty() || fromPlatform.isEmpty()) {
        co_return PairingHttpResponse::error(400, "missing_fields");
    }
    // The target id is optional: a phone that does not name one is let through, and so is any
    // target while this computer's identity is not yet known.
    if (!toDeviceId.isEmpty() && _phone.identity() && toDeviceId != _phone.identity()->deviceId()) {
        co_return PairingHttpResponse::error(404, "wrong_device");
    }
    if (_phone.device() && _phone.device()->deviceId() == fromDeviceId) {
        // The request claims the paired phone's id, which anyone could send, so its address
        // decides whether it may act.
        const bool mayAct = co_await _phone.mayActFrom(clientIp, _scanner);
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        // The paired phone is looked up again because it may have been unpaired or replaced while
        // the address was being checked.
        if (!mayAct || !_phone.device() || _phone.device()->deviceId() != fromDeviceId) {
            co_return PairingHttpResponse::error(409, "already_paired");
        }
        // The paired phone found this computer again: no question, only its new address.
        const int port = phonehttp::portFromBody(body, _phone.device()->port());
        // The port falls back to the one already recorded, so a body that names none keeps the
        // phone's known port.
        co_await _phone.rememberEndpoint(clientIp, port, fromDeviceId, fromName, fromPlatform);
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        // No pending request is created on this path. The id is a fixed word, and the status is
        // already "accepted", with the peer fields that `requestStatus` would otherwise deliver
        // later.
        Json answer{
            {"success", true}, {"alreadyPaired", true}, {"requestId", "restored"}, {"status", "accepted"}};
        answer.update(peerFields());
        co_return PairingHttpResponse{200, answer};
    }
    if (_phone.device()) {
        co_return PairingHttpResponse::error(409, "already_paired");
    }
    const QDateTime now = _clock->now();
    // One question at a time is put to the user, so even the same phone asking again gets 409. A
    // request that was answered or has expired does not block and is overwritten below.
    if (_pendingPairRequest && _pendingPairRequest->isPending() && !_pendingPairRequest->isExpired(now)) {
        co_return PairingHttpResponse::error(409, "request_pending");
    }
    // The address is the one the request came from and the port is the body's, or the default.
    // Both go into the paired device if the user accepts.
    _pendingPairRequest = PendingPairRequest(generateUuidV4(), fromDeviceId, fromName, fromPlatform, clientIp,
                                             phonehttp::portFromBody(body, ConnectedDevice::kDefaultPort),
                                             now.addSecs(PendingPairRequest::kLifetime.count()));
    qCDebug(lcPairing).noquote() << u"incoming nearby request from "_s + fromName;
    Q_EMIT changed();
    co_return PairingHttpResponse{
        200, Json{{"success", true},
                  {"requestId", toStd(_pendingPairRequest->requestId())},
                  {"expiresAt", toStd(ConnectedDevice::formatTimestamp(_pendingPairRequest->expiresAt()))}}};
}

// Answers the phone's polls while its user waits. Expiry is noticed here as well as by the ticker:
// a poll that comes first marks the request expired and says so, while one that comes after
// `clearExpiredRequest` gets 404.
PairingHttpResponse NearbyPairing::requestStatus(const QString &requestId)
{
    if (!_pendingPairRequest || _pendingPairRequest->requestId() != requestId) {
        return PairingHttpResponse::error(404, "not_found");
    }
    if (_pendingPairRequest->isPending() && _pendingPairRequest->isExpired(_clock->now())) {
        _pendingPairRequest = _pendingPairRequest->withStatus(PairRequestStatus::expired);
        Q_EMIT changed();
    }
    Json answer{{"success", true},
                {"status", toStd(pairRequestStatusName(_pendingPairRequest->status()))},
                {"requestId", toStd(requestId)}};
    // The phone needs this computer's id and name only once it is paired, so they are left out for
    // the other statuses.
    if (_pendingPairRequest->status() == PairRequestStatus::accepted) {
        answer.update(peerFields());
    }
    return PairingHttpResponse{200, answer};
}

// Turns the held request into the paired phone. A request that was already answered, has expired,
// or lost to another phone paired meanwhile leads to no pairing.
QCoro::Task<> NearbyPairing::acceptIncomingRequest()
{
    if (!_pendingPairRequest || !_pendingPairRequest->isPending()) {
        co_return;
    }
    const QDateTime now = _clock->now();
    if (_pendingPairRequest->isExpired(now)) {
        _pendingPairRequest.reset();
        Q_EMIT changed();
        co_return;
    }
    if (_phone.device() && _phone.device()->deviceId() != _pendingPairRequest->deviceId()) {
        // Another phone paired while the dialog was open.
        _pendingPairRequest.reset();
        Q_EMIT changed();
        co_return;
    }
    // The accepted status is stored before the `co_await`, so a second accept meanwhile stops at
    // the `isPending` check and a poll already reads "accepted". The local copy stays valid even
    // if the member is reset during the recording.
    const PendingPairRequest request = _pendingPairRequest->withStatus(PairRequestStatus::accepted);
    _pendingPairRequest = request;
    const bool alive = co_await _phone.record(request.toConnectedDevice(now));
    // A false result ends the coroutine before any member is touched.
    if (!alive) {
        co_return;
    }
    qCDebug(lcPairing).noquote() << u"accepted nearby pair from "_s + request.name();
    clearPendingRequestLater(request.requestId(), kAcceptedRequestKept);
    Q_EMIT changed();
}

void NearbyPairing::rejectIncomingRequest()
{
    if (!_pendingPairRequest) {
        return;
    }
    // The request is kept as rejected for five seconds instead of being reset, because a phone
    // polling after a reset would get 404 and not learn of the refusal.
    _pendingPairRequest = _pendingPairRequest->withStatus(PairRequestStatus::rejected);
    qCDebug(lcPairing).noquote() << u"rejected nearby pair from "_s + _pendingPairRequest->name();
    clearPendingRequestLater(_pendingPairRequest->requestId(), kRejectedRequestKept);
    Q_EMIT changed();
}

// --- this computer invites ------------------------------------------------------------------------

QCoro::Task<> NearbyPairing::connectToPhone(NearbyDevice device)
{
    // A second call during an invite returns silently; the first one's message and state stay as
    // they are.
    if (_connectingNearby) {
        co_return;
    }
    if (_phone.device() && _phone.device()->deviceId() != device.deviceId()) {
        _nearbyMessage = tr("Disconnect the current phone before pairing another.");
        Q_EMIT changed();
        co_return;
    }
    // Past the check above, the paired phone is the chosen one, so it is only marked connected and
    // no invite is sent.
    if (_phone.device()) {
        _phone.setStatus(ConnectionStatus::connected);
        Q_EMIT changed();
        co_return;
    }
    // `waitForInviteAnswer` dereferences the identity without testing it first, so this check has
    // to come before it.
    if (!_phone.identity()) {
        _nearbyMessage = tr("Desktop is not ready yet. Try again.");
        Q_EMIT changed();
        co_return;
    }
    QPointer<NearbyPairing> self(this);
    taskStarted();
    _connectingNearby = true;
    _connectingMessage = tr("Waiting for %1 to accept…").arg(device.name());
    _nearbyMessage.reset();
    Q_EMIT changed();
    // Exceptions stop here so that the clean-up below still runs. Otherwise `_connectingNearby`
    // would stay true and every later invite would return at once.
    try {
        co_await waitForInviteAnswer(device);
    } catch (const std::exception &error) {
        qCDebug(lcPairing).noquote() << u"nearby connect failed: "_s + QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    // An invite still pending here got no answer in time. Dropping it makes a late acceptance fail
    // with 404 in `inviteAccepted` instead of pairing after the user was told there was no
    // response.
    if (_outgoingPairRequest && _outgoingPairRequest->isPending()) {
        _outgoingPairRequest.reset();
    }
    // The state is cleared before `taskEnded`, so listeners to `tasksFinished` find no invite
    // running.
    _connectingNearby = false;
    _connectingMessage.reset();
    Q_EMIT changed();
    taskEnded();
}

// Sends the invite in two ways, through the scanner and by HTTP, then watches
// `_outgoingPairRequest`. The answer does not come back on either call: the phone calls the local
// API, where `inviteAccepted` or `inviteRejected` changes the status that the loop here reads.
QCoro::Task<> NearbyPairing::waitForInviteAnswer(NearbyDevice device)
{
    QPointer<NearbyPairing> self(this);
    const QDateTime now = _clock->now();
    const PendingPairRequest invite(generateUuidV4(), device.deviceId(), device.name(), device.platform(),
                                    device.ip(), device.port(),
                                    now.addSecs(PendingPairRequest::kLifetime.count()));
    // Stored before anything is sent, so that an answer arriving during the sending already finds
    // its id.
    _outgoingPairRequest = invite;
    const QString lanIp = _phone.lanIp().value_or(u"0.0.0.0"_s);
    // The copy keeps the invite going if the controller is closed meanwhile.
    const DiscoveryScanner scanner = _scanner;
    co_await scanner.sendPairInvite(_phone.identity()->deviceId(), _phone.identity()->deviceName(),
                                    _phone.identity()->platform(), lanIp, _phone.advertisedPort(),
                                    invite.requestId(), device.deviceId(), device.ip());
    // The identity is tested again because the body below dereferences it after a suspension.
    if (!self || !_phone.identity()) {
        co_return;
    }

    QUrl uri;
    uri.setScheme(u"http"_s);
    uri.setHost(device.ip());
    uri.setPort(device.port());
    uri.setPath(u"/api/v1/pair/request"_s);
    // The same request id goes out both ways, so whichever copy the phone answers matches the one
    // stored invite.
    Json request{{"requestId", toStd(invite.requestId())},
                 {"fromDeviceId", toStd(_phone.identity()->deviceId())},
                 {"fromName", toStd(_phone.identity()->deviceName())},
                 {"fromPlatform", toStd(_phone.identity()->platform())},
                 {"toDeviceId", toStd(device.deviceId())}};
    // A failed POST does not end the invite, since the scanner has already sent it and the phone
    // may still answer.
    try {
        co_await phonehttp::postJson(std::move(request), uri);
    } catch (const std::exception &error) {
        qCDebug(lcPairing).noquote() << u"phone HTTP invite skipped: "_s + QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }

    // Counted from `now`, taken before the sending, so slow sending shortens the wait. A full 60
    // seconds at 400 ms makes about 150 looks; if sending took 20 seconds, about 100 remain.
    const QDateTime deadline = now.addSecs(kInviteWait.count());
    while (_clock->now() < deadline) {
        co_await _clock->sleepFor(kInvitePoll);
        if (!self || _disposed) {
            co_return;
        }
        // The invite was reset or replaced by another, so this wait no longer has anything to
        // report.
        if (!_outgoingPairRequest || _outgoingPairRequest->requestId() != invite.requestId()) {
            co_return;
        }
        if (_outgoingPairRequest->isExpired(_clock->now())) {
            _outgoingPairRequest = _outgoingPairRequest->withStatus(PairRequestStatus::expired);
            _nearbyMessage = tr("Connection request expired. Try again.");
            co_return;
        }
        switch (_outgoingPairRequest->status()) {
        case PairRequestStatus::accepted:
            co_return;
        case PairRequestStatus::rejected:
            _nearbyMessage = tr("%1 rejected the connection.").arg(device.name());
            co_return;
        case PairRequestStatus::pending:
        case PairRequestStatus::expired:
            break;
        }
    }
    // Reached only when the deadline passes without an answer; the other endings return from
    // inside the loop.
    _nearbyMessage =
        tr("No response from %1. Keep Kestrelink open on the phone and try again.").arg(device.name());
}

// The phone's user said yes. The request id must be that of the invite held now; an unknown or
// dropped one gets 404, an expired one 410.
QCoro::Task<PairingHttpResponse> NearbyPairing::inviteAccepted(Json body)
{
    const QString requestId = bodyText(body, "requestId");
    const QString phoneDeviceId = bodyText(body, "phoneDeviceId");
    const QString phoneName = bodyText(body, "phoneName");
    const auto platform = jsonfile::optionalText(body, "platform");
    if (!_outgoingPairRequest || _outgoingPairRequest->requestId() != requestId) {
        co_return PairingHttpResponse::error(404, "not_found");
    }
    const QDateTime now = _clock->now();
    if (_outgoingPairRequest->isExpired(now)) {
        _outgoingPairRequest = _outgoingPairRequest->withStatus(PairRequestStatus::expired);
        Q_EMIT changed();
        co_return PairingHttpResponse::error(410, "expired");
    }
    // Marked accepted before the recording suspends, so the loop in `waitForInviteAnswer` can
    // already see the answer.
    const PendingPairRequest invite = _outgoingPairRequest->withStatus(PairRequestStatus::accepted);
    _outgoingPairRequest = invite;
    // What the phone says of itself wins, and the invite fills in an empty id or name. Address and
    // port come from the invite, where the phone was found, not from this body.
    const ConnectedDevice phone(phoneDeviceId.isEmpty() ? invite.deviceId() : phoneDeviceId,
                                phoneName.isEmpty() ? invite.name() : phoneName,
                                platform ? platform->trimmed() : u"android"_s, invite.ipAddress(),
                                invite.port(), now);
    const bool alive = co_await _phone.record(phone);
    if (!alive) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    qCDebug(lcPairing).noquote() << u"nearby invite accepted by "_s + _phone.device()->name();
    Q_EMIT changed();
    Json answer{{"success", true}};
    answer.update(peerFields());
    co_return PairingHttpResponse{200, answer};
}

// Only the status changes here. The waiting loop reads it at its next look, up to 400 ms later,
// and sets the message for the user.
PairingHttpResponse NearbyPairing::inviteRejected(const Json &body)
{
    const QString requestId = bodyText(body, "requestId");
    if (!_outgoingPairRequest || _outgoingPairRequest->requestId() != requestId) {
        return PairingHttpResponse::error(404, "not_found");
    }
    _outgoingPairRequest = _outgoingPairRequest->withStatus(PairRequestStatus::rejected);
    Q_EMIT changed();
    return PairingHttpResponse{200, Json{{"success", true}, {"status", "rejected"}}};
}

// --- scanning and visibility ----------------------------------------------------------------------

QCoro::Task<> NearbyPairing::scan()
{
    if (_scanning) {
        co_return;
    }
    QPointer<NearbyPairing> self(this);
    taskStarted();
    _scanning = true;
    _nearbyMessage.reset();
    Q_EMIT changed();
    // This computer's own announce is told apart by its id, read at each answer: the Home screen
    // asks for its first scan as it shows, which can be before start-up has read the identity and
    // started the responder. An id read once at the start would then be none, this computer's own
    // answer would be kept, and being an answer it would keep the scan from probing over HTTP.
    const DiscoveryScanner::ExcludedId ownId([self]() -> std::optional<QString> {
        if (self && self->_phone.identity()) {
            return self->_phone.identity()->deviceId();
        }
        return std::nullopt;
    });
    // The copy lives in the coroutine, so the scanner stays valid if this object is destroyed
    // during the scan; `cancelled` then tells it to end.
    const DiscoveryScanner scanner = _scanner;
    QList<NearbyDevice> phones;
    std::optional<QString> failure;
    // Built before the co_await: GCC 12 destroys a temporary of a co_await expression twice.
    const DiscoveryScanner::Cancelled cancelled = [self] {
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
        // A failed scan leaves the previous list in place, since the list is replaced only on
        // success.
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        _nearbyMessage = tr("Could not scan nearby devices.");
        qCDebug(lcPairing).noquote() << u"nearby scan failed: "_s + *failure;
    } else {
        // An empty result also replaces the list, so phones that no longer answer disappear from
        // it.
        _devices.replace(phones);
        Q_EMIT phonesListed(phones);
        QStringList ids;
        for (const NearbyDevice &phone : phones) {
            ids.append(phone.deviceId());
        }
        qCDebug(lcPairing).noquote()
            << u"nearby scan listed %1 phone(s): %2"_s.arg(phones.size()).arg(ids.join(u", "_s));
        if (phones.isEmpty()) {
            _nearbyMessage = tr("No phones found on this Wi-Fi yet.");
        }
    }
    _scanning = false;
    Q_EMIT changed();
    taskEnded();
}

// Without an identity nothing happens, so this must be called again once it is known. Hiding stops
// the responder; showing starts it with the callbacks below.
QCoro::Task<> NearbyPairing::applyVisibility(bool visible)
{
    if (!_phone.identity()) {
        co_return;
    }
    if (!visible) {
        co_await _responder.stop();
        co_return;
    }
    QPointer<NearbyPairing> self(this);
    // Name, address, port and paired phone are passed as functions, so a change shows without
    // restarting the responder. Each has a fallback for when this object is gone. The id and
    // platform are passed as values and stay as they were at the start.
    const auto name = [self] {
        return self && self->_phone.identity() ? self->_phone.identity()->deviceName()
                                               : u"Kestrelink Desktop"_s;
    };
    const auto ip = [self] {
        return self ? self->_phone.lanIp().value_or(u"0.0.0.0"_s) : u"0.0.0.0"_s;
    };
    const auto port = [self] {
        return self ? self->_phone.advertisedPort() : ConnectionSettings::kDefaultPreferredPort;
    };
    const auto pairedPhoneId = [self] {
        return self && self->_phone.device() ? self->_phone.device()->deviceId() : QString();
    };
    co_await _responder.start(_phone.identity()->deviceId(), _phone.identity()->platform(), name, ip, port,
                              pairedPhoneId);
}

// --- the screens' handles -------------------------------------------------------------------------

QVariant NearbyPairing::pendingPairRequestValue() const
{
    // An empty `QVariant` reaches QML as undefined, which a screen can test for "no request".
    return _pendingPairRequest ? QVariant::fromValue(*_pendingPairRequest) : QVariant();
}

QCoro::QmlTask NearbyPairing::startScan()
{
    return qmlTask(scan(), lcPairing(), "the nearby scan");
}

QCoro::QmlTask NearbyPairing::connectTo(const QVariant &device)
{
    // A value that is not a `NearbyDevice`, such as undefined from QML, gives a task that does
    // nothing.
    return qmlTask(device.canConvert<NearbyDevice>() ? connectToPhone(device.value<NearbyDevice>())
                                                     : nothingToDo(),
                   lcPairing(), "connecting to a phone");
}

QCoro::QmlTask NearbyPairing::acceptRequest()
{
    return qmlTask(acceptIncomingRequest(), lcPairing(), "accepting the pair request");
}

QCoro::QmlTask NearbyPairing::rejectRequest()
{
    // The rejection has already happened when the task is made; the task only gives QML the same
    // kind of handle as the other calls.
    rejectIncomingRequest();
    return qmlTask(nothingToDo(), lcPairing(), "rejecting the pair request");
}

} // namespace kestrelink
