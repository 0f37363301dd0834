#pragma once

#include "features/updates/models/update_asset.h"

#include <QString>

namespace kestrelink {

// The folder where installers wait between download and start. It belongs to this user alone (0700
// on Unix), so that nobody else can swap the installer between its check and its start.
class UpdateDownloadFolder {
public:
    explicit UpdateDownloadFolder(QString path) : _path(std::move(path)) {}

    // "kestrelink-updates" in this user's cache folder.
    static QString defaultPath();

    const QString &path() const { return _path; }

    // Creates the folder and its missing parents, the folder itself for this user only; an existing
    // folder open to others is narrowed to this user. Throws IoError when that cannot be done, or when
    // the folder is a link or belongs to another user.
    void ensurePrivate() const;

    // Where the asset's installer is saved: its `localFileName` directly in this folder. Throws
    // IoError when the asset gives no usable name.
    QString filePathFor(const UpdateAsset &asset) const;

private:
    QString _path;
};

} // namespace kestrelink
