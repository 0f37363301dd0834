// The application object as main() runs it: services, window, start-up sequence and disposal.
#include "app/app.h"
#include "app/quick_item_lookup.h"
#include "support/test_support.h"

#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "app/qml_plugins.h"

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Each test sets up its own TemporaryHome and runs real KestrelinkApp objects in it. What should
// survive a restart is tested by destroying one app and starting another in the same home.
class TestAppStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt builds its per-application standard paths from these two names; an empty organization
        // adds no folder level.
        QCoreApplication::setApplicationName(u"Kestrelink"_s);
        QCoreApplication::setOrganizationName(QString());
    }

    void startsCreatesIdentityAndDisposesOnClose()
    {
        // Declared before the app, so the home outlives it and is still there while the app is
        // destroyed.
        TemporaryHome home;
        const QString identityPath = home.supportDirectory() + u"/device_identity.json"_s;
        // Otherwise closing the app's window could quit the test application while events are
        // still awaited.
        QGuiApplication::setQuitOnLastWindowClosed(false);

        KestrelinkApp app;
        QSignalSpy bootstrapped(&app, &KestrelinkApp::bootstrapped);
        QSignalSpy disposed(&app, &KestrelinkApp::disposed);
        QVERIFY(app.start());
        QQuickWindow *window = app.window();
        QVERIFY(window);
        QCOMPARE(window->title(), u"Kestrelink"_s);
        // The first frame waits neither for the window's content nor for the start-up sequence: the
        // shell is built after it, the services start once the shell is on screen.
        QVERIFY(!app.isBootstrapped());
        QVERIFY(!findNamedInQuickTree(window->contentItem(), u"shell"_s));
        bool homeBeforeBootstrapped = false;
        // Looks at the tree during the signal itself. A check after the wait could also pass for a
        // home screen that came later than `bootstrapped`.
        connect(&app, &KestrelinkApp::bootstrapped, this, [&] {
            homeBeforeBootstrapped = findNamedInQuickTree(window->contentItem(), u"homeScreen"_s) != nullptr;
        });

        QVERIFY(bootstrapped.wait(10000));
        QVERIFY(homeBeforeBootstrapped);
        const auto identity = jsonfile::readObject(identityPath);
        QVERIFY(identity);
        // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with
        // 8, 9, a or b, so a third group of 4e21 passes and 1e21 does not.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s)
                    .match(toQString((*identity)["deviceId"]))
                    .hasMatch());
        QCOMPARE(toQString((*identity)["platform"]), u"windows"_s);
        QCOMPARE(app.pairingController().phone().status(), ConnectionStatus::waiting);
        QVERIFY(app.pairingController().codePairing().isTicking());

        // The window background follows the theme mode.
        app.themeController().setMode(ThemeMode::dark);
        // Polled, as the colour need not change within the setMode call. fromRgb gives an opaque
        // colour, so the window's background must be opaque as well.
        QTRY_COMPARE_WITH_TIMEOUT(window->color(), QColor::fromRgb(0x181818), 2000);
        app.themeController().setMode(ThemeMode::light);
        QTRY_COMPARE_WITH_TIMEOUT(window->color(), QColor::fromRgb(0xF8FAFC), 2000);

        window->close();
        // Disposal may finish after close() has returned, so it is waited for; the pairing code
        // must have stopped ticking by then, though the app object still exists.
        QTRY_COMPARE_WITH_TIMEOUT(disposed.size(), 1, 5000);
        QVERIFY(!app.pairingController().codePairing().isTicking());
    }

    // The window opens where it was closed, at the size it had; a place on no screen keeps the size only.
    void windowKeepsItsSizeAndPlace_data()
    {
        QTest::addColumn<QRect>("closedAt");
        QTest::addColumn<QRect>("openedAt");
        QTest::newRow("on the screen") << QRect(100, 120, 900, 600) << QRect(100, 120, 900, 600);
        // The empty QRect is invalid and marks a row where only the size is compared.
        QTest::newRow("off every screen") << QRect(-9000, 120, 900, 600) << QRect();
        // The place is kept while 300 x 200 grows to 420 x 480.
        QTest::newRow("below the minimum") << QRect(100, 120, 300, 200) << QRect(100, 120, 420, 480);
    }
    void windowKeepsItsSizeAndPlace()
    {
        QFETCH(QRect, closedAt);
        QFETCH(QRect, openedAt);
        TemporaryHome home;
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QSize defaultSize;
        {
            // This block ends the first app before the second starts, so the geometry can only
            // travel through what was saved. No event loop is run here after close(): saving must
            // be complete once the app is destroyed.
            KestrelinkApp app;
            QVERIFY(app.start());
            defaultSize = app.window()->size();
            app.window()->setGeometry(closedAt);
            app.window()->close();
        }
        KestrelinkApp app;
        QVERIFY(app.start());
        if (openedAt.isValid()) {
            QCOMPARE(app.window()->geometry(), openedAt);
        } else {
            QCOMPARE(app.window()->size(), closedAt.size());
        }
        // Shows that the size was restored: had it equalled the default, the checks above would
        // pass with nothing saved.
        QVERIFY(defaultSize != app.window()->size());
    }

    void secondStartKeepsIdentity()
    {
        TemporaryHome home;
        const QString identityPath = home.supportDirectory() + u"/device_identity.json"_s;
        QString first;
        // The home stays outside the loop while each run has its own app, so the second run finds
        // the identity file of the first. Both wait for `bootstrapped` before reading it, since
        // start() returns before the services have started.
        for (int run = 0; run < 2; ++run) {
            KestrelinkApp app;
            QSignalSpy bootstrapped(&app, &KestrelinkApp::bootstrapped);
            QVERIFY(app.start());
            QVERIFY(bootstrapped.wait(10000));
            const QString id = toQString((*jsonfile::readObject(identityPath))["deviceId"]);
            if (run == 0) {
                first = id;
            } else {
                QCOMPARE(id, first);
            }
        }
    }
};

QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"
