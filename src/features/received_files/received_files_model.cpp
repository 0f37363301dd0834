/*
 * Shows the store's received files as a searchable, filterable, sortable list for QML. Each
 * change, whether from the store's `changed` signal, a setter or a header click, ends in
 * refresh(), which recomputes the whole visible list and passes it to replaceRows(); data() then
 * serves single fields of those rows. Search text, filter and order share the one signal
 * `viewChanged`, emitted after the rows are updated so that handlers see the new table. Row
 * actions take an entry id, not a row number, so they do not depend on the current order.
 */
#include "received_files_model.h"

#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/enum_names.h"
#include "core/utils/formatters.h"
#include "core/utils/logging.h"
#include "features/transfer/models/file_type.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// These words are an interface to QML: filterMenu() hands them out as `value` and setFilterName()
// reads them back, so both directions must use this one table.
constexpr EnumNames<ReceivedFilter, 5> kFilterNames(ReceivedFilter::all,
                                                    {{{ReceivedFilter::all, u"all"},
                                                      {ReceivedFilter::pdf, u"pdf"},
                                                      {ReceivedFilter::images, u"images"},
                                                      {ReceivedFilter::favorites, u"favorites"},
                                                      {ReceivedFilter::newest, u"newest"}}});
constexpr EnumNames<ReceivedSort, 4> kSortNames(ReceivedSort::receivedDesc,
                                                {{{ReceivedSort::receivedDesc, u"receivedDesc"},
                                                  {ReceivedSort::receivedAsc, u"receivedAsc"},
                                                  {ReceivedSort::nameAsc, u"nameAsc"},
                                                  {ReceivedSort::nameDesc, u"nameDesc"}}});

constexpr auto kArrowUp = u"arrow_upward";
constexpr auto kNeutral = u"unfold_more";

bool passes(const ReceivedFile &file, ReceivedFilter filter)
{
    // There is no default label, so a compiler can warn when a new filter has no case; `all`
    // leaves the switch and accepts the file.
    switch (filter) {
    case ReceivedFilter::pdf:
        return file.kind() == ReceivedFileKind::pdf;
    case ReceivedFilter::images:
        return file.kind() == ReceivedFileKind::image;
    case ReceivedFilter::favorites:
        return file.isFavorite();
    case ReceivedFilter::newest:
        return file.isNew();
    case ReceivedFilter::all:
        break;
    }
    return true;
}

} // namespace

// Returns untranslated literals. QT_TR_NOOP only marks them for extraction, and the callers pass
// them to tr() when the text is needed, so the language in force at that moment applies. The menu
// and button texts can differ: `all` is "All files" in the menu, but the button then reads
// "Filter".
ReceivedFilesModel::FilterText ReceivedFilesModel::filterText(ReceivedFilter filter)
{
    switch (filter) {
    case ReceivedFilter::pdf:
        return {QT_TR_NOOP("PDF only"), QT_TR_NOOP("PDF")};
    case ReceivedFilter::images:
        return {QT_TR_NOOP("Images"), QT_TR_NOOP("Images")};
    case ReceivedFilter::favorites:
        return {QT_TR_NOOP("Favorites"), QT_TR_NOOP("Favorites")};
    case ReceivedFilter::newest:
        return {QT_TR_NOOP("New"), QT_TR_NOOP("New")};
    case ReceivedFilter::all:
        break;
    }
    return {QT_TR_NOOP("All files"), QT_TR_NOOP("Filter")};
}

ReceivedFilesModel::ReceivedFilesModel(QObject *parent) : KeyedListModel(parent)
{
    // The count can only change through inserted or removed rows; a move or a changed field emits
    // neither signal.
    connect(this, &QAbstractItemModel::rowsInserted, this, &ReceivedFilesModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ReceivedFilesModel::countChanged);
}

QList<ReceivedFile> ReceivedFilesModel::visible(const QList<ReceivedFile> &files, const QString &query,
                                                ReceivedFilter filter, ReceivedSort sort)
{
    // A query of spaces only becomes empty and matches every file; "  RePort " becomes "report"
    // and finds "Q3-Report.docx".
    const QString needle = query.trimmed().toLower();
    QList<ReceivedFile> kept;
    for (const ReceivedFile &file : files) {
        const bool matches = needle.isEmpty() || file.name().toLower().contains(needle) ||
                             file.sourceDevice().toLower().contains(needle) ||
                             file.typeLabel().toLower().contains(needle);
        if (matches && passes(file, filter)) {
            kept.append(file);
        }
    }
    // Stable, so that entries that compare equal keep the store's order.
    std::stable_sort(kept.begin(), kept.end(), [sort](const ReceivedFile &a, const ReceivedFile &b) {
        // Descending orders swap the operands instead of negating the result. A negated comparison
        // would be true both ways for equal entries, which breaks the strict ordering
        // std::stable_sort requires. For nameDesc, "beta" against "Alpha" asks whether "alpha" <
        // "beta", which is true, so "beta" comes first.
        switch (sort) {
        case ReceivedSort::receivedAsc:
            return a.receivedAt() < b.receivedAt();
        case ReceivedSort::nameAsc:
            return a.name().toLower() < b.name().toLower();
        case ReceivedSort::nameDesc:
            return b.name().toLower() < a.name().toLower();
        case ReceivedSort::receivedDesc:
            break;
        }
        return b.receivedAt() < a.receivedAt();
    });
    return kept;
}

void ReceivedFilesModel::refresh()
{
    // Without a store, or after it was destroyed and the QPointer became null, the table is
    // emptied.
    replaceRows(_store ? visible(_store->files(), _searchText, _filter, _sort) : QList<ReceivedFile>());
}

void ReceivedFilesModel::setStore(ReceivedFilesStore *store)
{
    if (_store == store) {
        return;
    }
    if (_store) {
        // Drops the connections from the old store to this model; otherwise its changes would go
        // on triggering refreshes.
        QObject::disconnect(_store, nullptr, this, nullptr);
    }
    _store = store;
    if (_store) {
        connect(_store, &ReceivedFilesStore::changed, this, &ReceivedFilesModel::refresh);
    }
    refresh();
    Q_EMIT storeChanged();
}

void ReceivedFilesModel::setSearchText(const QString &text)
{
    if (text != _searchText) {
        _searchText = text;
        refresh();
        Q_EMIT viewChanged();
    }
}

void ReceivedFilesModel::setFilter(ReceivedFilter filter)
{
    if (filter != _filter) {
        _filter = filter;
        refresh();
        Q_EMIT viewChanged();
    }
}

QString ReceivedFilesModel::filterName() const
{
    return kFilterNames.name(_filter);
}

void ReceivedFilesModel::setFilterName(const QString &name)
{
    // Goes through setFilter(), so naming the current filter neither refreshes nor emits.
    setFilter(kFilterNames.parse(name));
}

QString ReceivedFilesModel::filterLabel() const
{
    return tr(filterText(_filter).buttonLabel);
}

QString ReceivedFilesModel::sortName() const
{
    return kSortNames.name(_sort);
}

QString ReceivedFilesModel::nameSortIcon() const
{
    // Only ascending order gets the arrow; descending and sorting by the other column both show
    // the neutral icon.
    return QString::fromUtf16(_sort == ReceivedSort::nameAsc ? kArrowUp : kNeutral);
}

QString ReceivedFilesModel::receivedSortIcon() const
{
    return QString::fromUtf16(_sort == ReceivedSort::receivedAsc ? kArrowUp : kNeutral);
}

void ReceivedFilesModel::clickName()
{
    // From any other order the first click sorts A to Z and the next reverses it: receivedDesc,
    // nameAsc, nameDesc, nameAsc.
    _sort = _sort == ReceivedSort::nameAsc ? ReceivedSort::nameDesc : ReceivedSort::nameAsc;
    refresh();
    Q_EMIT viewChanged();
}

void ReceivedFilesModel::clickReceived()
{
    // Coming from a name order, the first click puts the newest first. In the initial order,
    // receivedDesc, the first click already switches to oldest first.
    _sort = _sort == ReceivedSort::receivedDesc ? ReceivedSort::receivedAsc : ReceivedSort::receivedDesc;
    refresh();
    Q_EMIT viewChanged();
}

QVariantList ReceivedFilesModel::filterMenu() const
{
    QVariantList entries;
    // This list fixes the menu's order. A new filter must be added here too, besides the name
    // table, passes() and filterText().
    for (const ReceivedFilter filter : {ReceivedFilter::all, ReceivedFilter::pdf, ReceivedFilter::images,
                                        ReceivedFilter::favorites, ReceivedFilter::newest}) {
        entries.append(QVariantMap{{u"value"_s, kFilterNames.name(filter)},
                                   {u"entry"_s, tr(filterText(filter).menuEntry)}});
    }
    return entries;
}

QVariant ReceivedFilesModel::data(const QModelIndex &index, int role) const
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
    case IsNewRole:
        return file->isNew();
    case IsFavoriteRole:
        return file->isFavorite();
    case TypeIconRole:
        // Icon and long label are derived from the file name, whereas the filters go by kind().
        return fileTypeVisualFor(file->name()).assetPath;
    case TypeLabelRole:
        // The search looks at the file's own typeLabel(), not at this long label, so a word seen
        // in the column need not be found.
        return fileTypeVisualFor(file->name()).longLabel;
    case SizeTextRole:
        return formatFileSize(file->sizeBytes());
    case ReceivedTextRole:
        return formatReceivedTimestamp(file->receivedAt());
    case SourceDeviceRole:
        return file->sourceDevice();
    case SavedPathRole:
        return file->savedPath();
    case PreviewRole:
        // The picture itself for an image that is still there; the view falls back to the type
        // icon when there is none or it cannot be decoded.
        if (file->kind() == ReceivedFileKind::image && !file->savedPath().isEmpty() &&
            QFileInfo(file->savedPath()).isFile()) {
            return QUrl::fromLocalFile(file->savedPath());
        }
        // An empty URL, not an invalid QVariant, keeps the role's type the same for every row.
        return QUrl();
    default:
        return {};
    }
}

QHash<int, QByteArray> ReceivedFilesModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the QML that uses it. Qt::DisplayRole
    // is not listed; QML reads `name` instead.
    return {{FileRole, "file"},
            {IdRole, "fileId"},
            {NameRole, "name"},
            {IsNewRole, "isNew"},
            {IsFavoriteRole, "isFavorite"},
            {TypeIconRole, "typeIcon"},
            {TypeLabelRole, "typeLabel"},
            {SizeTextRole, "sizeText"},
            {ReceivedTextRole, "receivedText"},
            {SourceDeviceRole, "sourceDevice"},
            {SavedPathRole, "savedPath"},
            {PreviewRole, "preview"}};
}

// Searches the store, not the visible rows, so an entry hidden by the search or filter is still
// found. The result is a copy, which stays valid if the store's list changes later.
std::optional<ReceivedFile> ReceivedFilesModel::entry(const QString &id) const
{
    if (_store) {
        for (const ReceivedFile &file : _store->files()) {
            if (file.id() == id) {
                return file;
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<> ReceivedFilesModel::openTask(QString id, QString path)
{
    // A guarded local copy, because the store may be destroyed while markOpened() is awaited, and
    // `_store` may by then point to another one. The first use needs no check: open() starts this
    // task only after entry() found the id in a store.
    QPointer<ReceivedFilesStore> store = _store;
    co_await store->markOpened(id);
    if (store) {
        co_await store->saveFolderService().openFile(path);
    }
}

QCoro::QmlTask ReceivedFilesModel::open(const QString &id)
{
    const auto file = entry(id);
    const bool found = file && !file->savedPath().isEmpty();
    // An unknown id or an entry without a saved path takes the nothingToDo() branch, so QML gets a
    // task in either case.
    return qmlTask(found ? openTask(id, file->savedPath()) : nothingToDo(), lcTransfer(), "opening a file");
}

QCoro::QmlTask ReceivedFilesModel::reveal(const QString &id)
{
    const auto file = entry(id);
    const bool found = file && !file->savedPath().isEmpty();
    // `found` implies a store, as entry() returns nothing without one, so `_store` is not checked
    // again.
    return qmlTask(found ? _store->saveFolderService().revealFile(file->savedPath()) : nothingToDo(),
                   lcTransfer(), "showing a file");
}

QCoro::QmlTask ReceivedFilesModel::toggleFavorite(const QString &id)
{
    // Unlike open() and reveal(), this does no lookup here and passes the id straight to the
    // store.
    return qmlTask(_store ? _store->toggleFavorite(id) : nothingToDo(), lcTransfer(), "marking a favourite");
}

QCoro::QmlTask ReceivedFilesModel::remove(const QString &id)
{
    return qmlTask(_store ? _store->remove(id) : nothingToDo(), lcTransfer(), "deleting a file");
}

QString ReceivedFilesModel::deleteQuestion(const QString &name)
{
    // The name is inserted after translation, so the lookup uses the fixed source text. With a
    // single arg() call, a name that itself contains "%1" is inserted unchanged.
    return tr("Remove \"%1\" from Received Files and delete it from this PC?").arg(name);
}

} // namespace kestrelink
