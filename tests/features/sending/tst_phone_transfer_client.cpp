// The client of the phone's transfer API against a scripted phone on loopback. Loopback is not a
// LAN address, so the client under test is told to accept it; the address rule itself is checked
// with the client as the application makes it.
#include "core/networking/socket_error.h"
#include "features/sending/fake_phone.h"
#include "features/sending/services/phone_transfer_client.h"
#include "features/sending/services/phone_transfer_error.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// loopbackClient() repeats this literal in its address check, so the two must change together;
// otherwise the loopback tests would stop at "Invalid phone address".
const QString kLoopback = u"127.0.0.1"_s;

PhoneTransferClient loopbackClient(PhoneTransferClient::Timeouts timeouts = PhoneTransferClient::Timeouts())
{
    return PhoneTransferClient([](const QString &ip) { return ip == u"127.0.0.1"_s; }, timeouts);
}

// A client whose uploads go in slices of 1 ms: a file of kSlicedFileBytes takes many of them
// (loopback moves no more than its socket buffers hold in one).
PhoneTransferClient shortSlicedClient()
{
    // Only the slice time is shortened; the other timeouts keep their defaults, so these uploads
    // differ from the rest in nothing but how often the client pauses between slices.
    PhoneTransferClient::Timeouts timeouts;
    timeouts.uploadSlice = std::chrono::milliseconds(1);
    return loopbackClient(timeouts);
}
// 33,554,432 bytes. The tests that stop an upload or change its file need bytes left to send after
// the first slices; a file that went in one or two would be finished before they could act.
constexpr qsizetype kSlicedFileBytes = 32 * 1024 * 1024;

// The text of what a task threw, "" when it did not throw.
template <typename T> QString failureOf(QCoro::Task<T> &&task)
{
    // The task is run to its end here and its result is dropped. Only exceptions derived from
    // std::exception become text; anything else would leave the function. Because success gives
    // "", a test can compare the return value with an empty expected error to say that nothing was
    // thrown.
    try {
        await(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Makes bytes whose value depends on their position, so a slice sent twice, skipped or taken from
// a wrong offset shows up in a comparison. i * 7 alone would repeat after 256 bytes; i / 251
// shifts it: byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1. The whole pattern comes round
// after 251 * 256 = 64,256 bytes.
QByteArray sample(qsizetype size)
{
    // Leaving the memory unset is fine only because the loop below writes each of the size bytes.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, to fill the rows that QFETCH reads. Tests share nothing but the temporary directory,
// which is removed with this object. Each one starts its own phone or bare server on a free port
// and drives the client through await() or failureOf().
class TestPhoneTransferClient : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // The file name is fixed, so there is one sample at a time and a second call replaces the
    // first. A test must write its own bytes before it uploads and must not count on those of an
    // earlier test.
    QString writeSample(const QByteArray &bytes)
    {
        const QString path = _dir.filePath(u"sample.bin"_s);
        writeAll(path, bytes);
        return path;
    }

private Q_SLOTS:
    // An empty error column means the offer must succeed. Otherwise it holds a fragment the
    // failure text must contain, and the id, accepted and bytes columns are only filler that is
    // not compared.
    void offerAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("transferId");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("receivedBytes");
        QTest::addColumn<QString>("error");
        const auto ok = [](const char *body) {
            return FakePhone::answer(200, body);
        };
        // The answer has no receivedBytes, which counts as 0 and not as an error.
        QTest::newRow("trimmed id, pending")
            << ok(R"({"success":true,"transferId":"  t-1  ","accepted":false})") << u"t-1"_s << false
            << qint64(0) << QString();
        // A fraction is cut off, not rounded: 1234.9 gives 1234.
        QTest::newRow("accepted with bytes held")
            << ok(R"({"success":true,"transferId":"t-2","accepted":true,"receivedBytes":1234.9})") << u"t-2"_s
            << true << qint64(1234) << QString();
        // A wrong type for accepted reads as false and the offer still stands, unlike a wrong type
        // for transferId or receivedBytes further down, which fails the offer.
        QTest::newRow("accepted not a boolean")
            << ok(R"({"success":true,"transferId":"t-3","accepted":"yes"})") << u"t-3"_s << false << qint64(0)
            << QString();
        QTest::newRow("the phone's refusal")
            << FakePhone::answer(409, R"({"success":false,"error":"transfer_in_progress"})") << QString()
            << false << qint64(0) << u"transfer_in_progress"_s;
        QTest::newRow("failure without a reason")
            << ok(R"({"success":false})") << QString() << false << qint64(0) << u"offer_failed"_s;
        // The reason is trimmed before it is judged, so a single space counts as no reason and the
        // general one takes its place.
        QTest::newRow("a blank reason")
            << ok(R"({"success":false,"error":" "})") << QString() << false << qint64(0) << u"offer_failed"_s;
        // success alone is not enough: an id that is empty after trimming would leave nothing to
        // address the later requests with.
        QTest::newRow("success without an id") << ok(R"({"success":true,"transferId":"  "})") << QString()
                                               << false << qint64(0) << u"offer_failed"_s;
        // Only the JSON boolean true counts as success; the text "true" does not, even with a good
        // id beside it.
        QTest::newRow("success as text") << ok(R"({"success":"true","transferId":"t"})") << QString() << false
                                         << qint64(0) << u"offer_failed"_s;
        // Readable JSON of the wrong shape has an error of its own, apart from the "not JSON" of
        // the next rows.
        QTest::newRow("JSON but not an object")
            << ok("[]") << QString() << false << qint64(0) << u"invalid_json"_s;
        QTest::newRow("no body at all") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
                                        << QString() << false << qint64(0) << u"not JSON"_s;
        // 1e999 is beyond the largest double (about 1.8e308). The whole answer is refused, so no
        // infinite value reaches the conversion to a byte count.
        QTest::newRow("a number past a double")
            << ok(R"({"success":true,"transferId":"t","receivedBytes":1e999})") << QString() << false
            << qint64(0) << u"not JSON"_s;
        QTest::newRow("id of the wrong type") << ok(R"({"success":true,"transferId":5})") << QString()
                                              << false << qint64(0) << u"is not a text"_s;
        QTest::newRow("bytes of the wrong type")
            << ok(R"({"success":true,"transferId":"t","receivedBytes":"10"})") << QString() << false
            << qint64(0) << u"receivedBytes"_s;
        // The blank line that ends the header never comes, so this is a cut connection and not a
        // bad body.
        QTest::newRow("answer closed in its header")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-") << QString() << false << qint64(0)
            << u"Incomplete HTTP response from phone"_s;
    }
    void offerAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, transferId);
        QFETCH(bool, accepted);
        QFETCH(qint64, receivedBytes);
        QFETCH(QString, error);
        FakePhone phone;
        phone.script = [answer](const FakePhone::Request &) {
            return answer;
        };
        const PhoneTransferClient client = loopbackClient();
        try {
            const PhoneTransferOffer offer =
                await(client.offer(u"scan.pdf"_s, u"desk-1"_s, u"Studio"_s, kLoopback, phone.port(), 5000));
            // Needed before the comparison: in a row that expects a failure, an offer with an
            // empty id, false and 0 would equal the filler columns and pass.
            QVERIFY2(error.isEmpty(), "the offer should have failed");
            QCOMPARE(offer, PhoneTransferOffer(transferId, accepted, receivedBytes));
        } catch (const std::exception &failure) {
            // The empty case must be ruled out first, because contains() is true for an empty
            // fragment and an unexpected failure would pass the next check.
            QVERIFY2(!error.isEmpty(), failure.what());
            QVERIFY2(QString::fromUtf8(failure.what()).contains(error), failure.what());
        }
    }

    void offerRequestIsWrittenByTheRules()
    {
        FakePhone phone;
        phone.script = [](const FakePhone::Request &) {
            return FakePhone::answer(200, R"({"success":true,"transferId":"t"})");
        };
        const PhoneTransferClient client = loopbackClient();
        await(client.offer(u"ünï.pdf"_s, u"desk-1"_s, u"Studio"_s, u" 127.0.0.1 "_s, phone.port(), 5000));
        QCOMPARE(phone.requests.size(), 1);
        const QByteArray body =
            R"({"fileName":"ünï.pdf","sizeBytes":5000,"fromName":"Studio","fromDeviceId":"desk-1"})";
        // The header is compared as a whole, so the order, the spelling and any added line matter.
        // Content-Length counts bytes, not characters: "ünï" is three characters but five bytes in
        // UTF-8.
        QCOMPARE(
            phone.requests[0].headerText,
            "POST /api/v1/transfer/offer HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(phone.port()) +
                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        QCOMPARE(phone.requests[0].body, body);
    }

    void statusWords_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("status");
        // A missing status is not a failure; it is reported as the word "unknown".
        QTest::newRow("no status") << FakePhone::answer(200, R"({"success":true})") << u"unknown"_s;
        QTest::newRow("trimmed") << FakePhone::answer(200, R"({"success":true,"status":" accepted "})")
                                 << u"accepted"_s;
        // An interim answer before the real one is skipped.
        QTest::newRow("after an interim 100") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") +
                                                     FakePhone::answer(200, R"({"status":"complete"})")
                                              << u"complete"_s;
        // The second interim answer has a header line of its own, so skipping must go on to the
        // blank line each time and must be repeated until a final answer comes.
        QTest::newRow("two interim answers")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: y\r\n\r\n") +
                   FakePhone::answer(200, R"({"status":"paused"})")
            << u"paused"_s;
    }
    void statusWords()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, status);
        FakePhone phone;
        phone.script = [answer](const FakePhone::Request &) {
            return answer;
        };
        // The temporary client lives until the end of this full expression, which is after await()
        // has finished the task. Keeping the task in a variable and awaiting it in a later
        // statement would leave the coroutine running on a destroyed client. The same holds for
        // the other calls on loopbackClient().
        QCOMPARE(await(loopbackClient().status(kLoopback, phone.port(), u"id 1/2"_s)), status);
        QCOMPARE(phone.requests.size(), 1);
        // The id is one path segment however the phone spelled it; there is no body.
        QCOMPARE(phone.requests[0].headerText.first(phone.requests[0].headerText.indexOf("\r\n")),
                 QByteArray("GET /api/v1/transfer/id%201%2F2 HTTP/1.1"));
        // The length line is expected even on a GET, with the value 0.
        QCOMPARE(phone.requests[0].header("content-length"), QByteArray("0"));
    }

    void uploadSendsTheRestFromTheOffset()
    {
        const QByteArray bytes = sample(200'000);
        const QString path = writeSample(bytes);
        FakePhone phone;
        phone.script = [](const FakePhone::Request &) {
            return FakePhone::answer(200, R"({"success":true})");
        };
        QList<qint64> progress;
        // The last two arguments are questions the client asks while it sends: the first whether
        // to pause, the second whether to cancel. Here both say no throughout, so the upload runs
        // to its end.
        await(loopbackClient().upload(
            path, kLoopback, phone.port(), u"t-9"_s, bytes.size(), 1000,
            [&progress](qint64 sent) { progress.append(sent); }, [] { return false; }, [] { return false; }));
        QCOMPARE(phone.requests.size(), 1);
        const FakePhone::Request &request = phone.requests[0];
        QCOMPARE(request.headerText, "POST /api/v1/transfer/t-9/data HTTP/1.1\r\nHost: 127.0.0.1:" +
                                         QByteArray::number(phone.port()) +
                                         "\r\nContent-Type: application/octet-stream\r\nX-Kestrelink-Offset: "
                                         "1000\r\nContent-Length: 199000\r\nConnection: close\r\n\r\n");
        QCOMPARE(request.body, bytes.mid(1000));
        // Progress is a position in the file, not a count of bytes sent by this call. The first
        // report is the offset, before any byte goes, and the last is the full size: 1000 up to
        // 200,000, although 199,000 bytes travel.
        QCOMPARE(progress.first(), 1000);
        QCOMPARE(progress.last(), 200'000);
        // Told as the bytes go.
        for (qsizetype i = 1; i < progress.size(); ++i) {
            // Strictly greater: the same position must not be told twice.
            QVERIFY(progress[i] > progress[i - 1]);
        }
    }

    // With offset 5000 or 7000 of 5000 bytes there is nothing to send. The upload ends without an
    // error and tells progress once, as the size; the 7000 is not passed on.
    void uploadWithNothingLeftSendsNothing_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("offset at the size") << qint64(5000);
        QTest::newRow("offset past the size") << qint64(7000);
    }
    void uploadWithNothingLeftSendsNothing()
    {
        QFETCH(qint64, offset);
        const QString path = writeSample(sample(5000));
        FakePhone phone;
        QList<qint64> progress;
        await(loopbackClient().upload(
            path, kLoopback, phone.port(), u"t"_s, 5000, offset,
            [&progress](qint64 sent) { progress.append(sent); }, [] { return false; }, [] { return false; }));
        QCOMPARE(progress, QList<qint64>{5000});
        // The phone lists a connection as a request even when nothing was written on it, so one
        // entry with an empty header means connected but silent. The wait is there because the
        // phone may notice the connection only after the upload has returned.
        QTRY_COMPARE(phone.requests.size(), 1);
        QVERIFY(phone.requests[0].headerText.isEmpty());
    }

    void uploadAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("confirmed") << FakePhone::answer(200, R"({"success":true,"savedPath":"/x"})")
                                   << QString();
        // Both the status and the body have to agree: success true under a failing status does not
        // confirm the upload.
        QTest::newRow("success true under status 500")
            << FakePhone::answer(500, R"({"success":true})") << u"upload_failed"_s;
        QTest::newRow("the phone's reason")
            << FakePhone::answer(409, R"({"success":false,"error":"missing_partial"})")
            << u"missing_partial"_s;
        QTest::newRow("an empty reason")
            << FakePhone::answer(409, R"({"success":false,"error":""})") << u"upload_failed"_s;
        // An answer that cannot be read as JSON gives the general "upload_failed" here, where an
        // offer would say "not JSON".
        QTest::newRow("no body") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << u"upload_failed"_s;
        QTest::newRow("not JSON") << FakePhone::answer(200, "ok") << u"upload_failed"_s;
    }
    void uploadAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        const QString path = writeSample(sample(3000));
        FakePhone phone;
        phone.script = [answer](const FakePhone::Request &) {
            return answer;
        };
        // The whole text is compared, not a fragment as in offerAnswers(); in the "confirmed" row
        // both sides are empty.
        QCOMPARE(failureOf(loopbackClient().upload(
                     path, kLoopback, phone.port(), u"t"_s, 3000, 0, [](qint64) {}, [] { return false; },
                     [] { return false; })),
                 error);
    }

    void uploadStopsBeforeTheNextChunk_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::newRow("paused") << true;
        QTest::newRow("cancelled") << false;
    }
    void uploadStopsBeforeTheNextChunk()
    {
        QFETCH(bool, pause);
        const QByteArray bytes = sample(kSlicedFileBytes);
        const QString path = writeSample(bytes);
        FakePhone phone;
        qint64 sent = 0;
        int looks = 0;
        // Stops at the third look (the first is before any byte went).
        const auto stopped = [&looks] {
            return ++looks >= 3;
        };
        // The && lets only the question under test advance the counter, so looks counts how often
        // that one was asked. Looks 1 and 2 say no and a slice follows each; look 3 says yes. That
        // is where the limit of two slices below comes from.
        const QString error = failureOf(shortSlicedClient().upload(
            path, kLoopback, phone.port(), u"t"_s, bytes.size(), 0, [&sent](qint64 at) { sent = at; },
            [&] { return pause && stopped(); }, [&] { return !pause && stopped(); }));
        QCOMPARE(error, pause ? u"paused"_s : u"cancelled"_s);
        // Stopped before the next slice: the phone holds what was told as sent, and no more.
        QVERIFY(sent > 0);
        QVERIFY(sent <= 2 * PhoneTransferClient::kMaxSliceBytes); // two slices went
        QTRY_COMPARE(phone.requests.size(), 1);
        // The phone may still be reading when the client has already failed, hence the wait.
        // Equality means that bytes told as sent do reach the phone and are not thrown away by the
        // stop.
        QTRY_COMPARE(phone.requests[0].body.size(), sent);
        // The request announced the full file size as its length, so a body cut here can be told
        // from a finished one.
        QVERIFY(!phone.requests[0].complete);
        QCOMPARE(phone.requests[0].body, bytes.first(sent));
    }

    void uploadOfAShortFileFails()
    {
        const QString path = writeSample(sample(1000));
        FakePhone phone;
        // The size is what the caller claims (5000), while the file holds 1000 bytes. The upload
        // must fail, since the phone has been promised more than can be read.
        QCOMPARE(failureOf(loopbackClient().upload(
                     path, kLoopback, phone.port(), u"t"_s, 5000, 0, [](qint64) {}, [] { return false; },
                     [] { return false; })),
                 u"short_read"_s);
    }

    // The file changes under the send, after the first slice has gone. Grown: the send stops before
    // the next slice, as the queue stops one for a file changed since it was queued ("missing_file":
    // "Could not read … Choose the file again and send."). Shrunk: it fails at the file's new end.
    void uploadOfAFileChangedDuringTheSend_data()
    {
        // A positive change is the number of bytes to add. The negative one is only a marker: the
        // file is then cut at the position reached, not shortened by one byte.
        QTest::addColumn<qint64>("change");
        QTest::addColumn<QString>("error");
        // Grown (as a log is, or a file rewritten longer): stopped, as a file changed since it was
        // queued is.
        QTest::newRow("grows") << qint64(3'000'000) << u"missing_file: the file changed while it was sent"_s;
        QTest::newRow("shrinks") << qint64(-1) << u"short_read"_s;
    }
    void uploadOfAFileChangedDuringTheSend()
    {
        QFETCH(qint64, change);
        QFETCH(QString, error);
        const QByteArray bytes = sample(kSlicedFileBytes);
        const QString path = writeSample(bytes);
        FakePhone phone;
        phone.script = [](const FakePhone::Request &) {
            return FakePhone::answer(200, R"({"success":true})");
        };
        bool changed = false;
        const auto onProgress = [&](qint64 sent) {
            // The report of 0 comes before the first slice and must not count, or the file would
            // change before anything was sent. The flag limits the change to one time.
            if (changed || sent == 0) {
                return;
            }
            changed = true;
            QFile file(path);
            // ReadWrite keeps the contents; WriteOnly alone would empty the file on opening and
            // turn both rows into the shrinking case.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Cutting at sent makes the very next read meet the end of the file. Growing gives
            // 33,554,432 + 3,000,000 bytes: the announced bytes could still all be read, so a
            // client that only counted them would not notice the change.
            QVERIFY(file.resize(change < 0 ? sent : bytes.size() + change));
        };
        QCOMPARE(failureOf(shortSlicedClient().upload(
                     path, kLoopback, phone.port(), u"t"_s, bytes.size(), 0, onProgress, [] { return false; },
                     [] { return false; })),
                 error);
        // Confirms that the change took place, so the error above belongs to it.
        QVERIFY(changed);
        QTRY_COMPARE(phone.requests.size(), 1);
        // The phone never has a whole body made of two versions of the file.
        QVERIFY(!phone.requests[0].complete);
    }

    // The phone drops the connection mid-send without an answer: a connection failure, whether the
    // drop is seen by the send or by Qt's reading first.
    void uploadToAPhoneThatDropsTheConnection_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("closed") << false;
        QTest::newRow("reset") << true;
    }
    void uploadToAPhoneThatDropsTheConnection()
    {
        QFETCH(bool, reset);
        const QByteArray bytes = sample(16'000'000);
        const QString path = writeSample(bytes);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        qint64 taken = 0;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&taken, socket, reset] {
                taken += socket->readAll().size();
                // Dropping after 1,000,000 of 16,000,000 bytes puts the break in the middle of the
                // send. The state check keeps a later readyRead from closing a socket that is
                // already closing.
                if (taken > 1'000'000 && socket->state() == QAbstractSocket::ConnectedState) {
                    if (reset) {
                        // abort() ends the connection at once and discards what is pending;
                        // close() shuts it down in the ordinary way. The client must report the
                        // same failure for both.
                        socket->abort();
                    } else {
                        socket->close();
                    }
                }
            });
        });
        const QString error = failureOf(loopbackClient().upload(
            path, kLoopback, server.serverPort(), u"t"_s, bytes.size(), 0, [](qint64) {},
            [] { return false; }, [] { return false; }));
        QVERIFY2(error.contains(u"connection closed by the phone"_s), qPrintable(error));
    }

    void uploadStoppedByThePhoneCarriesItsReason()
    {
        const QByteArray bytes = sample(8'000'000);
        const QString path = writeSample(bytes);
        // The phone pauses on its side: it answers at once and stops reading.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // readyRead fires again as more of the body arrives; the property on the socket
                // makes sure the answer is written once. The data is read before this check so
                // that it does not pile up.
                if (socket->property("answered").toBool()) {
                    return;
                }
                socket->setProperty("answered", true);
                socket->write(FakePhone::answer(499, R"({"success":false,"error":"paused"})"));
                socket->flush();
                socket->close();
            });
        });
        const QString error = failureOf(loopbackClient().upload(
            path, kLoopback, server.serverPort(), u"t"_s, bytes.size(), 0, [](qint64) {},
            [] { return false; }, [] { return false; }));
        // Timing decides which of the two the client sees. Closing while body bytes are still
        // arriving can reset the connection, and a reset may discard the answer before it is read;
        // then only the connection failure is left to report.
        QVERIFY2(error == u"paused"_s || error.contains(u"connection"_s), qPrintable(error));
    }

    void addressRule_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::newRow("loopback") << u"127.0.0.1"_s;
        QTest::newRow("link-local") << u"169.254.1.2"_s;
        QTest::newRow("any") << u"0.0.0.0"_s;
        // A host name is refused as it stands and is not looked up.
        QTest::newRow("not an address") << u"phone.local"_s;
    }
    void addressRule()
    {
        QFETCH(QString, ip);
        FakePhone phone;
        // The client as the application makes it.
        const PhoneTransferClient client;
        QCOMPARE(failureOf(client.status(ip, phone.port(), u"t"_s)), u"Invalid phone address"_s);
        QCOMPARE(failureOf(client.offer(u"a"_s, u"d"_s, u"n"_s, ip, phone.port(), 1)),
                 u"Invalid phone address"_s);
        const QString path = writeSample(sample(10));
        QCOMPARE(failureOf(client.upload(
                     path, ip, phone.port(), u"t"_s, 10, 0, [](qint64) {}, [] { return false; },
                     [] { return false; })),
                 u"Invalid phone address"_s);
        // Lets the event loop run, so that a connection made by mistake would reach the phone and
        // be counted. Without the wait, 0 could just mean not yet noticed.
        QTest::qWait(50);
        QCOMPARE(phone.connections, 0);
        // The counterpart to the rows: the rule does let an ordinary private address through.
        QVERIFY(client.isUsableAddress(u"192.168.1.20"_s));
    }

    void connectionFailuresCarryTheirFragment()
    {
        // Listening on port 0 makes the system pick a free port; leaving the inner scope closes
        // the server, so the number is known and nobody listens on it.
        quint16 closedPort = 0;
        {
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            closedPort = server.serverPort();
        }
        QVERIFY(failureOf(loopbackClient().status(kLoopback, closedPort, u"t"_s))
                    .contains(u"connection refused"_s));

        // A phone that takes the request and never answers.
        QTcpServer silent;
        // Nothing handles the new connection, but a listening socket is enough for the connect and
        // the request to go through, so what runs out is the wait for the answer.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        PhoneTransferClient::Timeouts quick;
        // Shortens only the wait for an answer, which keeps the test quick; the other limits stay
        // at their defaults.
        quick.answerIdle = 300ms;
        QVERIFY(failureOf(loopbackClient(quick).status(kLoopback, silent.serverPort(), u"t"_s))
                    .contains(u"timed out"_s));

        // A phone that closes without a word.
        FakePhone mute;
        mute.script = [](const FakePhone::Request &) {
            return QByteArray();
        };
        // An answer of no bytes at all gets the same text as one that ends inside its header.
        QCOMPARE(failureOf(loopbackClient().status(kLoopback, mute.port(), u"t"_s)),
                 u"Incomplete HTTP response from phone"_s);
    }

    void commandsNeverFail()
    {
        quint16 closedPort = 0;
        {
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            closedPort = server.serverPort();
        }
        const PhoneTransferClient client = loopbackClient();
        // await() would rethrow a failure and fail the test, so returning is the check. Three
        // kinds of trouble are covered: a refused connection here, then an address the client does
        // not accept, then an answer that is not HTTP.
        await(client.pause(kLoopback, closedPort, u"t"_s));
        await(client.resume(u"169.254.1.1"_s, closedPort, u"t"_s));
        FakePhone phone;
        phone.script = [](const FakePhone::Request &) {
            return QByteArray("garbage");
        };
        await(client.cancel(kLoopback, phone.port(), u"t"_s));
        // Ignoring failures must not mean skipping the work: the cancel did reach the phone, and
        // just once despite the unreadable answer.
        QCOMPARE(phone.paths(), QList<QByteArray>{"/api/v1/transfer/t/cancel"});
    }

    // A host at the phone's address that answers without end: the answer is cut off at the limit.
    void endlessAnswerIsRefusedAtTheLimit()
    {
        FakePhone phone;
        phone.endless = true;
        const QString error = failureOf(loopbackClient().discover(kLoopback, phone.port()));
        // The text names the limit itself, so it is built from the client's constant and follows
        // it when it changes.
        QVERIFY2(error.contains(u"longer than %1 bytes"_s.arg(PhoneTransferClient::kMaxAnswerBytes)),
                 qPrintable(error));
        // The same for the answer to an upload.
        const QString path = writeSample(sample(100));
        const QString uploadError = failureOf(loopbackClient().upload(
            path, kLoopback, phone.port(), u"t"_s, 100, 0, [](qint64) {}, [] { return false; },
            [] { return false; }));
        QVERIFY2(uploadError.contains(u"longer than"_s), qPrintable(uploadError));
    }

    // rest is what follows the first message in the bytes. It is what makes skipping an interim
    // answer possible: the 100 is parsed off and the real answer is left over to be parsed next.
    void parsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << 200
                               << u"{}"_s << QByteArray();
        QTest::newRow("the rest after the body")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n") << 100 << QString()
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n");
        // A body that ends early is taken as far as it goes and is not an error at this level. The
        // odd spelling shows that header names are matched without regard to case.
        QTest::newRow("body shorter than declared")
            << QByteArray("HTTP/1.1 200 OK\r\ncontent-LENGTH: 10\r\n\r\nab") << 200 << u"ab"_s
            << QByteArray();
        // With lengths 1 and then 3, the body is the first three of "abcd" and "d" is left over.
        // Blanks around the number are ignored.
        QTest::newRow("last length wins")
            << QByteArray("HTTP/1.1 201 OK\r\nContent-Length: 1\r\nContent-Length:  3 \r\n\r\nabcd") << 201
            << u"abc"_s << QByteArray("d");
        // A length that is not a number counts as 0, so the body is empty and "ab" stays in rest.
        QTest::newRow("unreadable length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nab")
                                           << 200 << QString() << QByteArray("ab");
        // A status that cannot be read is given as 0 and does not throw; it is left to the caller
        // to judge.
        QTest::newRow("status line of one part")
            << QByteArray("HTTP/1.1\r\n\r\n") << 0 << QString() << QByteArray();
        QTest::newRow("status not a number")
            << QByteArray("HTTP/1.1 OK\r\n\r\n") << 0 << QString() << QByteArray();
        // The four declared bytes are c3 a9 (é), 74 (t) and c3, which opens a two-byte character
        // that never ends. The status and body columns are not looked at for this row.
        QTest::newRow("UTF-8 body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\xc3\xa9t\xc3")
                                    << 200 << QString() << QByteArray();
    }
    void parsing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QByteArray, rest);
        // The row is recognised by its name, so renaming it in parsing_data() would send it to the
        // ordinary comparisons below, where the exception would fail the test.
        if (QByteArray(QTest::currentDataTag()) == "UTF-8 body") {
            // A cut character is malformed UTF-8.
            QVERIFY_THROWS_EXCEPTION(PhoneTransferError, _parseHttp(bytes));
            return;
        }
        const PhoneTransferClient::ParsedHttp parsed = _parseHttp(bytes);
        QCOMPARE(parsed.statusCode, status);
        QCOMPARE(parsed.message.statusCode, status);
        QCOMPARE(parsed.message.body, body);
        QCOMPARE(parsed.rest, rest);
    }

    void parsingFailures()
    {
        // The index is that of the first byte of the blank-line sequence: "HTTP/1.1 200 OK" has 15
        // characters. A single line end, as in the next check, is not the end of a header and
        // gives -1.
        QCOMPARE(_indexOfHeaderEnd("HTTP/1.1 200 OK\r\n\r\n"), 15);
        QCOMPARE(_indexOfHeaderEnd("HTTP/1.1 200 OK\r\n"), -1);
        // The two types keep the causes apart: a header without an end is a connection problem,
        // while a header with bytes outside ASCII is a bad answer, even when those bytes are valid
        // UTF-8 as here.
        QVERIFY_THROWS_EXCEPTION(SocketError, _parseHttp("HTTP/1.1 200 OK\r\n"));
        QVERIFY_THROWS_EXCEPTION(PhoneTransferError, _parseHttp("HTTP/1.1 200 \xc3\xa9\r\n\r\n"));
    }
};

// Starts a QCoreApplication, which the sockets need for their event loop, without asking for a
// display. The include after it brings in the moc output, required because a Q_OBJECT class is
// defined in a .cpp.
QTEST_GUILESS_MAIN(TestPhoneTransferClient)
#include "tst_phone_transfer_client.moc"
