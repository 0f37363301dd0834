// LAN discovery: the datagrams, the responder on a real UDP socket, the announce and HTTP answer
// rules, and the scanner against fake phones on loopback addresses. Runs in its own network
// namespace: the scanner's multicast and broadcast probes go nowhere.
#include "features/discovery/services/discovery_responder.h"
#include "features/discovery/services/discovery_scanner.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Makes an optional device usable as a column type in the test tables below, so one column can
// hold either the device a parser should produce or an empty optional where it should reject the
// input.
Q_DECLARE_METATYPE(std::optional<NearbyDevice>)

namespace {

// Upper limit for the waits that poll a condition. They return as soon as the condition holds, so
// only a failing test spends the full three seconds.
constexpr int kWaitMs = 3000;

// Grows a JSON object to exactly `size` bytes by putting spaces right after its opening brace,
// where JSON ignores whitespace, so the meaning stays the same and only the length changes. For
// the 44-byte probe and a size of 1024 it inserts 980 spaces. `size` must not be smaller than the
// object itself.
QByteArray padded(const QByteArray &json, qsizetype size)
{
    QByteArray bytes = json;
    bytes.insert(1, QByteArray(size - json.size(), ' '));
    return bytes;
}

// A fake HTTP peer on one loopback address: answers every connection with `answer` and closes, or
// (with an empty answer) accepts and stays silent.
class FakeHttpHost : public QObject {
public:
    // Port 0 lets the system pick a free port. A test that needs several hosts starts the first
    // one that way and gives its port() to the others on different loopback addresses, because a
    // scanner is configured with a single HTTP port.
    FakeHttpHost(const QString &address, quint16 port, QByteArray answer) : _answer(std::move(answer))
    {
        QVERIFY(_server.listen(QHostAddress(address), port));
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                ++accepted;
                if (_answer.isEmpty()) {
                    // The socket is kept open without a reply, so the client sees a connection
                    // that succeeds and then nothing. Closing it here would end the probe early
                    // instead of making it wait.
                    _silent.emplace_back(socket);
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces, so the text is collected until the
                    // blank line that ends the headers. The buffer belongs to the host, not to the
                    // connection, so its content is one exact request only after a single probe.
                    request += socket->readAll();
                    if (request.contains("\r\n\r\n")) {
                        socket->write(_answer);
                        // Closes only after the pending answer has been written, so large answers
                        // are not cut off on this side.
                        socket->disconnectFromHost();
                    }
                });
                // Answered sockets delete themselves once closed. Silent ones skip this, because
                // `_silent` owns them and a second delete would follow.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }

    // Counts connections, including silent ones. It lets a test tell a host that was never
    // contacted from one whose answer was dropped.
    int accepted = 0;
    QByteArray request;

private:
    QTcpServer _server;
    QByteArray _answer;
    // Must stay declared after `_server`. Pending sockets are children of the server, and members
    // are destroyed in reverse order, so the sockets go first and detach from their parent. The
    // other way round the server would delete them and these pointers would delete them again.
    std::vector<std::unique_ptr<QTcpSocket>> _silent;
};

// Wraps a body in a minimal complete HTTP response. Content-Length is taken from the byte count of
// the body, so it stays right when a test changes the JSON.
QByteArray httpReply(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QList<NetworkInterfaceInfo> loopbackLan()
{
    return {{u"lo"_s, {u"127.0.0.2"_s}}};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in `_data` fills the table
// for its namesake, which then runs once per row. Each test builds its own sockets, responder and
// scanner, so no state passes from one to the next and the order does not matter.
class TestDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Compares whole byte strings rather than parsed objects, so a change in key order, spacing or
    // number format fails too.
    void datagramsAreByteExact()
    {
        QCOMPARE(discovery::discoverProbe(), QByteArray(R"({"app":"kestrelink","type":"discover","v":1})"));
        QCOMPARE(discovery::discoverProbe().size(), 44);
        QCOMPARE(discovery::pairInvite(
                     {u"r-1"_s, u"d-1"_s, u"Studio"_s, u"windows"_s, u"192.168.1.5"_s, 5656, u"p-1"_s}),
                 QByteArray(R"({"app":"kestrelink","type":"pair_invite","v":1,"requestId":"r-1",)"
                            R"("fromDeviceId":"d-1","fromName":"Studio","fromPlatform":"windows",)"
                            R"("ip":"192.168.1.5","port":5656,"toDeviceId":"p-1"})"));
    }

    void probeRecognition_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("probe");
        QTest::newRow("the probe") << discovery::discoverProbe() << true;
        // The version does not decide whether a datagram is a probe: 2 is accepted here, and the
        // next row has no version at all.
        QTest::newRow("v 2") << QByteArray(R"({"app":"kestrelink","type":"discover","v":2})") << true;
        QTest::newRow("extra keys") << QByteArray(R"({"x":[1],"app":"kestrelink","type":"discover"})")
                                    << true;
        QTest::newRow("other app") << QByteArray(R"({"app":"other","type":"discover","v":1})") << false;
        QTest::newRow("announce") << QByteArray(R"({"app":"kestrelink","type":"announce","v":1})") << false;
        QTest::newRow("type not a string") << QByteArray(R"({"app":"kestrelink","type":1})") << false;
        // The element inside would be a valid probe, but the top level has to be an object.
        QTest::newRow("array") << QByteArray(R"([{"app":"kestrelink","type":"discover"}])") << false;
        QTest::newRow("not json") << QByteArray("discover") << false;
        // Both deciding keys are right, so only the encoding can cause the rejection: 0xC3 starts
        // a two-byte UTF-8 sequence and the quote after it is no continuation byte. A raw literal
        // could not express that byte by escape.
        QTest::newRow("invalid utf-8")
            << QByteArray("{\"app\":\"kestrelink\",\"type\":\"discover\",\"n\":\"\xc3\"}") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void probeRecognition()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, probe);
        QCOMPARE(DiscoveryResponder::_isDiscoverProbe(bytes), probe);
    }

    void probeTargets_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<QStringList>("targets");
        const QString group = QString::fromLatin1(discovery::kMulticastGroup);
        QTest::newRow("a LAN") << QList<NetworkInterfaceInfo>{{u"wlp2s0"_s, {u"192.168.1.20"_s}, false}}
                               << QStringList{group, u"255.255.255.255"_s, u"192.168.1.255"_s};
        QTest::newRow("no interface listed")
            << QList<NetworkInterfaceInfo>{} << QStringList{group, u"255.255.255.255"_s};
        QTest::newRow("loopback alone stays on loopback")
            << QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.1"_s}, true}}
            << QStringList{u"127.0.0.255"_s};
        // The loopback flag is false and the name is unfamiliar, so the address alone must be
        // enough to keep the probes on loopback.
        QTest::newRow("a loopback address under another name")
            << QList<NetworkInterfaceInfo>{{u"test0"_s, {u"127.0.0.1"_s}, false}}
            << QStringList{u"127.0.0.255"_s};
        // One real interface is enough to bring back the group and the limited broadcast, while
        // the loopback broadcast stays in the list at its interface's position.
        QTest::newRow("loopback beside a LAN")
            << QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.1"_s}, true},
                                           {u"eth0"_s, {u"10.0.0.5"_s}, false}}
            << QStringList{group, u"255.255.255.255"_s, u"127.0.0.255"_s, u"10.0.0.255"_s};
    }
    void probeTargets()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(QStringList, targets);
        QStringList actual;
        for (const QHostAddress &target : DiscoveryScanner::probeTargets(interfaces)) {
            actual.append(target.toString());
        }
        QCOMPARE(actual, targets);
    }

    void responderAnswersProbes()
    {
        // Port 0 binds a free port, which the test reads back through boundPort(), so it does not
        // collide with a responder already using the real port.
        DiscoveryResponder responder(0);
        QString name = u"Studio"_s;
        QString paired;
        int port = 5656;
        // The providers capture the local variables by reference, which lets the test change the
        // answers later. They must not be called once those variables are gone, so the responder
        // is stopped before the test ends.
        await(responder.start(
            u"desk-1"_s, u"windows"_s, [&] { return name; }, [] { return u"192.168.1.5"_s; },
            [&] { return port; }, [&] { return paired; }));
        QVERIFY(responder.isListening());

        QUdpSocket phone;
        QVERIFY(phone.bind(QHostAddress::LocalHost, 0));
        // Sends one datagram and returns the replies that arrive within 250 ms. It uses up the
        // whole time even after a reply, because an unwanted second reply, or any reply to a
        // datagram that should be ignored, shows up only by waiting. An empty list means silence.
        const auto ask = [&](const QByteArray &bytes) -> QList<QByteArray> {
            phone.writeDatagram(bytes, QHostAddress::LocalHost, responder.boundPort());
            QList<QByteArray> replies;
            QElapsedTimer waited;
            waited.start();
            // Replies come within a few milliseconds on loopback; wait a little longer to see extras.
            while (!waited.hasExpired(250)) {
                // Waiting this way keeps the event loop running, which the sockets need to deliver
                // datagrams.
                QTest::qWait(10);
                while (phone.hasPendingDatagrams()) {
                    replies.append(phone.receiveDatagram().data());
                }
            }
            return replies;
        };

        const QByteArray expected =
            R"({"app":"kestrelink","type":"announce","v":1,"id":"desk-1","name":"Studio",)"
            R"("ip":"192.168.1.5","port":5656,"platform":"windows","role":"desktop",)"
            R"("pairedPhoneId":""})";
        QCOMPARE(ask(discovery::discoverProbe()), QList<QByteArray>{expected});

        const QByteArray object = discovery::discoverProbe();
        // The size limit is inclusive: a valid probe padded to 1024 bytes is answered, and the
        // same probe with one more space is ignored although its JSON is still correct.
        QCOMPARE(ask(padded(object, 1024)).size(), 1);
        QCOMPARE(ask(padded(object, 1025)).size(), 0);
        // An announce gets no answer, so two responders cannot keep each other talking.
        QCOMPARE(ask(R"({"app":"kestrelink","type":"announce","v":1})").size(), 0);

        // Providers are read at reply time; the id stays as started.
        name = u"Renamed"_s;
        paired = u"phone-9"_s;
        port = 6001;
        const QList<QByteArray> later = ask(discovery::discoverProbe());
        QCOMPARE(later.size(), 1);
        const Json reply = Json::parse(later.first().toStdString());
        QCOMPARE(jtext(reply["id"]), u"desk-1"_s);
        QCOMPARE(jtext(reply["name"]), u"Renamed"_s);
        QCOMPARE(jtext(reply["pairedPhoneId"]), u"phone-9"_s);
        QCOMPARE(reply["port"].get<int>(), 6001);

        await(responder.stop());
        QVERIFY(!responder.isListening());
        await(responder.stop()); // stopping twice does nothing
    }

    void responderSurvivesAFlood()
    {
        DiscoveryResponder responder(0);
        await(responder.start(
            u"desk-1"_s, u"windows"_s, [] { return u"Studio"_s; }, [] { return u"0.0.0.0"_s; },
            [] { return 5656; }, [] { return QString(); }));
        QUdpSocket flooder;
        QVERIFY(flooder.bind(QHostAddress::LocalHost, 0));
        // Far more than the socket buffers hold; junk and probes mixed.
        for (int i = 0; i < 5000; ++i) {
            // Odd rounds send a probe and even rounds 900 bytes of junk, which makes 2500 of each
            // and over 2 MB in total. UDP may drop part of this, so the test counts no replies
            // here.
            flooder.writeDatagram(i % 2 ? discovery::discoverProbe() : QByteArray(900, 'x'),
                                  QHostAddress::LocalHost, responder.boundPort());
        }
        // The event loop keeps turning while the flood is answered.
        bool timerFired = false;
        // A zero timer fires only when the event loop gets back to its timers, so it would stay
        // unfired if reading the flood never gave up control.
        QTimer::singleShot(0, this, [&] { timerFired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(timerFired, kWaitMs);
        QTest::qWait(300);
        while (flooder.hasPendingDatagrams()) {
            // Reading with a null buffer and length 0 discards the datagram, which is enough to
            // empty the queue of flood replies.
            flooder.readDatagram(nullptr, 0);
        }
        // A fresh socket has its own port, so a datagram arriving on it can only be an answer to
        // the probe below and not a late reply to the flood.
        QUdpSocket phone;
        QVERIFY(phone.bind(QHostAddress::LocalHost, 0));
        phone.writeDatagram(discovery::discoverProbe(), QHostAddress::LocalHost, responder.boundPort());
        QTRY_VERIFY_WITH_TIMEOUT(phone.hasPendingDatagrams(), kWaitMs);
    }

    // A burst larger than one turn's share, then silence: the rest of the burst is read on later
    // turns and the responder keeps answering afterwards.
    void responderAnswersAfterABurst_data()
    {
        QTest::addColumn<int>("burst");
        QTest::addColumn<bool>("probes");
        QTest::newRow("33 junk") << 33 << false;
        QTest::newRow("64 junk") << 64 << false;
        QTest::newRow("100 probes") << 100 << true;
    }
    void responderAnswersAfterABurst()
    {
        QFETCH(int, burst);
        QFETCH(bool, probes);
        DiscoveryResponder responder(0);
        await(responder.start(
            u"desk-1"_s, u"windows"_s, [] { return u"Studio"_s; }, [] { return u"0.0.0.0"_s; },
            [] { return 5656; }, [] { return QString(); }));
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress::LocalHost, 0));
        for (int i = 0; i < burst; ++i) {
            sender.writeDatagram(probes ? discovery::discoverProbe() : QByteArray(100, 'x'),
                                 QHostAddress::LocalHost, responder.boundPort());
        }
        // Nothing is sent during this pause, so whatever remains of the burst has to be read
        // without a new datagram arriving to trigger it.
        QTest::qWait(300);
        QUdpSocket phone;
        QVERIFY(phone.bind(QHostAddress::LocalHost, 0));
        for (int attempt = 0; attempt < 3; ++attempt) {
            phone.writeDatagram(discovery::discoverProbe(), QHostAddress::LocalHost, responder.boundPort());
            QTRY_VERIFY_WITH_TIMEOUT(phone.hasPendingDatagrams(), kWaitMs);
            // Removes the reply before the next attempt. Otherwise the next wait would be
            // satisfied by the old datagram and prove nothing.
            phone.readDatagram(nullptr, 0);
        }
    }

    void parseAnnounce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<std::optional<NearbyDevice>>("device");
        // Adds the fixed opening keys and the closing brace around `fields`, which must be a list
        // of members without a comma at either end.
        const auto announce = [](const QByteArray &fields) {
            return R"({"app":"kestrelink","type":"announce","v":1,)" + fields + "}";
        };
        const auto phone = [](const char *ip, int port, const char *platform = "android") {
            return std::optional(NearbyDevice(u"p1"_s, u"Pixel"_s, QString::fromLatin1(ip), port,
                                              QString::fromLatin1(platform)));
        };
        // Ends in a comma on purpose, so each row that uses it has to append at least one more
        // member to form valid JSON.
        const QByteArray base = R"("id":"p1","name":"Pixel","platform":"android",)";
        QTest::newRow("observed private wins") << announce(base + R"("ip":"10.0.0.7","port":5656)")
                                               << u"192.168.1.30"_s << phone("192.168.1.30", 5656);
        // A link-local sender is the weaker choice, so here the announced private address wins.
        // The next row shows that it is still used when the announce offers no address.
        QTest::newRow("announced private over link-local")
            << announce(base + R"("ip":"192.168.1.30","port":5656)") << u"169.254.3.4"_s
            << phone("192.168.1.30", 5656);
        QTest::newRow("link-local when nothing else")
            << announce(base + R"("ip":"","port":5656)") << u"169.254.3.4"_s << phone("169.254.3.4", 5656);
        // A dual-stack socket reports IPv4 senders in the mapped form, so the ::ffff: prefix has
        // to be removed before the address rules apply.
        QTest::newRow("mapped sender")
            << announce(base + R"("port":5656)") << u"::ffff:192.168.1.9"_s << phone("192.168.1.9", 5656);
        QTest::newRow("port as digits")
            << announce(base + R"("port":"6000")") << u"192.168.1.30"_s << phone("192.168.1.30", 6000);
        // Text that is no number counts as a missing port and falls back to 5656. A numeric port
        // outside the valid range is different: 0 and 70000 reject the whole announce.
        QTest::newRow("port not digits")
            << announce(base + R"("port":"x")") << u"192.168.1.30"_s << phone("192.168.1.30", 5656);
        QTest::newRow("no port") << announce(R"("id":"p1","name":"Pixel","platform":"android")")
                                 << u"192.168.1.30"_s << phone("192.168.1.30", 5656);
        QTest::newRow("port 0") << announce(base + R"("port":0)") << u"192.168.1.30"_s
                                << std::optional<NearbyDevice>();
        QTest::newRow("port out of range")
            << announce(base + R"("port":70000)") << u"192.168.1.30"_s << std::optional<NearbyDevice>();
        QTest::newRow("no platform") << announce(R"("id":"p1","name":"Pixel","port":5656)")
                                     << u"192.168.1.30"_s << phone("192.168.1.30", 5656, "unknown");
        // Id, name and platform lose their surrounding spaces, so " p1 " and "p1" are the same
        // device.
        QTest::newRow("trimmed") << announce(R"("id":" p1 ","name":" Pixel ","platform":" android ")")
                                 << u"192.168.1.30"_s << phone("192.168.1.30", 5656);
        QTest::newRow("empty id") << announce(R"("id":"","name":"Pixel")") << u"192.168.1.30"_s
                                  << std::optional<NearbyDevice>();
        QTest::newRow("no name") << announce(R"("id":"p1")") << u"192.168.1.30"_s
                                 << std::optional<NearbyDevice>();
        QTest::newRow("name not text")
            << announce(R"("id":"p1","name":7)") << u"192.168.1.30"_s << std::optional<NearbyDevice>();
        // Sender and announced address are both loopback, so there is nowhere to reach the device
        // and it is dropped despite its valid id and name.
        QTest::newRow("no usable address")
            << announce(base + R"("ip":"127.0.0.1")") << u"127.0.0.1"_s << std::optional<NearbyDevice>();
        QTest::newRow("a probe") << discovery::discoverProbe() << u"192.168.1.30"_s
                                 << std::optional<NearbyDevice>();
        QTest::newRow("other app") << QByteArray(R"({"app":"x","type":"announce","id":"p1","name":"P"})")
                                   << u"192.168.1.30"_s << std::optional<NearbyDevice>();
        // The byte 0xFF never occurs in UTF-8, so the datagram is rejected as a whole instead of
        // yielding a damaged name.
        QTest::newRow("invalid utf-8") << announce(QByteArray("\"id\":\"p1\",\"name\":\"\xff\""))
                                       << u"192.168.1.30"_s << std::optional<NearbyDevice>();
    }
    void parseAnnounce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sender);
        QFETCH(std::optional<NearbyDevice>, device);
        QCOMPARE(DiscoveryScanner::_parseAnnounce(bytes, sender), device);
    }

    // Usable means a device could be reached at the address, while private marks the preferred LAN
    // ranges. In the table each private address is usable too, but not the reverse: link-local and
    // public addresses are usable only.
    void addressRules_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("privateLan");
        QTest::newRow("172.16.0.1") << u"172.16.0.1"_s << true << true;
        QTest::newRow("172.31.255.255") << u"172.31.255.255"_s << true << true;
        QTest::newRow("172.15.0.1") << u"172.15.0.1"_s << true << false;
        QTest::newRow("172.32.0.1") << u"172.32.0.1"_s << true << false;
        QTest::newRow("10.1.2.3") << u"10.1.2.3"_s << true << true;
        QTest::newRow("192.168.0.1") << u"192.168.0.1"_s << true << true;
        QTest::newRow("192.169.0.1") << u"192.169.0.1"_s << true << false;
        QTest::newRow("link-local") << u"169.254.3.4"_s << true << false;
        QTest::newRow("loopback") << u"127.0.0.1"_s << false << false;
        QTest::newRow("any") << u"0.0.0.0"_s << false << false;
        QTest::newRow("broadcast") << u"255.255.255.255"_s << false << false;
        QTest::newRow("256") << u"10.0.0.256"_s << false << false;
        QTest::newRow("three parts") << u"10.0.1"_s << false << false;
        QTest::newRow("text") << u"phone"_s << false << false;
    }
    void addressRules()
    {
        QFETCH(QString, address);
        QFETCH(bool, usable);
        QFETCH(bool, privateLan);
        QCOMPARE(DiscoveryScanner::_isUsableIpv4(address), usable);
        QCOMPARE(DiscoveryScanner::_isPrivateLanIpv4(address), privateLan);
    }

    void httpAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<NearbyDevice>>("device");
        // Builds the expected device with a fixed address, because the parser takes the address
        // from its caller, the host that was probed, and not from the JSON.
        const auto at = [](const char *id, const char *name, int port, const char *platform) {
            return std::optional(NearbyDevice(QString::fromLatin1(id), QString::fromLatin1(name),
                                              u"192.168.1.40"_s, port, QString::fromLatin1(platform)));
        };
        const std::optional<NearbyDevice> none;
        QTest::newRow("phone")
            << QByteArray(R"({"success":true,"role":"phone","id":"p1","name":"Phone","platform":"Android"})")
            << at("p1", "Phone", 5656, "android");
        // A desktop platform overrules the phone role, and the "desktop" row shows that a desktop
        // role overrules a phone platform.
        QTest::newRow("windows")
            << QByteArray(R"({"success":true,"role":"phone","id":"p1","name":"Phone","platform":"Windows"})")
            << none;
        // Success has to be the JSON value true. The text "true" does not count.
        QTest::newRow("success as text")
            << QByteArray(R"({"success":"true","role":"phone","id":"p1","name":"Phone"})") << none;
        QTest::newRow("desktop")
            << QByteArray(R"({"success":true,"role":"desktop","id":"d","name":"D","platform":"android"})")
            << none;
        QTest::newRow("macos")
            << QByteArray(R"({"success":true,"role":"phone","id":"p1","name":"P","platform":"macOS"})")
            << none;
        // Without a role a mobile platform is enough, and it is stored in lower case. The port may
        // be given as digits in text.
        QTest::newRow("no role, ios")
            << QByteArray(R"({"success":true,"id":"p1","name":"P","platform":"iOS","port":"6000"})")
            << at("p1", "P", 6000, "ios");
        // The role is compared without regard to case, and a missing platform becomes android.
        // Port 0 falls back to 5656 here, whereas in an announce it rejects the device.
        QTest::newRow("role only") << QByteArray(
                                          R"({"success":true,"role":"Phone","id":"p1","name":"P","port":0})")
                                   << at("p1", "P", 5656, "android");
        QTest::newRow("neither") << QByteArray(R"({"success":true,"id":"p1","name":"P","platform":"linux"})")
                                 << none;
        // The desktop-style keys supply the id and name when the usual ones are absent.
        QTest::newRow("desktop keys as fallback")
            << QByteArray(R"({"success":true,"role":"phone","desktopDeviceId":"p2","desktopName":"Tab"})")
            << at("p2", "Tab", 5656, "android");
        QTest::newRow("id not text") << QByteArray(R"({"success":true,"role":"phone","id":5,"name":"P"})")
                                     << none;
        QTest::newRow("empty name") << QByteArray(R"({"success":true,"role":"phone","id":"p1","name":" "})")
                                    << none;
        QTest::newRow("not an object") << QByteArray("[true]") << none;
    }
    void httpAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<NearbyDevice>, device);
        QCOMPARE(DiscoveryScanner::_parseHttpAnswer(httpReply(body), u"192.168.1.40"_s), device);
        // The same body without a response header must give no device in any row, including those
        // whose JSON describes a valid phone.
        QVERIFY(!DiscoveryScanner::_parseHttpAnswer(body, u"192.168.1.40"_s)); // no header end
    }

    void httpProbe()
    {
        FakeHttpHost phone(
            u"127.0.0.40"_s, 0,
            httpReply(R"({"success":true,"role":"phone","id":"p1","name":"Phone","port":7000})"));
        FakeHttpHost silent(u"127.0.0.41"_s, phone.port(), {});
        FakeHttpHost chatty(u"127.0.0.42"_s, phone.port(), QByteArray(200 * 1024, 'x'));
        // The settings are the UDP port, the HTTP port and the time a UDP scan listens. The HTTP
        // port is the one the fake hosts share.
        const DiscoveryScanner scanner(loopbackLan, {discovery::kPort, phone.port(), 3000ms});

        const auto found = await(scanner._probeHttpPhone(u"127.0.0.40"_s));
        QCOMPARE(found,
                 std::optional(NearbyDevice(u"p1"_s, u"Phone"_s, u"127.0.0.40"_s, 7000, u"android"_s)));
        // The Host header carries the port as well, and Connection: close asks the server to end
        // the connection after its answer.
        QCOMPARE(phone.request, "GET /api/v1/discover HTTP/1.1\r\nHost: 127.0.0.40:" +
                                    QByteArray::number(phone.port()) + "\r\nConnection: close\r\n\r\n");

        QElapsedTimer timer;
        timer.start();
        QVERIFY(!await(scanner._probeHttpPhone(u"127.0.0.41"_s)));
        QCOMPARE(silent.accepted, 1);
        // The lower bound shows that the probe really waited for the silent host instead of
        // failing at once, and the upper bound that it gave up on its own, well before the 3000 ms
        // configured for UDP scans.
        QVERIFY2(timer.elapsed() >= 390 && timer.elapsed() < 2000,
                 qPrintable(QString::number(timer.elapsed())));

        QVERIFY(!await(scanner._probeHttpPhone(u"127.0.0.42"_s))); // more than 64 KiB
        QVERIFY(!await(scanner._probeHttpPhone(u"127.0.0.43"_s))); // nobody there
        QVERIFY(!await(scanner._probeHttpPhone(u"not-an-ip"_s)));
    }

    void httpSubnetScan()
    {
        const QByteArray answer = R"({"success":true,"role":"phone","id":"p1","name":"Phone"})";
        FakeHttpHost first(u"127.0.0.40"_s, 0, httpReply(answer));
        // Gives the same id as `first` from a higher address. It is still contacted, as its count
        // shows later, but its answer must not add a second entry.
        FakeHttpHost sameId(u"127.0.0.90"_s, first.port(), httpReply(answer));
        FakeHttpHost own(u"127.0.0.2"_s, first.port(),
                         httpReply(R"({"success":true,"role":"phone","id":"me","name":"Me"})"));
        // Answers with the id that is passed to the scan as this computer's own, so it must be
        // filtered by id. `own` is excluded earlier, by address, and never gets a connection.
        FakeHttpHost self(u"127.0.0.60"_s, first.port(),
                          httpReply(R"({"success":true,"role":"phone","id":"desk","name":"D"})"));
        FakeHttpHost silent(u"127.0.0.41"_s, first.port(), {});
        const DiscoveryScanner scanner(loopbackLan, {discovery::kPort, first.port(), 3000ms});
        const auto found = await(scanner.scanHttpSubnet(u"desk"_s));
        // One device per id, the first in address order; this computer's own address is not probed.
        QCOMPARE(found,
                 QList<NearbyDevice>{NearbyDevice(u"p1"_s, u"Phone"_s, u"127.0.0.40"_s, 5656, u"android"_s)});
        QCOMPARE(own.accepted, 0);
        QCOMPARE(sameId.accepted, 1);

        const DiscoveryScanner nowhere(
            [] {
                return QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.1"_s}}};
            },
            {discovery::kPort, first.port(), 3000ms});
        QVERIFY(await(nowhere.scanHttpSubnet(std::nullopt)).isEmpty());
    }

    void udpScanFirstAnswerWins()
    {
        QUdpSocket phone;
        QVERIFY(phone.bind(QHostAddress::AnyIPv4, 0));
        QUdpSocket secondAddress;
        QVERIFY(secondAddress.bind(QHostAddress(u"127.0.0.3"_s), 0));
        int probes = 0;
        // The lambda uses local variables by reference. That holds because the sending socket is
        // local too, so the connection ends with it when the test returns.
        connect(&phone, &QUdpSocket::readyRead, this, [&] {
            while (phone.hasPendingDatagrams()) {
                const QNetworkDatagram probe = phone.receiveDatagram();
                if (probe.data() != discovery::discoverProbe()) {
                    continue;
                }
                ++probes;
                const auto reply = [&](QUdpSocket &from, const char *id, const char *name, const char *ip) {
                    from.writeDatagram(
                        QByteArray("{\"app\":\"kestrelink\",\"type\":\"announce\",\"v\":1,\"id\":\"") + id +
                            "\",\"name\":\"" + name + "\",\"ip\":\"" + ip +
                            "\",\"port\":5656,\"platform\":\"android\",\"role\":\"phone\"}",
                        probe.senderAddress(), static_cast<quint16>(probe.senderPort()));
                };
                // Carries the id passed to scan() below, so it must not appear among the results.
                reply(phone, "desk", "Myself", "192.168.1.5");
                reply(phone, "p1", "First", "192.168.1.30");
                // Repeats the id p1 with another name and address, right after the first answer.
                // All four replies are sent again for each probe, so the scan has to drop
                // duplicates across rounds as well as within one.
                reply(secondAddress, "p1", "Second", "192.168.1.31");
                reply(phone, "p2", "Other", "192.168.1.32");
            }
        });
        const DiscoveryScanner scanner(loopbackLan, {phone.localPort(), 1, 300ms});
        const auto found = await(scanner.scan(u"desk"_s));
        QCOMPARE(probes, DiscoveryScanner::kProbeRounds); // through 127.0.0.255 only, three rounds
        QCOMPARE(found, (QList<NearbyDevice>{
                            NearbyDevice(u"p1"_s, u"First"_s, u"192.168.1.30"_s, 5656, u"android"_s),
                            NearbyDevice(u"p2"_s, u"Other"_s, u"192.168.1.32"_s, 5656, u"android"_s)}));
    }

    // A flood of distinct announces during the window: the scan keeps a bounded number of devices.
    void udpScanKeepsABoundedNumberOfDevices()
    {
        QUdpSocket phone;
        QVERIFY(phone.bind(QHostAddress::AnyIPv4, 0));
        QHostAddress scannerAddress;
        quint16 scannerPort = 0;
        connect(&phone, &QUdpSocket::readyRead, this, [&] {
            while (phone.hasPendingDatagrams()) {
                const QNetworkDatagram probe = phone.receiveDatagram();
                scannerAddress = probe.senderAddress();
                scannerPort = static_cast<quint16>(probe.senderPort());
            }
        });
        // Distinct announces in small batches all through the scan, far more than it keeps.
        int sent = 0;
        // Sends at most 32 announces every 15 ms, so 600 take 19 batches or roughly 0.3 s, well
        // inside the 1500 ms scan. Small batches give the scanner time to read, where one large
        // burst could overflow its socket buffer and lose datagrams.
        QTimer flood;
        connect(&flood, &QTimer::timeout, this, [&] {
            // Until the first probe arrives the port is 0 and there is nobody to answer, so
            // nothing is sent or counted.
            for (int i = 0; i < 32 && scannerPort != 0 && sent < 600; ++i, ++sent) {
                const Json announce{
                    {"app", "kestrelink"}, {"type", "announce"},   {"id", "p" + std::to_string(sent)},
                    {"name", "N"},         {"ip", "192.168.1.30"}, {"platform", "android"}};
                phone.writeDatagram(QByteArray::fromStdString(announce.dump()), scannerAddress, scannerPort);
            }
        });
        flood.start(15);
        const DiscoveryScanner scanner(loopbackLan, {phone.localPort(), 1, 1500ms});
        const auto found = await(scanner.scan(std::nullopt));
        // Makes sure the limit was really exceeded. Without it the size check below could not show
        // that surplus devices are dropped.
        QVERIFY(sent > DiscoveryScanner::kMaxDevicesPerScan);
        QCOMPARE(found.size(), DiscoveryScanner::kMaxDevicesPerScan);
        // The earliest device is kept, so later announces cannot push out those already found.
        QCOMPARE(found.first().deviceId(), u"p0"_s);
    }

    // A host that trickles one byte every 300 ms never trips the idle rule; the probe's own
    // deadline ends it.
    void httpProbeOfATricklingHostEnds()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(u"127.0.0.9"_s), 0));
        // Declared after the server so that the sockets are destroyed before it, since the server
        // is their parent and would otherwise delete them first. The timer comes later still and
        // stops before the sockets it writes to are gone.
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        QTimer trickle;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                clients.emplace_back(socket);
            }
        });
        connect(&trickle, &QTimer::timeout, this, [&] {
            for (auto &client : clients) {
                client->write("x");
            }
        });
        trickle.start(300);
        const DiscoveryScanner scanner(loopbackLan, {discovery::kPort, server.serverPort(), 300ms});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(await(scanner._probeHttpPhone(u"127.0.0.9"_s)), std::nullopt);
        // Shows that the probe did connect. A refused connection would also give no device, and
        // quickly, without testing the deadline.
        QVERIFY(!clients.empty());
        // Allows half a second on top of the deadline for scheduling delays.
        QVERIFY(clock.elapsed() < DiscoveryScanner::kProbeDeadline.count() + 500);
    }

    void pairInviteIsSentFourTimes()
    {
        QUdpSocket phone;
        QVERIFY(phone.bind(QHostAddress::LocalHost, 0));
        const DiscoveryScanner scanner(loopbackLan, {phone.localPort(), 1, 300ms});
        await(scanner.sendPairInvite(u"d-1"_s, u"Studio"_s, u"windows"_s, u"192.168.1.5"_s, 5656, u"r-1"_s,
                                     u"p-1"_s, u"127.0.0.1"_s));
        QList<QByteArray> received;
        // The macro evaluates this expression repeatedly, so the lambda moves newly arrived
        // datagrams into `received` each time and returns the running total. The outer parentheses
        // keep the preprocessor from splitting it at commas.
        QTRY_COMPARE_WITH_TIMEOUT(([&] {
                                      while (phone.hasPendingDatagrams()) {
                                          received.append(phone.receiveDatagram().data());
                                      }
                                      return received.size();
                                  }()),
                                  4, kWaitMs);
        // The argument order differs from the call above: here the request id comes first, there
        // it follows the port.
        const QByteArray invite = discovery::pairInvite(
            {u"r-1"_s, u"d-1"_s, u"Studio"_s, u"windows"_s, u"192.168.1.5"_s, 5656, u"p-1"_s});
        // All four copies are identical, request id included, so a receiver can recognise them as
        // one invitation. The round brackets select the constructor that repeats a value.
        QCOMPARE(received, QList<QByteArray>(4, invite));
        // A target that is not an address ends quietly.
        await(scanner.sendPairInvite(u"d-1"_s, u"Studio"_s, u"windows"_s, u"0.0.0.0"_s, 5656, u"r-1"_s,
                                     u"p-1"_s, u"phone.local"_s));
    }
};

// Runs the tests with a QCoreApplication, which provides the event loop for sockets and timers
// without needing a display. The generated moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
