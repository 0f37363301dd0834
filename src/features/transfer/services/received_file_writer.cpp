#include "received_file_writer.h"

#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// Tries the names in turn; a name an entry already holds is skipped.
constexpr int kMaxCandidates = 10000;

struct NameParts {
    QString base;
    QString extension;
};

NameParts split(const QString &fileName)
{
    const auto dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) {
        return {fileName, QString()};
    }
    return {fileName.left(dot), fileName.mid(dot)};
}

// Shortens the base, whole characters at a time, until base + extension fit in the byte limit.
QString fitToBytes(const QString &base, const QString &extension, qsizetype limit)
{
    QString extensionPart = extension;
    if (extensionPart.toUtf8().size() > limit / 2) {
        extensionPart.clear(); // an absurd "extension" is not worth keeping
    }
    QString basePart = base;
    while (!basePart.isEmpty() && (basePart + extensionPart).toUtf8().size() > limit) {
        basePart.chop(basePart.size() >= 2 && basePart.at(basePart.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    if (basePart.isEmpty()) {
        basePart = u"file"_s;
    }
    return basePart + extensionPart;
}

int openNew(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644);
}

} // namespace

ReceivedFileWriter::ReceivedFileWriter(int fd, QString path) : _fd(fd), _path(std::move(path))
{
    _pool.setMaxThreadCount(1);
    _pool.setExpiryTimeout(-1);
}

ReceivedFileWriter::~ReceivedFileWriter()
{
    _pool.waitForDone();
    for (const int fd : {_fd, _pipeRead, _pipeWrite}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

QString ReceivedFileWriter::replaceUnsafeCharacters(QString fileName)
{
    for (QChar &c : fileName) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        const bool bidi = u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
                          (u >= 0x2066 && u <= 0x2069);
        if (control || bidi) {
            c = u'_';
        }
    }
    return fileName;
}

QString ReceivedFileWriter::fitName(const QString &fileName)
{
    const QString name = replaceUnsafeCharacters(fileName);
    const NameParts parts = split(name);
    return fitToBytes(parts.base, parts.extension, kMaxNameBytes);
}

QString ReceivedFileWriter::numberedName(const QString &fileName, int n)
{
    const NameParts parts = split(fileName);
    const QString counter = u" (%1)"_s.arg(n);
    // The counter must fit too: the base is shortened to make room for it.
    return fitToBytes(parts.base, counter + parts.extension, kMaxNameBytes);
}

std::unique_ptr<ReceivedFileWriter> ReceivedFileWriter::createUnique(const QString &folder,
                                                                     const QString &fileName)
{
    const QString name = fitName(fileName);
    const QDir dir(folder);
    for (int n = 0; n < kMaxCandidates; ++n) {
        const QString candidate = dir.filePath(n == 0 ? name : numberedName(name, n));
        const int fd = openNew(candidate);
        if (fd >= 0) {
            return std::unique_ptr<ReceivedFileWriter>(
                new ReceivedFileWriter(fd, QDir::toNativeSeparators(candidate)));
        }
        if (errno != EEXIST) {
            throw IoError(
                u"Cannot create %1: %2"_s.arg(candidate, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    throw IoError(u"No free name for %1 in %2"_s.arg(name, folder));
}

std::unique_ptr<ReceivedFileWriter> ReceivedFileWriter::resume(const QString &path, qint64 offset)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < offset ||
        (info.st_size > offset && ::ftruncate(fd, offset) != 0) || ::lseek(fd, offset, SEEK_SET) != offset) {
        ::close(fd);
        return nullptr;
    }
    auto writer = std::unique_ptr<ReceivedFileWriter>(new ReceivedFileWriter(fd, path));
    writer->_position = offset;
    writer->_writtenBackTo = offset;
    return writer;
}

QCoro::Task<> ReceivedFileWriter::settle()
{
    if (_pending.isValid()) {
        const bool written = co_await _pending;
        _failed = _failed || !written;
        _pending = {};
    }
}

bool ReceivedFileWriter::fail(int error)
{
    if (_error == 0) {
        _error = error != 0 ? error : EIO;
    }
    return false;
}

QCoro::Task<bool> ReceivedFileWriter::write(QByteArray chunk)
{
    co_await settle();
    if (_failed || _fd < 0) {
        co_return false;
    }
    _pending = QtConcurrent::run(
        &_pool, [this, chunk = std::move(chunk)] { return writeAll(chunk.constData(), chunk.size()); });
    co_return true;
}

bool ReceivedFileWriter::writeAll(const char *data, qint64 length)
{
    while (length > 0) {
        const auto written = ::write(_fd, data, static_cast<size_t>(length));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        data += written;
        length -= written;
        wroteBytes(written);
    }
    return true;
}

void ReceivedFileWriter::wroteBytes(qint64 bytes)
{
    _position += bytes;
#ifdef Q_OS_LINUX
    // Each full window is sent on its way to the disk as soon as it is written, and the one before it
    // is waited for: what the file holds beyond the disk stays within two windows, so the flush at
    // the end is short (the phone waits for it) and a slow disk holds back the socket rather than
    // filling the page cache. Failures show in that flush.
    while (_position - _writtenBackTo >= kWriteBehindBytes) {
        ::sync_file_range(_fd, _writtenBackTo, kWriteBehindBytes, SYNC_FILE_RANGE_WRITE);
        if (_writtenBackTo - kWriteBehindBytes >= 0) {
            ::sync_file_range(_fd, _writtenBackTo - kWriteBehindBytes, kWriteBehindBytes,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER);
        }
        _writtenBackTo += kWriteBehindBytes;
    }
#endif
}

QCoro::Task<HttpBodySink::Moved> ReceivedFileWriter::take(QByteArray bytes)
{
    const qint64 length = bytes.size();
    const bool queued = co_await write(std::move(bytes));
    co_return Moved{length, !queued};
}

QCoro::Task<HttpBodySink::Moved> ReceivedFileWriter::takeFrom(int socket, qint64 max)
{
    // After what was queued before, in order.
    co_await settle();
    if (_failed || _fd < 0) {
        co_return Moved{0, true};
    }
    const Moved moved =
        co_await QtConcurrent::run(&_pool, [this, socket, max] { return moveFromSocket(socket, max); });
    _failed = _failed || moved.failed;
    co_return moved;
}

HttpBodySink::Moved ReceivedFileWriter::moveFromSocket(int socket, qint64 max)
{
    Moved moved;
#ifdef Q_OS_LINUX
    if (_splice && _pipeRead < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            _pipeRead = ends[0];
            _pipeWrite = ends[1];
            ::fcntl(_pipeWrite, F_SETPIPE_SZ, static_cast<int>(kPassBytes)); // a smaller pipe does too
        } else {
            _splice = false;
        }
    }
    while (_splice && moved.bytes < max) {
        // Socket to pipe moves references to the received pages; pipe to file copies them once.
        const auto in = ::splice(socket, nullptr, _pipeWrite, nullptr,
                                 static_cast<size_t>(std::min(max - moved.bytes, kPassBytes)),
                                 SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (in < 0 && errno == EINTR) {
            continue;
        }
        if (in < 0 && (errno == EINVAL || errno == ENOSYS)) {
            _splice = false; // not for this socket: read and write instead
            break;
        }
        if (in <= 0) {
            if (moved.bytes > 0) {
                return moved; // the rest when the socket has more
            }
            // Nothing moved: a plain read tells "nothing yet" from a closed or failed socket, and gets
            // past what splice stops at (urgent data), so that a peer cannot keep the loop spinning.
            break;
        }
        for (qint64 left = in; left > 0;) {
            const auto out =
                ::splice(_pipeRead, nullptr, _fd, nullptr, static_cast<size_t>(left), SPLICE_F_MOVE);
            if (out < 0 && errno == EINTR) {
                continue;
            }
            if (out <= 0) {
                // A file system that takes no splice gets what the pipe holds the plain way.
                if (out < 0 && (errno == EINVAL || errno == ENOSYS) && left == in) {
                    _splice = false;
                    if (!_buffer) {
                        _buffer = std::make_unique<char[]>(kPassBytes);
                    }
                    while (left > 0) {
                        const auto got =
                            ::read(_pipeRead, _buffer.get(), static_cast<size_t>(std::min(left, kPassBytes)));
                        if (got < 0 && errno == EINTR) {
                            continue;
                        }
                        if (got <= 0) {
                            moved.failed = !fail(got < 0 ? errno : EIO);
                            return moved;
                        }
                        if (!writeAll(_buffer.get(), got)) {
                            moved.failed = true;
                            return moved;
                        }
                        left -= got;
                    }
                    break;
                }
                moved.failed = !fail(out < 0 ? errno : EIO);
                return moved;
            }
            left -= out;
            wroteBytes(out);
        }
        moved.bytes += in;
    }
#endif
    return copyFromSocket(socket, max, moved);
}

HttpBodySink::Moved ReceivedFileWriter::copyFromSocket(int socket, qint64 max, Moved moved)
{
    if (!_buffer) {
        _buffer = std::make_unique<char[]>(kPassBytes);
    }
    while (moved.bytes < max) {
        const auto got =
            ::read(socket, _buffer.get(), static_cast<size_t>(std::min(max - moved.bytes, kPassBytes)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // nothing more for now, the peer closed, or the socket failed
        }
        if (!writeAll(_buffer.get(), got)) {
            moved.failed = true;
            break;
        }
        moved.bytes += got;
    }
    return moved;
}

QCoro::Task<bool> ReceivedFileWriter::finish()
{
    co_await settle();
    if (_fd >= 0) {
        const int fd = std::exchange(_fd, -1);
        const bool closed =
            co_await QtConcurrent::run(&_pool, [this, fd] { return ::close(fd) == 0 || fail(errno); });
        _failed = _failed || !closed;
    }
    co_return !_failed;
}

int ReceivedFileWriter::Flush::syncData(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int ReceivedFileWriter::Flush::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            // A file system that cannot sync a folder (EINVAL) keeps its entries by other means.
            error = errno == EINVAL ? 0 : errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

QCoro::Task<bool> ReceivedFileWriter::commit(Flush flush)
{
    co_await settle();
    if (_fd < 0 || _failed) {
        const bool finished = co_await finish();
        co_return finished;
    }
    const int fd = std::exchange(_fd, -1);
    const QString folder = QFileInfo(_path).absolutePath();
    // The data first, then the entry that names the file: a folder flushed before the data could name
    // a file that holds nothing after a power cut.
    // (The future is named: GCC 12 destroys a lambda with captures that own memory twice when it is a
    // temporary of the awaited expression.)
    QFuture<bool> flushed = QtConcurrent::run(&_pool, [this, fd, folder, flush = std::move(flush)] {
        const int data = flush.data(fd);
        const bool closed = ::close(fd) == 0 || fail(errno);
        if (data != 0) {
            return fail(data);
        }
        if (!closed) {
            return false;
        }
        const int entry = flush.folder(folder);
        return entry == 0 || fail(entry);
    });
    const bool kept = co_await flushed;
    _failed = _failed || !kept;
    co_return !_failed;
}

QCoro::Task<> ReceivedFileWriter::discard()
{
    co_await finish();
    QFile::remove(_path);
}

} // namespace kestrelink
