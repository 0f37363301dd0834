#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>

namespace kestrelink {

// An incremental HTTP/1.1 request parser over Boost.Beast's: it is fed the bytes read from a socket
// and collects the request line, the header fields (names lower-cased) and the body bytes, from
// Content-Length and chunked bodies alike. Nothing is buffered but the body bytes not yet taken.
class HttpRequestParser {
public:
    enum class State { header, body, done, failed };

    // Header blocks larger than this are refused.
    static constexpr std::uint32_t kMaxHeaderBytes = 16 * 1024;

    HttpRequestParser();
    ~HttpRequestParser();
    HttpRequestParser(const HttpRequestParser &) = delete;
    HttpRequestParser &operator=(const HttpRequestParser &) = delete;

    // Consumes what it can of `input` (removing it from the front) and answers the state after it.
    // A header that is not complete yet consumes nothing. Body bytes are added to the pending body.
    State feed(QByteArray &input);
    // The peer closed the connection: ends a body that runs to the end of the stream, if any.
    State finish();

    State state() const { return _state; }
    bool isHeaderDone() const { return _state == State::body || _state == State::done; }
    const QString &method() const { return _method; }
    const QString &target() const { return _target; }
    // Field values by lower-cased name; repeated fields are joined with ", ".
    const QHash<QByteArray, QByteArray> &headers() const { return _headers; }
    bool keepAlive() const;
    // The reason a request was refused, for diagnostics.
    const QString &error() const { return _error; }
    bool headerTooLarge() const { return _headerTooLarge; }

    // Body bytes parsed but not taken yet (at most `max` of them; the rest stay).
    QByteArray takeBody(qsizetype max = std::numeric_limits<qsizetype>::max());
    qsizetype pendingBodySize() const { return _body.size(); }

    // For a body framed by Content-Length: how much of it has been neither parsed nor read straight
    // from the connection; 0 for any other body, or before the header is complete.
    qint64 bodyBytesLeft() const;
    // `n` bytes of a Content-Length body were read straight from the connection, past the parser
    // (which is fed nothing more of this request); the request is done when none are left.
    void bodyReadDirectly(qint64 n);

private:
    class Impl;
    friend class Impl;

    std::unique_ptr<Impl> _impl;
    State _state = State::header;
    QString _method;
    QString _target;
    QHash<QByteArray, QByteArray> _headers;
    QByteArray _body;
    QString _error;
    bool _headerTooLarge = false;
    qint64 _readDirectly = 0;
};

} // namespace kestrelink
