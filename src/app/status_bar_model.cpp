/*
 * Opens the save folder from QML and turns a failure into a translated message. openSaveFolder
 * starts the coroutine without waiting for it; openSaveFolderTask looks up the path, opens it and
 * reports after the awaits.
 */
#include "status_bar_model.h"

#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QFileInfo>

#include <optional>

namespace kestrelink {

using namespace Qt::StringLiterals;

void StatusBarModel::setReceivedFiles(ReceivedFilesStore *receivedFiles)
{
    if (_receivedFiles == receivedFiles) {
        return;
    }
    _receivedFiles = receivedFiles;
    Q_EMIT servicesChanged();
}

void StatusBarModel::openSaveFolder()
{
    runDetached(openSaveFolderTask(), lcApp(), "opening the save folder");
}

QCoro::Task<> StatusBarModel::openSaveFolderTask()
{
    // The model can be destroyed while the coroutine is suspended, so this guard is tested before
    // the model emits anything.
    QPointer<StatusBarModel> self(this);
    if (!_receivedFiles) {
        co_return;
    }
    // The service outlives the screens: the application owns it.
    SaveFolderService &folders = _receivedFiles->saveFolderService();
    const QString path = co_await folders.defaultSaveFolderPath();
    std::optional<QString> failure;
    try {
        co_await folders.openFolder(path);
    } catch (const IoError &error) {
        failure = error.message();
    }
    if (!self || !failure) {
        co_return;
    }
    qCWarning(lcApp).noquote() << u"save folder not opened: "_s + *failure;
    const QString shown = SaveFolderService::toDisplayPath(path);
    // Which text fits is told from the disk: a folder that exists points to the opening, not the
    // creation.
    Q_EMIT message(QFileInfo(path).isDir()
                       ? tr("Could not open the save folder %1: no file manager took it.").arg(shown)
                       : tr("Could not create the save folder %1.").arg(shown));
}

} // namespace kestrelink
