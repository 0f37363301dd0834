#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace kestrelink {

// Where a request body can go without passing through the connection's buffers (a file writer): the
// connection hands over the body bytes it has read already, and lends the socket itself for the rest of
// a body framed by its length, so that the sink reads (or splices) it straight into its own storage.
class HttpBodySink {
public:
    struct Moved {
        qint64 bytes = 0;    // body bytes taken
        bool failed = false; // the sink could not keep what it took (a failed write)
    };

    virtual ~HttpBodySink() = default;

    // Takes body bytes that the connection has read already.
    virtual QCoro::Task<Moved> take(QByteArray bytes) = 0;
    // Reads at most `max` bytes straight from `socket` (a connected, non-blocking stream socket whose
    // next `max` bytes all belong to the body) and takes them. Takes only what is there: stops early
    // when the socket has nothing more for now or the peer has closed. The descriptor is lent for the
    // call only.
    virtual QCoro::Task<Moved> takeFrom(int socket, qint64 max) = 0;
};

} // namespace kestrelink
