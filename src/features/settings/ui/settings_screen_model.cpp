/*
 * Fills a draft from the settings and pairing controllers, writes it back on request and turns the
 * updater's phase into text. Each service setter drops its old signal connection, keeps the new
 * pointer and tells the bindings, so the services can be set in any order or to null. saveDraft
 * and resetToDefaults share finishStore and the saving flag, which keeps the two from overlapping
 * and stops onSettingsChanged from refilling the draft in the middle of a store. The coroutines
 * look through a QPointer after each wait, because the model may be destroyed meanwhile.
 */
#include "settings_screen_model.h"

#include "core/platform/save_folder_service.h"
#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"

#include <exception>

namespace kestrelink {

using namespace Qt::StringLiterals;

// The list is built on the first call and then shared, so the reference stays valid afterwards.
// shownSections keeps its order. A word may stand in more than one section: "notification" finds
// both appearance and transfers.
const QList<SettingsScreenModel::Section> &SettingsScreenModel::sections()
{
    static const QList<Section> all{
        {u"appearance"_s,
         {u"appearance"_s, u"theme"_s, u"light"_s, u"dark"_s, u"system"_s, u"accent"_s, u"notification"_s,
          u"desktop"_s}},
        {u"transfers"_s,
         {u"transfer"_s, u"folder"_s, u"save"_s, u"auto-accept"_s, u"trusted"_s, u"receive"_s,
          u"notification"_s}},
        {u"security"_s,
         {u"security"_s, u"privacy"_s, u"paired"_s, u"devices"_s, u"cloud"_s, u"encrypted"_s, u"network"_s}},
        {u"about"_s, {u"about"_s, u"version"_s, u"update"_s}},
    };
    return all;
}

// The keyword has to contain the query, not the other way round: " Trust " becomes "trust" and is
// found in "trusted", while "dark theme" is not found through the separate words "dark" and
// "theme".
bool SettingsScreenModel::matches(const QString &query, const QStringList &keywords)
{
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty()) {
        return true;
    }
    for (const QString &keyword : keywords) {
        if (keyword.toLower().contains(wanted)) {
            return true;
        }
    }
    return false;
}

QString SettingsScreenModel::updateSubtitleFor(UpdatePhase phase, const QString &version,
                                               const QString &errorMessage)
{
    switch (phase) {
    case UpdatePhase::idle:
        return tr("Checks automatically when Kestrelink starts.");
    case UpdatePhase::checking:
        return tr("Checking the CDN for a newer version…");
    case UpdatePhase::available:
    case UpdatePhase::downloading:
        return tr("Version %1 is available.").arg(version);
    case UpdatePhase::ready:
        return tr("Update downloaded. Install when you are ready.");
    case UpdatePhase::installing:
        return tr("Opening the installer…");
    case UpdatePhase::upToDate:
        return tr("You're running the latest version.");
    case UpdatePhase::error:
        return errorMessage.isEmpty() ? tr("Could not check for updates.") : errorMessage;
    }
    // Reached only by a value outside the enumerators above, since each of those cases returns.
    return {};
}

SettingsScreenModel::SettingsScreenModel(QObject *parent) : QObject(parent) {}

void SettingsScreenModel::setSettings(ThemeController *settings)
{
    if (_settings == settings) {
        return;
    }
    // Without this the former controller would go on refilling the draft. Before the first
    // connection the handle is empty and the call does nothing.
    QObject::disconnect(_settingsConnection);
    _settings = settings;
    if (_settings) {
        _settingsConnection =
            connect(_settings, &ThemeController::changed, this, &SettingsScreenModel::onSettingsChanged);
    }
    Q_EMIT servicesChanged();
    // Fills the draft only if it was never filled: a controller set later leaves the draft alone
    // until it signals a change.
    hydrate(!_hydrated);
}

void SettingsScreenModel::setPairing(PairingController *pairing)
{
    if (_pairing == pairing) {
        return;
    }
    QObject::disconnect(_pairingConnection);
    _pairing = pairing;
    if (_pairing) {
        _pairingConnection = connect(&_pairing->phone(), &PairedPhone::deviceChanged, this,
                                     &SettingsScreenModel::pairedDeviceChanged);
    }
    Q_EMIT servicesChanged();
    // The new controller may hold another phone, or none, and the connection above reports only
    // later changes.
    Q_EMIT pairedDeviceChanged();
    // The auto-accept switch is read from the controller: fill the draft again now that it is known.
    if (_settings) {
        // Forced, because the draft may already be filled; edits not yet saved are replaced as
        // well.
        hydrate(true);
    }
}

void SettingsScreenModel::setUpdater(DesktopUpdater *updater)
{
    if (_updater == updater) {
        return;
    }
    QObject::disconnect(_updaterConnection);
    _updater = updater;
    if (_updater) {
        _updaterConnection =
            connect(_updater, &DesktopUpdater::changed, this, &SettingsScreenModel::updaterStateChanged);
    }
    Q_EMIT servicesChanged();
    Q_EMIT updaterStateChanged();
}

void SettingsScreenModel::setSearch(const QString &search)
{
    if (_search != search) {
        _search = search;
        Q_EMIT searchChanged();
    }
}

QStringList SettingsScreenModel::shownSections() const
{
    QStringList shown;
    for (const Section &section : sections()) {
        if (matches(_search, section.keywords)) {
            shown << section.id;
        }
    }
    return shown;
}

// Uses the trimmed search, as matches does, so a search for " xyz " is quoted without its spaces.
// A blank search shows every section and therefore never gets here.
QString SettingsScreenModel::noMatchText() const
{
    if (!shownSections().isEmpty()) {
        return {};
    }
    return tr("No settings match “%1”.").arg(_search.trimmed());
}

QString SettingsScreenModel::updateSubtitle() const
{
    if (!_updater) {
        return updateSubtitleFor(UpdatePhase::idle, {}, {});
    }
    // The manifest may be absent; the version is then empty.
    const QString version = _updater->manifest() ? _updater->manifest()->version() : QString();
    return updateSubtitleFor(_updater->phase(), version, _updater->errorMessageText());
}

QString SettingsScreenModel::checkButtonText() const
{
    return _updater && _updater->phase() == UpdatePhase::checking
               ? tr("Checking…", "button: checking for updates")
               : tr("Check now", "button: check for updates");
}

bool SettingsScreenModel::hasPairedDevice() const
{
    return _pairing && _pairing->phone().device().has_value();
}

QString SettingsScreenModel::pairedDeviceName() const
{
    return hasPairedDevice() ? _pairing->phone().device()->name() : QString();
}

QString SettingsScreenModel::pairedDeviceDetail() const
{
    if (!hasPairedDevice()) {
        return {};
    }
    const ConnectedDevice &device = *_pairing->phone().device();
    // Both values go in with one arg call, so a "%2" inside the platform text is not taken for a
    // placeholder. "Android" and "ab12" give "Android · ab12".
    return u"%1 · %2"_s.arg(device.platform(), device.deviceId());
}

void SettingsScreenModel::chooseThemeMode(const QString &name)
{
    const ThemeMode mode = themeModeFromName(name);
    // Done first, so that the draft takes the choice even when no settings controller is set.
    setDraft(_themeMode, mode);
    if (_settings) {
        // Stores the mode, which fills the whole draft again from the stored settings.
        _settings->setMode(mode);
    }
}

// Copies all values before the single draftChanged, so bindings do not see a half-filled draft.
// Without a settings controller nothing is copied and the draft still counts as unfilled.
void SettingsScreenModel::hydrate(bool force)
{
    if (!_settings || (!force && _hydrated)) {
        return;
    }
    _themeMode = _settings->mode();
    _desktopNotifications = _settings->desktopNotifications();
    _notifyAfterReceive = _settings->notifyAfterReceive();
    _autoAccept = _pairing && _pairing->transfers().autoAccept();
    _saveFolder = _settings->effectiveSaveFolderPath();
    _folderText = SaveFolderService::toDisplayPath(_saveFolder);
    _hydrated = true;
    Q_EMIT draftChanged();
}

// A change that arrives while saving is skipped. Refilling then would overwrite the draft's
// auto-accept switch with the pairing controller's old value, and saveDraft, which passes that
// switch on only after the store, would lose the user's choice.
void SettingsScreenModel::onSettingsChanged()
{
    if (!_saving) {
        hydrate(true);
    }
}

void SettingsScreenModel::setSaving(bool saving)
{
    if (_saving != saving) {
        _saving = saving;
        Q_EMIT savingChanged();
    }
}

// The texts are taken by value because they are needed after the wait. An exception from the store
// ends here as a log line and a message, so callers only test the result. A reason "disk full"
// turns "Settings could not be saved: %1" into "Settings could not be saved: disk full".
QCoro::Task<bool> SettingsScreenModel::finishStore(QCoro::Task<> store, QString failedLog,
                                                   QString failedMessage)
{
    QPointer<SettingsScreenModel> self(this);
    QString failure;
    try {
        co_await std::move(store);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Tested before any member is used: the model may have gone while the store ran.
    if (!self) {
        co_return false;
    }
    if (failure.isEmpty()) {
        co_return true;
    }
    qCWarning(lcSettings).noquote() << failedLog + u": "_s + failure;
    // Cleared before the message goes out, so a listener that saves again at once is not turned
    // away.
    setSaving(false);
    Q_EMIT message(failedMessage.arg(failure));
    co_return false;
}

// Stores the four app settings first and hands auto-accept to the pairing controller only after
// that succeeded, so a failed store leaves that switch unapplied. The draft itself keeps the
// user's edits for another try.
QCoro::Task<> SettingsScreenModel::saveDraft()
{
    if (!_settings || _saving) {
        co_return;
    }
    QPointer<SettingsScreenModel> self(this);
    // Must come before the apply call: a QCoro task starts running when it is called, and a change
    // it signals has to find the flag set.
    setSaving(true);
    // The folder shown is stored as the custom folder, even when it is the default one.
    const bool stored = co_await finishStore(
        _settings->apply(_saveFolder, _desktopNotifications, _notifyAfterReceive, _themeMode),
        u"Settings could not be saved"_s, tr("Settings could not be saved: %1"));
    if (!self || !stored) {
        co_return;
    }
    if (_pairing) {
        _pairing->setAutoAcceptTransfers(_autoAccept);
    }
    setSaving(false);
    Q_EMIT message(tr("Settings saved"));
}

// Edits not yet saved are dropped even when the store fails, because the draft is refilled in both
// cases. After a failure finishStore has already cleared the flag and shown the message.
QCoro::Task<> SettingsScreenModel::resetToDefaults()
{
    if (!_settings || _saving) {
        co_return;
    }
    QPointer<SettingsScreenModel> self(this);
    setSaving(true);
    const bool stored = co_await finishStore(_settings->resetToDefaults(), u"Settings could not be reset"_s,
                                             tr("Settings could not be reset: %1"));
    if (!self) {
        co_return;
    }
    // Comes before the refill, which reads auto-accept back from the pairing controller.
    if (stored && _pairing) {
        _pairing->setAutoAcceptTransfers(false);
    }
    // Needed here because onSettingsChanged ignored the change signalled during the store.
    hydrate(true);
    if (stored) {
        setSaving(false);
        Q_EMIT message(tr("Settings reset to defaults"));
    }
}

QCoro::Task<> SettingsScreenModel::chooseFolder()
{
    if (!_settings) {
        co_return;
    }
    QPointer<SettingsScreenModel> self(this);
    const std::optional<QString> chosen = co_await _platform->pickDirectory(SaveFolderService::kPickerTitle);
    // No choice or an empty path leaves the draft as it was. A chosen folder changes only the
    // draft and reaches the store with the next saveDraft.
    if (!self || !chosen || chosen->isEmpty()) {
        co_return;
    }
    _saveFolder = *chosen;
    _folderText = SaveFolderService::toDisplayPath(*chosen);
    Q_EMIT draftChanged();
}

QCoro::Task<> SettingsScreenModel::checkForUpdates()
{
    if (!_updater) {
        co_return;
    }
    QPointer<SettingsScreenModel> self(this);
    // Held apart from the member, which setUpdater can change during the wait: the phase read
    // below belongs to the updater that was asked.
    QPointer<DesktopUpdater> updater(_updater);
    co_await updater->check(true);
    if (!self || !updater) {
        co_return;
    }
    switch (updater->phase()) {
    case UpdatePhase::checking:
        // A newer check (a second press) is still running; it reports when it ends.
        break;
    case UpdatePhase::available:
    case UpdatePhase::downloading:
    case UpdatePhase::ready:
    case UpdatePhase::installing:
        Q_EMIT updateDialogWanted();
        break;
    default: {
        const QString error = updater->errorMessageText();
        Q_EMIT message(error.isEmpty() ? tr("You're running the latest version.") : error);
        break;
    }
    }
}

QCoro::QmlTask SettingsScreenModel::save()
{
    return qmlTask(saveDraft(), lcSettings(), "settings save");
}

QCoro::QmlTask SettingsScreenModel::reset()
{
    return qmlTask(resetToDefaults(), lcSettings(), "settings reset");
}

QCoro::QmlTask SettingsScreenModel::changeFolder()
{
    return qmlTask(chooseFolder(), lcSettings(), "folder choice");
}

QCoro::QmlTask SettingsScreenModel::checkUpdates()
{
    return qmlTask(checkForUpdates(), lcUpdates(), "update check");
}

QCoro::QmlTask SettingsScreenModel::unpair()
{
    // QML gets a task to wait for in this case too.
    if (!_pairing) {
        return qmlTask(nothingToDo(), lcSettings(), "unpair");
    }
    return _pairing->disconnectPhone();
}

} // namespace kestrelink
