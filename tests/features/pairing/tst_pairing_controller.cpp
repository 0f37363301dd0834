// The pairing hub with its real HTTP server on loopback: start, pairing by token and by code,
// unpairing both ways, restore, settings, and the busy-port case. Runs in its own network namespace.
#include "core/http/http_server.h"
#include "core/networking/socket_error.h"
#include "core/platform/save_folder_service.h"
#include "features/pairing/controller_fixture.h"
#include "features/pairing/pairing_controller.h"
#include "features/pairing/services/phone_http.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The secret goes in under the field name the caller gives, "token" for /api/v1/pair or "code" for
// /api/v1/pair/code, so one helper serves both endpoints. The device id is what tells the paired
// phone from another one; name and platform are the same for every caller.
QByteArray pairBody(const char *deviceId, const char *secretKey, const QString &secret)
{
    Json body{{"phoneDeviceId", deviceId}, {"phoneName", "Pixel 8"}, {"platform", "android"}};
    body[secretKey] = secret.toStdString();
    return QByteArray::fromStdString(body.dump());
}

} // namespace

// Requests go over real sockets, while the controller's time is the fixture's clock, which moves
// when a test calls advance(). A request the throttle delays is therefore not answered until the
// test advances the clock, and a test that awaits such an answer first would wait in vain.
class TestPairingController : public ControllerFixture {
    Q_OBJECT

    // A request from another loopback address, standing for another host.
    RawResponse postFrom(const QHostAddress &from, const QByteArray &path, const QByteArray &body)
    {
        // The client connects from the given source address, which is what the throttle and the
        // paired phone's stored address go by. A failed connect or read gives a default
        // RawResponse instead of ending the test here, so callers must compare the status.
        RawHttpClient client;
        if (!await(client.connect(static_cast<quint16>(_controller->advertisedPort()), from))) {
            return {};
        }
        client.send(request("POST", path, body));
        return await(client.read()).value_or(RawResponse{});
    }

private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup()
    {
        cleanupFixture();
        // QTest runs cleanup() after each test function and each data row, also after a failed
        // one. Without this reset the limits one test raises would carry over into the controllers
        // of the tests after it.
        _adjust = nullptr;
    }

    void startServesDiscover()
    {
        PairingController &controller = start();
        QCOMPARE(controller.phone().status(), ConnectionStatus::waiting);
        QVERIFY(controller.isServerListening());
        QVERIFY(controller.codePairing().isTicking());
        QVERIFY(controller.codePairing().session());
        QCOMPARE(controller.codePairing().session()->port(), controller.advertisedPort());
        await(controller.start()); // a second start does nothing

        RawHttpClient client;
        QVERIFY(await(client.connect(static_cast<quint16>(controller.advertisedPort()))));
        client.send(request("GET", "/api/v1/discover"));
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        // Json keeps the order in which keys are inserted (sessionAndQrPayload relies on it too),
        // and the answer is compared as bytes below. A reordered field therefore fails this test
        // just as a wrong value does.
        const Json expected{{"success", true},
                            {"desktopDeviceId", controller.phone().identity()->deviceId().toStdString()},
                            {"desktopName", "studio"},
                            {"protocolVersion", 1},
                            {"port", controller.advertisedPort()},
                            {"ip", "192.168.1.5"},
                            {"platform", "windows"},
                            {"role", "desktop"},
                            {"pairedPhoneId", ""}};
        QCOMPARE(response->body, QByteArray::fromStdString(expected.dump()));
    }

    void sessionAndQrPayload()
    {
        PairingController &controller = start();
        // This refers to the controller's own session, it is no copy. The checks below stay at or
        // before 180.5 s, ahead of the tick that would renew the session and change what is read
        // here.
        const PairingSession &session = *controller.codePairing().session();
        QCOMPARE(session.code().size(), 6);
        QCOMPARE(session.token().size(), 43);
        QCOMPARE(session.expiresAt(), _now.addSecs(180));
        const Json qr = Json::parse(controller.qrPayload().toStdString());
        std::vector<std::string> keys;
        for (const auto &item : qr.items()) {
            keys.push_back(item.key());
        }
        // The keys are compared in the order they appear in the payload, so adding, dropping or
        // moving one fails here.
        QCOMPARE(keys, (std::vector<std::string>{"v", "id", "name", "ip", "port", "token", "exp"}));
        QCOMPARE(jtext(qr["ip"]), u"192.168.1.5"_s);
        QCOMPARE(qr["exp"].get<qint64>(), _now.addSecs(180).toSecsSinceEpoch());
        // The payload must be written without spacing between its parts. The check covers the
        // values as well, so it holds only as long as the fixture's desktop name has no space in
        // it.
        QVERIFY(!controller.qrPayload().contains(u' '));
        QCOMPARE(controller.remaining(), 180s);
        advance(180s);
        QVERIFY(!session.isExpired(_now)); // still valid at the very moment of expiry
        QVERIFY(session.isExpired(_now.addMSecs(1)));
        // The clock is now 180.5 s past the start of a session that lasts 180 s. The remaining
        // time stops at zero instead of going to -500 ms.
        advance(500ms); // before the next tick renews it
        QCOMPARE(controller.remaining(), 0ms);
    }

    void pairing_data()
    {
        // The token and code exist only once a controller has started, so the rows hold the
        // placeholders TOKEN and CODE, which pairing() replaces with the session's values. Text
        // without a placeholder, such as "12345" or "wrong", is sent as it stands.
        QTest::addColumn<QString>("setup"); // "", "expired", "paired-other", "paired-same"
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("secret"); // "TOKEN", "CODE", " CODE ", "12345", "wrong"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        QTest::newRow("token") << QString() << QByteArray("/api/v1/pair") << u"TOKEN"_s << 200 << QString();
        QTest::newRow("code") << QString() << QByteArray("/api/v1/pair/code") << u"CODE"_s << 200
                              << QString();
        // The spaces around the code are sent to the server, which has to drop them before it
        // compares.
        QTest::newRow("code with spaces")
            << QString() << QByteArray("/api/v1/pair/code") << u" CODE "_s << 200 << QString();
        QTest::newRow("five digits") << QString() << QByteArray("/api/v1/pair/code") << u"12345"_s << 401
                                     << u"invalid_or_expired_code"_s;
        QTest::newRow("wrong token") << QString() << QByteArray("/api/v1/pair") << u"wrong"_s << 401
                                     << u"invalid_or_expired_token"_s;
        QTest::newRow("expired code") << u"expired"_s << QByteArray("/api/v1/pair/code") << u"CODE"_s << 401
                                      << u"invalid_or_expired_code"_s;
        QTest::newRow("expired token") << u"expired"_s << QByteArray("/api/v1/pair") << u"TOKEN"_s << 401
                                       << u"invalid_or_expired_token"_s;
        // The token is the session's own, yet the answer is 409: while another phone is paired,
        // the right secret does not replace it.
        QTest::newRow("another phone is paired")
            << u"paired-other"_s << QByteArray("/api/v1/pair") << u"TOKEN"_s << 409 << u"already_paired"_s;
        // The token is wrong on purpose and the answer is still 200: a phone with the stored id is
        // recognised without its secret. What happens when such a request comes from an address
        // other than the stored one is checked in requestsNamingThePairedPhoneFromElsewhere().
        QTest::newRow("the paired phone again")
            << u"paired-same"_s << QByteArray("/api/v1/pair") << u"wrong"_s << 200 << QString();
    }
    void pairing()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, path);
        QFETCH(QString, secret);
        QFETCH(int, status);
        QFETCH(QString, error);
        // The file has to be there before start(), because the controller restores the pairing
        // from it while starting.
        if (setup == u"paired-other"_s) {
            writePairedPhone("other-phone");
        } else if (setup == u"paired-same"_s) {
            writePairedPhone("p1");
        }
        PairingController &controller = start();
        if (setup == u"expired"_s) {
            // Past the session's end, and before the next tick of the controller renews it.
            advance(180500ms);
        }
        // A copy is taken because a successful pairing ends the session, and the values are needed
        // to build the request whatever becomes of it.
        const PairingSession session = *controller.codePairing().session();
        secret.replace(u"TOKEN"_s, session.token()).replace(u"CODE"_s, session.code());
        const char *key = path.endsWith("/code") ? "code" : "token";
        const RawResponse response = post(path, pairBody("p1", key, secret));
        QCOMPARE(response.status, status);
        QCOMPARE(errorOf(response), error);
        if (status != 200) {
            // Of the refused rows, the one with another phone paired must still be connected to
            // that phone, and those without a phone must still be waiting. A refusal changes
            // neither.
            QCOMPARE(controller.phone().status(),
                     setup.startsWith(u"paired"_s) ? ConnectionStatus::connected : ConnectionStatus::waiting);
            return;
        }
        QCOMPARE(response.body,
                 QByteArray::fromStdString(Json{
                     {"success", true},
                     {"desktopDeviceId", controller.phone().identity()->deviceId().toStdString()},
                     {"desktopName", "studio"},
                     {"protocolVersion", 1}}.dump()));
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
        QCOMPARE(controller.phone().device()->deviceId(), u"p1"_s);
        QCOMPARE(controller.phone().device()->ipAddress(), u"127.0.0.1"_s);
        // Pairing ends the session at once, so its secrets cannot be used a second time. The
        // session object stays, expired, and is not replaced while the phone is paired.
        QVERIFY(controller.codePairing().session()->isExpired(_now));
        if (setup == u"paired-same"_s) {
            // Pairing again keeps the time of the first connection, which here comes from the
            // stored file. A phone that pairs for the first time gets the current time of the
            // test's clock instead.
            QCOMPARE(controller.phone().device()->connectedAt(),
                     QDateTime::fromString(u"2024-01-02T03:04:05.000Z"_s, Qt::ISODateWithMs).toLocalTime());
        } else {
            QCOMPARE(controller.phone().device()->connectedAt(), _now);
        }
        // The pairing may reach the disk after the answer has been sent, so the file is polled for
        // rather than read once.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(file(u"connected_phone.json"_s)).contains("\"p1\""), 5000);
    }

    void sameTokenRightAfterPairingIsRefused()
    {
        PairingController &controller = start();
        const QString token = controller.codePairing().session()->token();
        QCOMPARE(post("/api/v1/pair", pairBody("p1", "token", token)).status, 200);
        // The token has been used and its session has ended, yet the answer is 409 and not 401:
        // whether another phone is paired is decided before the token is looked at.
        const RawResponse second = post("/api/v1/pair", pairBody("p2", "token", token));
        QCOMPARE(second.status, 409);
        QCOMPARE(errorOf(second), u"already_paired"_s);
        QCOMPARE(controller.phone().device()->deviceId(), u"p1"_s);
    }

    // Wrong codes renew the session, but never before its code has been shown for a minute, and
    // wrong tokens never do; the controller tells why the code changed until it changes otherwise.
    void wrongCodesRenewTheSessionAtMostOnceAMinute()
    {
        // This must be set before start(), which builds the controller from the environment. With
        // the usual limits the fourth attempt from one address would wait a second on a clock that
        // stands still here, and the post() that awaits its answer would get none.
        _adjust = [](PairingController::Environment &environment) {
            // Only the renewal is looked at here: no attempt is slowed.
            environment.pairingAttempts.freeAttempts = 1000;
            environment.pairingAttempts.undelayedPerMinute = 100000;
        };
        PairingController &controller = start();
        const PairingSession original = *controller.codePairing().session();
        // The session's code is random and could happen to be the fixed wrong one, so a second
        // value stands ready for that case.
        const QString wrong = original.code() == u"000000"_s ? u"000001"_s : u"000000"_s;
        for (int attempt = 0; attempt < 20; ++attempt) {
            QCOMPARE(post("/api/v1/pair", pairBody("p1", "token", u"not-the-token"_s)).status, 401);
        }
        // Five wrong codes are the count that makes a renewal due; four are not enough. All five
        // arrive while the session is new, so from here on its age alone holds the renewal back.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QCOMPARE(post("/api/v1/pair/code", pairBody("p1", "code", wrong)).status, 401);
        }
        // At 59 s the session is too young to be renewed, although enough wrong codes have come
        // in. One second more brings it to 60 s, and the tick at that moment renews it, long
        // before its own end at 180 s.
        advance(59s);
        QCOMPARE(controller.codePairing().session()->token(), original.token());
        QVERIFY(!controller.codePairing().codeRenewedAfterWrongAttempts());
        advance(1s);
        QVERIFY(controller.codePairing().session()->token() != original.token());
        QVERIFY(controller.codePairing().codeRenewedAfterWrongAttempts());

        // The old code no longer works, and counts as wrong against the new one: five more wrong codes
        // renew it again only a minute after it was made.
        const PairingSession second = *controller.codePairing().session();
        QCOMPARE(errorOf(post("/api/v1/pair/code", pairBody("p1", "code", original.code()))),
                 u"invalid_or_expired_code"_s);
        for (int attempt = 0; attempt < 40; ++attempt) {
            QCOMPARE(post("/api/v1/pair/code", pairBody("p1", "code", wrong)).status, 401);
        }
        // The second session is 58 s old here and 60 s after the next advance. The 41 wrong codes
        // sent against it, the old code among them, do not bring its renewal forward.
        advance(58s);
        QCOMPARE(controller.codePairing().session()->token(), second.token());
        advance(2s);
        QVERIFY(controller.codePairing().session()->token() != second.token());
        QVERIFY(controller.codePairing().codeRenewedAfterWrongAttempts());

        // A new code for another reason says nothing about wrong attempts.
        controller.refreshSession();
        // The flag describes the latest renewal, so a session made on request clears it, even
        // though the one before was renewed because of wrong codes.
        QVERIFY(!controller.codePairing().codeRenewedAfterWrongAttempts());
        QCOMPARE(post("/api/v1/pair/code", pairBody("p1", "code", controller.codePairing().session()->code()))
                     .status,
                 200);
    }

    // Each client waits for its own wrong attempts, on the controller's clock: three are answered at
    // once, the next only after a delay, and while one waits the client's others are answered at
    // once, unchecked. Another client's right code and token pair at once meanwhile.
    void eachClientWaitsForItsOwnAttempts()
    {
        PairingController &controller = start();
        const QHostAddress guesser(u"127.0.0.2"_s);
        const QHostAddress phone(u"127.0.0.3"_s);
        const QString wrong =
            controller.codePairing().session()->code() == u"000000"_s ? u"000001"_s : u"000000"_s;
        // Codes and tokens count towards the same three free attempts of an address: a code, a
        // token and a code use them up, and the fourth attempt has to wait, whichever kind it is.
        QCOMPARE(postFrom(guesser, "/api/v1/pair/code", pairBody("g1", "code", wrong)).status, 401);
        QCOMPARE(postFrom(guesser, "/api/v1/pair", pairBody("g1", "token", u"not-the-token"_s)).status, 401);
        QCOMPARE(postFrom(guesser, "/api/v1/pair/code", pairBody("g1", "code", wrong)).status, 401);

        // The request is sent on a client of its own and its answer is read later. postFrom()
        // awaits the answer, which cannot come before the clock has been advanced.
        RawHttpClient waiting;
        QVERIFY(await(waiting.connect(static_cast<quint16>(controller.advertisedPort()), guesser)));
        waiting.send(request("POST", "/api/v1/pair/code", pairBody("g1", "code", wrong)));
        // Admitted, to be checked after its delay.
        QTRY_COMPARE_WITH_TIMEOUT(controller.codePairing().attempts().checkedAttempts(), 4, 10000);
        // Meanwhile: the same client's right code is answered at once as wrong, unchecked...
        const RawResponse unchecked = postFrom(
            guesser, "/api/v1/pair/code", pairBody("g1", "code", controller.codePairing().session()->code()));
        QCOMPARE(unchecked.status, 401);
        QCOMPARE(errorOf(unchecked), u"invalid_or_expired_code"_s);
        // The token is right as well and is refused in the same way, with the error of a wrong
        // token. The client cannot tell from the answer that its secret was not compared.
        QCOMPARE(errorOf(postFrom(guesser, "/api/v1/pair",
                                  pairBody("g1", "token", controller.codePairing().session()->token()))),
                 u"invalid_or_expired_token"_s);
        // Both secrets just sent were right, so a phone here would mean that one of them had been
        // checked after all.
        QVERIFY(!controller.phone().device());
        // ...and the waiting attempt is checked a second later.
        advance(900ms);
        // The 200 ms are real time and the delay runs on the test's clock, which stands at 900 ms
        // of 1000. No answer may come, however long the test really takes; the next 100 ms
        // complete the delay.
        QVERIFY(!await(waiting.read(200ms)));
        advance(100ms);
        const auto slowed = await(waiting.read());
        QVERIFY(slowed);
        QCOMPARE(slowed->status, 401);

        // The next waits two seconds; meanwhile another client pairs with the right code at once.
        RawHttpClient next;
        // The delay has doubled from 1 s to 2 s for the guesser's fifth admitted attempt. The two
        // answered unchecked have not lengthened it.
        QVERIFY(await(next.connect(static_cast<quint16>(controller.advertisedPort()), guesser)));
        next.send(request("POST", "/api/v1/pair/code", pairBody("g1", "code", wrong)));
        QTRY_COMPARE_WITH_TIMEOUT(controller.codePairing().attempts().checkedAttempts(), 5, 10000);
        // The clock does not move between this request and its answer, so a delay of any length
        // for this client would leave the test without an answer. The guesser's attempt is still
        // waiting meanwhile.
        QCOMPARE(postFrom(phone, "/api/v1/pair/code",
                          pairBody("p1", "code", controller.codePairing().session()->code()))
                     .status,
                 200);
        QCOMPARE(controller.phone().device()->ipAddress(), u"127.0.0.3"_s);
        // The waiting attempt is judged by the state at the end of its delay, not by that at its
        // arrival. A phone has been paired in between, so the wrong code is answered with 409
        // rather than 401.
        advance(2s);
        const auto afterPairing = await(next.read());
        QVERIFY(afterPairing);
        QCOMPARE(afterPairing->status, 409);

        // Unpaired again, the right token from the phone pairs at once too.
        QCOMPARE(postFrom(phone, "/api/v1/unpair", R"({"deviceId":"p1"})").status, 200);
        // The token is read again because unpairing has made a new session; the one used for
        // pairing has ended.
        QCOMPARE(postFrom(phone, "/api/v1/pair",
                          pairBody("p1", "token", controller.codePairing().session()->token()))
                     .status,
                 200);
        // The two are the guesser's right code and right token sent while its fourth attempt was
        // waiting. Attempts that were delayed and then checked are not among them.
        QCOMPARE(controller.codePairing().attempts().refusedAttempts(), 2);
    }

    void unpairFromThePhone()
    {
        PairingController &controller = start();
        // With nothing paired there is no device to compare with, so a body without an id is
        // accepted and the answer says there was nothing to end.
        QCOMPARE(jtext(post("/api/v1/unpair", "{}").json()["status"]), u"already_disconnected"_s);
        QCOMPARE(
            post("/api/v1/pair", pairBody("p1", "token", controller.codePairing().session()->token())).status,
            200);
        // Wait until the pairing has been stored. Otherwise the check further down that the file
        // is gone could pass because it had not been written yet.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file(u"connected_phone.json"_s)), 5000);

        // While a phone is paired the request must carry its id; a missing one is refused like a
        // wrong one and leaves the connection as it was.
        const RawResponse wrong = post("/api/v1/unpair", "{}");
        QCOMPARE(wrong.status, 403);
        QCOMPARE(errorOf(wrong), u"wrong_device"_s);
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);

        const QString endedToken = controller.codePairing().session()->token();
        // The spaces around the id are dropped before it is compared, so this still names the
        // paired phone.
        const RawResponse right = post("/api/v1/unpair", R"({"deviceId":" p1 "})");
        QCOMPARE(right.status, 200);
        QCOMPARE(jtext(right.json()["status"]), u"disconnected"_s);
        QCOMPARE(controller.phone().status(), ConnectionStatus::waiting);
        QVERIFY(!controller.phone().device());
        // The file is looked for once and not polled: it must be gone by the time the phone has
        // its answer, or a restart could bring the ended pairing back.
        QVERIFY(!QFile::exists(file(u"connected_phone.json"_s)));
        // The old session ended when the phone paired. Unpairing has to make a new one at once, or
        // the screen would offer a code that no longer works.
        QVERIFY(controller.codePairing().session()->token() != endedToken);
        QVERIFY(!controller.codePairing().session()->isExpired(_now));
    }

    void disconnectTellsThePhone()
    {
        // The phone's API listens on 5656: only possible in this test's own namespace.
        QStringList received;
        // The handler writes to received through a reference. The server is declared after the
        // list and so is destroyed before it.
        HttpServer phone([&received](HttpRequest &request) -> QCoro::Task<HttpResponse> {
            const QByteArray body = (co_await request.body->readAll()).value_or(QByteArray());
            received.append(request.method + u' ' + request.path + u' ' + QString::fromUtf8(body));
            co_return HttpResponse{200, "application/json", R"({"success":true})"};
        });
        if (!phone.listen(5656)) {
            QSKIP("port 5656 is taken here; run inside the test's network namespace");
        }
        writePairedPhone("p1", "127.0.0.1");
        PairingController &controller = start();
        QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
        await(controller.disconnect());
        QCOMPARE(received.size(), 1);
        // The phone is told the id of this computer, not its own. The text is compared whole, so
        // method, path and the exact form of the body are all fixed here.
        QCOMPARE(received.first(), u"POST /api/v1/unpair {\"deviceId\":\"%1\"}"_s.arg(
                                       controller.phone().identity()->deviceId()));
        QCOMPARE(controller.phone().status(), ConnectionStatus::waiting);
        QVERIFY(!QFile::exists(file(u"connected_phone.json"_s)));
    }

    void silentPhoneDelaysDisconnectAtMostTwoSeconds()
    {
        QTcpServer silent; // accepts and never answers
        if (!silent.listen(QHostAddress::AnyIPv4, 5656)) {
            QSKIP("port 5656 is taken here; run inside the test's network namespace");
        }
        writePairedPhone("p1", "127.0.0.1");
        PairingController &controller = start();
        // The limit is measured in real time. Nothing advances the test's clock while disconnect()
        // is awaited, so a limit that ran on that clock would not end the wait. The 3000 ms leave
        // a second of slack over the two in the test's name.
        QElapsedTimer timer;
        timer.start();
        await(controller.disconnect());
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        // The pairing ends here even though the phone has not confirmed anything.
        QCOMPARE(controller.phone().status(), ConnectionStatus::waiting);
    }

    void pairingIsRestoredAfterRestart()
    {
        start();
        QCOMPARE(
            post("/api/v1/pair/code", pairBody("p1", "code", _controller->codePairing().session()->code()))
                .status,
            200);
        // The next controller learns of the phone from this file alone, so the first one must not
        // be taken down before it exists.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file(u"connected_phone.json"_s)), 5000);
        // A copy, because the device belongs to the controller that is destroyed two lines further
        // on and is compared with afterwards.
        const ConnectedDevice paired = *_controller->phone().device();
        _controller->dispose();
        _controller.reset();

        PairingController &again = start();
        QCOMPARE(again.phone().status(), ConnectionStatus::connected);
        QCOMPARE(again.phone().device()->deviceId(), paired.deviceId());
        QCOMPARE(again.phone().device()->connectedAt(), paired.connectedAt());
    }

    void tickerRenewsOnlyWhileUnpaired_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::newRow("no phone: renewed") << false;
        QTest::newRow("phone paired: kept") << true;
    }
    void tickerRenewsOnlyWhileUnpaired()
    {
        QFETCH(bool, paired);
        if (paired) {
            writePairedPhone("p1");
        }
        PairingController &controller = start();
        const QString token = controller.codePairing().session()->token();
        // The spy is set up after start(), so the signal for the first session is not counted.
        QSignalSpy changed(&controller.codePairing(), &CodePairing::sessionChanged);
        // The session is still valid at exactly 180 s, so the tick at 181 s is the first to find
        // it expired. With a phone paired, the expired session is left as it is and nothing is
        // signalled.
        advance(181s);
        QCOMPARE(controller.codePairing().session()->token() != token, !paired);
        QCOMPARE(changed.isEmpty(), paired);
    }

    // An idle second moves the countdown and nothing else: no other signal of the controller or of
    // its parts fires (so no screen has anything to work out again), and only the countdown's text
    // is read again.
    void anIdleSecondTellsOnlyTheCountdown()
    {
        PairingController &controller = start();
        CodePairing &code = controller.codePairing();
        const QMetaMethod countdownSignal = QMetaMethod::fromSignal(&CodePairing::countdownChanged);
        const QMetaMethod tickSignal = QMetaMethod::fromSignal(&CodePairing::ticked);
        // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds
        // pointers to them. The name is kept beside each spy so that a failure can say which
        // signal fired.
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> others;
        for (const QObject *object : std::initializer_list<const QObject *>{
                 &controller, &controller.phone(), &code, &controller.nearby(), &controller.transfers(),
                 &controller.sending(), &controller.activity()}) {
            const QMetaObject *meta = object->metaObject();
            // A meta-object numbers inherited methods first. Starting at QObject's own count
            // leaves out destroyed and objectNameChanged and takes in the signals of the classes
            // derived from it.
            for (int index = QObject::staticMetaObject.methodCount(); index < meta->methodCount(); ++index) {
                const QMetaMethod method = meta->method(index);
                // These two are expected each second and are left out; countdownChanged gets a spy
                // of its own below.
                if (method.methodType() == QMetaMethod::Signal && method != countdownSignal &&
                    method != tickSignal) {
                    others.emplace_back(QString::fromLatin1(meta->className()) + u"::"_s +
                                            QString::fromLatin1(method.name()),
                                        std::make_unique<QSignalSpy>(object, method));
                }
            }
        }
        // If the loop found no signals, the test would pass without watching anything. This makes
        // sure that it did find some.
        QVERIFY(others.size() >= 10);
        QSignalSpy countdown(&code, &CodePairing::countdownChanged);
        const QString shown = code.property("countdownText").toString();
        for (int second = 0; second < 5; ++second) {
            // The clock moves one second at a time so that each step brings one tick, which makes
            // five countdown signals. Five seconds are far from the session's end at 180 s, so no
            // renewal gets in between.
            advance(1s);
        }
        QStringList fired;
        for (const auto &[name, spy] : others) {
            if (!spy->isEmpty()) {
                fired << name;
            }
        }
        QCOMPARE(fired, QStringList());
        QCOMPARE(countdown.size(), 5);
        QVERIFY(code.property("countdownText").toString() != shown);
    }

    // A stored port outside 1 to 65535 is moved to the nearest end of that range, not replaced by
    // a default: 70000 becomes 65535 and -3 becomes 1.
    void preferredPortIsBounded_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("listening");
        QTest::newRow("70000") << 70000 << 65535;
        QTest::newRow("-3") << -3 << 1;
    }
    void preferredPortIsBounded()
    {
        QFETCH(int, stored);
        QFETCH(int, listening);
        writeSettings(stored);
        PairingController &controller = start();
        // Port 1 usually needs special rights, and either port may be taken, so a failure to
        // listen says nothing about the bounds and skips the row.
        if (!controller.isServerListening()) {
            QSKIP("cannot listen on that port here; run inside the test's network namespace as root");
        }
        QCOMPARE(controller.advertisedPort(), listening);
    }

    void busyPort_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::newRow("nothing paired: error") << false;
        QTest::newRow("phone paired: warning") << true;
    }
    void busyPort()
    {
        QFETCH(bool, paired);
        // This server picks a free port and keeps it until the test ends, which makes it certain
        // that the controller cannot listen there.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
        const int port = other.serverPort();
        writeSettings(port);
        if (paired) {
            writePairedPhone("p1");
        }
        PairingController &controller = start();
        QVERIFY(!controller.isServerListening());
        // Without a server the rest of the controller must still come up: the ticker runs and
        // there is a session, so that only the listening has failed.
        QVERIFY(controller.codePairing().isTicking());
        QVERIFY(controller.codePairing().session());
        // A paired phone stays connected and the message is only a warning. With nothing paired
        // the same failure is the controller's status. In that case just the start of the text is
        // compared, because the system's own reason follows in the brackets.
        if (paired) {
            QCOMPARE(controller.phone().status(), ConnectionStatus::connected);
            QCOMPARE(
                *controller.errorMessage(),
                u"Port %1 is already in use (another Kestrelink window). Close the extra window if you need "
                u"QR / new pairing. This phone stays connected."_s.arg(port));
        } else {
            QCOMPARE(controller.phone().status(), ConnectionStatus::error);
            QVERIFY(controller.errorMessage()->startsWith(
                u"Could not listen on port %1. Close the other app using it, or allow Kestrelink through the "
                u"firewall. ("_s.arg(port)));
        }
    }

    void applyValidation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ftpEnabled");
        QTest::addColumn<QString>("ftpPassword");
        QTest::addColumn<int>("ftpPort");
        QTest::addColumn<QString>("ftpUsername");
        QTest::addColumn<int>("preferredPort");
        QTest::addColumn<QString>("message");
        // The preferred port is 0 here as well, so this row also fixes the order: the name is
        // checked before the port.
        QTest::newRow("blank name") << u"  "_s << false << QString() << 2121 << u"k"_s << 0
                                    << u"Device display name cannot be empty."_s;
        // FTP is off and its password is empty, yet the message is about the preferred port: the
        // FTP fields are checked only when FTP is on.
        QTest::newRow("port 0") << u"Desk"_s << false << QString() << 2121 << u"k"_s << 0
                                << u"Preferred port must be between 1 and 65535."_s;
        QTest::newRow("ftp port 0") << u"Desk"_s << true << u"pw"_s << 0 << u"k"_s << 6000
                                    << u"FTP port must be between 1 and 65535."_s;
        QTest::newRow("ftp user blank") << u"Desk"_s << true << u"pw"_s << 2121 << u" "_s << 6000
                                        << u"FTP username is required when FTP is enabled."_s;
        QTest::newRow("ftp password empty") << u"Desk"_s << true << QString() << 2121 << u"k"_s << 6000
                                            << u"FTP password is required when FTP is enabled."_s;
        QTest::newRow("ftp port equals preferred")
            << u"Desk"_s << true << u"pw"_s << 6000 << u"k"_s << 6000
            << u"FTP port must be different from the preferred pairing port."_s;
    }
    void applyValidation()
    {
        QFETCH(QString, name);
        QFETCH(bool, ftpEnabled);
        QFETCH(QString, ftpPassword);
        QFETCH(int, ftpPort);
        QFETCH(QString, ftpUsername);
        QFETCH(int, preferredPort);
        QFETCH(QString, message);
        PairingController &controller = start();
        const auto answer = await(controller.applyConnectionSettings(
            name, true, ftpEnabled, ftpPassword, ftpPort, ftpUsername, preferredPort, true));
        // Success is std::nullopt, which becomes an empty text here and differs from each expected
        // message. Settings that were wrongly accepted therefore fail the comparison.
        QCOMPARE(answer.value_or(QString()), message);
    }

    void applyMovesServerAndPersists()
    {
        PairingController &controller = start();
        QTcpServer probe; // find a free port to move to
        QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
        const int newPort = probe.serverPort();
        // The port has to be released before the settings are applied, or the controller would
        // find it busy, as in applyToBusyPortPutsSettingsBack().
        probe.close();
        const QString oldToken = controller.codePairing().session()->token();
        // FTP off: an empty password and a port equal to the preferred one are fine.
        QCOMPARE(await(controller.applyConnectionSettings(u" Office "_s, false, false, QString(), newPort,
                                                          u""_s, newPort, false)),
                 std::nullopt);
        QCOMPARE(controller.advertisedPort(), newPort);
        // A session carries the port it was made for, and so does the QR payload. Moving the
        // server therefore needs a new session, or a phone would be sent to the old port.
        QVERIFY(controller.codePairing().session()->token() != oldToken);
        QCOMPARE(controller.phone().identity()->deviceName(), u"Office"_s);
        const auto stored = jsonfile::readObject(file(u"connection_settings.json"_s));
        QVERIFY(stored);
        QCOMPARE((*stored)["preferredPort"].get<int>(), newPort);
        QCOMPARE((*stored)["requireConfirmation"].get<bool>(), false);
        QCOMPARE((*stored)["discoveryVisible"].get<bool>(), false);
        // The same port again keeps the session.
        const QString token = controller.codePairing().session()->token();
        // Other settings change here, such as the confirmation, while the port stays. That is no
        // reason for a new session, so a code already on the screen goes on working.
        QCOMPARE(await(controller.applyConnectionSettings(u"Office"_s, true, false, QString(), 2121, u"k"_s,
                                                          newPort, true)),
                 std::nullopt);
        QCOMPARE(controller.codePairing().session()->token(), token);
    }

    void applyToBusyPortPutsSettingsBack()
    {
        PairingController &controller = start();
        const int before = controller.advertisedPort();
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
        const auto answer = await(controller.applyConnectionSettings(u"Desk"_s, true, false, QString(), 2121,
                                                                     u"k"_s, other.serverPort(), true));
        QVERIFY(answer);
        QVERIFY(answer->startsWith(u"Could not apply settings: "_s));
        QVERIFY(controller.isServerListening());
        // The preferred port is 0 again, as before the attempt, which lets the system choose. The
        // server may come back on another port than it had, so the next line asks only that there
        // is one.
        QCOMPARE(controller.connectionSettings().preferredPort(), 0);
        QVERIFY(controller.advertisedPort() > 0);
        Q_UNUSED(before);
    }

    // A port may come as a number or as digits in a text. Values out of range and text that is no
    // number give the fallback, so 70000 with fallback 7000 gives 7000. If the fallback is 0 as
    // well, the result is 5656.
    void portFromBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("port");
        QTest::newRow("integer") << QByteArray(R"({"port":6000})") << 7000 << 6000;
        QTest::newRow("text") << QByteArray(R"({"port":"5660"})") << 7000 << 5660;
        QTest::newRow("zero") << QByteArray(R"({"port":0})") << 7000 << 7000;
        QTest::newRow("too large") << QByteArray(R"({"port":70000})") << 7000 << 7000;
        QTest::newRow("not a number") << QByteArray(R"({"port":"x"})") << 7000 << 7000;
        QTest::newRow("missing, no fallback") << QByteArray(R"({})") << 0 << 5656;
    }
    void portFromBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, fallback);
        QFETCH(int, port);
        QCOMPARE(phonehttp::portFromBody(Json::parse(body.toStdString()), fallback), port);
    }

    // The phone's answers are read up to a bound: a peer that sends far more is cut off.
    void phoneAnswersAreBounded_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("small") << qsizetype(100) << true;
        QTest::newRow("four megabytes") << qsizetype(4 * 1024 * 1024) << false;
    }
    void phoneAnswersAreBounded()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, taken);
        HttpServer phone([size](HttpRequest &) -> QCoro::Task<HttpResponse> {
            QByteArray body = R"({"success":true,"pad":")";
            // The padding makes the whole body exactly size bytes long. For 100 the opening takes
            // 23 bytes and the closing quote and brace 2, which leaves 75 for the padding. The
            // bound at zero keeps a smaller size from giving a negative length.
            body += QByteArray(std::max<qsizetype>(0, size - body.size() - 2), 'x');
            body += R"("})";
            co_return HttpResponse{200, "application/json", body};
        });
        QVERIFY(phone.listen(0));
        QUrl url(u"http://127.0.0.1/api/v1/unpair"_s);
        url.setPort(phone.port());
        bool failed = false;
        try {
            const Json answer = await(phonehttp::postJson(Json::object(), url));
            QVERIFY(answer.value("success", false));
        } catch (const SocketError &) {
            // An answer past the bound reaches the caller as a SocketError, like a broken
            // connection, and not as a shortened body. Any other exception is not caught and fails
            // the test.
            failed = true;
        }
        QCOMPARE(failed, !taken);
    }

    // The paired phone's id is public (this computer announces it). A request naming it from
    // another address is refused while the phone still answers where it was, and nothing stored
    // changes; once the phone is gone from there, the same request follows it to its new address.
    void requestsNamingThePairedPhoneFromElsewhere()
    {
        // The server is held by a pointer so that the test can shut it down halfway through, which
        // stands for the phone leaving its address. It gives the same answer to any request,
        // naming the id p1.
        auto phone = std::make_unique<HttpServer>([](HttpRequest &) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse{
                200, "application/json",
                R"({"success":true,"id":"p1","name":"Pixel","role":"phone","platform":"android"})"};
        });
        QVERIFY(phone->listen(0));
        writeAll(
            file(u"connected_phone.json"_s),
            QByteArray(R"({"deviceId":"p1","name":"Pixel","platform":"android","ipAddress":"127.0.0.1",)") +
                R"("port":)" + QByteArray::number(phone->port()) +
                R"(,"connectedAt":"2024-01-02T03:04:05.000Z"})");
        PairingController &controller = start();
        QCOMPARE(controller.phone().device()->ipAddress(), u"127.0.0.1"_s);
        const auto from = [this](const QByteArray &path, const QByteArray &body) {
            RawHttpClient client;
            if (!await(client.connect(static_cast<quint16>(_controller->advertisedPort()),
                                      QHostAddress(u"127.0.0.5"_s)))) {
                return RawResponse{};
            }
            client.send(request("POST", path, body));
            return await(client.read()).value_or(RawResponse{});
        };
        const QByteArray offer =
            R"({"fileName":"a.pdf","sizeBytes":3,"fromName":"Pixel","fromDeviceId":"p1"})";
        const QByteArray pair = pairBody("p1", "token", u"anything"_s);
        const QByteArray nearby = R"({"fromDeviceId":"p1","fromName":"Evil","fromPlatform":"android"})";

        // The pairing endpoints answer 409 and the transfer and unpair endpoints 403, although the
        // id is the right one in each request. The token is not the reason for the refusal: the
        // same id with a wrong token is accepted in the pairing() rows.
        RawResponse answer = from("/api/v1/pair", pair);
        QCOMPARE(answer.status, 409);
        QCOMPARE(errorOf(answer), u"already_paired"_s);
        answer = from("/api/v1/pair/request", nearby);
        QCOMPARE(answer.status, 409);
        QCOMPARE(errorOf(answer), u"already_paired"_s);
        answer = from("/api/v1/transfer/offer", offer);
        QCOMPARE(answer.status, 403);
        QCOMPARE(errorOf(answer), u"wrong_device"_s);
        answer = from("/api/v1/unpair", R"({"deviceId":"p1"})");
        QCOMPARE(answer.status, 403);
        QCOMPARE(errorOf(answer), u"wrong_device"_s);
        QCOMPARE(controller.phone().device()->ipAddress(), u"127.0.0.1"_s);
        // The refused requests carried the names "Pixel 8" and "Evil"; neither may have replaced
        // the stored one.
        QCOMPARE(controller.phone().device()->name(), u"Pixel"_s);
        QVERIFY(!controller.transfers().current());

        // While the phone uploads, a data request for the same transfer from elsewhere does not take
        // over from it.
        controller.setAutoAcceptTransfers(true);
        const RawResponse offered =
            post("/api/v1/transfer/offer",
                 R"({"fileName":"b.bin","sizeBytes":1000,"fromName":"Pixel","fromDeviceId":"p1"})");
        QCOMPARE(offered.status, 200);
        const QByteArray data =
            "/api/v1/transfer/" + QByteArray::fromStdString(offered.json()["transferId"]) + "/data";
        const QByteArray dataHead = "POST " + data +
                                    " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                                    "X-Kestrelink-Offset: 0\r\nContent-Length: 1000\r\n\r\n";
        RawHttpClient uploading;
        QVERIFY(await(uploading.connect(static_cast<quint16>(controller.advertisedPort()))));
        // Ten of the 1000 announced bytes are sent, so the server keeps waiting for the rest and
        // the upload stays open while the other request arrives.
        uploading.send(dataHead + QByteArray(10, 'a'));
        // Running: it has opened the file it writes.
        QTRY_VERIFY_WITH_TIMEOUT(controller.transfers().current() &&
                                     !controller.transfers().current()->partialPath().isEmpty(),
                                 5000);
        answer = from(data, QByteArray(1000, 'b'));
        QCOMPARE(answer.status, 409);
        QCOMPARE(errorOf(answer), u"upload_in_progress"_s);
        // With the first ten these make up the announced 1000 bytes. The upload must go on from
        // where it was, undisturbed by the refused request.
        uploading.send(QByteArray(990, 'a'));
        const std::optional<RawResponse> uploaded = await(uploading.read());
        QVERIFY(uploaded);
        QCOMPARE(uploaded->status, 200);
        QFile saved(QString::fromStdString(uploaded->json()["savedPath"]));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The other request sent the letter b throughout, so a single byte of it in the file would
        // show up here.
        QCOMPARE(saved.readAll(), QByteArray(1000, 'a'));

        // The phone really moved: nothing answers at the old address any more.
        phone.reset();
        // This is the offer that was refused with 403 above, byte for byte and from the same
        // address. What has changed is that the phone no longer answers at its stored address.
        answer = from("/api/v1/transfer/offer", offer);
        QCOMPARE(answer.status, 200);
        // The new address may be stored after the offer has been answered, so it is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(controller.phone().device()->ipAddress(), u"127.0.0.5"_s, 3000);
    }

    // Files dropped on the window join the queue for the phone; other URLs are left out.
    void droppedFilesJoinTheSendQueue()
    {
        PairingController &controller = start();
        const QString a = file(u"a.pdf"_s);
        writeAll(a, "aaa");
        // One of the two URLs is a local file and the other a web address. The queue must end up
        // with the first alone, held as a plain path and not as a URL.
        controller.sending().addDroppedFiles({QUrl::fromLocalFile(a), QUrl(u"https://example.org/x"_s)});
        QCOMPARE(controller.sending().files().size(), 1);
        QCOMPARE(controller.sending().files().first().path(), a);
    }
};

// The test runs with a QCoreApplication and so needs no display, but it still has the event loop
// that the sockets and awaited calls depend on.
QTEST_GUILESS_MAIN(TestPairingController)
#include "tst_pairing_controller.moc"
