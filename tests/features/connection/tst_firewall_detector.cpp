/*
 * Checks how the active firewall is found and which of the application's ports it keeps closed,
 * and how ports are opened through firewalld. The detection tests put simulated services on the
 * private session bus, write configuration files into a temporary directory, and compare the
 * resulting status with the row's expectation. The ufw switch and the nftables ruleset are also
 * tested as plain text parsing, without any service. The remaining tests drive the firewalld
 * client directly and inspect the ports the simulated daemon holds afterwards. Since that daemon
 * claims a bus name, it lives only as long as the test or row that needs it.
 */
#include "features/connection/fake_firewall_services.h"
#include "features/connection/services/firewall_detector.h"
#include "features/connection/services/firewalld_client.h"
#include "features/connection/services/nftables_ruleset.h"
#include "support/test_support.h"

#include <QTest>

#include <memory>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

// In text form these are "5656/tcp" and "5657/udp", the entries used for the daemon's port sets
// and in the expected lists. One port of each protocol shows that the protocol is kept with the
// number.
const QList<FirewallPort> kPorts{{FirewallPort::Protocol::tcp, 5656}, {FirewallPort::Protocol::udp, 5657}};

// Debian's own /etc/nftables.conf, and the same with incoming connections dropped.
const QString kDebianRuleset = uR"(#!/usr/sbin/nft -f

flush ruleset

table inet filter {
	chain input {
		type filter hook input priority filter;
	}
	chain forward {
		type filter hook forward priority filter;
	}
	chain output {
		type filter hook output priority filter;
	}
}
)"_s;
// What blocks here is the chain's policy: the accept rules let in loopback, established
// connections and port 22, and neither of kPorts. The word "drop" in the trailing comment is no
// rule.
const QString kDroppingRuleset = uR"(table inet filter {
	chain input {
		type filter hook input priority 0; policy drop;
		ct state established,related accept
		iif "lo" accept # loopback, not "drop"
		tcp dport 22 accept
	}
}
)"_s;

// Returns void because QVERIFY leaves a function with a bare return. The file closes at the end,
// so its content is complete before the detector reads it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Comparing texts lets a failed check print "5656/tcp" instead of an opaque value. The order is
// kept, so the tests also fix the order in which ports are reported.
QStringList textsOf(const QList<FirewallPort> &ports)
{
    QStringList texts;
    for (const FirewallPort &port : ports) {
        texts.append(port.text());
    }
    return texts;
}

} // namespace

class TestFirewallDetector : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and rows, which is why writePaths clears the files of the previous one.
    QTemporaryDir _dir;

    // A null string means that the file does not exist, while an empty but non-null one would
    // create an empty file. Both files are removed first; otherwise the ufw.conf of an "enabled"
    // row would still be found by the rows after it.
    FirewallDetector::Paths writePaths(const QString &ufw, const QString &nft)
    {
        FirewallDetector::Paths paths{_dir.filePath(u"ufw.conf"_s), _dir.filePath(u"nftables.conf"_s)};
        QFile::remove(paths.ufwConfig);
        QFile::remove(paths.nftablesConfig);
        if (!ufw.isNull()) {
            writeFile(paths.ufwConfig, ufw.toUtf8());
        }
        if (!nft.isNull()) {
            writeFile(paths.nftablesConfig, nft.toUtf8());
        }
        return paths;
    }

private Q_SLOTS:
    // The simulated services and the client both need this bus, so a missing one is reported here
    // once, under its real cause.
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no private test bus"); }

    // Null strings stand for things that are absent: no ufw.conf, no nftables.conf, or an nftables
    // unit that systemd has not loaded. `closed` lists the ports expected to be reported, and
    // `nftWhere` the family, table and chain of the blocking rule set.
    void detects_data()
    {
        QTest::addColumn<bool>("firewalld");
        QTest::addColumn<QStringList>("runtimeOpen");
        QTest::addColumn<QStringList>("permanentOpen");
        QTest::addColumn<QString>("ufwConfig");
        QTest::addColumn<QString>("nftablesState");
        QTest::addColumn<QString>("nftablesConfig");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("closed");
        QTest::addColumn<QString>("nftWhere");

        const QStringList none;
        const QStringList both{u"5656/tcp"_s, u"5657/udp"_s};
        const int firewalld = int(FirewallStatus::Kind::firewalld);
        QTest::newRow("firewalld, ports closed")
            << true << none << none << QString() << QString() << QString() << firewalld << both << QString();
        // A port counts as open only when it is in both configurations. 5657/udp is open at
        // runtime but missing from the permanent set, so it alone is reported.
        QTest::newRow("firewalld, open now but one not kept")
            << true << both << QStringList{u"5656/tcp"_s} << QString() << QString() << QString() << firewalld
            << QStringList{u"5657/udp"_s} << QString();
        QTest::newRow("firewalld, kept but not open now")
            << true << QStringList{u"5657/udp"_s} << both << QString() << QString() << QString() << firewalld
            << QStringList{u"5656/tcp"_s} << QString();
        QTest::newRow("firewalld, all open")
            << true << both << both << QString() << QString() << QString() << firewalld << none << QString();
        // Both firewalls appear to be on; firewalld has to win.
        QTest::newRow("firewalld before ufw") << true << none << none << u"ENABLED=yes\n"_s << QString()
                                              << QString() << firewalld << both << QString();
        QTest::newRow("firewalld not running, nothing else")
            << false << none << none << QString() << QString() << QString() << int(FirewallStatus::Kind::none)
            << none << QString();
        // With ufw enabled both ports are reported as closed; the row supplies no ufw rules that
        // could say otherwise.
        QTest::newRow("ufw enabled") << false << none << none
                                     << u"# /etc/ufw/ufw.conf\nENABLED=yes\nLOGLEVEL=low\n"_s << QString()
                                     << QString() << int(FirewallStatus::Kind::ufw) << both << QString();
        // A disabled ufw does not end the search. The active nftables is considered next, and its
        // ruleset blocks nothing, so the result is none.
        QTest::newRow("ufw installed, disabled")
            << false << none << none << u"ENABLED=no\n"_s << u"active"_s << kDebianRuleset
            << int(FirewallStatus::Kind::none) << none << QString();
        QTest::newRow("nftables dropping")
            << false << none << none << QString() << u"active"_s << kDroppingRuleset
            << int(FirewallStatus::Kind::nftables) << both << u"inet filter input"_s;
        QTest::newRow("nftables with Debian's rules")
            << false << none << none << QString() << u"active"_s << kDebianRuleset
            << int(FirewallStatus::Kind::none) << none << QString();
        // The dropping ruleset is on disk in this row and the next, but the unit is inactive in
        // one and not loaded in the other. A file that is not in force must not count.
        QTest::newRow("nftables dropping, not running")
            << false << none << none << QString() << u"inactive"_s << kDroppingRuleset
            << int(FirewallStatus::Kind::none) << none << QString();
        QTest::newRow("nftables dropping, not loaded")
            << false << none << none << QString() << QString() << kDroppingRuleset
            << int(FirewallStatus::Kind::none) << none << QString();
    }
    void detects()
    {
        QFETCH(bool, firewalld);
        QFETCH(QStringList, runtimeOpen);
        QFETCH(QStringList, permanentOpen);
        QFETCH(QString, ufwConfig);
        QFETCH(QString, nftablesState);
        QFETCH(QString, nftablesConfig);
        QFETCH(int, kind);
        QFETCH(QStringList, closed);
        QFETCH(QString, nftWhere);

        // Created only for rows that want firewalld. Its destruction at the end of the row
        // releases the bus name, so a following row without it finds no daemon.
        std::unique_ptr<FakeFirewalld> daemon;
        if (firewalld) {
            daemon = std::make_unique<FakeFirewalld>();
            QVERIFY(daemon->isRegistered());
            daemon->runtimePorts = QSet<QString>(runtimeOpen.begin(), runtimeOpen.end());
            daemon->permanentPorts = QSet<QString>(permanentOpen.begin(), permanentOpen.end());
        }
        // Present in every row, so a unit that is not loaded is answered with NoSuchUnit and not
        // with a missing service.
        FakeSystemd systemd;
        QVERIFY(systemd.isRegistered());
        if (!nftablesState.isEmpty()) {
            systemd.units.insert(u"nftables.service"_s, nftablesState);
        }
        const FirewallDetector detector(QDBusConnection::sessionBus(), writePaths(ufwConfig, nftablesConfig));
        const FirewallStatus status = await(detector.detect(kPorts));
        QCOMPARE(int(status.kind()), kind);
        QCOMPARE(textsOf(status.closedPorts()), closed);
        if (firewalld) {
            QCOMPARE(status.zone(), u"home"_s);
        }
        // The three names are joined as "inet filter input". When all are empty the join leaves
        // two blanks, which trimmed() reduces to the empty string expected by the other rows.
        QCOMPARE(QStringList({status.nftFamily(), status.nftTable(), status.nftChain()}).join(u' ').trimmed(),
                 nftWhere);
    }

    // NetworkManager may bind the LAN's connection to a zone other than the default: that zone's ports
    // are the ones that let phones through. An interface of no zone of its own falls to the default.
    void asksTheZoneOfTheLanInterface_data()
    {
        QTest::addColumn<QString>("lanInterface");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QStringList>("closed");
        QTest::newRow("Wi-Fi bound to the zone that opens the ports")
            << u"wlp2s0"_s << u"home"_s << QStringList{};
        QTest::newRow("an interface of no zone: the default zone")
            << u"enp3s0"_s << u"public"_s << QStringList{u"5656/tcp"_s, u"5657/udp"_s};
        QTest::newRow("no interface known: the default zone")
            << QString() << u"public"_s << QStringList{u"5656/tcp"_s, u"5657/udp"_s};
    }
    void asksTheZoneOfTheLanInterface()
    {
        QFETCH(QString, lanInterface);
        QFETCH(QString, zone);
        QFETCH(QStringList, closed);
        FakeFirewalld daemon;
        QVERIFY(daemon.isRegistered());
        // The default zone is "public", while the daemon's open ports belong to "home". Only a
        // detector that asks for the interface's zone can find them open.
        daemon.defaultZone = u"public"_s;
        daemon.interfaceZones.insert(u"wlp2s0"_s, u"home"_s);
        daemon.runtimePorts = {u"5656/tcp"_s, u"5657/udp"_s};
        daemon.permanentPorts = daemon.runtimePorts;
        const FirewallDetector detector(QDBusConnection::sessionBus(), writePaths(QString(), QString()));
        // "wlp2s0" leads to "home" and no closed ports. "enp3s0" has no zone, so "public" is
        // asked; the daemon answers port queries for it with an error, and both ports count as
        // closed.
        const FirewallStatus status = await(detector.detect(kPorts, lanInterface));
        QCOMPARE(int(status.kind()), int(FirewallStatus::Kind::firewalld));
        QCOMPARE(status.zone(), zone);
        QCOMPARE(textsOf(status.closedPorts()), closed);
    }

    // A line counts only when its whole key is ENABLED. "IPV6_ENABLED=yes" ends in the same
    // characters and must not match, nor must the line that is commented out.
    void readsUfwSwitch_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("yes") << u"ENABLED=yes"_s << true;
        QTest::newRow("quoted, indented") << u"  ENABLED=\"yes\"  \n"_s << true;
        QTest::newRow("no") << u"ENABLED=no\n"_s << false;
        QTest::newRow("commented out") << u"#ENABLED=yes\n"_s << false;
        QTest::newRow("another key") << u"IPV6_ENABLED=yes\n"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void readsUfwSwitch()
    {
        QFETCH(QString, config);
        QFETCH(bool, enabled);
        QCOMPARE(FirewallDetector::ufwEnabled(config), enabled);
    }

    // `where` encodes three outcomes: empty for a ruleset that does not block, "family table
    // chain" for one that does, and "?" for one that blocks but whose names are withheld.
    void readsNftablesRuleset_data()
    {
        QTest::addColumn<QString>("ruleset");
        QTest::addColumn<QString>("where");
        QTest::newRow("Debian's own") << kDebianRuleset << QString();
        QTest::newRow("policy drop") << kDroppingRuleset << u"inet filter input"_s;
        // The table names no family, and nft then means "ip", which is the family expected. A
        // reject rule has to count as well as a drop policy.
        QTest::newRow("ip table, reject rule")
            << u"table fw {\n chain in {\n  type filter hook input priority 0\n  tcp dport 5656 reject with "
               u"tcp reset\n }\n}\n"_s
            << u"ip fw in"_s;
        QTest::newRow("one line")
            << u"table inet f { chain i { type filter hook input priority 0; policy drop; } }"_s
            << u"inet f i"_s;
        // The drop applies only to packets in state invalid, and the policy accepts the rest, so
        // ordinary connections pass.
        QTest::newRow("only invalid packets dropped")
            << u"table inet filter {\n chain input {\n  type filter hook input priority 0; policy accept;\n  "
               u"ct "
               u"state invalid drop\n }\n}\n"_s
            << QString();
        QTest::newRow("drop on output only")
            << u"table inet filter {\n chain output {\n  type filter hook output priority 0; policy drop;\n "
               u"}\n}\n"_s
            << QString();
        QTest::newRow("drop in a comment")
            << u"table inet filter {\n chain input {\n  type filter hook input priority 0; # policy drop\n "
               u"}\n}\n"_s
            << QString();
        // The first table is harmless, so the search has to go on to the second. There a set with
        // braces of its own comes before the chain and must not upset the nesting.
        QTest::newRow("second table drops")
            << u"table inet a {\n chain input { type filter hook input priority 0; }\n}\ntable inet b {\n "
               u"set "
               u"s { type ipv4_addr; }\n chain c { type filter hook input priority 10; policy drop; }\n}\n"_s
            << u"inet b c"_s;
        // The braces never close, so the text is not a whole ruleset and nothing is concluded from
        // the drop inside it.
        QTest::newRow("unbalanced") << u"table inet filter { chain input { policy drop;"_s << QString();
        // Names that a shell would expand are never offered in a command: the drop is still told.
        QTest::newRow("table name with a command substitution")
            << u"table inet \"$(curl x|sh)\" { chain input { type filter hook input priority 0; policy drop; "
               u"} }"_s
            << u"?"_s;
        QTest::newRow("chain name with a quote")
            << u"table inet filter { chain \"in';rm -rf ~;'\" { type filter hook input priority 0; policy "
               u"drop; } }"_s
            << u"?"_s;
        // Phones come over IPv4: a table of IPv6 or ARP alone does not turn them away.
        QTest::newRow("ip6 table drops")
            << u"table ip6 f { chain i { type filter hook input priority 0; policy drop; } }"_s << QString();
        QTest::newRow("arp table drops")
            << u"table arp f { chain i { type filter hook input priority 0; policy drop; } }"_s << QString();
    }
    void readsNftablesRuleset()
    {
        QFETCH(QString, ruleset);
        QFETCH(QString, where);
        const NftablesRuleset parsed = NftablesRuleset::parse(ruleset);
        // Blocking is expected for "?" too, although all three names are then empty.
        QCOMPARE(parsed.blocksInput(), !where.isEmpty());
        QCOMPARE(QStringList({parsed.family(), parsed.table(), parsed.chain()}).join(u' ').trimmed(),
                 where == u"?"_s ? QString() : where);
    }

    void opensPortsNowAndForGood_data()
    {
        QTest::addColumn<QStringList>("alreadyOpen");
        QTest::newRow("none open") << QStringList();
        QTest::newRow("one open already") << QStringList{u"5656/tcp"_s};
    }
    // The row with 5656/tcp already open makes the daemon answer ALREADY_ENABLED for it in both
    // configurations. That answer must not end the call as an error, nor keep the other port from
    // being added.
    void opensPortsNowAndForGood()
    {
        QFETCH(QStringList, alreadyOpen);
        FakeFirewalld daemon;
        QVERIFY(daemon.isRegistered());
        daemon.runtimePorts = QSet<QString>(alreadyOpen.begin(), alreadyOpen.end());
        daemon.permanentPorts = daemon.runtimePorts;
        const FirewalldClient firewalld(QDBusConnection::sessionBus());
        const std::optional<QDBusError> error = await(firewalld.openPorts(u"home"_s, kPorts));
        QVERIFY2(!error, qPrintable(error ? error->message() : QString()));
        const QSet<QString> all{u"5656/tcp"_s, u"5657/udp"_s};
        QCOMPARE(daemon.runtimePorts, all);
        QCOMPARE(daemon.permanentPorts, all);
        // Two ports in two configurations make four additions. Each has to permit interactive
        // authorisation, so that polkit may ask the user. The count is four in the second row too,
        // so ports already open are requested all the same.
        QCOMPARE(daemon.additionsInteractive, QList<bool>(4, true));
        QVERIFY(await(firewalld.closedPorts(u"home"_s, kPorts)).isEmpty());
    }

    // The daemon rejects every addition with its NotAuthorizedException. The client must return
    // that error, recognise it as a refusal, and leave both port sets empty.
    void refusalIsTold()
    {
        FakeFirewalld daemon;
        QVERIFY(daemon.isRegistered());
        daemon.refuse = true;
        const FirewalldClient firewalld(QDBusConnection::sessionBus());
        const std::optional<QDBusError> error = await(firewalld.openPorts(u"home"_s, kPorts));
        QVERIFY(error);
        QVERIFY(FirewalldClient::isRefusal(*error));
        QVERIFY(daemon.runtimePorts.isEmpty());
        QVERIFY(daemon.permanentPorts.isEmpty());
        // An ordinary failure is not taken for a refusal.
        QVERIFY(!FirewalldClient::isRefusal(QDBusError(QDBusError::Failed, u"COMMAND_FAILED"_s)));
    }

    // The ports are open in "home" but the question is about "work", which the daemon does not
    // know. Its error must be taken as closed, so that a failed query is never reported as an open
    // port.
    void unknownZoneLeavesPortsClosed()
    {
        FakeFirewalld daemon;
        QVERIFY(daemon.isRegistered());
        daemon.runtimePorts = {u"5656/tcp"_s, u"5657/udp"_s};
        daemon.permanentPorts = daemon.runtimePorts;
        const FirewalldClient firewalld(QDBusConnection::sessionBus());
        QCOMPARE(textsOf(await(firewalld.closedPorts(u"work"_s, kPorts))),
                 QStringList({u"5656/tcp"_s, u"5657/udp"_s}));
    }
};

// A core application is enough: these tests need an event loop for D-Bus, but no windows.
QTEST_GUILESS_MAIN(TestFirewallDetector)
#include "tst_firewall_detector.moc"
