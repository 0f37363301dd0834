#pragma once

#include "features/pairing/pairing_controller.h"

#include <QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The Connection screen's draft of the connection settings: the five fields as typed and the three
// switches. Nothing reaches the controller until save() or reset(). The draft fills itself from the
// controller until the identity is known; after that, controller changes leave the user's edits alone.
class ConnectionScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::PairingController *pairing READ pairing WRITE setPairing NOTIFY pairingChanged)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY draftChanged)
    Q_PROPERTY(QString preferredPort READ preferredPort WRITE setPreferredPort NOTIFY draftChanged)
    Q_PROPERTY(QString ftpUsername READ ftpUsername WRITE setFtpUsername NOTIFY draftChanged)
    Q_PROPERTY(QString ftpPassword READ ftpPassword WRITE setFtpPassword NOTIFY draftChanged)
    Q_PROPERTY(QString ftpPort READ ftpPort WRITE setFtpPort NOTIFY draftChanged)
    Q_PROPERTY(bool discoveryVisible READ discoveryVisible WRITE setDiscoveryVisible NOTIFY draftChanged)
    Q_PROPERTY(
        bool requireConfirmation READ requireConfirmation WRITE setRequireConfirmation NOTIFY draftChanged)
    Q_PROPERTY(bool ftpEnabled READ ftpEnabled WRITE setFtpEnabled NOTIFY draftChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY draftChanged)
    Q_PROPERTY(QString passwordToggleIcon READ passwordToggleIcon NOTIFY draftChanged)
    Q_PROPERTY(QString passwordToggleTip READ passwordToggleTip NOTIFY draftChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY stateChanged)
    Q_PROPERTY(QString controllerError READ controllerError NOTIFY stateChanged)
    Q_PROPERTY(QString keyringNote READ keyringNote NOTIFY stateChanged)

public:
    static constexpr int kDefaultPreferredPort = 5656;
    static constexpr int kDefaultFtpPort = 2121;

    explicit ConnectionScreenModel(QObject *parent = nullptr);

    // The port in the text, or `fallback` for anything that is not a whole number from 1 to 65535.
    static int parsePort(const QString &text, int fallback);

    PairingController *pairing() const { return _pairing; }
    void setPairing(PairingController *pairing);

    const QString &deviceName() const { return _deviceName; }
    const QString &preferredPort() const { return _preferredPort; }
    const QString &ftpUsername() const { return _ftpUsername; }
    const QString &ftpPassword() const { return _ftpPassword; }
    const QString &ftpPort() const { return _ftpPort; }
    bool discoveryVisible() const { return _discoveryVisible; }
    bool requireConfirmation() const { return _requireConfirmation; }
    bool ftpEnabled() const { return _ftpEnabled; }
    bool obscurePassword() const { return _obscurePassword; }
    QString passwordToggleIcon() const;
    QString passwordToggleTip() const;
    bool saving() const { return _saving; }
    const QString &saveError() const { return _saveError; }
    QString controllerError() const;
    // Said beside the FTP password when no keyring keeps it; empty when one does.
    QString keyringNote() const;
    bool hydrated() const { return _hydrated; }

    void setDeviceName(const QString &value) { setDraft(_deviceName, value); }
    void setPreferredPort(const QString &value) { setDraft(_preferredPort, value); }
    void setFtpUsername(const QString &value) { setDraft(_ftpUsername, value); }
    void setFtpPassword(const QString &value) { setDraft(_ftpPassword, value); }
    void setFtpPort(const QString &value) { setDraft(_ftpPort, value); }
    void setDiscoveryVisible(bool value) { setDraft(_discoveryVisible, value); }
    void setRequireConfirmation(bool value) { setDraft(_requireConfirmation, value); }
    void setFtpEnabled(bool value) { setDraft(_ftpEnabled, value); }

    Q_INVOKABLE void togglePasswordShown() { setDraft(_obscurePassword, !_obscurePassword); }
    // Fills the draft from the controller: always with `force`, else only until it was filled once
    // with the identity known.
    Q_INVOKABLE void hydrate(bool force);

    // Hands the whole draft to the controller. A refusal lands in saveError and keeps the draft.
    QCoro::Task<> saveDraft();
    QCoro::Task<> resetToDefaults();
    Q_INVOKABLE QCoro::QmlTask save();
    Q_INVOKABLE QCoro::QmlTask reset();

Q_SIGNALS:
    void pairingChanged();
    void draftChanged();
    void stateChanged();
    // A snack bar's text.
    void message(const QString &text);

private:
    template <typename T> void setDraft(T &field, const T &value)
    {
        if (field != value) {
            field = value;
            Q_EMIT draftChanged();
        }
    }
    void onIdentityChanged();
    void setSaving(bool saving, const QString &error);

    QPointer<PairingController> _pairing;
    QString _deviceName;
    QString _preferredPort;
    QString _ftpUsername;
    QString _ftpPassword;
    QString _ftpPort;
    bool _discoveryVisible = true;
    bool _requireConfirmation = true;
    bool _ftpEnabled = false;
    bool _obscurePassword = true;
    bool _saving = false;
    bool _hydrated = false;
    QString _saveError;
};

} // namespace kestrelink
