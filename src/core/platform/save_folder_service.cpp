/*
 * Chooses the folder for received files and opens files and folders through the platform object. A
 * custom folder wins over the Documents default, and the path is only computed until
 * ensureDefaultSaveFolder() or openFolder() creates it. revealFile() falls back to openFolder(),
 * which in turn falls back from showFolder() to openPath(). The coroutines take their paths by
 * value, because a reference could dangle across a suspension.
 */
#include "save_folder_service.h"

#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrelink {

using namespace Qt::StringLiterals;

SaveFolderService::SaveFolderService(CustomFolderProvider customFolderProvider, DesktopPlatform &platform)
    : _customFolderProvider(std::move(customFolderProvider)), _platform(platform)
{
}

QString SaveFolderService::defaultDocumentsSaveFolderPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::toNativeSeparators(QDir(documents).filePath(kFolderName));
}

QString SaveFolderService::saveFolderFor(const std::optional<QString> &customFolder)
{
    // A blank custom folder counts as none: "   " gives the Documents default, while " /data/in "
    // gives "/data/in".
    const QString custom = customFolder.value_or(QString()).trimmed();
    return custom.isEmpty() ? defaultDocumentsSaveFolderPath() : custom;
}

QCoro::Task<QString> SaveFolderService::defaultSaveFolderPath() const
{
    std::optional<QString> custom;
    if (_customFolderProvider) {
        custom = co_await _customFolderProvider();
    }
    co_return saveFolderFor(custom);
}

QCoro::Task<QString> SaveFolderService::ensureDefaultSaveFolder() const
{
    const QString path = co_await defaultSaveFolderPath();
    // mkpath also succeeds when the folder already exists, so repeated calls do no harm.
    if (!QDir().mkpath(path)) {
        throw IoError(u"Cannot create folder %1"_s.arg(path));
    }
    co_return path;
}

QString SaveFolderService::toDisplayPath(const QString &path)
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        home = qEnvironmentVariable("USERPROFILE");
    }
    if (home.isEmpty() || !path.startsWith(home)) {
        return path;
    }
    // For home /home/ann, /home/ann/Docs/in leaves /Docs/in here and ends as Docs/in; the home
    // folder itself ends as an empty string.
    QString rest = path.mid(home.size());
    // Only a whole folder name counts as the home prefix: /home/ann is not inside /home/an.
    const bool endsAtSeparator = home.endsWith(u'/') || home.endsWith(u'\\');
    // A home of / already ends at a separator, so /srv leaves srv, which needs no separator in
    // front.
    if (!rest.isEmpty() && !endsAtSeparator && rest.front() != u'/' && rest.front() != u'\\') {
        return path;
    }
    if (rest.startsWith(u'/') || rest.startsWith(u'\\')) {
        rest.remove(0, 1);
    }
    return QDir::toNativeSeparators(rest);
}

QCoro::Task<std::optional<QString>> SaveFolderService::pickDirectory() const
{
    co_return co_await _platform.pickDirectory(kPickerTitle);
}

QCoro::Task<> SaveFolderService::openFolder(QString path) const
{
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) {
        throw IoError(u"Cannot create folder %1"_s.arg(path));
    }
    // Awaited into locals: with GCC 12 a throw in the statement that holds the co_await leaks the
    // awaited task's frame.
    const bool shown = co_await _platform.showFolder(path);
    if (shown) {
        co_return;
    }
    const bool opened = co_await _platform.openPath(path);
    if (!opened) {
        throw IoError(u"Cannot open folder %1"_s.arg(path));
    }
}

QCoro::Task<> SaveFolderService::openFile(QString path) const
{
    if (!QFileInfo(path).isFile()) {
        co_return;
    }
    const bool opened = co_await _platform.openPath(path);
    if (!opened) {
        // Failure is only logged here, unlike in openFolder(), which throws.
        qCDebug(lcPlatform) << "no application opened" << path;
    }
}

QCoro::Task<> SaveFolderService::revealFile(QString path) const
{
    const QFileInfo file(path);
    if (file.isFile()) {
        const bool shown = co_await _platform.revealFile(file.absoluteFilePath());
        if (shown) {
            co_return;
        }
    }
    // Reached when the file is gone or no file manager took the request; /a/b.txt opens /a, which
    // openFolder() creates if missing, and its IoError passes to the caller.
    co_await openFolder(file.absolutePath());
}

} // namespace kestrelink
