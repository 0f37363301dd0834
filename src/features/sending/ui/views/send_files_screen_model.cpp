/*
 * Turns the controller's send queue and paired phone into one page value for QML, and hands the
 * user's actions to the controller. A change signal runs rebuild(), which composes a new page, and
 * present() publishes it. The actions do not edit the page; it follows when the queue or the phone
 * signals a change.
 */
#include "send_files_screen_model.h"

#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"

namespace kestrelink {

SendFilesScreenModel::SendFilesScreenModel(QObject *parent) : QObject(parent) {}

void SendFilesScreenModel::setPairing(PairingController *pairing)
{
    if (_pairing == pairing) {
        return;
    }
    // Limited to this receiver, so other listeners of the controller keep their connections.
    // Without it, a replaced controller would go on triggering rebuilds.
    if (_pairing) {
        disconnect(&_pairing->sending(), nullptr, this, nullptr);
        disconnect(&_pairing->phone(), nullptr, this, nullptr);
    }
    _pairing = pairing;
    if (_pairing) {
        // The page shows the queue and the paired phone's name, and nothing else of the controller.
        connect(&_pairing->sending(), &PhoneSendQueue::changed, this, &SendFilesScreenModel::rebuild);
        connect(&_pairing->phone(), &PairedPhone::deviceChanged, this, &SendFilesScreenModel::rebuild);
    }
    Q_EMIT pairingChanged();
    rebuild();
}

void SendFilesScreenModel::rebuild()
{
    // A page set by showPage() stays until showPage() is called with none, whatever the queue
    // does.
    if (_fixed) {
        return;
    }
    if (!_pairing) {
        present(SendFilesPage({}, {}, false));
        return;
    }
    const auto &device = _pairing->phone().device();
    const PhoneSendQueue &queue = _pairing->sending();
    present(SendFilesPage(device ? std::optional(device->name()) : std::nullopt, queue.files(),
                          queue.isSending(), queue.isWaitingForPhone()));
}

void SendFilesScreenModel::showPage(std::optional<SendFilesPage> page)
{
    // Must be set before rebuild(), which returns at once while the flag is true.
    _fixed = page.has_value();
    if (page) {
        present(*page);
    } else {
        rebuild();
    }
}

void SendFilesScreenModel::present(const SendFilesPage &page)
{
    _page = page;
    // Page and rows are both replaced before the signal, so a handler sees them in step.
    _files.setFiles(_page.files);
    Q_EMIT pageChanged();
}

QString SendFilesScreenModel::error() const
{
    // Read live from the queue; QML reads it again at pageChanged, which is the property's notify
    // signal.
    return _pairing ? _pairing->sending().errorText() : QString();
}

QCoro::Task<> SendFilesScreenModel::chooseFiles()
{
    // The screen can be destroyed while the chooser is open. After the await, self has to be
    // tested before _pairing, which is a member of the possibly deleted object.
    QPointer<SendFilesScreenModel> self(this);
    const QStringList chosen = co_await _platform->pickFiles(tr("Choose files to send"));
    if (!self || !_pairing || chosen.isEmpty()) {
        co_return;
    }
    QStringList paths;
    for (const QString &path : chosen) {
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    _pairing->addPhoneSendFiles(paths);
}

QCoro::QmlTask SendFilesScreenModel::choose()
{
    return qmlTask(chooseFiles(), lcTransfer(), "choosing files to send");
}

void SendFilesScreenModel::remove(const QString &path)
{
    if (_pairing) {
        _pairing->removePhoneSendFile(path);
    }
}

void SendFilesScreenModel::resetList()
{
    if (_pairing) {
        _pairing->clearPhoneSendFiles();
    }
}

void SendFilesScreenModel::stopWaiting()
{
    if (_pairing) {
        _pairing->sending().stopWaiting();
    }
}

void SendFilesScreenModel::pause()
{
    if (_pairing) {
        _pairing->pausePhoneSend();
    }
}

QCoro::Task<> SendFilesScreenModel::activatePrimary()
{
    if (!_pairing || !_page.canSend()) {
        // The last presented page decides, so the press matches the button the user saw, even if
        // that page is a fixed one.
        return nothingToDo();
    }
    return _page.hasPaused() ? _pairing->resumePhoneSend() : _pairing->sendQueuedFilesToPhone();
}

QCoro::QmlTask SendFilesScreenModel::primary()
{
    return qmlTask(activatePrimary(), lcTransfer(), "sending files to the phone");
}

} // namespace kestrelink
