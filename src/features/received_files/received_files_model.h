#pragma once

#include "core/utils/keyed_list_model.h"
#include "features/transfer/models/received_file.h"
#include "features/transfer/services/received_files_store.h"

#include <QCoroQmlTask>
#include <QPointer>
#include <QQmlEngine>

namespace kestrelink {

enum class ReceivedFilter { all, pdf, images, favorites, newest };
enum class ReceivedSort { receivedDesc, receivedAsc, nameAsc, nameDesc };

// The Received Files screen's table: the store's entries that match the search and the filter, in
// the chosen order. It follows the store, so a file received while the screen is shown appears at
// once, and a change of search, filter or order moves rows rather than rebuilding the table.
class ReceivedFilesModel : public KeyedListModel<ReceivedFile> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrelink::ReceivedFilesStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewChanged)
    Q_PROPERTY(QString filter READ filterName WRITE setFilterName NOTIFY viewChanged)
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY viewChanged)
    Q_PROPERTY(QString sort READ sortName NOTIFY viewChanged)
    Q_PROPERTY(QString nameSortIcon READ nameSortIcon NOTIFY viewChanged)
    Q_PROPERTY(QString receivedSortIcon READ receivedSortIcon NOTIFY viewChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        FileRole = Qt::UserRole + 1,
        IdRole,
        NameRole,
        IsNewRole,
        IsFavoriteRole,
        TypeIconRole,
        TypeLabelRole,
        SizeTextRole,
        ReceivedTextRole,
        SourceDeviceRole,
        SavedPathRole,
        PreviewRole,
    };

    // The filter menu: entry, button label (source texts of this class's translations).
    struct FilterText {
        const char *menuEntry;
        const char *buttonLabel;
    };
    static FilterText filterText(ReceivedFilter filter);

    explicit ReceivedFilesModel(QObject *parent = nullptr);

    // The entries to show: those whose name, source or short type label contains the trimmed,
    // lower-cased query, that pass the filter, in the given order.
    static QList<ReceivedFile> visible(const QList<ReceivedFile> &files, const QString &query,
                                       ReceivedFilter filter, ReceivedSort sort);

    int rowCount(const QModelIndex &parent = {}) const override { return KeyedListModel::rowCount(parent); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    ReceivedFilesStore *store() const { return _store; }
    void setStore(ReceivedFilesStore *store);
    QString searchText() const { return _searchText; }
    void setSearchText(const QString &text);
    ReceivedFilter filter() const { return _filter; }
    void setFilter(ReceivedFilter filter);
    QString filterName() const;
    void setFilterName(const QString &name);
    QString filterLabel() const;
    // The model's own order; Qt's sort(column, order) stays as the base class has it.
    using KeyedListModel<ReceivedFile>::sort;
    ReceivedSort sort() const { return _sort; }
    QString sortName() const;
    // Sort icons of the two clickable headers: an upward arrow, or the neutral up-down icon.
    QString nameSortIcon() const;
    QString receivedSortIcon() const;

    // The headers' clicks.
    Q_INVOKABLE void clickName();
    Q_INVOKABLE void clickReceived();
    // The filter menu's entries, in order, for QML: [{ value, entry }].
    Q_INVOKABLE QVariantList filterMenu() const;

    // The rows' actions, by entry id.
    Q_INVOKABLE QCoro::QmlTask open(const QString &id);
    Q_INVOKABLE QCoro::QmlTask reveal(const QString &id);
    Q_INVOKABLE QCoro::QmlTask toggleFavorite(const QString &id);
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);
    // The delete dialog's question about the entry with this name.
    Q_INVOKABLE static QString deleteQuestion(const QString &name);

Q_SIGNALS:
    void storeChanged();
    void viewChanged();
    void countChanged();

protected:
    QString rowKey(const ReceivedFile &file) const override { return file.id(); }

private:
    void refresh();
    std::optional<ReceivedFile> entry(const QString &id) const;
    QCoro::Task<> openTask(QString id, QString path);

    QPointer<ReceivedFilesStore> _store;
    QString _searchText;
    ReceivedFilter _filter = ReceivedFilter::all;
    ReceivedSort _sort = ReceivedSort::receivedDesc;
};

} // namespace kestrelink
