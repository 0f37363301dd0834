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
    disconnect(_changed);
    _pairing = pairing;
    if (_pairing) {
        _changed = connect(_pairing, &PairingController::changed, this, &SendFilesScreenModel::rebuild);
    }
    Q_EMIT pairingChanged();
    rebuild();
}

void SendFilesScreenModel::rebuild()
{
    if (_fixed) {
        return;
    }
    if (!_pairing) {
        present(SendFilesPage({}, {}, false));
        return;
    }
    const auto &device = _pairing->connectedDevice();
    present(SendFilesPage(device ? std::optional(device->name()) : std::nullopt, _pairing->phoneSendFiles(),
                          _pairing->isPhoneSending(), _pairing->isWaitingForPhone()));
}

void SendFilesScreenModel::showPage(std::optional<SendFilesPage> page)
{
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
    _files.setFiles(_page.files);
    Q_EMIT pageChanged();
}

QString SendFilesScreenModel::error() const
{
    return _pairing ? _pairing->phoneSendError().value_or(QString()) : QString();
}

QCoro::Task<> SendFilesScreenModel::chooseFiles()
{
    QPointer<SendFilesScreenModel> self(this);
    const QStringList chosen = co_await _platform->pickFiles(kChooserTitle.toString());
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
        _pairing->stopWaitingForPhone();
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
        return nothingToDo();
    }
    return _page.hasPaused() ? _pairing->resumePhoneSend() : _pairing->sendQueuedFilesToPhone();
}

QCoro::QmlTask SendFilesScreenModel::primary()
{
    return qmlTask(activatePrimary(), lcTransfer(), "sending files to the phone");
}

} // namespace kestrelink
