// Pairing while another host misbehaves, on a simulated LAN: this test (the desktop, on the real
// clock) runs in host 1, host 2 either guesses codes and tokens as fast as it is answered
// (`phone_peer guess`) or holds thousands of FTP connections, and the user's phone in host 3 pairs
// (and sends a file) all the same. Started by tests/support/sandbox lan.
#include "features/pairing/controller_fixture.h"
#include "support/phone_peer_process.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {
const QString kDesktopIp = QStringLiteral("192.168.77.11");
constexpr int kGuesserHost = 2;
constexpr int kPhoneHost = 3;
constexpr int kGuessSeconds = 12;
constexpr int kHeldFtpConnections = 2000;

// The soft descriptor limit of this process, lowered for a test and put back after it.
class SoftDescriptorLimit {
public:
    explicit SoftDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &_saved);
        rlimit lowered = _saved;
        lowered.rlim_cur = std::min(soft, _saved.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~SoftDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &_saved); }
    SoftDescriptorLimit(const SoftDescriptorLimit &) = delete;
    SoftDescriptorLimit &operator=(const SoftDescriptorLimit &) = delete;

private:
    rlimit _saved{};
};

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {};
    }
    return hash.result().toHex();
}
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
        QCOMPARE(controller.phone().lanIp(), std::optional(kDesktopIp));
        int sessions = 0;
        QString token = controller.codePairing().session()->token();
        connect(&controller.codePairing(), &CodePairing::sessionChanged, this, [&] {
            if (controller.codePairing().session() && controller.codePairing().session()->token() != token) {
                token = controller.codePairing().session()->token();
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
            phone(at(controller, {u"pair"_s, u"--code"_s, controller.codePairing().session()->code()}));
        const std::optional<ConnectedDevice> pairedByCode = controller.phone().device();
        const auto [unpair, unpairMs] = phone(at(controller, {u"unpair"_s}));
        const ConnectionStatus afterUnpair = controller.phone().status();
        // What the phone reads from the QR code: the desktop's address and port, and the token.
        QTest::qWait(1000);
        const auto [byToken, tokenMs] = phone({u"pair"_s, u"--qr"_s, controller.qrPayload()});
        const std::optional<ConnectedDevice> pairedByToken = controller.phone().device();

        // Served on this event loop to the end (waiting for the process would stop serving it).
        QTRY_VERIFY_WITH_TIMEOUT(guesser.state() == QProcess::NotRunning, (kGuessSeconds + 15) * 1000);
        const QList<QByteArray> lines = guesser.readAllStandardOutput().trimmed().split('\n');
        qInfo().noquote() << "pairing took" << codeMs << "ms by code and" << tokenMs
                          << "ms by token while another host guessed:" << lines.constLast()
                          << "; sessions renewed meanwhile:" << sessions
                          << "; attempts checked:" << controller.codePairing().attempts().checkedAttempts()
                          << "answered unchecked:" << controller.codePairing().attempts().refusedAttempts();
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
        QVERIFY2(controller.codePairing().attempts().checkedAttempts() <= 3 + 5 + 2,
                 qPrintable(QString::number(controller.codePairing().attempts().checkedAttempts())));
        // Wrong attempts renew the code at most once a minute, and this run is shorter: the one new
        // session is the unpairing's.
        QCOMPARE(sessions, 1);
    }

    // FTP on, the desktop held to a desktop session's usual 1,024 descriptors, and another host opens
    // and holds 2,000 FTP connections: the user's phone still pairs by code and sends a file, which
    // arrives whole.
    void phonePairsAndSendsWhileAnotherHostHoldsFtpConnections()
    {
        SoftDescriptorLimit limit(1024);
        writeAll(file(u"connection_settings.json"_s),
                 R"({"preferredPort":5656,"requireConfirmation":false,"ftpEnabled":true,)"
                 R"("ftpUsername":"kestrelink","ftpPassword":"s3cret","ftpPort":2121})");
        PairingController &controller = startDesktop();
        QTRY_VERIFY_WITH_TIMEOUT(controller.ftpServer().isRunning(), 10000);
        QCOMPARE(controller.ftpServer().port(), std::optional(2121));

        QProcess holder;
        holder.start(qEnvironmentVariable("KESTRELINK_SANDBOX"),
                     onHost(kGuesserHost,
                            {u"bash"_s, u"-c"_s,
                             u"ulimit -n 8192; n=0; for i in $(seq %1); do exec {fd}<>/dev/tcp/%2/2121 && "
                             u"n=$((n+1)); done; echo held $n; sleep 120"_s.arg(kHeldFtpConnections)
                                 .arg(kDesktopIp)}));
        QVERIFY(holder.waitForStarted(5000));
        QByteArray said;
        // Served on this event loop meanwhile; connections past the caps are turned away at once.
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("held") ||
                                     holder.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(said.contains("held " + QByteArray::number(kHeldFtpConnections)), said.constData());

        const auto [paired, pairMs] =
            phone(at(controller, {u"pair"_s, u"--code"_s, controller.codePairing().session()->code()}));
        QCOMPARE(paired.last()["status"].get<int>(), 200);
        QVERIFY(controller.phone().device());

        QTemporaryDir outbox;
        const QString source = outbox.filePath(u"scan 07.pdf"_s);
        QByteArray bytes(3 * 1024 * 1024 + 11, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        }
        writeAll(source, bytes);
        const auto [sent, sendMs] = phone(at(controller, {u"send"_s, source}));
        QCOMPARE(sent.exitCode, 0);
        QCOMPARE(sent.last()["status"].get<int>(), 200);
        const QString saved = jtext(sent.last()["body"]["savedPath"]);
        QCOMPARE(sha256Of(saved), sha256Of(source));
        qInfo("with %d FTP connections held by another host: paired in %lld ms, sent 3 MiB in %lld ms",
              kHeldFtpConnections, static_cast<long long>(pairMs), static_cast<long long>(sendMs));
        holder.kill();
        holder.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(TestPairingGuessingEndToEnd)
#include "tst_pairing_guessing_end_to_end.moc"
