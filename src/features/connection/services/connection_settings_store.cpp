#include "connection_settings_store.h"

#include <QDir>

namespace kestrelink {

FileConnectionSettingsStore::FileConnectionSettingsStore(SecretStore &secrets,
                                                         SupportDirectoryProvider directory)
    : _secrets(secrets), _directory(std::move(directory))
{
}

QString FileConnectionSettingsStore::filePath() const
{
    return QDir(_directory()).filePath(kFileName);
}

QCoro::Task<ConnectionSettings> FileConnectionSettingsStore::load() const
{
    const auto json = jsonfile::readObject(filePath());
    if (!json) {
        // Never saved: nothing of ours is in the keychain either.
        _storedPassword = QString();
        co_return ConnectionSettings();
    }
    const auto settings = ConnectionSettings::fromJson(*json);
    if (!settings) {
        co_return ConnectionSettings();
    }
    // The keychain's copy wins; a clear password from an older file is used until the next save
    // moves it there.
    const auto protectedPassword = co_await _secrets.read(kFtpPasswordKey);
    if (!_secrets.keychainUnavailable()) {
        _storedPassword = protectedPassword.value_or(QString());
    }
    co_return protectedPassword ? settings->with({.ftpPassword = *protectedPassword}) : *settings;
}

QCoro::Task<> FileConnectionSettingsStore::save(ConnectionSettings settings) const
{
    const QString path = filePath();
    if (_storedPassword != settings.ftpPassword()) {
        co_await _secrets.write(kFtpPasswordKey, settings.ftpPassword());
        _storedPassword = settings.ftpPassword();
    }
    jsonfile::write(path, settings.toJson());
}

} // namespace kestrelink
