// The status bar's "Open folder": the save folder made and opened, or the line that says why not.
#include "app/status_bar_model.h"
#include "support/recording_platform.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Drives openSaveFolderTask through a real SaveFolderService and ReceivedFilesStore, with
// RecordingPlatform in place of the desktop. Each row sets which ways of opening succeed, then
// checks what the platform was asked and what the model reported. The rows pin down a sequence:
// the file manager is asked first, the application for folders only if that fails, and neither if
// the folder cannot be made.
class TestStatusBarModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporaryHome> _home;

private Q_SLOTS:
    void init() { _home = std::make_unique<TemporaryHome>(); }
    // Ends the old home before the next row's init; otherwise the assignment there would build the
    // new one while the old still existed.
    void cleanup() { _home.reset(); }

    void openSaveFolder_data()
    {
        QTest::addColumn<QString>("custom");     // the custom save folder under home; "" for none
        QTest::addColumn<bool>("fileManager");   // the file manager takes the folder
        QTest::addColumn<bool>("handler");       // the desktop's application for folders opens it
        QTest::addColumn<QStringList>("shown");  // what the file manager was asked to show
        QTest::addColumn<QStringList>("opened"); // what the application for folders was asked to open
        QTest::addColumn<QString>("message");    // the snack bar's line; "" for none
        // Rows are built before init runs for them, so their home does not exist yet;
        // openSaveFolder replaces "<home>" with its path.
        const QString documents = u"<home>/Documents/Kestrelink"_s;
        QTest::newRow("the file manager shows it")
            << QString() << true << true << QStringList{documents} << QStringList() << QString();
        QTest::newRow("no file manager: the application for folders opens it")
            << QString() << false << true << QStringList{documents} << QStringList{documents} << QString();
        QTest::newRow("nothing opens it")
            << QString() << false << false << QStringList{documents} << QStringList{documents}
            << u"Could not open the save folder Documents/Kestrelink: no file manager took it."_s;
        QTest::newRow("a custom folder")
            << u"inbox"_s << true << true << QStringList{u"<home>/inbox"_s} << QStringList() << QString();
        // Both ways of opening would succeed here, so the empty lists show that neither was tried.
        QTest::newRow("a folder that cannot be made")
            << u"blocked/inbox"_s << true << true << QStringList() << QStringList()
            << u"Could not create the save folder blocked/inbox."_s;
    }
    void openSaveFolder()
    {
        QFETCH(QString, custom);
        QFETCH(bool, fileManager);
        QFETCH(bool, handler);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, opened);
        QFETCH(QString, message);
        shown.replaceInStrings(u"<home>"_s, _home->path());
        opened.replaceInStrings(u"<home>"_s, _home->path());
        // Written for every row but matters only to "blocked/inbox": no folder can be made beneath
        // a plain file.
        writeAll(_home->path() + u"/blocked"_s, "a file where a folder would go");

        // Declared in order of use: locals are destroyed in reverse, so the model goes before the
        // store it was given, and the platform last.
        RecordingPlatform platform;
        platform.showFolderSucceeds = fileManager;
        platform.openSucceeds = handler;
        const std::optional<QString> folder =
            custom.isEmpty() ? std::nullopt : std::optional(_home->path() + u'/' + custom);
        SaveFolderService folders([folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; },
                                  platform);
        ReceivedFilesStore store(folders, [this] { return _home->supportDirectory(); });
        StatusBarModel model;
        model.setReceivedFiles(&store);
        QSignalSpy messages(&model, &StatusBarModel::message);

        await(model.openSaveFolderTask());
        QCOMPARE(platform.shownFolders, shown);
        QCOMPARE(platform.opened, opened);
        // Checked before messages[0] is read: QCOMPARE leaves the test on a mismatch, so the index
        // below is valid.
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(messages[0][0].toString(), message);
        }
        // Holds even where nothing opened the folder, as it must exist by then; the blocked row
        // has no paths to check.
        for (const QString &path : shown) {
            QVERIFY(QFileInfo(path).isDir());
        }
    }

    void withoutItsServicesItDoesNothing()
    {
        // No setReceivedFiles call: the task must still finish, and without a message.
        StatusBarModel model;
        QSignalSpy messages(&model, &StatusBarModel::message);
        await(model.openSaveFolderTask());
        QCOMPARE(messages.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStatusBarModel)
#include "tst_status_bar_model.moc"
