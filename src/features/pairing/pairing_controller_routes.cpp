// The local API's routes, and the screens' handles on the controller's asynchronous operations.
#include "pairing_controller.h"

#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/pairing/services/phone_http.h"

#include <QPointer>

namespace kestrelink {

using namespace Qt::StringLiterals;

// Connects outside callers to the controller: HTTP requests come in through a table of callbacks,
// and QML actions through methods that wrap a running task. The callbacks hold the controller by
// QPointer, and the ones that return a task answer 503 once it is gone. That check is repeated
// after a wait, because the controller may be destroyed while a request is suspended. An offer
// passes the device and address checks before _transfers sees it. The settings switches change the
// live state first, then store it in a detached task.
PairingHttpHandlers PairingController::routeHandlers()
{
    QPointer<PairingController> self(this);
    PairingHttpHandlers handlers;
    handlers.discoverBody = [self] {
        return self ? self->discoverBody() : Json{{"success", false}};
    };
    // The captured self is a member of the closure, not of the coroutine's frame, and it is read
    // again after the waits. The handlers must therefore stay alive until the requests running
    // through them have ended.
    handlers.pair = [self](PairingClientRequest request) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        // While no phone is paired the code or token is checked, and each client's attempts are
        // slowed by what it tried before. Once one is paired no secret is checked: another phone is
        // told so, and the paired phone pairs again.
        if (!self->_phone.device()) {
            // The kind of secret follows from the request: with a token it is the token's turn
            // that is awaited, without one the code's. A refused turn is answered below like an
            // invalid or expired secret of the same kind.
            const bool turn = co_await self->_awaitPairingTurn(
                request.clientIp,
                request.token ? PairingAttemptThrottle::Secret::token : PairingAttemptThrottle::Secret::code);
            if (!self) {
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            if (!turn) {
                co_return _failureResponse(request.token ? PairingFailureCode::invalidOrExpiredToken
                                                         : PairingFailureCode::invalidOrExpiredCode);
            }
        }
        // Pairing again under the paired phone's id needs no code: from another address it is taken
        // only when the phone is no longer where it was.
        if (self->_phone.device() && self->_phone.device()->deviceId() == request.phoneDeviceId.trimmed()) {
            // The device was read anew for this branch, since a phone may have been paired during
            // the wait for a turn. Another phone's id skips the address check and goes straight to
            // _completePair.
            const bool mayAct = co_await self->_phone.mayActFrom(request.clientIp, self->_nearby.scanner());
            if (!self) {
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            if (!mayAct) {
                co_return _failureResponse(PairingFailureCode::alreadyPaired);
            }
        }
        co_return self->_completePair(request);
    };
    // The routes that answer at once, by the id in their path.
    const auto byId = [self](PairingHttpResponse (*operation)(PairingController &, const QString &)) {
        // The operation is a plain function pointer, so the lambdas given to byId must not capture
        // anything and get the controller as an argument instead. One check of self is enough,
        // because nothing is awaited between it and the call.
        return [self, operation](QString id) -> QCoro::Task<PairingHttpResponse> {
            co_return self ? operation(*self, id) : PairingHttpResponse::error(503, "unavailable");
        };
    };
    handlers.unpair = [self](Json body, QString clientIp) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        co_return co_await self->_handleUnpair(std::move(body), std::move(clientIp));
    };
    handlers.inviteAccept = [self](Json body) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        co_return co_await self->_handleInviteAccept(std::move(body));
    };
    handlers.inviteReject = [self](Json body) -> QCoro::Task<PairingHttpResponse> {
        co_return self ? self->_handleInviteReject(body) : PairingHttpResponse::error(503, "unavailable");
    };
    handlers.incomingPairRequest = [self](Json body, QString clientIp) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        co_return co_await self->_handleIncomingPairRequest(std::move(body), std::move(clientIp));
    };
    handlers.pairRequestStatus = byId([](PairingController &controller, const QString &id) {
        return controller._handlePairRequestStatus(id);
    });
    handlers.transferStatus = byId([](PairingController &controller, const QString &id) {
        return controller._handleTransferStatus(id);
    });
    handlers.transferPause = byId(
        [](PairingController &controller, const QString &id) { return controller._handleTransferPause(id); });
    handlers.transferResume = byId([](PairingController &controller, const QString &id) {
        return controller._handleTransferResume(id);
    });
    handlers.transferCancel = byId([](PairingController &controller, const QString &id) {
        return controller._handleTransferCancel(id);
    });
    handlers.transferOffer = [self](Json body, QString clientIp) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        co_return co_await self->_handleTransferOffer(std::move(body), std::move(clientIp));
    };
    // The request is passed on by reference and its body is read while the upload runs, so the
    // caller has to keep it alive until the returned task has finished.
    handlers.transferUpload = [self](QString id, HttpRequest &request) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        co_return co_await self->_handleTransferUpload(std::move(id), request);
    };
    return handlers;
}

// --- transfers: who may send is checked here, the rest is the transfer's own ----------------------

QCoro::Task<PairingHttpResponse> PairingController::_handleTransferOffer(Json body, QString clientIp)
{
    QPointer<PairingController> self(this);
    const std::optional<IncomingTransfers::Offer> offer = IncomingTransfers::Offer::read(body, clientIp);
    if (!offer) {
        co_return PairingHttpResponse::error(400, "invalid_offer");
    }
    const QString fromDeviceId = offer->fromDeviceId;
    // The id is compared before the address check, so an offer from an unknown device is refused
    // without waiting for mayActFrom.
    if (!_phone.device() || fromDeviceId.isEmpty() || fromDeviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    const bool mayAct = co_await _phone.mayActFrom(clientIp, _nearby.scanner());
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    // The pairing can change during the wait, so the id is compared again. If phone A made the
    // offer and phone B was paired meanwhile, A's id no longer matches and the answer is 403.
    if (!mayAct || !_phone.device() || fromDeviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    const IncomingTransfers::OfferAnswer answer = co_await _transfers.offer(*offer);
    // An offer that created no new transfer leaves the stored endpoint alone. The answer is a
    // local value, so it can be returned even when the controller is gone.
    if (!self || !answer.created) {
        co_return answer.response;
    }
    // Keep the paired phone's address, port and name current; not waited for.
    const QString endpoint = LanAddressResolver::isUsableLanIpv4(clientIp) ? clientIp : offer->fromIp;
    // The fallback is the port already known for the phone, or kPhonePort if the phone was
    // unpaired while the offer was being handled.
    const int port = phonehttp::portFromBody(body, _phone.device() ? _phone.device()->port() : kPhonePort);
    // The lambda captures nothing on purpose: the closure is a temporary that dies after this
    // statement, while by-value parameters are kept in the coroutine's frame. Capturing the
    // address or name instead would leave the coroutine reading destroyed memory after its first
    // wait.
    runDetached(
        [](QPointer<PairedPhone> phone, QString ip, int phonePort, QString id,
           QString name) -> QCoro::Task<> {
            if (phone) {
                co_await phone->rememberEndpoint(ip, phonePort, id, name);
            }
        }(&_phone, endpoint, port, fromDeviceId, offer->fromName),
        lcTransfer(), "storing the phone's endpoint");
    co_return answer.response;
}

// Returns 409 when a running upload may not be replaced from this address, otherwise the answer of
// _transfers.upload. The request has to outlive the whole call, including the wait for the address
// check.
QCoro::Task<PairingHttpResponse> PairingController::_handleTransferUpload(QString transferId,
                                                                          HttpRequest &request)
{
    // A newer data request ends a running one: only the paired phone may do that (from where it is,
    // or from a new address once it no longer answers at the old one).
    if (_transfers.uploadRunning(transferId)) {
        QPointer<PairingController> self(this);
        const bool mayAct = co_await _phone.mayActFrom(request.peerAddress, _nearby.scanner());
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        if (!mayAct) {
            co_return PairingHttpResponse::error(409, "upload_in_progress");
        }
    }
    co_return co_await _transfers.upload(std::move(transferId), request);
}

void PairingController::setAutoAcceptTransfers(bool value)
{
    _transfers.setAutoAccept(value);
    // The switch already applies and changed() goes out without waiting for the store. A failed
    // write is logged in persistSettingsQuietly and does not turn the switch back.
    runDetached(persistSettingsQuietly(), lcPairing(), "storing the connection settings");
    Q_EMIT changed();
}

void PairingController::setHideCompleteUnder5Mb(bool value)
{
    _transfers.setHideCompleteUnder5Mb(value);
    runDetached(persistSettingsQuietly(), lcPairing(), "storing the connection settings");
    Q_EMIT changed();
}

// For callers that do not wait for the result: exceptions derived from std::exception stop here as
// a warning. taskStarted and taskEnded stay paired on success and on such a failure, unless the
// controller is gone by then.
QCoro::Task<> PairingController::persistSettingsQuietly()
{
    QPointer<PairingController> self(this);
    taskStarted();
    try {
        co_await persistSettings();
    } catch (const std::exception &error) {
        qCWarning(lcPairing) << "connection settings not stored:" << error.what();
    }
    if (self) {
        taskEnded();
    }
}

// --- nearby ---------------------------------------------------------------------------------------

QCoro::Task<> PairingController::rejectIncomingPairRequest()
{
    _nearby.rejectIncomingRequest();
    // Nothing is awaited here; the co_return makes the function a coroutine, so that it yields a
    // task that qmlTask can take.
    co_return;
}

// Without a pending request the result is an invalid QVariant, which QML sees as undefined, so a
// binding can test for it directly.
QVariant PairingController::pendingPairRequestValue() const
{
    const auto &request = pendingPairRequest();
    return request ? QVariant::fromValue(*request) : QVariant();
}

void PairingController::addDroppedFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // A URL that is not a local file, such as a web link dragged from a browser, is skipped
        // without a message, and the rest of the drop is still added.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.append(url.toLocalFile());
        }
    }
    addPhoneSendFiles(paths);
}

// --- the screens' handles -------------------------------------------------------------------------

QCoro::QmlTask PairingController::disconnectPhone()
{
    // A QmlTask is QCoro's wrapper that lets QML attach a callback to the end of a coroutine. The
    // category and the label passed along belong to this one operation.
    return qmlTask(disconnect(), lcPairing(), "disconnecting the phone");
}

QCoro::QmlTask PairingController::scanNearby()
{
    return qmlTask(scanNearbyDevices(), lcPairing(), "the nearby scan");
}

QCoro::QmlTask PairingController::connectNearby(const QVariant &device)
{
    // The value comes from QML and may hold anything. If it is not a NearbyDevice, an empty task
    // is returned, so the caller gets a handle in both cases.
    return qmlTask(device.canConvert<NearbyDevice>() ? connectToNearbyPhone(device.value<NearbyDevice>())
                                                     : nothingToDo(),
                   lcPairing(), "connecting to a phone");
}

QCoro::QmlTask PairingController::openIncomingFolder()
{
    return qmlTask(openIncomingSaveFolder(), lcTransfer(), "opening the save folder");
}

QCoro::QmlTask PairingController::acceptPairRequest()
{
    return qmlTask(acceptIncomingPairRequest(), lcPairing(), "accepting the pair request");
}

QCoro::QmlTask PairingController::rejectPairRequest()
{
    return qmlTask(rejectIncomingPairRequest(), lcPairing(), "rejecting the pair request");
}

QCoro::QmlTask PairingController::sendFilesToPhone()
{
    return qmlTask(sendQueuedFilesToPhone(), lcTransfer(), "sending files to the phone");
}

QCoro::QmlTask PairingController::resumeSendToPhone()
{
    return qmlTask(resumePhoneSend(), lcTransfer(), "resuming the send to the phone");
}

} // namespace kestrelink
