/*
 * Checks how the save folder is chosen, made, shown and opened, using a temporary home and a
 * recording platform in place of the desktop. The service takes a folder from an optional provider
 * or falls back to Documents, makes it on demand and passes paths to the platform, whose lists
 * then show what was asked and whether the fallback was reached. Results come back through
 * coroutines that `await` runs to the end, so failures surface as exceptions at that call. Later
 * tests swap the recorder for the real platform with a fake file manager on the session bus, and
 * the last one covers the firewall settings helper.
 */
#include "core/platform/save_folder_service.h"
#include "core/ui/system_desktop_platform.h"
#include "core/utils/io_error.h"
#include "features/connection/services/firewall_helper.h"
#include "support/fake_dbus_service.h"
#include "support/recording_platform.h"
#include "support/test_support.h"

#include <QTest>
#include <QUrl>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

// Builds a provider that gives the same answer at each call. A lambda coroutine reads its captures
// from the closure object, not from its own frame, so whoever holds the provider has to keep it
// alive until the task has finished.
SaveFolderService::CustomFolderProvider fixedFolder(std::optional<QString> folder)
{
    return [folder]() -> QCoro::Task<std::optional<QString>> {
        co_return folder;
    };
}

} // namespace

class TestSaveFolderService : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporaryHome> _home;
    // Shared with the service under test, not copied by it: tests change its answers after the
    // service is built and read its lists after the call.
    RecordingPlatform _platform;

    // Needs `_home`, so it may be called between `init` and `cleanup` but not from a `_data`
    // function, which runs before `init`.
    QString documentsDefault() const { return _home->path() + u"/Documents/Kestrelink"_s; }

private Q_SLOTS:
    // Runs before each data row too, so no row sees folders or recorded paths left by the one
    // before.
    void init()
    {
        _home = std::make_unique<TemporaryHome>();
        _platform = RecordingPlatform();
    }
    // Without this, `init` would build the new home before the assignment destroyed the old one,
    // and two would exist at once.
    void cleanup() { _home.reset(); }

    void saveFolderChoice_data()
    {
        QTest::addColumn<bool>("withProvider");
        QTest::addColumn<QString>("custom");   // null: provider answers none
        QTest::addColumn<QString>("expected"); // "<docs>" for the Documents default
        QTest::newRow("no provider") << false << QString() << u"<docs>"_s;
        QTest::newRow("provider without folder") << true << QString() << u"<docs>"_s;
        QTest::newRow("blank custom folder") << true << u"   "_s << u"<docs>"_s;
        // The home has no path yet while rows are built, so `<home>` and `<docs>` stand in for it
        // and the test replaces them.
        QTest::newRow("custom folder trimmed") << true << u" <home>/inbox "_s << u"<home>/inbox"_s;
    }
    void saveFolderChoice()
    {
        QFETCH(bool, withProvider);
        QFETCH(QString, custom);
        QFETCH(QString, expected);
        // Replacing in a null string leaves it null, which the `isNull` checks below rely on. With
        // a home of /tmp/h, " <home>/inbox " becomes " /tmp/h/inbox " and the expected answer is
        // "/tmp/h/inbox": the service has to trim the blanks.
        custom.replace(u"<home>"_s, _home->path());
        expected.replace(u"<home>"_s, _home->path()).replace(u"<docs>"_s, documentsDefault());
        // Tells apart no provider at all, a provider that answers `nullopt`, and one that answers
        // a text. The first two must end at the same default.
        const SaveFolderService service(
            withProvider ? fixedFolder(custom.isNull() ? std::nullopt : std::optional(custom)) : nullptr,
            _platform);
        QCOMPARE(SaveFolderService::defaultDocumentsSaveFolderPath(), documentsDefault());
        QVERIFY(!QFileInfo::exists(documentsDefault())); // answering creates nothing
        QCOMPARE(SaveFolderService::saveFolderFor(custom.isNull() ? std::nullopt : std::optional(custom)),
                 expected);
        // The provider's answer and the static rule above have to agree, and the ensuring call
        // returns the same path as the plain query.
        QCOMPARE(await(service.defaultSaveFolderPath()), expected);
        QCOMPARE(await(service.ensureDefaultSaveFolder()), expected);
        QVERIFY(QFileInfo(expected).isDir());
    }

    // A regular file stands where the parent folder should be, so the folder can't be made. The
    // error has to pass through the coroutine to the awaiting caller, not turn into a path that
    // does not exist.
    void ensureFailureReachesCaller()
    {
        writeAll(_home->path() + u"/taken"_s, "a file, not a folder");
        const SaveFolderService service(fixedFolder(_home->path() + u"/taken/inner"_s), _platform);
        QVERIFY_THROWS_EXCEPTION(IoError, await(service.ensureDefaultSaveFolder()));
    }

    void displayPath_data()
    {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("userProfile");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inside home") << QByteArray("/home/ann") << QByteArray()
                                     << u"/home/ann/Documents/Kestrelink"_s << u"Documents/Kestrelink"_s;
        QTest::newRow("outside home unchanged")
            << QByteArray("/home/ann") << QByteArray() << u"/srv/a/b"_s << u"/srv/a/b"_s;
        QTest::newRow("HOME wins over USERPROFILE")
            << QByteArray("/home/ann") << QByteArray("/home/bob") << u"/home/ann/x"_s << u"x"_s;
        QTest::newRow("USERPROFILE when HOME is unset")
            << QByteArray() << QByteArray("/home/bob") << u"/home/bob/y/z"_s << u"y/z"_s;
        // "/home/an" is a prefix of "/home/ann/x" as text, but not as a folder. Cutting by
        // characters alone would show "n/x".
        QTest::newRow("a longer name is not inside")
            << QByteArray("/home/an") << QByteArray() << u"/home/ann/x"_s << u"/home/ann/x"_s;
        // Nothing is left once home is removed. The null string expected here compares equal to an
        // empty one.
        QTest::newRow("home itself") << QByteArray("/home/ann") << QByteArray() << u"/home/ann"_s
                                     << QString();
        QTest::newRow("no home at all") << QByteArray() << QByteArray() << u"/a/b"_s << u"/a/b"_s;
    }
    void displayPath()
    {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, userProfile);
        QFETCH(QString, path);
        QFETCH(QString, shown);
        // Both variables are set in each row, since a HOME left at some other value would win over
        // USERPROFILE and spoil the rows that test it.
        const ScopedEnv homeEnv("HOME", home.isEmpty() ? QByteArray() : home);
        const ScopedEnv profileEnv("USERPROFILE", userProfile.isEmpty() ? QByteArray() : userProfile);
        QCOMPARE(SaveFolderService::toDisplayPath(path), shown);
    }

    void pickDirectoryAsksWithTitle()
    {
        const SaveFolderService service(nullptr, _platform);
        _platform.chosen = u"/data/chosen"_s;
        QCOMPARE(await(service.pickDirectory()), std::optional(u"/data/chosen"_s));
        // An empty choice stands for a closed picker: the caller gets `nullopt`, not an error, and
        // the title is still recorded a second time.
        _platform.chosen.reset();
        QCOMPARE(await(service.pickDirectory()), std::nullopt);
        QCOMPARE(_platform.pickerTitles, QStringList({u"Choose Save Folder"_s, u"Choose Save Folder"_s}));
    }

    void openFolder_data()
    {
        QTest::addColumn<bool>("fileManagerAnswers");
        QTest::addColumn<bool>("handlerOpens");
        QTest::addColumn<bool>("askedHandler");
        QTest::addColumn<bool>("fails");
        // `askedHandler` is the expected use of the fallback: false here because the file
        // manager's success ends the search.
        QTest::newRow("the file manager shows it") << true << true << false << false;
        QTest::newRow("no file manager: the desktop's handler opens it") << false << true << true << false;
        QTest::newRow("nothing opens it") << false << false << true << true;
    }
    // The folder is made first (with its parents), then offered to the file manager, then to the
    // desktop's application for folders.
    void openFolder()
    {
        QFETCH(bool, fileManagerAnswers);
        QFETCH(bool, handlerOpens);
        QFETCH(bool, askedHandler);
        QFETCH(bool, fails);
        _platform.showFolderSucceeds = fileManagerAnswers;
        _platform.openSucceeds = handlerOpens;
        const SaveFolderService service(nullptr, _platform);
        const QString folder = _home->path() + u"/new/deep"_s;
        // Even in the failing row the folder stays on disk, since it is made before anything is
        // asked to open it.
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(IoError, await(service.openFolder(folder)));
        } else {
            await(service.openFolder(folder));
        }
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(_platform.shownFolders, QStringList{folder});
        QCOMPARE(_platform.opened, askedHandler ? QStringList{folder} : QStringList());
    }

    void folderThatCannotBeMadeIsNotOffered()
    {
        writeAll(_home->path() + u"/taken"_s, "a file, not a folder");
        // With a willing file manager, an `IoError` can come from making the folder but not from
        // finding nothing to open it.
        _platform.showFolderSucceeds = true;
        const QString folder = _home->path() + u"/taken/inner"_s;
        // The unnamed service lives until the end of the full expression, which covers the
        // `await`. Keeping the task for later would leave it without its service.
        QVERIFY_THROWS_EXCEPTION(IoError, await(SaveFolderService(nullptr, _platform).openFolder(folder)));
        QVERIFY(_platform.shownFolders.isEmpty());
        QVERIFY(_platform.opened.isEmpty());
    }

    void openFileOnlyWhenItExists()
    {
        const SaveFolderService service(nullptr, _platform);
        // Blanks, `&`, `%` and `^` mean something to command shells; the path has to reach the
        // platform unchanged. Opening the missing file first gives neither an exception nor a
        // request.
        const QString file = _home->path() + u"/a & b %PATH% ^x.pdf"_s;
        await(service.openFile(file));
        QVERIFY(_platform.opened.isEmpty());
        writeAll(file, "pdf");
        await(service.openFile(file));
        QCOMPARE(_platform.opened, QStringList{file});
    }

    void revealFile_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("fileManagerAnswers");
        QTest::addColumn<bool>("revealed");
        QTest::newRow("existing file is shown selected") << true << true << true << true;
        QTest::newRow("no file manager: its folder opens") << true << true << false << false;
        QTest::newRow("deleted file: its folder opens") << false << true << true << false;
        QTest::newRow("deleted folder is made and opened") << false << false << true << false;
    }
    void revealFile()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, folderExists);
        QFETCH(bool, fileManagerAnswers);
        QFETCH(bool, revealed);
        const QString folder = _home->path() + u"/inbox"_s;
        const QString file = folder + u"/scan.pdf"_s;
        if (folderExists) {
            QDir().mkpath(folder);
        }
        if (fileExists) {
            writeAll(file, "x");
        }
        _platform.revealSucceeds = fileManagerAnswers;
        await(SaveFolderService(nullptr, _platform).revealFile(file));
        // The selection is tried whenever the file exists, even if the file manager then declines,
        // and is skipped for a deleted file.
        QCOMPARE(_platform.revealed.contains(file), fileExists);
        // A file not shown: its folder, offered to the file manager first.
        QCOMPARE(_platform.shownFolders, revealed ? QStringList() : QStringList{folder});
        // `revealSucceeds` governs the selection alone. Showing the folder keeps the recorder's
        // default answer, so these rows expect the folder to go on to the desktop's handler as
        // well.
        QCOMPARE(_platform.opened, revealed ? QStringList() : QStringList{folder});
        QVERIFY(QFileInfo(folder).isDir());
    }

    // The real platform asks the file manager over the session bus, with the path as a file URI.
    void revealGoesThroughFileManagerInterface()
    {
        FakeFileManager fileManager;
        QVERIFY(fileManager.isRegistered());
        // A raw `#` would start a fragment in a URI and cut the path short, so the name comes back
        // whole only if it was encoded.
        const QString file = _home->path() + u"/it's \"$x\" #1.pdf"_s;
        writeAll(file, "x");
        QVERIFY(await(SystemDesktopPlatform().revealFile(file)));
        // Polls with the event loop running for up to 5 seconds, because the fake's record need
        // not be there the moment the call returns.
        QTRY_COMPARE_WITH_TIMEOUT(fileManager.shown.size(), 1, 5000);
        QCOMPARE(fileManager.shown.first().size(), 1);
        QCOMPARE(QUrl(fileManager.shown.first().first()).toLocalFile(), file);
    }

    void revealWithoutFileManagerReportsIt()
    {
        const QString file = _home->path() + u"/a.txt"_s;
        writeAll(file, "x");
        // With no fake registered, the answer is false and not an exception, which is what lets
        // the service move on to opening the folder.
        QVERIFY(!await(SystemDesktopPlatform().revealFile(file)));
    }

    // A folder goes to the file manager's folder view, not to its selection of items.
    void showFolderGoesThroughFileManagerInterface()
    {
        FakeFileManager fileManager;
        QVERIFY(fileManager.isRegistered());
        const QString folder = _home->path() + u"/it's \"$x\" #1"_s;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(await(SystemDesktopPlatform().showFolder(folder)));
        QTRY_COMPARE_WITH_TIMEOUT(fileManager.shownFolders.size(), 1, 5000);
        QCOMPARE(fileManager.shownFolders.first().size(), 1);
        QCOMPARE(QUrl(fileManager.shownFolders.first().first()).toLocalFile(), folder);
        QVERIFY(fileManager.shown.isEmpty());
    }

    void showFolderWithoutFileManagerReportsIt()
    {
        QVERIFY(!await(SystemDesktopPlatform().showFolder(_home->path())));
    }

    void firewallHelperFailsWhenNothingStarts()
    {
        // The same call fails or passes on this one flag. The second call has no check of its own:
        // an exception escaping from it would fail the test.
        _platform.firewallAvailable = false;
        QVERIFY_THROWS_EXCEPTION(IoError, await(FirewallHelper(_platform).openFirewallSettings()));
        _platform.firewallAvailable = true;
        await(FirewallHelper(_platform).openFirewallSettings());
    }
};

// A core application is enough: it supplies the event loop for D-Bus and the coroutines without
// needing a display.
QTEST_GUILESS_MAIN(TestSaveFolderService)
#include "tst_save_folder_service.moc"
