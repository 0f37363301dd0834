#pragma once

#include "core/http/http_server.h"
#include "core/http/pairing_http_response.h"
#include "features/pairing/models/pairing_client_request.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kestrelink {

// The operations behind the routes. Routes whose operation is not set answer 404 "not_found".
struct PairingHttpHandlers {
    using BodyHandler = std::function<QCoro::Task<PairingHttpResponse>(Json)>;
    using BodyAndClientHandler = std::function<QCoro::Task<PairingHttpResponse>(Json, QString)>;
    using IdHandler = std::function<QCoro::Task<PairingHttpResponse>(QString)>;
    using PairHandler = std::function<QCoro::Task<PairingHttpResponse>(PairingClientRequest)>;

    std::function<Json()> discoverBody;
    PairHandler pair;
    BodyAndClientHandler unpair;
    BodyHandler inviteAccept;
    BodyHandler inviteReject;
    BodyAndClientHandler incomingPairRequest;
    IdHandler pairRequestStatus;
    IdHandler transferCancel;
    IdHandler transferPause;
    IdHandler transferResume;
    IdHandler transferStatus;
    std::function<QCoro::Task<PairingHttpResponse>(QString, HttpRequest &)> transferUpload;
    BodyAndClientHandler transferOffer;
};

// The desktop's local HTTP API: binds with retries, routes each request to its operation, reads
// small JSON bodies under a limit and writes every answer as compact JSON.
class PairingHttpServer : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxJsonBody = 8192;
    static constexpr int kBindAttempts = 4;
    static constexpr std::chrono::milliseconds kBindRetryStep{250};

    enum class PairBy { token, code };

    explicit PairingHttpServer(QObject *parent = nullptr);
    ~PairingHttpServer() override;

    // Binds 0.0.0.0:port with up to four attempts; throws SocketError with the last failure.
    QCoro::Task<> start(int port, PairingHttpHandlers handlers);
    void stop();

    bool isListening() const { return _server && _server->isListening(); }
    const std::optional<int> &boundPort() const { return _boundPort; }

    // Routing and body reading, exposed for the route tests. `_route` sets the operations without
    // listening anywhere.
    void _route(PairingHttpHandlers handlers)
    {
        _handlers = std::make_shared<PairingHttpHandlers>(std::move(handlers));
    }
    QCoro::Task<HttpResponse> _handle(HttpRequest &request);
    static QCoro::Task<std::variant<Json, PairingHttpResponse>> _readJson(HttpRequest &request);
    static QCoro::Task<std::variant<PairingClientRequest, PairingHttpResponse>> _parse(HttpRequest &request,
                                                                                       PairBy by);
    static HttpResponse _write(const PairingHttpResponse &response);
    static QString _lanClientIp(const HttpRequest &request);
    // Strict percent-decoding of a path segment; throws on a malformed escape or invalid UTF-8.
    static QString decodePathSegment(const QString &segment);

private:
    QCoro::Task<PairingHttpResponse> dispatch(HttpRequest &request);
    static QCoro::Task<PairingHttpResponse>
    readJsonThen(HttpRequest &request, std::function<QCoro::Task<PairingHttpResponse>(Json)> then);
    static QCoro::Task<PairingHttpResponse> withId(const PairingHttpHandlers::IdHandler &handler, QString id);

    std::unique_ptr<HttpServer> _server;
    std::optional<int> _boundPort;
    std::shared_ptr<PairingHttpHandlers> _handlers;
};

} // namespace kestrelink
