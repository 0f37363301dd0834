/*
 * Sends notifications through DesktopNotifier and reads what arrives at a fake D-Bus notification
 * service. Special characters in a file name must reach the summary unchanged. The fake lives only
 * inside the first test, so the second one runs without a service and checks that show() still
 * finishes in time.
 */
#include "features/settings/services/desktop_notifier.h"
#include "support/fake_dbus_service.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

class TestDesktopNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nameArrivesAsData_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << u"scan.pdf"_s;
        // Shell syntax has to arrive as plain text, neither expanded nor stripped.
        QTest::newRow("quotes, dollar and backticks") << u"it's \"$(rm -rf ~)\" `id` $HOME.pdf"_s;
        QTest::newRow("markup and unicode") << u"<b>r\u00e9sum\u00e9</b> & co.docx"_s;
    }
    void nameArrivesAsData()
    {
        QFETCH(QString, fileName);
        FakeNotifications server;
        QVERIFY(server.isRegistered());
        await(DesktopNotifier().show(fileName));
        QTRY_COMPARE_WITH_TIMEOUT(server.calls.size(), 1, 5000);
        QCOMPARE(server.calls.first().summary, u"File received: "_s + fileName);
        QCOMPARE(server.calls.first().appName, u"Kestrelink"_s);
    }

    void missingServiceIsSilent()
    {
        QElapsedTimer timer;
        timer.start();
        await(DesktopNotifier().show(u"a.txt"_s)); // no notification server on this bus
        QVERIFY(timer.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
