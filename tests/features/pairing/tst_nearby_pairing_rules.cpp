// The rules of nearby pairing on its own, called directly: a phone's request and the user's answer,
// the paired phone asking again, unpairing, this computer's invite and the phone's answer, and the
// count of running scans and invites. Over a paired phone kept in a temporary folder, a clock the test
// moves and a phone that listens on loopback; it needs no bus and no network of its own.
#include "features/pairing/services/nearby_pairing.h"
#include "features/phone/services/paired_phone.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Limit in real milliseconds for waits on real sockets. It is unrelated to the manual clock, which
// moves only when a test advances it.
constexpr int kWaitMs = 5000;
// The identity given to the paired phone in make(). It must stay equal to the "desk-1" spelled out
// in namesThisComputer() and in the rows that address this computer, or those checks fail for the
// wrong reason.
const QString kOwnId = u"desk-1"_s;

QList<NetworkInterfaceInfo> loopbackOnly()
{
    return {{u"lo"_s, {u"127.0.0.1"_s}, true}};
}

// An empty toDeviceId or a port of 0 leaves the key out of the JSON altogether, so a test can send
// a request that lacks the field rather than one that carries a blank or zero value.
Json requestBody(const char *fromDeviceId, const char *toDeviceId = "", int port = 0)
{
    Json body{{"fromDeviceId", fromDeviceId}, {"fromName", "Pixel 8"}, {"fromPlatform", "android"}};
    if (*toDeviceId) {
        body["toDeviceId"] = toDeviceId;
    }
    if (port) {
        body["port"] = port;
    }
    return body;
}

// A body without an "error" key yields an empty string, so a wrong answer shows up as a failed
// comparison rather than an exception.
QString errorOf(const PairingHttpResponse &response)
{
    return toQString(response.body.value("error", Json("")));
}

QString statusOf(const PairingHttpResponse &response)
{
    return toQString(response.body.value("status", Json("")));
}

// Whether an answer names this computer as the phone's peer.
bool namesThisComputer(const Json &body)
{
    // The defaults differ from the expected values, so a missing field makes the result false just
    // as a wrong one does. "Studio" is the name make() puts into the identity.
    return body.value("peerDeviceId", "") == "desk-1" && body.value("peerName", "") == "Studio" &&
           body.value("peerPlatform", "") == "windows" && body.value("protocolVersion", 0) == 1;
}

} // namespace

// The phone's side on loopback: its HTTP API answers every request as the phone named `id` (a
// discover probe and an invite alike) and keeps the request lines; a UDP socket counts datagrams.
class LoopbackPhone : public QObject {
public:
    // The id is what the HTTP replies claim, which lets a test place a different phone at a known
    // address. It does not change what device() returns.
    explicit LoopbackPhone(QString id = u"phone-1"_s) : _id(std::move(id))
    {
        // Port 0 lets the system pick free ports, so several of these phones can listen at once;
        // httpPort() and udpPort() tell which ones were given.
        if (!_http.listen(QHostAddress::LocalHost, 0) || !_udp.bind(QHostAddress::LocalHost, 0)) {
            qFatal("the loopback phone cannot listen");
        }
        connect(&_http, &QTcpServer::newConnection, this, [this] { acceptPending(); });
    }

    // The id is "phone-1" whatever id the object was built with, so this description fits only a
    // phone built with the default. The name "Pixel" is the one the invite's messages are expected
    // to show.
    NearbyDevice device() const
    {
        return NearbyDevice(u"phone-1"_s, u"Pixel"_s, u"127.0.0.1"_s, _http.serverPort(), u"android"_s);
    }
    quint16 httpPort() const { return _http.serverPort(); }
    quint16 udpPort() const { return _udp.localPort(); }
    const QStringList &requests() const { return _requests; }
    // Drains the socket and returns the running total since construction, so it can be polled
    // repeatedly while datagrams are still arriving. Reading into a null buffer of size 0 discards
    // the contents and takes the datagram off the queue.
    int datagrams()
    {
        while (_udp.hasPendingDatagrams()) {
            _udp.readDatagram(nullptr, 0);
            ++_datagrams;
        }
        return _datagrams;
    }

private:
    void acceptPending()
    {
        while (QTcpSocket *socket = _http.nextPendingConnection()) {
            // Each connection gets its own buffer, shared with its readyRead handler, because a
            // request may arrive in several pieces and the bytes must outlive a single call.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                const qsizetype headEnd = received->indexOf("\r\n\r\n");
                // The blank line that ends the headers has not arrived yet; the handler runs again
                // when more bytes come in.
                if (headEnd < 0) {
                    return;
                }
                // Header names are case-insensitive in HTTP, so the search runs on a lower-cased
                // copy. The original bytes are kept for the request line.
                const QByteArray head = received->left(headEnd).toLower();
                const qsizetype field = head.indexOf("content-length:");
                // 15 is the length of "content-length:", so the slice runs from after the colon up
                // to the line's end: "content-length: 42" gives " 42", trimmed to 42. Without the
                // header the body counts as empty.
                const qsizetype length =
                    field < 0
                        ? 0
                        : head.mid(field + 15, head.indexOf('\r', field) - field - 15).trimmed().toLongLong();
                // The 4 is the blank-line separator. With a head of 100 bytes and a length of 42,
                // nothing is answered until 146 bytes are there, so a request is recorded only
                // once it is complete.
                if (received->size() < headEnd + 4 + length) {
                    return;
                }
                // Keeps method and path only: "POST /api/v1/pair/request HTTP/1.1" is stored as
                // "POST /api/v1/pair/request". Using value() turns a malformed line into empty
                // parts instead of an out-of-range access.
                const QList<QByteArray> line = received->left(received->indexOf('\r')).split(' ');
                _requests.append(QString::fromLatin1(line.value(0) + ' ' + line.value(1)));
                // Emptied so that bytes arriving later on this connection are not counted as the
                // same request a second time.
                received->clear();
                const QByteArray body =
                    R"({"success":true,"role":"phone","id":")" + _id.toUtf8() + R"(","name":"Pixel"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // The socket closes only after the pending reply has been written, which also
                // keeps the promise of the "Connection: close" header.
                socket->disconnectFromHost();
            });
        }
    }

    QString _id;
    QTcpServer _http;
    QUdpSocket _udp;
    QStringList _requests;
    int _datagrams = 0;
};

// Qt Test runs init() and cleanup() around each test function and around each data row, so no row
// sees the pairing, clock or stored phone of another. Tests reach the objects through these
// members, and make() may replace two of them midway.
class TestNearbyPairingRules : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Shared by the paired phone and the nearby pairing, so one advance() moves time for both.
    std::shared_ptr<ManualClock> _clock;
    // The nearby pairing is built on a reference to this object, so _nearby has to be released
    // before the phone is replaced or destroyed.
    std::unique_ptr<PairedPhone> _phone;
    std::unique_ptr<NearbyPairing> _nearby;
    std::unique_ptr<LoopbackPhone> _loopbackPhone;

    // Builds a new store over the same folder on each call. A test that calls store().load()
    // therefore checks what was really saved, not what the paired phone holds in memory. The
    // folder path is copied into the callback, so the store does not reach back into this fixture.
    FileConnectedDeviceStore store() const
    {
        const QString folder = _dir->path();
        return FileConnectedDeviceStore([folder] { return folder; });
    }

    // Nearby pairing over a fresh paired phone (none paired yet), with this computer's identity or
    // not; its scans see loopback alone, and its invites go to the loopback phone.
    void make(bool withIdentity)
    {
        // On a second call within a test the old pairing must end before the phone it refers to is
        // replaced below. On the call from init() there is nothing to dispose of yet.
        if (_nearby) {
            _nearby->dispose();
        }
        _nearby.reset();
        _phone = std::make_unique<PairedPhone>(_clock, store());
        if (withIdentity) {
            _phone->setIdentity(DesktopIdentity(kOwnId, u"Studio"_s));
        }
        // The ports are those of the loopback phone, which is how it comes to receive the
        // datagrams the tests count. The phone must therefore exist before make() is called.
        const DiscoveryScanner::Options options{_loopbackPhone->udpPort(), _loopbackPhone->httpPort(), 200ms};
        _nearby = std::make_unique<NearbyPairing>(*_phone, _clock, 0, loopbackOnly, options);
    }

    // Records the phone directly, without any request or invite. The name "Old Phone" differs from
    // the "Pixel 8" that requests carry, so a later update of the name is visible. A failed
    // QVERIFY here leaves only this helper; the calling test carries on.
    void pairWith(const char *deviceId, int port = 5656)
    {
        QVERIFY(await(_phone->record(ConnectedDevice(QString::fromLatin1(deviceId), u"Old Phone"_s,
                                                     u"android"_s, u"127.0.0.1"_s, port, _clock->now()))));
    }

    // Runs the request handler to its end and returns the answer, with the client address passed
    // in as a plain argument, so a test can claim any origin without a real connection from there.
    PairingHttpResponse ask(const Json &body, const QString &clientIp = u"127.0.0.1"_s)
    {
        return await(_nearby->handleIncomingRequest(body, clientIp));
    }

    // The invite's wait moves on with the clock only: moves it a poll at a time until the invite ends.
    void finishInvite(QCoro::Task<> &&connecting)
    {
        // Each step gives the event loop 10 real milliseconds, then moves the manual clock by one
        // poll. The second readiness check keeps the clock still once the invite has ended. The
        // loop is bounded at 600 steps, about 6 seconds of real waiting.
        for (int step = 0; step < 600 && !connecting.isReady(); ++step) {
            QTest::qWait(10);
            if (!connecting.isReady()) {
                _clock->advance(NearbyPairing::kInvitePoll);
            }
        }
        await(std::move(connecting));
    }

    // Starts an invite to the loopback phone and returns once the phone has heard it over HTTP.
    QCoro::Task<> invite()
    {
        // This is a plain function that hands on the task of connectToPhone(), not a coroutine of
        // its own. The caller has to finish the task, normally with finishInvite(), because the
        // invite waits on the manual clock.
        auto connecting = _nearby->connectToPhone(_loopbackPhone->device());
        // Only a warning is given here, since the function must still return the task. A test that
        // compares the recorded requests afterwards then fails on its own.
        if (!QTest::qWaitFor([this] { return !_loopbackPhone->requests().isEmpty(); }, kWaitMs)) {
            qWarning("the phone did not hear the invite");
        }
        return connecting;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The invite's HTTP half goes to the loopback phone, never through a proxy of this machine.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
    }

    // The order matters: make() needs the folder for the store, the clock for both services and
    // the loopback phone for its ports. The clock starts at a fixed date, so times computed from
    // it are the same on each run.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
        _loopbackPhone = std::make_unique<LoopbackPhone>();
        make(true);
    }
    // Released in the reverse direction of use: the pairing first, then the phone it refers to,
    // and the folder last, because the phone's store works in it.
    void cleanup()
    {
        _nearby->dispose();
        _nearby.reset();
        _phone.reset();
        _loopbackPhone.reset();
        _dir.reset();
    }

    // --- a phone asks -----------------------------------------------------------------------------

    void phoneRequests_data()
    {
        // Held as JSON text, so a row can be written by hand with a field left out or blank.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("paired");   // the phone paired before, if any
        QTest::addColumn<int>("earlierAgeMs"); // the age of another phone's request still held, or -1
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("port"); // the port the request is held with
        const auto body = [](const Json &json) {
            return QByteArray::fromStdString(json.dump());
        };
        QTest::newRow("addressed to this computer, with a port")
            << body(requestBody("p1", "desk-1", 6000)) << QString() << -1 << 200 << QString() << 6000;
        // Neither the addressee nor the port is required: the request is taken, and it is held
        // with port 5656 in place of the missing one.
        QTest::newRow("addressed to no one, without a port")
            << body(requestBody("p1")) << QString() << -1 << 200 << QString() << 5656;
        QTest::newRow("a field missing") << QByteArray(R"({"fromDeviceId":"p1","fromName":"Pixel 8"})")
                                         << QString() << -1 << 400 << u"missing_fields"_s << 0;
        // A name of two spaces counts as missing, so the check is on content and not merely on the
        // key being present.
        QTest::newRow("a field blank")
            << QByteArray(R"({"fromDeviceId":"p1","fromName":"  ","fromPlatform":"android"})") << QString()
            << -1 << 400 << u"missing_fields"_s << 0;
        QTest::newRow("addressed to another computer")
            << body(requestBody("p1", "desk-2")) << QString() << -1 << 404 << u"wrong_device"_s << 0;
        QTest::newRow("another phone paired")
            << body(requestBody("p1")) << u"p2"_s << -1 << 409 << u"already_paired"_s << 0;
        // Together with the next row this pins the boundary: at 59999 ms the earlier request still
        // blocks a new one, and at exactly 60000 ms it no longer does.
        QTest::newRow("another phone's request pending")
            << body(requestBody("p1")) << QString() << 59999 << 409 << u"request_pending"_s << 0;
        QTest::newRow("another phone's request past its minute")
            << body(requestBody("p1")) << QString() << 60000 << 200 << QString() << 5656;
    }
    void phoneRequests()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, paired);
        QFETCH(int, earlierAgeMs);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, port);
        if (!paired.isEmpty()) {
            pairWith(paired.toLatin1().constData());
        }
        // Another phone, p0, asks first and its request is aged by the clock. With -1 no earlier
        // request exists.
        if (earlierAgeMs >= 0) {
            QCOMPARE(ask(requestBody("p0")).statusCode, 200);
            _clock->advance(std::chrono::milliseconds(earlierAgeMs));
        }
        // A copy rather than a reference, so it still shows the state before the call. In the
        // refused rows it is either p0's request or empty, and must be unchanged afterwards.
        const std::optional<PendingPairRequest> before = _nearby->pendingPairRequest();
        // The spies are set up after the preparation above, so the signals from pairing p2 or from
        // p0's request are not counted.
        QSignalSpy changed(_nearby.get(), &NearbyPairing::changed);
        QSignalSpy pairedSignal(_phone.get(), &PairedPhone::paired);

        const PairingHttpResponse answer = ask(Json::parse(body.toStdString()));
        QCOMPARE(answer.statusCode, status);
        QCOMPARE(pairedSignal.count(), 0);
        // Asking never pairs by itself: a device is present only if the row paired one beforehand.
        QCOMPARE(_phone->device().has_value(), !paired.isEmpty());
        if (status != 200) {
            QCOMPARE(errorOf(answer), error);
            QCOMPARE(_nearby->pendingPairRequest(), before);
            QCOMPARE(changed.count(), 0);
            return;
        }
        const auto &pending = _nearby->pendingPairRequest();
        QVERIFY(pending);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(pending->deviceId(), u"p1"_s);
        QCOMPARE(pending->name(), u"Pixel 8"_s);
        QCOMPARE(pending->platform(), u"android"_s);
        QCOMPARE(pending->ipAddress(), u"127.0.0.1"_s);
        QCOMPARE(pending->port(), port);
        QVERIFY(pending->isPending());
        QCOMPARE(answer.body.value("success", false), true);
        QCOMPARE(toQString(answer.body["requestId"]), pending->requestId());
        // The minute runs from the moment of asking, and the clock has not moved since. A request
        // made at 12:00:00 expires at 12:01:00; in the row that first ages p0's request by 60000
        // ms the answer says 12:02:00.
        QCOMPARE(toQString(answer.body["expiresAt"]),
                 ConnectedDevice::formatTimestamp(_clock->now().addSecs(60)));
        // While the user has not answered, a poll gives the status but not this computer's
        // identity. An id other than that of the held request gets 404.
        const PairingHttpResponse polled = _nearby->requestStatus(pending->requestId());
        QCOMPARE(statusOf(polled), u"pending"_s);
        QVERIFY(!polled.body.contains("peerDeviceId"));
        QCOMPARE(_nearby->requestStatus(u"another"_s).statusCode, 404);
    }

    // The user's answer: polls see it for a while, then the request is gone.
    void answeredRequest_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("keptMs");
        QTest::newRow("accepted") << true << 8000;
        QTest::newRow("rejected") << false << 5000;
    }
    void answeredRequest()
    {
        QFETCH(bool, accept);
        QFETCH(int, keptMs);
        const QString id = toQString(ask(requestBody("p1", "", 6001)).body["requestId"]);
        QSignalSpy paired(_phone.get(), &PairedPhone::paired);
        QSignalSpy changed(_nearby.get(), &NearbyPairing::changed);
        if (accept) {
            await(_nearby->acceptIncomingRequest());
        } else {
            _nearby->rejectIncomingRequest();
        }
        QCOMPARE(changed.count(), 1);
        const PairingHttpResponse answer = _nearby->requestStatus(id);
        QCOMPARE(answer.statusCode, 200);
        QCOMPARE(statusOf(answer), accept ? u"accepted"_s : u"rejected"_s);
        QCOMPARE(namesThisComputer(answer.body), accept);
        QCOMPARE(paired.count(), accept ? 1 : 0);
        if (accept) {
            // The expected phone combines the request's fields, including its port 6001, with the
            // time of acceptance, which equals the current time because the clock has not moved.
            const ConnectedDevice phone(u"p1"_s, u"Pixel 8"_s, u"android"_s, u"127.0.0.1"_s, 6001,
                                        _clock->now());
            QCOMPARE(_phone->device(), std::optional(phone));
            QCOMPARE(_phone->status(), ConnectionStatus::connected);
            QCOMPARE(store().load(), std::optional(phone));
        } else {
            QVERIFY(!_phone->device());
            QVERIFY(!store().load());
        }

        // Checks both sides of the limit: an accepted request is still reported after 7999 ms and
        // gone after 8000 ms; a rejected one after 4999 ms and 5000 ms.
        _clock->advance(std::chrono::milliseconds(keptMs - 1));
        QCOMPARE(statusOf(_nearby->requestStatus(id)), statusOf(answer));
        _clock->advance(1ms);
        QCOMPARE(_nearby->requestStatus(id).statusCode, 404);
        QVERIFY(!_nearby->pendingPairRequest());
        // One signal came from the answer and the second from the request being dropped. Dropping
        // it leaves the pairing itself untouched, as the next check shows.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(_phone->device().has_value(), accept);
    }

    // A request nobody answers lasts its minute: a poll then hears "expired", and the ticker drops it.
    void unansweredRequest_data()
    {
        QTest::addColumn<bool>("polled");
        QTest::newRow("polled at its end") << true;
        QTest::newRow("the ticker at its end") << false;
    }
    void unansweredRequest()
    {
        QFETCH(bool, polled);
        const QString id = toQString(ask(requestBody("p1")).body["requestId"]);
        // One millisecond before the end, the ticker's call must leave the request pending.
        _clock->advance(59999ms);
        _nearby->clearExpiredRequest();
        QCOMPARE(statusOf(_nearby->requestStatus(id)), u"pending"_s);
        QSignalSpy changed(_nearby.get(), &NearbyPairing::changed);
        _clock->advance(1ms);
        // The two ways to notice the end differ: a poll marks the request as expired and keeps it,
        // so the phone can hear the reason, while clearExpiredRequest() removes it and later polls
        // get 404. Either way there is exactly one change signal.
        if (polled) {
            QCOMPARE(statusOf(_nearby->requestStatus(id)), u"expired"_s);
            QCOMPARE(_nearby->pendingPairRequest()->status(), PairRequestStatus::expired);
        } else {
            _nearby->clearExpiredRequest();
            QVERIFY(!_nearby->pendingPairRequest());
            QCOMPARE(_nearby->requestStatus(id).statusCode, 404);
        }
        QCOMPARE(changed.count(), 1);
        // Too late to accept.
        await(_nearby->acceptIncomingRequest());
        QVERIFY(!_phone->device());
    }

    // An accept that comes too late, or after another answer, pairs nothing.
    void acceptWithoutEffect_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("dropped"); // the request is gone afterwards
        QTest::addColumn<QString>("paired");
        QTest::newRow("after its minute") << u"minute"_s << true << QString();
        QTest::newRow("another phone paired meanwhile") << u"pair p2"_s << true << u"p2"_s;
        QTest::newRow("already rejected") << u"reject"_s << false << QString();
    }
    void acceptWithoutEffect()
    {
        QFETCH(QString, before);
        QFETCH(bool, dropped);
        QFETCH(QString, paired);
        QCOMPARE(ask(requestBody("p1")).statusCode, 200);
        if (before == u"minute"_s) {
            _clock->advance(PendingPairRequest::kLifetime);
        } else if (before == u"pair p2"_s) {
            // Pairing p2 does not remove p1's pending request. It is the later accept that finds
            // another phone paired and drops the request.
            pairWith("p2");
        } else {
            _nearby->rejectIncomingRequest();
        }
        QSignalSpy pairedSignal(_phone.get(), &PairedPhone::paired);
        await(_nearby->acceptIncomingRequest());
        QCOMPARE(pairedSignal.count(), 0);
        // A rejected request stays, because its 5 seconds of being kept have not passed; in the
        // other two cases the accept itself clears it.
        QCOMPARE(_nearby->pendingPairRequest().has_value(), !dropped);
        QCOMPARE(_phone->device() ? _phone->device()->deviceId() : QString(), paired);
    }

    // The paired phone asking again is answered without a question, and followed to its address
    // unless the phone still answers where it was.
    void pairedPhoneAsksAgain_data()
    {
        QTest::addColumn<QString>("clientIp");
        QTest::addColumn<QString>("atStoredAddress"); // the phone that answers there
        QTest::addColumn<bool>("taken");
        QTest::newRow("from its stored address") << u"127.0.0.1"_s << u"p1"_s << true;
        QTest::newRow("from elsewhere, another phone at the stored address")
            << u"127.0.0.5"_s << u"p9"_s << true;
        QTest::newRow("from elsewhere, the phone still at its stored address")
            << u"127.0.0.5"_s << u"p1"_s << false;
    }
    void pairedPhoneAsksAgain()
    {
        QFETCH(QString, clientIp);
        QFETCH(QString, atStoredAddress);
        QFETCH(bool, taken);
        // A second loopback phone stands at the stored address, and the id it replies with decides
        // the outcome: p9 there means p1 has moved, while p1 there means the request from
        // elsewhere must be refused.
        LoopbackPhone stored(atStoredAddress);
        pairWith("p1", stored.httpPort());
        const std::optional<ConnectedDevice> before = _phone->device();
        QSignalSpy heard(_phone.get(), &PairedPhone::heard);

        const PairingHttpResponse answer = ask(requestBody("p1", "", 6002), clientIp);
        QVERIFY(!_nearby->pendingPairRequest());
        QCOMPARE(stored.requests().isEmpty(), clientIp == u"127.0.0.1"_s); // asked only from elsewhere
        if (!taken) {
            QCOMPARE(answer.statusCode, 409);
            QCOMPARE(errorOf(answer), u"already_paired"_s);
            QCOMPARE(heard.count(), 0);
            QCOMPARE(_phone->device(), before);
            QCOMPARE(store().load(), before);
            return;
        }
        QCOMPARE(answer.statusCode, 200);
        QCOMPARE(answer.body.value("alreadyPaired", false), true);
        // No request is created for a phone that is already paired, so the answer carries the
        // fixed word "restored" where a request id would be.
        QCOMPARE(toQString(answer.body["requestId"]), u"restored"_s);
        QCOMPARE(statusOf(answer), u"accepted"_s);
        QVERIFY(namesThisComputer(answer.body));
        QCOMPARE(heard.count(), 1);
        // Name, address and port follow the new request, here "Old Phone" to "Pixel 8" and the
        // port to 6002, while the time of the original pairing is kept.
        const ConnectedDevice moved(u"p1"_s, u"Pixel 8"_s, u"android"_s, clientIp, 6002,
                                    before->connectedAt());
        QCOMPARE(_phone->device(), std::optional(moved));
        QCOMPARE(store().load(), std::optional(moved));
    }

    // Unpairing takes the request of the phone along, whatever its state.
    void unpairingDropsTheRequest_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the accepted request of the phone unpaired") << true;
        QTest::newRow("a request pending while another phone is paired") << false;
    }
    void unpairingDropsTheRequest()
    {
        QFETCH(bool, accepted);
        const QString id = toQString(ask(requestBody("p1")).body["requestId"]);
        if (accepted) {
            await(_nearby->acceptIncomingRequest());
        } else {
            pairWith("p2");
        }
        // Makes sure that the request is still held in both rows, so its absence after forget() is
        // due to the unpairing.
        QCOMPARE(_nearby->requestStatus(id).statusCode, 200);
        // What shows the request hears that it went.
        QSignalSpy changed(_nearby.get(), &NearbyPairing::changed);
        // The test unpairs through the paired phone and not through the nearby pairing, which has
        // to notice on its own and drop the request with a single change signal.
        await(_phone->forget());
        QVERIFY(!_nearby->pendingPairRequest());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(_nearby->requestStatus(id).statusCode, 404);
        QVERIFY(!_phone->device());
        // A later timer of the answered request changes nothing.
        _clock->advance(NearbyPairing::kAcceptedRequestKept);
        QVERIFY(!_nearby->pendingPairRequest());
    }

    // --- this computer invites ----------------------------------------------------------------------

    void inviteAnswers_data()
    {
        QTest::addColumn<bool>("accept");  // the route: accept, else reject
        QTest::addColumn<bool>("rightId"); // the invite's id, else another
        QTest::addColumn<bool>("late");    // answered once the invite's minute has passed
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word"); // the error, or the status of a rejection
        QTest::addColumn<QString>("message");
        const QString expired = u"Connection request expired. Try again."_s;
        QTest::newRow("accepted") << true << true << false << 200 << QString() << QString();
        QTest::newRow("rejected") << false << true << false << 200 << u"rejected"_s
                                  << u"Pixel rejected the connection."_s;
        QTest::newRow("accepted with an unknown id")
            << true << false << false << 404 << u"not_found"_s << expired;
        QTest::newRow("rejected with an unknown id")
            << false << false << false << 404 << u"not_found"_s << expired;
        // An expired invite is still recognised by its id, so the answer is 410; an id that was
        // never issued gets 404.
        QTest::newRow("accepted after its minute") << true << true << true << 410 << u"expired"_s << expired;
    }
    void inviteAnswers()
    {
        QFETCH(bool, accept);
        QFETCH(bool, rightId);
        QFETCH(bool, late);
        QFETCH(int, status);
        QFETCH(QString, word);
        QFETCH(QString, message);
        QSignalSpy finished(_nearby.get(), &NearbyPairing::tasksFinished);
        QSignalSpy paired(_phone.get(), &PairedPhone::paired);
        auto connecting = invite();
        QCOMPARE(_loopbackPhone->requests(), QStringList{u"POST /api/v1/pair/request"_s});
        QVERIFY(_nearby->isConnecting());
        QCOMPARE(_nearby->connectingMessage(), std::optional(u"Waiting for Pixel to accept…"_s));
        QCOMPARE(_nearby->tasksInFlight(), 1);
        // The invite also goes out as repeated datagrams. They arrive over real time, so the total
        // is polled until it reaches the expected number of repeats.
        QTRY_COMPARE_WITH_TIMEOUT(_loopbackPhone->datagrams(), DiscoveryScanner::kInviteRepeats, kWaitMs);
        const QString inviteId = _nearby->outgoingPairRequest()->requestId();
        // With no answer given, finishInvite() moves the clock until the invite runs out, so the
        // answer below comes after its end.
        if (late) {
            finishInvite(std::move(connecting));
        }

        // The phone gives its name as "Pixel 8" here, while the invited device was called "Pixel".
        // The paired phone is expected to carry the name from the answer.
        const Json body{{"requestId", toStd(rightId ? inviteId : u"other"_s)}, {"phoneName", "Pixel 8"}};
        // Taken before the answer, because finishInvite() may move the clock afterwards and the
        // connection time must be that of the answer.
        const QDateTime answeredAt = _clock->now();
        const PairingHttpResponse answer =
            accept ? await(_nearby->inviteAccepted(body)) : _nearby->inviteRejected(body);
        QCOMPARE(answer.statusCode, status);
        if (status != 200) {
            QCOMPARE(errorOf(answer), word);
        } else if (!accept) {
            QCOMPARE(statusOf(answer), word);
        } else {
            QVERIFY(namesThisComputer(answer.body));
        }
        // In the rows with an unknown id the answer does not end the invite. It keeps waiting here
        // until the clock brings it to its end, which is why those rows expect the expiry message.
        if (!late) {
            finishInvite(std::move(connecting));
        }

        // An empty text in the row stands for no message at all, which is the outcome of a
        // successful pairing.
        QCOMPARE(_nearby->nearbyMessage(),
                 message.isEmpty() ? std::optional<QString>() : std::optional(message));
        QVERIFY(!_nearby->isConnecting());
        QVERIFY(!_nearby->connectingMessage());
        QCOMPARE(_nearby->tasksInFlight(), 0);
        QCOMPARE(finished.count(), 1);
        const bool pairs = accept && status == 200;
        QCOMPARE(paired.count(), pairs ? 1 : 0);
        if (pairs) {
            const ConnectedDevice phone(u"phone-1"_s, u"Pixel 8"_s, u"android"_s, u"127.0.0.1"_s,
                                        _loopbackPhone->httpPort(), answeredAt);
            QCOMPARE(_phone->device(), std::optional(phone));
            QCOMPARE(_phone->status(), ConnectionStatus::connected);
            QCOMPARE(store().load(), std::optional(phone));
            QCOMPARE(_nearby->outgoingPairRequest()->status(), PairRequestStatus::accepted);
        } else {
            QVERIFY(!_phone->device());
            QVERIFY(!store().load());
        }
        QCOMPARE(_loopbackPhone->requests().size(), 1); // the invite only, never again
    }

    // Refused before anything is sent to the phone.
    void inviteRefused_data()
    {
        QTest::addColumn<bool>("anotherPaired");
        QTest::addColumn<QString>("message");
        QTest::newRow("another phone paired")
            << true << u"Disconnect the current phone before pairing another."_s;
        QTest::newRow("this computer's identity not read yet")
            << false << u"Desktop is not ready yet. Try again."_s;
    }
    void inviteRefused()
    {
        QFETCH(bool, anotherPaired);
        QFETCH(QString, message);
        if (anotherPaired) {
            pairWith("p2");
        } else {
            // Rebuilds the phone and the pairing without an identity. This has to come before the
            // spies below, which would otherwise watch an object that has been destroyed.
            make(false);
        }
        QSignalSpy changed(_nearby.get(), &NearbyPairing::changed);
        QSignalSpy finished(_nearby.get(), &NearbyPairing::tasksFinished);
        await(_nearby->connectToPhone(_loopbackPhone->device()));
        QCOMPARE(_nearby->nearbyMessage(), std::optional(message));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!_nearby->isConnecting());
        QVERIFY(!_nearby->outgoingPairRequest());
        QCOMPARE(_nearby->tasksInFlight(), 0);
        // A refused invite never counts as a task, so there is no end of tasks to announce.
        QCOMPARE(finished.count(), 0);
        // Real time for stray traffic to arrive; without it the two checks below could pass simply
        // because nothing had been delivered yet.
        QTest::qWait(100);
        QCOMPARE(_loopbackPhone->datagrams(), 0);
        QVERIFY(_loopbackPhone->requests().isEmpty());
        QCOMPARE(_phone->device() ? _phone->device()->deviceId() : QString(),
                 anotherPaired ? u"p2"_s : QString());
    }

    // --- scans and the tasks in flight ----------------------------------------------------------------

    // One scan at a time, over loopback alone; `tasksFinished` fires when the last running scan or
    // invite ends, not before.
    void tasksFinishWithTheLastOne()
    {
        QSignalSpy finished(_nearby.get(), &NearbyPairing::tasksFinished);
        QSignalSpy listed(_nearby.get(), &NearbyPairing::phonesListed);
        auto connecting = invite();
        QCOMPARE(_nearby->tasksInFlight(), 1);
        auto scanning = _nearby->scan();
        QVERIFY(_nearby->isScanning());
        QCOMPARE(_nearby->tasksInFlight(), 2);
        // Created only after the first scan has started, so it counts the signals of the second
        // call alone.
        QSignalSpy changed(_nearby.get(), &NearbyPairing::changed);
        auto again = _nearby->scan();
        QVERIFY(again.isReady()); // returns at once, changing nothing
        QCOMPARE(changed.count(), 0);

        await(std::move(scanning));
        QVERIFY(!_nearby->isScanning());
        QCOMPARE(listed.count(), 1);
        // The list is announced even when no phone was found, and it is then empty.
        QVERIFY(listed.first().first().value<QList<NearbyDevice>>().isEmpty());
        QCOMPARE(_nearby->devices().rowCount(), 0);
        QCOMPARE(_nearby->nearbyMessage(), std::optional(u"No phones found on this Wi-Fi yet."_s));
        QCOMPARE(_nearby->tasksInFlight(), 1); // the invite still waits
        QCOMPARE(finished.count(), 0);

        // The invite is ended by a rejection under its own id. The body has no phone name, and the
        // rejection is accepted without one.
        const Json rejection{{"requestId", toStd(_nearby->outgoingPairRequest()->requestId())}};
        QCOMPARE(_nearby->inviteRejected(rejection).statusCode, 200);
        finishInvite(std::move(connecting));
        QCOMPARE(_nearby->tasksInFlight(), 0);
        // Two tasks have ended but there is a single signal: the scan's end left the count at 1,
        // and only the invite's end brought it to 0.
        QCOMPARE(finished.count(), 1);

        // A scan on its own ends the tasks again.
        await(_nearby->scan());
        QCOMPARE(listed.count(), 2);
        QCOMPARE(finished.count(), 2);
    }
};

// Runs the tests on a QCoreApplication, which has the event loop that the sockets and timers need
// but requires no display.
QTEST_GUILESS_MAIN(TestNearbyPairingRules)
#include "tst_nearby_pairing_rules.moc"
