#pragma once

#include "core/platform/desktop_platform.h"
#include "features/pairing/pairing_controller.h"
#include "features/settings/services/theme_controller.h"
#include "features/updates/services/desktop_updater.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The Settings screen's draft of the app settings, its keyword search, the paired phone it lists and
// the update row. Switches and the folder change only the draft until save(); a theme is applied at
// once, and any change of the stored settings fills the draft again (dropping unsaved edits).
class SettingsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::ThemeController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(kestrelink::PairingController *pairing READ pairing WRITE setPairing NOTIFY servicesChanged)
    Q_PROPERTY(kestrelink::DesktopUpdater *updater READ updater WRITE setUpdater NOTIFY servicesChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QStringList shownSections READ shownSections NOTIFY searchChanged)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY searchChanged)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY draftChanged)
    Q_PROPERTY(
        bool desktopNotifications READ desktopNotifications WRITE setDesktopNotifications NOTIFY draftChanged)
    Q_PROPERTY(
        bool notifyAfterReceive READ notifyAfterReceive WRITE setNotifyAfterReceive NOTIFY draftChanged)
    Q_PROPERTY(bool autoAccept READ autoAccept WRITE setAutoAccept NOTIFY draftChanged)
    Q_PROPERTY(QString saveFolder READ saveFolder NOTIFY draftChanged)
    Q_PROPERTY(QString folderText READ folderText NOTIFY draftChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString updateSubtitle READ updateSubtitle NOTIFY updaterStateChanged)
    Q_PROPERTY(QString checkButtonText READ checkButtonText NOTIFY updaterStateChanged)
    Q_PROPERTY(bool hasPairedDevice READ hasPairedDevice NOTIFY pairedDeviceChanged)
    Q_PROPERTY(QString pairedDeviceName READ pairedDeviceName NOTIFY pairedDeviceChanged)
    Q_PROPERTY(QString pairedDeviceDetail READ pairedDeviceDetail NOTIFY pairedDeviceChanged)

public:
    // The sections in screen order, and the words that find them.
    struct Section {
        QString id;
        QStringList keywords;
    };
    static const QList<Section> &sections();
    // Whether a section with these keywords is shown for the search text: an empty (or blank) query
    // shows every section, else one keyword must contain it, ignoring case.
    static bool matches(const QString &query, const QStringList &keywords);
    // The line under "Check for updates" for a phase, the feed's version and the updater's message.
    static QString updateSubtitleFor(UpdatePhase phase, const QString &version, const QString &errorMessage);
    // The accent colour as the chip writes it.
    Q_INVOKABLE static QString accentText(bool dark)
    {
        return dark ? QStringLiteral("#2DD4BF") : QStringLiteral("#0F766E");
    }

    explicit SettingsScreenModel(QObject *parent = nullptr);

    ThemeController *settings() const { return _settings; }
    void setSettings(ThemeController *settings);
    PairingController *pairing() const { return _pairing; }
    void setPairing(PairingController *pairing);
    DesktopUpdater *updater() const { return _updater; }
    void setUpdater(DesktopUpdater *updater);
    // Tests choose folders through a platform of their own.
    void setPlatform(DesktopPlatform &platform) { _platform = &platform; }

    const QString &search() const { return _search; }
    void setSearch(const QString &search);
    QStringList shownSections() const;
    QString noMatchText() const;

    QString themeMode() const { return themeModeName(_themeMode); }
    bool desktopNotifications() const { return _desktopNotifications; }
    bool notifyAfterReceive() const { return _notifyAfterReceive; }
    bool autoAccept() const { return _autoAccept; }
    const QString &saveFolder() const { return _saveFolder; }
    const QString &folderText() const { return _folderText; }
    bool saving() const { return _saving; }
    bool hydrated() const { return _hydrated; }
    QString updateSubtitle() const;
    QString checkButtonText() const;
    bool hasPairedDevice() const;
    QString pairedDeviceName() const;
    QString pairedDeviceDetail() const;

    void setDesktopNotifications(bool value) { setDraft(_desktopNotifications, value); }
    void setNotifyAfterReceive(bool value) { setDraft(_notifyAfterReceive, value); }
    void setAutoAccept(bool value) { setDraft(_autoAccept, value); }
    // A theme segment: the draft and, at once, the stored mode.
    Q_INVOKABLE void chooseThemeMode(const QString &name);
    // Fills the draft from the stored settings: always with `force`, else only the first time.
    Q_INVOKABLE void hydrate(bool force);

    QCoro::Task<> saveDraft();
    QCoro::Task<> resetToDefaults();
    QCoro::Task<> chooseFolder();
    QCoro::Task<> checkForUpdates();
    Q_INVOKABLE QCoro::QmlTask save();
    Q_INVOKABLE QCoro::QmlTask reset();
    Q_INVOKABLE QCoro::QmlTask changeFolder();
    Q_INVOKABLE QCoro::QmlTask checkUpdates();
    // Unpairs the listed phone; the phone is told.
    Q_INVOKABLE QCoro::QmlTask unpair();

Q_SIGNALS:
    void servicesChanged();
    void searchChanged();
    void draftChanged();
    void savingChanged();
    void updaterStateChanged();
    void pairedDeviceChanged();
    // A snack bar's text.
    void message(const QString &text);
    // A check found an update (or one is under way): the update dialog should show.
    void updateDialogWanted();

private:
    template <typename T> void setDraft(T &field, const T &value)
    {
        if (field != value) {
            field = value;
            Q_EMIT draftChanged();
        }
    }
    void onSettingsChanged();
    void setSaving(bool saving);
    // Awaits a store of the settings started while `saving` is set; answers whether it stored. A
    // failure clears `saving`, logs "{failedLog}: {reason}" and shows `failedMessage` with the reason
    // for its %1; false also when the model went away.
    QCoro::Task<bool> finishStore(QCoro::Task<> store, QString failedLog, QString failedMessage);

    QPointer<ThemeController> _settings;
    QPointer<PairingController> _pairing;
    QPointer<DesktopUpdater> _updater;
    QMetaObject::Connection _settingsConnection;
    QMetaObject::Connection _pairingConnection;
    QMetaObject::Connection _updaterConnection;
    DesktopPlatform *_platform = &DesktopPlatform::system();
    QString _search;
    ThemeMode _themeMode = ThemeMode::system;
    bool _desktopNotifications = true;
    bool _notifyAfterReceive = true;
    bool _autoAccept = false;
    QString _saveFolder;
    QString _folderText;
    bool _saving = false;
    bool _hydrated = false;
};

} // namespace kestrelink
