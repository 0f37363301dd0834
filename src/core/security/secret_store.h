#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace kestrelink {

// Secrets in the system keychain (Secret Service on Linux) under the service "Kestrelink". When no
// keychain answers, secrets live in this object's memory for the rest of the run and are never
// written anywhere in the clear; the keychain is then not asked again in this run, so that a save
// does not wait on a keychain that is known to be missing.
class SecretStore : public QObject {
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("Kestrelink");
    // A locked keyring may ask the user to unlock it; give them time, but never wait forever.
    static constexpr std::chrono::seconds kKeychainTimeout{60};

    explicit SecretStore(QString service = kService, QObject *parent = nullptr);

    // The stored secret, or none when nothing is stored under the key.
    QCoro::Task<std::optional<QString>> read(QString key);
    // Stores the secret; an empty one removes the entry.
    QCoro::Task<> write(QString key, QString secret);

    // On Linux the keychain is a service of the session bus: the Secret Service, or KWallet on older
    // KDE desktops. When none runs and none can be started on demand, secrets are kept in memory from
    // now on, known without asking the keychain itself (which may ask the user to unlock it).
    // Elsewhere nothing is checked.
    QCoro::Task<> checkKeychainService(QDBusConnection bus = QDBusConnection::sessionBus());

    // The session bus offers no keychain at all (as found by checkKeychainService): nothing kept in
    // an earlier run can be read back. A keychain that is there but locked or refused is not missing.
    bool keychainServiceMissing() const { return _serviceMissing; }

    // The last keychain call failed for want of a reachable keychain, or there is none to ask:
    // secrets are kept for this run only.
    bool keychainUnavailable() const { return _keychainUnavailable; }

Q_SIGNALS:
    void keychainUnavailableChanged();

private:
    void noteUnavailable(const QString &reason);
    void noteAvailable();

    QString _service;
    QHash<QString, QString> _memory;
    bool _keychainUnavailable = false;
    bool _serviceMissing = false;
};

} // namespace kestrelink
