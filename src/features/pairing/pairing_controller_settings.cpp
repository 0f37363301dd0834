// The connection settings: loaded at start, applied from the Connection screen, reset, persisted.
#include "pairing_controller.h"

#include "core/networking/socket_error.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QPointer>

namespace kestrelink {

using namespace Qt::StringLiterals;

// --- connection settings --------------------------------------------------------------------------

QCoro::Task<std::optional<QString>>
PairingController::applyConnectionSettings(QString deviceName, bool discoveryVisible, bool ftpEnabled,
                                           QString ftpPassword, int ftpPort, QString ftpUsername,
                                           int preferredPort, bool requireConfirmation)
{
    // Input is checked before anything is changed: up to the try block only parameters and locals
    // are written, so a refused value leaves the running settings alone. A returned text is the
    // message for the user. An empty result means success, or that the controller went away during
    // a wait.
    QPointer<PairingController> self(this);
    const QString name = deviceName.trimmed();
    if (name.isEmpty()) {
        co_return tr("Device display name cannot be empty.");
    }
    preferredPort = boundPort(preferredPort);
    ftpPort = boundPort(ftpPort);
    // Zero is what boundPort leaves for a port that cannot be used, so one comparison covers the
    // whole range check.
    if (preferredPort == 0) {
        co_return tr("Preferred port must be between 1 and 65535.");
    }
    // The FTP fields are checked only while FTP is to be on. With it off, an empty password does
    // not block a change of name, and the reset to defaults relies on that.
    if (ftpEnabled) {
        if (ftpPort == 0) {
            co_return tr("FTP port must be between 1 and 65535.");
        }
        if (ftpUsername.trimmed().isEmpty()) {
            co_return tr("FTP username is required when FTP is enabled.");
        }
        if (ftpPassword.isEmpty()) {
            co_return tr("FTP password is required when FTP is enabled.");
        }
        if (ftpPort == preferredPort) {
            co_return tr("FTP port must be different from the preferred pairing port.");
        }
    }
    // Copied before the first assignment, because the members are overwritten before the servers
    // are restarted and a socket error must be able to bring the old values back.
    const int oldPreferredPort = _preferredPort;
    const bool oldDiscoveryVisible = _discoveryVisible;
    const bool oldFtpEnabled = _ftpEnabled;
    const QString oldFtpUsername = _ftpUsername;
    const QString oldFtpPassword = _ftpPassword;
    const int oldFtpPort = _ftpPort;
    try {
        // The name is stored first because this step can throw. The outer catch then reports the
        // error before any of the settings below has been touched.
        const DesktopIdentity identity = _identityStore.updateDeviceName(name);
        _phone.setIdentity(identity);
        _discoveryVisible = discoveryVisible;
        _preferredPort = preferredPort;
        _transfers.setAutoAccept(!requireConfirmation);
        _ftpEnabled = ftpEnabled;
        const QString user = ftpUsername.trimmed();
        // A blank user name gets this far only with FTP off, and is replaced by the default so
        // that the field is filled when FTP is turned on later.
        _ftpUsername = user.isEmpty() ? ConnectionSettings::kDefaultFtpUsername : user;
        _ftpPassword = ftpPassword;
        _ftpPort = ftpPort;
        std::optional<QString> socketError;
        try {
            co_await applyDiscoveryVisibility();
            if (!self) {
                co_return std::nullopt;
            }
            // The server is restarted only when it is down or its port changes. Going from port
            // 5000 to 5000 with the server listening keeps it running, along with the current
            // pairing session and any error message.
            if (!_apiServer.isListening() || preferredPort != oldPreferredPort) {
                co_await startHttpServer();
                if (!self) {
                    co_return std::nullopt;
                }
                if (_phone.status() == ConnectionStatus::error) {
                    _phone.setStatus(_phone.device() ? ConnectionStatus::connected
                                                     : ConnectionStatus::waiting);
                }
                setErrorMessage(std::nullopt);
                _codePairing.renewSession();
            }
            co_await applyFtpServer();
        } catch (const SocketError &error) {
            // Only the message is kept here, since C++ does not allow co_await inside a catch
            // handler. The rollback has to wait for the servers, so it runs after the handler.
            socketError = error.message();
        }
        if (!self) {
            co_return std::nullopt;
        }
        if (socketError) {
            // Put the previous ports and switches back and bring their servers up again.
            _preferredPort = oldPreferredPort;
            _discoveryVisible = oldDiscoveryVisible;
            _ftpEnabled = oldFtpEnabled;
            _ftpUsername = oldFtpUsername;
            _ftpPassword = oldFtpPassword;
            _ftpPort = oldFtpPort;
            // A failure during the rollback is only logged. The user is told the first error, the
            // one the new settings caused.
            std::optional<QString> recoveryError;
            try {
                co_await applyDiscoveryVisibility();
                if (!self) {
                    co_return std::nullopt;
                }
                co_await startHttpServer();
                co_await applyFtpServer();
            } catch (const std::exception &recovery) {
                recoveryError = QString::fromUtf8(recovery.what());
            }
            if (!self) {
                co_return std::nullopt;
            }
            if (recoveryError) {
                qCWarning(lcPairing).noquote() << u"settings recovery failed: "_s + *recoveryError;
            }
            co_return tr("Could not apply settings: %1").arg(*socketError);
        }
        // Saved last, after the servers have taken the new values. The rollback returns before
        // this line, so a port that could not be opened is not written to the store here.
        co_await persistSettings();
        co_return std::nullopt;
    } catch (const std::exception &error) {
        co_return tr("Could not apply settings: %1").arg(QString::fromUtf8(error.what()));
    }
}

// An empty name makes the identity store choose its own, which is read back and passed on; the
// literal is used when the store throws an IoError. The rest goes through applyConnectionSettings,
// so a reset has the same checks, restarts and rollback as a change on the screen.
QCoro::Task<> PairingController::resetConnectionSettingsToDefaults()
{
    QString name = u"Kestrelink Desktop"_s;
    try {
        _phone.setIdentity(_identityStore.updateDeviceName(QString()));
        name = _phone.identity()->deviceName();
    } catch (const IoError &error) {
        qCDebug(lcPairing) << "display name not reset:" << error.message();
    }
    const auto message = co_await applyConnectionSettings(
        name, true, false, QString(), ConnectionSettings::kDefaultFtpPort,
        ConnectionSettings::kDefaultFtpUsername, ConnectionSettings::kDefaultPreferredPort, true);
    if (message) {
        qCDebug(lcPairing).noquote() << u"reset connection settings warning: "_s + *message;
    }
}

// Fills the members and opens no socket. Ports pass through boundPort here too, so a stored port
// out of range is treated as it is when the user enters it.
QCoro::Task<> PairingController::loadConnectionSettings()
{
    const ConnectionSettings settings = co_await _settingsStore.load();
    _preferredPort = boundPort(settings.preferredPort());
    _discoveryVisible = settings.discoveryVisible();
    _transfers.setAutoAccept(!settings.requireConfirmation());
    _transfers.setHideCompleteUnder5Mb(settings.hideCompleteUnder5Mb());
    // Without any keyring the password of the last run is gone, and the server never runs without
    // one: FTP is off, its switch too, and the user is told why once the window is up. A keyring that
    // is only locked keeps the setting, so that FTP comes back once it is unlocked.
    const bool passwordLost =
        settings.ftpEnabled() && settings.ftpPassword().isEmpty() && _secrets.keychainServiceMissing();
    _ftpEnabled = settings.ftpEnabled() && !passwordLost;
    _ftpUsername = settings.ftpUsername();
    _ftpPassword = settings.ftpPassword();
    _ftpPort = boundPort(settings.ftpPort());
    if (passwordLost) {
        // The text is kept in a member as well as signalled, because a window created later would
        // have missed the signal.
        _startNotice = tr("FTP is off: with no keyring, its password was not kept. Set it again on the "
                          "Connection screen.");
        Q_EMIT startNoticeChanged();
    }
}

QCoro::Task<> PairingController::persistSettings()
{
    // Stores the state as it is at the time of the call, so members must be assigned first. Errors
    // pass to the caller: applyConnectionSettings turns them into a message,
    // persistSettingsQuietly into a log line.
    co_await _settingsStore.save(connectionSettings());
}

QCoro::Task<> PairingController::persistSettingsQuietly()
{
    QPointer<PairingController> self(this);
    taskStarted();
    try {
        co_await persistSettings();
    } catch (const std::exception &error) {
        qCWarning(lcPairing) << "connection settings not stored:" << error.what();
    }
    // The controller may have been destroyed while the store was writing, and taskEnded must not
    // be called on it then.
    if (self) {
        taskEnded();
    }
}

} // namespace kestrelink
