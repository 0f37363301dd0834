#pragma once

#include "core/platform/app_support_directory.h"
#include "core/platform/save_folder_service.h"
#include "core/utils/json_file.h"
#include "features/transfer/models/received_file.h"
#include "features/transfer/models/recent_files_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlEngine>

#include <functional>

namespace kestrelink {

// The list of received files (at most 100, newest first) kept in received_files.json, filled by
// completed transfers and, at start-up, by the supported files already in the save folder.
class ReceivedFilesStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(kestrelink::RecentFilesModel *recentFiles READ recentFiles CONSTANT)

public:
    // How many entries the Home screen's recent files panel shows.
    static constexpr qsizetype kRecentCount = 8;
    static constexpr qsizetype kMaxEntries = 100;
    static inline const QString kFileName = QStringLiteral("received_files.json");

    explicit ReceivedFilesStore(SaveFolderService &saveFolderService,
                                SupportDirectoryProvider directory = appSupportDirectory,
                                QObject *parent = nullptr);

    static ReceivedFilesStore *create(QQmlEngine *, QJSEngine *);

    QList<ReceivedFile> files() const { return _files; }
    // Where the files are saved; the screens that list them open and reveal them through it.
    SaveFolderService &saveFolderService() const { return _saveFolderService; }
    // The newest entries for the Home screen.
    RecentFilesModel *recentFiles() { return &_recent; }

    // Loads the list, then adds what the save folder holds; later calls do nothing.
    QCoro::Task<> start();
    QCoro::Task<> syncFromSaveFolder();
    QCoro::Task<> recordCompleted(QString name, QString savedPath, qint64 sizeBytes, QString sourceDevice);
    QCoro::Task<> remove(QString id); // the list's "delete"
    QCoro::Task<> toggleFavorite(QString id);
    QCoro::Task<> markOpened(QString id);

    // The entries of a stored list, newest first: those whose file `exists`, each with its fields
    // as stored or their defaults (a new id, the type of its name, "Phone", `loadedAt`). Nothing for
    // bytes that are not a JSON array; throws for a field of the wrong type.
    static QList<ReceivedFile> readList(const QByteArray &bytes,
                                        const std::function<bool(const QString &)> &exists,
                                        const QDateTime &loadedAt);
    // The list as it is stored.
    static Json writeList(const QList<ReceivedFile> &files);

    static ReceivedFileKind kindForName(const QString &name);
    static QString typeLabelForName(const QString &name);
    static bool isSupportedFile(const QString &name);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> persist();
    QString storePath() const;
    void replace(QList<ReceivedFile> files);
    // The position of the first entry with this id, or -1.
    qsizetype indexOf(const QString &id) const;

    SaveFolderService &_saveFolderService;
    SupportDirectoryProvider _directory;
    QList<ReceivedFile> _files;
    bool _started = false;
    RecentFilesModel _recent{*this, kRecentCount};
};

} // namespace kestrelink
