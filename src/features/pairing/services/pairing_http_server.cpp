/*
 * Answers pairing and file-transfer requests over HTTP on the local network. A request enters at
 * `_handle`, goes to `dispatch`, which matches method and path, takes the id from the path or the
 * JSON from the body, and awaits the operation set for that route. The result comes back as a
 * PairingHttpResponse and `_write` turns it into JSON bytes; a standard exception thrown on the
 * way becomes a 500 in `_handle`. `start` and `stop` replace the listening server, while the
 * operations sit behind a shared pointer, so a request under way keeps the set it began with.
 */
#include "pairing_http_server.h"

#include "core/networking/lan_address_resolver.h"
#include "core/networking/socket_error.h"
#include "core/utils/logging.h"
#include "core/utils/text_codec.h"

#include <QCoroTimer>
#include <QPointer>
#include <QRegularExpression>

#include <stdexcept>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

PairingHttpResponse notFound()
{
    return PairingHttpResponse::error(404, "not_found");
}

PairingHttpResponse methodNotAllowed()
{
    return PairingHttpResponse::error(405, "method_not_allowed");
}

// Request text must be valid UTF-8; anything else fails the request.
QString utf8OrThrow(const QByteArray &bytes)
{
    std::optional<QString> text = strictUtf8(bytes);
    if (!text) {
        // Ends up in the catch of `_handle`, so badly encoded text is answered 500, not 400.
        throw std::runtime_error("invalid UTF-8");
    }
    return *std::move(text);
}

// A captured id, or none when the path does not match.
std::optional<QString> capture(const QRegularExpression &pattern, const QString &path)
{
    const auto match = pattern.match(path);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Decoding comes after matching, so an escaped slash does not split the path: `a%2Fb` matches
    // as one segment and reaches the operation as `a/b`. A matching path with a bad escape throws
    // and does not count as "no match".
    return PairingHttpServer::decodePathSegment(match.captured(1));
}

} // namespace

PairingHttpServer::PairingHttpServer(QObject *parent) : QObject(parent) {}

PairingHttpServer::~PairingHttpServer() = default;

QCoro::Task<> PairingHttpServer::start(int port, PairingHttpHandlers handlers)
{
    // Lets go of the previous listener first; otherwise a restart on the same port would compete
    // with its own old socket.
    stop();
    // The server object may be destroyed while this coroutine sleeps or a request waits, so both
    // check this pointer before touching members.
    QPointer<PairingHttpServer> self(this);
    // A new set is allocated and the old one is left unchanged, because requests still running may
    // hold it.
    _handlers = std::make_shared<PairingHttpHandlers>(std::move(handlers));
    QString lastError;
    for (int attempt = 1; attempt <= kBindAttempts; ++attempt) {
        if (attempt > 1) {
            // The pause grows by one step per try: 250, 500, then 750 ms before tries 2, 3 and 4,
            // so 1.5 s of waiting in total before giving up.
            co_await QCoro::sleepFor(kBindRetryStep * (attempt - 1));
            if (!self) {
                co_return;
            }
        }
        auto server = std::make_unique<HttpServer>([self](HttpRequest &request) -> QCoro::Task<HttpResponse> {
            if (!self) {
                co_return _write(PairingHttpResponse::error(503, "unavailable"));
            }
            co_return co_await self->_handle(request);
        });
        if (server->listen(static_cast<quint16>(port))) {
            // Read back from the server, so `_boundPort` holds the port really in use even where
            // it differs from the argument, as with port 0.
            _boundPort = server->port();
            _server = std::move(server);
            qCDebug(lcHttp).noquote() << u"server started on 0.0.0.0:%1"_s.arg(*_boundPort);
            co_return;
        }
        lastError = server->errorString();
        qCDebug(lcHttp).noquote() << u"bind failed on port %1 (try %2): %3"_s.arg(port).arg(attempt).arg(
            lastError);
    }
    _boundPort.reset();
    throw SocketError(lastError);
}

void PairingHttpServer::stop()
{
    // Moving the pointer out first makes `isListening()` false before `close()` runs. With nothing
    // listening this does nothing more than clear the port, and the operations stay set.
    auto old = std::move(_server);
    _boundPort.reset();
    if (old) {
        old->close();
    }
}

QString PairingHttpServer::decodePathSegment(const QString &segment)
{
    const QByteArray raw = segment.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            // Both digits must lie inside the text: `%4` at the end fails the bounds test, `%41`
            // passes. The cast is needed because isxdigit is undefined for negative values, which
            // UTF-8 bytes above 0x7F are where char is signed.
            if (i + 2 >= raw.size() || !isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
                !isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                throw std::runtime_error("malformed percent-encoding in path");
            }
            // Skips the two digits, so `%2541` is read as one escape followed by plain `41`,
            // matching the single decoding below.
            i += 2;
        }
    }
    // Well-formed escapes can still give bytes that are not UTF-8: `%FF` passes the loop and
    // throws here.
    return utf8OrThrow(QByteArray::fromPercentEncoding(raw));
}

QString PairingHttpServer::_lanClientIp(const HttpRequest &request)
{
    // Comes from the connection itself, so nothing a client writes in its body can change it.
    return LanAddressResolver::normalizeIpv4(request.peerAddress);
}

HttpResponse PairingHttpServer::_write(const PairingHttpResponse &response)
{
    // With the `replace` handler, invalid UTF-8 inside a string becomes U+FFFD. The default would
    // throw, and `_handle` makes its last call to this method outside its try block.
    return {response.statusCode, "application/json; charset=utf-8",
            QByteArray::fromStdString(response.body.dump(-1, ' ', false, Json::error_handler_t::replace))};
}

QCoro::Task<std::variant<Json, PairingHttpResponse>> PairingHttpServer::_readJson(HttpRequest &request)
{
    const auto bytes = co_await request.body->readAll(kMaxJsonBody);
    if (!bytes) {
        co_return PairingHttpResponse::error(413, "payload_too_large");
    }
    const QString text = utf8OrThrow(*bytes);
    Json value = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error or an empty body gives a discarded value, which is not
    // an object either. This one test therefore covers broken JSON as well as arrays, numbers and
    // plain strings.
    if (!value.is_object()) {
        co_return PairingHttpResponse::error(400, "invalid_json");
    }
    co_return value;
}

QCoro::Task<std::variant<PairingClientRequest, PairingHttpResponse>>
PairingHttpServer::_parse(HttpRequest &request, PairBy by)
{
    auto read = co_await _readJson(request);
    if (auto *failure = std::get_if<PairingHttpResponse>(&read)) {
        co_return *failure;
    }
    const Json &body = std::get<Json>(read);
    // Missing or null gives none; any other non-text value is an error (answered 500).
    const auto text = [&body](const char *key) {
        return jsonfile::optionalText(body, key);
    };
    PairingClientRequest parsed;
    parsed.phoneDeviceId = text("phoneDeviceId").value_or(QString());
    parsed.phoneName = text("phoneName").value_or(QString());
    parsed.platform = text("platform").value_or(QString());
    parsed.token = text("token");
    parsed.code = text("code");
    parsed.clientIp = _lanClientIp(request);
    // Only the credential the route asks for is required: a body with just a code sent to the
    // token route is answered 400. The texts are not trimmed here, so a name of blanks gets
    // through; `PairingRequestValidator::validate` trims and refuses it.
    const auto &required = by == PairBy::token ? parsed.token : parsed.code;
    if (parsed.phoneDeviceId.isEmpty() || parsed.phoneName.isEmpty() || parsed.platform.isEmpty() ||
        !required || required->isEmpty()) {
        co_return PairingHttpResponse::error(400, "missing_fields");
    }
    co_return parsed;
}

QCoro::Task<PairingHttpResponse>
PairingHttpServer::readJsonThen(HttpRequest &request,
                                std::function<QCoro::Task<PairingHttpResponse>(Json)> then)
{
    // The body is read before the operation is looked at, so a broken body gets 400 or 413 even on
    // a route whose operation is unset. `then` is taken by value to stay alive in the coroutine
    // across both waits.
    auto read = co_await _readJson(request);
    if (auto *failure = std::get_if<PairingHttpResponse>(&read)) {
        co_return *failure;
    }
    if (!then) {
        co_return notFound();
    }
    co_return co_await then(std::get<Json>(std::move(read)));
}

// `handler` is a reference held across a wait, so the caller must keep it alive; `dispatch` does
// so through its own shared pointer to the set.
QCoro::Task<PairingHttpResponse> PairingHttpServer::withId(const PairingHttpHandlers::IdHandler &handler,
                                                           QString id)
{
    if (!handler) {
        co_return notFound();
    }
    co_return co_await handler(std::move(id));
}

QCoro::Task<PairingHttpResponse> PairingHttpServer::dispatch(HttpRequest &request)
{
    static const QRegularExpression pairRequestStatus(u"^/api/v1/pair/request/([^/]+)$"_s);
    static const QRegularExpression transferCancel(u"^/api/v1/transfer/([^/]+)/cancel$"_s);
    static const QRegularExpression transferPause(u"^/api/v1/transfer/([^/]+)/pause$"_s);
    static const QRegularExpression transferResume(u"^/api/v1/transfer/([^/]+)/resume$"_s);
    static const QRegularExpression transferStatus(u"^/api/v1/transfer/([^/]+)$"_s);
    static const QRegularExpression transferData(u"^/api/v1/transfer/([^/]+)/data$"_s);

    // Held for the whole request: a restart of the server must not pull the handlers away mid-way.
    const std::shared_ptr<PairingHttpHandlers> handlers =
        _handlers ? _handlers : std::make_shared<PairingHttpHandlers>();
    const QString method = request.method;
    const QString path = request.path;
    const bool get = method == u"GET"_s;
    const bool post = method == u"POST"_s;
    const QString client = _lanClientIp(request);
    // An unset operation must stay an empty function: a wrapping lambda would count as set, and
    // `readJsonThen` would call into nothing instead of answering 404.
    const auto withClient = [](const PairingHttpHandlers::BodyAndClientHandler &handler, QString from) {
        return handler ? std::function<QCoro::Task<PairingHttpResponse>(Json)>(
                             [handler, from](Json body) { return handler(std::move(body), from); })
                       : nullptr;
    };

    if ((get || post) && path == u"/api/v1/discover"_s) {
        qCDebug(lcHttp).noquote() << u"discovery HTTP from "_s + client;
        Json body = handlers->discoverBody ? handlers->discoverBody() : Json{{"success", false}};
        // The status follows the body's own "success": true gives 200, while false, a missing key
        // or an unset operation gives 503.
        const int status = body.value("success", false) ? 200 : 503;
        co_return PairingHttpResponse{status, std::move(body)};
    }
    if (post && path == u"/api/v1/unpair"_s) {
        co_return co_await readJsonThen(request, withClient(handlers->unpair, client));
    }
    if (post && path == u"/api/v1/pair/invite/accept"_s) {
        co_return co_await readJsonThen(request, handlers->inviteAccept);
    }
    if (post && path == u"/api/v1/pair/invite/reject"_s) {
        co_return co_await readJsonThen(request, handlers->inviteReject);
    }
    if (post && path == u"/api/v1/pair/request"_s) {
        co_return co_await readJsonThen(request, withClient(handlers->incomingPairRequest, client));
    }
    if (get) {
        if (const auto id = capture(pairRequestStatus, path)) {
            co_return co_await withId(handlers->pairRequestStatus, *id);
        }
    }
    if (post) {
        if (const auto id = capture(transferCancel, path)) {
            qCDebug(lcHttp).noquote() << u"transfer cancel requested for "_s + *id;
            co_return co_await withId(handlers->transferCancel, *id);
        }
        if (const auto id = capture(transferPause, path)) {
            qCDebug(lcHttp).noquote() << u"transfer pause requested for "_s + *id;
            co_return co_await withId(handlers->transferPause, *id);
        }
        if (const auto id = capture(transferResume, path)) {
            qCDebug(lcHttp).noquote() << u"transfer resume requested for "_s + *id;
            co_return co_await withId(handlers->transferResume, *id);
        }
    }
    if (get) {
        // An id is any single segment, so a GET of `/api/v1/transfer/offer` lands here with the id
        // `offer`; the offer route further down is for POST.
        if (const auto id = capture(transferStatus, path)) {
            co_return co_await withId(handlers->transferStatus, *id);
        }
    }
    if (post) {
        if (const auto id = capture(transferData, path)) {
            qCDebug(lcHttp).noquote() << u"file upload started for transfer "_s + *id;
            if (!handlers->transferUpload) {
                co_return notFound();
            }
            // The operation gets the request with its body still unread, so the limit for JSON
            // bodies does not apply to uploads.
            co_return co_await handlers->transferUpload(*id, request);
        }
    }
    // What is left below is POST only. Any other method that matched nothing above gets 405 even
    // for an unknown path, while an unknown POST path falls through to the 404 at the end.
    if (!post) {
        co_return methodNotAllowed();
    }
    if (path == u"/api/v1/pair"_s || path == u"/api/v1/pair/code"_s) {
        auto parsed = co_await _parse(request, path == u"/api/v1/pair"_s ? PairBy::token : PairBy::code);
        if (auto *failure = std::get_if<PairingHttpResponse>(&parsed)) {
            co_return *failure;
        }
        if (!handlers->pair) {
            co_return notFound();
        }
        co_return co_await handlers->pair(std::get<PairingClientRequest>(std::move(parsed)));
    }
    if (path == u"/api/v1/transfer/offer"_s) {
        co_return co_await readJsonThen(request, withClient(handlers->transferOffer, client));
    }
    co_return notFound();
}

QCoro::Task<HttpResponse> PairingHttpServer::_handle(HttpRequest &request)
{
    std::optional<QString> failure;
    try {
        const PairingHttpResponse response = co_await dispatch(request);
        co_return _write(response);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The error text goes to the log alone; the client sees just "internal_error".
    qCDebug(lcHttp).noquote() << u"request handling failed: "_s + failure.value_or(QString());
    co_return _write(PairingHttpResponse::error(500, "internal_error"));
}

} // namespace kestrelink
