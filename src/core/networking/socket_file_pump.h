#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <limits>
#include <memory>

namespace kestrelink {

// Moves bytes between a file and a TCP socket on a worker thread, without a copy in user memory where
// the system can: file to socket with sendfile(2), socket to file with splice(2) through a pipe of its
// own; each falls back to read and write where the system refuses (EINVAL, ENOSYS). The work goes in
// slices of bounded time, so that the caller on the event loop reports progress, looks at its stop
// conditions and time-outs between them, and the event loop never waits on the file or the socket.
//
// The socket is a Qt socket's descriptor, non-blocking. Each slice works on a duplicate of it, closed
// at the end of the slice: the Qt socket may be closed meanwhile (its number then reused) without
// harm. While a slice runs, Qt must neither write the socket (its write buffer must be empty before
// a send) nor, for a receive, read it.
class SocketFilePump {
public:
    struct Options {
        // Off: read and write only, as on a system that refuses sendfile and splice (for tests).
        bool zeroCopy = true;
        // How long one slice may take; well under the 80 ms of a progress report.
        std::chrono::milliseconds slice{50};
        // At most this many bytes in one slice.
        qint64 sliceBytes = std::numeric_limits<qint64>::max();
    };

    // What one slice did.
    struct Slice {
        qint64 bytes = 0;
        // The errno value with which the socket failed (the connection was lost); 0 when it did not.
        int socketError = 0;
        // The errno value with which the file failed (read, write, full disk); 0 when it did not.
        int fileError = 0;
        // Sending: the file ended before the bytes asked for. Receiving: the peer closed its side.
        bool ended = false;
    };

    // The bytes the pump moves through at once (its pipe, or its buffer).
    static constexpr qint64 kPassBytes = 1024 * 1024;
    // For a send that goes on to the end of the file, whatever its size.
    static constexpr qint64 kToTheEnd = std::numeric_limits<qint64>::max();

    // `file` is the caller's, and stays open; the pump works on a duplicate of its own.
    explicit SocketFilePump(int file) : SocketFilePump(file, Options()) {}
    SocketFilePump(int file, Options options);
    ~SocketFilePump();
    SocketFilePump(const SocketFilePump &) = delete;
    SocketFilePump &operator=(const SocketFilePump &) = delete;

    // Sends the file's bytes from `offset` to the socket, at most `max`; returns when they have gone,
    // the file ended, the socket failed, or the slice's time is up (the socket taking nothing, it
    // waits for room until then).
    QCoro::Task<Slice> send(qintptr socket, qint64 offset, qint64 max);
    // Receives from the socket into the file at the file's position until the peer closes its side,
    // the socket or the file fails, or the slice's time is up (waiting for bytes until then).
    QCoro::Task<Slice> receive(qintptr socket);

    struct State; // shared with the worker, which may outlive the pump by a slice

private:
    std::shared_ptr<State> _state;
};

} // namespace kestrelink
