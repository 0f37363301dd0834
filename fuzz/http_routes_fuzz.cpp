// Fuzzes a whole request to the desktop's HTTP API, as a host on the LAN sends it: parsed, routed,
// its JSON body read under the limit, the pairing and offer bodies read as the routes read them, and
// the upload's offset header taken. The first byte chooses the client's address; the rest is the
// request, delivered at once and then closed.
// Checks, besides crashes and leaks:
// - every answer is a JSON object with a status the server can send, and routing waits on nothing;
// - a JSON body that a route accepts is an object that writes itself back with its keys in order;
// - a pairing request that reaches its operation has a phone id, name, platform and its secret;
// - an accepted offer names a file with no separator and no control character, never "." or "..",
//   and a positive size; the name the file is then saved under is in the save folder;
// - an accepted offset lies between 0 and the file's size.
#include "core/http/http_request.h"
#include "core/http/http_request_parser.h"
#include "features/pairing/services/pairing_http_server.h"
#include "features/transfer/services/incoming_transfers.h"
#include "features/transfer/services/received_file_writer.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

using namespace kestrelink;
using kestrelink::fuzz::require;

namespace {

// The body as the parser collected it, handed out in one piece.
class ParsedBody : public HttpBodyStream {
public:
    explicit ParsedBody(QByteArray bytes) : _bytes(std::move(bytes)) {}

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (_taken || _cancelled) {
            co_return std::nullopt;
        }
        _taken = true;
        co_return _bytes;
    }
    QCoro::Task<bool> ready() override { co_return !_taken && !_cancelled; }
    QCoro::Task<HttpBodySink::Moved> moveTo(HttpBodySink &sink, qint64) override
    {
        if (_taken || _cancelled) {
            co_return HttpBodySink::Moved{};
        }
        _taken = true;
        co_return co_await sink.take(_bytes);
    }
    bool isComplete() const override { return _taken; }
    void cancel() override { _cancelled = true; }

private:
    QByteArray _bytes;
    bool _taken = false;
    bool _cancelled = false;
};

void requireOrderedObject(const Json &body)
{
    require(body.is_object(), "a route accepted a body that is not an object");
    const std::string written = body.dump();
    require(Json::parse(written).dump() == written, "an accepted body does not write back in its order");
}

bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

// An operation's answer, handed back at once.
QCoro::Task<PairingHttpResponse> answered(PairingHttpResponse response = {200, Json{{"success", true}}})
{
    co_return response;
}

PairingHttpHandlers handlers()
{
    PairingHttpHandlers h;
    h.discoverBody = [] {
        return Json{{"success", true}, {"role", "desktop"}};
    };
    h.pair = [](PairingClientRequest request) -> QCoro::Task<PairingHttpResponse> {
        require(!request.phoneDeviceId.isEmpty() && !request.phoneName.isEmpty() &&
                    !request.platform.isEmpty(),
                "a pairing request without the phone's id, name or platform reached its operation");
        require((request.token && !request.token->isEmpty()) || (request.code && !request.code->isEmpty()),
                "a pairing request without its secret reached its operation");
        return answered();
    };
    const auto body = [](Json json) -> QCoro::Task<PairingHttpResponse> {
        requireOrderedObject(json);
        return answered();
    };
    const auto bodyAndClient = [](Json json, QString) -> QCoro::Task<PairingHttpResponse> {
        requireOrderedObject(json);
        return answered();
    };
    h.unpair = bodyAndClient;
    h.inviteAccept = body;
    h.inviteReject = body;
    h.incomingPairRequest = bodyAndClient;
    const auto id = [](QString) {
        return answered();
    };
    h.pairRequestStatus = id;
    h.transferCancel = id;
    h.transferPause = id;
    h.transferResume = id;
    h.transferStatus = id;
    h.transferOffer = [](Json json, QString client) -> QCoro::Task<PairingHttpResponse> {
        requireOrderedObject(json);
        const std::optional<IncomingTransfers::Offer> offer = IncomingTransfers::Offer::read(json, client);
        if (!offer) {
            return answered(PairingHttpResponse::error(400, "invalid_offer"));
        }
        require(isSafeName(offer->fileName), "an offer's file name is unsafe");
        require(offer->sizeBytes > 0, "an offer without a size was accepted");
        const QString folder = QStringLiteral("/tmp/kestrelink-fuzz/received");
        const QString fitted = ReceivedFileWriter::fitName(offer->fileName);
        for (const QString &name : {fitted, ReceivedFileWriter::numberedName(fitted, 7)}) {
            require(isSafeName(name), "a received file is saved under an unsafe name");
            require(name.toUtf8().size() <= ReceivedFileWriter::kMaxNameBytes,
                    "a received file's name is too long");
            require(QFileInfo(QDir(folder).filePath(name)).absolutePath() == folder,
                    "a received file is saved outside the save folder");
        }
        return answered();
    };
    h.transferUpload = [](QString, HttpRequest &request) -> QCoro::Task<PairingHttpResponse> {
        for (const qint64 size : {qint64{1}, qint64{1} << 40}) {
            const std::optional<qint64> offset =
                IncomingTransfers::offsetFromHeader(request.header("x-kestrelink-offset"), size);
            if (offset) {
                require(*offset >= 0 && *offset <= size, "an offset outside the file was accepted");
            }
        }
        return answered();
    };
    return h;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("kestrelink.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const std::array<QString, 4> clients{QStringLiteral("192.168.77.21"), QStringLiteral("127.0.0.1"),
                                                QStringLiteral("::ffff:10.0.0.7"), QStringLiteral("fe80::1")};
    const QString client = clients[data[0] % clients.size()];

    HttpRequestParser parser;
    QByteArray input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    HttpRequestParser::State state = parser.feed(input);
    if (state == HttpRequestParser::State::body || state == HttpRequestParser::State::header) {
        state = parser.finish();
    }
    if (!parser.isHeaderDone() && state != HttpRequestParser::State::done) {
        return 0;
    }
    if (state == HttpRequestParser::State::failed) {
        return 0;
    }

    HttpRequest request;
    request.method = parser.method();
    request.target = parser.target();
    const auto query = request.target.indexOf(u'?');
    request.path = query < 0 ? request.target : request.target.left(query);
    request.headers = parser.headers();
    request.peerAddress = client;
    ParsedBody body(parser.takeBody());
    request.body = &body;

    static PairingHttpServer server;
    [[maybe_unused]] static const bool routed = [] {
        server._route(handlers());
        return true;
    }();

    std::optional<HttpResponse> answer;
    [](PairingHttpServer &s, HttpRequest &r, std::optional<HttpResponse> &out) -> QCoro::Task<> {
        out = co_await s._handle(r);
    }(server, request, answer);
    require(answer.has_value(), "a route waited on something");
    require(answer->statusCode >= 200 && answer->statusCode <= 599, "an answer with an impossible status");
    const Json answered = Json::parse(answer->body.cbegin(), answer->body.cend(), nullptr, false);
    require(answered.is_object(), "an answer that is not a JSON object");
    return 0;
}
