/*
 * Table-driven Qt tests that pin down how one LAN IPv4 address is chosen from a list of
 * interfaces, how default routes are read from a routing table, and which address strings are
 * accepted. Each slot ending in `_data` fills rows, and Qt Test runs the slot of the same name
 * once per row, where QFETCH reads the columns by name. Interface lists go in through a callback
 * and routing tables as bytes, so the cases are literals instead of the host's own network state.
 */
#include "core/networking/lan_address_resolver.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

using Interfaces = QList<NetworkInterfaceInfo>;
// Test columns accept only types known to Qt's meta-type system, so this must stand before
// `addColumn<Interfaces>` and QFETCH use the list.
Q_DECLARE_METATYPE(Interfaces)

class TestLanAddressResolver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Many rows list the losing interface first, so that simply taking the first entry would fail
    // them. Keep that order when adding rows about ranking.
    void primaryAddress_data()
    {
        QTest::addColumn<Interfaces>("interfaces");
        QTest::addColumn<QString>("expected"); // empty: none

        // The 192.168 address wins from second place, so names are compared only once the
        // addresses rank equal.
        QTest::newRow("address rank beats interface rank")
            << Interfaces{{u"Ethernet"_s, {u"10.0.0.5"_s}}, {u"Wi-Fi"_s, {u"192.168.1.20"_s}}}
            << u"192.168.1.20"_s;
        QTest::newRow("interface rank breaks address ties")
            << Interfaces{{u"USB NIC"_s, {u"192.168.5.2"_s}}, {u"Ethernet"_s, {u"192.168.1.7"_s}}}
            << u"192.168.1.7"_s;
        QTest::newRow("vEthernet (WSL) is skipped for veth")
            << Interfaces{{u"vEthernet (WSL)"_s, {u"192.168.9.1"_s}}, {u"eth0"_s, {u"10.1.1.1"_s}}}
            << u"10.1.1.1"_s;
        // "Local" begins with the letters "lo". Matching them as a prefix would drop this
        // interface and return 172.20.0.3.
        QTest::newRow("Local Area Connection is no loopback")
            << Interfaces{{u"Local Area Connection"_s, {u"192.168.2.2"_s}}, {u"wlan0"_s, {u"172.20.0.3"_s}}}
            << u"192.168.2.2"_s;
        QTest::newRow("wlo1 is no loopback")
            << Interfaces{{u"wlo1"_s, {u"192.168.1.40"_s}}, {u"ppp0"_s, {u"10.0.0.2"_s}}}
            << u"192.168.1.40"_s;
        // The third field, `true`, is the loopback flag. It overrules both a good name and a
        // 192.168 address.
        QTest::newRow("flagged loopback is skipped whatever its name")
            << Interfaces{{u"Ethernet"_s, {u"192.168.1.9"_s}, true}, {u"ppp0"_s, {u"10.0.0.2"_s}}}
            << u"10.0.0.2"_s;
        // With `lo` gone only a public address is left, and it is still returned: public ranks low
        // but is a candidate.
        QTest::newRow("lo is skipped by name")
            << Interfaces{{u"lo"_s, {u"192.168.7.7"_s}}, {u"ppp0"_s, {u"8.8.4.4"_s}}} << u"8.8.4.4"_s;
        QTest::newRow("loopback names match in any case")
            << Interfaces{{u"LO0"_s, {u"192.168.7.7"_s}},
                          {u"loopback pseudo-interface 1"_s, {u"192.168.7.8"_s}},
                          {u"ppp0"_s, {u"8.8.4.4"_s}}}
            << u"8.8.4.4"_s;
        QTest::newRow("equal ranks keep listing order")
            << Interfaces{{u"ppp0"_s, {u"172.15.0.2"_s}}, {u"ppp1"_s, {u"8.8.4.4"_s}}} << u"172.15.0.2"_s;
        QTest::newRow("172.16-31 ranks after 10")
            << Interfaces{{u"eth1"_s, {u"172.31.0.9"_s}}, {u"eth2"_s, {u"10.9.9.9"_s}}} << u"10.9.9.9"_s;
        QTest::newRow("172.32 is not private")
            << Interfaces{{u"eth1"_s, {u"172.32.0.9"_s}}, {u"ppp0"_s, {u"172.16.0.1"_s}}} << u"172.16.0.1"_s;
        QTest::newRow("IPv6, loopback and link-local are no candidates")
            << Interfaces{{u"eth0"_s, {u"fe80::1"_s, u"127.0.0.1"_s, u"169.254.3.3"_s, u"2001:db8::1"_s}}}
            << QString();
        QTest::newRow("docker, bridges and tunnels are skipped")
            << Interfaces{{u"docker0"_s, {u"192.168.0.1"_s}},
                          {u"br-1234"_s, {u"192.168.0.2"_s}},
                          {u"tun0"_s, {u"192.168.0.3"_s}},
                          {u"en0"_s, {u"203.0.113.5"_s}}}
            << u"203.0.113.5"_s;
        QTest::newRow("nothing listed") << Interfaces{} << QString();

        // A laptop on a 10.x or 172.16/12 Wi-Fi with virtual machine and container bridges beside it.
        const auto route = [](QString name, QString address, std::optional<int> metric = std::nullopt) {
            // Leaving out the metric means the interface has no default route. This differs from a
            // metric of 0, which is a real route.
            return NetworkInterfaceInfo{
                .name = std::move(name), .addresses = {std::move(address)}, .defaultRouteMetric = metric};
        };
        QTest::newRow("default route beats a 192.168 bridge")
            << Interfaces{route(u"virbr0"_s, u"192.168.122.1"_s), route(u"wlp2s0"_s, u"10.20.30.40"_s, 600)}
            << u"10.20.30.40"_s;
        QTest::newRow("default route beats a 192.168 interface of no route")
            << Interfaces{route(u"enp0s31f6"_s, u"192.168.1.5"_s), route(u"wlp2s0"_s, u"172.20.1.9"_s, 600)}
            << u"172.20.1.9"_s;
        // 100 is lower than 600, so `enp3s0` wins even though its 10.x address ranks below
        // 192.168.
        QTest::newRow("lowest metric wins among default routes")
            << Interfaces{route(u"wlp2s0"_s, u"192.168.1.30"_s, 600), route(u"enp3s0"_s, u"10.1.1.2"_s, 100)}
            << u"10.1.1.2"_s;
        // Metric 50 would beat 600, so names must be filtered out before routes are compared.
        QTest::newRow("a VPN's default route is still skipped")
            << Interfaces{route(u"wg0"_s, u"10.8.0.2"_s, 50), route(u"wlo1"_s, u"172.16.4.4"_s, 600)}
            << u"172.16.4.4"_s;
        // The expected address is public and listed last, so it comes out only if each of the
        // eight entries before it is dropped.
        QTest::newRow("virtual bridges and links are skipped")
            << Interfaces{route(u"virbr0"_s, u"192.168.122.1"_s),
                          route(u"lxcbr0"_s, u"10.0.3.1"_s),
                          route(u"cni-podman0"_s, u"10.88.0.1"_s),
                          route(u"docker0"_s, u"172.17.0.1"_s),
                          route(u"tailscale0"_s, u"100.101.102.103"_s),
                          route(u"wg0"_s, u"10.8.0.2"_s),
                          route(u"zt3jnkd4x1"_s, u"192.168.191.5"_s),
                          route(u"podman1"_s, u"10.89.0.1"_s),
                          route(u"ppp0"_s, u"203.0.113.9"_s)}
            << u"203.0.113.9"_s;
        // Both addresses are 192.168, which leaves the interface name to decide.
        QTest::newRow("wlp2s0 ranks as Wi-Fi")
            << Interfaces{route(u"usb0"_s, u"192.168.42.10"_s), route(u"wlp2s0"_s, u"192.168.1.20"_s)}
            << u"192.168.1.20"_s;
        QTest::newRow("wlo1 ranks as Wi-Fi")
            << Interfaces{route(u"ppp0"_s, u"10.64.0.1"_s), route(u"wlo1"_s, u"10.0.0.33"_s)}
            << u"10.0.0.33"_s;
    }
    void primaryAddress()
    {
        QFETCH(Interfaces, interfaces);
        QFETCH(QString, expected);
        const LanAddressResolver resolver([interfaces] { return interfaces; });
        // An empty optional becomes an empty string here, which is how rows expecting no address
        // are compared.
        QCOMPARE(resolver.primaryIpv4().value_or(QString()), expected);
    }

    // The rows follow the layout of Linux's /proc/net/route: tab-separated, with addresses in hex
    // and their bytes reversed, so 0100140A is 10.20.0.1. In the flags, bit 1 means up and bit 2
    // means via a gateway.
    void defaultRoutes_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QList<int>>("metrics");

        const QByteArray header =
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\t\t\n";
        QTest::newRow("Wi-Fi with a default route, bridge without")
            << header + "wlp2s0\t00000000\t0100140A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                        "wlp2s0\t0000140A\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
                        "virbr0\t007AA8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
            << QStringList{u"wlp2s0"_s} << QList<int>{600};
        QTest::newRow("two default routes on one interface keep the lowest metric")
            << header + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
                        "eth0\t00000000\t0201A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
            << QStringList{u"eth0"_s} << QList<int>{100};
        // Each line fails for one reason: flags 0002 lack the up bit, mask FFFFFFFF names a single
        // host, `eth2` has too few fields, and "nine" is no number. A bad metric drops the line
        // instead of counting as 0.
        QTest::newRow("a route that is down, a host route and a broken line are no default routes")
            << header + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
                        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t100\tFFFFFFFF\t0\t0\t0\n"
                        "eth2\t00000000\tzz\n"
                        "eth3\t00000000\t0101A8C0\t0003\t0\t0\tnine\t00000000\t0\t0\t0\n"
            << QStringList{} << QList<int>{};
        // Flags 0001 and a zero gateway still make a default route, so the gateway bit must not be
        // required.
        QTest::newRow("a default route without gateway (a point-to-point link)")
            << header + "eth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
            << QStringList{u"eth0"_s} << QList<int>{0};
        QTest::newRow("empty") << QByteArray() << QStringList{} << QList<int>{};
    }
    void defaultRoutes()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, interfaces);
        QFETCH(QList<int>, metrics);
        QHash<QString, int> expected;
        // The two columns are paired by index, so a row needs as many metrics as interfaces.
        // Comparing hashes makes the order of entries irrelevant.
        for (qsizetype i = 0; i < interfaces.size(); ++i) {
            expected.insert(interfaces[i], metrics[i]);
        }
        QCOMPARE(defaultRouteMetrics(table), expected);
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Brackets and the `::ffff:` prefix are both removed in one call.
        QTest::newRow("mapped in brackets") << u"[::ffff:192.168.1.9]"_s << u"192.168.1.9"_s;
        QTest::newRow("zone and blanks") << u"  10.0.0.7%eth0 "_s << u"10.0.0.7"_s;
        QTest::newRow("upper-case mapping") << u"::FFFF:10.1.2.3"_s << u"10.1.2.3"_s;
        // Text that holds no mapped IPv4 address comes back unchanged, so a result is not proof of
        // an IPv4 address.
        QTest::newRow("plain IPv6 untouched") << u"fe80::1"_s << u"fe80::1"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(LanAddressResolver::normalizeIpv4(input), expected);
    }

    void usable_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("usable");
        QTest::newRow("private") << u"192.168.1.4"_s << true;
        // The mapped form passes here, while `isUsableIpv4` refuses it in the `addressAsGiven`
        // rows.
        QTest::newRow("mapped") << u"::ffff:10.1.2.3"_s << true;
        QTest::newRow("other loopback") << u"127.0.0.2"_s << true;
        QTest::newRow("public") << u"8.8.8.8"_s << true;
        QTest::newRow("256") << u"192.168.1.256"_s << false;
        QTest::newRow("three parts") << u"192.168.1"_s << false;
        QTest::newRow("letters") << u"192.168.a.1"_s << false;
        QTest::newRow("any") << u"0.0.0.0"_s << false;
        QTest::newRow("loopback") << u"127.0.0.1"_s << false;
        QTest::newRow("broadcast") << u"255.255.255.255"_s << false;
        QTest::newRow("link-local") << u"169.254.10.1"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void usable()
    {
        QFETCH(QString, input);
        QFETCH(bool, usable);
        QCOMPARE(LanAddressResolver::isUsableLanIpv4(input), usable);
    }

    // These checks take the string literally: mapped or bracketed text fails all three, so callers
    // holding such text must normalize it first.
    void addressAsGiven_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("usableWithLinkLocal");
        QTest::addColumn<bool>("usableWithoutLinkLocal");
        QTest::addColumn<bool>("privateLan");
        QTest::newRow("192.168") << u"192.168.1.4"_s << true << true << true;
        QTest::newRow("172.16") << u"172.16.0.1"_s << true << true << true;
        QTest::newRow("public") << u"8.8.8.8"_s << true << true << false;
        // The only row where the two usable columns differ: the `LinkLocal` argument alone
        // decides, and the address never counts as private LAN.
        QTest::newRow("link-local") << u"169.254.3.4"_s << true << false << false;
        QTest::newRow("mapped is not normalised") << u"::ffff:10.1.2.3"_s << false << false << false;
        QTest::newRow("brackets are not removed") << u"[10.1.2.3]"_s << false << false << false;
        QTest::newRow("loopback") << u"127.0.0.1"_s << false << false << false;
    }
    void addressAsGiven()
    {
        QFETCH(QString, address);
        QFETCH(bool, usableWithLinkLocal);
        QFETCH(bool, usableWithoutLinkLocal);
        QFETCH(bool, privateLan);
        using LinkLocal = LanAddressResolver::LinkLocal;
        QCOMPARE(LanAddressResolver::isUsableIpv4(address, LinkLocal::Accepted), usableWithLinkLocal);
        QCOMPARE(LanAddressResolver::isUsableIpv4(address, LinkLocal::Refused), usableWithoutLinkLocal);
        QCOMPARE(LanAddressResolver::isPrivateLanIpv4(address), privateLan);
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLanAddressResolver)
#include "tst_lan_address_resolver.moc"
