/*
 * Drives one client socket through a loop of parse, handle and answer. run() feeds bytes from
 * _input to a parser made for each request, then gives the handler this object as the body stream.
 * The handler pulls the body with ready(), next() or moveTo(), which take bytes in stream order:
 * those the parser holds, then those in _input, then those still on the socket. The waits share
 * _waiter and are bounded by deadlines, and the state is tested again after each. The connection
 * is kept for another request only when the body was read to its end.
 */
#include "http_connection.h"

#include "core/utils/logging.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <QPointer>
#include <QScopeGuard>

#include <cerrno>
#include <sstream>

#include <sys/socket.h>
#include <unistd.h>

namespace kestrelink {

namespace http = boost::beast::http;

// The socket is held by reference and the waiter is built on it, so it must outlive this object
// and its coroutines.
HttpConnection::HttpConnection(QAbstractSocket &socket, Handler handler, HttpTimeouts timeouts)
    : _socket(socket), _handler(std::move(handler)), _timeouts(timeouts), _waiter(&socket)
{
}

// The code is put between the quotes without JSON escaping, so it must hold no quote or backslash:
// "bad_request" gives {"success":false,"error":"bad_request"}.
HttpResponse HttpConnection::errorResponse(int status, const char *code)
{
    return {status, "application/json; charset=utf-8",
            QByteArray(R"({"success":false,"error":")") + code + QByteArray(R"("})")};
}

QByteArray HttpConnection::serialize(const HttpResponse &response, bool keepAlive)
{
    http::response<http::string_body> message;
    message.version(11);
    message.result(static_cast<unsigned>(response.statusCode));
    // A status that Beast has no phrase for would otherwise put its placeholder text on the status
    // line.
    if (http::obsolete_reason(message.result()) == "<unknown-status>") {
        message.reason(response.statusCode == 499 ? "Client Closed Request" : "Unknown");
    }
    message.set(http::field::content_type,
                boost::beast::string_view(response.contentType.constData(), response.contentType.size()));
    message.body().assign(response.body.constData(), static_cast<std::size_t>(response.body.size()));
    message.keep_alive(keepAlive);
    // Comes after the body is set, since it derives Content-Length from it; on a kept-alive
    // connection the client finds the end of the answer by that length.
    message.prepare_payload();
    std::ostringstream out;
    out << message;
    return QByteArray::fromStdString(out.str());
}

qint64 HttpConnection::readSocket(char *into, qint64 max)
{
    if (_socket.state() != QAbstractSocket::ConnectedState) {
        return -1;
    }
    // The client's FIN is seen here rather than by the socket, which would close itself on it and
    // leave no way to answer a client that has only stopped sending (a body cut short is answered the
    // same whether or not it was framed by its length).
    if (_peerClosed || peekSocket() < 0) {
        _peerClosed = true;
        return -1;
    }
    // Unbuffered: this reads the descriptor straight into `into`, and lets the socket tell of the
    // next arrival again.
    const qint64 got = _socket.read(into, max);
    if (got > 0) {
        _lastActivity = Clock::now();
    }
    return got < 0 || _socket.state() != QAbstractSocket::ConnectedState ? -1 : got;
}

int HttpConnection::peekSocket() const
{
    // The peek leaves the byte in place for the real read and never blocks. A count of 0 is the
    // peer's FIN and falls through to -1, while an interrupted call counts as "not yet", so that
    // the caller simply tries again.
    char byte = 0;
    const auto got = ::recv(static_cast<int>(_socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) {
        return 1;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    return -1;
}

QCoro::Task<bool> HttpConnection::readMore(Clock::time_point deadline)
{
    while (true) {
        const qsizetype had = _input.size();
        // The buffer grows first so that the socket is read straight into its tail, then shrinks
        // to what came: with 100 bytes held and 500 read it ends at 600. Nothing read, or an
        // error, restores the old size.
        _input.resize(had + kReadChunk);
        const qint64 got = readSocket(_input.data() + had, kReadChunk);
        _input.resize(had + std::max<qint64>(got, 0));
        if (got != 0) {
            co_return got > 0;
        }
        // Checked only after a read found nothing, so bytes that are already there are taken even
        // when the deadline has passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            co_return false;
        }
        co_await _waiter.wait(left);
    }
}

QCoro::Task<bool> HttpConnection::write(const QByteArray &bytes)
{
    if (_socket.state() != QAbstractSocket::ConnectedState || _socket.write(bytes) != bytes.size()) {
        co_return false;
    }
    // One deadline covers the whole answer and is not renewed by progress, so a client that takes
    // it a few bytes at a time cannot stretch it.
    const auto deadline = Clock::now() + _timeouts.write;
    while (_socket.bytesToWrite() > 0 && _socket.state() == QAbstractSocket::ConnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            co_return false;
        }
        co_await _waiter.wait(left);
    }
    co_return _socket.bytesToWrite() == 0;
}

QCoro::Task<HttpResponse> HttpConnection::callHandler(HttpRequest &request)
{
    // A handler that throws a std::exception costs its request a 500 and not the connection: run()
    // goes on with the answer as with any other. The exception's text goes to the log, not to the
    // client.
    try {
        co_return co_await _handler(request);
    } catch (const std::exception &error) {
        qCDebug(lcHttp).noquote()
            << QStringLiteral("request handling failed: %1").arg(QString::fromUtf8(error.what()));
    }
    co_return errorResponse(500, "internal_error");
}

QCoro::Task<> HttpConnection::close()
{
    if (_socket.state() != QAbstractSocket::ConnectedState) {
        co_return;
    }
    // Flushing the answer and draining the client share this one deadline, so both together take
    // about kLinger at most.
    const auto deadline = Clock::now() + kLinger;
    while (_socket.bytesToWrite() > 0 && _socket.state() == QAbstractSocket::ConnectedState &&
           Clock::now() < deadline) {
        co_await _waiter.wait(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
    // The raw call closes only the sending side and leaves Qt's socket in its connected state,
    // which the loop below needs to go on reading.
    if (_socket.state() == QAbstractSocket::ConnectedState && _socket.socketDescriptor() >= 0) {
        ::shutdown(static_cast<int>(_socket.socketDescriptor()), SHUT_WR);
    }
    char drained[16 * 1024];
    while (_socket.state() == QAbstractSocket::ConnectedState && Clock::now() < deadline) {
        while (_socket.read(drained, sizeof drained) > 0) {
        }
        // The read may have found the client gone.
        if (_socket.state() != QAbstractSocket::ConnectedState) {
            break;
        }
        co_await _waiter.wait(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
}

void HttpConnection::cancel()
{
    // Set before the wake, because ready() tests it at the top of its loop when it resumes. It
    // also makes run() close after the answer.
    _bodyCancelled = true;
    _waiter.wakeSoon();
}

bool HttpConnection::isComplete() const
{
    // The parser can be done while body bytes still lie in it; until the handler has taken those,
    // the body does not count as received.
    return _parser && _parser->state() == HttpRequestParser::State::done && _parser->pendingBodySize() == 0;
}

HttpConnection::Clock::time_point HttpConnection::bodyDeadline() const
{
    // Computed anew for each wait. With the default time-outs, a body that has given 10 KiB 25
    // seconds after the request began gets 5 more seconds, not 60; once 64 KiB are taken, each
    // wait gets the full 60.
    auto deadline = Clock::now() + _timeouts.idle;
    if (_bodyBytesTaken < kTimedBodyBytes) {
        deadline = std::min(deadline, _requestDeadline);
    }
    return deadline;
}

bool HttpConnection::bodyIsDirect() const
{
    // Bytes held by the parser or in _input come before those on the socket, so reading directly
    // while either has some would put the body out of order. A chunked body has no known
    // remainder, hence 0 bytes left, and is never direct.
    return _parser && _parser->state() == HttpRequestParser::State::body && _parser->pendingBodySize() == 0 &&
           _input.isEmpty() && _parser->bodyBytesLeft() > 0;
}

QCoro::Task<bool> HttpConnection::ready()
{
    while (_parser && !_bodyCancelled) {
        if (_parser->pendingBodySize() > 0) {
            co_return true;
        }
        // Nothing is pending and the parser expects no more: the body has ended or failed, and
        // isComplete() tells which.
        if (_parser->state() != HttpRequestParser::State::body) {
            co_return false;
        }
        if (!_input.isEmpty()) {
            const qsizetype before = _input.size();
            _parser->feed(_input);
            // Goes round again only when the parser took something or left the body state;
            // otherwise the same bytes would be fed for ever without a wait.
            if (_input.size() < before || _parser->state() != HttpRequestParser::State::body) {
                continue;
            }
            // What is left is the start of a chunk header or trailer: it needs more bytes.
        }
        if (bodyIsDirect()) {
            // The bytes stay on the socket until they are moved.
            const int waiting = peekSocket();
            if (waiting != 0) {
                co_return waiting > 0;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(bodyDeadline() - Clock::now());
            if (left <= std::chrono::milliseconds::zero()) {
                co_return false;
            }
            char none = 0;
            _socket.read(&none, 0); // asks the socket to tell of the next arrival
            co_await _waiter.wait(left);
            continue;
        }
        const bool more = co_await readMore(bodyDeadline());
        if (!more) {
            co_return false;
        }
    }
    co_return false;
}

QCoro::Task<std::optional<QByteArray>> HttpConnection::next()
{
    while (true) {
        const bool more = co_await ready();
        if (!more) {
            co_return std::nullopt;
        }
        if (_parser->pendingBodySize() > 0) {
            QByteArray piece = _parser->takeBody();
            _bodyBytesTaken += piece.size();
            co_return piece;
        }
        // Capped by what is left of the body, so that the start of a following request stays on
        // the socket. With 300 KiB left, the first piece is at most 256 KiB.
        QByteArray piece(std::min(_parser->bodyBytesLeft(), kReadChunk), Qt::Uninitialized);
        const qint64 got = readSocket(piece.data(), piece.size());
        if (got < 0) {
            co_return std::nullopt;
        }
        // A read of 0 means that the bytes are not there after all; the loop then waits in ready()
        // again.
        if (got > 0) {
            piece.resize(got);
            _parser->bodyReadDirectly(got);
            _bodyBytesTaken += got;
            co_return piece;
        }
    }
}

QCoro::Task<HttpBodySink::Moved> HttpConnection::moveTo(HttpBodySink &sink, qint64 max)
{
    // Does not wait for body bytes to arrive: a result of 0 bytes without failure means that
    // nothing could be moved now, and ready() is the way to wait or to learn of the end.
    if (!_parser || _bodyCancelled || max <= 0) {
        co_return HttpBodySink::Moved{};
    }
    if (_parser->pendingBodySize() > 0) {
        QByteArray piece = _parser->takeBody(max);
        _bodyBytesTaken += piece.size();
        co_return co_await sink.take(std::move(piece));
    }
    if (!bodyIsDirect() || _socket.state() != QAbstractSocket::ConnectedState) {
        co_return HttpBodySink::Moved{};
    }
    // The sink gets a descriptor of its own: the socket may be closed here (the server stopping)
    // while the sink still reads, and the number must not be reused under it meanwhile.
    const int lent = ::dup(static_cast<int>(_socket.socketDescriptor()));
    if (lent < 0) {
        co_return HttpBodySink::Moved{};
    }
    const auto closeLent = qScopeGuard([lent] { ::close(lent); });
    const HttpBodySink::Moved moved = co_await sink.takeFrom(lent, std::min(max, _parser->bodyBytesLeft()));
    if (moved.bytes > 0 && _parser) {
        // These bytes never pass through feed(), so the parser must be told of them; otherwise the
        // body would never be done and the connection could not be kept. The activity time is set
        // here for the same reason, as readSocket() did not see them.
        _parser->bodyReadDirectly(moved.bytes);
        _bodyBytesTaken += moved.bytes;
        _lastActivity = Clock::now();
    }
    co_return moved;
}

QCoro::Task<> HttpConnection::run()
{
    bool first = true;
    while (_socket.state() == QAbstractSocket::ConnectedState) {
        // Between requests: wait for the next one to begin.
        // (Awaits stand as statements of their own throughout: with GCC 12 an awaited task inside a
        // condition can leak its frame.)
        if (!first && _input.isEmpty()) {
            const bool arrived = co_await readMore(Clock::now() + _timeouts.idle);
            if (!arrived) {
                break;
            }
        }
        first = false;
        // Each request needs a fresh parser, while _input is kept, since it may already hold the
        // start of this request.
        _parser = std::make_unique<HttpRequestParser>();
        _bodyCancelled = false;

        const auto headerDeadline = Clock::now() + _timeouts.header;
        _requestDeadline = headerDeadline;
        _bodyBytesTaken = 0;
        bool headerFailed = false;
        while (!_parser->isHeaderDone()) {
            if (_parser->feed(_input) == HttpRequestParser::State::failed) {
                headerFailed = true;
                break;
            }
            // Tested before reading more: a request without a body may be followed by nothing, and
            // waiting here would hold up its answer.
            if (_parser->isHeaderDone()) {
                break;
            }
            const bool more = co_await readMore(headerDeadline);
            if (!more) {
                headerFailed = true;
                break;
            }
        }
        if (headerFailed) {
            if (_socket.state() == QAbstractSocket::ConnectedState && !_peerClosed) {
                qCDebug(lcHttp) << "bad or slow request closed:" << _parser->error();
                co_await write(serialize(errorResponse(400, "bad_request"), false));
            }
            break;
        }

        HttpRequest request;
        request.method = _parser->method();
        request.target = _parser->target();
        // The target "/files?id=3" gives the path "/files"; the target itself keeps the query.
        const auto query = request.target.indexOf(u'?');
        request.path = query < 0 ? request.target : request.target.left(query);
        request.headers = _parser->headers();
        request.peerAddress = _socket.peerAddress().toString();
        request.body = this;

        const bool wantsKeepAlive = _parser->keepAlive();
        _lastActivity = Clock::now();
        const HttpResponse response = co_await callHandler(request);
        _lastActivity = Clock::now();
        if (_socket.state() != QAbstractSocket::ConnectedState) {
            break;
        }
        // A body the handler did not read to its end leaves the stream mid-request: close after
        // the answer rather than guess where the next request starts.
        const bool keepAlive = wantsKeepAlive && !_bodyCancelled && isComplete();
        const bool written = co_await write(serialize(response, keepAlive));
        if (!written || !keepAlive) {
            break;
        }
    }
    // With the parser gone, ready() and next() report the end, moveTo() moves nothing and
    // isComplete() is false.
    _parser.reset();
}

} // namespace kestrelink
