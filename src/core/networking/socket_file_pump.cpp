#include "socket_file_pump.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#endif
#include <sys/socket.h>

namespace kestrelink {

namespace {

using Clock = std::chrono::steady_clock;

// The pumps' threads: a pool of their own, so that a slice never waits behind other work on Qt's
// global pool. A slice takes at most its time, so more pumps than threads only wait their turn.
QThreadPool &pumpPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool; // lives as long as the process
        created->setMaxThreadCount(16);
        created->setExpiryTimeout(10000);
        return created;
    }();
    return *pool;
}

// A peer gone raises SIGPIPE on the thread that writes to its socket (sendfile has no MSG_NOSIGNAL):
// the pumps' threads hold it blocked, and take back the one a failed write left pending.
void holdBrokenPipe()
{
    thread_local bool held = false;
    if (!held) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        held = true;
    }
}

void dropBrokenPipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now = {0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
}

// Waits until the socket is ready for `events` (or failed) or the deadline passes; false when the time
// is up first.
bool waitFor(int socket, short events, Clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready = {socket, events, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n != 0; // a failed poll counts as ready: the next call on the socket tells why
    }
}

// Errors of a sendfile(2) that are the connection's; the others are the file's.
bool isConnectionError(int error)
{
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ENETDOWN:
    case ENETRESET:
    case EBADF:
    case ENOTSOCK:
        return true;
    default:
        return false;
    }
}

int lend(qintptr socket)
{
    if (socket < 0) {
        return -1;
    }
    return ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0);
}

} // namespace

struct SocketFilePump::State {
    int file = -1;
    Options options;
    bool zeroCopy = true; // false once the system refused here (or the options said so)
    int pipeRead = -1;
    int pipeWrite = -1;
    std::unique_ptr<char[]> buffer;

    ~State()
    {
        for (const int fd : {file, pipeRead, pipeWrite}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    char *pass()
    {
        if (!buffer) {
            buffer = std::make_unique<char[]>(kPassBytes);
        }
        return buffer.get();
    }

    // Writes all of `length` bytes at `data` to the file; false (with the slice's fileError) when the
    // file system refuses, a short write counting as a full disk.
    bool writeAll(const char *data, qint64 length, Slice &slice) const
    {
        while (length > 0) {
            const auto written = ::write(file, data, static_cast<size_t>(length));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                slice.fileError = written < 0 ? errno : ENOSPC;
                return false;
            }
            data += written;
            length -= written;
        }
        return true;
    }

    Slice send(int socket, qint64 offset, qint64 max);
    Slice receive(int socket);
    // Moves the `length` bytes that the pipe holds into the file.
    bool drainPipe(qint64 length, Slice &slice);
    bool makePipe();
};

SocketFilePump::Slice SocketFilePump::State::send(int socket, qint64 offset, qint64 max)
{
    holdBrokenPipe();
    Slice slice;
    const auto deadline = Clock::now() + options.slice;
    const qint64 limit = std::min(max, options.sliceBytes);
    while (slice.bytes < limit && Clock::now() < deadline) {
        // One call at most moves what the system allows at once (just under 2 GiB).
        const qint64 want = std::min<qint64>(limit - slice.bytes, qint64(1) << 30);
        const qint64 at = offset + slice.bytes;
#ifdef Q_OS_LINUX
        if (zeroCopy) {
            off_t from = at;
            const auto sent = ::sendfile(socket, file, &from, static_cast<size_t>(want));
            if (sent > 0) {
                slice.bytes += sent;
                continue;
            }
            if (sent == 0) {
                slice.ended = true; // the file holds no byte at `at`
                break;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(socket, POLLOUT, deadline)) {
                    break;
                }
                continue;
            }
            if (errno == EINVAL || errno == ENOSYS) {
                zeroCopy = false; // not for this file or socket: read and write instead
                continue;
            }
            if (isConnectionError(errno)) {
                slice.socketError = errno;
                dropBrokenPipe();
            } else {
                slice.fileError = errno;
            }
            break;
        }
#endif
        const auto got = ::pread(file, pass(), static_cast<size_t>(std::min(want, kPassBytes)), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            slice.fileError = errno;
            break;
        }
        if (got == 0) {
            slice.ended = true;
            break;
        }
        qint64 written = 0;
        while (written < got) {
            const auto n = ::send(socket, pass() + written, static_cast<size_t>(got - written), MSG_NOSIGNAL);
            if (n > 0) {
                written += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!waitFor(socket, POLLOUT, deadline)) {
                    break; // the rest is read again by the next slice
                }
            } else {
                slice.socketError = n < 0 ? errno : EPIPE;
                break;
            }
        }
        slice.bytes += written;
        if (written < got) {
            break;
        }
    }
    return slice;
}

bool SocketFilePump::State::makePipe()
{
#ifdef Q_OS_LINUX
    if (pipeRead < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        pipeRead = ends[0];
        pipeWrite = ends[1];
        ::fcntl(pipeWrite, F_SETPIPE_SZ, static_cast<int>(kPassBytes)); // a smaller pipe does too
    }
    return true;
#else
    return false;
#endif
}

bool SocketFilePump::State::drainPipe(qint64 length, Slice &slice)
{
#ifdef Q_OS_LINUX
    for (qint64 left = length; left > 0;) {
        const auto out =
            zeroCopy ? ::splice(pipeRead, nullptr, file, nullptr, static_cast<size_t>(left), SPLICE_F_MOVE)
                     : -1;
        if (out > 0) {
            left -= out;
            continue;
        }
        if (out < 0 && zeroCopy && errno == EINTR) {
            continue;
        }
        if (out < 0 && zeroCopy && errno != EINVAL && errno != ENOSYS) {
            slice.fileError = errno;
            return false;
        }
        if (out == 0) {
            slice.fileError = ENOSPC;
            return false;
        }
        // A file that takes no splice (one opened to append, a file system without it) gets what the
        // pipe holds the plain way, and all that follows too.
        zeroCopy = false;
        const auto got = ::read(pipeRead, pass(), static_cast<size_t>(std::min(left, kPassBytes)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            slice.fileError = got < 0 ? errno : EIO;
            return false;
        }
        if (!writeAll(pass(), got, slice)) {
            return false;
        }
        left -= got;
    }
    return true;
#else
    Q_UNUSED(length);
    slice.fileError = ENOSYS;
    return false;
#endif
}

SocketFilePump::Slice SocketFilePump::State::receive(int socket)
{
    Slice slice;
    const auto deadline = Clock::now() + options.slice;
    while (slice.bytes < options.sliceBytes && Clock::now() < deadline) {
        const qint64 want = std::min(options.sliceBytes - slice.bytes, kPassBytes);
#ifdef Q_OS_LINUX
        if (zeroCopy && !makePipe()) {
            zeroCopy = false; // no pipe to be had (descriptors short): read and write instead
        }
        if (zeroCopy) {
            // Socket to pipe moves references to the received pages; pipe to file copies them once.
            const auto in = ::splice(socket, nullptr, pipeWrite, nullptr, static_cast<size_t>(want),
                                     SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (in > 0) {
                if (!drainPipe(in, slice)) {
                    break;
                }
                slice.bytes += in;
                continue;
            }
            if (in < 0 && errno == EINTR) {
                continue;
            }
            if (in < 0 && (errno == EINVAL || errno == ENOSYS)) {
                zeroCopy = false;
                continue;
            }
            if (in < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                slice.socketError = errno;
                break;
            }
            // Nothing moved: a plain read tells "nothing yet" from the peer's end, and gets past what
            // splice stops at (urgent data), so that a peer cannot keep the loop spinning.
        }
#endif
        const auto got = ::read(socket, pass(), static_cast<size_t>(want));
        if (got > 0) {
            if (!writeAll(pass(), got, slice)) {
                break;
            }
            slice.bytes += got;
            continue;
        }
        if (got == 0) {
            slice.ended = true;
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(socket, POLLIN, deadline)) {
                break;
            }
            continue;
        }
        slice.socketError = errno;
        break;
    }
    return slice;
}

SocketFilePump::SocketFilePump(int file, Options options) : _state(std::make_shared<State>())
{
    _state->file = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
    _state->options = options;
    _state->zeroCopy = options.zeroCopy;
}

SocketFilePump::~SocketFilePump() = default;

QCoro::Task<SocketFilePump::Slice> SocketFilePump::send(qintptr socket, qint64 offset, qint64 max)
{
    const int lent = lend(socket);
    if (lent < 0) {
        co_return Slice{.socketError = socket < 0 ? EBADF : errno};
    }
    if (_state->file < 0) {
        ::close(lent);
        co_return Slice{.fileError = EBADF};
    }
    // (Named: GCC 12 destroys a lambda with captures that own memory twice when it is a temporary of
    // the awaited expression.)
    QFuture<Slice> pending = QtConcurrent::run(&pumpPool(), [state = _state, lent, offset, max] {
        const Slice slice = state->send(lent, offset, max);
        ::close(lent);
        return slice;
    });
    co_return co_await pending;
}

QCoro::Task<SocketFilePump::Slice> SocketFilePump::receive(qintptr socket)
{
    const int lent = lend(socket);
    if (lent < 0) {
        co_return Slice{.socketError = socket < 0 ? EBADF : errno};
    }
    if (_state->file < 0) {
        ::close(lent);
        co_return Slice{.fileError = EBADF};
    }
    QFuture<Slice> pending = QtConcurrent::run(&pumpPool(), [state = _state, lent] {
        const Slice slice = state->receive(lent);
        ::close(lent);
        return slice;
    });
    co_return co_await pending;
}

} // namespace kestrelink
