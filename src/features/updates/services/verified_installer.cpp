/*
 * Hashes an installer on a worker thread and ties the matching digest to a stamp of the file that
 * was read. The stamp is taken from the open file before and after hashing, and the digest counts
 * only if both agree. Later the stamp is compared with whatever the path names at that moment,
 * which needs no second hash.
 */
#include "verified_installer.h"

#include "core/utils/logging.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace kestrelink {

namespace {

// Read size while hashing: the installer is never held whole in memory.
constexpr qint64 kHashChunkBytes = 1024 * 1024;

using Stamp = VerifiedInstaller::Stamp;

#ifndef Q_OS_WIN
Stamp stampOf(const struct stat &status)
{
#ifdef Q_OS_MACOS
    const auto &modified = status.st_mtimespec;
#else
    const auto &modified = status.st_mtim;
#endif
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2,000,000,005.
    return {static_cast<qint64>(status.st_dev), static_cast<qint64>(status.st_ino),
            static_cast<qint64>(status.st_size),
            static_cast<qint64>(modified.tv_sec) * 1'000'000'000 + static_cast<qint64>(modified.tv_nsec)};
}
#endif

// The stamp of an open file.
std::optional<Stamp> stampOf(QFile &file)
{
#ifndef Q_OS_WIN
    struct stat status {};
    // Asks the open handle, so the answer is about the file being read even if the path has since
    // been given to another one.
    if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return stampOf(status);
#else
    const QFileInfo info(file.fileName());
    // Device and inode stay 0 in this branch, so equality rests on size and time; 1500 ms is
    // stored as 1,500,000,000 to keep the unit. stampAt must fill the fields the same way, or the
    // two would not compare equal.
    return Stamp{0, 0, file.size(), info.lastModified().toMSecsSinceEpoch() * 1'000'000};
#endif
}

// The stamp of what the path names now, without following a link.
std::optional<Stamp> stampAt(const QString &path)
{
#ifndef Q_OS_WIN
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return stampOf(status);
#else
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink()) {
        return std::nullopt;
    }
    return Stamp{0, 0, info.size(), info.lastModified().toMSecsSinceEpoch() * 1'000'000};
#endif
}

struct Digest {
    QString sha256;
    Stamp stamp;
};

// Runs on a worker thread: touches nothing but its own file.
std::optional<Digest> digestOf(const QString &path, qint64 expectedSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const auto before = stampOf(file);
    // An expected size of 0 or less means unknown and skips the comparison; a wrong length is
    // refused before any hashing.
    if (!before || (expectedSize > 0 && before->size != expectedSize)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kHashChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        // Only the bytes just read are hashed: the last chunk is usually shorter, and the rest of
        // the buffer is stale or uninitialized.
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
    // A stamp that can no longer be taken is empty and differs from `before` too, so that case
    // also yields no digest.
    if (stampOf(file) != before) {
        return std::nullopt;
    }
    return Digest{QString::fromLatin1(hash.result().toHex()), *before};
}

} // namespace

bool VerifiedInstaller::isUnchanged() const
{
    // An empty stamp (nothing there, a link, not a regular file) equals no stored stamp and gives
    // false.
    return stampAt(_path) == _stamp;
}

QCoro::Task<std::optional<VerifiedInstaller>> VerifiedInstaller::verify(QString path, QString sha256,
                                                                        qint64 expectedSize)
{
    // The worker gets its own copies of path and size, so it shares no data with this coroutine's
    // frame.
    QFuture<std::optional<Digest>> hashing =
        QtConcurrent::run([path, expectedSize] { return digestOf(path, expectedSize); });
    const std::optional<Digest> digest = co_await hashing;
    if (!digest) {
        co_return std::nullopt;
    }
    if (digest->sha256 != sha256) {
        qCDebug(lcUpdates) << "installer digest does not match the feed";
        co_return std::nullopt;
    }
    co_return VerifiedInstaller(path, digest->stamp);
}

} // namespace kestrelink
