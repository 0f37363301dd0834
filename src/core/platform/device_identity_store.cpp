/*
 * Loads the identity file, and creates or corrects it when needed, so callers get an identity that
 * has just been read or written. Nothing is cached between calls; the path is resolved through the
 * directory provider for each read and write. Changes go through write(), which returns its
 * argument so that a caller can store and return in one step.
 */
#include "device_identity_store.h"

#include "core/security/secure_random.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QSysInfo>

namespace kestrelink {

using namespace Qt::StringLiterals;

FileDeviceIdentityStore::FileDeviceIdentityStore(SupportDirectoryProvider directory, HostNameSource hostName)
    : _directory(std::move(directory)),
      _hostName(hostName ? std::move(hostName) : HostNameSource([] { return QSysInfo::machineHostName(); }))
{
}

QString FileDeviceIdentityStore::filePath() const
{
    return QDir(_directory()).filePath(kFileName);
}

QString FileDeviceIdentityStore::defaultDisplayName() const
{
    const QString host = _hostName().trimmed();
    if (host.isEmpty()) {
        return kFallbackName;
    }
    return QString(host).remove(u".local"_s, Qt::CaseSensitive);
}

DesktopIdentity FileDeviceIdentityStore::write(const DesktopIdentity &identity) const
{
    jsonfile::write(filePath(), identity.toJson());
    return identity;
}

DesktopIdentity FileDeviceIdentityStore::loadOrCreate() const
{
    const QString path = filePath();
    if (const auto json = jsonfile::readObject(path)) {
        if (const std::optional<DesktopIdentity> identity = DesktopIdentity::fromJson(*json)) {
            if (identity->platform() == DesktopIdentity::kPlatform) {
                return *identity;
            }
            // A stored identity with another platform string keeps its id and name; only the
            // platform is replaced and the file rewritten.
            return write(identity->with({.platform = DesktopIdentity::kPlatform}));
        }
    }
    const DesktopIdentity created(generateUuidV4(), defaultDisplayName());
    qCDebug(lcPlatform) << "created device identity" << created.deviceId();
    return write(created);
}

DesktopIdentity FileDeviceIdentityStore::updateDeviceName(const QString &name) const
{
    // Loading first keeps the id; with no usable file this writes twice, first the new identity
    // and then the renamed one.
    const DesktopIdentity current = loadOrCreate();
    const QString trimmed = name.trimmed();
    return write(current.with({.deviceName = trimmed.isEmpty() ? defaultDisplayName() : trimmed}));
}

} // namespace kestrelink
