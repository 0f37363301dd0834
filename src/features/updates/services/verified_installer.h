#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrelink {

// An installer whose SHA-256 digest matched the feed, together with the identity of the very file
// that was hashed (device, inode, size, modification time), so that the file started later can be
// told apart from one put in its place.
class VerifiedInstaller {
public:
    // What identifies the file on disk.
    struct Stamp {
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
    };

    const QString &path() const { return _path; }
    qint64 size() const { return _stamp.size; }

    // True while the path still names the file that was hashed, unchanged, and not through a link.
    bool isUnchanged() const;

    // Streams the file through SHA-256 off the event loop. The verified installer when the digest,
    // as 64 lower-case hexadecimal digits, equals `sha256`, and the length equals `expectedSize` when
    // that is above 0; none otherwise, also when the file is missing, unreadable or changed while it
    // was read.
    static QCoro::Task<std::optional<VerifiedInstaller>> verify(QString path, QString sha256,
                                                                qint64 expectedSize = 0);

private:
    VerifiedInstaller(QString path, Stamp stamp) : _path(std::move(path)), _stamp(stamp) {}

    QString _path;
    Stamp _stamp;
};

} // namespace kestrelink
