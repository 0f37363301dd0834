#pragma once

#include "http_request.h"
#include "http_request_parser.h"
#include "http_response.h"
#include "socket_waiter.h"

#include <QAbstractSocket>
#include <QCoroTask>

#include <chrono>
#include <functional>

namespace kestrelink {

// How long a client may take; tests shorten them.
struct HttpTimeouts {
    std::chrono::milliseconds header{std::chrono::seconds(30)}; // from the first byte of a request
    std::chrono::milliseconds idle{std::chrono::seconds(60)};   // between requests, and within a body
    std::chrono::milliseconds write{std::chrono::seconds(30)};  // for the client to take an answer
};

// Serves the requests of one kept-alive connection in turn: parses each request, hands it to the
// handler with its body as a stream, writes the answer. Bad input is answered 400 and closed; a
// header must be complete within 30 seconds and an idle connection closes after 60.
// The socket is unbuffered (Qt keeps no copy of what arrives): the connection reads it into its own
// buffer, and what is left of a body framed by its length goes straight from the socket to a sink.
class HttpConnection : public HttpBodyStream {
public:
    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest &)>;

    // At most this much is read from the socket at once, and only when the handler asks for more, so
    // that a sender faster than the handler is held back by TCP rather than by our memory.
    static constexpr qint64 kReadChunk = 256 * 1024;
    // The first this many bytes of a body must arrive within the header time-out of the request's
    // start, like the header itself: a JSON body (8 KiB at most) cannot be dribbled in to hold a
    // connection for ever. Past it, only the idle rule applies (an upload may take hours).
    static constexpr qint64 kTimedBodyBytes = 64 * 1024;

    using Clock = std::chrono::steady_clock;

    HttpConnection(QAbstractSocket &socket, Handler handler, HttpTimeouts timeouts = {});

    // Runs until the connection closes.
    QCoro::Task<> run();
    // Ends the connection without losing the last answer: sends FIN, then reads and drops what the
    // client still sends (at most `kLinger`), so that closing on unread bytes does not reset the
    // connection before the client has read the answer.
    QCoro::Task<> close();

    static constexpr std::chrono::seconds kLinger{2};

    // What the coroutine that serves the socket waits on; its owner may resume it at once after
    // aborting the socket.
    SocketWaiter *waiter() { return &_waiter; }

    // HttpBodyStream
    QCoro::Task<std::optional<QByteArray>> next() override;
    QCoro::Task<bool> ready() override;
    QCoro::Task<HttpBodySink::Moved> moveTo(HttpBodySink &sink, qint64 max) override;
    bool isComplete() const override;
    // Also ends a wait for body bytes at once (a newer request may be taking over the work).
    void cancel() override;

    // When bytes last arrived or a handler last began or ended; the server makes room by closing the
    // connection that has been quiet longest.
    Clock::time_point lastActivity() const { return _lastActivity; }

    // The answer written for errors that happen outside any handler.
    static HttpResponse errorResponse(int status, const char *code);
    // The wire form of a response.
    static QByteArray serialize(const HttpResponse &response, bool keepAlive);

private:
    // Reads what the socket has (waiting until `deadline` for something to arrive) onto _input.
    QCoro::Task<bool> readMore(Clock::time_point deadline);
    // Reads at most `max` bytes into `into`: the count, 0 when nothing is there yet, -1 when the
    // connection is closed or broken. A peer that has closed its side still gets the answer: the
    // socket stays open for writing.
    qint64 readSocket(char *into, qint64 max);
    // Whether bytes wait on the socket: 1 yes, 0 not yet, -1 the peer closed or the socket failed.
    int peekSocket() const;
    // Until when the next body bytes must arrive.
    Clock::time_point bodyDeadline() const;
    // The rest of the body is framed by its length and nothing of it is buffered: it can be read
    // straight from the socket.
    bool bodyIsDirect() const;
    QCoro::Task<bool> write(const QByteArray &bytes);
    QCoro::Task<HttpResponse> callHandler(HttpRequest &request);

    QAbstractSocket &_socket;
    Handler _handler;
    HttpTimeouts _timeouts;
    SocketWaiter _waiter;
    QByteArray _input;
    std::unique_ptr<HttpRequestParser> _parser;
    bool _bodyCancelled = false;
    bool _peerClosed = false; // the client sent its FIN: nothing more will arrive
    Clock::time_point _requestDeadline;
    qint64 _bodyBytesTaken = 0;
    Clock::time_point _lastActivity = Clock::now();
};

} // namespace kestrelink
