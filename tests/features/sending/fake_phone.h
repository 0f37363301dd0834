#pragma once

// A scripted phone on loopback: it reads each request on a connection of its own (header, then
// Content-Length bytes of body), keeps it, and writes whatever raw answer the test scripts before
// closing. It can also answer without end, to stand for a host that never stops sending.
// `ScriptedPhone` puts the phone's transfer routes on top.
#include "core/utils/json_file.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace testsupport {

using kestrelink::Json;
using kestrelink::toStd;
using namespace Qt::StringLiterals;

class FakePhone : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray headerText;                 // everything up to and including the empty line
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        bool complete = false; // the whole Content-Length arrived
        QByteArray header(const QByteArray &name) const { return headers.value(name); }
    };
    // The raw bytes written back for a request; empty closes without an answer.
    using Script = std::function<QByteArray(const Request &)>;
    // Called as body bytes arrive (the request so far).
    using BodyWatch = std::function<void(const Request &)>;

    FakePhone()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                ++connections;
                serve(socket);
            }
        });
    }

    quint16 port() const { return _server.serverPort(); }

    static QByteArray answer(int status, const QByteArray &body, const QByteArray &extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
               extraHeaders + "Content-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    Script script = [](const Request &) {
        return answer(404, R"({"success":false,"error":"not_found"})");
    };
    BodyWatch onBody;
    // Answers every request with bytes that never end, until the client goes.
    bool endless = false;
    // Requests as they arrived, the unfinished ones too (once their connection closed).
    QList<Request> requests;
    int connections = 0;

    QList<QByteArray> paths() const
    {
        QList<QByteArray> result;
        for (const Request &request : requests) {
            result.append(request.path);
        }
        return result;
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto request = std::make_shared<Request>();
        auto buffer = std::make_shared<QByteArray>();
        auto length = std::make_shared<qint64>(-1);
        auto done = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [=, this] {
            *buffer += socket->readAll();
            if (*done) {
                return;
            }
            if (*length < 0) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                request->headerText = buffer->first(end + 4);
                const QList<QByteArray> lines = buffer->first(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request->method = first.value(0);
                request->path = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0) {
                        request->headers.insert(lines[i].first(colon).trimmed().toLower(),
                                                lines[i].mid(colon + 1).trimmed());
                    }
                }
                *length = request->header("content-length").toLongLong();
                *buffer = buffer->mid(end + 4);
            }
            request->body += *buffer;
            buffer->clear();
            if (onBody && !request->body.isEmpty()) {
                // A copy: the watch may replace itself.
                const BodyWatch watch = onBody;
                watch(*request);
            }
            if (request->body.size() >= *length) {
                *done = true;
                request->complete = true;
                requests.append(*request);
                respond(socket, *request);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [=, this] {
            if (!*done) {
                *done = true;
                requests.append(*request);
            }
            socket->deleteLater();
        });
    }

    void respond(QTcpSocket *socket, const Request &request)
    {
        if (endless) {
            const QByteArray piece(64 * 1024, 'x');
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n");
            socket->write(piece);
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket, piece] {
                if (socket->bytesToWrite() < piece.size()) {
                    socket->write(piece);
                }
            });
            return;
        }
        socket->write(script(request));
        socket->disconnectFromHost();
    }

    QTcpServer _server;
};

// The phone's transfer API as scripted by a test: answers by route, with the offer, status and
// upload answers changeable per test, and every request kept.
class ScriptedPhone {
public:
    ScriptedPhone()
    {
        fake.script = [this](const FakePhone::Request &request) {
            return route(request);
        };
    }

    FakePhone fake;
    QByteArray discoverBody;
    // By file name: the answer to an offer of it; by default accepted at once.
    std::function<QByteArray(const Json &offer, const QString &transferId)> offer = [](const Json &,
                                                                                       const QString &id) {
        return FakePhone::answer(
            200, QByteArray::fromStdString(
                     Json{{"success", true}, {"transferId", toStd(id)}, {"accepted", true}}.dump()));
    };
    // The words the status route answers in turn; the last one repeats.
    QStringList statusWords{u"accepted"_s};
    QByteArray dataAnswer = FakePhone::answer(200, R"({"success":true})");
    // Gone from the network, as far as a client can tell: every connection closes unanswered.
    bool away = false;

    QList<QByteArray> pathsWith(const QByteArray &part) const
    {
        QList<QByteArray> found;
        for (const QByteArray &path : fake.paths()) {
            if (path.contains(part)) {
                found.append(path);
            }
        }
        return found;
    }
    QList<FakePhone::Request> dataRequests() const
    {
        QList<FakePhone::Request> found;
        for (const FakePhone::Request &request : fake.requests) {
            if (request.path.endsWith("/data")) {
                found.append(request);
            }
        }
        return found;
    }
    int discoverRequests() const { return static_cast<int>(pathsWith("/api/v1/discover").size()); }
    QList<Json> offers() const
    {
        QList<Json> found;
        for (const FakePhone::Request &request : fake.requests) {
            if (request.path == "/api/v1/transfer/offer") {
                found.append(Json::parse(request.body.begin(), request.body.end(), nullptr, false));
            }
        }
        return found;
    }

private:
    QByteArray route(const FakePhone::Request &request)
    {
        if (away) {
            return {};
        }
        if (request.path == "/api/v1/discover") {
            return FakePhone::answer(
                200,
                discoverBody.isEmpty()
                    ? QByteArray(
                          R"({"success":true,"id":"fake-phone","name":"Fake","platform":"android","role":"phone"})")
                    : discoverBody);
        }
        if (request.path == "/api/v1/transfer/offer") {
            const Json body = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
            return offer(body, u"t-%1"_s.arg(++_offers));
        }
        if (request.path.endsWith("/data")) {
            return dataAnswer;
        }
        if (request.method == "GET") {
            const QString word = statusWords.size() > 1 ? statusWords.takeFirst() : statusWords.first();
            return FakePhone::answer(
                200, QByteArray::fromStdString(Json{{"success", true}, {"status", toStd(word)}}.dump()));
        }
        return FakePhone::answer(200, R"({"success":true})");
    }

    int _offers = 0;
};

inline QByteArray offerAnswer(const QString &id, bool accepted, std::optional<qint64> receivedBytes = {})
{
    Json body{{"success", true}, {"transferId", toStd(id)}, {"accepted", accepted}};
    if (receivedBytes) {
        body["receivedBytes"] = *receivedBytes;
    }
    return FakePhone::answer(200, QByteArray::fromStdString(body.dump()));
}

} // namespace testsupport
