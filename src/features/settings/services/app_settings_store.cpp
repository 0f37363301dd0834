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

QCoro::Task<AppSettings> FileAppSettingsStore::load() const
{
    const auto json = jsonfile::readObject(filePath());
    co_return (json ? AppSettings::fromJson(*json) : std::nullopt).value_or(AppSettings());
}

QCoro::Task<> FileAppSettingsStore::save(AppSettings settings) const
{
    jsonfile::write(filePath(), settings.toJson());
    co_return;
}

} // namespace kestrelink
