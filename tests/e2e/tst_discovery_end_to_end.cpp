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
