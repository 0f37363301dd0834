// Discovery and nearby pairing on a simulated LAN: this test (the desktop) runs in host 1,
// `phone_peer serve` in host 2, a silent host in host 3. Started by tests/support/sandbox lan.
#include "features/pairing/controller_fixture.h"
#include "support/phone_peer_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString kDesktopIp = QStringLiteral("192.168.77.11");
const QString kPhoneIp = QStringLiteral("192.168.77.12");
constexpr int kPhoneHost = 2;
constexpr int kSilentHost = 3;

QStringList servePhone(QStringList extra = {})
{
    return QStringList{QStringLiteral("serve"),  QStringLiteral("--device-id"), QStringLiteral("lan-phone"),
                       QStringLiteral("--name"), QStringLiteral("Lan Phone"),   QStringLiteral("--seconds"),
                       QStringLiteral("90")} +
           extra;
}
// Runs `ip` here (host 1) or on another host of the LAN, and answers whether it succeeded.
bool ip(const QStringList &arguments, int host = 1)
{
    QProcess process;
    if (host == 1) {
        process.start(u"ip"_s, arguments);
    } else {
        process.start(qEnvironmentVariable("KESTRELINK_SANDBOX"),
                      onHost(host, QStringList{u"ip"_s} + arguments));
    }
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning("ip %s: %s", qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Moves the LAN's two first hosts to `prefix`.11 and `prefix`.12 (a /24), and gives the desktop's host
// the bridges and links that virtual machines, containers, VPNs and a tethered phone leave on a laptop.
// Undone on destruction: the LAN is back at 192.168.77.x, the bridges gone.
class LaptopNetwork {
public:
    explicit LaptopNetwork(const QString &prefix)
    {
        ok = readdress(prefix);
        for (const auto &[name, address] : kVirtualLinks) {
            ok = ok && ip({u"link"_s, u"add"_s, name, u"type"_s, u"bridge"_s}) &&
                 ip({u"addr"_s, u"add"_s, address, u"dev"_s, name}) &&
                 ip({u"link"_s, u"set"_s, name, u"up"_s});
        }
    }
    ~LaptopNetwork()
    {
        for (const auto &[name, address] : kVirtualLinks) {
            ip({u"link"_s, u"del"_s, name});
        }
        readdress(u"192.168.77"_s);
    }
    LaptopNetwork(const LaptopNetwork &) = delete;
    LaptopNetwork &operator=(const LaptopNetwork &) = delete;

    bool ok = false;

private:
    static bool readdress(const QString &prefix)
    {
        bool done = true;
        for (int host = 1; host <= 2; ++host) {
            const QString address = u"%1.%2"_s.arg(prefix).arg(10 + host);
            done =
                done && ip({u"addr"_s, u"flush"_s, u"dev"_s, u"eth0"_s}, host) &&
                ip({u"addr"_s, u"add"_s, address + u"/24"_s, u"brd"_s, u"+"_s, u"dev"_s, u"eth0"_s}, host) &&
                ip({u"route"_s, u"replace"_s, u"default"_s, u"dev"_s, u"eth0"_s}, host);
        }
        return done;
    }

    // Listed after eth0, as the system lists links made after it. usb0 (a phone's USB tethering) is
    // skipped by no name: only the default route puts eth0 before its 192.168 address.
    static inline const std::pair<QString, QString> kVirtualLinks[] = {
        {u"usb0"_s, u"192.168.42.1/24"_s},  {u"virbr0"_s, u"192.168.122.1/24"_s},
        {u"lxcbr0"_s, u"10.0.3.1/24"_s},    {u"cni-podman0"_s, u"10.88.0.1/16"_s},
        {u"docker0"_s, u"172.17.0.1/16"_s}, {u"tailscale0"_s, u"100.100.1.2/32"_s},
        {u"wg0"_s, u"10.8.0.2/24"_s}};
};
} // namespace

class TestDiscoveryEndToEnd : public ControllerFixture {
    Q_OBJECT

    PairingController &startDesktop()
    {
        // The desktop sees the LAN's real interfaces and uses the well-known ports.
        writeSettings(5656);
        _adjust = [](PairingController::Environment &environment) {
            environment.interfaces = systemNetworkInterfaces;
        };
        PairingController &controller = start();
        return controller;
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

    void desktopFindsThePhoneByUdp()
    {
        ServingPeer phone(servePhone(), kPhoneHost);
        QVERIFY(phone.ready);
        PairingController &controller = startDesktop();
        QCOMPARE(controller.phone().lanIp(), std::optional(kDesktopIp));
        await(controller.scanNearbyDevices());
        QCOMPARE(
            controller.nearby().devices().devices(),
            QList<NearbyDevice>{NearbyDevice(u"lan-phone"_s, u"Lan Phone"_s, kPhoneIp, 5656, u"android"_s)});
        bool probed = false;
        for (const Json &line : phone.lines()) {
            probed = probed || (line.is_object() && line.value("step", std::string()) == "probe");
        }
        QVERIFY(probed);
    }

    void desktopFindsThePhoneOverHttpWhenUdpIsSilent()
    {
        ServingPeer phone(servePhone({u"--no-udp"_s}), kPhoneHost);
        QVERIFY(phone.ready);
        // Host 3 takes connections on the phone port and never answers.
        QProcess silent;
        silent.start(
            qEnvironmentVariable("KESTRELINK_SANDBOX"),
            onHost(kSilentHost, {u"socat"_s, u"TCP-LISTEN:5656,fork,reuseaddr"_s, u"SYSTEM:sleep 60"_s}));
        QVERIFY(silent.waitForStarted(5000));
        QTest::qWait(300);

        PairingController &controller = startDesktop();
        QElapsedTimer timer;
        timer.start();
        await(controller.scanNearbyDevices());
        const qint64 scanMs = timer.elapsed();
        QCOMPARE(
            controller.nearby().devices().devices(),
            QList<NearbyDevice>{NearbyDevice(u"lan-phone"_s, u"Lan Phone"_s, kPhoneIp, 5656, u"android"_s)});

        // The HTTP half alone over the /24: 253 hosts, 8 batches, one silent host.
        const DiscoveryScanner scanner(systemNetworkInterfaces);
        timer.restart();
        const auto found = await(scanner.scanHttpSubnet(std::nullopt));
        const qint64 subnetMs = timer.elapsed();
        qInfo("full scan without UDP answers: %lld ms; HTTP /24 scan alone: %lld ms", scanMs, subnetMs);
        QCOMPARE(found.size(), 1);
        // At most 8 batches of 280 ms connecting plus 400 ms of silence, with room for a slow machine.
        QVERIFY2(subnetMs < 8 * 700 + 2000, qPrintable(QString::number(subnetMs)));
        silent.terminate();
        silent.waitForFinished(5000);
    }

    void desktopAnswersAProbeFromThePhone()
    {
        PairingController &controller = startDesktop();
        const PeerRun probe = await(runPeer({u"probe"_s}, kPhoneHost));
        QCOMPARE(probe.exitCode, 0);
        const Json expected{{"app", "kestrelink"},
                            {"type", "announce"},
                            {"v", 1},
                            {"id", controller.phone().identity()->deviceId().toStdString()},
                            {"name", "studio"},
                            {"ip", "192.168.77.11"},
                            {"port", 5656},
                            {"platform", "windows"},
                            {"role", "desktop"},
                            {"pairedPhoneId", ""}};
        QCOMPARE(probe.lines.size(), 1);
        QCOMPARE(jtext(probe.last()["from"]), kDesktopIp);
        QCOMPARE(jtext(probe.last()["bytes"]), QString::fromStdString(expected.dump()));
    }

    // The address the desktop gives phones (in its announces, its discover answer and its QR code) is
    // the one on its default route, whatever bridges for virtual machines and containers sit beside it.
    void desktopGivesTheAddressOfItsDefaultRoute_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("10.x Wi-Fi") << u"10.40.7"_s;
        QTest::newRow("172.16/12 Wi-Fi") << u"172.22.5"_s;
        QTest::newRow("192.168 Wi-Fi") << u"192.168.77"_s;
    }
    void desktopGivesTheAddressOfItsDefaultRoute()
    {
        QFETCH(QString, prefix);
        const LaptopNetwork network(prefix);
        QVERIFY(network.ok);
        const QString desktopIp = prefix + u".11"_s;

        PairingController &controller = startDesktop();
        QCOMPARE(controller.phone().lanIp(), std::optional(desktopIp));
        const Json qr = Json::parse(controller.qrPayload().toStdString());
        QCOMPARE(jtext(qr["ip"]), desktopIp);

        const PeerRun probe = await(runPeer({u"probe"_s}, kPhoneHost));
        QCOMPARE(probe.exitCode, 0);
        QCOMPARE(probe.lines.size(), 1);
        QCOMPARE(jtext(probe.last()["from"]), desktopIp);
        const Json announce = Json::parse(jtext(probe.last()["bytes"]).toStdString());
        QCOMPARE(jtext(announce["ip"]), desktopIp);
    }

    void phoneRequestAcceptedOnTheDesktop()
    {
        PairingController &controller = startDesktop();
        QProcess request;
        startPeer(request,
                  {u"request-pair"_s, u"--host"_s, kDesktopIp, u"--port"_s, u"5656"_s, u"--device-id"_s,
                   u"lan-phone"_s, u"--name"_s, u"Lan Phone"_s, u"--to"_s,
                   controller.phone().identity()->deviceId()},
                  kPhoneHost);
        QTRY_VERIFY_WITH_TIMEOUT(controller.nearby().pendingPairRequest().has_value(), 10000);
        QCOMPARE(controller.nearby().pendingPairRequest()->ipAddress(), kPhoneIp);
        await(controller.acceptIncomingPairRequest());
        QTRY_COMPARE_WITH_TIMEOUT(request.state(), QProcess::NotRunning, 10000);
        QCOMPARE(request.exitCode(), 0);
        QCOMPARE(controller.phone().device()->deviceId(), u"lan-phone"_s);
        QCOMPARE(controller.phone().device()->ipAddress(), kPhoneIp);
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
    }

    void desktopInviteAcceptedByThePhone()
    {
        ServingPeer phone(servePhone({u"--answer"_s, u"accept"_s}), kPhoneHost);
        QVERIFY(phone.ready);
        PairingController &controller = startDesktop();
        await(controller.scanNearbyDevices());
        QCOMPARE(controller.nearby().devices().devices().size(), 1);
        const QDateTime invited = _now;
        awaitAdvancing(controller.connectToNearbyPhone(controller.nearby().devices().devices().first()),
                       NearbyPairing::kInvitePoll);
        QVERIFY(!controller.nearby().nearbyMessage());
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
        // Paired when the phone's answer came, on the controller's clock.
        const QDateTime pairedAt = controller.phone().device()->connectedAt();
        QVERIFY(pairedAt >= invited && pairedAt <= _now);
        QCOMPARE(controller.phone().device(),
                 std::optional(ConnectedDevice(u"lan-phone"_s, u"Lan Phone"_s, u"android"_s, kPhoneIp, 5656,
                                               pairedAt)));
        QVERIFY(QFile::exists(file(u"connected_phone.json"_s)));
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryEndToEnd)
#include "tst_discovery_end_to_end.moc"
