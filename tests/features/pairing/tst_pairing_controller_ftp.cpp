// The controller's FTP server as the connection settings drive it, checked with curl as the client:
// on at start when enabled with a password, a restart on another port, a taken port refused with its
// message and the settings rolled back, and off again.
#include "controller_fixture.h"
#include "features/connection/ui/connection_screen_model.h"
#include "support/curl_ftp.h"

#include <QSignalSpy>
#include <QTcpServer>

class TestPairingControllerFtp : public ControllerFixture {
    Q_OBJECT

    int _pairingPort = 0;

    std::optional<QString> applyFtp(bool enabled, int port, const QString &password = u"s3cret"_s)
    {
        if (_pairingPort == 0) {
            _pairingPort = freePort();
        }
        return await(_controller->applyConnectionSettings(u"studio"_s, true, enabled, password, port,
                                                          u"kestrelink"_s, _pairingPort, true));
    }

private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void startsWithTheSettingsAndServesTheSaveFolder()
    {
        const int port = freePort();
        // A password written in the clear by an earlier version is still read.
        writeAll(
            file(u"connection_settings.json"_s),
            QByteArray(R"({"preferredPort": 0, "ftpEnabled": true, "ftpPassword": "s3cret", "ftpPort": )") +
                QByteArray::number(port) + "}");
        start();
        QVERIFY(_controller->ftpServer().isRunning());
        QCOMPARE(_controller->ftpServer().port(), std::optional<int>(port));
        QVERIFY(_controller->connectionSettings().ftpEnabled());
        QCOMPARE(_controller->startNotice(), QString());
        // The save folder was created for it, and what it holds is what the client sees.
        writeAll(QDir(file(u"inbox"_s)).filePath(u"scan.pdf"_s), "pdf");
        writeAll(QDir(file(u"inbox"_s)).filePath(u"photo.jpg"_s), "jpg");
        QCOMPARE(ftpListing(port), std::optional<QStringList>(QStringList{u"photo.jpg"_s, u"scan.pdf"_s}));
        QCOMPARE(ftpListing(port, u"kestrelink"_s, u"wrong"_s), std::nullopt);
    }

    void followsTheSettings()
    {
        start();
        QVERIFY(!_controller->ftpServer().isRunning());
        // No settings file yet, so the keychain was never asked: the bus alone told that there is none.
        QVERIFY(_controller->keyringMissing());
        const int first = freePort();
        const auto firstAnswer = applyFtp(true, first);
        QVERIFY2(!firstAnswer, qPrintable(firstAnswer.value_or(QString())));
        QVERIFY(ftpListing(first).has_value());

        // Another port: the server moves there.
        const int second = freePort();
        QCOMPARE(applyFtp(true, second), std::nullopt);
        QVERIFY(ftpListing(second).has_value());
        QCOMPARE(ftpListing(first), std::nullopt);

        // A port another program holds: refused with the reason, the old settings and server back.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        const int taken = squatter.serverPort();
        const auto answer = applyFtp(true, taken);
        QVERIFY(answer.has_value());
        QVERIFY2(answer->startsWith(u"Could not apply settings: "_s), qPrintable(*answer));
        QVERIFY2(
            _controller->errorMessage().value_or(QString()).startsWith(
                u"FTP could not listen on port %1. Choose another port or free the existing one. ("_s.arg(
                    taken)),
            qPrintable(_controller->errorMessage().value_or(QString())));
        QCOMPARE(_controller->connectionSettings().ftpPort(), second);
        QVERIFY(ftpListing(second).has_value());

        // Off: nobody is served any more.
        QCOMPARE(applyFtp(false, second), std::nullopt);
        QVERIFY(!_controller->ftpServer().isRunning());
        QCOMPARE(ftpListing(second), std::nullopt);
    }

    // This bus has no Secret Service: the password of a run is kept for that run only, and the next
    // start says that FTP is off and why, on the switch, on the Connection screen and once at start.
    void withoutAKeyringThePasswordLastsTheRun()
    {
        const int port = freePort();
        writeAll(file(u"connection_settings.json"_s),
                 QByteArray(R"({"preferredPort": 0, "ftpEnabled": true, "ftpPort": )") +
                     QByteArray::number(port) + "}");
        PairingController &controller = make();
        QSignalSpy notices(&controller, &PairingController::startNoticeChanged);
        QSignalSpy keyring(&controller, &PairingController::keyringMissingChanged);
        await(controller.start());
        QVERIFY(_controller->keyringMissing());
        QVERIFY(!_controller->ftpServer().isRunning());
        QVERIFY(!_controller->connectionSettings().ftpEnabled());
        QCOMPARE(
            _controller->startNotice(),
            u"FTP is off: with no keyring, its password was not kept. Set it again on the Connection screen."_s);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(keyring.size(), 1);

        ConnectionScreenModel screen;
        screen.setPairing(_controller.get());
        QVERIFY(!screen.ftpEnabled());
        QCOMPARE(
            screen.keyringNote(),
            u"No keyring is available: the FTP password is kept only until you quit Kestrelink. Install and "
            "unlock a keyring (such as GNOME Keyring or KWallet) to keep it."_s);

        // Set again, it serves for this run, and is still written nowhere in the clear.
        QCOMPARE(applyFtp(true, port), std::nullopt);
        QVERIFY(ftpListing(port).has_value());
        QVERIFY(!readAll(file(u"connection_settings.json"_s)).contains("s3cret"));
        QVERIFY(_controller->connectionSettings().ftpEnabled());
    }

    void aTakenPortAtStartIsQuiet()
    {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        writeAll(
            file(u"connection_settings.json"_s),
            QByteArray(R"({"preferredPort": 0, "ftpEnabled": true, "ftpPassword": "s3cret", "ftpPort": )") +
                QByteArray::number(squatter.serverPort()) + "}");
        start();
        QVERIFY(_controller->isServerListening());
        QVERIFY(!_controller->ftpServer().isRunning());
        QCOMPARE(_controller->errorMessage(), std::nullopt);
        QVERIFY(_controller->phone().status() != ConnectionStatus::error);
    }
};

QTEST_MAIN(TestPairingControllerFtp)
#include "tst_pairing_controller_ftp.moc"
