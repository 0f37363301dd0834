// Nearby pairing through the controller's real HTTP API: a phone's request answered by the user,
// this computer's invite answered by a fake phone, the nearby scan and the discovery visibility.
// Runs in its own network namespace.
#include "core/http/http_server.h"
#include "features/pairing/controller_fixture.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace std::chrono_literals;

namespace {

// Plays the phone against a running controller, in both directions of pairing and in the scan that
// comes before it. init() makes a fake phone and an adjust hook; a test then calls start() or
// make(), which applies the hook, so a test that needs other settings replaces the hook first. Two
// kinds of time are in play: expiry follows the fixture's manual clock and moves only with
// advance(), while socket traffic takes real time. This limit, in milliseconds, bounds the waits
// for such traffic.
constexpr int kWaitMs = 5000;

// An empty toDeviceId is still sent as a field and is accepted; an id that names another computer
// is refused with 404.
QByteArray requestBody(const char *deviceId, const char *toDeviceId = "", int port = 5656)
{
    return QByteArray::fromStdString(Json{
        {"fromDeviceId", deviceId},
        {"fromName", "Pixel 8"},
        {"fromPlatform", "android"},
        {"toDeviceId", toDeviceId},
        {"port", port}}.dump());
}

// Merges extra over the id, so a field of the same name in extra would win.
QByteArray idBody(const QString &requestId, const Json &extra = Json::object())
{
    Json body{{"requestId", requestId.toStdString()}};
    body.update(extra);
    return QByteArray::fromStdString(body.dump());
}

// The phone's side of an invite: its HTTP API records the invite, a UDP socket the datagrams.
struct FakePhone {
    // The handler keeps a pointer to this object, so a FakePhone must stay where it was made; the
    // test class holds it by unique_ptr.
    FakePhone()
        : http([this](HttpRequest &request) -> QCoro::Task<HttpResponse> {
              const QByteArray body = (co_await request.body->readAll()).value_or(QByteArray());
              // Each invite becomes one line of method, path and body, which inviteId() takes
              // apart again. A body that can't be read is recorded as empty.
              invites.append(request.method + u' ' + request.path + u' ' + QString::fromUtf8(body));
              co_return HttpResponse{200, "application/json", "{\"success\":true}"};
          })
    {
        // Port 0 lets the system choose free ports; device() and init() read back what was chosen.
        QVERIFY(http.listen(0));
        QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    }
    // Carries the fake server's own port, so an invite to this device arrives in the handler
    // above.
    NearbyDevice device() const
    {
        return NearbyDevice(u"phone-1"_s, u"Pixel"_s, u"127.0.0.1"_s, http.port(), u"android"_s);
    }
    // Gives the total since the phone was made, not the number since the last call: polls that
    // find 3 and then 1 return 3 and then 4. The content is thrown away, which lets a test poll
    // this until the total is reached.
    int datagrams()
    {
        while (udp.hasPendingDatagrams()) {
            udp.readDatagram(nullptr, 0);
            ++received;
        }
        return received;
    }

    HttpServer http;
    QUdpSocket udp;
    QStringList invites;
    int received = 0;
};

// A phone's answer to the HTTP probe, counting the requests it answers.
HttpConnection::Handler countingPhoneAnswer(int &requests)
{
    // The counter is held by reference and must outlive the server, so the tests declare it before
    // their HttpServer.
    return [&requests](HttpRequest &) -> QCoro::Task<HttpResponse> {
        ++requests;
        co_return HttpResponse{200, "application/json",
                               R"({"success":true,"role":"phone","id":"h","name":"H"})"};
    };
}

} // namespace

// Every test gets a new fake phone, folder and controller, so no pairing carries over from one
// test to the next. The helpers rebuild the exact text of answers or pick ids out of them.
class TestNearbyPairing : public ControllerFixture {
    Q_OBJECT

    std::unique_ptr<FakePhone> _phone;

    QString requestIdOf(const RawResponse &response) const { return jtext(response.json()["requestId"]); }

    // A fragment without braces, to be set inside a larger expected body. The bodies are compared
    // as text, so the order of the fields matters.
    QString peerFields() const
    {
        // The identity is read during start-up, so this may be called only after start().
        const auto &identity = *_controller->phone().identity();
        return u"\"peerDeviceId\":\"%1\",\"peerName\":\"%2\",\"peerPlatform\":\"windows\",\"protocolVersion\":1"_s
            .arg(identity.deviceId(), identity.deviceName());
    }

    // The invite's id as the fake phone received it over HTTP.
    QString inviteId()
    {
        (void)QTest::qWaitFor([this] { return !_phone->invites.isEmpty(); }, kWaitMs);
        // After a timeout the caller gets an empty id and its next comparison fails, instead of
        // first() being called on an empty list.
        if (_phone->invites.isEmpty()) {
            return {};
        }
        // The line reads like "POST /path {...}", so everything from the first brace on is the
        // JSON body.
        const QString line = _phone->invites.first();
        const Json body = Json::parse(line.mid(line.indexOf(u'{')).toStdString());
        return jtext(body["requestId"]);
    }

private Q_SLOTS:
    void init()
    {
        initFixture();
        _phone = std::make_unique<FakePhone>();
        const quint16 udpPort = _phone->udp.localPort();
        // The port is captured by value because the hook runs later, when the test makes its
        // controller.
        _adjust = [udpPort](PairingController::Environment &environment) {
            // With port 0 the responder's real port has to be read back from
            // nearby().discoveryPort().
            environment.discoveryPort = 0;
            environment.scanner.udpPort = udpPort;
        };
    }
    void cleanup()
    {
        // The controller goes first, so that it is disposed while the phone it may still be
        // talking to exists.
        cleanupFixture();
        _phone.reset();
    }

    // Follows the single place for a pending request: refused bodies don't take it, the first good
    // request does, a second phone has to wait, and expiry frees it again.
    void incomingRequestRules()
    {
        PairingController &controller = start();
        const QString ownId = controller.phone().identity()->deviceId();
        QCOMPARE(errorOf(post("/api/v1/pair/request", R"({"fromDeviceId":"p1","fromName":"Pixel"})")),
                 u"missing_fields"_s);
        // A name of the wrong type is not treated as a missing field: the answer is 500, not
        // missing_fields.
        QCOMPARE(
            post("/api/v1/pair/request", R"({"fromDeviceId":"p1","fromName":7,"fromPlatform":"a"})").status,
            500);
        const RawResponse wrong = post("/api/v1/pair/request", requestBody("p1", "another-desktop"));
        QCOMPARE(wrong.status, 404);
        QCOMPARE(errorOf(wrong), u"wrong_device"_s);

        // Half a tick on, so that the request's minute ends between two ticks of the controller.
        advance(500ms);
        // Made after the refused requests, so the signal counted below comes from the accepted
        // one.
        QSignalSpy changed(&controller.nearby(), &NearbyPairing::changed);
        const RawResponse first =
            post("/api/v1/pair/request", requestBody("p1", ownId.toUtf8().constData(), 6000));
        QCOMPARE(first.status, 200);
        QVERIFY(changed.count() >= 1);
        const auto &pending = controller.nearby().pendingPairRequest();
        QVERIFY(pending);
        // The fixture starts at 12:00:00 local time and has moved half a second, so the expected
        // expiry is 12:01:00.500, converted to UTC.
        QCOMPARE(first.body, QByteArray("{\"success\":true,\"requestId\":\"") +
                                 pending->requestId().toUtf8() + "\",\"expiresAt\":\"" +
                                 _now.addSecs(60).toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s).toUtf8() +
                                 "Z\"}");
        QCOMPARE(pending->deviceId(), u"p1"_s);
        // The body has no address field: the address is that of the connection, while the port is
        // the one the phone stated.
        QCOMPARE(pending->ipAddress(), u"127.0.0.1"_s);
        QCOMPARE(pending->port(), 6000);

        const RawResponse second = post("/api/v1/pair/request", requestBody("p2"));
        QCOMPARE(second.status, 409);
        QCOMPARE(errorOf(second), u"request_pending"_s);

        // An unanswered request expires with its minute; the next phone is taken.
        advance(60s);
        // The clock now stands exactly on the expiry time, 60.5 s after the start. That already
        // counts as expired, and as the next tick is still to come, the request can be polled.
        QCOMPARE(jtext(get("/api/v1/pair/request/" + pending->requestId().toUtf8()).json()["status"]),
                 u"expired"_s);
        const RawResponse third = post("/api/v1/pair/request", requestBody("p2"));
        QCOMPARE(third.status, 200);
        QCOMPARE(controller.nearby().pendingPairRequest()->deviceId(), u"p2"_s);
        // The ticker clears an expired request.
        advance(61s);
        // The third request was made at 60.5 s and ended at 120.5 s; the clock is now at 121.5 s,
        // so a tick has passed since. A poll then finds nothing, 404, rather than the status
        // expired.
        QVERIFY(!controller.nearby().pendingPairRequest());
        QCOMPARE(get("/api/v1/pair/request/" + requestIdOf(third).toUtf8()).status, 404);
    }

    // Answers two requests as the user would and polls each as the phone would, up to the moment
    // the answer is dropped.
    void userRejectsThenAccepts()
    {
        PairingController &controller = start();
        const QString rejectedId = requestIdOf(post("/api/v1/pair/request", requestBody("p1")));
        const QByteArray rejectedPath = "/api/v1/pair/request/" + rejectedId.toUtf8();
        QCOMPARE(get(rejectedPath).body,
                 "{\"success\":true,\"status\":\"pending\",\"requestId\":\"" + rejectedId.toUtf8() + "\"}");
        await(controller.rejectIncomingPairRequest());
        QCOMPARE(jtext(get(rejectedPath).json()["status"]), u"rejected"_s);
        QVERIFY(!controller.phone().device());
        // Polls see the answer for five seconds, then the request is gone.
        advance(4900ms);
        QCOMPARE(jtext(get(rejectedPath).json()["status"]), u"rejected"_s);
        // 4.9 s and 0.1 s make exactly five seconds, and at that moment the answer is already
        // gone.
        advance(100ms);
        QCOMPARE(get(rejectedPath).status, 404);

        // Kept to tell an expired session from a new one after the pairing.
        const QString token = controller.codePairing().session()->token();
        const QString acceptedId = requestIdOf(post("/api/v1/pair/request", requestBody("p1", "", 6001)));
        const QByteArray acceptedPath = "/api/v1/pair/request/" + acceptedId.toUtf8();
        await(controller.acceptIncomingPairRequest());
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
        // Compares the whole device: the port 6001 comes from the request, and the connection time
        // is the controller's clock.
        QCOMPARE(
            controller.phone().device(),
            std::optional(ConnectedDevice(u"p1"_s, u"Pixel 8"_s, u"android"_s, u"127.0.0.1"_s, 6001, _now)));
        QVERIFY(QFile::exists(file(u"connected_phone.json"_s)));
        // Pairing through Nearby also ends the code session: it is the same session, as the token
        // shows, but expired.
        QVERIFY(controller.codePairing().session()->isExpired(_now));
        QVERIFY(controller.codePairing().session()->token() == token);
        // Unlike the pending and rejected answers, the accepted one also tells the phone who this
        // computer is.
        QCOMPARE(get(acceptedPath).body, "{\"success\":true,\"status\":\"accepted\",\"requestId\":\"" +
                                             acceptedId.toUtf8() + "\"," + peerFields().toUtf8() + "}");
        // An accepted answer stays for eight seconds, longer than a rejected one: still there at
        // 7.9 s, gone at 8.0 s.
        advance(7900ms);
        QCOMPARE(get(acceptedPath).status, 200);
        advance(100ms);
        QCOMPARE(get(acceptedPath).status, 404);
    }

    // Accepting comes too late in two ways: the request's minute is over, or another phone has
    // paired by code meanwhile. Neither may connect p1.
    void acceptAfterExpiryOrAnotherPairing()
    {
        PairingController &controller = start();
        post("/api/v1/pair/request", requestBody("p1"));
        // One second more than the request's minute, so the accept that follows has nothing left
        // to connect.
        advance(61s);
        await(controller.acceptIncomingPairRequest());
        QVERIFY(!controller.nearby().pendingPairRequest());
        QVERIFY(!controller.phone().device());

        post("/api/v1/pair/request", requestBody("p1"));
        // p2 pairs with the code while p1's request is still waiting for the user.
        QCOMPARE(post("/api/v1/pair/code",
                      QByteArray::fromStdString(
                          Json{{"phoneDeviceId", "p2"},
                               {"phoneName", "Other"},
                               {"platform", "android"},
                               {"code", controller.codePairing().session()->code().toStdString()}}
                              .dump()))
                     .status,
                 200);
        // The late accept drops p1's request and leaves p2 connected.
        await(controller.acceptIncomingPairRequest());
        QVERIFY(!controller.nearby().pendingPairRequest());
        QCOMPARE(controller.phone().device()->deviceId(), u"p2"_s);
        const RawResponse busy = post("/api/v1/pair/request", requestBody("p3"));
        QCOMPARE(busy.status, 409);
        QCOMPARE(errorOf(busy), u"already_paired"_s);
    }

    void pairedPhoneIsRestoredWithoutAQuestion()
    {
        // Must be written before start(), which loads the saved phone. Its address and name differ
        // from those in the request, so the checks below show that they were updated.
        writePairedPhone("p1", "192.168.1.30");
        PairingController &controller = start();
        const RawResponse restored = post("/api/v1/pair/request", requestBody("p1", "", 6002));
        QCOMPARE(restored.status, 200);
        // No request is opened for a known phone, so the id is the fixed word "restored" and the
        // phone has its answer without polling.
        QCOMPARE(restored.body,
                 R"({"success":true,"alreadyPaired":true,"requestId":"restored","status":"accepted",)" +
                     peerFields().toUtf8() + "}");
        QVERIFY(!controller.nearby().pendingPairRequest());
        QCOMPARE(controller.phone().device()->ipAddress(), u"127.0.0.1"_s);
        QCOMPARE(controller.phone().device()->port(), 6002);
        QCOMPARE(controller.phone().device()->name(), u"Pixel 8"_s);
        // The new port must reach the file too, or the next start would load the old one.
        QVERIFY(readAll(file(u"connected_phone.json"_s)).contains("6002"));
    }

    // Goes through an invite from sending to acceptance, then tries to connect again to the same
    // phone and to another one.
    void inviteAcceptedByThePhone()
    {
        PairingController &controller = start();
        // The task runs up to its first wait before the call returns, so the connecting state can
        // be checked at once. The task itself is finished further down.
        auto connecting = controller.connectToNearbyPhone(_phone->device());
        QVERIFY(controller.nearby().isConnecting());
        QCOMPARE(controller.nearby().connectingMessage(), std::optional(u"Waiting for Pixel to accept…"_s));
        const QString requestId = inviteId();
        QCOMPARE(_phone->invites.first(),
                 u"POST /api/v1/pair/request "
                 u"{\"requestId\":\"%1\",\"fromDeviceId\":\"%2\",\"fromName\":\"studio\","
                 u"\"fromPlatform\":\"windows\",\"toDeviceId\":\"phone-1\"}"_s.arg(
                     requestId, controller.phone().identity()->deviceId()));
        // The invite also goes out as UDP datagrams, four in all, to the port the hook set.
        QTRY_COMPARE_WITH_TIMEOUT(_phone->datagrams(), 4, kWaitMs);
        controller.connectToNearbyPhone(_phone->device()); // a second connect while waiting does nothing
        QCOMPARE(_phone->invites.size(), 1);

        // An unknown id is refused and leaves the real invite open, as the accept after it shows.
        QCOMPARE(post("/api/v1/pair/invite/accept", idBody(u"other"_s)).status, 404);
        const RawResponse accepted =
            post("/api/v1/pair/invite/accept",
                 idBody(requestId, Json{{"phoneDeviceId", ""}, {"phoneName", "Pixel 8"}}));
        QCOMPARE(accepted.status, 200);
        QCOMPARE(accepted.body, "{\"success\":true," + peerFields().toUtf8() + "}");
        // The empty phoneDeviceId falls back to the id that was invited, phone-1, while the name
        // sent with the answer replaces "Pixel".
        QCOMPARE(controller.phone().device(),
                 std::optional(ConnectedDevice(u"phone-1"_s, u"Pixel 8"_s, u"android"_s, u"127.0.0.1"_s,
                                               _phone->http.port(), _now)));
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
        // The waiting task looks for the answer on the controller's timers, so the clock has to be
        // moved in poll steps until it notices.
        awaitAdvancing(std::move(connecting), NearbyPairing::kInvitePoll);
        QVERIFY(!controller.nearby().isConnecting());
        QVERIFY(!controller.nearby().connectingMessage());
        QVERIFY(!controller.nearby().nearbyMessage());
        QCOMPARE(controller.nearby().outgoingPairRequest()->status(), PairRequestStatus::accepted);

        // The paired phone again: nothing is sent.
        await(controller.connectToNearbyPhone(_phone->device()));
        QCOMPARE(_phone->invites.size(), 1);
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
        // A different phone is turned away while one is paired, with a message that says what to
        // do first.
        await(controller.connectToNearbyPhone(
            NearbyDevice(u"phone-2"_s, u"Tab"_s, u"127.0.0.1"_s, 1, u"ios"_s)));
        QCOMPARE(controller.nearby().nearbyMessage(),
                 std::optional(u"Disconnect the current phone before pairing another."_s));
    }

    void inviteRejectedOrExpired()
    {
        PairingController &controller = start();
        auto rejected = controller.connectToNearbyPhone(_phone->device());
        const QString firstId = inviteId();
        QCOMPARE(post("/api/v1/pair/invite/reject", idBody(u"other"_s)).status, 404);
        // The spaces around the id show that it is trimmed before it is compared.
        const RawResponse answer = post("/api/v1/pair/invite/reject", idBody(u" "_s + firstId + u" "_s));
        QCOMPARE(answer.body, QByteArray(R"({"success":true,"status":"rejected"})"));
        awaitAdvancing(std::move(rejected), NearbyPairing::kInvitePoll);
        QCOMPARE(controller.nearby().nearbyMessage(), std::optional(u"Pixel rejected the connection."_s));
        QVERIFY(!controller.nearby().isConnecting());

        // Without this, inviteId() would return the first invite's id at once.
        _phone->invites.clear();
        auto expired = controller.connectToNearbyPhone(_phone->device());
        const QString secondId = inviteId();
        QVERIFY(!controller.nearby().nearbyMessage()); // cleared by the new connect
        QTest::qWait(500);                             // the wait for the answer has begun
        advance(61s);
        // An accept after the minute gets 410 and not 404: the id is still known, but its time is
        // over.
        const RawResponse late =
            post("/api/v1/pair/invite/accept", idBody(secondId, Json{{"phoneName", "Pixel"}}));
        QCOMPARE(late.status, 410);
        QCOMPARE(errorOf(late), u"expired"_s);
        // The clock is already past the expiry, so the task ends without further steps.
        await(std::move(expired));
        QCOMPARE(controller.nearby().nearbyMessage(),
                 std::optional(u"Connection request expired. Try again."_s));
        QVERIFY(!controller.phone().device());
    }

    // The desktop answers in both rows, so the second shows a scan that had an answer but found no
    // phone.
    void nearbyScanListsPhonesOnly_data()
    {
        QTest::addColumn<bool>("withPhone");
        QTest::newRow("a phone and a desktop") << true;
        QTest::newRow("only a desktop") << false;
    }
    void nearbyScanListsPhonesOnly()
    {
        QFETCH(bool, withPhone);
        // The scan's broadcast reaches the fake phone through 127.0.0.255; its HTTP half would probe
        // 127.0.0.x on the port a fake host listens on.
        int httpRequests = 0;
        HttpServer httpHost(countingPhoneAnswer(httpRequests));
        QVERIFY(httpHost.listen(0));
        QUdpSocket lanPhone;
        QVERIFY(lanPhone.bind(QHostAddress::AnyIPv4, 0));
        connect(&lanPhone, &QUdpSocket::readyRead, this, [&] {
            while (lanPhone.hasPendingDatagrams()) {
                const QNetworkDatagram probe = lanPhone.receiveDatagram();
                // Replies to the address and port the probe came from, where the scanner is
                // listening.
                const auto announce = [&](const char *id, const char *platform) {
                    lanPhone.writeDatagram(
                        QByteArray("{\"app\":\"kestrelink\",\"type\":\"announce\",\"id\":\"") + id +
                            "\",\"name\":\"N\",\"ip\":\"192.168.1.30\",\"platform\":\"" + platform + "\"}",
                        probe.senderAddress(), static_cast<quint16>(probe.senderPort()));
                };
                announce("desk-2", "windows");
                if (withPhone) {
                    announce("phone-1", "Android 14");
                }
            }
        });
        const quint16 udpPort = lanPhone.localPort();
        const quint16 httpPort = httpHost.port();
        _adjust = [udpPort, httpPort](PairingController::Environment &environment) {
            environment.discoveryPort = 0;
            environment.interfaces = [] {
                return QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.2"_s}}};
            };
            // Filled by position: the UDP port, the HTTP port, then how long to listen for
            // answers.
            environment.scanner = {udpPort, httpPort, 300ms};
        };
        PairingController &controller = start();
        auto scanning = controller.scanNearbyDevices();
        QVERIFY(controller.nearby().isScanning());
        // Made once the first scan is running, so that a signal from the second call would show.
        QSignalSpy changed(&controller.nearby(), &NearbyPairing::changed);
        await(controller.scanNearbyDevices()); // returns at once
        QCOMPARE(changed.count(), 0);
        await(std::move(scanning));
        QVERIFY(!controller.nearby().isScanning());
        QCOMPARE(httpRequests, 0); // answered by UDP: no HTTP probes
        if (withPhone) {
            // The announce states no port, so the device gets 5656. The platform "Android 14"
            // counts as a phone and is kept as sent.
            QCOMPARE(controller.nearby().devices().devices(),
                     QList<NearbyDevice>{
                         NearbyDevice(u"phone-1"_s, u"N"_s, u"192.168.1.30"_s, 5656, u"Android 14"_s)});
            QVERIFY(!controller.nearby().nearbyMessage());
        } else {
            QVERIFY(controller.nearby().devices().devices().isEmpty());
            QCOMPARE(controller.nearby().nearbyMessage(),
                     std::optional(u"No phones found on this Wi-Fi yet."_s));
        }
    }

    // The Home screen asks for a scan as it opens, before start-up has read the identity and started
    // the responder. This computer's own announce must still be left out, so that when no one else
    // answers by UDP the scan goes on to probe the local network over HTTP.
    void firstScanBeforeStartLeavesThisComputerOut()
    {
        int httpRequests = 0;
        HttpServer httpHost(countingPhoneAnswer(httpRequests));
        QVERIFY(httpHost.listen(0));
        // The controller's own responder listens where its scanner sends.
        quint16 discoveryPort = 0;
        {
            // Finds a free port and releases it at the end of the block, so that the responder can
            // bind it.
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::AnyIPv4, 0));
            discoveryPort = probe.localPort();
        }
        const quint16 httpPort = httpHost.port();
        _adjust = [discoveryPort, httpPort](PairingController::Environment &environment) {
            environment.discoveryPort = discoveryPort;
            // The LAN address makes this computer's announce a usable answer; the phone is found
            // over HTTP through 127.0.0.x (192.168.1.x is unreachable here and fails at once).
            environment.interfaces = [] {
                return QList<NetworkInterfaceInfo>{{u"eth0"_s, {u"192.168.1.5"_s}},
                                                   {u"lo"_s, {u"127.0.0.2"_s}}};
            };
            environment.scanner = {discoveryPort, httpPort, 300ms};
        };
        PairingController &controller = make();
        // The scan is under way before start() runs; this order is what the test is about.
        auto scanning = controller.scanNearbyDevices();
        await(controller.start());
        QVERIFY(controller.nearby().isDiscoverable());
        // If the responder had another port, the scanner would not reach it and there would be no
        // announce of its own to leave out.
        QCOMPARE(controller.nearby().discoveryPort(), discoveryPort);
        await(std::move(scanning));
        // Probes are sent when no one answers by UDP, so a count above zero shows that this
        // computer's own announce was not taken as an answer.
        QVERIFY(httpRequests > 0);
        // Id and name come from the HTTP answer; port 5656 and platform android are filled in by
        // the scan, since the answer has neither.
        QCOMPARE(controller.nearby().devices().devices(),
                 QList<NearbyDevice>{NearbyDevice(u"h"_s, u"H"_s, u"127.0.0.1"_s, 5656, u"android"_s)});
        QVERIFY(!controller.nearby().nearbyMessage());

        // And once started, this computer's answer is still not a device of the list.
        await(controller.scanNearbyDevices());
        QCOMPARE(controller.nearby().devices().devices().size(), 1);
    }

    // Probes the responder directly to see what it announces, then turns visibility off in the
    // settings.
    void visibilityFollowsTheSetting()
    {
        PairingController &controller = start();
        QVERIFY(controller.nearby().isDiscoverable());
        QUdpSocket prober;
        QVERIFY(prober.bind(QHostAddress::LocalHost, 0));
        prober.writeDatagram(discovery::discoverProbe(), QHostAddress::LocalHost,
                             controller.nearby().discoveryPort());
        QTRY_VERIFY_WITH_TIMEOUT(prober.hasPendingDatagrams(), kWaitMs);
        const Json announce = Json::parse(prober.receiveDatagram().data().toStdString());
        QCOMPARE(jtext(announce["id"]), controller.phone().identity()->deviceId());
        QCOMPARE(jtext(announce["ip"]), u"192.168.1.5"_s);
        // The announced port is the one for the HTTP API, not the UDP port that was probed.
        QCOMPARE(announce["port"].get<int>(), controller.advertisedPort());

        // The settings are applied to the running controller with its port unchanged, and
        // visibility must end without a restart.
        QCOMPARE(
            await(controller.applyConnectionSettings(u"Studio"_s, false, false, QString(), 2121,
                                                     u"kestrelink"_s, controller.advertisedPort(), true)),
            std::nullopt);
        QVERIFY(!controller.nearby().isDiscoverable());
        QVERIFY(!controller.connectionSettings().discoveryVisible());
    }
};

QTEST_GUILESS_MAIN(TestNearbyPairing)
#include "tst_nearby_pairing.moc"
