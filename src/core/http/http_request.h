#pragma once

#include "http_body_sink.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <limits>
#include <optional>

namespace kestrelink {

// The body of a request as a stream that the handler pulls. Chunks arrive as the socket delivers
// them; reading stops while the handler does not ask, which holds back a fast sender.
class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;
    // The next piece of the body; none at its end, or when the connection broke or timed out
    // (then `isComplete()` is false).
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Waits until some of the body can be taken; false at its end (or when the connection broke or
    // timed out). Nothing is taken: a caller can look at its own state before it takes the next piece.
    virtual QCoro::Task<bool> ready() = 0;
    // Moves what of the body can be taken now, at most `max` bytes, into `sink`: straight from the
    // socket where the body is framed by its length, so that no copy of it is made on the way.
    virtual QCoro::Task<HttpBodySink::Moved> moveTo(HttpBodySink &sink, qint64 max) = 0;
    // The whole body was received.
    virtual bool isComplete() const = 0;
    // Stop reading: the rest of the body is not wanted, and the connection closes after the answer.
    virtual void cancel() = 0;

    // The rest of the body in one piece; none, with reading stopped, once it grows past `limit`.
    QCoro::Task<std::optional<QByteArray>> readAll(qsizetype limit = std::numeric_limits<qsizetype>::max());
};

// One parsed request: method, target, header fields, the peer's address and the body stream.
struct HttpRequest {
    QString method;
    QString target;
    QString path;                          // the target without its query
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QString peerAddress;
    HttpBodyStream *body = nullptr;

    QByteArray header(const QByteArray &lowerCaseName) const { return headers.value(lowerCaseName); }
};

} // namespace kestrelink
