/*
 * Stages a firewall state in two configuration files and on the session bus, lets a
 * FirewallRowModel look at it, and compares the texts and the action it offers with exact strings.
 * A test puts its state in place first, then awaits detect(), and only then reads the row or
 * triggers its action; what the row shows before detection is checked once, in the same test that
 * covers the detected states. The action is tried in three forms: opening ports through
 * openPorts(), and copying commands and looking again through act(). The last test needs neither
 * row nor bus and checks the port list worked out from settings.
 */
#include "features/connection/fake_firewall_services.h"
#include "features/connection/ui/firewall_row_model.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {

// Opening with WriteOnly alone truncates, so a second call on the same path replaces the content;
// checksAgain() relies on that to switch ufw on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The Firewall row of the Connection screen over a fake firewalld and systemd on the private bus,
// with ufw's and nftables' files in a temporary folder.
class TestFirewallRowModel : public QObject {
    Q_OBJECT

private:
    // Shared by the tests of this object, so files written by one are still there for the next
    // until rowFor() overwrites both of them.
    QTemporaryDir _dir;

    // A row looking at this computer as the files and the fakes describe it.
    std::unique_ptr<FirewallRowModel> rowFor(const QByteArray &ufw, const QByteArray &nft)
    {
        FirewallDetector::Paths paths{_dir.filePath(u"ufw.conf"_s), _dir.filePath(u"nftables.conf"_s)};
        writeFile(paths.ufwConfig, ufw);
        writeFile(paths.nftablesConfig, nft);
        // Bus and paths are set before the row is handed out, so that the first detect() already
        // looks at the fakes and the temporary files.
        auto row = std::make_unique<FirewallRowModel>();
        row->setBus(QDBusConnection::sessionBus());
        row->setPaths(paths);
        return row;
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a bus for
    // the fakes.
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no private test bus"); }

    void saysWhatApplies_data()
    {
        // This column is a key, not a text to show: saysWhatApplies() tests it by prefix and by
        // whole value to choose the fakes and files. A %1 in the subtitle stands for the path of
        // the nftables file, which is known only at run time.
        QTest::addColumn<QString>("firewall");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("action");

        QTest::newRow("nothing active")
            << u"none"_s << u"No firewall is blocking incoming connections."_s
            << u"Kestrelink found no active firewall on this computer."_s << QString() << u"Check again"_s;
        QTest::newRow("firewalld not running, nothing else")
            << u"firewalld stopped"_s << u"No firewall is blocking incoming connections."_s
            << u"Kestrelink found no active firewall on this computer."_s << QString() << u"Check again"_s;
        QTest::newRow("firewalld, ports closed")
            << u"firewalld"_s << u"The firewall may block phones"_s
            << u"firewalld does not open 5656/tcp and 5657/udp in the zone \"home\". Opening them asks for "
               u"your password."_s
            << QString() << u"Open ports"_s;
        QTest::newRow("firewalld, ports open")
            << u"firewalld open"_s << u"The firewall lets phones through"_s
            << u"firewalld opens the ports Kestrelink uses in the zone \"home\"."_s << QString()
            << u"Check again"_s;
        QTest::newRow("ufw active") << u"ufw"_s << u"The firewall may block phones"_s
                                    << u"ufw is active. To let phones reach Kestrelink, open 5656/tcp and "
                                       u"5657/udp with these commands:"_s
                                    << u"sudo ufw allow 5656/tcp\nsudo ufw allow 5657/udp"_s
                                    << u"Copy commands"_s;
        QTest::newRow("nftables dropping")
            << u"nftables"_s << u"The firewall may block phones"_s
            << u"The nftables rules in %1 turn incoming connections away. To let phones reach Kestrelink, "
               u"accept 5656/tcp and 5657/udp, for example with these commands (add the same rules to %1 to "
               u"keep them after a restart):"_s
            << u"sudo nft insert rule inet filter input tcp dport 5656 accept\n"
               u"sudo nft insert rule inet filter input udp dport 5657 accept"_s
            << u"Copy commands"_s;
        QTest::newRow("nftables dropping, names unsafe for a shell")
            << u"nftables unsafe"_s << u"The firewall may block phones"_s
            << u"The nftables rules in %1 turn incoming connections away. To let phones reach Kestrelink, "
               u"accept 5656/tcp and 5657/udp in its input chain."_s
            << QString() << u"Check again"_s;
    }
    void saysWhatApplies()
    {
        QFETCH(QString, firewall);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, commands);
        QFETCH(QString, action);

        std::unique_ptr<FakeFirewalld> daemon;
        // The stopped case shares the prefix but must leave the bus without a daemon, hence the
        // second condition.
        if (firewall.startsWith(u"firewalld"_s) && firewall != u"firewalld stopped"_s) {
            daemon = std::make_unique<FakeFirewalld>();
            QVERIFY(daemon->isRegistered());
            if (firewall == u"firewalld open"_s) {
                daemon->runtimePorts = {u"5656/tcp"_s, u"5657/udp"_s};
                daemon->permanentPorts = daemon->runtimePorts;
            }
        }
        FakeSystemd systemd;
        QVERIFY(systemd.isRegistered());
        // The dropping rules are written to the file in every row, so this unit state decides
        // whether they count: with the unit inactive, the first row must still report that no
        // firewall is active.
        systemd.units.insert(u"nftables.service"_s,
                             firewall.startsWith(u"nftables"_s) ? u"active"_s : u"inactive"_s);
        // The quoted name holds a shell substitution. A command built from it would be pasted into
        // a terminal, so the row must then describe the change and offer no commands.
        const QByteArray table = firewall == u"nftables unsafe"_s ? "\"$(id)\"" : "filter";
        auto row =
            rowFor(firewall == u"ufw"_s ? "ENABLED=yes\n" : "ENABLED=no\n",
                   "table inet " + table +
                       " {\n chain input {\n  type filter hook input priority 0; policy drop;\n }\n}\n");
        // These two checks must stay ahead of the await: they pin down what a row shows before its
        // first detection.
        QCOMPARE(row->title(), u"Checking the firewall…"_s);
        QVERIFY(row->actionText().isEmpty());
        await(row->detect());
        QCOMPARE(row->title(), title);
        // arg() fills both places where the nftables texts carry the marker, and leaves a text
        // without one as it is.
        QCOMPARE(row->subtitle(), subtitle.arg(_dir.filePath(u"nftables.conf"_s)));
        QCOMPARE(row->commands(), commands);
        QCOMPARE(row->actionText(), action);
    }

    void opensPortsInFirewalld_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::newRow("addPort succeeds")
            << false << u"The firewall now lets phones reach Kestrelink (zone \"home\")."_s
            << u"The firewall lets phones through"_s << u"Check again"_s;
        QTest::newRow("addPort refused")
            << true << u"The ports were not opened: the firewall change was not authorised."_s
            << u"The firewall may block phones"_s << u"Open ports"_s;
    }
    void opensPortsInFirewalld()
    {
        QFETCH(bool, refuse);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QString, action);
        FakeFirewalld daemon;
        QVERIFY(daemon.isRegistered());
        daemon.refuse = refuse;
        auto row = rowFor("ENABLED=no\n", {});
        await(row->detect());
        QCOMPARE(row->actionText(), u"Open ports"_s);
        QSignalSpy messages(row.get(), &FirewallRowModel::message);
        // A QCoro task starts running when it is called, so openPorts() has got as far as its
        // first wait by the time it returns. Keeping the task instead of awaiting it here is what
        // lets the next checks see the busy state.
        QCoro::Task<> opening = row->openPorts();
        // The button says what it does while the user answers the authorisation dialog.
        QVERIFY(row->busy());
        QCOMPARE(row->actionText(), u"Opening ports…"_s);
        await(std::move(opening));
        QVERIFY(!row->busy());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), message);
        QCOMPARE(row->title(), title);
        QCOMPARE(row->actionText(), action);
        // An empty list contains no false either, so the check below proves something only after
        // this one.
        QVERIFY(!daemon.additionsInteractive.isEmpty());
        QVERIFY(!daemon.additionsInteractive.contains(false));
    }

    void copiesCommands()
    {
        auto row = rowFor("ENABLED=yes\n", {});
        await(row->detect());
        QSignalSpy messages(row.get(), &FirewallRowModel::message);
        // Nothing is awaited after this call, so both the clipboard and the message must be in
        // place when act() returns.
        row->act();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"sudo ufw allow 5656/tcp\nsudo ufw allow 5657/udp"_s);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), u"Commands copied. Paste them in a terminal."_s);
    }

    // With nothing to open, the button looks again: a firewall turned on since is then told.
    void checksAgain()
    {
        auto row = rowFor("ENABLED=no\n", {});
        await(row->detect());
        QCOMPARE(row->title(), u"No firewall is blocking incoming connections."_s);
        writeFile(_dir.filePath(u"ufw.conf"_s), "ENABLED=yes\n");
        row->act();
        // The new detection started by act() is not awaited, so the title is polled; the action
        // text is read once the title has changed.
        QTRY_COMPARE_WITH_TIMEOUT(row->title(), u"The firewall may block phones"_s, 5000);
        QCOMPARE(row->actionText(), u"Copy commands"_s);
    }

    void portsFollowTheSettings_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("ftp");
        QTest::addColumn<int>("ftpPort");
        QTest::addColumn<QString>("ports");
        // The TCP port passed to portsFor() heads the list in each row; the UDP port is there only
        // while the computer is visible to nearby phones.
        QTest::newRow("defaults") << true << false << 2121 << u"5600/tcp and 5657/udp"_s;
        QTest::newRow("hidden from nearby phones") << false << false << 2121 << u"5600/tcp"_s;
        QTest::newRow("FTP on, with its ten data ports after its own")
            << true << true << 2121 << u"5600/tcp, 5657/udp, 2121/tcp and 2122-2131/tcp"_s;
        // Ten ports above 65530 would run to 65540, past the last valid port 65535, so the ten
        // just below are expected: 65520 to 65529.
        QTest::newRow("FTP at the top of the range: data ports below")
            << false << true << 65530 << u"5600/tcp, 65530/tcp and 65520-65529/tcp"_s;
    }
    void portsFollowTheSettings()
    {
        QFETCH(bool, visible);
        QFETCH(bool, ftp);
        QFETCH(int, ftpPort);
        QFETCH(QString, ports);
        const ConnectionSettings settings(visible, 5600, true, false, ftp, u"kestrelink"_s, QString(),
                                          ftpPort);
        QCOMPARE(FirewallPort::listText(FirewallRowModel::portsFor(settings, 5600)), ports);
    }
};

// The clipboard test needs a GUI application object, which the guiless variant of this macro would
// not create.
QTEST_MAIN(TestFirewallRowModel)
#include "tst_firewall_row_model.moc"
