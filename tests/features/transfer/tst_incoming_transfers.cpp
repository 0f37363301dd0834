// Receiving a file from the paired phone through the real server on loopback: offers, uploads,
// pause and resume, cancel and decline, names in the save folder, and what completion records.
#include "core/platform/save_folder_service.h"
#include "features/pairing/pairing_controller.h"
#include "features/transfer/models/incoming_transfer_texts.h"
#include "features/transfer/services/received_file_writer.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Varied content
// also matters: a block written twice, skipped or put at the wrong offset changes the comparison,
// which a run of equal bytes could hide.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (auto &byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// The default sender "p1" is the device id that start() writes as the paired phone. Passing
// another id makes the offer come from a stranger.
QByteArray offerBody(const QString &name, qint64 size, const char *from = "p1")
{
    return QByteArray::fromStdString(Json{
        {"fileName", name.toStdString()},
        {"sizeBytes", size},
        {"fromName", "Pixel"},
        {"fromDeviceId", from}}.dump());
}

} // namespace

// Each test calls start() once, which writes settings into a fresh temporary folder and brings up
// a controller with its server. The helpers then act as the phone over HTTP, while the test checks
// the other side directly: the controller's current transfer, the files in inbox(), the names in
// _received and the entries of _store. Tests that need an unfinished upload drive a RawHttpClient
// themselves, because upload() waits for the answer. Hooks in _flush have to be set before
// start().
class TestIncomingTransfers : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // The order of these three matters. The store is built from the save folder service and the
    // controller from both, so they are created downwards and have to be destroyed upwards.
    std::unique_ptr<SaveFolderService> _saveFolder;
    std::unique_ptr<ReceivedFilesStore> _store;
    std::unique_ptr<PairingController> _controller;
    QStringList _received;            // names passed to onFileReceived
    ReceivedFileWriter::Flush _flush; // how received files are flushed; the real one unless a test says

    // The fixture does not create this folder. Tests that need something in it beforehand make it
    // themselves.
    QString inbox() const { return QDir(_dir->path()).filePath(u"inbox"_s); }

    // Writes the settings files first, because the controller is to find them when it starts, then
    // builds the services in dependency order. Call it once per test: a second call would replace
    // the save folder service while the earlier store and controller still exist.
    PairingController &start(bool autoAccept = false, bool paired = true)
    {
        const QString folder = _dir->path();
        // Port 0 lets the system choose a free port, so test runs do not collide; port() reads
        // back the real one. Leaving out requireConfirmation keeps the default, under which an
        // offer waits for the user.
        writeAll(QDir(folder).filePath(u"connection_settings.json"_s),
                 autoAccept ? R"({"preferredPort":0,"requireConfirmation":false})"
                            : R"({"preferredPort":0})");
        // The device id must equal the default sender in offerBody(). Without this file, offers
        // are refused as coming from the wrong device.
        if (paired) {
            writeAll(
                QDir(folder).filePath(u"connected_phone.json"_s),
                R"({"deviceId":"p1","name":"Pixel","platform":"android","ipAddress":"127.0.0.1","port":5656})");
        }
        const QString in = inbox();
        // The path is captured as a copy, since the service keeps the callable after start() has
        // returned.
        _saveFolder = std::make_unique<SaveFolderService>(
            [in]() -> QCoro::Task<std::optional<QString>> { co_return in; });
        _store = std::make_unique<ReceivedFilesStore>(*_saveFolder, [folder] { return folder; });
        PairingController::Environment environment;
        environment.supportDirectory = [folder] {
            return folder;
        };
        // An empty list keeps the network cards of the machine out of the test.
        environment.interfaces = [] {
            return QList<NetworkInterfaceInfo>{};
        };
        // The hooks are handed over here, so a test that changes _flush after start() has no
        // effect on the running controller.
        environment.receivedFileFlush = _flush;
        _controller = std::make_unique<PairingController>(*_store, *_saveFolder, environment);
        // Connected before the controller starts, so no completion can slip past _received.
        _controller->transfers().onFileReceived = [this](const QString &name) {
            _received.append(name);
        };
        await(_controller->start());
        return *_controller;
    }

    // Meaningful only after start(), which creates the controller and waits until it has started.
    quint16 port() const { return static_cast<quint16>(_controller->advertisedPort()); }

    // Opens a new connection for each request, as separate calls from a phone would. A failed
    // connection or a missing answer gives a default response, so the caller's own checks report
    // the problem.
    RawResponse exchange(const QByteArray &bytes)
    {
        RawHttpClient client;
        if (!await(client.connect(port()))) {
            return {};
        }
        client.send(bytes);
        return await(client.read()).value_or(RawResponse{});
    }

    RawResponse post(const QByteArray &path, const QByteArray &body)
    {
        return exchange(request("POST", path, body));
    }
    // Asks the server, so it returns the word the phone hears, not the controller's phase. The two
    // differ: awaitingAccept is reported as "pending" and receiving as "accepted".
    QString status(const QString &id)
    {
        return jtext(exchange(request("GET", "/api/v1/transfer/" + id.toUtf8())).json()["status"]);
    }
    // Returns the transfer id, or an empty string when the offer is refused. Tests that care about
    // the reason call post() and look at the error.
    QString offer(const QString &name, qint64 size)
    {
        const RawResponse response = post("/api/v1/transfer/offer", offerBody(name, size));
        return response.status == 200 ? jtext(response.json()["transferId"]) : QString();
    }
    // The body holds the bytes from offset onwards, not the whole file. The call returns when the
    // server has answered, so it cannot be used to look at an upload halfway.
    RawResponse upload(const QString &id, const QByteArray &body, qint64 offset = 0)
    {
        return exchange(request("POST", "/api/v1/transfer/" + id.toUtf8() + "/data", body,
                                "X-Kestrelink-Offset: " + QByteArray::number(offset) + "\r\n"));
    }
    static QString error(const RawResponse &response) { return jtext(response.json()["error"]); }

private Q_SLOTS:
    // QTest calls this before each data row as well as each plain test, so rows do not share
    // files, names or flush hooks.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _received.clear();
        _flush = {};
    }
    // Runs after a failed check too, possibly before start() was reached, hence the null test. The
    // controller is disposed and destroyed before the services it uses, and the folder goes last
    // because the others work in it.
    void cleanup()
    {
        if (_controller) {
            _controller->dispose();
        }
        _controller.reset();
        _store.reset();
        _saveFolder.reset();
        _dir.reset();
    }

    void offerRules_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer"); // error code, or the file name the transfer got
        QTest::newRow("plain") << true << offerBody(u"scan.pdf"_s, 10) << 200 << u"scan.pdf"_s;
        // The last path component is kept, so "../../etc/passwd" becomes "passwd" and the file
        // stays inside the save folder. The next two rows show that backslashes and colons
        // separate components as well.
        QTest::newRow("parent components")
            << true << offerBody(u"../../etc/passwd"_s, 10) << 200 << u"passwd"_s;
        QTest::newRow("drive letter and backslashes")
            << true << offerBody(u"C:\\Users\\ann\\scan.pdf"_s, 10) << 200 << u"scan.pdf"_s;
        QTest::newRow("colon") << true << offerBody(u"x:y.txt"_s, 10) << 200 << u"y.txt"_s;
        // A size sent as a string of digits is accepted, and so is an offer without fromName.
        QTest::newRow("size as text")
            << true << QByteArray(R"({"fileName":"a.bin","sizeBytes":"12","fromDeviceId":"p1"})") << 200
            << u"a.bin"_s;
        // Here the last component is "..", which cannot name a file. The offer is refused instead
        // of being given a made-up name.
        QTest::newRow("dot-dot") << true << offerBody(u"dir/.."_s, 10) << 400 << u"invalid_offer"_s;
        // A name of nothing but spaces counts as empty.
        QTest::newRow("empty name") << true << offerBody(u"  "_s, 10) << 400 << u"invalid_offer"_s;
        QTest::newRow("zero size") << true << offerBody(u"a.pdf"_s, 0) << 400 << u"invalid_offer"_s;
        QTest::newRow("another device")
            << true << offerBody(u"a.pdf"_s, 10, "p2") << 403 << u"wrong_device"_s;
        QTest::newRow("nothing paired") << false << offerBody(u"a.pdf"_s, 10) << 403 << u"wrong_device"_s;
        // A name of the wrong JSON type is answered with 500, while a string that is unusable as a
        // name gets 400. Neither may leave a transfer behind.
        QTest::newRow("name as number")
            << true << QByteArray(R"({"fileName":5,"sizeBytes":1,"fromDeviceId":"p1"})") << 500
            << u"internal_error"_s;
    }
    void offerRules()
    {
        QFETCH(bool, paired);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, answer);
        PairingController &controller = start(false, paired);
        const RawResponse response = post("/api/v1/transfer/offer", body);
        QCOMPARE(response.status, status);
        // After a refusal there must be no current transfer, or the window would ask about an
        // offer the phone was told had failed.
        if (status != 200) {
            QCOMPARE(error(response), answer);
            QVERIFY(!controller.transfers().current());
            return;
        }
        QCOMPARE(controller.transfers().current()->fileName(), answer);
        QCOMPARE(controller.transfers().current()->phase(), IncomingTransferPhase::awaitingAccept);
        // start() was called without auto-accept, so the answer carries an id but says that the
        // user has not agreed yet.
        QCOMPARE(response.json()["accepted"].get<bool>(), false);
        QCOMPARE(jtext(response.json()["transferId"]), controller.transfers().current()->transferId());
    }

    void repeatedAndCompetingOffers()
    {
        PairingController &controller = start();
        const QString id = offer(u"scan.pdf"_s, 100);
        // The same name and size from the same phone count as a repeat of the pending offer, not a
        // second file. A phone that missed the first answer gets the same id again.
        QCOMPARE(offer(u"scan.pdf"_s, 100), id);
        // One byte more makes it a different file. One offer is handled at a time, so it is turned
        // away and the first stays in place.
        const RawResponse other = post("/api/v1/transfer/offer", offerBody(u"scan.pdf"_s, 101));
        QCOMPARE(other.status, 409);
        QCOMPARE(error(other), u"transfer_in_progress"_s);
        // A pause while awaiting acceptance changes nothing.
        QCOMPARE(post("/api/v1/transfer/" + id.toUtf8() + "/pause", {}).status, 200);
        QCOMPARE(status(id), u"pending"_s);
        // Not accepted yet: no bytes taken.
        const RawResponse early = upload(id, "x");
        QCOMPARE(early.status, 409);
        QCOMPARE(error(early), u"transfer_not_accepted"_s);
        controller.acceptIncomingFile();
        QCOMPARE(status(id), u"accepted"_s);
        // Repeating the offer after the user has agreed returns accepted as true.
        QCOMPARE(post("/api/v1/transfer/offer", offerBody(u"scan.pdf"_s, 100)).json()["accepted"].get<bool>(),
                 true);
    }

    void receivesWholeFileAndRecordsIt()
    {
        PairingController &controller = start(true);
        // Over two write-back windows of the writer, and not a multiple of them.
        const QByteArray data = randomBytes(2 * ReceivedFileWriter::kWriteBehindBytes + 3 * 1024 * 1024 + 17);
        const QString id = offer(u"photo.jpg"_s, data.size());
        const RawResponse response = upload(id, data);
        QCOMPARE(response.status, 200);
        const QString saved = jtext(response.json()["savedPath"]);
        QCOMPARE(saved, QDir(inbox()).filePath(u"photo.jpg"_s));
        QCOMPARE(readAll(saved), data);
        QCOMPARE(status(id), u"complete"_s);
        QCOMPARE(controller.transfers().current()->savedPath(), saved);
        QCOMPARE(controller.transfers().current()->progress(), 1.0);
        QCOMPARE(_received, QStringList{u"photo.jpg"_s});
        // The completion callback has already run when the answer arrives, but the store adds its
        // entry a little later, so this is polled while _received is checked directly.
        QTRY_COMPARE_WITH_TIMEOUT(_store->files().size(), 1, 5000);
        QCOMPARE(_store->files().first().savedPath(), saved);
        QVERIFY(_store->files().first().isNew());
        QCOMPARE(_store->files().first().sourceDevice(), u"Pixel"_s);
        // The next offer replaces the finished one.
        const QString next = offer(u"other.pdf"_s, 5);
        QVERIFY(next != id);
        // The finished transfer is forgotten as soon as another takes its place, so its id is no
        // longer known.
        QCOMPARE(status(id), u"unknown"_s);
    }

    void chunkedUpload()
    {
        start(true);
        const QString id = offer(u"c.bin"_s, 11);
        // The chunks hold 5 and 6 bytes, together the 11 offered. There is no Content-Length to
        // compare, and without an offset header the upload starts at 0.
        const RawResponse response =
            exchange("POST /api/v1/transfer/" + id.toUtf8() +
                     "/data HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
        QCOMPARE(response.status, 200);
        QCOMPARE(readAll(jtext(response.json()["savedPath"])), QByteArray("hello world"));
    }

    // A phone that sends the header and the first chunk in one segment and then goes away: the
    // upload ends as cancelled at once, and the next offer is taken.
    void chunkedUploadCutAfterItsFirstChunk()
    {
        start(true);
        const QString id = offer(u"c.bin"_s, 11);
        {
            // The inner block sets the client's lifetime: leaving it closes the connection, which
            // is the event under test.
            RawHttpClient client;
            QVERIFY(await(client.connect(port())));
            client.send("POST /api/v1/transfer/" + id.toUtf8() +
                        "/data HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
            QVERIFY(client.socket().waitForBytesWritten(1000));
            // Gives the server time to read the first chunk. With 5 of 11 bytes and an open
            // connection the transfer must still be running, so the later "cancelled" can only
            // come from the close.
            QTest::qWait(300);
            QCOMPARE(status(id), u"accepted"_s);
        }
        QTRY_COMPARE_WITH_TIMEOUT(status(id), u"cancelled"_s, 3000);
        QVERIFY(!offer(u"next.bin"_s, 5).isEmpty());
    }

    // Urgent data in the middle of a body: the receiver gets past it instead of waiting at it for ever.
    void urgentDataInTheBody()
    {
        start(true);
        const QString id = offer(u"u.bin"_s, 100);
        {
            RawHttpClient client;
            QVERIFY(await(client.connect(port())));
            client.send("POST /api/v1/transfer/" + id.toUtf8() +
                        "/data HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + QByteArray(40, 'a'));
            // The urgent byte is sent straight on the socket, past Qt's write buffer. The buffered
            // bytes have to leave first, or the order on the wire would be wrong.
            QVERIFY(client.socket().waitForBytesWritten(1000));
            QTest::qWait(200);
            // 40 bytes, this one and 59 more add up to the announced 100. The urgent byte travels
            // out of band, so the receiver may find just 99 in the normal stream.
            QCOMPARE(::send(static_cast<int>(client.socket().socketDescriptor()), "!", 1, MSG_OOB), 1);
            client.send(QByteArray(59, 'b'));
            QVERIFY(client.socket().waitForBytesWritten(1000));
            QTest::qWait(200);
        }
        // Either ending is accepted, since it depends on whether the urgent byte was counted. What
        // matters is that the transfer ends at all.
        QTRY_VERIFY_WITH_TIMEOUT(status(id) == u"complete"_s || status(id) == u"cancelled"_s, 5000);
    }

    void shortOrLongBodyCancels_data()
    {
        QTest::addColumn<int>("bodySize");
        QTest::newRow("one byte short") << 99;
        QTest::newRow("one byte long") << 101;
    }
    // The request itself is well formed, with a body one byte off the offered size. Both
    // directions count as a broken transfer: the file is removed and nothing is reported as
    // received, but the transfer stays current so the window can show how it ended.
    void shortOrLongBodyCancels()
    {
        QFETCH(int, bodySize);
        PairingController &controller = start(true);
        const QString id = offer(u"x.bin"_s, 100);
        const RawResponse response = upload(id, QByteArray(bodySize, 'x'));
        QCOMPARE(response.status, 499);
        QCOMPARE(error(response), u"cancelled"_s);
        QCOMPARE(status(id), u"cancelled"_s);
        QVERIFY(QDir(inbox()).isEmpty());
        QVERIFY(_received.isEmpty());
        QCOMPARE(controller.transfers().current()->phase(), IncomingTransferPhase::cancelled);
    }

    void pauseThenResumeFromWhatTheDesktopHolds()
    {
        PairingController &controller = start(true);
        const QByteArray data = randomBytes(2 * 1024 * 1024);
        const QString id = offer(u"big.bin"_s, data.size());
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        // The header announces the whole file but only 700,000 bytes follow, so the request stays
        // open and can be paused in mid-body.
        client.send("POST /api/v1/transfer/" + id.toUtf8() +
                    "/data HTTP/1.1\r\nHost: x\r\nX-Kestrelink-Offset: 0\r\n"
                    "Content-Length: " +
                    QByteArray::number(data.size()) + "\r\n\r\n" + data.left(700000));
        // A partial path appears once the receiver has opened its file. The short wait after it
        // lets more of the sent bytes arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.transfers().current()->partialPath().isEmpty(), 5000);
        QTest::qWait(200);
        QCOMPARE(post("/api/v1/transfer/" + id.toUtf8() + "/pause", {}).status, 200);
        client.send(data.mid(700000, 100000)); // sent after the pause: not written
        const auto paused = await(client.read());
        QVERIFY(paused);
        QCOMPARE(paused->status, 499);
        QCOMPARE(jtext(paused->json()["error"]), u"paused"_s);
        // How much was taken before the pause depends on timing, so only the range is checked.
        // Everything after this uses the reported number, as the phone would.
        const qint64 held = paused->json()["receivedBytes"].get<qint64>();
        QVERIFY(held > 0 && held <= 800000);
        QCOMPARE(status(id), u"paused"_s);
        const QString partial = controller.transfers().current()->partialPath();
        // The reported count must equal the size on disk. If it were larger, a resume at that
        // offset would leave a gap in the file.
        QCOMPARE(QFileInfo(partial).size(), held);

        QCOMPARE(post("/api/v1/transfer/" + id.toUtf8() + "/resume", {}).status, 200);
        // Sends just the missing tail. The same path is expected afterwards: a resumed upload
        // continues its partial file and does not pick a new name.
        const RawResponse done = upload(id, data.mid(held), held);
        QCOMPARE(done.status, 200);
        QCOMPARE(jtext(done.json()["savedPath"]), partial);
        QCOMPARE(readAll(partial), data);
    }

    void resumeOffsets_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("status");
        // With 60 bytes held and offset 40, the file is cut to 40 and the 60 bytes from there are
        // sent again, giving 100. Offset 80 would leave bytes 60 to 79 unwritten, so it is
        // refused.
        QTest::newRow("offset below what the file holds: cut back") << 40 << 200;
        QTest::newRow("offset equal to the file") << 60 << 200;
        QTest::newRow("offset past the file: refused") << 80 << 400;
    }
    void resumeOffsets()
    {
        QFETCH(int, offset);
        QFETCH(int, status);
        PairingController &controller = start(true);
        const QByteArray data = randomBytes(100);
        const QString id = offer(u"r.bin"_s, 100);
        // 60 bytes arrive, then the phone pauses.
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send("POST /api/v1/transfer/" + id.toUtf8() +
                    "/data HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + data.left(60));
        // Waits for the exact size, since the rows are defined relative to these 60 bytes.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(controller.transfers().current()->partialPath()).size(),
                                  qint64(60), 5000);
        QCOMPARE(post("/api/v1/transfer/" + id.toUtf8() + "/pause", {}).status, 200);
        // Drops the connection without reading the answer to the paused upload. The next line
        // waits until the transfer itself counts the 60 bytes.
        client.socket().abort();
        QTRY_COMPARE_WITH_TIMEOUT(controller.transfers().current()->receivedBytes(), qint64(60), 5000);

        // No resume request is sent first: a data request with an offset is enough to continue a
        // paused transfer.
        const RawResponse response = upload(id, data.mid(offset), offset);
        QCOMPARE(response.status, status);
        if (status == 200) {
            QCOMPARE(readAll(jtext(response.json()["savedPath"])), data);
        } else {
            QCOMPARE(error(response), u"invalid_offset"_s);
        }
    }

    void declineDuringUpload()
    {
        PairingController &controller = start(true);
        const QString id = offer(u"d.bin"_s, 1000000);
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send("POST /api/v1/transfer/" + id.toUtf8() +
                    "/data HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(300000, 'a'));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.transfers().current()->partialPath().isEmpty(), 5000);
        // The user changes their mind after 300,000 of 1,000,000 bytes. The open upload is
        // answered like a cancelled one, but the transfer's status is "declined", so the phone can
        // tell who ended it.
        controller.declineIncomingFile();
        client.send(QByteArray(300000, 'b'));
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 499);
        QCOMPARE(jtext(response->json()["error"]), u"cancelled"_s);
        QCOMPARE(status(id), u"declined"_s);
        // The partial file may be removed slightly after the answer, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(inbox()).isEmpty(), 5000);
    }

    void cancelFromThePhone()
    {
        PairingController &controller = start(true);
        const QString id = offer(u"c.bin"_s, 1000000);
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send("POST /api/v1/transfer/" + id.toUtf8() +
                    "/data HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(300000, 'a'));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.transfers().current()->partialPath().isEmpty(), 5000);
        // The cancel comes over a second connection while the first is still sending. The status
        // changes at once, and the running upload then ends with 499.
        QCOMPARE(post("/api/v1/transfer/" + id.toUtf8() + "/cancel", {}).status, 200);
        QCOMPARE(status(id), u"cancelled"_s);
        client.send(QByteArray(300000, 'b'));
        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, 499);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(inbox()).isEmpty(), 5000);
    }

    void smallFileRule_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("shown");
        // The limit is 5 × 1024 × 1024 = 5,242,880 bytes. This file has 4,194,304 and falls below
        // it; the next row sits exactly on the limit and is still shown.
        QTest::newRow("4 MB is hidden") << 4 * 1024 * 1024 << false;
        QTest::newRow("exactly 5,242,880 bytes is shown") << 5242880 << true;
    }
    void smallFileRule()
    {
        QFETCH(int, size);
        QFETCH(bool, shown);
        PairingController &controller = start(true);
        controller.setHideCompleteUnder5Mb(true);
        const QString id = offer(u"s.pdf"_s, size);
        QCOMPARE(upload(id, QByteArray(size, 's')).status, 200);
        // Hiding a small file drops the current transfer on completion, which is why its status
        // becomes "unknown". The upload still succeeds, and the file is still reported and listed.
        QCOMPARE(controller.transfers().current().has_value(), shown);
        QCOMPARE(status(id), shown ? u"complete"_s : u"unknown"_s);
        QCOMPARE(_received, QStringList{u"s.pdf"_s});
        QTRY_COMPARE_WITH_TIMEOUT(_store->files().size(), 1, 5000);
    }

    void uniqueNamesInTheSaveFolder_data()
    {
        QTest::addColumn<QStringList>("existing"); // "name", "dir:name", "link:name"
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("saved");
        QTest::newRow("free") << QStringList() << u"scan.pdf"_s << u"scan.pdf"_s;
        // The number rises until a free name is found: with "scan.pdf" and "scan (1).pdf" taken,
        // the next is "scan (2).pdf".
        QTest::newRow("two taken") << QStringList{u"scan.pdf"_s, u"scan (1).pdf"_s} << u"scan.pdf"_s
                                   << u"scan (2).pdf"_s;
        QTest::newRow("no extension") << QStringList{u"notes"_s} << u"notes"_s << u"notes (1)"_s;
        // The number goes before the last dot, so "a.tar.gz" is split into "a.tar" and ".gz". In
        // the ".env" row the dot comes first and starts no extension, so the number goes at the
        // end.
        QTest::newRow("last dot only") << QStringList{u"a.tar.gz"_s} << u"a.tar.gz"_s << u"a.tar (1).gz"_s;
        QTest::newRow("leading dot") << QStringList{u".env"_s} << u".env"_s << u".env (1)"_s;
        QTest::newRow("a folder takes the name")
            << QStringList{u"dir:scan.pdf"_s} << u"scan.pdf"_s << u"scan (1).pdf"_s;
        // A link whose target is missing is reported as not existing by a check that follows
        // links. Its name must count as taken all the same, or the upload could create the link's
        // target.
        QTest::newRow("a dangling link takes the name")
            << QStringList{u"link:scan.pdf"_s} << u"scan.pdf"_s << u"scan (1).pdf"_s;
    }
    void uniqueNamesInTheSaveFolder()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, offered);
        QFETCH(QString, saved);
        start(true);
        QDir().mkpath(inbox());
        const QString outside = QDir(_dir->path()).filePath(u"outside-target"_s);
        for (const QString &entry : existing) {
            // The prefix is cut off to get the entry's name: 4 characters for "dir:" and 5 for
            // "link:". Entries without a prefix become files with the content "old".
            if (entry.startsWith(u"dir:"_s)) {
                QDir(inbox()).mkdir(entry.mid(4));
            } else if (entry.startsWith(u"link:"_s)) {
                QVERIFY(QFile::link(outside, QDir(inbox()).filePath(entry.mid(5))));
            } else {
                writeAll(QDir(inbox()).filePath(entry), "old");
            }
        }
        const QString id = offer(offered, 3);
        const RawResponse response = upload(id, "new");
        QCOMPARE(response.status, 200);
        QCOMPARE(QFileInfo(jtext(response.json()["savedPath"])).fileName(), saved);
        QVERIFY(!QFileInfo::exists(outside)); // nothing was written through the link
        for (const QString &entry : existing) {
            // Only plain files have content to compare. They must still hold "old", which shows
            // that the upload did not overwrite them.
            if (!entry.contains(u':')) {
                QCOMPARE(readAll(QDir(inbox()).filePath(entry)), QByteArray("old"));
            }
        }
    }

    // Counted in bytes the name has 604, since é takes two in UTF-8, while common Linux file
    // systems allow 255. The name has to be shortened before its extension, which must survive so
    // the file still opens with the right program.
    void namesTheFileSystemCannotHold()
    {
        start(true);
        const QString longName =
            QString(300, u'\u00e9') + u".pdf"_s; // 600 bytes of UTF-8 before the extension
        const QString id = offer(longName, 3);
        const RawResponse response = upload(id, "pdf");
        QCOMPARE(response.status, 200);
        const QString name = QFileInfo(jtext(response.json()["savedPath"])).fileName();
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(name.endsWith(u".pdf"_s));
        // A NUL would end the name early in system calls, so it is replaced. The _s literal knows
        // its length and keeps the NUL inside the string.
        QCOMPARE(ReceivedFileWriter::fitName(u"a\u0000b.txt"_s), u"a_b.txt"_s);
    }

    // Control and bidirectional-override characters never reach the screen, the log or the disk.
    void unsafeCharactersInOfferedNames_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("kept");
        // U+202E reverses the text after it, so this program would be displayed as
        // "invoiceexe.pdf". Each such character becomes one underscore, which leaves the real
        // ending visible.
        QTest::newRow("right-to-left override") << u"invoice\u202Efdp.exe"_s << u"invoice_fdp.exe"_s;
        QTest::newRow("isolate and mark") << u"a\u2066b\u200Fc.txt"_s << u"a_b_c.txt"_s;
        QTest::newRow("CR, LF and TAB") << u"a\rb\nc\td.txt"_s << u"a_b_c_d.txt"_s;
        QTest::newRow("DEL and C1") << u"a\u007Fb\u0085c.txt"_s << u"a_b_c.txt"_s;
        // Accents, the dash, spaces and brackets are harmless and must come through unchanged.
        QTest::newRow("ordinary text stays") << u"Résumé – 2024 (1).pdf"_s << u"Résumé – 2024 (1).pdf"_s;
    }
    void unsafeCharactersInOfferedNames()
    {
        QFETCH(QString, offered);
        QFETCH(QString, kept);
        PairingController &controller = start(true);
        const QString id = offer(offered, 3);
        // The name is already cleaned when the offer is stored, before anything is uploaded, so
        // the window asks about the same name that ends up on disk.
        QCOMPARE(controller.transfers().current()->fileName(), kept);
        const RawResponse response = upload(id, "abc");
        QCOMPARE(response.status, 200);
        QCOMPARE(QFileInfo(jtext(response.json()["savedPath"])).fileName(), kept);
    }

    void offsetPastAnySizeIsRefused()
    {
        start(true);
        // The header is written by hand below because upload() takes a qint64, whose largest value
        // is one less than this offset.
        const QString next = offer(u"o.bin"_s, 100);
        // 2^63: too many for a 64-bit offset, and more than any size, not a fresh start at 0.
        const RawResponse huge = exchange(request("POST", "/api/v1/transfer/" + next.toUtf8() + "/data", "x",
                                                  "X-Kestrelink-Offset: 9223372036854775808\r\n"));
        QCOMPARE(huge.status, 400);
        QCOMPARE(error(huge), u"invalid_offset"_s);
    }

    // A newer data request for the transfer takes over from one still sending: the older one ends and
    // says what it kept, and nothing it is sent afterwards reaches the file.
    void newerUploadTakesOverFromARunningOne()
    {
        PairingController &controller = start(true);
        const QString id = offer(u"two.bin"_s, 100);
        RawHttpClient first;
        QVERIFY(await(first.connect(port())));
        first.send("POST /api/v1/transfer/" + id.toUtf8() +
                   "/data HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + QByteArray(10, 'a'));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(controller.transfers().current()->partialPath()).size(),
                                  qint64(10), 5000);
        // Starts at the 10 bytes already on disk while the first request is still open, and is
        // expected to finish the file.
        const RawResponse second = upload(id, QByteArray(90, 'b'), 10);
        QCOMPARE(second.status, 200);
        const auto ended = await(first.read());
        QVERIFY(ended);
        QCOMPARE(ended->status, 499);
        // The older request is told "paused", not "cancelled", because the transfer itself goes
        // on. The count of 10 is what it had added.
        QCOMPARE(error(*ended), u"paused"_s);
        QCOMPARE(ended->json()["receivedBytes"].get<qint64>(), 10);
        first.send(QByteArray(90, 'a')); // too late: not written (the connection may be gone already)
        QTest::qWait(100);
        // Ten a's followed by ninety b's: a late byte from the first connection would show up as
        // an extra or wrong letter.
        QCOMPARE(readAll(jtext(second.json()["savedPath"])), QByteArray(10, 'a') + QByteArray(90, 'b'));
    }

    // The phone's upload connection dies without a close: its resume, at what the desktop holds, is
    // taken at once (not after the older request's idle limit), and the file ends byte-exact.
    void resumeTakesOverFromASilentUpload_data()
    {
        QTest::addColumn<int>("shift"); // the resume's offset minus the bytes on disk
        QTest::addColumn<int>("status");
        QTest::newRow("at the bytes on disk") << 0 << 200;
        // The offset is 399,000, so the last 1,000 bytes on disk are cut off and sent again. The
        // row after it asks for 401,000, past the 400,000 held, and is refused.
        QTest::newRow("behind them: cut back") << -1000 << 200;
        QTest::newRow("past them: refused") << 1000 << 400;
    }
    void resumeTakesOverFromASilentUpload()
    {
        QFETCH(int, shift);
        QFETCH(int, status);
        PairingController &controller = start(true);
        const QByteArray data = randomBytes(1024 * 1024);
        const qint64 held = 400000;
        const QString id = offer(u"silent.bin"_s, data.size());
        RawHttpClient silent;
        QVERIFY(await(silent.connect(port())));
        silent.send("POST /api/v1/transfer/" + id.toUtf8() +
                    "/data HTTP/1.1\r\nHost: x\r\nX-Kestrelink-Offset: 0\r\nContent-Length: " +
                    QByteArray::number(data.size()) + "\r\n\r\n" + data.left(held));
        // All that was sent is in the file; then nothing more comes, and the connection stays open.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(controller.transfers().current()->partialPath()).size(), held,
                                  5000);
        const QString partial = controller.transfers().current()->partialPath();

        const qint64 offset = held + shift;
        QElapsedTimer timer;
        timer.start();
        const RawResponse resumed = upload(id, data.mid(offset), offset);
        // The silent request is still open at this point. A resume that waited for it to time out
        // would give the right file in the end, so the elapsed time has to be checked separately.
        QVERIFY2(timer.elapsed() < 5000, "the resume waited for the older request's idle limit");
        QCOMPARE(resumed.status, status);
        // The older request ended, and says what it kept.
        const auto ended = await(silent.read(2000ms));
        QVERIFY(ended);
        QCOMPARE(ended->status, 499);
        QCOMPARE(error(*ended), u"paused"_s);
        QCOMPARE(ended->json()["receivedBytes"].get<qint64>(), held);
        if (status == 200) {
            QCOMPARE(jtext(resumed.json()["savedPath"]), partial);
            QCOMPARE(readAll(partial), data);
            // Written with this-> because the fetched column "status" hides the method of the same
            // name.
            QCOMPARE(this->status(id), u"complete"_s);
        } else {
            QCOMPARE(error(resumed), u"invalid_offset"_s);
            // The refused offset must neither cut nor extend the file, so the phone can still
            // resume from the reported count.
            QCOMPARE(readAll(partial), data.left(held));
        }
    }

    // The answer "saved" and the entry in the received files list come only once the file's data and
    // its folder's entry are on the disk, and the flush does not hold up other requests; a flush that
    // fails is a failure, not a save.
    void flushedBeforeItIsAnsweredAsSaved_data()
    {
        QTest::addColumn<int>("dataError");
        QTest::addColumn<int>("folderError");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failure"); // IncomingTransferFailure
        QTest::newRow("flushed") << 0 << 0 << 200 << int(IncomingTransferFailure::none);
        // The hooks return an errno value, with 0 for success. EIO is reported as a write failure,
        // while ENOSPC becomes "disk full" so the user learns what to do.
        QTest::newRow("the data flush fails") << EIO << 0 << 500 << int(IncomingTransferFailure::writeFailed);
        QTest::newRow("the data flush finds the disk full")
            << ENOSPC << 0 << 500 << int(IncomingTransferFailure::diskFull);
        QTest::newRow("the folder flush fails")
            << 0 << EIO << 500 << int(IncomingTransferFailure::writeFailed);
    }
    void flushedBeforeItIsAnsweredAsSaved()
    {
        QFETCH(int, dataError);
        QFETCH(int, folderError);
        QFETCH(int, status);
        QFETCH(int, failure);
        // Shared by the test and the flush hooks, which run while the test goes on. The mutex
        // guards the list, the atomic says that the data flush has begun, and the semaphore holds
        // that flush until the test lets it go.
        struct Seen {
            QMutex lock;
            QStringList steps;
            std::atomic<bool> flushing{false};
            QSemaphore release;
        };
        // The hooks keep their own reference, because a failed check can leave this function while
        // a flush is still waiting on the semaphore.
        const auto seen = std::make_shared<Seen>();
        _flush.data = [seen, dataError](int fd) {
            // Records the file's size at the moment of the flush, which shows that all 300,000
            // bytes had been written by then.
            struct stat info = {};
            ::fstat(fd, &info);
            {
                const QMutexLocker locker(&seen->lock);
                seen->steps << u"data: %1 bytes"_s.arg(info.st_size);
            }
            seen->flushing = true;
            // Blocks the flush so the test can look at the state in between. The limit of ten
            // seconds keeps a test that failed before releasing it from hanging.
            seen->release.tryAcquire(1, 10000);
            return dataError;
        };
        _flush.folder = [seen, folderError](const QString &folder) {
            const QMutexLocker locker(&seen->lock);
            // Listing the folder shows that the file already has its final name when the folder is
            // flushed. Flushing earlier would not cover that entry.
            seen->steps << u"folder: "_s + QDir(folder).entryList(QDir::Files).join(u',');
            return folderError;
        };
        PairingController &controller = start(true);
        const QByteArray data = randomBytes(300000);
        const QString id = offer(u"scan.pdf"_s, data.size());
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send(request("POST", "/api/v1/transfer/" + id.toUtf8() + "/data", data));
        QTRY_VERIFY_WITH_TIMEOUT(seen->flushing.load(), 5000);
        // While the data is flushed: no answer yet, nothing recorded, and other requests are served.
        QCOMPARE(this->status(id), u"accepted"_s);
        // No answer within 300 ms is the expected result here. An answer at this point would
        // promise a file that is not yet on the disk.
        QVERIFY(!await(client.read(300ms)));
        QCOMPARE(controller.transfers().current()->phase(), IncomingTransferPhase::receiving);
        QVERIFY(_received.isEmpty());
        QVERIFY(_store->files().isEmpty());
        seen->release.release();

        const auto response = await(client.read());
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QStringList steps{u"data: 300000 bytes"_s};
        // The folder is flushed after the data and only if that worked, so a failed data flush
        // leaves a single step.
        if (dataError == 0) {
            steps << u"folder: scan.pdf"_s;
        }
        {
            const QMutexLocker locker(&seen->lock);
            QCOMPARE(seen->steps, steps);
        }
        if (status == 200) {
            QCOMPARE(readAll(jtext(response->json()["savedPath"])), data);
            QCOMPARE(_received, QStringList{u"scan.pdf"_s});
            QTRY_COMPARE_WITH_TIMEOUT(_store->files().size(), 1, 5000);
            return;
        }
        QCOMPARE(error(*response), u"upload_failed"_s);
        // A file that could not be flushed is removed, so nothing stays behind that looks like a
        // finished download.
        QVERIFY(QDir(inbox()).entryList(QDir::Files).isEmpty());
        QVERIFY(_received.isEmpty());
        QCOMPARE(int(controller.transfers().current()->failure()), failure);
        QCOMPARE(this->status(id), u"cancelled"_s); // what the phone hears, as before
        // Entries reach the store with a delay, so an immediate check could pass before a wrong
        // one appears.
        QTest::qWait(100);
        QVERIFY(_store->files().isEmpty());
    }

    // A body cut short by the sender closing its side is cancelled and answered, however it is framed.
    void bodyCutShortIsAnsweredAsCancelled_data()
    {
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<QByteArray>("firstPart");
        // Both rows deliver 5 of 11 bytes. The first breaks the announced length, the second never
        // sends the closing zero chunk, and the result has to be the same.
        QTest::newRow("by its length") << QByteArray("Content-Length: 11\r\n") << QByteArray("hello");
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n")
                                 << QByteArray("5\r\nhello\r\n");
    }
    void bodyCutShortIsAnsweredAsCancelled()
    {
        QFETCH(QByteArray, framing);
        QFETCH(QByteArray, firstPart);
        PairingController &controller = start(true);
        const QString id = offer(u"c.bin"_s, 11);
        RawHttpClient client;
        QVERIFY(await(client.connect(port())));
        client.send("POST /api/v1/transfer/" + id.toUtf8() + "/data HTTP/1.1\r\nHost: x\r\n" + framing +
                    "\r\n" + firstPart);
        QVERIFY(client.socket().waitForBytesWritten(1000));
        // A partial path shows that the upload has really begun, so the close below hits a running
        // body and not a request still being read.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.transfers().current()->partialPath().isEmpty(), 5000);
        // Closes only the sending direction. The server sees the end of the data, while the client
        // can still read the answer, which a full close would prevent.
        QCOMPARE(::shutdown(static_cast<int>(client.socket().socketDescriptor()), SHUT_WR), 0);
        const auto response = await(client.read(5000ms));
        QVERIFY(response);
        QCOMPARE(response->status, 499);
        QCOMPARE(error(*response), u"cancelled"_s);
        QCOMPARE(status(id), u"cancelled"_s);
        QVERIFY(QDir(inbox()).entryList(QDir::Files).isEmpty());
    }

    // A full disk ends the upload as this computer's failure: 500, and no partial file left.
    void failedWriteIsAFailureNotACancel()
    {
        start(true);
        // The folder must exist before a file system can be mounted on it.
        QVERIFY(QDir().mkpath(inbox()));
        // The test runs as root of its own sandbox, where it may mount a small file system.
        QCOMPARE(
            QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k"_s, u"tmpfs"_s, inbox()}),
            0);
        // Runs on an early return from a failed check too, and before cleanup() deletes the
        // temporary folder, which could not remove a folder that is still a mount point.
        const auto unmount = qScopeGuard([this] { QProcess::execute(u"umount"_s, {inbox()}); });
        const QByteArray data = randomBytes(1024 * 1024);
        const QString id = offer(u"big.bin"_s, data.size());
        // 1 MiB cannot fit into the 64 KiB mounted above, so writing fails partway through the
        // upload.
        const RawResponse response = upload(id, data);
        // 500 marks a fault on this computer, where a transfer ended by either user or by a broken
        // body gets 499.
        QCOMPARE(response.status, 500);
        QCOMPARE(error(response), u"upload_failed"_s);
        QVERIFY(QDir(inbox()).entryList(QDir::Files).isEmpty());
        QVERIFY(_received.isEmpty());
        // The phone hears what it did before; the window says that it failed, and why.
        QCOMPARE(status(id), u"cancelled"_s);
        QCOMPARE(_controller->transfers().current()->phase(), IncomingTransferPhase::cancelled);
        QCOMPARE(_controller->transfers().current()->failure(), IncomingTransferFailure::diskFull);
        // Feeds the real failed transfer to the text class, which ties the failure value set by
        // the receiver to the words in the window.
        const IncomingTransferTexts texts(*_controller->transfers().current());
        QCOMPARE(texts.title, u"Transfer failed"_s);
        QCOMPARE(texts.problem, u"The disk is full. Free some space, then send the file again."_s);

        // And an offer larger than the free space is flagged before the user accepts.
        offer(u"huge.bin"_s, 10LL * 1024 * 1024 * 1024);
        // 10 GiB is far more than the mounted folder can hold. Only the start and end of the
        // message are compared, because the free amount in between can vary.
        QVERIFY(_controller->transfers().current()->problem().startsWith(u"Not enough space: needs 10"_s));
        QVERIFY(_controller->transfers().current()->problem().endsWith(u" free"_s));
    }

    void userOperations()
    {
        PairingController &controller = start();
        const QString id = offer(u"u.pdf"_s, 10);
        controller.minimizeIncomingFile();
        QVERIFY(controller.transfers().current()->minimized());
        controller.expandIncomingFile();
        QVERIFY(!controller.transfers().current()->minimized());
        controller.setAutoAcceptTransfers(true); // later offers only
        QCOMPARE(controller.transfers().current()->phase(), IncomingTransferPhase::awaitingAccept);
        controller.declineIncomingFile();
        // An offer declined before any upload leaves the window at once, yet the server still
        // answers for its id, so the phone learns that it was declined.
        QVERIFY(!controller.transfers().current());
        QCOMPARE(status(id), u"declined"_s);
        // The settings are saved in the background, so the file is polled. start() wrote it
        // without this key, so finding it proves that the change was stored.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(QDir(_dir->path()).filePath(u"connection_settings.json"_s))
                                     .contains("\"requireConfirmation\": false"),
                                 5000);
    }
};

// The tests need an event loop for sockets and timers but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestIncomingTransfers)
#include "tst_incoming_transfers.moc"
