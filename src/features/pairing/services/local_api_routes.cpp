/*
 * Connects the HTTP server's handler table to the phone, code pairing, nearby pairing and
 * transfers. Each handler first checks that this object still exists, then forwards the request or
 * answers it here. Pairing, unpairing and offers are compared with the paired phone's id, and
 * mayActFrom() then judges the address the request came from. That check can suspend, so the
 * object's existence, and for unpairing and offers the paired phone too, is looked at again before
 * anything is changed.
 */
#include "local_api_routes.h"

#include "core/networking/lan_address_resolver.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"
#include "features/pairing/services/phone_http.h"

#include <QPointer>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {
// Answers a request whose routes object is gone, whether before the handler ran or while it was
// suspended.
PairingHttpResponse unavailable()
{
    return PairingHttpResponse::error(503, "unavailable");
}
} // namespace

LocalApiRoutes::LocalApiRoutes(PairedPhone &phone, CodePairing &codePairing, NearbyPairing &nearby,
                               IncomingTransfers &transfers, QObject *parent)
    : QObject(parent), _phone(phone), _codePairing(codePairing), _nearby(nearby), _transfers(transfers)
{
}

PairingHttpHandlers LocalApiRoutes::handlers()
{
    // Handlers hold a guarded pointer instead of `this`, so the table may outlive this object;
    // discovery then reports `success` false and the other routes answer 503.
    QPointer<LocalApiRoutes> self(this);
    PairingHttpHandlers handlers;
    handlers.discoverBody = [self] {
        return self ? self->discoverBody() : Json{{"success", false}};
    };
    // A coroutine lambda reads its captures from the closure, not from its own frame. `self` is
    // therefore used only before the first suspension, and pair() makes a guard of its own for
    // what comes after; keep to this when adding a handler.
    handlers.pair = [self](PairingClientRequest request) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return unavailable();
        }
        co_return co_await self->pair(std::move(request));
    };
    // The routes that answer at once, by the id in their path.
    const auto byId = [self](PairingHttpResponse (*operation)(LocalApiRoutes &, const QString &)) {
        // Supplies the guard once for the routes below. `operation` is a plain function pointer,
        // so the lambdas passed in cannot capture and get the routes object as an argument.
        return [self, operation](QString id) -> QCoro::Task<PairingHttpResponse> {
            co_return self ? operation(*self, id) : unavailable();
        };
    };
    handlers.unpair = [self](Json body, QString clientIp) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return unavailable();
        }
        co_return co_await self->unpair(std::move(body), std::move(clientIp));
    };
    handlers.inviteAccept = [self](Json body) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return unavailable();
        }
        co_return co_await self->_nearby.inviteAccepted(std::move(body));
    };
    handlers.inviteReject = [self](Json body) -> QCoro::Task<PairingHttpResponse> {
        co_return self ? self->_nearby.inviteRejected(body) : unavailable();
    };
    handlers.incomingPairRequest = [self](Json body, QString clientIp) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return unavailable();
        }
        co_return co_await self->_nearby.handleIncomingRequest(std::move(body), std::move(clientIp));
    };
    handlers.pairRequestStatus =
        byId([](LocalApiRoutes &routes, const QString &id) { return routes._nearby.requestStatus(id); });
    handlers.transferStatus =
        byId([](LocalApiRoutes &routes, const QString &id) { return routes._transfers.status(id); });
    handlers.transferPause =
        byId([](LocalApiRoutes &routes, const QString &id) { return routes._transfers.pause(id); });
    handlers.transferResume =
        byId([](LocalApiRoutes &routes, const QString &id) { return routes._transfers.resume(id); });
    handlers.transferCancel =
        byId([](LocalApiRoutes &routes, const QString &id) { return routes._transfers.cancel(id); });
    handlers.transferOffer = [self](Json body, QString clientIp) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return unavailable();
        }
        co_return co_await self->transferOffer(std::move(body), std::move(clientIp));
    };
    // The request is taken by reference across suspensions, so the caller must keep it alive until
    // the task has finished.
    handlers.transferUpload = [self](QString id, HttpRequest &request) -> QCoro::Task<PairingHttpResponse> {
        if (!self) {
            co_return unavailable();
        }
        co_return co_await self->transferUpload(std::move(id), request);
    };
    return handlers;
}

Json LocalApiRoutes::discoverBody() const
{
    // Before the identity, address or phone is known, its field is sent as an empty string rather
    // than left out; only `platform` falls back to "desktop".
    return Json{{"success", true},
                {"desktopDeviceId", toStd(_phone.identity() ? _phone.identity()->deviceId() : QString())},
                {"desktopName", toStd(_phone.identity() ? _phone.identity()->deviceName() : QString())},
                {"protocolVersion", 1},
                {"port", _phone.advertisedPort()},
                {"ip", toStd(_phone.lanIp().value_or(QString()))},
                {"platform", toStd(_phone.identity() ? _phone.identity()->platform() : u"desktop"_s)},
                {"role", "desktop"},
                {"pairedPhoneId", toStd(_phone.device() ? _phone.device()->deviceId() : QString())}};
}

// --- pairing and unpairing ------------------------------------------------------------------------

QCoro::Task<PairingHttpResponse> LocalApiRoutes::pair(PairingClientRequest request)
{
    QPointer<LocalApiRoutes> self(this);
    // While no phone is paired the code or token is checked, and each client's attempts are slowed
    // by what it tried before. Once one is paired no secret is checked: another phone is told so,
    // and the paired phone pairs again.
    if (!_phone.device()) {
        // When a request carries both a token and a code, it is throttled as a token attempt.
        const bool turn = co_await _codePairing.awaitTurn(
            request.clientIp,
            request.token ? PairingAttemptThrottle::Secret::token : PairingAttemptThrottle::Secret::code);
        if (!self) {
            co_return unavailable();
        }
        // The answer is the same as for a wrong secret, but complete() is not reached, so this
        // attempt neither changes the phone's status nor counts as a wrong code.
        if (!turn) {
            co_return CodePairing::failureResponse(request.token ? PairingFailureCode::invalidOrExpiredToken
                                                                 : PairingFailureCode::invalidOrExpiredCode);
        }
    }
    // Pairing again under the paired phone's id needs no code: from another address it is taken only
    // when the phone is no longer where it was.
    if (_phone.device() && _phone.device()->deviceId() == request.phoneDeviceId.trimmed()) {
        // The device is tested afresh above, so this is also reached when the same phone was
        // paired while this request waited its turn.
        const bool mayAct = co_await _phone.mayActFrom(request.clientIp, _nearby.scanner());
        if (!self) {
            co_return unavailable();
        }
        if (!mayAct) {
            co_return CodePairing::failureResponse(PairingFailureCode::alreadyPaired);
        }
    }
    co_return _codePairing.complete(request);
}

QCoro::Task<PairingHttpResponse> LocalApiRoutes::unpair(Json body, QString clientIp)
{
    QPointer<LocalApiRoutes> self(this);
    const QString deviceId = jsonfile::optionalText(body, "deviceId").value_or(QString()).trimmed();
    // With no phone paired any id gets a success, so a phone that repeats its unpair request sees
    // no error.
    if (!_phone.device()) {
        co_return PairingHttpResponse{200, Json{{"success", true}, {"status", "already_disconnected"}}};
    }
    if (deviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    const bool mayAct = co_await _phone.mayActFrom(clientIp, _nearby.scanner());
    if (!self) {
        co_return unavailable();
    }
    // The phone may have been unpaired or replaced during the address check, so the id is compared
    // again; otherwise a late request could unpair a different phone.
    if (!mayAct || !_phone.device() || deviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    qCDebug(lcPairing).noquote() << u"peer requested unpair from "_s + _phone.device()->name();
    // Nothing of this object is used after this wait, so no further guard check is needed.
    co_await _codePairing.forgetPhone();
    co_return PairingHttpResponse{200, Json{{"success", true}, {"status", "disconnected"}}};
}

// --- transfers: who may send is checked here, the rest is the transfer's own ----------------------

QCoro::Task<PairingHttpResponse> LocalApiRoutes::transferOffer(Json body, QString clientIp)
{
    QPointer<LocalApiRoutes> self(this);
    const std::optional<IncomingTransfers::Offer> offer = IncomingTransfers::Offer::read(body, clientIp);
    if (!offer) {
        co_return PairingHttpResponse::error(400, "invalid_offer");
    }
    const QString fromDeviceId = offer->fromDeviceId;
    // An empty sender id is refused by itself, so it can never match a stored id that is empty.
    if (!_phone.device() || fromDeviceId.isEmpty() || fromDeviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    const bool mayAct = co_await _phone.mayActFrom(clientIp, _nearby.scanner());
    if (!self) {
        co_return unavailable();
    }
    if (!mayAct || !_phone.device() || fromDeviceId != _phone.device()->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    const IncomingTransfers::OfferAnswer answer = co_await _transfers.offer(*offer);
    // The answer is a local value and can still be returned when this object is gone; only storing
    // the endpoint needs the members.
    if (!self || !answer.created) {
        co_return answer.response;
    }
    // Keep the paired phone's address, port and name current; not waited for.
    const QString endpoint = LanAddressResolver::isUsableLanIpv4(clientIp) ? clientIp : offer->fromIp;
    const int port = phonehttp::portFromBody(body, _phone.device() ? _phone.device()->port() : kPhonePort);
    // The task outlives this statement and the closure with it, so everything is passed as
    // parameters, which are kept in the coroutine's frame, and the phone as a guarded pointer. The
    // address stored is the one the request came from, or the offer's `fromIp` when that one fails
    // the LAN rule.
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

QCoro::Task<PairingHttpResponse> LocalApiRoutes::transferUpload(QString transferId, HttpRequest &request)
{
    // A newer data request ends a running one: only the paired phone may do that (from where it is,
    // or from a new address once it no longer answers at the old one).
    if (_transfers.uploadRunning(transferId)) {
        QPointer<LocalApiRoutes> self(this);
        const bool mayAct = co_await _phone.mayActFrom(request.peerAddress, _nearby.scanner());
        if (!self) {
            co_return unavailable();
        }
        // Refusing here leaves the running upload untouched, since upload() has not yet been
        // called for the new request.
        if (!mayAct) {
            co_return PairingHttpResponse::error(409, "upload_in_progress");
        }
    }
    co_return co_await _transfers.upload(std::move(transferId), request);
}

} // namespace kestrelink
