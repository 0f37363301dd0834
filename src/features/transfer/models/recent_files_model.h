#pragma once

#include "core/utils/keyed_list_model.h"
#include "features/transfer/models/received_file.h"

#include <QQmlEngine>

namespace kestrelink {

class ReceivedFilesStore;

// The newest received files, as the Home screen's recent files panel lists them. It follows the
// store: a file received adds one row at the top, a change to one file redraws that row.
class RecentFilesModel : public KeyedListModel<ReceivedFile> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The received files store owns the recent files")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { FileRole = Qt::UserRole + 1, IdRole, NameRole, SavedPathRole };

    RecentFilesModel(const ReceivedFilesStore &store, qsizetype limit, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Reads the store's newest files again.
    void refresh();

Q_SIGNALS:
    void countChanged();

protected:
    QString rowKey(const ReceivedFile &file) const override { return file.id(); }

private:
    const ReceivedFilesStore &_store;
    qsizetype _limit;
};

} // namespace kestrelink
