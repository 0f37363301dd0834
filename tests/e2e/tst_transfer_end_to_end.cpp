// The whole application object receives a 50 MB file from the phone peer, with a pause and a resume
// in the middle, in a network namespace and on a private D-Bus session of the test's own.
#include "app/app.h"
#include "support/fake_dbus_service.h"
#include "support/phone_peer_process.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "app/qml_plugins.h"

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

// The file is fed to the hash as a device, so its 50 MB are not loaded into one array. An empty
// array comes back when the file cannot be opened or read.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

} // namespace

class TestTransferEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(u"Kestrelink"_s); }

    void receivesLargeFileWithPauseAndResume()
    {
        // Declared first and therefore destroyed last, so the directory outlives the application
        // and the notification service that are created after it.
        TemporaryHome home;
        writeAll(home.supportDirectory() + u"/connection_settings.json"_s,
                 R"({"preferredPort":0,"requireConfirmation":false})");
        const QString source = home.path() + u"/phone/holiday.jpg"_s;
        {
            // QFile does not create missing directories, so the parent comes first. The enclosing
            // braces end the life of the file, which flushes and closes it before the peer process
            // reads it.
            QDir().mkpath(QFileInfo(source).absolutePath());
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QRandomGenerator generator(7);
            QByteArray block(1024 * 1024, Qt::Uninitialized);
            for (int mib = 0; mib < 50; ++mib) {
                // fillRange counts 32-bit words: 1048576 / 4 = 262144 fill the block exactly. The
                // generator runs on from block to block, so the 50 blocks differ, and its fixed
                // seed gives the same 52428800 bytes on each run.
                generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
                file.write(block);
            }
        }
        FakeNotifications notifications;
        QVERIFY(notifications.isRegistered());

        KestrelinkApp app;
        // The spy has to exist before start(), or a signal emitted early would be missed and the
        // wait below would time out.
        QSignalSpy bootstrapped(&app, &KestrelinkApp::bootstrapped);
        QVERIFY(app.start());
        QVERIFY(bootstrapped.wait(10000));
        PairingController &controller = app.pairingController();
        const QStringList at{u"--host"_s, u"127.0.0.1"_s, u"--port"_s,
                             QString::number(controller.advertisedPort())};

        const PeerRun pair = await(
            runPeer(QStringList{u"pair"_s, u"--code"_s, controller.codePairing().session()->code()} + at));
        QCOMPARE(pair.exitCode, 0);
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);

        // The pause comes after 20000000 of 52428800 bytes, well inside the upload, which leaves
        // more than 32 million for the resume.
        const PeerRun send =
            await(runPeer(QStringList{u"send"_s, source, u"--pause-after"_s, u"20000000"_s} + at));
        if (send.exitCode != 0) {
            for (const Json &line : send.lines) {
                qInfo("%s", line.dump().c_str());
            }
        }
        QCOMPARE(send.exitCode, 0);
        QStringList steps;
        for (const Json &line : send.lines) {
            steps.append(jtext(line["step"]));
        }
        // The first upload is the one cut off by the pause, the second completes the file. Six
        // matching steps also guarantee that index 3 and last() below exist.
        QCOMPARE(steps,
                 (QStringList{u"offer"_s, u"accepted"_s, u"pause"_s, u"upload"_s, u"resume"_s, u"upload"_s}));
        QCOMPARE(send.lines[3]["status"].get<int>(), 499);
        const Json &last = send.lines.last();
        QCOMPARE(last["status"].get<int>(), 200);
        const QString saved = jtext(last["body"]["savedPath"]);
        QCOMPARE(saved, home.path() + u"/Documents/Kestrelink/holiday.jpg"_s);
        QCOMPARE(sha256(saved), sha256(source));

        // Polled, because the end of the peer process does not prove that the application has
        // already recorded the file and sent its notification.
        QTRY_COMPARE_WITH_TIMEOUT(app.receivedFilesStore().files().size(), 1, 5000);
        QCOMPARE(app.receivedFilesStore().files().first().savedPath(), saved);
        QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, 5000);
        QCOMPARE(notifications.calls.first().summary, u"File received: holiday.jpg"_s);
    }
};

QTEST_MAIN(TestTransferEndToEnd)
#include "tst_transfer_end_to_end.moc"
