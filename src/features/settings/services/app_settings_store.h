#pragma once

#include "core/platform/app_support_directory.h"
#include "features/settings/models/app_settings.h"

namespace kestrelink {

// app_settings.json in the support folder.
class FileAppSettingsStore {
public:
    static inline const QString kFileName = QStringLiteral("app_settings.json");

    explicit FileAppSettingsStore(SupportDirectoryProvider directory = appSupportDirectory);

    // The stored settings, or the defaults for a missing or damaged file. A support folder that cannot
    // be found throws IoError.
    AppSettings load() const;
    // Throws IoError.
    void save(const AppSettings &settings) const;

private:
    QString filePath() const;

    SupportDirectoryProvider _directory;
};

} // namespace kestrelink
