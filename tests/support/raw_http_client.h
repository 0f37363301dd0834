/*
 * Speaks HTTP/1.1 over a loopback socket at the level of bytes, so a test decides exactly what
 * goes on the wire. request() builds a request's text, send() queues it, and read() gathers
 * incoming bytes in a buffer until takeResponse() can cut a whole answer off its front. Bytes past
 * that answer stay buffered, so pipelined answers come back in order, one per call. connect() has
 * to succeed before anything is sent.
 */
#pragma once

#include "core/utils/json_file.h"

#include <QCoroAbstractSocket>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <optional>

namespace testsupport {

struct RawResponse {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closed = false; // the server closed the connection after this answer

    // The last argument turns exceptions off: a body that is not JSON gives a discarded value
    // instead of a throw.
    kestrelink::Json json() const
    {
        return kestrelink::Json::parse(body.begin(), body.end(), nullptr, false);
    }
    // A substring search over the whole head, ignoring case, so part of a header line matches too.
    bool hasHeader(const QByteArray &line) const { return head.toLower().contains(line.toLower()); }
};

// A client that writes exact bytes to the server and reads answers, all on the event loop.
class RawHttpClient {
public:
    // From `from` when given (another loopback address, to stand for another host).
    QCoro::Task<bool> connect(quint16 port, QHostAddress from = {})
    {
        // Binding must come before connecting; port 0 lets the system pick a free one.
        if (!from.isNull() && !_socket.bind(from, 0)) {
            co_return false;
        }
        co_return co_await qCoro(_socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                        QIODevice::ReadWrite,
                                                        std::chrono::milliseconds(5000));
    }

    void send(const QByteArray &bytes) { _socket.write(bytes); }

    // The next answer, or none when none came within the time.
    QCoro::Task<std::optional<RawResponse>> read(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            // The buffer is tried before any waiting, because an earlier read may already have
            // brought this answer.
            if (auto response = takeResponse()) {
                co_return response;
            }
            const auto left = limit - std::chrono::milliseconds(timer.elapsed());
            if (left <= std::chrono::milliseconds::zero()) {
                co_return std::nullopt;
            }
            if (_socket.state() != QAbstractSocket::ConnectedState && _socket.bytesAvailable() == 0) {
                co_return std::nullopt;
            }
            // The result of the wait is not needed: the next round looks at the buffer, the clock
            // and the socket again.
            co_await qCoro(_socket).waitForReadyRead(left);
            _buffer += _socket.readAll();
        }
    }

    // True when the server closed the connection within the time.
    QCoro::Task<bool> closedWithin(std::chrono::milliseconds limit)
    {
        if (_socket.state() == QAbstractSocket::ConnectedState) {
            co_await qCoro(_socket).waitForDisconnected(limit);
        }
        co_return _socket.state() != QAbstractSocket::ConnectedState;
    }

    QTcpSocket &socket() { return _socket; }

private:
    std::optional<RawResponse> takeResponse()
    {
        const auto end = _buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return std::nullopt;
        }
        RawResponse response;
        response.head = _buffer.left(end);
        const auto firstLine = response.head.left(response.head.indexOf("\r\n"));
        response.status = firstLine.split(' ').value(1).toInt();
        qsizetype length = 0;
        // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. Without a
        // Content-Length the body counts as empty.
        for (const auto &line : response.head.split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        // The 4 is the blank line's "\r\n\r\n": a head of 40 bytes and a length of 5 need 49 bytes
        // in the buffer.
        if (_buffer.size() < end + 4 + length) {
            return std::nullopt;
        }
        response.body = _buffer.mid(end + 4, length);
        _buffer.remove(0, end + 4 + length);
        response.closed = response.hasHeader("connection: close");
        return response;
    }

    QTcpSocket _socket;
    QByteArray _buffer;
};

// A JSON value as text: strings as they are, anything else in its JSON form.
inline QString jtext(const kestrelink::Json &value)
{
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// A null body sends no content headers, while an empty but non-null one sends "Content-Length: 0".
// Extra headers must bring their own "\r\n" at the end of each line.
inline QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                          const QByteArray &extraHeaders = {})
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders;
    if (!body.isNull()) {
        bytes +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return bytes + "\r\n" + body;
}

} // namespace testsupport
