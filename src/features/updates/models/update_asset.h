#pragma once

#include "core/utils/json_file.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

// One installer of the update feed: where to fetch it, what to call it, how long it is and its
// SHA-256 digest. The empty asset (every field empty, size 0) stands for an installer not listed.
class UpdateAsset {
    Q_GADGET
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(qint64 sizeBytes READ sizeBytes CONSTANT)
    Q_PROPERTY(QString sha256 READ sha256 CONSTANT)

public:
    UpdateAsset() = default;
    UpdateAsset(QString url, QString fileName, qint64 sizeBytes, QString sha256)
        : _url(std::move(url)), _fileName(std::move(fileName)), _sizeBytes(sizeBytes),
          _sha256(std::move(sha256))
    {
    }

    // Trimmed; empty when not given.
    const QString &url() const { return _url; }
    // The name to save the installer under as the feed gives it, trimmed; may be empty.
    const QString &fileName() const { return _fileName; }
    // 0 when not given.
    qint64 sizeBytes() const { return _sizeBytes; }
    // Lower case; empty when not given.
    const QString &sha256() const { return _sha256; }

    // A real download address: http(s) with a host, and not the "your-cdn" placeholder of a feed
    // whose address was never filled in.
    bool hasPublishedUrl() const;
    // 64 lower-case hexadecimal digits, and not a "replace me" placeholder.
    bool hasChecksum() const;

    // The name the installer is saved under: the file name given, else the last segment of the URL's
    // path; only its last path component, and never "." or "..". Empty when neither gives a name.
    QString localFileName() const;

    // The fields a copy may change; a field left out keeps its value.
    struct Changes {
        std::optional<QString> url = std::nullopt;
        std::optional<QString> fileName = std::nullopt;
        std::optional<qint64> sizeBytes = std::nullopt;
        std::optional<QString> sha256 = std::nullopt;
    };

    UpdateAsset with(const Changes &changes) const;

    // The asset entry as the feed holds it. Anything but an object is the empty asset; none when a
    // key holds a value of the wrong JSON type.
    static std::optional<UpdateAsset> fromJson(const Json &json);

    bool operator==(const UpdateAsset &) const = default;

private:
    QString _url;
    QString _fileName;
    qint64 _sizeBytes = 0;
    QString _sha256;
};

} // namespace kestrelink
