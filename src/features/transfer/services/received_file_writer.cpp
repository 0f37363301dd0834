#include "received_file_writer.h"

#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QtConcurrent>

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
    if (_fd >= 0) {
        ::close(_fd);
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
    return std::unique_ptr<ReceivedFileWriter>(new ReceivedFileWriter(fd, path));
}

QCoro::Task<bool> ReceivedFileWriter::write(QByteArray chunk)
{
    if (_pending.isValid()) {
        const bool written = co_await _pending;
        _failed = _failed || !written;
        _pending = {};
    }
    if (_failed || _fd < 0) {
        co_return false;
    }
    const int fd = _fd;
    _pending = QtConcurrent::run(&_pool, [fd, chunk = std::move(chunk)] {
        const char *data = chunk.constData();
        qsizetype left = chunk.size();
        while (left > 0) {
            const auto written = ::write(fd, data, static_cast<size_t>(left));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            data += written;
            left -= written;
        }
        return true;
    });
    co_return true;
}

QCoro::Task<bool> ReceivedFileWriter::finish()
{
    if (_pending.isValid()) {
        const bool written = co_await _pending;
        _failed = _failed || !written;
        _pending = {};
    }
    if (_fd >= 0) {
        const int fd = std::exchange(_fd, -1);
        const bool closed = co_await QtConcurrent::run(&_pool, [fd] { return ::close(fd) == 0; });
        _failed = _failed || !closed;
    }
    co_return !_failed;
}

QCoro::Task<> ReceivedFileWriter::discard()
{
    co_await finish();
    QFile::remove(_path);
}

} // namespace kestrelink
