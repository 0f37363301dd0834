#pragma once

#include "core/platform/app_support_directory.h"
#include "features/phone/models/connected_device.h"

#include <optional>

namespace kestrelink {

// connected_phone.json: the paired phone, or no file when none is paired.
class FileConnectedDeviceStore {
public:
    static inline const QString kFileName = QStringLiteral("connected_phone.json");

    explicit FileConnectedDeviceStore(SupportDirectoryProvider directory = appSupportDirectory);

    // The stored phone when its id and name are set; none for a missing or damaged file.
    std::optional<ConnectedDevice> load() const;
    // Throws IoError.
    void save(const ConnectedDevice &device) const;
    void clear() const;

private:
    QString filePath() const;

    SupportDirectoryProvider _directory;
};

} // namespace kestrelink
