// The HTTP server's own behaviour over loopback: framing, keep-alive, bad and slow clients.
#include "core/http/http_request_parser.h"
#include "core/http/http_server.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace kestrelink;
using namespace testsupport;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Echoes what it received: method, path, header, and the body as it was pulled chunk by chunk.
QCoro::Task<HttpResponse> echo(HttpRequest &request)
{
    // The body is pulled to its end before the answer is built, because isComplete() can only tell
    // the whole story once next() has returned nothing. A request without a body leaves the loop
    // at once with zero chunks.
    QByteArray body;
    int chunks = 0;
    while (true) {
        auto chunk = co_await request.body->next();
        if (!chunk) {
            break;
        }
        body += *chunk;
        ++chunks;
    }
    Json answer{{"method", request.method.toStdString()},
                {"path", request.path.toStdString()},
                {"target", request.target.toStdString()},
                {"x", request.header("x-test").toStdString()},
                {"complete", request.body->isComplete()},
                {"chunks", chunks},
                {"body", body.toStdString()}};
    co_return HttpResponse{200, "application/json", QByteArray::fromStdString(answer.dump())};
}

// Keeps what it is given, counting what it read from the socket itself.
class CollectingSink : public HttpBodySink {
public:
    QByteArray bytes;
    // Grows only in takeFrom(), so a value above zero proves that the sink read from the socket
    // and was not merely handed pieces by take().
    qint64 readDirectly = 0;

    QCoro::Task<Moved> take(QByteArray piece) override
    {
        bytes += piece;
        co_return Moved{piece.size(), false};
    }
    QCoro::Task<Moved> takeFrom(int socket, qint64 max) override
    {
        // Reads until max is reached or read() returns zero or less; what was gathered before that
        // still counts. The request size shrinks near the limit so that no byte beyond max leaves
        // the socket: with max 100000, 24 full reads make 98304 and the next asks for just 1696.
        Moved moved;
        char buffer[4096];
        while (moved.bytes < max) {
            const auto got =
                ::read(socket, buffer, static_cast<size_t>(std::min<qint64>(max - moved.bytes, 4096)));
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, got);
            moved.bytes += got;
        }
        readDirectly += moved.bytes;
        co_return moved;
    }
};

// Moves the body into a sink in pieces of at most 100 000 bytes and answers its digest.
QCoro::Task<HttpResponse> sinking(HttpRequest &request)
{
    CollectingSink sink;
    qint64 largest = 0;
    while (true) {
        // ready() waits until there is something to move and answers false at the end of the body,
        // so moveTo() is called only after a true answer.
        const bool more = co_await request.body->ready();
        if (!more) {
            break;
        }
        const HttpBodySink::Moved moved = co_await request.body->moveTo(sink, 100000);
        // Remembers the biggest single move, which lets the test check that the limit given to
        // moveTo() was kept.
        largest = std::max(largest, moved.bytes);
    }
    // A digest and some counts stand in for the body, which keeps the answer small even when
    // several megabytes were sent.
    Json answer{
        {"sha256", QCryptographicHash::hash(sink.bytes, QCryptographicHash::Sha256).toHex().toStdString()},
        {"size", sink.bytes.size()},
        {"direct", sink.readDirectly},
        {"largest", largest},
        {"complete", request.body->isComplete()}};
    co_return HttpResponse{200, "application/json", QByteArray::fromStdString(answer.dump())};
}

} // namespace

// Tests here mostly start a server on loopback, write raw bytes through a client and check both
// the reply and what becomes of the connection. Those about framing and connections use the echo
// handler through startServer(); those that need another handler build the server themselves.
// Time-out tests shorten one limit and leave the others long, so that only the limit under test
// can explain a close in the time allowed. The parser is also driven directly, without a socket.
class TestHttpServer : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpServer> _server;

    void startServer(HttpTimeouts timeouts = {})
    {
        // Port 0 lets the system pick a free port, so tests do not collide with other programs;
        // port() then tells the clients where to connect.
        _server = std::make_unique<HttpServer>(echo, timeouts);
        QVERIFY(_server->listen(0));
    }
    quint16 port() const { return _server->port(); }

private Q_SLOTS:
    // Runs after every test function and every data row. The clients are locals of the test, so
    // they are gone before the server is.
    void cleanup() { _server.reset(); }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("content-length") << request("POST", "/a", "hello") << QByteArray("hello");
        // Chunk sizes are hexadecimal and do not count the line ends: 5 for "hello" and 7 for ",
        // world" make a body of 12 bytes. The zero-sized chunk and the blank line after it end the
        // request.
        QTest::newRow("chunked") << QByteArray(
                                        "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n")
                                 << QByteArray("hello, world");
        QTest::newRow("no body") << request("GET", "/a") << QByteArray();
        // If the length field were matched by case, the two bytes "ok" would not be taken as the
        // body.
        QTest::newRow("header names in any case")
            << QByteArray("POST /a HTTP/1.1\r\nhOsT: x\r\ncontent-LENGTH: 2\r\nX-TEST: y\r\n\r\nok")
            << QByteArray("ok");
    }
    void framing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, body);
        startServer();
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(bytes);
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        QCOMPARE(QByteArray::fromStdString(response->json()["body"].get<std::string>()), body);
        // Matching text alone would not show that the server recognised the end of the body, so
        // completeness is checked as well.
        QVERIFY(response->json()["complete"].get<bool>());
    }

    // However a client's writes split a request, the parser reads the same request: down to a byte
    // at a time, and a split just after a chunked body's last chunk size.
    void parserTakesARequestInAnyPieces_data()
    {
        // Reuses the columns and rows of framing(), so the rows below must fit those same two
        // columns, and a row added there is also tested here.
        framing_data();
        QTest::newRow("chunked, empty")
            << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
            << QByteArray();
        // A trailer puts header fields between the last chunk and the final blank line. They must
        // be consumed without ending up in the body.
        QTest::newRow("chunked, empty, with a trailer")
            << QByteArray(
                   "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n\r\n")
            << QByteArray();
        QTest::newRow("chunked with a trailer")
            << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\nhello\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << QByteArray("hello");
    }
    void parserTakesARequestInAnyPieces()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, body);
        // The largest piece exceeds each request in the rows, so that pass feeds the request
        // whole; the smallest splits it at every possible place.
        for (const qsizetype piece : {1, 2, 3, 7, 4096}) {
            HttpRequestParser parser;
            QByteArray pending;
            QByteArray taken;
            HttpRequestParser::State state = HttpRequestParser::State::header;
            for (qsizetype offset = 0; offset < bytes.size(); offset += piece) {
                // Bytes that the parser has not used yet stay in pending and are offered again
                // together with the next piece, so a half-received line is not lost.
                pending += bytes.mid(offset, piece);
                state = parser.feed(pending);
                // The body is drained after each feed, so it has to come out in order across calls
                // and not only at the end.
                taken += parser.takeBody();
            }
            QVERIFY2(state == HttpRequestParser::State::done, qPrintable(u"pieces of %1"_s.arg(piece)));
            QCOMPARE(taken, body);
            // Anything left over would be read as the start of the next request on a kept-alive
            // connection.
            QVERIFY(pending.isEmpty());
        }
    }

    void queryIsNotPartOfPath()
    {
        startServer();
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(request("GET", "/api/v1/discover?x=1"));
        const auto response = await(client.read());
        QVERIFY(response);
        // The path is cut before the question mark, while the target keeps the request line's text
        // whole. Handlers that route by path therefore need not strip the query.
        QCOMPARE(jtext(response->json()["path"]), u"/api/v1/discover"_s);
        QCOMPARE(jtext(response->json()["target"]), u"/api/v1/discover?x=1"_s);
    }

    void keptAliveAndPipelined()
    {
        startServer();
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        // Three requests in one write, then one more later on the same connection.
        client.send(request("POST", "/1", "one") + request("GET", "/2") + request("POST", "/3", "three"));
        // Replies must come back in the order of the requests, because HTTP/1.1 gives the client
        // no other way to match them.
        for (const char *expected : {"/1", "/2", "/3"}) {
            const auto response = await(client.read());
            QVERIFY(response);
            QCOMPARE(jtext(response->json()["path"]), QString::fromLatin1(expected));
            QVERIFY(!response->closed);
        }
        client.send(request("GET", "/4"));
        const auto last = await(client.read());
        QVERIFY(last);
        QCOMPARE(jtext(last->json()["path"]), u"/4"_s);
        // The count shows that all four requests were served on one connection.
        QCOMPARE(_server->connectionCount(), 1);
    }

    void connectionCloseIsHonoured()
    {
        startServer();
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(request("GET", "/a", {}, "Connection: close\r\n"));
        const auto response = await(client.read());
        QVERIFY(response);
        // Both sides of the close are checked: what the reply says, and that the socket really
        // goes down.
        QVERIFY(response->closed);
        QVERIFY(await(client.closedWithin(5s)));
    }

    void badInputIsAnswered400AndClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 hello\r\n\r\n");
        QTest::newRow("bad chunk size")
            << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                          "\r\nzz\r\nhello\r\n0\r\n\r\n");
        // Only plain chunked coding is accepted; a list is refused even when the other coding
        // would change nothing.
        QTest::newRow("chunked with another coding")
            << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n"
                          "5\r\nhello\r\n0\r\n\r\n");
        // Repeated fields are refused even though the last one says chunked. Taking either field
        // alone would give a different idea of where the body ends.
        QTest::newRow("two transfer-encoding fields")
            << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
        QTest::newRow("gzip") << QByteArray(
            "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nabc");
        // The value alone is 17408 bytes, past the limit of 16384 before the other fields are
        // counted.
        QTest::newRow("header over 16 KiB")
            << QByteArray("GET /a HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n");
    }
    void badInputIsAnswered400AndClosed()
    {
        QFETCH(QByteArray, bytes);
        startServer();
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(bytes);
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 400);
        // After broken framing there is no telling where another request would start, so the
        // connection must not be reused.
        QVERIFY(await(client.closedWithin(5s)));
        // The server goes on serving others.
        RawHttpClient other;
        QVERIFY(await(other.connect(port())));
        other.send(request("GET", "/after"));
        const auto answer = await(other.read());
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }

    void slowHeaderIsClosed()
    {
        // Only the header limit is short. The idle limit of 5 s lies beyond the 3 s waits below,
        // so it cannot be what ends the connection.
        startServer({.header = 300ms, .idle = 5s, .write = 5s});
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send("GET /a HTTP/1.1\r\nHost: x\r\n"); // never finished
        const auto response = await(client.read(3s));
        QVERIFY(response);
        // The client is told with a 400 before the close, not just dropped.
        QCOMPARE(response->status, 400);
        QVERIFY(await(client.closedWithin(3s)));
    }

    // A body dribbled in a byte at a time keeps the idle rule quiet; its first bytes must still
    // arrive within the header time-out of the request's start.
    void slowBodyIsCut()
    {
        startServer({.header = 500ms, .idle = 5s, .write = 5s});
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        // One byte of the 100 is sent here and one more every 100 ms, so the body would need
        // nearly ten seconds to finish. A cut within two seconds therefore comes from the server.
        client.send("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
        // The timer's callback holds the client by reference. Being declared after the client, the
        // timer is destroyed first and cannot fire on a dead one.
        QTimer dribble;
        connect(&dribble, &QTimer::timeout, this, [&client] { client.send(" "); });
        dribble.start(100);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(await(client.closedWithin(4s)));
        // The bound leaves a wide margin over the 500 ms limit for a busy machine, yet stays far
        // below the idle limit of 5 s.
        QVERIFY(clock.elapsed() < 2000);
    }

    // Each address has its share of connections; past the whole, the quietest makes room.
    void connectionLimits()
    {
        startServer();
        // The whole limit is one above the share of an address, so one address can reach its share
        // without filling the server, and a single connection from another address fills it.
        _server->setLimits({.connections = 4, .perAddress = 3});
        const auto host = [](int i) {
            // Several loopback addresses let one machine appear as several clients; with a single
            // address the share would be hit before the whole.
            return QHostAddress(u"127.0.0.%1"_s.arg(i));
        };
        std::vector<std::unique_ptr<RawHttpClient>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<RawHttpClient>());
            // Each connection is awaited before the next is opened, which makes the first in the
            // list the one quiet longest.
            QVERIFY(await(held.back()->connect(port(), host(2))));
        }
        // A client can see its connection established before the server has accepted it, so the
        // count is polled instead of read once.
        QTRY_COMPARE_WITH_TIMEOUT(_server->connectionCount(), 3, 2000);
        RawHttpClient fourthFromTheSameHost;
        QVERIFY(await(fourthFromTheSameHost.connect(port(), host(2))));
        // Here the newcomer is the one turned away: going over an address's share does not push
        // out a connection already held.
        QVERIFY(await(fourthFromTheSameHost.closedWithin(2s)));

        RawHttpClient other;
        QVERIFY(await(other.connect(port(), host(3))));
        QTRY_COMPARE_WITH_TIMEOUT(_server->connectionCount(), 4, 2000);
        // Full: a newcomer is served, and the connection quiet longest (the first) is closed.
        QTest::qWait(50);
        RawHttpClient newcomer;
        QVERIFY(await(newcomer.connect(port(), host(4))));
        newcomer.send(request("GET", "/a"));
        const auto answer = await(newcomer.read(3s));
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QVERIFY(await(held.front()->closedWithin(2s)));
        // Only the quietest gives way; the next oldest connection must survive.
        QCOMPARE(held[1]->socket().state(), QAbstractSocket::ConnectedState);
    }

    void idleKeptAliveConnectionIsClosed()
    {
        // The header limit is left at 5 s, so a close within 3 s after the reply must come from
        // the idle limit.
        startServer({.header = 5s, .idle = 300ms, .write = 5s});
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(request("GET", "/a"));
        // The reply is read first, so that the wait that follows falls between two requests and
        // not inside one.
        QVERIFY(await(client.read()));
        QVERIFY(await(client.closedWithin(3s)));
        // The server must also forget the connection; otherwise closed ones would go on counting
        // towards the limits.
        QTRY_COMPARE_WITH_TIMEOUT(_server->connectionCount(), 0, 3000);
    }

    void bodyNotReadToItsEndClosesAfterAnswer()
    {
        _server = std::make_unique<HttpServer>([](HttpRequest &request) -> QCoro::Task<HttpResponse> {
            co_await request.body->next(); // takes one piece and stops
            request.body->cancel();
            co_return HttpResponse{413, "application/json", "{}"};
        });
        QVERIFY(_server->listen(0));
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        // Ten of the 100000 announced bytes are sent. The other 99990 could still arrive and be
        // mistaken for a new request, so the connection has to close after the answer.
        client.send("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nsome of it");
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 413);
        // The 413 must still reach the client complete, with the close announced, although the
        // body was given up.
        QVERIFY(response->closed);
        QVERIFY(await(client.closedWithin(5s)));
    }

    void idleClientsDoNotHoldUpOthers()
    {
        startServer();
        std::vector<std::unique_ptr<RawHttpClient>> idle;
        for (int i = 0; i < 200; ++i) {
            idle.push_back(std::make_unique<RawHttpClient>());
            QVERIFY(await(idle.back()->connect(port())));
            if (i % 2 == 0) {
                // Half of the clients stop inside a header and the other half send nothing, so
                // both kinds of waiting are covered, 100 of each.
                idle.back()->send("GET /half HTTP/1.1\r\n"); // a header that never ends
            }
        }
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(request("GET", "/api/v1/discover"));
        const auto response = await(client.read(5s));
        QVERIFY(response);
        QCOMPARE(response->status, 200);
    }

    // A body moved into a sink arrives whole and in order, however it was framed and sent; what is
    // left of a body framed by its length is read by the sink straight from the socket.
    void bodyMovedIntoASink_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("direct");
        // The odd 7 bytes keep the size from being a multiple of the pieces used, so the last move
        // and the last chunk are short ones.
        QByteArray big(3 * 1024 * 1024 + 7, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i) {
            // The value depends on the position. With one repeated byte, pieces put together in
            // the wrong order would still give the right digest.
            big[i] = static_cast<char>((i * 7919) >> 3);
        }
        const QByteArray lengthHead = "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: ";
        // All five bytes travel with the header and are already in the server's buffer, so nothing
        // is left for the sink to read from the socket.
        QTest::newRow("small, with its header") << lengthHead + "5\r\n\r\n"
                                                << QByteArray("hello") << QByteArray("hello") << false;
        QTest::newRow("large, framed by its length")
            << lengthHead + QByteArray::number(big.size()) + "\r\n\r\n"
            << big << big << true;
        QByteArray chunked;
        // Chunks of 300000 bytes are larger than the 100000 allowed per move, so one chunk has to
        // be spread over several moves. The body makes ten full chunks and a last one of 145735
        // bytes.
        for (qsizetype at = 0; at < big.size(); at += 300000) {
            const QByteArray part = big.mid(at, 300000);
            chunked += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        chunked += "0\r\n\r\n";
        // Size lines lie between the data here, so the sink cannot be let loose on the socket and
        // direct stays false.
        QTest::newRow("large, chunked")
            << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n") << big
            << chunked << false;
    }
    void bodyMovedIntoASink()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, wire);
        QFETCH(bool, direct);
        _server = std::make_unique<HttpServer>(sinking);
        QVERIFY(_server->listen(0));
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        // The header with a little of the body first, the rest a moment later.
        client.send(head + wire.left(10));
        // The pause lets the server begin with only ten bytes of body in hand. In the large row
        // framed by its length, those first bytes pass through take() and later ones through
        // takeFrom(), and the digest shows that the two join without a gap.
        QTest::qWait(50);
        client.send(wire.mid(10));
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        QCOMPARE(jtext(response->json()["sha256"]),
                 QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
        QVERIFY(response->json()["complete"].get<bool>());
        // Only whether the socket was read directly is fixed; how many bytes went that way depends
        // on timing.
        QCOMPARE(response->json()["direct"].get<qint64>() > 0, direct);
        QVERIFY(response->json()["largest"].get<qint64>() <= 100000);
        // The connection stays usable for the next request.
        client.send(request("GET", "/again"));
        // This succeeds only if the sink stopped exactly at the end of the body. One byte too many
        // or too few would spoil the next request line.
        const auto again = await(client.read());
        QVERIFY(again);
        QCOMPARE(again->status, 200);
    }

    void closeDropsOpenConnections()
    {
        startServer();
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(request("GET", "/a"));
        // Waiting for the reply makes sure that the server holds an open, kept-alive connection
        // when close() is called.
        QVERIFY(await(client.read()));
        _server->close();
        QVERIFY(await(client.closedWithin(5s)));
        QCOMPARE(_server->connectionCount(), 0);
    }

    void handlerFailureAnswers500()
    {
        _server = std::make_unique<HttpServer>([](HttpRequest &) -> QCoro::Task<HttpResponse> {
            throw std::runtime_error("boom");
            // Never reached, but the keyword makes the lambda a coroutine. The exception is then
            // carried by the task and surfaces where that is awaited, as with a real handler,
            // instead of being thrown by the call itself.
            co_return HttpResponse{};
        });
        QVERIFY(_server->listen(0));
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(request("GET", "/a"));
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 500);
        // The body is compared whole: the client gets a fixed error code, and the text of the
        // exception does not leak into it.
        QCOMPARE(response->body, QByteArray(R"({"success":false,"error":"internal_error"})"));
    }
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
