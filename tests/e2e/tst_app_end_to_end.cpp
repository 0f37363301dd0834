// The real application binary on a simulated LAN, seen from outside: this test runs in host 1 and
// starts `kestrelink` there (offscreen, a fresh HOME, the private session bus the test runs on);
// `phone_peer` is the phone in host 2, and host 3 is another machine on the LAN (an attacker, or a
// host that misbehaves). What the test checks is what the app shows in its state
// files, its save folder, its diagnostic lines and what the phone receives.
#include "core/utils/json_file.h"
#include "support/phone_peer_process.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

const QString kDesktopIp = u"192.168.77.11"_s;
constexpr int kPhoneHost = 2;
constexpr int kOtherHost = 3;
const QString kPhoneId = u"lan-phone"_s;

// The first Home scan: waiting for start-up, 3 × 120 ms of probes, the 3 s window, then at most
// 8 batches of HTTP probes of about 0.7 s each; with room for a slow (sanitized) build.
constexpr int kFirstScanMs = 25000;

QStringList servePhone(QStringList extra = {})
{
    return QStringList{u"serve"_s,     u"--device-id"_s, kPhoneId, u"--name"_s,
                       u"Lan Phone"_s, u"--seconds"_s,   u"100"_s} +
           extra;
}

Json readJson(const QString &path)
{
    const QByteArray bytes = readAll(path);
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

bool anyStep(const QList<Json> &lines, const char *step, const char *via = nullptr)
{
    for (const Json &line : lines) {
        if (line.is_object() && line.value("step", std::string()) == step &&
            (!via || line.value("via", std::string()) == via)) {
            return true;
        }
    }
    return false;
}

// One run of the application binary under a home folder that outlives it.
class AppRun {
public:
    // `wrapper` runs the app (prlimit with its options, for one).
    explicit AppRun(const QString &home, const QStringList &wrapper = {}) : _home(home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QT_LOGGING_RULES"_s, u"kestrelink.*.debug=true"_s);
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        if (wrapper.isEmpty()) {
            _process.start(QStringLiteral(KESTRELINK_APP_PATH), {});
        } else {
            _process.start(wrapper.first(),
                           wrapper.mid(1) + QStringList{QStringLiteral(KESTRELINK_APP_PATH)});
        }
    }

    // The app's own process (under any wrapper, which execs it).
    qint64 pid() const { return _process.processId(); }
    ~AppRun()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    bool started() { return _process.waitForStarted(5000); }

    // Waits (at most `ms`) for a diagnostic line that contains `text`.
    bool waitForLine(const QString &text, int ms)
    {
        return QTest::qWaitFor(
                   [&] {
                       _log += _process.readAll();
                       return QString::fromUtf8(_log).contains(text) ||
                              _process.state() == QProcess::NotRunning;
                   },
                   ms) &&
               QString::fromUtf8(_log).contains(text);
    }

    QString log()
    {
        _log += _process.readAll();
        return QString::fromUtf8(_log);
    }

    QString stateFile(const QString &name) const { return _home + u"/.local/share/Kestrelink/"_s + name; }

    // Asks the app to close as a session logout does; true when it exits 0 within ten seconds.
    bool terminate()
    {
        _process.terminate();
        if (!_process.waitForFinished(10000)) {
            qWarning() << "the app did not exit after SIGTERM";
            return false;
        }
        _log += _process.readAll();
        if (_process.exitStatus() != QProcess::NormalExit || _process.exitCode() != 0) {
            qWarning().noquote() << "the app exited with" << _process.exitCode() << "\n" << log();
            return false;
        }
        return true;
    }

private:
    QString _home;
    QProcess _process;
    QByteArray _log;
};

// Processes of the application binary still alive in this sandbox.
int appProcessesLeft()
{
    int count = 0;
    const QString app = QFileInfo(QStringLiteral(KESTRELINK_APP_PATH)).canonicalFilePath();
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(u"/proc/"_s + pid + u"/exe"_s).symLinkTarget() == app) {
            ++count;
        }
    }
    return count;
}

} // namespace

class TestAppEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _home;

    // Waits (bounded) until the app's HTTP API answers the phone.
    bool waitForApi()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const PeerRun run =
                await(runPeer({u"discover"_s, u"--host"_s, kDesktopIp, u"--port"_s, u"5656"_s}, kPhoneHost));
            if (run.exitCode == 0 && run.last().value("status", 0) == 200) {
                return true;
            }
            QTest::qWait(200);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KESTRELINK_SANDBOX_HOSTS")) {
            QFAIL("needs the simulated LAN of tests/support/sandbox lan");
        }
    }
    void init() { _home = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        QCOMPARE(appProcessesLeft(), 0);
        _home.reset();
    }

    void firstHomeScanListsThePhone_data()
    {
        QTest::addColumn<bool>("udp");
        QTest::newRow("the phone answers by UDP") << true;
        QTest::newRow("the phone is silent on UDP: found over HTTP") << false;
    }
    void firstHomeScanListsThePhone()
    {
        QFETCH(bool, udp);
        ServingPeer phone(servePhone(udp ? QStringList() : QStringList{u"--no-udp"_s}), kPhoneHost);
        QVERIFY(phone.ready);
        QElapsedTimer clock;
        clock.start();
        AppRun app(_home->path());
        QVERIFY(app.started());
        QVERIFY2(app.waitForLine(u"nearby scan listed"_s, kFirstScanMs), qPrintable(app.log()));
        QVERIFY2(app.log().contains(u"nearby scan listed 1 phone(s): lan-phone"_s), qPrintable(app.log()));
        qInfo("listed %lld ms after start", static_cast<long long>(clock.elapsed()));
        const QList<Json> lines = phone.lines();
        if (udp) {
            QVERIFY(anyStep(lines, "probe"));
        } else {
            QVERIFY(!anyStep(lines, "probe"));
            QVERIFY(anyStep(lines, "discover", "http"));
        }
        // This computer never lists itself.
        const Json identity = readJson(app.stateFile(u"device_identity.json"_s));
        QVERIFY(identity.is_object());
        QVERIFY(!app.log().contains(u"phone(s): "_s +
                                    QString::fromStdString(identity.value("deviceId", std::string("?")))));
        QVERIFY(app.terminate());
    }

    // A host that answers the HTTP probe one byte every 300 ms does not hold the scan up for ever.
    void tricklingHostDoesNotStallTheScan()
    {
        ServingPeer phone(servePhone({u"--no-udp"_s}), kPhoneHost);
        QVERIFY(phone.ready);
        QProcess trickle;
        trickle.start(qEnvironmentVariable("KESTRELINK_SANDBOX"),
                      onHost(kOtherHost, {u"socat"_s, u"TCP-LISTEN:5656,fork,reuseaddr"_s,
                                          u"SYSTEM:while printf x; do sleep 0.3; done"_s}));
        QVERIFY(trickle.waitForStarted(5000));
        QTest::qWait(300);
        AppRun app(_home->path());
        QVERIFY(app.started());
        QVERIFY2(app.waitForLine(u"nearby scan listed"_s, kFirstScanMs), qPrintable(app.log()));
        QVERIFY2(app.log().contains(u"nearby scan listed 1 phone(s): lan-phone"_s), qPrintable(app.log()));
        QVERIFY(app.terminate());
        trickle.kill();
        trickle.waitForFinished(3000);
    }

    // A burst of datagrams at the discovery port does not silence it.
    void discoveryAnswersAfterABurst()
    {
        AppRun app(_home->path());
        QVERIFY(app.started());
        QVERIFY(waitForApi());
        QUdpSocket burst;
        for (int i = 0; i < 100; ++i) {
            burst.writeDatagram(QByteArray(200, 'x'), QHostAddress(kDesktopIp), 5657);
        }
        QTest::qWait(500);
        const PeerRun probe = await(runPeer({u"probe"_s, u"--host"_s, kDesktopIp}, kPhoneHost));
        QVERIFY(anyStep(probe.lines, "announce"));
        QVERIFY(app.terminate());
    }

    // Another host holds more connections open than the whole cap, each in a JSON body; the phone is still
    // answered at once.
    void slowBodiesFromAnotherHostDoNotLockThePhoneOut()
    {
        AppRun app(_home->path());
        QVERIFY(app.started());
        QVERIFY(waitForApi());
        QProcess attacker;
        attacker.start(
            qEnvironmentVariable("KESTRELINK_SANDBOX"),
            onHost(kOtherHost,
                   {u"bash"_s, u"-c"_s,
                    u"ulimit -n 4096; trap '' PIPE; for i in $(seq 1100); do exec {fd}<>/dev/tcp/%1/5656 || "
                    u"exit 1; "
                    u"printf 'POST /api/v1/pair HTTP/1.1\r\nHost: x\r\nContent-Length: "
                    u"8000\r\n\r\n{' >&$fd 2>/dev/null; done; echo held; sleep 60"_s.arg(kDesktopIp)}));
        QVERIFY(attacker.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return attacker.readAllStandardOutput().contains("held") ||
                       attacker.state() == QProcess::NotRunning;
            },
            20000));
        QElapsedTimer clock;
        clock.start();
        const PeerRun discover =
            await(runPeer({u"discover"_s, u"--host"_s, kDesktopIp, u"--port"_s, u"5656"_s}, kPhoneHost));
        QCOMPARE(discover.last().value("status", 0), 200);
        QVERIFY(clock.elapsed() < 5000);
        attacker.kill();
        attacker.waitForFinished(3000);
        QVERIFY(app.terminate());
    }

    // With FTP on and the app held to a desktop session's usual 1,024 descriptors, another host opens
    // and holds more FTP connections than that: the app turns them away, and a third host is still
    // answered over HTTP at once and still logs in to FTP.
    void heldFtpConnectionsDoNotStarveTheApp()
    {
        const QString support = _home->path() + u"/.local/share/Kestrelink"_s;
        QVERIFY(QDir().mkpath(support));
        writeAll(
            support + u"/connection_settings.json"_s,
            R"({"preferredPort":5656,"ftpEnabled":true,"ftpUsername":"kestrelink","ftpPassword":"s3cret",)"
            R"("ftpPort":2121})");
        AppRun app(_home->path(), {u"prlimit"_s, u"--nofile=1024:1024"_s, u"--"_s});
        QVERIFY(app.started());
        QVERIFY(waitForApi());
        QVERIFY2(app.waitForLine(u"ftp server started on 0.0.0.0:2121"_s, 10000), qPrintable(app.log()));
        const auto descriptors = [&] {
            return QDir(u"/proc/%1/fd"_s.arg(app.pid()))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                .size();
        };
        const qsizetype idle = descriptors();

        QProcess attacker;
        attacker.start(qEnvironmentVariable("KESTRELINK_SANDBOX"),
                       onHost(kOtherHost, {u"bash"_s, u"-c"_s,
                                           u"ulimit -n 4096; n=0; for i in $(seq 1100); do "
                                           u"exec {fd}<>/dev/tcp/%1/2121 && n=$((n+1)); done; "
                                           u"echo held $n; sleep 60"_s.arg(kDesktopIp)}));
        QVERIFY(attacker.waitForStarted(5000));
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += attacker.readAllStandardOutput();
                return said.contains("held") || attacker.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(said.contains("held 1100"), said.constData());
        QTest::qWait(500);
        const qsizetype held = descriptors();
        qInfo("app descriptors: %lld idle, %lld with 1100 FTP connections from one host",
              static_cast<long long>(idle), static_cast<long long>(held));
        // One host gets its share of sessions (8), no more.
        QVERIFY2(held < idle + 40, qPrintable(u"%1 descriptors open"_s.arg(held)));

        QElapsedTimer clock;
        clock.start();
        const PeerRun discover =
            await(runPeer({u"discover"_s, u"--host"_s, kDesktopIp, u"--port"_s, u"5656"_s}, kPhoneHost));
        QCOMPARE(discover.last().value("status", 0), 200);
        QVERIFY(clock.elapsed() < 5000);
        QProcess login;
        login.start(qEnvironmentVariable("KESTRELINK_SANDBOX"),
                    onHost(kPhoneHost, {u"curl"_s, u"-sS"_s, u"--max-time"_s, u"20"_s, u"-l"_s,
                                        u"ftp://kestrelink:s3cret@%1:2121/"_s.arg(kDesktopIp)}));
        QVERIFY(login.waitForFinished(30000));
        QVERIFY2(login.exitCode() == 0, login.readAllStandardError().constData());
        QVERIFY(clock.elapsed() < 10000);
        attacker.kill();
        attacker.waitForFinished(3000);
        QVERIFY(app.terminate());
    }

    // Another host that names the paired phone is refused while the phone answers where it was.
    void impostorOfThePairedPhoneIsRefused()
    {
        ServingPeer phone(servePhone(), kPhoneHost);
        QVERIFY(phone.ready);
        const QString support = _home->path() + u"/.local/share/Kestrelink"_s;
        const QString paired = support + u"/connected_phone.json"_s;
        writeAll(paired,
                 R"({"deviceId":"lan-phone","name":"Lan Phone","platform":"android",)"
                 R"("ipAddress":"192.168.77.12","port":5656,"connectedAt":"2026-01-02T03:04:05.000Z"})");
        const QByteArray before = readAll(paired);
        AppRun app(_home->path());
        QVERIFY(app.started());
        QVERIFY(waitForApi());
        const QStringList at{u"--host"_s, kDesktopIp, u"--port"_s, u"5656"_s, u"--device-id"_s, kPhoneId};
        const PeerRun unpair = await(runPeer(QStringList{u"unpair"_s} + at, kOtherHost));
        QCOMPARE(unpair.last().value("status", 0), 403);
        const PeerRun pair =
            await(runPeer(QStringList{u"pair"_s, u"--code"_s, u"000000"_s} + at, kOtherHost));
        QCOMPARE(pair.last().value("status", 0), 409);
        QVERIFY(app.terminate());
        QCOMPARE(readAll(paired), before);
    }

    void receivedFileIsSavedAndListedAfterRestart()
    {
        // Already paired with the phone in host 2, auto-accept on.
        const QString support = _home->path() + u"/.local/share/Kestrelink"_s;
        QVERIFY(QDir().mkpath(support));
        writeAll(support + u"/connection_settings.json"_s,
                 R"({"preferredPort":5656,"requireConfirmation":false})");
        writeAll(support + u"/connected_phone.json"_s,
                 R"({"deviceId":"phone-peer-0001","name":"Phone Peer","platform":"android",)"
                 R"("ipAddress":"192.168.77.12","port":5656,"connectedAt":"2026-01-02T03:04:05.000Z"})");
        QTemporaryDir outbox;
        const QString source = outbox.filePath(u"scan 01.pdf"_s);
        QByteArray bytes;
        for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) {
            bytes.append(static_cast<char>((i * 131 + i / 7) & 0xff));
        }
        writeAll(source, bytes);

        {
            AppRun app(_home->path());
            QVERIFY(app.started());
            QVERIFY(waitForApi());
            const PeerRun sent = await(
                runPeer({u"send"_s, source, u"--host"_s, kDesktopIp, u"--port"_s, u"5656"_s}, kPhoneHost));
            QCOMPARE(sent.exitCode, 0);
            QCOMPARE(sent.last().value("status", 0), 200);
            QVERIFY(app.terminate());
        }
        const QString saved = _home->path() + u"/Documents/Kestrelink/scan 01.pdf"_s;
        QFile file(saved);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(saved));
        QVERIFY(file.readAll() == bytes);

        // After a restart the list still has it, as received from the phone.
        {
            AppRun app(_home->path());
            QVERIFY(app.started());
            QVERIFY(waitForApi());
            QVERIFY(app.terminate());
        }
        const Json list = readJson(support + u"/received_files.json"_s);
        QVERIFY2(list.is_array() && list.size() == 1, list.dump().c_str());
        QCOMPARE(list[0].value("name", std::string()), std::string("scan 01.pdf"));
        QCOMPARE(list[0].value("sizeBytes", 0LL), static_cast<long long>(bytes.size()));
        QCOMPARE(list[0].value("sourceDevice", std::string()), std::string("Phone Peer"));
    }
};

QTEST_GUILESS_MAIN(TestAppEndToEnd)
#include "tst_app_end_to_end.moc"
