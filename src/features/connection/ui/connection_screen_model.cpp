/*
 * Holds edits to the connection settings apart from the controller until the user saves them. Text
 * flows in through hydrate(), which copies the controller's settings into the fields, and out
 * through saveDraft(), which turns the port texts into numbers and awaits the controller. Save and
 * reset share the _saving flag, so a second request while one is running ends at once. Both
 * coroutines can outlive the model, so they check a guarded pointer before touching members again.
 */
#include "connection_screen_model.h"

#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"

using namespace Qt::StringLiterals;

namespace kestrelink {

ConnectionScreenModel::ConnectionScreenModel(QObject *parent) : QObject(parent) {}

// Spaces around the number are ignored: " 8080 " gives 8080. "70000" converts but is out of range,
// and an empty text does not convert, so both give the fallback.
int ConnectionScreenModel::parsePort(const QString &text, int fallback)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : fallback;
}

void ConnectionScreenModel::setPairing(PairingController *pairing)
{
    if (_pairing == pairing) {
        return;
    }
    // The pointer is null here when the old controller was destroyed, and Qt has then already
    // dropped its connections.
    if (_pairing) {
        disconnect(_pairing, nullptr, this, nullptr);
        disconnect(&_pairing->phone(), nullptr, this, nullptr);
    }
    _pairing = pairing;
    if (_pairing) {
        connect(&_pairing->phone(), &PairedPhone::identityChanged, this,
                &ConnectionScreenModel::onIdentityChanged);
        connect(&_pairing->phone(), &PairedPhone::statusChanged, this, &ConnectionScreenModel::stateChanged);
        connect(_pairing, &PairingController::errorMessageChanged, this,
                &ConnectionScreenModel::stateChanged);
        connect(_pairing, &PairingController::keyringMissingChanged, this,
                &ConnectionScreenModel::stateChanged);
    }
    // Forced, because a draft filled from the previous controller says nothing about this one.
    // With no controller hydrate() returns early and the fields keep their text.
    hydrate(true);
    Q_EMIT pairingChanged();
    Q_EMIT stateChanged();
}

QString ConnectionScreenModel::passwordToggleIcon() const
{
    return _obscurePassword ? u"visibility"_s : u"visibility_off"_s;
}

QString ConnectionScreenModel::passwordToggleTip() const
{
    return _obscurePassword ? tr("Show password") : tr("Hide password");
}

QString ConnectionScreenModel::controllerError() const
{
    if (!_pairing || _pairing->phone().status() != ConnectionStatus::error) {
        return {};
    }
    return _pairing->errorMessage().value_or(QString());
}

QString ConnectionScreenModel::keyringNote() const
{
    if (!_pairing || !_pairing->keyringMissing()) {
        return {};
    }
    return tr("No keyring is available: the FTP password is kept only until you quit Kestrelink. "
              "Install and unlock a keyring (such as GNOME Keyring or KWallet) to keep it.");
}

void ConnectionScreenModel::hydrate(bool force)
{
    if (!_pairing || (!force && _hydrated)) {
        return;
    }
    const ConnectionSettings settings = _pairing->connectionSettings();
    const auto &identity = _pairing->phone().identity();
    _deviceName = identity ? identity->deviceName() : QString();
    _preferredPort = QString::number(settings.preferredPort());
    _ftpUsername = settings.ftpUsername();
    _ftpPassword = settings.ftpPassword();
    _ftpPort = QString::number(settings.ftpPort());
    _discoveryVisible = settings.discoveryVisible();
    _requireConfirmation = settings.requireConfirmation();
    _ftpEnabled = settings.ftpEnabled();
    // Stays false while the identity is unknown, so the next identityChanged fills the draft
    // again, this time with the device name.
    _hydrated = identity.has_value();
    Q_EMIT draftChanged();
}

void ConnectionScreenModel::onIdentityChanged()
{
    // Until the identity is known the fields follow the controller; after that they are the user's.
    if (!_hydrated) {
        hydrate(true);
    }
}

void ConnectionScreenModel::setSaving(bool saving, const QString &error)
{
    _saving = saving;
    _saveError = error;
    Q_EMIT stateChanged();
}

QCoro::Task<> ConnectionScreenModel::saveDraft()
{
    if (!_pairing || _saving) {
        co_return;
    }
    // The model may be destroyed while the coroutine is suspended; `this` must not be used after
    // the await until this pointer has been checked.
    QPointer<ConnectionScreenModel> self(this);
    setSaving(true, {});
    std::optional<QString> refusal;
    try {
        refusal = co_await _pairing->applyConnectionSettings(
            _deviceName, _discoveryVisible, _ftpEnabled, _ftpPassword, parsePort(_ftpPort, kDefaultFtpPort),
            _ftpUsername, parsePort(_preferredPort, kDefaultPreferredPort), _requireConfirmation);
    } catch (const std::exception &error) {
        refusal = tr("Could not apply settings: %1").arg(QString::fromStdString(error.what()));
    }
    if (!self) {
        co_return;
    }
    setSaving(false, refusal.value_or(QString()));
    if (!refusal) {
        // Reloads the fields with what the controller now holds. A port typed as "abc" was sent as
        // its default, for instance, and the field should not go on showing "abc".
        hydrate(true);
        Q_EMIT message(tr("Connection settings saved"));
    }
}

QCoro::Task<> ConnectionScreenModel::resetToDefaults()
{
    if (!_pairing || _saving) {
        co_return;
    }
    QPointer<ConnectionScreenModel> self(this);
    setSaving(true, {});
    bool done = true;
    try {
        co_await _pairing->resetConnectionSettingsToDefaults();
    } catch (const std::exception &error) {
        qCWarning(lcConnection) << "reset failed:" << error.what();
        done = false;
    }
    if (!self) {
        co_return;
    }
    // Runs after a failure too, so that the fields show the controller's settings whatever the
    // reset achieved.
    hydrate(true);
    setSaving(false, {});
    if (done) {
        Q_EMIT message(tr("Connection settings reset to defaults"));
    }
}

QCoro::QmlTask ConnectionScreenModel::save()
{
    return qmlTask(saveDraft(), lcConnection(), "saving connection settings");
}

QCoro::QmlTask ConnectionScreenModel::reset()
{
    return qmlTask(resetToDefaults(), lcConnection(), "resetting connection settings");
}

} // namespace kestrelink
