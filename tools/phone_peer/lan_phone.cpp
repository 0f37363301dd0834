/*
 * Plays a phone on the local network until its time runs out. serve binds the UDP port, starts the
 * HTTP server and then sleeps, while the Qt event loop hands datagrams to readDatagrams and HTTP
 * requests to handle. Both ways of receiving an invite meet in answerInvite, which posts the
 * answer to the desktop; the set of answered request ids is what keeps one invite from being
 * answered twice. File transfers go to the inbox. probe stands apart: it uses a socket of its own
 * and none of the object's state.
 */
#include "lan_phone.h"

#include "json_lines.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>

#include <cstdio>

using namespace Qt::StringLiterals;
using kestrelink::HttpRequest;
using kestrelink::HttpResponse;

namespace {
constexpr quint16 kDiscoveryPort = 5657;

// With exceptions off, bad input gives a discarded value instead of throwing, so callers test
// is_object() before they read a field.
nlohmann::ordered_json parse(const QByteArray &bytes)
{
    return nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

} // namespace

// The inbox reads _settings and not the parameter, which has been moved from by then. That needs
// _settings to stay declared before _inbox in the class.
LanPhone::LanPhone(Settings settings) : _settings(std::move(settings)), _inbox(_settings.inbox) {}

QCoro::Task<int> LanPhone::serve(int seconds)
{
    // Sharing lets another socket on this computer that also shares the port bind it at the same
    // time.
    if (!_udp.bind(QHostAddress::AnyIPv4, kDiscoveryPort,
                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        std::fprintf(stderr, "phone_peer: UDP %d: %s\n", kDiscoveryPort, qPrintable(_udp.errorString()));
        co_return 2;
    }
    // Connected before the server exists, yet readDatagrams finds _http set: nothing suspends
    // before the assignment below, and datagrams are delivered from the event loop.
    QObject::connect(&_udp, &QUdpSocket::readyRead, [this] { readDatagrams(); });
    _http = std::make_unique<kestrelink::HttpServer>(
        [this](HttpRequest &request) -> QCoro::Task<HttpResponse> { co_return co_await handle(request); });
    if (!_http->listen(static_cast<quint16>(_settings.httpPort))) {
        std::fprintf(stderr, "phone_peer: HTTP %d: %s\n", _settings.httpPort,
                     qPrintable(_http->errorString()));
        co_return 2;
    }
    printLine({{"step", "serving"}, {"httpPort", _http->port()}, {"udp", _settings.answerUdp}});
    // Sleeping suspends this coroutine only. The event loop keeps running, and all the answering
    // happens during this wait.
    co_await QCoro::sleepFor(std::chrono::seconds(seconds));
    co_return 0;
}

void LanPhone::readDatagrams()
{
    // Drains the socket, because one readyRead can stand for several datagrams and the signal is
    // not repeated while some are left unread.
    while (_udp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _udp.receiveDatagram(64 * 1024);
        const Json message = parse(datagram.data());
        if (!message.is_object() || text(message, "app") != "kestrelink") {
            continue;
        }
        const std::string type = text(message, "type");
        if (type == "discover" && _settings.answerUdp) {
            const Json announce{{"app", "kestrelink"},
                                {"type", "announce"},
                                {"v", 1},
                                {"id", _settings.deviceId.toStdString()},
                                {"name", _settings.name.toStdString()},
                                {"ip", ""},
                                {"port", _http->port()},
                                {"platform", _settings.platform.toStdString()},
                                {"role", "phone"}};
            // The answer goes to the port the probe came from, not to the discovery port, so a
            // prober on a port picked by the system still gets it.
            _udp.writeDatagram(QByteArray::fromStdString(announce.dump()), datagram.senderAddress(),
                               static_cast<quint16>(datagram.senderPort()));
            printLine({{"step", "probe"}, {"from", datagram.senderAddress().toString().toStdString()}});
        } else if (type == "pair_invite" && text(message, "toDeviceId") == _settings.deviceId.toStdString()) {
            const QString requestId = QString::fromStdString(text(message, "requestId"));
            const int port = message.value("port", _settings.desktopPort);
            printLine({{"step", "invite"}, {"via", "udp"}, {"requestId", requestId.toStdString()}});
            answerInvite(requestId, datagram.senderAddress(), port);
        }
    }
}

QCoro::Task<HttpResponse> LanPhone::handle(HttpRequest &request)
{
    // The inbox comes first and must see the body unread, as uploads are streamed from it. For a
    // path that is not its own it returns nothing without touching the body, so the read below
    // still gets all of it.
    if (std::optional<HttpResponse> transfer = co_await _inbox.handle(request)) {
        co_return *transfer;
    }
    const QByteArray body = (co_await request.body->readAll()).value_or(QByteArray());
    // Any method is answered here, and answerUdp is not consulted: with UDP answers off the phone
    // can still be found over HTTP.
    if (request.path == u"/api/v1/discover"_s) {
        printLine({{"step", "discover"}, {"via", "http"}, {"from", request.peerAddress.toStdString()}});
        const Json answer{{"success", true},
                          {"id", _settings.deviceId.toStdString()},
                          {"name", _settings.name.toStdString()},
                          {"port", _http->port()},
                          {"platform", _settings.platform.toStdString()},
                          {"role", "phone"}};
        co_return HttpResponse{200, "application/json", QByteArray::fromStdString(answer.dump())};
    }
    if (request.method == u"POST"_s && request.path == u"/api/v1/pair/request"_s) {
        const Json invite = parse(body);
        const QString requestId =
            invite.is_object() ? QString::fromStdString(text(invite, "requestId")) : QString();
        printLine({{"step", "invite"}, {"via", "http"}, {"requestId", requestId.toStdString()}});
        // The task is not awaited. It runs up to its first wait and goes on by itself, so the
        // desktop gets its 200 without waiting for the user's answer. An invite without an id also
        // gets 200, but no answer follows.
        if (!requestId.isEmpty()) {
            answerInvite(requestId, QHostAddress(request.peerAddress), _settings.desktopPort);
        }
        co_return HttpResponse{200, "application/json", R"({"success":true})"};
    }
    co_return HttpResponse{404, "application/json", R"({"success":false,"error":"not_found"})"};
}

// The parameters are taken by value because the callers do not wait: their request or datagram may
// be gone before the reply arrives.
QCoro::Task<> LanPhone::answerInvite(QString requestId, QHostAddress desktop, int desktopPort)
{
    // The same invite arrives four times by UDP and once over HTTP; the user answers once.
    if (_answered.contains(requestId) || _settings.answer == u"ignore"_s) {
        co_return;
    }
    // Marked before the first co_await. A repeat that arrives while the post is under way would
    // otherwise pass the test above and be answered again.
    _answered.insert(requestId);
    // An answer other than "accept" or "ignore" ends up as a reject.
    const bool accept = _settings.answer == u"accept"_s;
    Json body{{"requestId", requestId.toStdString()}};
    if (accept) {
        body["phoneDeviceId"] = _settings.deviceId.toStdString();
        body["phoneName"] = _settings.name.toStdString();
        body["platform"] = _settings.platform.toStdString();
    }
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(desktop.toString());
    url.setPort(desktopPort);
    url.setPath(accept ? u"/api/v1/pair/invite/accept"_s : u"/api/v1/pair/invite/reject"_s);
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setTransferTimeout(10000);
    // Declared after the network manager, so the reply is destroyed before the manager that made
    // it.
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body.dump())));
    co_await qCoro(reply.get()).waitForFinished(std::chrono::seconds(10));
    // Stays 0 when no HTTP response came, for example when the connection was refused.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    printLine(
        {{"step", accept ? "accept" : "reject"}, {"status", status}, {"body", parse(reply->readAll())}});
}

QCoro::Task<int> LanPhone::probe(QString host, int waitMs)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0)) {
        co_return 2;
    }
    socket.writeDatagram(R"({"app":"kestrelink","type":"discover","v":1})", QHostAddress(host),
                         kDiscoveryPort);
    QElapsedTimer waited;
    waited.start();
    int answers = 0;
    // Polls every 20 ms for the whole of waitMs, even after a first answer, so that several phones
    // can be listed. The result is 0 with at least one answer, 1 with none and 2 when the socket
    // could not be bound.
    while (!waited.hasExpired(waitMs)) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram(64 * 1024);
            ++answers;
            printLine({{"step", "announce"},
                       {"from", datagram.senderAddress().toString().toStdString()},
                       {"bytes", datagram.data().toStdString()}});
        }
    }
    co_return answers > 0 ? 0 : 1;
}
