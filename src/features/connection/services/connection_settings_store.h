#pragma once

#include "core/platform/app_support_directory.h"
#include "core/security/secret_store.h"
#include "features/connection/models/connection_settings.h"

#include <QCoroTask>

#include <optional>

namespace kestrelink {

// connection_settings.json, with the FTP password kept in the keychain rather than in the file.
class FileConnectionSettingsStore {
public:
    static inline const QString kFileName = QStringLiteral("connection_settings.json");
    static inline const QString kFtpPasswordKey = QStringLiteral("ftpPassword");

    // `secrets` must outlive the store.
    explicit FileConnectionSettingsStore(SecretStore &secrets,
                                         SupportDirectoryProvider directory = appSupportDirectory);

    // The stored settings; the defaults for a missing or damaged file. Never fails.
    QCoro::Task<ConnectionSettings> load() const;
    // Writes the file (without the password) and the password to the keychain. Throws IoError.
    QCoro::Task<> save(ConnectionSettings settings) const;

private:
    QString filePath() const;

    SecretStore &_secrets;
    // The password the keychain holds as far as this store knows (empty: none), so that a save that
    // does not change it does not ask the keychain again; unknown until the first load or save.
    mutable std::optional<QString> _storedPassword;
    SupportDirectoryProvider _directory;
};

} // namespace kestrelink
