// Pairing while another host guesses, on a simulated LAN: this test (the desktop, on the real clock)
// runs in host 1, `phone_peer guess` sends wrong codes and tokens from host 2 as fast as it is
// answered, and the user's phone in host 3 pairs by code, unpairs and pairs by the QR code's token.
// Started by tests/support/sandbox lan.
#include "features/pairing/controller_fixture.h"
#include "support/phone_peer_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString kDesktopIp = QStringLiteral("192.168.77.11");
constexpr int kGuesserHost = 2;
constexpr int kPhoneHost = 3;
constexpr int kGuessSeconds = 12;
} // namespace

class TestPairingGuessingEndToEnd : public ControllerFixture {
    Q_OBJECT

    PairingController &startDesktop()
    {
        // The real clock: the guesser is slowed by the time that really passes.
        _adjust = [](PairingController::Environment &environment) {
            environment.interfaces = systemNetworkInterfaces;
            environment.clock = Clock::system();
        };
        return start();
    }

    QStringList at(const PairingController &controller, QStringList arguments) const
    {
        return arguments << u"--host"_s << kDesktopIp << u"--port"_s
                         << QString::number(controller.advertisedPort());
    }

    // Runs the phone's command in host 3 and answers its last line and how long it took.
    std::pair<PeerRun, qint64> phone(QStringList arguments)
    {
        QElapsedTimer took;
        took.start();
        PeerRun run = await(runPeer(arguments << u"--device-id"_s << u"users-phone"_s, kPhoneHost));
        return {run, took.elapsed()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KESTRELINK_SANDBOX_HOSTS")) {
            QFAIL("needs the simulated LAN of tests/support/sandbox lan");
        }
    }
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void rightCodeAndTokenPairWhileAnotherHostGuesses()
    {
        PairingController &controller = startDesktop();
        QCOMPARE(controller.lanIp(), std::optional(kDesktopIp));
        int sessions = 0;
        QString token = controller.session()->token();
        connect(&controller, &PairingController::changed, this, [&] {
            if (controller.session() && controller.session()->token() != token) {
                token = controller.session()->token();
                ++sessions;
            }
        });

        QProcess guesser;
        startPeer(guesser,
                  at(controller,
                     {u"guess"_s, u"--seconds"_s, QString::number(kGuessSeconds), u"--parallel"_s, u"6"_s}),
                  kGuesserHost);
        QVERIFY(guesser.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(guesser.canReadLine(), 10000);
        QVERIFY(guesser.readLine().contains("\"guessing\""));
        // Long enough for the guesser to have spent its free attempts and to be slowed.
        QTest::qWait(3000);

        const auto [byCode, codeMs] =
            phone(at(controller, {u"pair"_s, u"--code"_s, controller.session()->code()}));
        const std::optional<ConnectedDevice> pairedByCode = controller.connectedDevice();
        const auto [unpair, unpairMs] = phone(at(controller, {u"unpair"_s}));
        const ConnectionStatus afterUnpair = controller.status();
        // What the phone reads from the QR code: the desktop's address and port, and the token.
        QTest::qWait(1000);
        const auto [byToken, tokenMs] = phone({u"pair"_s, u"--qr"_s, controller.qrPayload()});
        const std::optional<ConnectedDevice> pairedByToken = controller.connectedDevice();

        // Served on this event loop to the end (waiting for the process would stop serving it).
        QTRY_VERIFY_WITH_TIMEOUT(guesser.state() == QProcess::NotRunning, (kGuessSeconds + 15) * 1000);
        const QList<QByteArray> lines = guesser.readAllStandardOutput().trimmed().split('\n');
        qInfo().noquote() << "pairing took" << codeMs << "ms by code and" << tokenMs
                          << "ms by token while another host guessed:" << lines.constLast()
                          << "; sessions renewed meanwhile:" << sessions
                          << "; attempts checked:" << controller.pairingAttempts().checkedAttempts()
                          << "answered unchecked:" << controller.pairingAttempts().refusedAttempts();
        const Json summary = Json::parse(lines.constLast().toStdString(), nullptr, false);
        QVERIFY2(summary.is_object() && summary.value("step", std::string()) == "guessed",
                 lines.constLast().constData());

        QCOMPARE(byCode.last()["status"].get<int>(), 200);
        QCOMPARE(byCode.exitCode, 0);
        QVERIFY(pairedByCode);
        QCOMPARE(pairedByCode->deviceId(), u"users-phone"_s);
        QCOMPARE(pairedByCode->ipAddress(), u"192.168.77.13"_s);
        QCOMPARE(jtext(unpair.last()["body"]["status"]), u"disconnected"_s);
        QCOMPARE(afterUnpair, ConnectionStatus::waiting);
        QCOMPARE(byToken.last()["status"].get<int>(), 200);
        QCOMPARE(jtext(byToken.last()["by"]), u"token"_s);
        QVERIFY(pairedByToken);
        QCOMPARE(pairedByToken->deviceId(), u"users-phone"_s);
        // The guesser's attempts that were checked: three at once, then after 1, 2, 4 and 8 seconds
        // (a few more when it runs longer); and the phone's two.
        QVERIFY2(controller.pairingAttempts().checkedAttempts() <= 3 + 5 + 2,
                 qPrintable(QString::number(controller.pairingAttempts().checkedAttempts())));
        // Wrong attempts renew the code at most once a minute, and this run is shorter: the one new
        // session is the unpairing's.
        QCOMPARE(sessions, 1);
    }
};

QTEST_GUILESS_MAIN(TestPairingGuessingEndToEnd)
#include "tst_pairing_guessing_end_to_end.moc"
