#pragma once

#include "core/platform/app_support_directory.h"
#include "features/phone/models/connected_device.h"

#include <QCoroTask>

namespace kestrelink {

// connected_phone.json: the paired phone, or no file when none is paired.
class FileConnectedDeviceStore {
public:
    static inline const QString kFileName = QStringLiteral("connected_phone.json");

    explicit FileConnectedDeviceStore(SupportDirectoryProvider directory = appSupportDirectory);

    // The stored phone when its id and name are set; none for a missing or damaged file.
    QCoro::Task<std::optional<ConnectedDevice>> load() const;
    // Throws IoError.
    QCoro::Task<> save(ConnectedDevice device) const;
    QCoro::Task<> clear() const;

private:
    QString filePath() const;

    SupportDirectoryProvider _directory;
};

} // namespace kestrelink
