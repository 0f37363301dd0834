#pragma once

#include "core/networking/default_ports.h"
#include "core/utils/json_file.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

// The settings of the Connection screen. The FTP password travels with the record but is never part
// of its JSON: the store keeps it in the system keychain.
class ConnectionSettings {
    Q_GADGET
    Q_PROPERTY(bool discoveryVisible READ discoveryVisible CONSTANT)
    Q_PROPERTY(int preferredPort READ preferredPort CONSTANT)
    Q_PROPERTY(bool requireConfirmation READ requireConfirmation CONSTANT)
    Q_PROPERTY(bool hideCompleteUnder5Mb READ hideCompleteUnder5Mb CONSTANT)
    Q_PROPERTY(bool ftpEnabled READ ftpEnabled CONSTANT)
    Q_PROPERTY(QString ftpUsername READ ftpUsername CONSTANT)
    Q_PROPERTY(int ftpPort READ ftpPort CONSTANT)

public:
    static constexpr int kDefaultPreferredPort = kDefaultApiPort;
    static constexpr int kDefaultFtpPort = 2121;
    static inline const QString kDefaultFtpUsername = QStringLiteral("kestrelink");

    ConnectionSettings() = default;
    ConnectionSettings(bool discoveryVisible, int preferredPort, bool requireConfirmation,
                       bool hideCompleteUnder5Mb, bool ftpEnabled, QString ftpUsername, QString ftpPassword,
                       int ftpPort);

    bool discoveryVisible() const { return _discoveryVisible; }
    int preferredPort() const { return _preferredPort; }
    bool requireConfirmation() const { return _requireConfirmation; }
    bool hideCompleteUnder5Mb() const { return _hideCompleteUnder5Mb; }
    bool ftpEnabled() const { return _ftpEnabled; }
    const QString &ftpUsername() const { return _ftpUsername; }
    const QString &ftpPassword() const { return _ftpPassword; }
    int ftpPort() const { return _ftpPort; }

    // The fields a copy may change; a field left out keeps its value.
    struct Changes {
        std::optional<bool> discoveryVisible = std::nullopt;
        std::optional<int> preferredPort = std::nullopt;
        std::optional<bool> requireConfirmation = std::nullopt;
        std::optional<bool> hideCompleteUnder5Mb = std::nullopt;
        std::optional<bool> ftpEnabled = std::nullopt;
        std::optional<QString> ftpUsername = std::nullopt;
        std::optional<QString> ftpPassword = std::nullopt;
        std::optional<int> ftpPort = std::nullopt;
    };

    ConnectionSettings with(const Changes &changes) const;

    // Seven keys in file order; the password is left out.
    Json toJson() const;
    // Applies the read rules; none when any key has the wrong JSON type. A clear "ftpPassword" left
    // by an older version is read as it stands.
    static std::optional<ConnectionSettings> fromJson(const Json &json);

    bool operator==(const ConnectionSettings &) const = default;

private:
    bool _discoveryVisible = true;
    int _preferredPort = kDefaultPreferredPort;
    bool _requireConfirmation = true;
    bool _hideCompleteUnder5Mb = false;
    bool _ftpEnabled = false;
    QString _ftpUsername = kDefaultFtpUsername;
    QString _ftpPassword;
    int _ftpPort = kDefaultFtpPort;
};

} // namespace kestrelink
