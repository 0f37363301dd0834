// The phone peer, as its own process, pairs with a real controller and server, in a network
// namespace of the test's own: by code, by the QR payload's token, across a restart, and unpairs.
#include "core/platform/save_folder_service.h"
#include "features/pairing/pairing_controller.h"
#include "support/phone_peer_process.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Checks one desktop's pairing life in a single ordered run, with each phone action done by a
// separate peer process. startDesktop() builds a real controller over a temporary folder, at()
// points the peer at its loopback port, and each PeerRun's exit code and last JSON line are
// compared with the controller's own state. The steps build on one another: pairing by code is
// undone before pairing by token, and that second pairing is what the restarted controller must
// still know.
class TestPairingEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<SaveFolderService> _saveFolder;
    std::unique_ptr<ReceivedFilesStore> _received;

    // Replaces both members, which destroys the objects handed to an earlier controller, so that
    // controller must be gone before a second call. The folder stays the same, which lets a
    // restart find the stored pairing.
    std::unique_ptr<PairingController> startDesktop()
    {
        const QString folder = _dir.path();
        PairingController::Environment environment;
        environment.supportDirectory = [folder] {
            return folder;
        };
        environment.interfaces = [] {
            return QList<NetworkInterfaceInfo>{};
        };
        const QString inbox = QDir(folder).filePath(u"inbox"_s);
        _saveFolder = std::make_unique<SaveFolderService>(
            [inbox]() -> QCoro::Task<std::optional<QString>> { co_return inbox; });
        _received = std::make_unique<ReceivedFilesStore>(*_saveFolder, [folder] { return folder; });
        auto controller = std::make_unique<PairingController>(*_received, *_saveFolder, environment);
        await(controller->start());
        return controller;
    }

    // Reads the port at each call, so arguments built after a restart follow the new controller.
    QStringList at(const PairingController &controller, QStringList arguments) const
    {
        return arguments << u"--host"_s << u"127.0.0.1"_s << u"--port"_s
                         << QString::number(controller.advertisedPort());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must be written before the first startDesktop(), whose support directory is this same
        // folder.
        writeAll(QDir(_dir.path()).filePath(u"connection_settings.json"_s), R"({"preferredPort": 0})");
    }

    void pairsByCodeAndByQrAndSurvivesRestart()
    {
        auto desktop = startDesktop();
        QCOMPARE(desktop->phone().status(), ConnectionStatus::waiting);

        const PeerRun discover = await(runPeer(at(*desktop, {u"discover"_s})));
        QCOMPARE(discover.exitCode, 0);
        QCOMPARE(jtext(discover.last()["body"]["role"]), u"desktop"_s);
        QCOMPARE(discover.last()["body"]["port"].get<int>(), desktop->advertisedPort());

        const PeerRun byCode =
            await(runPeer(at(*desktop, {u"pair"_s, u"--code"_s, desktop->codePairing().session()->code()})));
        QCOMPARE(byCode.exitCode, 0);
        QCOMPARE(byCode.last()["status"].get<int>(), 200);
        QCOMPARE(desktop->phone().status(), ConnectionStatus::connected);
        QCOMPARE(desktop->phone().device()->name(), u"Phone Peer"_s);

        // Returns the desktop to waiting; otherwise the connected check after the QR step could
        // pass on the earlier pairing by code.
        const PeerRun unpair = await(runPeer(at(*desktop, {u"unpair"_s})));
        QCOMPARE(unpair.exitCode, 0);
        QCOMPARE(jtext(unpair.last()["body"]["status"]), u"disconnected"_s);
        QCOMPARE(desktop->phone().status(), ConnectionStatus::waiting);

        // No LAN address in this namespace: the QR code says 0.0.0.0 and the peer falls back to loopback.
        const QString qr = desktop->qrPayload();
        QVERIFY(qr.contains(u"\"ip\":\"0.0.0.0\""_s));
        // Skips at(), so the address and port can come only from the payload.
        const PeerRun byQr = await(runPeer({u"pair"_s, u"--qr"_s, qr}));
        QCOMPARE(byQr.exitCode, 0);
        QCOMPARE(jtext(byQr.last()["by"]), u"token"_s);
        QCOMPARE(desktop->phone().status(), ConnectionStatus::connected);
        // Polled because the file may appear after the peer has its reply; the restart needs it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(_dir.path()).filePath(u"connected_phone.json"_s)), 5000);

        // A wrong code from a second phone is refused while the first stays paired.
        const PeerRun intruder =
            await(runPeer(at(*desktop, {u"pair"_s, u"--device-id"_s, u"other"_s, u"--code"_s, u"000000"_s})));
        QCOMPARE(intruder.exitCode, 1);
        QCOMPARE(intruder.last()["status"].get<int>(), 409);

        desktop->dispose();
        desktop.reset();
        auto restarted = startDesktop();
        // No peer has paired with this controller, so the status comes from what the folder kept.
        QCOMPARE(restarted->phone().status(), ConnectionStatus::connected);
        const PeerRun again = await(runPeer(at(*restarted, {u"discover"_s})));
        QCOMPARE(jtext(again.last()["body"]["pairedPhoneId"]), u"phone-peer-0001"_s);
        restarted->dispose();
    }
};

QTEST_GUILESS_MAIN(TestPairingEndToEnd)
#include "tst_pairing_end_to_end.moc"
