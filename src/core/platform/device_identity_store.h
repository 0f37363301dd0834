#pragma once

#include "app_support_directory.h"
#include "core/platform/desktop_identity.h"

#include <functional>

namespace kestrelink {

// device_identity.json: this computer's id, display name and platform, made once and kept.
class FileDeviceIdentityStore {
public:
    static inline const QString kFileName = QStringLiteral("device_identity.json");
    static inline const QString kFallbackName = QStringLiteral("Kestrelink Desktop");

    using HostNameSource = std::function<QString()>;

    explicit FileDeviceIdentityStore(SupportDirectoryProvider directory = appSupportDirectory,
                                     HostNameSource hostName = nullptr);

    // The stored identity; a missing or damaged file gives a new one (new id), written at once.
    DesktopIdentity loadOrCreate() const;
    // Stores the trimmed name, or the default display name when it is blank.
    DesktopIdentity updateDeviceName(const QString &name) const;

    // The host name, trimmed and without ".local"; "Kestrelink Desktop" when empty.
    QString defaultDisplayName() const;

private:
    QString filePath() const;
    DesktopIdentity write(const DesktopIdentity &identity) const;

    SupportDirectoryProvider _directory;
    HostNameSource _hostName;
};

} // namespace kestrelink
