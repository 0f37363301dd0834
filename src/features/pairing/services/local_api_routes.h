#pragma once

#include "core/http/http_request.h"
#include "core/http/pairing_http_response.h"
#include "features/pairing/models/pairing_client_request.h"
#include "features/pairing/services/code_pairing.h"
#include "features/pairing/services/nearby_pairing.h"
#include "features/pairing/services/pairing_http_server.h"
#include "features/phone/services/paired_phone.h"
#include "features/transfer/services/incoming_transfers.h"

#include <QCoroTask>
#include <QObject>

namespace kestrelink {

// The routes of the local API over the parts that answer them: pairing by code or token, unpairing,
// nearby requests and invites, and the incoming transfer. Who may act is checked here (the paired
// phone from where it is, or from a new address once it no longer answers at the old one); the rest
// is each part's own.
class LocalApiRoutes : public QObject {
    Q_OBJECT

public:
    // The phone's API port when its offer names none.
    static constexpr int kPhonePort = ConnectedDevice::kDefaultPort;

    LocalApiRoutes(PairedPhone &phone, CodePairing &codePairing, NearbyPairing &nearby,
                   IncomingTransfers &transfers, QObject *parent = nullptr);

    // The handlers the HTTP server calls; each answers 503 once this object is gone.
    PairingHttpHandlers handlers();

    Json discoverBody() const;
    QCoro::Task<PairingHttpResponse> pair(PairingClientRequest request);
    QCoro::Task<PairingHttpResponse> unpair(Json body, QString clientIp = {});
    QCoro::Task<PairingHttpResponse> transferOffer(Json body, QString clientIp);
    QCoro::Task<PairingHttpResponse> transferUpload(QString transferId, HttpRequest &request);

private:
    PairedPhone &_phone;
    CodePairing &_codePairing;
    NearbyPairing &_nearby;
    IncomingTransfers &_transfers;
};

} // namespace kestrelink
