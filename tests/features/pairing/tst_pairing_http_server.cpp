// The local API's route table, body limits and fixed answers, over loopback, with recording handlers.
#include "core/networking/socket_error.h"
#include "features/pairing/services/pairing_http_server.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QTcpServer>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs a real PairingHttpServer for each test and talks to it in raw HTTP bytes, so routing, body
// reading and error answers are checked from the client's side. The handlers given to the server
// do no pairing work; apart from discover, they append what they received to _calls and answer
// 200. A test therefore checks two things: the response that came back, and whether a handler ran
// and with which argument. The server is started on port 0, so each exchange must ask boundPort()
// where to connect.
static QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

class TestPairingHttpServer : public QObject {
    Q_OBJECT

    std::unique_ptr<PairingHttpServer> _server;
    QStringList _calls; // "handler:argument"

    // Builds a handler for each route the table exercises. The lambdas hold this to reach _calls,
    // so the server that keeps them must be gone before the fixture is.
    PairingHttpHandlers recordingHandlers()
    {
        PairingHttpHandlers h;
        // Makes a handler that logs under the given name. The name is kept as a bare pointer,
        // which works because the callers pass string literals; a temporary string's data would
        // dangle by the time a request arrives.
        const auto body = [this](const char *name) {
            return [this, name](Json json) -> QCoro::Task<PairingHttpResponse> {
                _calls.append(QString::fromLatin1(name) + u':' + QString::fromStdString(json.dump()));
                co_return PairingHttpResponse{200, Json{{"success", true}, {"route", name}}};
            };
        };
        const auto bodyAndClient = [this](const char *name) {
            return [this, name](Json json, QString client) -> QCoro::Task<PairingHttpResponse> {
                _calls.append(QString::fromLatin1(name) + u':' + QString::fromStdString(json.dump()) + u'@' +
                              client);
                co_return PairingHttpResponse{200, Json{{"success", true}, {"route", name}}};
            };
        };
        const auto id = [this](const char *name) {
            return [this, name](QString value) -> QCoro::Task<PairingHttpResponse> {
                _calls.append(QString::fromLatin1(name) + u':' + value);
                co_return PairingHttpResponse{200, Json{{"success", true}, {"route", name}}};
            };
        };
        // Discover is a plain function returning the body, not a coroutine, and it logs nothing.
        // That is why its rows expect an exact answer and an empty call.
        h.discoverBody = [] {
            return Json{{"success", true}, {"role", "desktop"}};
        };
        h.pair = [this](PairingClientRequest r) -> QCoro::Task<PairingHttpResponse> {
            // A missing token or code is logged as "-", so the log tells an absent field from an
            // empty one. The arguments go into one arg() call, which fills the places in a single
            // pass, so a "%1" inside a phone name would not be replaced.
            _calls.append(u"pair:%1/%2/%3/%4/%5@%6"_s.arg(r.phoneDeviceId, r.phoneName, r.platform,
                                                          r.token.value_or(u"-"_s), r.code.value_or(u"-"_s),
                                                          r.clientIp));
            co_return PairingHttpResponse{200, Json{{"success", true}, {"route", "pair"}}};
        };
        h.unpair = bodyAndClient("unpair");
        h.inviteAccept = body("inviteAccept");
        h.inviteReject = body("inviteReject");
        h.incomingPairRequest = bodyAndClient("incomingPairRequest");
        h.pairRequestStatus = id("pairRequestStatus");
        h.transferCancel = id("transferCancel");
        h.transferPause = id("transferPause");
        h.transferResume = id("transferResume");
        h.transferStatus = id("transferStatus");
        h.transferUpload = [this](QString value, HttpRequest &request) -> QCoro::Task<PairingHttpResponse> {
            // The read may suspend, so the request reference must stay valid until it finishes;
            // value is the coroutine's own copy. A failed read counts as size 0, which shows up as
            // a mismatch in the expected call.
            const qsizetype size = (co_await request.body->readAll()).value_or(QByteArray()).size();
            _calls.append(u"transferUpload:%1:%2"_s.arg(value).arg(size));
            co_return PairingHttpResponse{200, Json{{"success", true}, {"route", "transferUpload"}}};
        };
        h.transferOffer = bodyAndClient("transferOffer");
        return h;
    }

    // Sends the bytes over a new connection and waits for the answer. The server must be
    // listening, since boundPort() is dereferenced unchecked. A failed connection gives nullopt,
    // so callers verify the result before reading its status.
    std::optional<RawResponse> exchange(const QByteArray &bytes)
    {
        RawHttpClient client;
        if (!await(client.connect(static_cast<quint16>(*_server->boundPort())))) {
            return std::nullopt;
        }
        client.send(bytes);
        return await(client.read());
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test uses one object for all tests and runs init before each data row, so without
        // this a row would also see the calls of the rows before it.
        _calls.clear();
        _server = std::make_unique<PairingHttpServer>();
        await(_server->start(0, recordingHandlers()));
        QVERIFY(_server->isListening());
        QVERIFY(*_server->boundPort() > 0);
    }
    // Runs after each row even when a check failed, so the server and the handlers that point back
    // to this object do not linger.
    void cleanup() { _server.reset(); }

    void routes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body"); // null: none
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer"); // the exact body, or "" when a handler answers
        QTest::addColumn<QString>("call");   // what the handler saw, "" when none ran

        // These are compared as whole strings, so the order of the keys and the lack of spaces are
        // part of what is checked.
        const QString notFound = u8(R"({"success":false,"error":"not_found"})");
        const QString notAllowed = u8(R"({"success":false,"error":"method_not_allowed"})");
        const QString badJson = u8(R"({"success":false,"error":"invalid_json"})");
        const QString missing = u8(R"({"success":false,"error":"missing_fields"})");
        const QString internal = u8(R"({"success":false,"error":"internal_error"})");

        QTest::newRow("GET discover") << QByteArray("GET") << QByteArray("/api/v1/discover") << QByteArray()
                                      << 200 << u8(R"({"success":true,"role":"desktop"})") << QString();
        QTest::newRow("POST discover")
            << QByteArray("POST") << QByteArray("/api/v1/discover") << QByteArray("{}") << 200
            << u8(R"({"success":true,"role":"desktop"})") << QString();
        QTest::newRow("unpair") << QByteArray("POST") << QByteArray("/api/v1/unpair")
                                << QByteArray(R"({"deviceId":"p"})") << 200 << QString()
                                << u8(R"(unpair:{"deviceId":"p"}@127.0.0.1)");
        QTest::newRow("GET unpair is 405") << QByteArray("GET") << QByteArray("/api/v1/unpair")
                                           << QByteArray() << 405 << notAllowed << QString();
        QTest::newRow("invite accept") << QByteArray("POST") << QByteArray("/api/v1/pair/invite/accept")
                                       << QByteArray("{}") << 200 << QString() << u"inviteAccept:{}"_s;
        QTest::newRow("invite reject") << QByteArray("POST") << QByteArray("/api/v1/pair/invite/reject")
                                       << QByteArray("{}") << 200 << QString() << u"inviteReject:{}"_s;
        QTest::newRow("pair request")
            << QByteArray("POST") << QByteArray("/api/v1/pair/request") << QByteArray("{}") << 200
            << QString() << u"incomingPairRequest:{}@127.0.0.1"_s;
        // The id is percent-decoded as UTF-8 before the handler gets it: %20 becomes a space, and
        // the two bytes %C3%A9 become one character.
        QTest::newRow("pair request status, id decoded")
            << QByteArray("GET") << QByteArray("/api/v1/pair/request/a%20b%C3%A9") << QByteArray() << 200
            << QString() << u"pairRequestStatus:a b\u00e9"_s;
        QTest::newRow("POST to a status path is 404")
            << QByteArray("POST") << QByteArray("/api/v1/pair/request/abc") << QByteArray("{}") << 404
            << notFound << QString();
        QTest::newRow("cancel") << QByteArray("POST") << QByteArray("/api/v1/transfer/t1/cancel")
                                << QByteArray() << 200 << QString() << u"transferCancel:t1"_s;
        QTest::newRow("pause") << QByteArray("POST") << QByteArray("/api/v1/transfer/t1/pause")
                               << QByteArray() << 200 << QString() << u"transferPause:t1"_s;
        QTest::newRow("resume") << QByteArray("POST") << QByteArray("/api/v1/transfer/t1/resume")
                                << QByteArray() << 200 << QString() << u"transferResume:t1"_s;
        QTest::newRow("status") << QByteArray("GET") << QByteArray("/api/v1/transfer/t1") << QByteArray()
                                << 200 << QString() << u"transferStatus:t1"_s;
        // "offer" is special only for POST. With GET it falls into the id position, and the status
        // handler receives it as an ordinary transfer id.
        QTest::newRow("GET offer is a status request")
            << QByteArray("GET") << QByteArray("/api/v1/transfer/offer") << QByteArray() << 200 << QString()
            << u"transferStatus:offer"_s;
        // 20000 bytes is well above the 8192 that a JSON body may have, so this row also shows
        // that the JSON limit does not apply to uploads.
        QTest::newRow("data") << QByteArray("POST") << QByteArray("/api/v1/transfer/t1/data")
                              << QByteArray(20000, 'x') << 200 << QString() << u"transferUpload:t1:20000"_s;
        QTest::newRow("offer") << QByteArray("POST") << QByteArray("/api/v1/transfer/offer")
                               << QByteArray(R"({"fileName":"a.pdf"})") << 200 << QString()
                               << u8(R"(transferOffer:{"fileName":"a.pdf"}@127.0.0.1)");
        QTest::newRow("pair by token")
            << QByteArray("POST") << QByteArray("/api/v1/pair")
            << QByteArray(R"({"phoneDeviceId":"p1","phoneName":"Pixel","platform":"android","token":"tok"})")
            << 200 << QString() << u"pair:p1/Pixel/android/tok/-@127.0.0.1"_s;
        // The spaces around the code must reach the handler unchanged: the server passes the code
        // on without trimming it.
        QTest::newRow("pair by code")
            << QByteArray("POST") << QByteArray("/api/v1/pair/code")
            << QByteArray(R"({"phoneDeviceId":"p1","phoneName":"Pixel","platform":"ios","code":" 123456 "})")
            << 200 << QString() << u"pair:p1/Pixel/ios/-/ 123456 @127.0.0.1"_s;
        // Each pairing route demands its own credential, so a valid code does not make up for the
        // missing token here.
        QTest::newRow("token route with only a code")
            << QByteArray("POST") << QByteArray("/api/v1/pair")
            << QByteArray(
                   R"({"phoneDeviceId":"p1","phoneName":"Pixel","platform":"android","code":"123456"})")
            << 400 << missing << QString();
        QTest::newRow("code route with an empty code")
            << QByteArray("POST") << QByteArray("/api/v1/pair/code")
            << QByteArray(R"({"phoneDeviceId":"p1","phoneName":"Pixel","platform":"android","code":""})")
            << 400 << missing << QString();
        // A field that is present with the wrong type is answered differently from one that is
        // absent or empty: 500 here, 400 with missing_fields above.
        QTest::newRow("name as a number is 500")
            << QByteArray("POST") << QByteArray("/api/v1/pair")
            << QByteArray(R"({"phoneDeviceId":"p1","phoneName":7,"platform":"android","token":"t"})") << 500
            << internal << QString();
        // The body parses as JSON but is not an object, and gets the same answer as text that does
        // not parse at all.
        QTest::newRow("array body") << QByteArray("POST") << QByteArray("/api/v1/unpair") << QByteArray("[1]")
                                    << 400 << badJson << QString();
        QTest::newRow("not JSON") << QByteArray("POST") << QByteArray("/api/v1/pair") << QByteArray("{nope")
                                  << 400 << badJson << QString();
        // The byte 0xFF cannot occur in UTF-8. The answer is 500, not the 400 that other
        // unparsable bodies get.
        QTest::newRow("invalid UTF-8 is 500")
            << QByteArray("POST") << QByteArray("/api/v1/unpair") << QByteArray("{\"deviceId\":\"\xff\"}")
            << 500 << internal << QString();
        QTest::newRow("malformed escape in id is 500")
            << QByteArray("GET") << QByteArray("/api/v1/transfer/a%zz") << QByteArray() << 500 << internal
            << QString();
        // An unmatched path is answered by method: POST gets 404, while GET and PUT in the rows
        // below get 405, even where the path exists for no method.
        QTest::newRow("unknown POST is 404") << QByteArray("POST") << QByteArray("/api/v1/nothing")
                                             << QByteArray("{}") << 404 << notFound << QString();
        QTest::newRow("unknown GET is 405") << QByteArray("GET") << QByteArray("/api/v1/nothing")
                                            << QByteArray() << 405 << notAllowed << QString();
        QTest::newRow("PUT to a known path is 405") << QByteArray("PUT") << QByteArray("/api/v1/pair")
                                                    << QByteArray("{}") << 405 << notAllowed << QString();
        QTest::newRow("paths are case-sensitive") << QByteArray("POST") << QByteArray("/API/v1/unpair")
                                                  << QByteArray("{}") << 404 << notFound << QString();
        QTest::newRow("query is ignored") << QByteArray("POST") << QByteArray("/api/v1/unpair?x=1")
                                          << QByteArray("{}") << 200 << QString() << u"unpair:{}@127.0.0.1"_s;
    }
    void routes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, call);
        const auto response = exchange(request(method, path, body));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QVERIFY(response->hasHeader("content-type: application/json; charset=utf-8"));
        if (!answer.isEmpty()) {
            QCOMPARE(QString::fromUtf8(response->body), answer);
        }
        // Comparing the whole list also catches a handler that ran twice, or one that ran although
        // the request was refused.
        QCOMPARE(_calls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    void jsonBodyLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("8192 bytes are read") << 8192 << 200;
        QTest::newRow("8193 bytes are too many") << 8193 << 413;
    }
    void jsonBodyLimit()
    {
        QFETCH(int, size);
        QFETCH(int, status);
        // {"deviceId":"xxxx…"} padded to the exact size.
        const QByteArray prefix = "{\"deviceId\":\"";
        // The prefix is 13 bytes and the closing quote and brace are 2, so size 8192 needs 8177
        // filler bytes and size 8193 needs 8178.
        const QByteArray body = prefix + QByteArray(size - prefix.size() - 2, 'x') + "\"}";
        QCOMPARE(body.size(), size);
        const auto response = exchange(request("POST", "/api/v1/unpair", body));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        if (status == 413) {
            QCOMPARE(response->body, QByteArray(R"({"success":false,"error":"payload_too_large"})"));
            // The refusal must come before the handler, which would otherwise act on a body that
            // is too long.
            QVERIFY(_calls.isEmpty());
        }
    }

    void chunkedJsonBody()
    {
        // There is no Content-Length, and the key is cut in the middle: a chunk of 6 bytes, then
        // one of 0xb, that is 11, then the empty last chunk. The handler must see the joined JSON.
        const auto response =
            exchange("POST /api/v1/unpair HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "6\r\n{\"devi\r\nb\r\nceId\":\"p1\"}\r\n0\r\n\r\n");
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        QCOMPARE(_calls, QStringList{u8(R"(unpair:{"deviceId":"p1"}@127.0.0.1)")});
    }

    void discoverAnswers503WhenNotReady()
    {
        PairingHttpHandlers handlers;
        handlers.discoverBody = [] {
            return Json{{"success", false}};
        };
        // init already started this server, so this starts it again with other handlers. The port
        // may change, which is harmless because exchange() asks for it anew. Only discoverBody is
        // set, so only discover may be requested here.
        await(_server->start(0, handlers));
        const auto response = exchange(request("GET", "/api/v1/discover"));
        QVERIFY(response);
        QCOMPARE(response->status, 503);
    }

    void busyPortFailsAfterFourAttempts()
    {
        // Holds a port on all IPv4 addresses for the whole test, so that no retry can succeed.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        PairingHttpServer second;
        QElapsedTimer timer;
        timer.start();
        // The waits add up to 1500 ms; the check below asks for 1400 because timers may fire
        // slightly early. The exception comes out through await once the last attempt has failed.
        QVERIFY_THROWS_EXCEPTION(SocketError,
                                 await(second.start(squatter.serverPort(), recordingHandlers())));
        // Waits of 250, 500 and 750 ms between the four attempts.
        QVERIFY2(timer.elapsed() >= 1400, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!second.isListening());
        QVERIFY(!second.boundPort());
    }

    void stopDropsConnections()
    {
        RawHttpClient client;
        QVERIFY(await(client.connect(static_cast<quint16>(*_server->boundPort()))));
        client.send(request("GET", "/api/v1/discover"));
        // Reading an answer first proves that the server has taken up the connection. A successful
        // connect alone does not, as the system can complete it while it still waits in the listen
        // queue.
        QVERIFY(await(client.read()));
        _server->stop();
        QVERIFY(!_server->boundPort());
        // The port is given up as soon as stop() returns, but the client learns of the closing
        // only through the event loop, hence the wait of up to five seconds.
        QVERIFY(await(client.closedWithin(5s)));
    }
};

// The sockets and awaits need an event loop but no windows, so a core application is enough and
// the test runs without a display.
QTEST_GUILESS_MAIN(TestPairingHttpServer)
#include "tst_pairing_http_server.moc"
