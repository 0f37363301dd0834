/*
 * Holds the received files in memory and mirrors them to a JSON file in the support directory. A
 * change builds a new list, hands it to `replace`, which caps it and tells the recent files model
 * and the listeners, and then awaits `persist`, so memory is ahead of the disk when a write fails.
 * `start` reads the stored list before it scans the save folder, because the scan skips paths
 * already listed. The list has to reach `replace` newest first, since the cap cuts from the end.
 */
#include "received_files_store.h"

#include "core/security/secure_random.h"
#include "core/ui/qml_singleton.h"
#include "core/utils/io_error.h"
#include "core/utils/json_file.h"
#include "core/utils/logging.h"
#include "features/transfer/models/file_type.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <array>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// The files the list takes from the save folder: PDF documents and these images.
constexpr std::u16string_view kPdfEnding = u".pdf";
// Lower case, because `kindForName` lowers the name before it compares.
constexpr std::array<std::u16string_view, 5> kImageEndings{u".jpg", u".jpeg", u".png", u".webp", u".heic"};

// Writes local time with milliseconds and no offset, such as 14:05:09.120 for the time part.
// `readList` takes text without an offset as local time again, so both sides have to keep to this
// form.
QString formatLocalTimestamp(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

// Stable, so entries with equal times keep their order: in `syncFromSaveFolder` those already
// listed stay ahead of those just found.
void sortNewestFirst(QList<ReceivedFile> &files)
{
    std::stable_sort(files.begin(), files.end(), [](const ReceivedFile &a, const ReceivedFile &b) {
        return a.receivedAt() > b.receivedAt();
    });
}

// The keys have to match those `readList` looks up. The kind is not stored; it is worked out again
// from the name on loading.
Json toJson(const ReceivedFile &file)
{
    return Json{{"id", toStd(file.id())},
                {"name", toStd(file.name())},
                {"typeLabel", toStd(file.typeLabel())},
                {"sizeBytes", file.sizeBytes()},
                {"sourceDevice", toStd(file.sourceDevice())},
                {"receivedAt", toStd(formatLocalTimestamp(file.receivedAt()))},
                {"savedPath", toStd(file.savedPath())},
                {"isFavorite", file.isFavorite()},
                {"isNew", file.isNew()}};
}

} // namespace

ReceivedFilesStore::ReceivedFilesStore(SaveFolderService &saveFolderService,
                                       SupportDirectoryProvider directory, QObject *parent)
    : QObject(parent), _saveFolderService(saveFolderService), _directory(std::move(directory))
{
}

ReceivedFilesStore *ReceivedFilesStore::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<ReceivedFilesStore>::create();
}

// Only the ending counts, in any case: "Scan.PDF" is a pdf, "a.jpeg" an image, and "a.pdf.zip" is
// other.
ReceivedFileKind ReceivedFilesStore::kindForName(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QStringView(kPdfEnding))) {
        return ReceivedFileKind::pdf;
    }
    const bool image =
        std::any_of(kImageEndings.begin(), kImageEndings.end(),
                    [&](std::u16string_view ending) { return lower.endsWith(QStringView(ending)); });
    return image ? ReceivedFileKind::image : ReceivedFileKind::other;
}

QString ReceivedFilesStore::typeLabelForName(const QString &name)
{
    return fileTypeVisualFor(name).shortLabel;
}

bool ReceivedFilesStore::isSupportedFile(const QString &name)
{
    return kindForName(name) != ReceivedFileKind::other;
}

QString ReceivedFilesStore::storePath() const
{
    return QDir(_directory()).filePath(kFileName);
}

qsizetype ReceivedFilesStore::indexOf(const QString &id) const
{
    const auto it =
        std::find_if(_files.cbegin(), _files.cend(), [&](const ReceivedFile &f) { return f.id() == id; });
    return it == _files.cend() ? -1 : it - _files.cbegin();
}

void ReceivedFilesStore::replace(QList<ReceivedFile> files)
{
    // With 103 entries the last three leave the list; their files on disk are not touched.
    if (files.size() > kMaxEntries) {
        files.resize(kMaxEntries);
    }
    // The new list is in place before the model refreshes and the signal goes out, so whoever
    // calls `files()` in response gets the new entries.
    _files = std::move(files);
    _recent.refresh();
    Q_EMIT changed();
}

QCoro::Task<> ReceivedFilesStore::start()
{
    if (_started) {
        co_return;
    }
    // Set before the first await, so a second call made during loading returns at once instead of
    // loading twice. It does not wait for the first call to end.
    _started = true;
    QPointer<ReceivedFilesStore> self(this);
    co_await load();
    // The store may be destroyed while this coroutine is suspended; the guarded pointer is then
    // null and no member is touched.
    if (self) {
        co_await syncFromSaveFolder();
    }
}

QList<ReceivedFile> ReceivedFilesStore::readList(const QByteArray &bytes,
                                                 const std::function<bool(const QString &)> &exists,
                                                 const QDateTime &loadedAt)
{
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so ends as an empty list.
    const Json list = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!list.is_array()) {
        return {};
    }
    QList<ReceivedFile> files;
    for (const Json &element : list) {
        if (!element.is_object()) {
            continue;
        }
        const QString savedPath = jsonfile::optionalText(element, "savedPath").value_or(QString()).trimmed();
        const QString name = jsonfile::optionalText(element, "name").value_or(QString()).trimmed();
        // An entry without a path, a name or an existing file is skipped on its own, whereas a
        // field of the wrong type throws and gives up the whole list.
        if (savedPath.isEmpty() || name.isEmpty() || !exists(savedPath)) {
            continue;
        }
        // Blank text counts as missing. Other text is kept as stored, including spaces around it.
        const auto nonBlank = [](const std::optional<QString> &value) {
            return value && !value->trimmed().isEmpty() ? value : std::nullopt;
        };
        const QString id = nonBlank(jsonfile::optionalText(element, "id")).value_or(generateUuidV4());
        const QString typeLabel =
            nonBlank(jsonfile::optionalText(element, "typeLabel")).value_or(typeLabelForName(name));
        // A missing or null size reads as 0.
        qint64 size = 0;
        if (const auto it = element.find("sizeBytes"); it != element.end() && !it->is_null()) {
            if (!it->is_number()) {
                throw std::runtime_error("received files: sizeBytes is not a number");
            }
            size = jsonfile::truncatedInteger(*it);
        }
        const QString source = nonBlank(jsonfile::optionalText(element, "sourceDevice")).value_or(u"Phone"_s);
        const auto when = jsonfile::optionalText(element, "receivedAt");
        QDateTime receivedAt = when ? QDateTime::fromString(*when, Qt::ISODateWithMs) : QDateTime();
        // An entry whose time is missing or unreadable gets the loading time, which sorts it near
        // the top.
        if (!receivedAt.isValid()) {
            receivedAt = loadedAt;
        }
        // A missing or null flag is false; a value such as 1 or "true" throws.
        const auto flag = [&](const char *key) {
            const auto it = element.find(key);
            if (it != element.end() && !it->is_null() && !it->is_boolean()) {
                throw std::runtime_error(std::string("received files: ") + key + " is not a boolean");
            }
            return it != element.end() && it->is_boolean() && it->get<bool>();
        };
        const bool favourite = flag("isFavorite");
        const bool isNew = flag("isNew");
        files.append(ReceivedFile(id, name, kindForName(name), typeLabel, size, source,
                                  receivedAt.toLocalTime(), savedPath, favourite, isNew));
    }
    sortNewestFirst(files);
    return files;
}

Json ReceivedFilesStore::writeList(const QList<ReceivedFile> &files)
{
    Json list = Json::array();
    for (const ReceivedFile &file : files) {
        list.push_back(toJson(file));
    }
    return list;
}

QCoro::Task<> ReceivedFilesStore::load()
{
    // A throw from `readList` comes before `replace` runs, so the list in memory stays as it was.
    // Catching it here lets `start` go on to the folder scan.
    try {
        QFile file(storePath());
        if (!file.open(QIODevice::ReadOnly)) {
            co_return;
        }
        const QByteArray bytes = file.readAll();
        replace(readList(
            bytes, [](const QString &path) { return QFileInfo::exists(path); },
            QDateTime::currentDateTime()));
    } catch (const std::exception &error) {
        qCDebug(lcTransfer) << "received files list not loaded:" << error.what();
    }
    co_return;
}

// Writes the whole list each time. The failures caught here do not reach the callers, so `remove`
// goes on to delete the file even when the list could not be written.
QCoro::Task<> ReceivedFilesStore::persist()
{
    try {
        jsonfile::write(storePath(), writeList(_files), jsonfile::Layout::compact);
    } catch (const IoError &error) {
        // The list in memory stays as it is; the next change writes it again.
        qCWarning(lcTransfer).noquote() << u"received files list not written: "_s + error.message();
    } catch (const std::exception &error) {
        qCWarning(lcTransfer) << "received files list not written:" << error.what();
    }
    co_return;
}

QCoro::Task<> ReceivedFilesStore::syncFromSaveFolder()
{
    QPointer<ReceivedFilesStore> self(this);
    QString folder;
    try {
        folder = co_await _saveFolderService.ensureDefaultSaveFolder();
    } catch (const std::exception &error) {
        qCDebug(lcTransfer) << "save folder not synced:" << error.what();
        co_return;
    }
    // The await above may outlive the store, so `self` is checked before `_files` is read.
    if (!self || !QFileInfo(folder).isDir()) {
        co_return;
    }
    // Paths are compared as exact text, which is why the scan below converts each path to native
    // separators first.
    QSet<QString> known;
    for (const ReceivedFile &file : std::as_const(_files)) {
        known.insert(file.savedPath());
    }
    QList<ReceivedFile> found;
    // Without the subdirectories flag only the folder's own files are visited, not those in
    // folders below it.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo info(entries.next());
        const QString name = info.fileName();
        const QString path = QDir::toNativeSeparators(info.filePath());
        if (!info.isFile() || !isSupportedFile(name) || known.contains(path)) {
            continue;
        }
        // The modification time stands in for the time of receipt, and the entry is not marked new
        // because no transfer has just delivered it.
        found.append(ReceivedFile(generateUuidV4(), name, kindForName(name), typeLabelForName(name),
                                  info.size(), u"Phone"_s, info.lastModified(), path, false, false));
    }
    // Nothing found means no signal and no write.
    if (found.isEmpty()) {
        co_return;
    }
    // The cap applies to the merged list: 98 listed and 5 found make 103, and the three oldest go,
    // whichever side they came from.
    QList<ReceivedFile> files = _files + found;
    sortNewestFirst(files);
    replace(std::move(files));
    co_await persist();
}

// The arguments are taken by value so that the coroutine's own copies last across its awaits.
QCoro::Task<> ReceivedFilesStore::recordCompleted(QString name, QString savedPath, qint64 sizeBytes,
                                                  QString sourceDevice)
{
    savedPath = savedPath.trimmed();
    if (savedPath.isEmpty() || name.trimmed().isEmpty()) {
        co_return;
    }
    // The new entry goes first and carries the current time, so the list is not sorted again.
    QList<ReceivedFile> files;
    files.append(ReceivedFile(generateUuidV4(), name, kindForName(name), typeLabelForName(name),
                              std::max<qint64>(0, sizeBytes),
                              sourceDevice.trimmed().isEmpty() ? u"Phone"_s : sourceDevice,
                              QDateTime::currentDateTime(), savedPath, false, true));
    for (const ReceivedFile &file : std::as_const(_files)) {
        // An old entry stays only when both its path and its name differ. Receiving "Photo.jpg"
        // therefore drops a listed "photo.JPG" from another folder too; its file stays on disk,
        // and its favourite mark is not carried over.
        if (file.savedPath() != savedPath && file.name().compare(name, Qt::CaseInsensitive) != 0) {
            files.append(file);
        }
    }
    replace(std::move(files));
    co_await persist();
}

QCoro::Task<> ReceivedFilesStore::remove(QString id)
{
    const qsizetype index = indexOf(id);
    if (index < 0) {
        co_return;
    }
    // Copied before `replace`, which takes the entry away. After the await only this local copy is
    // used.
    const QString path = _files[index].savedPath();
    QList<ReceivedFile> files = _files;
    files.removeIf([&](const ReceivedFile &f) { return f.id() == id; });
    replace(std::move(files));
    co_await persist();
    // A file that is already gone is no failure. One that cannot be deleted stays in place, and a
    // later folder scan can list it again under a new id.
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path)) {
        qCDebug(lcTransfer) << "could not delete" << path;
    }
}

QCoro::Task<> ReceivedFilesStore::toggleFavorite(QString id)
{
    const qsizetype index = indexOf(id);
    if (index < 0) {
        co_return;
    }
    // Edits a copy, so that `_files` changes only through `replace` and the change is announced.
    QList<ReceivedFile> files = _files;
    files[index] = files[index].with({.isFavorite = !files[index].isFavorite()});
    replace(std::move(files));
    co_await persist();
}

QCoro::Task<> ReceivedFilesStore::markOpened(QString id)
{
    const qsizetype index = indexOf(id);
    // Opening an entry that is no longer new stops here, which spares a signal and a rewrite of
    // the stored list.
    if (index < 0 || !_files[index].isNew()) {
        co_return;
    }
    QList<ReceivedFile> files = _files;
    files[index] = files[index].with({.isNew = false});
    replace(std::move(files));
    co_await persist();
}

} // namespace kestrelink
