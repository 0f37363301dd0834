/*
 * Loads and saves the settings as one JSON file, asking the directory provider for the folder at
 * each call instead of once at construction.
 */
#include "app_settings_store.h"

#include <QDir>

namespace kestrelink {

FileAppSettingsStore::FileAppSettingsStore(SupportDirectoryProvider directory)
    : _directory(std::move(directory))
{
}

QString FileAppSettingsStore::filePath() const
{
    return QDir(_directory()).filePath(kFileName);
}

AppSettings FileAppSettingsStore::load() const
{
    const auto json = jsonfile::readObject(filePath());
    // No readable object and an object that fromJson rejects both end in the defaults.
    return (json ? AppSettings::fromJson(*json) : std::nullopt).value_or(AppSettings());
}

void FileAppSettingsStore::save(const AppSettings &settings) const
{
    jsonfile::write(filePath(), settings.toJson());
}

} // namespace kestrelink
