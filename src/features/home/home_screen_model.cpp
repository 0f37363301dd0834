/*
 * Keeps the state that the home screen shows in step with the pairing, settings and received-files
 * services, which are handed in through setters and may be null. Service signals lead to update
 * methods that work out a value again and emit a change only when it differs. Folder work runs in
 * detached coroutines that check through a QPointer whether the model still exists before they
 * touch it after a wait.
 */
#include "home_screen_model.h"

#include "core/platform/save_folder_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/pairing/pairing_controller.h"
#include "features/settings/services/theme_controller.h"
#include "features/transfer/services/received_files_store.h"

#include <QPointer>
#include <QTimer>

#include <initializer_list>
#include <utility>

namespace kestrelink {

using namespace Qt::StringLiterals;

HomeScreenModel::HomeScreenModel(QObject *parent) : QObject(parent) {}

void HomeScreenModel::setPairing(PairingController *pairing)
{
    if (_pairing == pairing) {
        return;
    }
    // The old connections have to go before _pairing is replaced, because the parts that send the
    // signals are reached through the old controller. Left in place, they would keep triggering
    // updates here.
    if (_pairing) {
        for (const QObject *source : std::initializer_list<const QObject *>{
                 _pairing, &_pairing->phone(), &_pairing->codePairing(), &_pairing->nearby()}) {
            QObject::disconnect(source, nullptr, this, nullptr);
        }
    }
    _pairing = pairing;
    if (_pairing) {
        // Each part that the screen shows tells its own changes; the countdown is read by the screen
        // itself.
        const PairedPhone *phone = &_pairing->phone();
        for (const auto signal : {&PairedPhone::deviceChanged, &PairedPhone::statusChanged}) {
            connect(phone, signal, this, &HomeScreenModel::updatePhoneConnection);
            // The code notice depends on the device as well, since it is hidden once a phone is
            // paired.
            connect(phone, signal, this, &HomeScreenModel::updateCodeNotice);
        }
        connect(_pairing, &PairingController::errorMessageChanged, this,
                &HomeScreenModel::updatePhoneConnection);
        connect(&_pairing->codePairing(), &CodePairing::sessionChanged, this,
                &HomeScreenModel::updateCodeNotice);
        connect(&_pairing->nearby(), &NearbyPairing::changed, this, &HomeScreenModel::tellOfPairRequest);
    }
    // The new controller may already have state that no signal will repeat, so everything is
    // worked out once by hand. With a null controller the same calls reset the connection and the
    // notice and forget the shown request.
    updatePhoneConnection();
    updateCodeNotice();
    tellOfPairRequest();
    Q_EMIT servicesChanged();
}

void HomeScreenModel::setSettings(ThemeController *settings)
{
    if (_settings != settings) {
        _settings = settings;
        Q_EMIT servicesChanged();
    }
}

void HomeScreenModel::setReceivedFiles(ReceivedFilesStore *receivedFiles)
{
    if (_receivedFiles != receivedFiles) {
        _receivedFiles = receivedFiles;
        Q_EMIT servicesChanged();
    }
}

SaveFolderService *HomeScreenModel::saveFolders() const
{
    return _receivedFiles ? &_receivedFiles->saveFolderService() : nullptr;
}

void HomeScreenModel::updatePhoneConnection()
{
    const PhoneConnection connection = _pairing ? phoneConnectionFromPairing(*_pairing) : PhoneConnection();
    if (connection != _phoneConnection) {
        _phoneConnection = connection;
        Q_EMIT phoneConnectionChanged();
    }
}

void HomeScreenModel::updateCodeNotice()
{
    const bool renewed =
        _pairing && !_pairing->phone().device() && _pairing->codePairing().codeRenewedAfterWrongAttempts();
    const QString notice = renewed ? tr("The code changed after several wrong attempts.") : QString();
    if (notice != _codeNotice) {
        _codeNotice = notice;
        Q_EMIT codeNoticeChanged();
    }
}

void HomeScreenModel::setMethod(const QString &method)
{
    if (method != u"nearby"_s && method != u"qrCode"_s && method != u"pairingCode"_s) {
        return;
    }
    if (method != _method) {
        _method = method;
        Q_EMIT methodChanged();
    }
    // Stands outside the change test on purpose: choosing "nearby" again while it is already the
    // method asks for a new scan.
    if (method == u"nearby"_s) {
        if (_pairing) {
            _pairing->nearby().startScan();
        }
    }
}

void HomeScreenModel::open()
{
    runDetached(loadSaveFolder(), lcApp(), "showing the save folder");
    // _opened must be true before tellOfPairRequest() runs, as that method holds requests back
    // until then. Later calls still refresh the folder and the request but do not schedule another
    // scan.
    const bool first = !std::exchange(_opened, true);
    tellOfPairRequest();
    if (!first) {
        return;
    }
    // After the first frame, so that the screen shows before the scan begins.
    QTimer::singleShot(0, this, [this] {
        // The pairing is tested when the timer fires, because it may have been set or cleared
        // since open().
        if (_pairing) {
            _pairing->nearby().startScan();
        }
    });
}

void HomeScreenModel::tellOfPairRequest()
{
    const PairingController *controller = _pairing;
    const auto request = controller ? controller->nearby().pendingPairRequest() : std::nullopt;
    if (!request || !request->isPending()) {
        // Forgetting the id lets a request be announced again if it becomes pending once more.
        _shownRequestId.reset();
        return;
    }
    // Before the screen opens, the id is not recorded, so open() can still announce a waiting
    // request. Afterwards the recorded id keeps repeated change signals from announcing the same
    // request twice.
    if (!_opened || _shownRequestId == request->requestId()) {
        return;
    }
    _shownRequestId = request->requestId();
    Q_EMIT pairRequestArrived();
}

void HomeScreenModel::answerIncomingRequest(const QVariant &accepted)
{
    if (!_pairing) {
        return;
    }
    // Only a real boolean true accepts. A null value, the number 1 or the text "true" counts as a
    // rejection.
    if (accepted.typeId() == QMetaType::Bool && accepted.toBool()) {
        _pairing->nearby().acceptRequest();
    } else {
        _pairing->nearby().rejectRequest();
    }
}

void HomeScreenModel::setSaveFolderDisplay(const QString &text)
{
    if (text != _saveFolderDisplay) {
        _saveFolderDisplay = text;
        Q_EMIT saveFolderDisplayChanged();
    }
}

QCoro::Task<> HomeScreenModel::loadSaveFolder()
{
    QPointer<HomeScreenModel> self(this);
    if (_settings) {
        const QString path = _settings->effectiveSaveFolderPath();
        // A folder from the settings wins and is shown without any wait; the service is asked for
        // its default only when that path is empty.
        if (!path.isEmpty()) {
            setSaveFolderDisplay(SaveFolderService::toDisplayPath(path));
            co_return;
        }
    }
    QString fallback = kDefaultSaveFolderDisplay;
    if (SaveFolderService *folders = saveFolders()) {
        try {
            const QString path = co_await folders->defaultSaveFolderPath();
            fallback = SaveFolderService::toDisplayPath(path);
        } catch (const std::exception &) {
            // The fixed text stays.
        }
    }
    // The model may have been destroyed while the default path was awaited.
    if (self) {
        setSaveFolderDisplay(fallback);
    }
}

void HomeScreenModel::changeSaveFolder()
{
    runDetached(changeSaveFolderTask(), lcApp(), "changing the save folder");
}

QCoro::Task<> HomeScreenModel::changeSaveFolderTask()
{
    QPointer<HomeScreenModel> self(this);
    SaveFolderService *folders = saveFolders();
    // The picker can stay open for long, so both the settings and the model are guarded and tested
    // again after it closes.
    QPointer<ThemeController> theme = _settings;
    if (!folders || !theme) {
        co_return;
    }
    const std::optional<QString> chosen = co_await folders->pickDirectory();
    if (!chosen || !self || !theme) {
        co_return;
    }
    try {
        // apply() takes the other settings too, so their current values are passed along, read
        // after the picker has closed.
        co_await theme->apply(*chosen, theme->desktopNotifications(), theme->notifyAfterReceive(),
                              theme->mode());
    } catch (const std::exception &) {
        if (self) {
            Q_EMIT message(tr("Could not save the folder setting."));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Awaited before the message, so the new path is on show when the success is announced.
    co_await loadSaveFolder();
    if (self) {
        Q_EMIT message(tr("Save folder updated"));
    }
}

void HomeScreenModel::reveal(const QString &savedPath)
{
    runDetached(revealTask(savedPath), lcApp(), "showing a received file");
}

// The path is taken by value because the caller's string may be gone before the task ends.
QCoro::Task<> HomeScreenModel::revealTask(QString savedPath)
{
    QPointer<HomeScreenModel> self(this);
    if (savedPath.isEmpty()) {
        Q_EMIT message(tr("File path is not available yet."));
        co_return;
    }
    SaveFolderService *folders = saveFolders();
    // A missing folder service counts as a failure from the start, so it leads to the same message
    // as a call that throws.
    bool failed = !folders;
    if (folders) {
        try {
            co_await folders->revealFile(savedPath);
        } catch (const std::exception &) {
            failed = true;
        }
    }
    if (self && failed) {
        Q_EMIT message(tr("Could not open the folder for this file."));
    }
}

} // namespace kestrelink
