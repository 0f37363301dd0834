// The received files list: its file format and read rules, sync from the save folder, recording,
// favourites, deletion, the 100-entry cap; and the classification of files by name.
#include "features/transfer/models/file_type.h"
#include "features/transfer/services/received_files_store.h"
#include "support/test_support.h"

#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Runs a real store against real files in a temporary directory and compares what it holds in
// memory with what lies on disk. init gives each test an empty directory and a save folder service
// that answers with the inbox path; the test then makes its own store, usually after placing files
// or a list for start() to find. Store calls are tasks, so each is awaited before its result is
// checked. A second store over the same directory shows what was really written. The
// classification rows need no store instance and check only the functions that go by a file's
// name.
class TestReceivedFilesStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Handed to each store by makeStore, so it is made in init before the first store and reset
    // only in cleanup, when the stores local to a test are already gone.
    std::unique_ptr<SaveFolderService> _saveFolder;

    QString inbox() const { return QDir(_dir->path()).filePath(u"inbox"_s); }
    QString listPath() const { return QDir(_dir->path()).filePath(u"received_files.json"_s); }
    // The store reads its list from the temporary directory, not from the inbox inside it. Each
    // call makes a separate store over the same two folders, so a test can call it again to load
    // what an earlier store wrote. The lambda holds its own copy of the path and does not reach
    // back into the fixture.
    std::unique_ptr<ReceivedFilesStore> makeStore()
    {
        const QString folder = _dir->path();
        return std::make_unique<ReceivedFilesStore>(*_saveFolder, [folder] { return folder; });
    }
    // Puts a file into the inbox and returns its full path, ready to be passed as a saved path. A
    // positive ageDays moves its modification time back by that many days, which fixes the order
    // of files found by a sync; with 0 the time of writing stays.
    QString inboxFile(const QString &name, const QByteArray &bytes = "x", int ageDays = 0)
    {
        const QString path = QDir(inbox()).filePath(name);
        writeAll(path, bytes);
        QFile file(path);
        // setFileTime needs an open file, and ReadWrite keeps the bytes just written, where
        // WriteOnly alone would truncate them.
        if (ageDays > 0 && file.open(QIODevice::ReadWrite)) {
            file.setFileTime(QDateTime::currentDateTime().addDays(-ageDays),
                             QFileDevice::FileModificationTime);
        }
        return path;
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        const QString in = inbox();
        // The path is captured by value because the service calls the lambda after init has
        // returned and its local is gone.
        _saveFolder = std::make_unique<SaveFolderService>(
            [in]() -> QCoro::Task<std::optional<QString>> { co_return in; });
    }
    // The directory goes last, since resetting it deletes everything the test wrote.
    void cleanup()
    {
        _saveFolder.reset();
        _dir.reset();
    }

    // Four things lie in the inbox and two are listed. The GIF is left out although it is the
    // newest, and the folder is left out although its name ends in .pdf. The HEIC is one day old
    // and the PDF two, so the HEIC comes first.
    void syncAddsSupportedFilesNotNew()
    {
        inboxFile(u"a.pdf"_s, "aaa", 2);
        inboxFile(u"b.GIF"_s);
        inboxFile(u"c.HEIC"_s, "c", 1);
        // mkdir makes no parent folders, so this has to come after the inbox exists.
        QDir(inbox()).mkdir(u"folder.pdf"_s);
        auto store = makeStore();
        await(store->start());
        const auto files = store->files();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].name(), u"c.HEIC"_s); // newest first
        QCOMPARE(files[1].name(), u"a.pdf"_s);
        QCOMPARE(files[1].sizeBytes(), 3);
        QCOMPARE(files[1].sourceDevice(), u"Phone"_s);
        QCOMPARE(files[1].kind(), ReceivedFileKind::pdf);
        QVERIFY(!files[0].isNew() && !files[0].isFavorite());
        QVERIFY(QFile::exists(listPath()));
        await(store->start()); // a second start does nothing
        QCOMPARE(store->files().size(), 2);
    }

    // A list that cannot be written is said so in the log; the list in memory and the recent files
    // still show the file, and the next write that succeeds stores it.
    void failedWriteIsReportedNotLost()
    {
        auto store = makeStore();
        await(store->start());
        // A list file may be there since start(), and a folder cannot be made at a path that a
        // file holds.
        QFile::remove(listPath());
        QVERIFY(QDir().mkpath(listPath())); // a folder where the file must go: the save cannot commit
        // Must be set before the call that logs; the test also fails if the expected warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"received files list not written"_s));
        await(store->recordCompleted(u"a.pdf"_s, inboxFile(u"a.pdf"_s), 1, u"Pixel"_s));
        QCOMPARE(store->files().size(), 1);
        QCOMPARE(store->recentFiles()->count(), 1);
        QVERIFY(QFileInfo(listPath()).isDir());

        // Frees the path again, so that the next save can put a file there.
        QVERIFY(QDir(listPath()).removeRecursively());
        await(store->recordCompleted(u"b.pdf"_s, inboxFile(u"b.pdf"_s), 1, u"Pixel"_s));
        auto reread = makeStore();
        await(reread->start());
        QCOMPARE(reread->files().size(), 2);
    }

    // The recent files follow the list row by row: a new file is one row inserted at the top, a
    // change to one file is that row changed, and no more than the newest eight are shown.
    void recentFilesUpdateSingleRows()
    {
        auto store = makeStore();
        await(store->start());
        RecentFilesModel &recent = *store->recentFiles();
        // Nine files for eight rows: f0 is no longer shown and f8, recorded last, is on top.
        for (int i = 0; i < 9; ++i) {
            const QString name = u"f%1.pdf"_s.arg(i);
            await(store->recordCompleted(name, inboxFile(name), 1, u"Pixel"_s));
        }
        QCOMPARE(recent.count(), 8);
        QCOMPARE(recent.data(recent.index(0), RecentFilesModel::NameRole).toString(), u"f8.pdf"_s);

        // The spies are made only now, so that the nine insertions above are not counted.
        QSignalSpy inserted(&recent, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&recent, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&recent, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&recent, &QAbstractItemModel::modelReset);
        await(store->recordCompleted(u"new.pdf"_s, inboxFile(u"new.pdf"_s), 1, u"Pixel"_s));
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row; argument 0 is the parent index.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(removed.size(), 1); // the ninth newest drops out
        QCOMPARE(changed.size(), 0);

        inserted.clear();
        removed.clear();
        // The rows now begin new.pdf, f8.pdf, f7.pdf, so row 2 is f7.pdf: a row in the middle
        // shows that the change is reported where it happened and not at the top.
        const QString id = recent.data(recent.index(2), RecentFilesModel::IdRole).toString();
        await(store->toggleFavorite(id));
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 2);
        QVERIFY(recent.data(recent.index(2), RecentFilesModel::FileRole).value<ReceivedFile>().isFavorite());
        // This spy was never cleared, so it covers both the insertion and the favourite.
        QCOMPARE(reset.size(), 0);
    }

    void recordDeleteFavouriteAndFormat()
    {
        auto store = makeStore();
        await(store->start());
        QSignalSpy changed(store.get(), &ReceivedFilesStore::changed);
        const QString first = inboxFile(u"scan.pdf"_s, "12345");
        // The spaces around the path must be trimmed for it to match the real file, and a blank
        // device name falls back to "Phone".
        await(store->recordCompleted(u"scan.pdf"_s, u"  "_s + first + u" "_s, 5, u"  "_s));
        QCOMPARE(changed.size(), 1);
        const ReceivedFile recorded = store->files().first();
        QCOMPARE(recorded.savedPath(), first);
        QCOMPARE(recorded.sourceDevice(), u"Phone"_s);
        QVERIFY(recorded.isNew());
        QCOMPARE(recorded.typeLabel(), u"PDF"_s);

        // The same name again, in other letters and saved elsewhere, replaces the older entry.
        const QString second = inboxFile(u"SCAN (1).pdf"_s);
        // A negative size is stored as 0. The two saved paths differ, so only the name, compared
        // without regard to case, can link the entries.
        await(store->recordCompleted(u"SCAN.PDF"_s, second, -4, u"Pixel"_s));
        QCOMPARE(store->files().size(), 1);
        QCOMPARE(store->files().first().sizeBytes(), 0);

        // Read after the replacement, so that it belongs to the entry now in the list.
        const QString id = store->files().first().id();
        await(store->toggleFavorite(id));
        QVERIFY(store->files().first().isFavorite());
        await(store->markOpened(id));
        QVERIFY(!store->files().first().isNew());

        const Json list = Json::parse(readAll(listPath()).toStdString());
        QVERIFY(list.is_array());
        std::vector<std::string> keys;
        for (const auto &item : list[0].items()) {
            keys.push_back(item.key());
        }
        // Compared as a sequence, so the order of the keys in the file is fixed along with their
        // names. The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(keys, (std::vector<std::string>{"id", "name", "typeLabel", "sizeBytes", "sourceDevice",
                                                 "receivedAt", "savedPath", "isFavorite", "isNew"}));
        QVERIFY(!readAll(listPath()).contains('\n'));

        // An unknown id and a repeated markOpened must both leave the file byte for byte the same
        // and send no signal.
        const QByteArray before = readAll(listPath());
        changed.clear();
        await(store->toggleFavorite(u"no-such-id"_s));
        await(store->markOpened(id)); // not new any more: nothing to write
        QCOMPARE(changed.size(), 0);
        QCOMPARE(readAll(listPath()), before);

        // Removing an entry also deletes its saved file, unlike an entry that falls off the end of
        // the list.
        await(store->remove(id));
        QVERIFY(store->files().isEmpty());
        QVERIFY(!QFile::exists(second));
    }

    void loadReadRules()
    {
        const QString kept = inboxFile(u"kept.pdf"_s);
        // Only the first of the four entries survives: the second names a file that does not
        // exist, the third has no name and the fourth is not an object. In the first, a blank id
        // is replaced by a new one, the name is trimmed, an empty label is worked out from the
        // name, 12.9 is cut to 12 and a null flag reads as false. The device name keeps its
        // spaces.
        const Json list = Json::array({
            Json{{"id", " "},
                 {"name", " kept.pdf "},
                 {"typeLabel", ""},
                 {"sizeBytes", 12.9},
                 {"sourceDevice", " Pixel "},
                 {"receivedAt", "2024-03-09T14:05:00.123"},
                 {"savedPath", kept.toStdString()},
                 {"isFavorite", true},
                 {"isNew", nullptr}},
            Json{{"name", "gone.pdf"}, {"savedPath", (inbox() + u"/gone.pdf"_s).toStdString()}},
            Json{{"name", ""}, {"savedPath", kept.toStdString()}},
            Json(7),
        });
        writeAll(listPath(), QByteArray::fromStdString(list.dump()));
        auto store = makeStore();
        await(store->start());
        const auto files = store->files();
        // kept.pdf also lies in the inbox, so this shows too that the sync adds no second entry
        // for a file already listed.
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name(), u"kept.pdf"_s);
        QCOMPARE(files[0].id().size(), 36);
        QCOMPARE(files[0].typeLabel(), u"PDF"_s);
        QCOMPARE(files[0].sizeBytes(), 12);
        QCOMPARE(files[0].sourceDevice(), u" Pixel "_s);
        // The time has no zone and is read as local time, with its milliseconds kept.
        QCOMPARE(files[0].receivedAt(), QDateTime(QDate(2024, 3, 9), QTime(14, 5, 0, 123)));
        QVERIFY(files[0].isFavorite());
        QVERIFY(!files[0].isNew());
    }

    void wronglyTypedListLoadsEmpty()
    {
        const QString kept = inboxFile(u"kept.txt"_s); // not supported: sync will not add it back
        // The saved file exists, so the entry can only be lost through its name being a number.
        writeAll(listPath(), QByteArray::fromStdString(
                                 Json::array({Json{{"name", 5}, {"savedPath", kept.toStdString()}}}).dump()));
        auto store = makeStore();
        await(store->start());
        QVERIFY(store->files().isEmpty());
    }

    void capOfOneHundred()
    {
        auto store = makeStore();
        await(store->start());
        // f0 to f100 are 101 files, one over the cap; the entry recorded first is the one dropped,
        // which leaves f100 down to f1.
        for (int i = 0; i < 101; ++i) {
            const QString name = u"f%1.pdf"_s.arg(i);
            await(store->recordCompleted(name, inboxFile(name), 1, u"Pixel"_s));
        }
        QCOMPARE(store->files().size(), 100);
        QCOMPARE(store->files().first().name(), u"f100.pdf"_s);
        QCOMPARE(store->files().last().name(), u"f1.pdf"_s);
        QVERIFY(QFile::exists(QDir(inbox()).filePath(u"f0.pdf"_s))); // its file stays
    }

    // Each row gives its values in the order of the columns. Five of them are strings, so QTest
    // cannot notice two that are swapped. The "image" column is the base name of the icon, while
    // the local constant image is a kind.
    void classification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("longLabel");
        QTest::addColumn<QString>("shortLabel");
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("kind");
        const int pdf = int(ReceivedFileKind::pdf), image = int(ReceivedFileKind::image),
                  other = int(ReceivedFileKind::other);
        QTest::newRow("pdf") << u"scan.PDF"_s << u"pdf"_s << u"PDF Document"_s << u"PDF"_s << u"pdf"_s << pdf;
        // Label and icon follow the broad group, but the kind is narrower; the sync test above
        // likewise leaves a GIF out.
        QTest::newRow("gif is an image but not of kind image")
            << u"a.gif"_s << u"gif"_s << u"Image"_s << u"IMG"_s << u"image"_s << other;
        QTest::newRow("heic") << u"p.heic"_s << u"heic"_s << u"Image"_s << u"IMG"_s << u"image"_s << image;
        QTest::newRow("video") << u"clip.MOV"_s << u"mov"_s << u"Video"_s << u"VID"_s << u"video"_s << other;
        QTest::newRow("txt is a document")
            << u"notes.txt"_s << u"txt"_s << u"Word Document"_s << u"DOC"_s << u"document"_s << other;
        QTest::newRow("md is text") << u"read.md"_s << u"md"_s << u"Text File"_s << u"TXT"_s << u"unknown"_s
                                    << other;
        // Only the part after the last dot counts, so the extension is "gz" and not "tar.gz".
        QTest::newRow("tar.gz") << u"backup.tar.gz"_s << u"gz"_s << u"Archive"_s << u"ZIP"_s << u"archive"_s
                                << other;
        QTest::newRow("tar.xz") << u"b.tar.xz"_s << u"xz"_s << u"Archive"_s << u"ZIP"_s << u"archive"_s
                                << other;
        QTest::newRow("presentation")
            << u"deck.pptx"_s << u"pptx"_s << u"Presentation"_s << u"PPT"_s << u"unknown"_s << other;
        QTest::newRow("apk") << u"app.xapk"_s << u"xapk"_s << u"Android App"_s << u"APK"_s << u"apk"_s
                             << other;
        QTest::newRow("leading dot only")
            << u".bashrc"_s << QString() << u"File"_s << u"FILE"_s << u"unknown"_s << other;
        QTest::newRow("trailing dot")
            << u"name."_s << QString() << u"File"_s << u"FILE"_s << u"unknown"_s << other;
        // The folder part has a dot of its own, which must not decide the type.
        QTest::newRow("path") << u"dir.pdf/sub\\x.png"_s << u"png"_s << u"Image"_s << u"IMG"_s << u"image"_s
                              << image;
        QTest::newRow("blank") << u"  "_s << QString() << u"File"_s << u"FILE"_s << u"unknown"_s << other;
    }
    void classification()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, longLabel);
        QFETCH(QString, shortLabel);
        QFETCH(QString, image);
        QFETCH(int, kind);
        QCOMPARE(fileExtension(name), extension);
        const FileTypeVisual visual = fileTypeVisualFor(name);
        QCOMPARE(visual.longLabel, longLabel);
        QCOMPARE(visual.shortLabel, shortLabel);
        QCOMPARE(visual.assetPath, u"qrc:/Kestrelink/file_icons/"_s + image + u".png"_s);
        // Dropping the first three characters turns "qrc:/..." into ":/...", the form in which
        // QImage opens a resource; a missing icon gives a null image.
        QVERIFY2(!QImage(visual.assetPath.mid(3)).isNull(), qPrintable(visual.assetPath)); // the icon ships
        // The label stored in the list has to agree with the short label of the visual.
        QCOMPARE(ReceivedFilesStore::typeLabelForName(name), shortLabel);
        QCOMPARE(int(ReceivedFilesStore::kindForName(name)), kind);
    }
};

QTEST_GUILESS_MAIN(TestReceivedFilesStore)
#include "tst_received_files_store.moc"
