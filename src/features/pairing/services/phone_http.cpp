/*
 * Posts JSON to a phone and reads the JSON object it answers, and picks the phone's port out of a
 * request body. Trouble on the connection, a time-out or an overlong answer throws SocketError,
 * while an HTTP error status does not: its body is returned like any other.
 */
#include "phone_http.h"

#include "core/networking/socket_error.h"
#include "features/phone/models/connected_device.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace kestrelink::phonehttp {

using namespace Qt::StringLiterals;

namespace {
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;
} // namespace

int portFromBody(const Json &body, int fallback)
{
    const auto orFallback = [fallback] {
        return fallback > 0 ? fallback : ConnectedDevice::kDefaultPort;
    };
    const auto it = body.find("port");
    if (it == body.end()) {
        return orFallback();
    }
    const auto port = jsonfile::integerOrDigits(*it);
    // 0 or 70000 is out of range and gives the fallback; a fallback of 0 or less gives the default
    // port in turn.
    return port && *port >= kMinPort && *port <= kMaxPort ? static_cast<int>(*port) : orFallback();
}

QCoro::Task<Json> postJson(Json body, QUrl uri, std::chrono::milliseconds limit)
{
    // Must be declared before `reply`: the manager is the reply's parent, so the reply has to be
    // destroyed first or it would be deleted twice.
    QNetworkAccessManager network;
    QNetworkRequest request(uri);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    // Each request to the phone has a connection of its own.
    request.setRawHeader("Connection", "close");
    request.setTransferTimeout(static_cast<int>(limit.count()));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body.dump())));
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLong, answer = reply.get()](qint64 received, qint64) {
                         if (received > kMaxAnswer && !tooLong) {
                             // Set before `abort()`, which can emit signals at once, so this
                             // handler does not abort again.
                             tooLong = true;
                             answer->abort();
                         }
                     });
    co_await qCoro(reply.get()).waitForFinished(limit);
    // Tested first because an aborted reply also counts as finished with an error, which would
    // hide the real cause.
    if (tooLong) {
        throw SocketError(u"answer too long"_s);
    }
    if (!reply->isFinished()) {
        reply->abort();
        throw SocketError(u"timed out"_s);
    }
    // Qt reports 4xx and 5xx as errors too. A status code means the phone did answer, so only an
    // error without one is thrown.
    if (reply->error() != QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull()) {
        throw SocketError(reply->errorString());
    }
    const QByteArray bytes = reply->readAll();
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        co_return Json{{"success", false}, {"error", "invalid_json"}};
    }
    co_return value;
}

} // namespace kestrelink::phonehttp
