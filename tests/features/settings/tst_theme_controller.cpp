/*
 * Runs the theme controller against a real settings file in a temporary home, created before each
 * test function or data row and dropped after it. Most tests build a controller over that folder,
 * drive it through load, apply, reset or setMode, then compare three things: the values it holds,
 * the bytes on disk and the number of changed signals. The failure tests point the store at a
 * folder that cannot exist. The last test listens on a fake notification server instead and counts
 * the calls that reach it.
 */
#include "core/platform/save_folder_service.h"
#include "features/settings/services/theme_controller.h"
#include "support/fake_dbus_service.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

class TestThemeController : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporaryHome> _home;
    // Tests read and write the file through this path, so the name has to match the one the store
    // uses inside its folder.
    QString settingsPath() const { return QDir(_home->path()).filePath(u"app_settings.json"_s); }
    std::unique_ptr<ThemeController> makeController() const
    {
        // The path is copied into the lambda, so the store does not reach back into _home when it
        // asks for its folder.
        const QString folder = _home->path();
        return std::make_unique<ThemeController>(FileAppSettingsStore([folder] { return folder; }));
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around every data row too, so a file written for one row of
    // loadRules is gone before the next.
    void init() { _home = std::make_unique<TemporaryHome>(); }
    void cleanup() { _home.reset(); }

    void loadRules_data()
    {
        QTest::addColumn<QByteArray>("contents"); // null: no file
        QTest::addColumn<AppSettings>("expected");
        const AppSettings defaults;
        QTest::newRow("no file") << QByteArray() << defaults;
        // The folder has two spaces on either side in the file and none in the expected value:
        // loading trims it.
        QTest::newRow("all keys")
            << QByteArray(R"({"themeMode":"dark","desktopNotifications":false,"notifyAfterReceive":false,)"
                          R"("customSaveFolder":"  /data/in  "})")
            << AppSettings(ThemeMode::dark, false, false, u"/data/in"_s);
        // An unknown mode name costs only that key. The mode stays at its default while
        // notifyAfterReceive is still taken from the file.
        QTest::newRow("unknown mode keeps the other keys")
            << QByteArray(R"({"themeMode":"sepia","notifyAfterReceive":false})")
            << defaults.with({.notifyAfterReceive = false});
        QTest::newRow("light") << QByteArray(R"({"themeMode":"light"})")
                               << defaults.with({.themeMode = ThemeMode::light});
        // A value of the wrong JSON type is treated more strictly than an unknown name: the whole
        // file is dropped, so the valid "dark" next to it is lost as well.
        QTest::newRow("flag as text gives the defaults")
            << QByteArray(R"({"themeMode":"dark","desktopNotifications":"no"})") << defaults;
        QTest::newRow("mode as number gives the defaults") << QByteArray(R"({"themeMode":2})") << defaults;
        QTest::newRow("blank folder is none") << QByteArray(R"({"customSaveFolder":"   "})") << defaults;
        QTest::newRow("nulls are missing")
            << QByteArray(R"({"themeMode":null,"desktopNotifications":null,"customSaveFolder":null})")
            << defaults;
        QTest::newRow("damaged") << QByteArray(R"({"themeMode":)") << defaults;
    }
    void loadRules()
    {
        QFETCH(QByteArray, contents);
        QFETCH(AppSettings, expected);
        // isNull, not isEmpty, decides whether a file is written, so a row with empty but non-null
        // contents would still create one.
        if (!contents.isNull()) {
            writeAll(settingsPath(), contents);
        }
        auto controller = makeController();
        QSignalSpy changed(controller.get(), &ThemeController::changed);
        controller->load();
        QCOMPARE(controller->snapshot(), expected);
        // One signal is expected in every row, even when there is no file or a damaged one and the
        // values end up equal to the defaults.
        QCOMPARE(changed.size(), 1);
        // Loading never writes.
        QCOMPARE(readAll(settingsPath()), contents.isNull() ? QByteArray() : contents);
        // Reading alone cannot tell a missing file from an empty one, since null and empty byte
        // arrays compare equal; the existence check can.
        QCOMPARE(QFile::exists(settingsPath()), !contents.isNull());
    }

    void applyStoresTrimmedFolderAndNotifies()
    {
        auto controller = makeController();
        QSignalSpy changed(controller.get(), &ThemeController::changed);
        await(controller->apply(u"  /srv/incoming "_s, false, true, ThemeMode::light));
        QCOMPARE(changed.size(), 1);
        // The comparison is byte for byte, so key order, the two-space indent and the missing
        // final newline are all part of what is checked.
        QCOMPARE(readAll(settingsPath()),
                 QByteArray("{\n  \"themeMode\": \"light\",\n  \"desktopNotifications\": false,\n  "
                            "\"notifyAfterReceive\": true,\n  \"customSaveFolder\": \"/srv/incoming\"\n}"));
        QCOMPARE(controller->effectiveSaveFolderPath(), u"/srv/incoming"_s);
    }

    void blankFolderMeansDocumentsDefault()
    {
        auto controller = makeController();
        // A real folder is stored first, so the blank one has to clear it; starting from no
        // folder, the check for null would prove less.
        await(controller->apply(u"/srv/incoming"_s, true, true, ThemeMode::dark));
        await(controller->apply(u"   "_s, true, true, ThemeMode::dark));
        QVERIFY(readAll(settingsPath()).contains("\"customSaveFolder\": null"));
        QCOMPARE(controller->effectiveSaveFolderPath(), _home->path() + u"/Documents/Kestrelink"_s);
    }

    void resetWritesDefaults()
    {
        auto controller = makeController();
        // All four values differ from their defaults here, so a reset that skipped any of them
        // would show up in the file.
        await(controller->apply(u"/x"_s, false, false, ThemeMode::dark));
        await(controller->resetToDefaults());
        QCOMPARE(readAll(settingsPath()),
                 QByteArray("{\n  \"themeMode\": \"system\",\n  \"desktopNotifications\": true,\n  "
                            "\"notifyAfterReceive\": true,\n  \"customSaveFolder\": null\n}"));
        QCOMPARE(controller->snapshot(), AppSettings());
    }

    void applyFailureReachesCallerWithoutNotice()
    {
        // A plain file stands where a parent directory would be needed, so creating the folder
        // fails whatever the user's permissions are.
        writeAll(_home->path() + u"/blocker"_s, "x");
        const QString blocked = _home->path() + u"/blocker/inner"_s;
        ThemeController controller(FileAppSettingsStore([blocked] { return blocked; }));
        QSignalSpy changed(&controller, &ThemeController::changed);
        QVERIFY_THROWS_EXCEPTION(IoError, await(controller.apply({}, false, true, ThemeMode::dark)));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(controller.mode(), ThemeMode::dark); // the new values are held already
    }

    void setModeNotifiesOnceAndStores()
    {
        auto controller = makeController();
        QSignalSpy changed(controller.get(), &ThemeController::changed);
        // The controller starts in system mode, so this call asks for the mode it already has.
        controller->setMode(ThemeMode::system); // equal: nothing
        QCOMPARE(changed.size(), 0);
        controller->setMode(ThemeMode::dark);
        QCOMPARE(changed.size(), 1);
        // The write is not awaited here, so the file is polled for up to five seconds; the signal
        // above has already arrived by then.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(settingsPath()).contains("\"themeMode\": \"dark\""), 5000);
    }

    // The theme switch is flipped from QML: a write that fails is logged there and never thrown.
    void setModeWriteFailureIsLogged()
    {
        writeAll(_home->path() + u"/blocker"_s, "x");
        const QString blocked = _home->path() + u"/blocker/inner"_s;
        ThemeController controller(FileAppSettingsStore([blocked] { return blocked; }));
        QSignalSpy changed(&controller, &ThemeController::changed);
        // Registered before the call that logs. Qt Test also fails the function if the expected
        // message has not appeared by its end, so this line is the check for the logging.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^storing the theme mode failed: "_s));
        controller.setMode(ThemeMode::dark);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(controller.mode(), ThemeMode::dark);
    }

    void notificationFollowsBothSwitches_data()
    {
        QTest::addColumn<bool>("desktopNotifications");
        QTest::addColumn<bool>("notifyAfterReceive");
        QTest::addColumn<int>("shown");
        QTest::newRow("both on") << true << true << 1;
        QTest::newRow("after-receive off") << true << false << 0;
        QTest::newRow("notifications off") << false << true << 0;
    }
    void notificationFollowsBothSwitches()
    {
        QFETCH(bool, desktopNotifications);
        QFETCH(bool, notifyAfterReceive);
        QFETCH(int, shown);
        FakeNotifications server;
        // Without this check the rows that expect zero calls would pass even if the fake server
        // had never come up.
        QVERIFY(server.isRegistered());
        auto controller = makeController();
        await(controller->apply({}, desktopNotifications, notifyAfterReceive, ThemeMode::system));
        await(controller->notifyTransferReceived(u"report.pdf"_s));
        QTest::qWait(100); // a call, had one been made, has arrived by now
        QCOMPARE(server.calls.size(), shown);
    }
};

// Runs on a QCoreApplication, so no display is needed, while awaited tasks and D-Bus still get an
// event loop.
QTEST_GUILESS_MAIN(TestThemeController)
#include "tst_theme_controller.moc"
