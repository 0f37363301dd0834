/*
 * Shows the first files of the store as list rows, up to a fixed limit. The constructor reads no
 * files itself; refresh() copies them in, and data() answers from those copies.
 */
#include "recent_files_model.h"

#include "features/transfer/services/received_files_store.h"

namespace kestrelink {

RecentFilesModel::RecentFilesModel(const ReceivedFilesStore &store, qsizetype limit, QObject *parent)
    : KeyedListModel(parent), _store(store), _limit(limit)
{
    // The count can change only when rows come or go, so a redrawn row does not announce it.
    connect(this, &QAbstractItemModel::rowsInserted, this, &RecentFilesModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RecentFilesModel::countChanged);
}

void RecentFilesModel::refresh()
{
    // With fewer files than the limit, mid() returns them all.
    replaceRows(_store.files().mid(0, _limit));
}

QVariant RecentFilesModel::data(const QModelIndex &index, int role) const
{
    const ReceivedFile *file = rowAt(index);
    if (!file) {
        return {};
    }
    switch (role) {
    case FileRole:
        return QVariant::fromValue(*file);
    case IdRole:
        return file->id();
    case Qt::DisplayRole:
    case NameRole:
        return file->name();
    case SavedPathRole:
        return file->savedPath();
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentFilesModel::roleNames() const
{
    return {{FileRole, "file"}, {IdRole, "fileId"}, {NameRole, "name"}, {SavedPathRole, "savedPath"}};
}

} // namespace kestrelink
