#include "update_download_folder.h"

#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

#ifndef Q_OS_WIN
// The folder as it stands, not what a link there points to; its owner must be this user.
void checkOwnedFolder(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw IoError(u"%1 is not a folder"_s.arg(path));
    }
    if (status.st_uid != ::getuid()) {
        throw IoError(u"%1 belongs to another user"_s.arg(path));
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        qCInfo(lcUpdates) << "narrowing the download folder to this user";
        if (::chmod(QFile::encodeName(path).constData(), S_IRWXU) != 0) {
            throw IoError(u"Cannot make %1 private"_s.arg(path));
        }
    }
}
#endif

} // namespace

QString UpdateDownloadFolder::defaultPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty()) {
        throw IoError(u"This system has no cache folder"_s);
    }
    return QDir(cache).filePath(u"kestrelink-updates"_s);
}

void UpdateDownloadFolder::ensurePrivate() const
{
    const QFileInfo info(_path);
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(info.absolutePath()) || !QDir().mkdir(_path, kOwnerOnly)) {
            throw IoError(u"Cannot create folder %1"_s.arg(_path));
        }
    }
#ifndef Q_OS_WIN
    checkOwnedFolder(_path);
#endif
}

QString UpdateDownloadFolder::filePathFor(const UpdateAsset &asset) const
{
    const QString name = asset.localFileName();
    if (name.isEmpty()) {
        throw IoError(u"The installer has no file name"_s);
    }
    // Joined by hand: QDir::filePath takes a name that starts with ':' for a resource path and
    // answers the name alone, outside the folder.
    return QDir::cleanPath(_path) + u'/' + name;
}

} // namespace kestrelink
