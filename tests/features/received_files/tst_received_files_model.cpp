// The Received Files table: which entries show for a search and a filter, in which order, how the
// headers' clicks change the order and their icons, and how the table follows the store.
#include "core/platform/save_folder_service.h"
#include "features/received_files/received_files_model.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Test data columns carry their values through Qt's meta-type system. Both enums are therefore
// declared here, at global scope as the macro requires, ahead of the addColumn and QFETCH calls
// that name them.
Q_DECLARE_METATYPE(ReceivedFilter)
Q_DECLARE_METATYPE(ReceivedSort)

namespace {

// A fixed base time keeps the order independent of the clock: minute 1 becomes 09:01 and minute 5
// becomes 09:05.
const QDateTime kStart(QDate(2025, 3, 1), QTime(9, 0));

// The kind is derived from the name, while the label can be overridden. That lets a test build an
// entry whose label and kind disagree.
ReceivedFile entry(const QString &name, int minute, const QString &from = u"Phone"_s, bool favorite = false,
                   bool isNew = false, std::optional<QString> label = std::nullopt)
{
    return ReceivedFile(name, name, ReceivedFilesStore::kindForName(name),
                        label.value_or(ReceivedFilesStore::typeLabelForName(name)), 100, from,
                        kStart.addSecs(60 * minute), QString(), favorite, isNew);
}

// Received in this order: minute 1 to 5.
QList<ReceivedFile> sample()
{
    // The values are chosen to separate look-alike rules. scan-002 is labelled PDF but has no
    // extension, so a search for the label and the PDF filter give different results. The capital
    // B in Beach.jpg would sort before anim.gif if case counted.
    return {entry(u"scan.pdf"_s, 1, u"Phone"_s, false, true), entry(u"Beach.jpg"_s, 2, u"Pixel 8"_s, true),
            entry(u"anim.gif"_s, 3, u"Pixel 8"_s),
            entry(u"scan-002"_s, 4, u"Tablet"_s, false, true, u"PDF"_s),
            entry(u"notes.txt"_s, 5, u"Phone"_s, true)};
}

// Joining the names into one string checks content and order in a single comparison. An empty list
// gives an empty string, which is what the rows without matches expect.
QString names(const QList<ReceivedFile> &files)
{
    QStringList list;
    for (const ReceivedFile &file : files) {
        list.append(file.name());
    }
    return list.join(u", "_s);
}

} // namespace

class TestReceivedFilesModel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<SaveFolderService> _saveFolder;
    // Built with a reference to the service above, so it has to be destroyed before that service.
    std::unique_ptr<ReceivedFilesStore> _store;

    QString inbox() const { return QDir(_dir->path()).filePath(u"inbox"_s); }

    // Reads through index() and data() as a view would, so the result reflects the rows the model
    // exposes and not the store's own list.
    QString rowNames(const ReceivedFilesModel &model) const
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row) {
            list.append(model.data(model.index(row), ReceivedFilesModel::NameRole).toString());
        }
        return list.join(u", "_s);
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so each starts with its own folder and a
    // new store.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        const QString in = inbox();
        // The path is captured by value because the local variable ends with init, while the
        // service keeps living through the test.
        _saveFolder = std::make_unique<SaveFolderService>(
            [in]() -> QCoro::Task<std::optional<QString>> { co_return in; });
        const QString folder = _dir->path();
        _store = std::make_unique<ReceivedFilesStore>(*_saveFolder, [folder] { return folder; });
        await(_store->start());
    }
    void cleanup()
    {
        // Users go before what they use: the store refers to the service, and both work with paths
        // inside the temporary folder, which is deleted last.
        _store.reset();
        _saveFolder.reset();
        _dir.reset();
    }

    // Values are streamed in the order the columns are added, and plain literals are stored as
    // QString.
    void visibleEntries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<ReceivedFilter>("filter");
        QTest::addColumn<ReceivedSort>("sort");
        QTest::addColumn<bool>("withoutPdfs");
        QTest::addColumn<QString>("expected");
        const auto all = ReceivedFilter::all;
        // This local is a sort order. ReceivedFilter::newest, used in the "new" row below, is a
        // filter that keeps entries flagged as new.
        const auto newest = ReceivedSort::receivedDesc;
        QTest::newRow("everything, newest first")
            << "" << all << newest << false << "notes.txt, scan-002, anim.gif, Beach.jpg, scan.pdf";
        QTest::newRow("oldest first") << "" << all << ReceivedSort::receivedAsc << false
                                      << "scan.pdf, Beach.jpg, anim.gif, scan-002, notes.txt";
        QTest::newRow("name A to Z, case ignored") << "" << all << ReceivedSort::nameAsc << false
                                                   << "anim.gif, Beach.jpg, notes.txt, scan-002, scan.pdf";
        QTest::newRow("name Z to A") << "" << all << ReceivedSort::nameDesc << false
                                     << "scan.pdf, scan-002, notes.txt, Beach.jpg, anim.gif";
        QTest::newRow("search phone: the source")
            << "phone" << all << newest << false << "notes.txt, scan.pdf";
        // The spaces and capitals in the query must not matter. scan-002 has no "pdf" in its name
        // and is found through its label alone.
        QTest::newRow("search pdf: the label too")
            << " PDF " << all << newest << false << "scan-002, scan.pdf";
        QTest::newRow("search nothing matches") << "zzz" << all << newest << false << "";
        QTest::newRow("PDF only: by kind") << "" << ReceivedFilter::pdf << newest << false << "scan.pdf";
        // Only scan.pdf is taken out of the sample. scan-002 stays in the input, so the empty
        // result shows that its PDF label does not satisfy the filter.
        QTest::newRow("PDF only with no PDFs") << "" << ReceivedFilter::pdf << newest << true << "";
        QTest::newRow("images: not the gif")
            << "" << ReceivedFilter::images << newest << false << "Beach.jpg";
        QTest::newRow("favorites") << "" << ReceivedFilter::favorites << newest << false
                                   << "notes.txt, Beach.jpg";
        QTest::newRow("new") << "" << ReceivedFilter::newest << newest << false << "scan-002, scan.pdf";
        // Both conditions must hold: "pixel" matches Beach.jpg and anim.gif, favorites are
        // Beach.jpg and notes.txt, and only Beach.jpg is in both.
        QTest::newRow("search and filter")
            << "pixel" << ReceivedFilter::favorites << newest << false << "Beach.jpg";
    }
    void visibleEntries()
    {
        QFETCH(QString, query);
        QFETCH(ReceivedFilter, filter);
        QFETCH(ReceivedSort, sort);
        QFETCH(bool, withoutPdfs);
        QList<ReceivedFile> files = sample();
        if (withoutPdfs) {
            files.removeIf([](const ReceivedFile &file) { return file.kind() == ReceivedFileKind::pdf; });
        }
        // visible() is static and takes the list directly, so this needs neither a model nor a
        // store.
        QTEST(names(ReceivedFilesModel::visible(files, query, filter, sort)), "expected");
    }

    // "Received" once from the start: oldest first with the upward arrow; again: newest first. Then
    // "Name": A to Z with the arrow; again: Z to A with the neutral icon.
    void headerClicks()
    {
        ReceivedFilesModel model;
        QCOMPARE(model.sortName(), u"receivedDesc"_s);
        QCOMPARE(model.receivedSortIcon(), u"unfold_more"_s);
        QCOMPARE(model.nameSortIcon(), u"unfold_more"_s);
        // Each row is one click, with the state expected after it, and builds on the row before.
        // The last one shows that coming back from the name order starts at newest first, whereas
        // the first click, made when newest first was already active, flips to oldest first.
        const QList<std::tuple<bool, QString, QString, QString>> clicks{
            {false, u"receivedAsc"_s, u"unfold_more"_s, u"arrow_upward"_s},
            {false, u"receivedDesc"_s, u"unfold_more"_s, u"unfold_more"_s},
            {true, u"nameAsc"_s, u"arrow_upward"_s, u"unfold_more"_s},
            {true, u"nameDesc"_s, u"unfold_more"_s, u"unfold_more"_s},
            {false, u"receivedDesc"_s, u"unfold_more"_s, u"unfold_more"_s},
        };
        for (const auto &[name, sort, nameIcon, receivedIcon] : clicks) {
            name ? model.clickName() : model.clickReceived();
            QCOMPARE(model.sortName(), sort);
            QCOMPARE(model.nameSortIcon(), nameIcon);
            QCOMPARE(model.receivedSortIcon(), receivedIcon);
        }
    }

    void filterTexts()
    {
        ReceivedFilesModel model;
        QCOMPARE(model.filterLabel(), u"Filter"_s);
        QStringList entries;
        for (const QVariant &item : model.filterMenu()) {
            entries.append(item.toMap().value(u"entry"_s).toString());
        }
        QCOMPARE(entries,
                 (QStringList{u"All files"_s, u"PDF only"_s, u"Images"_s, u"Favorites"_s, u"New"_s}));
        // The filter's internal name, its menu entry and the button label are separate texts:
        // "newest" shows as "New", and "pdf" shows as "PDF" although its menu entry reads "PDF
        // only".
        model.setFilterName(u"newest"_s);
        QCOMPARE(model.filterLabel(), u"New"_s);
        model.setFilterName(u"pdf"_s);
        QCOMPARE(model.filterLabel(), u"PDF"_s);
        QCOMPARE(ReceivedFilesModel::deleteQuestion(u"a.pdf"_s),
                 u"Remove \"a.pdf\" from Received Files and delete it from this PC?"_s);
    }

    // A file received while the screen shows is one row inserted; search and order move rows, and
    // nothing resets the table.
    void followsTheStore()
    {
        ReceivedFilesModel model;
        model.setStore(_store.get());
        // The spies are attached after setStore, so whatever the model signals while connecting is
        // not counted.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The names arrive out of alphabetical order, so newest first (c, a, b) and A to Z (a, b,
        // c) give different results.
        for (const QString &name : {u"b.pdf"_s, u"a.jpg"_s, u"c.txt"_s}) {
            writeAll(QDir(inbox()).filePath(name), "x");
            await(_store->recordCompleted(name, QDir(inbox()).filePath(name), 1, u"Pixel"_s));
        }
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(rowNames(model), u"c.txt, a.jpg, b.pdf"_s);
        model.clickName();
        QCOMPARE(rowNames(model), u"a.jpg, b.pdf, c.txt"_s);
        model.setSearchText(u"pdf"_s);
        QCOMPARE(rowNames(model), u"b.pdf"_s);
        model.setSearchText(QString());
        QCOMPARE(model.count(), 3);
        QCOMPARE(reset.size(), 0);
    }

    // Opening clears "New" even when the file is gone (nothing opens); a preview is the picture
    // while it exists, else none (the view shows the type icon).
    void openAndPreview()
    {
        ReceivedFilesModel model;
        model.setStore(_store.get());
        const QString photo = QDir(inbox()).filePath(u"photo.jpg"_s);
        // The content is 17 bytes, the size recorded below. It is no real picture, so the preview
        // check rests on the file's name and existence, not on decoding it.
        writeAll(photo, "not really a jpeg");
        await(_store->recordCompleted(u"photo.jpg"_s, photo, 17, u"Pixel"_s));
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, ReceivedFilesModel::PreviewRole).toUrl(), QUrl::fromLocalFile(photo));
        QVERIFY(model.data(row, ReceivedFilesModel::IsNewRole).toBool());
        QVERIFY(QFile::remove(photo));
        // No store call happens between the removal and this read, so the model has to look at the
        // disk when the role is requested.
        QCOMPARE(model.data(row, ReceivedFilesModel::PreviewRole).toUrl(), QUrl());
        // Attached only now, so that the single change counted below comes from open().
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QString id = model.data(row, ReceivedFilesModel::IdRole).toString();
        model.open(id);
        // The flag may clear only after open() returns, so this keeps the event loop running until
        // it does. The index is fetched anew on each try.
        QTRY_VERIFY(!model.data(model.index(0), ReceivedFilesModel::IsNewRole).toBool());
        QCOMPARE(changed.size(), 1);
        // The store's own entry must have changed too, not just what the model displays.
        QVERIFY(!_store->files().first().isNew());
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestReceivedFilesModel)
#include "tst_received_files_model.moc"
