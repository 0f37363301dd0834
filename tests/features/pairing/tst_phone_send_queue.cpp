// The queue of files for the phone, driven through the pairing controller against a scripted phone
// on loopback (which the controller is told to accept as the phone's address), with the
// controller's clock moved by the test.
#include "features/pairing/controller_fixture.h"
#include "features/pairing/fake_phone.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The id stored as the paired phone's in each test that starts paired. The discovery bodies in
// unreachablePhone_data and the saved lists in damagedWaitingFile_data spell the same text out by
// hand, so a change here has to be made there too.
constexpr char kPhoneId[] = "fake-phone";

// Repeatable test bytes. The i * 13 part alone would repeat after 256 bytes, so i / 509 shifts the
// pattern as the file goes on, and a block that is lost, doubled or sent from a wrong offset shows
// up in a comparison. With seed 1, byte 0 is 31 and byte 509 is (6617 + 31 + 1) & 0xff = 249.
QByteArray sample(qsizetype size, int seed = 1)
{
    // The bytes may start uninitialised because the loop below writes each index from 0 to size -
    // 1.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + seed * 31 + i / 509) & 0xff);
    }
    return bytes;
}

} // namespace

// Tests script the phone through its handlers (offer, statusWords, dataAnswer, away) and then
// start a run. They check both ends afterwards: the controller's entries and messages, and the
// requests the phone recorded. Time inside the controller moves through advance() or
// awaitAdvancing(), while the sockets work in real time. That is why anything arriving over a
// connection is waited for with QTRY macros.
class TestPhoneSendQueue : public ControllerFixture {
    Q_OBJECT

    QTemporaryDir _files;
    // Made anew by init() for each test, so handlers, recorded requests and the port don't carry
    // over from one test to the next.
    std::unique_ptr<ScriptedPhone> _phone;

    // The directory belongs to the test object, not to a single test, so the same name gives the
    // same path in later tests. Tests that compare contents write their own bytes first.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = _files.filePath(name);
        writeAll(path, bytes);
        return path;
    }

    // Stores the pairing as the controller would find it at start. It has to run before start();
    // startPaired() keeps that order.
    void pairWith(const QString &ip, int port)
    {
        const Json phone{{"deviceId", kPhoneId},  {"name", "Fake"},
                         {"platform", "android"}, {"ipAddress", toStd(ip)},
                         {"port", port},          {"connectedAt", "2024-01-02T03:04:05.000Z"}};
        writeAll(file(u"connected_phone.json"_s), QByteArray::fromStdString(phone.dump()));
    }

    // A started controller paired with the scripted phone.
    PairingController &startPaired()
    {
        // The phone's port is known once the phone object exists, so this relies on init() having
        // made it.
        pairWith(u"127.0.0.1"_s, _phone->fake.port());
        return start();
    }

    // The phone's user never answers an offer.
    void offersStayPending()
    {
        // The offer is answered without acceptance, which makes the controller poll the transfer's
        // status. The single word "pending" goes on being the answer however often it asks, so the
        // run waits until the test stops it or the deadline passes.
        _phone->offer = [](const Json &, const QString &id) {
            return offerAnswer(id, false);
        };
        _phone->statusWords = {u"pending"_s};
    }

    // The entry as the queue makes it for a file on disk.
    static PhoneOutgoingFile queued(const QString &path, const QString &name, qint64 size)
    {
        // The file's modification time is part of the entry, so the expected value has to be built
        // while the file on disk is still the one that was queued.
        return PhoneOutgoingFile(path, name, size, QFileInfo(path).lastModified().toMSecsSinceEpoch());
    }

    // Phases in queue order, so one comparison checks the number of files, their order and their
    // state together.
    QList<PhoneOutgoingPhase> phases() const
    {
        QList<PhoneOutgoingPhase> result;
        for (const PhoneOutgoingFile &file : _controller->phoneSendFiles()) {
            result.append(file.phase());
        }
        return result;
    }

private Q_SLOTS:
    void init()
    {
        initFixture();
        _phone = std::make_unique<ScriptedPhone>();
        // Set before a test calls start(), because without it the controller would not take a
        // loopback address as the phone's.
        _adjust = sendToLoopbackPhone;
    }
    void cleanup()
    {
        // The fixture is taken down first, while the phone and its handlers still exist. In the
        // other order, a request still open during the fixture's cleanup would have lost its other
        // end.
        cleanupFixture();
        _phone.reset();
    }

    // --- the queue --------------------------------------------------------------------------------

    void addingFiles()
    {
        PairingController &controller = start();
        const QString a = makeFile(u"a.pdf"_s, "aaa");
        const QString b = makeFile(u"b.jpg"_s, "bbbb");
        QSignalSpy changed(&controller, &PairingController::changed);
        // Duplicates are dropped within one call as well as against the queue, and the empty path
        // is skipped. The second call brings nothing new, so the two calls together give a single
        // changed signal.
        controller.addPhoneSendFiles({a, a, u""_s, b});
        controller.addPhoneSendFiles({b});
        QCOMPARE(controller.phoneSendFiles(),
                 (QList<PhoneOutgoingFile>{queued(a, u"a.pdf"_s, 3), queued(b, u"b.jpg"_s, 4)}));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!controller.phoneSendError());

        // Only paths already queued (or empty ones): nothing changes, nobody is told.
        controller.addPhoneSendFiles({a, u""_s});
        controller.addPhoneSendFiles({});
        QCOMPARE(changed.size(), 1);

        // A folder, an empty file and a missing path queue nothing and say so.
        const QString empty = makeFile(u"empty.txt"_s, "");
        // None of the three can be queued, so the list keeps its two entries. The new message is
        // itself a change, which takes the signal count from 1 to 2.
        controller.addPhoneSendFiles({_files.path(), empty, _files.filePath(u"gone.txt"_s)});
        QCOMPARE(controller.phoneSendFiles().size(), 2);
        QCOMPARE(controller.phoneSendError(),
                 std::optional(u"Could not read the selected files. Try Choose Files again."_s));
        QCOMPARE(changed.size(), 2);
        // A good file clears the message; removing works while no run is in progress.
        const QString c = makeFile(u"c.txt"_s, "c");
        controller.addPhoneSendFiles({c});
        QVERIFY(!controller.phoneSendError());
        // The queue is a, b, c at this point, so removing a leaves two entries with b in front.
        controller.removePhoneSendFile(a);
        QCOMPARE(controller.phoneSendFiles().size(), 2);
        QCOMPARE(controller.phoneSendFiles().first().path(), b);
        controller.clearPhoneSendFiles();
        QVERIFY(controller.phoneSendFiles().isEmpty());
    }

    void droppedUrlsJoinTheQueue()
    {
        PairingController &controller = start();
        const QString a = makeFile(u"a.pdf"_s, "aaa");
        // The web address among the dropped URLs is passed over, since it names no local file; the
        // local one is queued, giving one entry.
        controller.addDroppedFiles({QUrl::fromLocalFile(a), QUrl(u"https://example.org/x"_s)});
        QCOMPARE(controller.phoneSendFiles().size(), 1);
    }

    void runsThatCannotStart()
    {
        PairingController &controller = start();
        const QString a = makeFile(u"a.pdf"_s, "aaa");
        controller.addPhoneSendFiles({a});
        // The controller was started without a stored pairing. The run ends with a message before
        // anything is sent, so the phone has not even been asked for its discovery answer.
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(controller.phoneSendError(), std::optional(u"Connect a phone before sending files."_s));
        QVERIFY(_phone->fake.requests.isEmpty());
    }

    void nothingLeftToSend()
    {
        PairingController &controller = startPaired();
        // First case: paired, but with an empty queue.
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(controller.phoneSendError(), std::optional(u"Choose files to send."_s));
        controller._setPhoneFile(0, PhoneOutgoingFile()); // outside the queue: nothing
        const QString a = makeFile(u"a.pdf"_s, "aaa");
        controller.addPhoneSendFiles({a});
        // Second case: the queue has an entry, but it is already complete, so it counts as nothing
        // to send. The empty request list at the end shows that this is settled before the phone
        // is looked for.
        controller._setPhoneFile(0, controller.phoneSendFiles()[0].copyWith(PhoneOutgoingPhase::complete));
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(controller.phoneSendError(), std::optional(u"Choose files to send."_s));
        QVERIFY(_phone->fake.requests.isEmpty());
    }

    // --- one run ----------------------------------------------------------------------------------

    void threeFilesWhereTheSecondFails()
    {
        PairingController &controller = startPaired();
        const QByteArray first = sample(5000, 1);
        const QString a = makeFile(u"a.bin"_s, first);
        const QString b = makeFile(u"b.bin"_s, sample(6000, 2));
        const QString c = makeFile(u"c.bin"_s, sample(7000, 3));
        controller.addPhoneSendFiles({a, b, c});
        // Captured by reference in the handler below, so the test can let b.bin through for the
        // second run by changing this variable.
        bool busy = true;
        _phone->offer = [&busy](const Json &offer, const QString &id) {
            // The phone refuses b.bin with a 409 whose error word picks the "still closing the
            // last transfer" message checked below.
            if (offer["fileName"] == "b.bin" && busy) {
                return FakePhone::answer(409, R"({"success":false,"error":"transfer_in_progress"})");
            }
            return offerAnswer(id, true);
        };
        await(controller.sendQueuedFilesToPhone());
        // A failure ends the run: c.bin stays ready and is not offered, which is why the phone has
        // seen two offers and not three.
        QCOMPARE(phases(), (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::failed,
                                  PhoneOutgoingPhase::ready}));
        QCOMPARE(
            controller.phoneSendError(),
            std::optional(
                u"Could not send b.bin. The phone is still closing the last transfer — try again in a moment."_s));
        QVERIFY(!controller.isPhoneSending());
        QVERIFY(!controller.phoneTransferId());
        QCOMPARE(_phone->offers().size(), 2);
        const Json offered = _phone->offers().first();
        // Comparing the dumped text, not single fields, also pins the order of the keys in the
        // offer.
        QCOMPARE(QByteArray::fromStdString(offered.dump()),
                 QByteArray(R"({"fileName":"a.bin","sizeBytes":5000,"fromName":"studio","fromDeviceId":")") +
                     controller.identity()->deviceId().toLatin1() + "\"}");
        // One upload, with the whole file as its body: b.bin was refused at the offer, so none of
        // its bytes were sent.
        QCOMPARE(_phone->dataRequests().size(), 1);
        QCOMPARE(_phone->dataRequests().first().body, first);
        const PhoneOutgoingFile done = controller.phoneSendFiles()[0];
        QCOMPARE(done.progress(), 1.0);
        QCOMPARE(done.sentBytes(), 5000);
        // Failed: as it was before the attempt (no transfer id, nothing sent).
        QCOMPARE(controller.phoneSendFiles()[1],
                 queued(b, u"b.bin"_s, 6000).copyWith(PhoneOutgoingPhase::failed));

        busy = false;
        // The next run leaves the complete a.bin alone and takes up the failed b.bin and the ready
        // c.bin. Two earlier offers plus two new ones make four, so the new ones sit at indexes 2
        // and 3.
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(phases(), (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::complete,
                                  PhoneOutgoingPhase::complete}));
        QVERIFY(!controller.phoneSendError());
        const QList<Json> offers = _phone->offers();
        QCOMPARE(offers.size(), 4);
        QCOMPARE(jtext(offers[2]["fileName"]), u"b.bin"_s);
        QCOMPARE(jtext(offers[3]["fileName"]), u"c.bin"_s);
    }

    // The words are the phone's answers to successive status polls. For "accepted after two polls"
    // the first poll gets "pending" and the second "accepted", which gives two status requests and
    // then one upload.
    void acceptance_data()
    {
        QTest::addColumn<bool>("acceptedAtOnce");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<PhoneOutgoingPhase>("phase");
        QTest::addColumn<QString>("error");
        // Acceptance comes with the offer's answer, so the status is not asked for and the word
        // "pending" in this row goes unused.
        QTest::newRow("accepted at once")
            << true << QStringList{u"pending"_s} << 0 << 1 << PhoneOutgoingPhase::complete << QString();
        QTest::newRow("accepted after two polls") << false << QStringList{u"pending"_s, u"accepted"_s} << 2
                                                  << 1 << PhoneOutgoingPhase::complete << QString();
        // The phone may report a file as complete although nothing was uploaded for it. The entry
        // is then complete with all 3000 bytes counted as sent.
        QTest::newRow("complete without an upload")
            << false << QStringList{u"complete"_s} << 1 << 0 << PhoneOutgoingPhase::complete << QString();
        // Three ways the phone can say no end differently. Declining fails the file with a
        // message, cancelling puts it back to ready, and pausing leaves it paused; the last two
        // show no message.
        QTest::newRow("declined") << false << QStringList{u"declined"_s} << 1 << 0
                                  << PhoneOutgoingPhase::failed
                                  << u"Could not send a.bin. Is the phone on the same Wi-Fi?"_s;
        QTest::newRow("cancelled on the phone")
            << false << QStringList{u"cancelled"_s} << 1 << 0 << PhoneOutgoingPhase::ready << QString();
        QTest::newRow("paused on the phone")
            << false << QStringList{u"paused"_s} << 1 << 0 << PhoneOutgoingPhase::paused << QString();
    }
    void acceptance()
    {
        QFETCH(bool, acceptedAtOnce);
        QFETCH(QStringList, words);
        QFETCH(int, statusRequests);
        QFETCH(int, uploads);
        QFETCH(PhoneOutgoingPhase, phase);
        QFETCH(QString, error);
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        _phone->offer = [acceptedAtOnce](const Json &, const QString &id) {
            return offerAnswer(id, acceptedAtOnce);
        };
        _phone->statusWords = words;
        // The run sleeps on the controller's clock between polls, so the clock has to be moved
        // while the run is awaited. One step is one poll interval.
        awaitAdvancing(controller.sendQueuedFilesToPhone(), PhoneSendQueue::kAcceptPoll);
        // The path prefix also matches the upload's own request, so uploads are subtracted. After
        // two polls and one upload that is 3 - 1 = 2.
        QCOMPARE(_phone->pathsWith("/api/v1/transfer/t-1").size() - _phone->dataRequests().size(),
                 statusRequests);
        QCOMPARE(_phone->dataRequests().size(), uploads);
        QCOMPARE(phases(), QList{phase});
        QCOMPARE(controller.phoneSendError().value_or(QString()), error);
        if (phase == PhoneOutgoingPhase::complete) {
            QCOMPARE(controller.phoneSendFiles()[0].sentBytes(), 3000);
        }
    }

    void acceptanceDeadline()
    {
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        offersStayPending();
        // Kept so that the end of the test can show how much controller time passed before the run
        // gave up.
        const QDateTime started = _now;
        // Small steps, so that a status answer slower than the test's real-time wait costs little.
        awaitAdvancing(controller.sendQueuedFilesToPhone(), 100ms);
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::failed});
        QCOMPARE(controller.phoneSendError(),
                 std::optional(u"Could not send a.bin. Is the phone on the same Wi-Fi?"_s));
        // Asked every 400 ms for 30 s, then given up.
        const qsizetype asked = _phone->pathsWith("/api/v1/transfer/t-1").size();
        // 30 s at one question every 400 ms gives at most 75. An answer that takes longer than one
        // step lets the clock run on meanwhile and costs some questions, hence the lower bound of
        // 70.
        QVERIFY2(asked >= 70 && asked <= 75, qPrintable(QString::number(asked)));
        QVERIFY(started.msecsTo(_now) >= 30'000);
        QVERIFY(_phone->dataRequests().isEmpty());
    }

    void stoppedWhileWaitingForAcceptance_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::newRow("pause") << true;
        QTest::newRow("cancel") << false;
    }
    void stoppedWhileWaitingForAcceptance()
    {
        QFETCH(bool, pause);
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        offersStayPending();
        // The run is kept and not awaited yet, because it cannot finish until the test stops it
        // further down.
        auto run = controller.sendQueuedFilesToPhone();
        // A transfer id shows that the offer has been answered. Before that there is no transfer
        // to poll, pause or cancel on the phone.
        QTRY_VERIFY(controller.phoneTransferId().has_value());
        advance(PhoneSendQueue::kAcceptPoll);
        // Waiting for the first status request places the stop between two polls, so it reaches a
        // run that is really waiting for acceptance.
        QTRY_COMPARE(_phone->pathsWith("/api/v1/transfer/t-1").size(), 1);
        if (pause) {
            controller.pausePhoneSend();
        } else {
            controller.cancelPhoneSend();
        }
        // The clock does not move by itself, so this step gives the run its next poll time, from
        // which it can go on and end.
        advance(PhoneSendQueue::kAcceptPoll);
        await(std::move(run));
        // The entry stays as the run left it; the next run offers it again.
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::sending});
        QCOMPARE(controller.phoneSendFiles()[0].transferId(), std::optional(u"t-1"_s));
        QVERIFY(!controller.phoneSendError());
        QVERIFY(!controller.isPhoneSending());
        // The phone is told about the stop by a request of its own, which may arrive after the run
        // has ended, so it is waited for.
        QTRY_COMPARE(_phone->pathsWith(pause ? "/t-1/pause" : "/t-1/cancel").size(), 1);
        QVERIFY(_phone->dataRequests().isEmpty());

        _phone->offer = [](const Json &, const QString &id) {
            return offerAnswer(id, true);
        };
        // An entry left in the sending phase is not skipped by a new run: it is offered a second
        // time, accepted at once and completed.
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        QCOMPARE(_phone->offers().size(), 2);
    }

    void receivedBytesBeyondTheSize()
    {
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        // The phone claims to hold 1,000,000 bytes of a 3000-byte file. The claim must be cut down
        // to the file's size, or the sent count would pass the end of the file.
        _phone->offer = [](const Json &, const QString &id) {
            return offerAnswer(id, true, 1'000'000);
        };
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        QCOMPARE(controller.phoneSendFiles()[0].sentBytes(), 3000);
        // Connected and closed with nothing written.
        QTRY_COMPARE(_phone->fake.requests.size(), 3);
        QVERIFY(_phone->fake.requests.last().headerText.isEmpty());
    }

    void pauseDuringUploadThenResume()
    {
        PairingController &controller = startPaired();
        // Far larger than what the loopback socket buffers hold: the pause at 1 MiB comes while
        // most of the file is still unsent, however fast the phone reads.
        const QByteArray bytes = sample(24 * 1024 * 1024);
        const QString path = makeFile(u"big.bin"_s, bytes);
        controller.addPhoneSendFiles({path});
        // Called as the upload's body grows. It removes itself before pausing, so the pause is
        // asked for once however many more bytes come in.
        _phone->fake.onBody = [&controller, this](const FakePhone::Request &request) {
            if (request.body.size() >= 1024 * 1024 && controller.isPhoneSending()) {
                _phone->fake.onBody = nullptr;
                controller.pausePhoneSend();
            }
        };
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::paused});
        const PhoneOutgoingFile paused = controller.phoneSendFiles()[0];
        QVERIFY(!controller.phoneSendError());
        // The phone had taken in at least 1 MiB when the pause came, so the sent count is no lower
        // than that, and it must still be short of the full 24 MiB.
        QVERIFY(paused.sentBytes() >= 1024 * 1024 && paused.sentBytes() < bytes.size());
        QCOMPARE(paused.transferId(), std::optional(u"t-1"_s));
        QTRY_COMPARE(_phone->pathsWith("/t-1/pause").size(), 1);
        // The broken-off upload is recorded once the phone notices that the connection has closed,
        // which can be later than the end of the run.
        QTRY_COMPARE(_phone->dataRequests().size(), 1);
        // What the phone really received. Bytes counted as sent may have been lost with the
        // connection, so this can be less than the entry's sent count, and the resumed upload has
        // to follow the phone's number.
        const QByteArray held = _phone->dataRequests()[0].body;
        QVERIFY(!_phone->dataRequests()[0].complete);
        QVERIFY(bytes.startsWith(held));

        // The phone answers the new offer with what it holds; the upload goes on from there.
        _phone->offer = [&held](const Json &, const QString &) {
            // The same transfer id is answered again, together with the number of bytes held.
            return offerAnswer(u"t-1"_s, true, held.size());
        };
        await(controller.resumePhoneSend());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        QCOMPARE(_phone->pathsWith("/t-1/resume").size(), 1);
        QCOMPARE(_phone->dataRequests().size(), 2);
        const FakePhone::Request rest = _phone->dataRequests()[1];
        QCOMPARE(rest.header("x-kestrelink-offset"), QByteArray::number(held.size()));
        // The two bodies must join into the original without a gap or an overlap. This would catch
        // an offset header that is right while the body starts somewhere else.
        QCOMPARE(held + rest.body, bytes);
    }

    void resetListDuringUpload()
    {
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles(
            {makeFile(u"big.bin"_s, sample(4 * 1024 * 1024)), makeFile(u"b.bin"_s, "b")});
        _phone->fake.onBody = [&controller, this](const FakePhone::Request &request) {
            if (request.body.size() >= 1024 * 1024) {
                _phone->fake.onBody = nullptr;
                // Clearing during an upload ends the run as a wish of the user and not as a
                // failure: no message is left, the phone gets a cancel, and the second file is not
                // offered.
                controller.clearPhoneSendFiles();
            }
        };
        await(controller.sendQueuedFilesToPhone());
        QVERIFY(controller.phoneSendFiles().isEmpty());
        QVERIFY(!controller.phoneSendError());
        QVERIFY(!controller.isPhoneSending());
        QTRY_COMPARE(_phone->pathsWith("/t-1/cancel").size(), 1);
        QCOMPARE(_phone->offers().size(), 1);
    }

    void progressIsThrottled()
    {
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(1024 * 1024 + 10))});
        QList<qint64> published;
        connect(&controller, &PairingController::changed, this, [&] {
            const auto &files = controller.phoneSendFiles();
            // The signal is also sent for changes that don't touch the byte count, so a value is
            // noted when it differs from the last one. The list may be empty at that moment, hence
            // the check before the first entry is read.
            if (!files.isEmpty() && (published.isEmpty() || published.last() != files[0].sentBytes())) {
                published.append(files[0].sentBytes());
            }
        });
        await(controller.sendQueuedFilesToPhone());
        // The clock stands still: one update per 128 KiB, and the last byte.
        QList<qint64> expected{0};
        for (qint64 at = PhoneSendQueue::kProgressBytes; at <= 1024 * 1024;
             at += PhoneSendQueue::kProgressBytes) {
            expected.append(at);
        }
        expected.append(1024 * 1024 + 10);
        QCOMPARE(published, expected);
    }

    // The upload's speed is worked out once per interval and at the last byte, not at every
    // publication: on a clock that stands still only the last byte gives one (over the shortest time).
    void speedOnAStillClock()
    {
        PairingController &controller = startPaired();
        const qint64 size = 1024 * 1024 + 10;
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(size))});
        QList<qint64> speeds;
        connect(&controller, &PairingController::changed, this, [&] {
            const qint64 speed = controller.transferActivity().bytesPerSecond();
            if (speeds.isEmpty() || speeds.last() != speed) {
                speeds.append(speed);
            }
        });
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        // The elapsed time is 0 ms and counts as the shortest time, 1 ms. 1,048,586 bytes in 1 ms
        // are 1,048,586,000 bytes per second. The zeros are the values before the upload is
        // measured and after the run has ended.
        QCOMPARE(speeds, (QList<qint64>{0, size * 1000, 0}));
    }

    // On a clock that moves as the phone takes the bytes in, each speed is what the upload moved over
    // the time since it began, worked out at most once per interval (the last byte's apart).
    void speedFollowsTheClock()
    {
        PairingController &controller = startPaired();
        const qint64 size = 8 * 1024 * 1024;
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(size))});
        // Taken before the run, yet it is also the time the upload begins, because the clock moves
        // nowhere but in the upload handler below.
        const QDateTime start = _now;
        // One snapshot per signal. Speed, byte count and time have to be read at the same moment
        // for the formula further down to hold.
        struct Seen {
            qint64 speed = 0;
            qint64 sent = 0;
            QDateTime at;
        };
        QList<Seen> seen;
        connect(&controller, &PairingController::transferActivityChanged, this, [&] {
            seen.append({controller.transferActivity().bytesPerSecond(),
                         controller.phoneSendFiles()[0].sentBytes(), _clock->now()});
        });
        // The clock moves with the bytes that arrive (1 ms per 16 KiB), not with how the socket
        // happens to cut them, so there are progress steps between the first and the last byte.
        auto arrived = std::make_shared<qint64>(0);
        _phone->fake.onBody = [this, arrived](const FakePhone::Request &request) {
            // The offer has a body too; it must not move the clock, or the upload would begin
            // later than the start time noted above.
            if (request.path.endsWith("/data")) {
                const qint64 now = request.body.size();
                // Subtracting the two quotients keeps remainders from getting lost between pieces.
                // A body of 20000 bytes gives 1 ms, and growing to 40000 adds 2 - 1 = 1 ms, so the
                // total stays at bytes / 16384. The full 8 MiB come to 512 ms.
                advance(std::chrono::milliseconds((now / 16384) - (*arrived / 16384)));
                *arrived = now;
            }
        };
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});

        QList<Seen> measured;
        for (const Seen &one : seen) {
            if (one.speed > 0) {
                measured.append(one);
            }
        }
        QVERIFY(measured.size() >= 2);
        QVERIFY2(measured.first().sent < size, "no speed before the last byte");
        QCOMPARE(measured.last().sent, size);
        for (qsizetype i = 0; i < measured.size(); ++i) {
            const Seen &one = measured[i];
            // The shortest time is 1 ms, as in speedOnAStillClock(), so a measurement at the very
            // start does not divide by zero.
            const qint64 elapsed = std::max<qint64>(1, start.msecsTo(one.at));
            QCOMPARE(one.speed,
                     std::llround(static_cast<double>(one.sent) * 1000.0 / static_cast<double>(elapsed)));
            // The measurement at the last byte is left out, since it is made at once even when the
            // interval since the one before has not passed.
            if (i > 0 && one.sent < size) {
                QVERIFY(measured[i - 1].at.msecsTo(one.at) >= PhoneSendQueue::kProgressInterval.count());
            }
        }
        // The end of the run clears the activity, so the last signal reports no speed.
        QCOMPARE(seen.last().speed, 0);
        QCOMPARE(controller.transferActivity(), TransferActivity());
    }

    void missingFile()
    {
        PairingController &controller = startPaired();
        const QString a = makeFile(u"a.bin"_s, "abc");
        controller.addPhoneSendFiles({a});
        // Removed after it was queued, so adding it succeeds and the run is the first to find it
        // gone. The file fails before the phone is offered anything.
        QFile::remove(a);
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::failed});
        QCOMPARE(controller.phoneSendError(),
                 std::optional(u"Could not read a.bin. Choose the file again and send."_s));
        QVERIFY(_phone->offers().isEmpty());
    }

    // --- finding the phone ------------------------------------------------------------------------

    void unreachablePhone_data()
    {
        QTest::addColumn<QByteArray>("discover");
        // The answers differ from a proper one in the id, the role, the platform or the success
        // flag. The last row carries the right id under another key and is the one that counts as
        // the phone.
        QTest::newRow("another phone at the address")
            << QByteArray(R"({"success":true,"id":"other-phone","platform":"android","role":"phone"})");
        QTest::newRow("a desktop") << QByteArray(R"({"success":true,"id":"fake-phone","role":"desktop"})");
        QTest::newRow("a Windows computer")
            << QByteArray(R"({"success":true,"id":"fake-phone","platform":"Windows 11"})");
        QTest::newRow("no success") << QByteArray(R"({"id":"fake-phone","platform":"android"})");
        QTest::newRow("the id under the desktop's key")
            << QByteArray(R"({"success":true,"desktopDeviceId":"fake-phone","platform":"android"})");
    }
    void unreachablePhone()
    {
        QFETCH(QByteArray, discover);
        PairingController &controller = startPaired();
        _phone->discoverBody = discover;
        const bool reachable = await(controller._phoneHttpReachable(u"127.0.0.1"_s, _phone->fake.port(),
                                                                    QString::fromLatin1(kPhoneId)));
        // The expected result hangs on the row's name, so renaming that row means changing this
        // text as well.
        QCOMPARE(reachable, QByteArray(QTest::currentDataTag()) == "the id under the desktop's key");
        if (reachable) {
            return;
        }
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, "abc")});
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(
            controller.phoneSendError(),
            std::optional(
                u"Could not reach the phone. Keep Kestrelink open on the phone and stay on the same Wi-Fi."_s));
        // The phone was not found, so the file was not tried. It stays ready and is not marked as
        // failed.
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::ready});
        QVERIFY(_phone->offers().isEmpty());
        QVERIFY(!controller.isPhoneSending());
    }

    void pickingTheReachablePhone()
    {
        PairingController &controller = startPaired();
        const quint16 port = _phone->fake.port();
        const NearbyDevice other(u"other-phone"_s, u"Other"_s, u"127.0.0.1"_s, port, u"android"_s);
        const NearbyDevice paired(QString::fromLatin1(kPhoneId), u"Fake"_s, u"127.0.0.1"_s, port,
                                  u"android"_s);
        // The device in the list has the paired phone's address and port but another id. The id
        // decides, so there is no match even though the paired phone would answer there.
        QCOMPARE(await(controller._pickReachablePhone({other}, QString::fromLatin1(kPhoneId))), std::nullopt);
        QCOMPARE(await(controller._pickReachablePhone({other, paired}, QString::fromLatin1(kPhoneId))),
                 std::optional(paired));
        // Named as the paired phone, but something else answers there.
        _phone->discoverBody = R"({"success":true,"id":"other-phone","platform":"android"})";
        // A matching id in the list is not enough either: the device has to give that id itself
        // when asked at its address.
        QCOMPARE(await(controller._pickReachablePhone({paired}, QString::fromLatin1(kPhoneId))),
                 std::nullopt);
        // Addresses outside the rule are not asked.
        QVERIFY(
            !await(controller._phoneHttpReachable(u"169.254.0.9"_s, port, QString::fromLatin1(kPhoneId))));
        QVERIFY(!await(controller._phoneHttpReachable(u"127.0.0.1"_s, 0, QString::fromLatin1(kPhoneId))));
    }

    void storedEndpointIsKeptCurrent()
    {
        PairingController &controller = startPaired();
        const std::optional<ConnectedDevice> phone = await(controller._ensureReachablePhone());
        QVERIFY(phone);
        QCOMPARE(phone->ipAddress(), u"127.0.0.1"_s);
        QCOMPARE(phone->port(), _phone->fake.port());
        // The stored address is asked first, and its good answer is enough: one discovery request
        // and no other traffic.
        QCOMPARE(_phone->fake.paths(), QList<QByteArray>{"/api/v1/discover"});
    }

    void failureMessages_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const QString busy =
            u"Could not send x. The phone is still closing the last transfer — try again in a moment."_s;
        const QString again = u"Could not send x. Keep Kestrelink open on the phone and try again."_s;
        const QString reread = u"Could not read x. Choose the file again and send."_s;
        const QString back =
            u"Could not send x. Keep Kestrelink open on the phone — the desktop could not open a connection back to it."_s;
        const QString wifi = u"Could not send x. Is the phone on the same Wi-Fi?"_s;
        // The message is chosen from the error's text. "connection" alone does not decide it: a
        // refused or closed connection asks to try again, while one that timed out while
        // connecting says that the desktop could not get through to the phone.
        QTest::newRow("busy") << u"transfer_in_progress"_s << busy;
        QTest::newRow("not an object") << u"invalid_json"_s << again;
        QTest::newRow("refused") << u"Connection refused by the phone"_s << again;
        QTest::newRow("closed") << u"connection closed by the phone"_s << again;
        QTest::newRow("missing") << u"missing_file"_s << reread;
        QTest::newRow("address") << u"Invalid phone address"_s << back;
        QTest::newRow("connect timed out") << u"connection to the phone timed out"_s << back;
        QTest::newRow("os") << u"os error: Permission denied"_s << back;
        QTest::newRow("unreachable") << u"network unreachable"_s << back;
        QTest::newRow("not accepted") << u"not_accepted"_s << wifi;
        QTest::newRow("upload failed") << u"upload_failed"_s << wifi;
        QTest::newRow("incomplete") << u"Incomplete HTTP response from phone"_s << wifi;
    }
    void failureMessages()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(PairingController::_phoneSendFailureMessage(u"x"_s, error), message);
    }

    void unpairingIsNotUndoneByARunningSearch()
    {
        PairingController &controller = startPaired();
        // The search is under way (asking the stored address) when the phone is unpaired.
        auto search = controller._ensureReachablePhone();
        await(controller.disconnect(false));
        // The stored address may still answer after the unpairing. The search must then drop its
        // result, because keeping the endpoint current would write connected_phone.json again and
        // bring the pairing back.
        QCOMPARE(await(std::move(search)), std::nullopt);
        QVERIFY(!controller.connectedDevice().has_value());
        QVERIFY(!QFileInfo::exists(file(u"connected_phone.json"_s)));
    }

    void unpairingEndsTheRun()
    {
        PairingController &controller = startPaired();
        // Two files, so that a run going on after the unpairing would show up as a second offer.
        controller.addPhoneSendFiles(
            {makeFile(u"a.bin"_s, sample(3000)), makeFile(u"b.bin"_s, sample(3000))});
        offersStayPending();
        auto run = controller.sendQueuedFilesToPhone();
        QTRY_VERIFY(controller.phoneTransferId().has_value());
        await(controller.disconnect(false));
        advance(PhoneSendQueue::kAcceptPoll);
        await(std::move(run));
        QVERIFY(!controller.isPhoneSending());
        QCOMPARE(_phone->offers().size(), 1);
        QVERIFY(!controller.connectedDevice().has_value());
    }

    void disposalWhileARunWaits()
    {
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        offersStayPending();
        auto run = controller.sendQueuedFilesToPhone();
        QTRY_VERIFY(controller.phoneTransferId().has_value());
        // The reference to the controller is dead from here on, so the test uses nothing but the
        // run's own handle. The run wakes at its next poll time and has to finish without the
        // object it was started on.
        _controller.reset();
        advance(PhoneSendQueue::kAcceptPoll);
        await(std::move(run));
    }

    // --- waiting for the phone to come back -------------------------------------------------------

    void whatWaitingCures_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("cured");
        QTest::newRow("not found") << PhoneSendQueue::kPhoneNotFound << true;
        QTest::newRow("refused") << u"Connection refused"_s << true;
        QTest::newRow("reset") << u"connection reset by peer"_s << true;
        QTest::newRow("closed") << u"connection closed before the answer"_s << true;
        QTest::newRow("closed unanswered") << u"Incomplete HTTP response from phone"_s << true;
        QTest::newRow("time-out") << u"Request timed out"_s << true;
        QTest::newRow("no route") << u"Network unreachable"_s << true;
        QTest::newRow("socket gone") << u"os error: Socket is not connected"_s << true;
        QTest::newRow("declined") << u"declined"_s << false;
        QTest::newRow("not accepted in time") << u"not_accepted"_s << false;
        QTest::newRow("missing file") << u"missing_file"_s << false;
        QTest::newRow("cancelled on the phone") << u"cancelled"_s << false;
        QTest::newRow("phone's own failure") << u"upload_failed"_s << false;
    }
    void whatWaitingCures()
    {
        QFETCH(QString, error);
        QFETCH(bool, cured);
        QCOMPARE(PhoneSendQueue::curedByPhoneReturn(error), cured);
    }

    // The second file's upload is cut off and the phone goes away; the batch waits, asks the stored
    // address at growing intervals, and when the phone answers again goes on from the bytes it holds.
    void waitingForThePhoneToComeBack()
    {
        PairingController &controller = startPaired();
        QStringList notices;
        controller.setOnPhoneBatchEnded([&notices](const QString &text) { notices.append(text); });
        const QByteArray second = sample(9000, 2);
        const QString a = makeFile(u"a.bin"_s, sample(3000, 1));
        const QString b = makeFile(u"b.bin"_s, second);
        controller.addPhoneSendFiles({a, b});
        int offersOfB = 0;
        _phone->offer = [this, &offersOfB](const Json &offer, const QString &id) {
            if (offer["fileName"] != "b.bin") {
                return offerAnswer(id, true);
            }
            // The first offer of b.bin leads to an upload that is cut off. The second, made after
            // the wait, reports 4096 bytes held under a new transfer id.
            if (++offersOfB == 1) {
                _phone->dataAnswer = {}; // the connection closes before the phone answers
                return offerAnswer(id, true);
            }
            return offerAnswer(u"t-b"_s, true, 4096);
        };
        await(controller.sendQueuedFilesToPhone());
        // The phone goes away after the run has ended, so the failure comes from the broken
        // upload, and the checks that follow find nobody. The good upload answer is put back now
        // for the moment it returns.
        _phone->away = true;
        _phone->dataAnswer = FakePhone::answer(200, R"({"success":true})");
        QCOMPARE(phases(), (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::failed}));
        QVERIFY(controller.isWaitingForPhone());
        QCOMPARE(controller.phoneSendError(),
                 std::optional(u"Could not send b.bin. Is the phone on the same Wi-Fi?"_s));
        // The waiting file is kept for a restart; the sent one is not.
        const Json kept = Json::parse(readAll(file(u"send_queue.json"_s)).toStdString(), nullptr, false);
        QCOMPARE(jtext(kept["phoneDeviceId"]), QString::fromLatin1(kPhoneId));
        QCOMPARE(kept["files"].size(), 1u);
        QCOMPARE(jtext(kept["files"][0]["path"]), b);

        // Checks after 5 s (with a search of the LAN), then 10, 20, 40, 60, 60 s.
        QCOMPARE(controller._nextPhoneCheckAt(), std::optional(_now.addSecs(5)));
        // Each round moves the clock exactly to the planned check and compares the wait chosen
        // after it. The first round goes forward 5 s and finds the next check 10 s away. The
        // repeated 60 shows that the wait stops growing.
        for (const int next : {10, 20, 40, 60, 60}) {
            const int asked = _phone->discoverRequests();
            advance(std::chrono::milliseconds(_now.msecsTo(*controller._nextPhoneCheckAt())));
            // There is no next time while a check is running. The check uses real sockets and may
            // search the network, so it gets up to ten seconds of real time.
            QTRY_VERIFY_WITH_TIMEOUT(controller._nextPhoneCheckAt().has_value(), 10000);
            QCOMPARE(*controller._nextPhoneCheckAt(), _now.addSecs(next));
            QVERIFY(_phone->discoverRequests() > asked);
            QVERIFY(controller.isWaitingForPhone());
        }
        QVERIFY(notices.isEmpty());

        // Back: the next check finds it, and the second file goes on from the phone's 4096 bytes.
        _phone->away = false;
        // The last wait was 60 s, so this reaches the next check exactly.
        advance(60s);
        QTRY_COMPARE_WITH_TIMEOUT(phases(),
                                  (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::complete}), 10000);
        QTRY_VERIFY(!controller.isPhoneSending());
        QVERIFY(!controller.isWaitingForPhone());
        QVERIFY(!controller.phoneSendError());
        const FakePhone::Request resumed = _phone->dataRequests().last();
        QCOMPARE(resumed.header("x-kestrelink-offset"), QByteArray("4096"));
        // 9000 - 4096 = 4904 bytes are left to send. The offset header and the body have to agree
        // on where they begin.
        QCOMPARE(resumed.body, second.mid(4096));
        // One notice for the whole batch, not one per file, and none for the checks that found
        // nobody.
        QCOMPARE(notices, QStringList{u"All files sent to Fake"_s});
        QVERIFY(!QFileInfo::exists(file(u"send_queue.json"_s)));
        QVERIFY(!controller._nextPhoneCheckAt());
    }

    // A scan that lists the paired phone somewhere else lets a waiting batch go on at once, when the
    // phone answers there as itself; an announce under another id changes nothing.
    void announcedPhoneEndsTheWait()
    {
        PairingController &controller = startPaired();
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        _phone->away = true;
        await(controller.sendQueuedFilesToPhone());
        QVERIFY(controller.isWaitingForPhone());
        ScriptedPhone moved; // the same phone, elsewhere
        const quint16 port = moved.fake.port();
        controller._phonesAnnounced(
            {NearbyDevice(u"other-phone"_s, u"Other"_s, u"127.0.0.1"_s, port, u"android"_s)});
        // That nothing happens cannot be polled for, so the test allows some real time in which a
        // wrong request could have reached the phone.
        QTest::qWait(300);
        QVERIFY(controller.isWaitingForPhone());
        QVERIFY(moved.fake.requests.isEmpty());
        controller._phonesAnnounced(
            {NearbyDevice(QString::fromLatin1(kPhoneId), u"Fake"_s, u"127.0.0.1"_s, port, u"android"_s)});
        QTRY_COMPARE_WITH_TIMEOUT(phases(), QList{PhoneOutgoingPhase::complete}, 10000);
        // The place the phone was found at becomes the stored endpoint, so later runs ask there
        // and not at the old port.
        QCOMPARE(controller.connectedDevice()->port(), port);
        QCOMPARE(moved.offers().size(), 1);
        QVERIFY(!controller.isWaitingForPhone());
    }

    // A batch starts waiting; the user (or the phone, by declining) ends it, and the phone is asked
    // no more.
    void waitingEnds_data()
    {
        // An empty notice stands for an end the user brought about. A notice is expected when the
        // batch ends without the user's doing.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("notice");
        QTest::newRow("stop waiting") << u"stop"_s << QString();
        QTest::newRow("pause") << u"pause"_s << QString();
        QTest::newRow("reset list") << u"reset"_s << QString();
        QTest::newRow("remove a file") << u"remove"_s << QString();
        QTest::newRow("unpair") << u"unpair"_s << QString();
        QTest::newRow("the phone declines when back")
            << u"decline"_s
            << u"Sending to Fake stopped. Could not send a.bin. Is the phone on the same Wi-Fi?"_s;
        QTest::newRow("the file changed meanwhile")
            << u"change"_s
            << u"Sending to Fake stopped. Could not read a.bin. Choose the file again and send."_s;
    }
    void waitingEnds()
    {
        QFETCH(QString, how);
        QFETCH(QString, notice);
        PairingController &controller = startPaired();
        QStringList notices;
        controller.setOnPhoneBatchEnded([&notices](const QString &text) { notices.append(text); });
        const QString a = makeFile(u"a.bin"_s, sample(3000));
        controller.addPhoneSendFiles({a});
        _phone->away = true;
        await(controller.sendQueuedFilesToPhone());
        QVERIFY(controller.isWaitingForPhone());
        QVERIFY(QFileInfo::exists(file(u"send_queue.json"_s)));

        if (how == u"stop"_s) {
            controller.stopWaitingForPhone();
        } else if (how == u"pause"_s) {
            controller.pausePhoneSend();
        } else if (how == u"reset"_s) {
            controller.clearPhoneSendFiles();
        } else if (how == u"remove"_s) {
            controller.removePhoneSendFile(a);
        } else if (how == u"unpair"_s) {
            await(controller.disconnect(false));
        } else {
            if (how == u"decline"_s) {
                _phone->offer = [](const Json &, const QString &id) {
                    return offerAnswer(id, false);
                };
                _phone->statusWords = {u"declined"_s};
            } else {
                // The new content has the same length as the old, 3000 bytes, so the size cannot
                // give the change away.
                writeAll(a, sample(3000, 7));
                QFile touched(a);
                // Qt sets a file's time through an open handle. The time is moved an hour back
                // because a rewrite soon after the first one could otherwise leave a time too
                // close to the queued one to tell apart.
                QVERIFY(touched.open(QIODevice::ReadWrite));
                QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                            QFileDevice::FileModificationTime));
            }
            _phone->away = false;
            // The first check is due 5 s after the wait began.
            advance(5s);
            // The phone's answer is asked for every 400 ms of the controller's time.
            for (int i = 0; i < 400 && notices.isEmpty(); ++i) {
                QTest::qWait(25);
                advance(PhoneSendQueue::kAcceptPoll);
            }
            QTRY_VERIFY(!controller.isPhoneSending());
            QCOMPARE(phases(), QList{PhoneOutgoingPhase::failed});
        }
        QVERIFY(!controller.isWaitingForPhone());
        QVERIFY(!controller._nextPhoneCheckAt());
        QVERIFY(!QFileInfo::exists(file(u"send_queue.json"_s)));
        QCOMPARE(notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        // Nothing more is asked or sent, however long it stays open.
        const int asked = _phone->discoverRequests();
        const qsizetype offered = _phone->offers().size();
        _phone->away = false;
        // Twelve minutes in steps of 60 s, the longest wait between checks, so a check still
        // planned would come due.
        for (int i = 0; i < 12; ++i) {
            advance(60s);
        }
        QTest::qWait(200);
        QCOMPARE(_phone->discoverRequests(), asked);
        QCOMPARE(_phone->offers().size(), offered);
        if (how == u"change"_s) {
            // The change is noticed before the file is offered, so the phone has not even heard
            // its name.
            QVERIFY(_phone->offers().isEmpty());
        }
    }

    // A phone that answers its discovery but drops every upload is not tried without end.
    void retriesAreBounded()
    {
        PairingController &controller = startPaired();
        QStringList notices;
        controller.setOnPhoneBatchEnded([&notices](const QString &text) { notices.append(text); });
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        // With an empty answer the phone closes the connection after the upload. The failure
        // counts as one that waiting cures, although the phone keeps answering its discovery.
        _phone->dataAnswer = {};
        await(controller.sendQueuedFilesToPhone());
        for (int wait = 0; wait < PhoneSendQueue::kMaxWaitsPerFile && notices.isEmpty(); ++wait) {
            QVERIFY(controller.isWaitingForPhone());
            const qsizetype uploads = _phone->dataRequests().size();
            // Finding the phone starts the intervals over, so after each failed upload the next
            // check is again 5 s away and not 10 or 20.
            advance(5s);
            QTRY_VERIFY_WITH_TIMEOUT(_phone->dataRequests().size() > uploads && !controller.isPhoneSending(),
                                     10000);
        }
        // The first attempt plus one for each wait allowed to the file. After that the batch ends
        // with a notice, which must not come earlier, since the loop above would then stop short
        // of this count.
        QCOMPARE(_phone->dataRequests().size(), 1 + PhoneSendQueue::kMaxWaitsPerFile);
        QVERIFY(!controller.isWaitingForPhone());
        QCOMPARE(notices,
                 QStringList{u"Sending to Fake stopped. Could not send a.bin. Is the phone on the same "
                             u"Wi-Fi?"_s});
    }

    // The waiting files outlive the app: a new start waits again and finishes the batch.
    void waitingSurvivesARestart()
    {
        PairingController &first = startPaired();
        const QByteArray bytes = sample(5000);
        const QString a = makeFile(u"a.bin"_s, bytes);
        first.addPhoneSendFiles({a});
        _phone->dataAnswer = {};
        await(first.sendQueuedFilesToPhone());
        QVERIFY(first.isWaitingForPhone());
        // Closing the app must leave the saved list in place, unlike the user's ways of ending the
        // wait in waitingEnds().
        first.dispose();
        _controller.reset();

        _phone->dataAnswer = FakePhone::answer(200, R"({"success":true})");
        _phone->offer = [](const Json &, const QString &) {
            return offerAnswer(u"t-1"_s, true, 1000);
        };
        // Plain start() is enough here, as the pairing written by startPaired() is still on disk.
        // Waiting begins again without a new call to send.
        PairingController &again = start();
        QVERIFY(again.isWaitingForPhone());
        QCOMPARE(again.phoneSendFiles().size(), 1);
        const PhoneOutgoingFile restored = again.phoneSendFiles().first();
        QCOMPARE(restored.path(), a);
        QCOMPARE(restored.phase(), PhoneOutgoingPhase::ready);
        // A failed file is kept as it was before its last attempt.
        QCOMPARE(restored.transferId(), std::nullopt);
        // The saved modification time has to come back unchanged, because it is what tells later
        // whether the file is still the one that was chosen.
        QCOMPARE(restored.modifiedAt(), QFileInfo(a).lastModified().toMSecsSinceEpoch());
        advance(5s);
        QTRY_COMPARE_WITH_TIMEOUT(phases(), QList{PhoneOutgoingPhase::complete}, 10000);
        // The phone reported 1000 bytes held, so the last 4000 of 5000 are sent. The count comes
        // from the phone's answer and not from the saved list.
        QCOMPARE(_phone->dataRequests().last().body, bytes.mid(1000));
        QTRY_VERIFY(!QFileInfo::exists(file(u"send_queue.json"_s)));
    }

    void damagedWaitingFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A well-formed entry shared by several rows, so in those rows the fault lies in what
        // surrounds it or in its being listed twice.
        const QByteArray entry = R"({"path":"/tmp/a.bin","name":"a.bin","sizeBytes":3,"modifiedAt":0,)"
                                 R"("sentBytes":0,"transferId":null})";
        QTest::newRow("not JSON") << QByteArray("{\"phoneDeviceId\":");
        QTest::newRow("another phone") << R"({"phoneDeviceId":"other-phone","files":[)" + entry + "]}";
        QTest::newRow("no phone") << R"({"files":[)" + entry + "]}";
        QTest::newRow("files not a list") << QByteArray(R"({"phoneDeviceId":"fake-phone","files":{}})");
        // A repeated path makes the whole list count as damaged; the first entry is not kept
        // either.
        QTest::newRow("the same path twice")
            << R"({"phoneDeviceId":"fake-phone","files":[)" + entry + "," + entry + "]}";
        QTest::newRow("size 0") << QByteArray(
            R"({"phoneDeviceId":"fake-phone","files":[{"path":"/tmp/a.bin",)"
            R"("sizeBytes":0}]})");
        QTest::newRow("transfer id a number")
            << QByteArray(R"({"phoneDeviceId":"fake-phone","files":[{"path":"/tmp/a.bin","sizeBytes":3,)"
                          R"("transferId":7}]})");
        QTest::newRow("no files") << QByteArray(R"({"phoneDeviceId":"fake-phone","files":[]})");
    }
    void damagedWaitingFile()
    {
        QFETCH(QByteArray, content);
        // Written before the controller starts, because the list is read at the start. Whatever is
        // wrong with it, the controller comes up with an empty queue and plans no check.
        writeAll(file(u"send_queue.json"_s), content);
        PairingController &controller = startPaired();
        QVERIFY(controller.phoneSendFiles().isEmpty());
        QVERIFY(!controller.isWaitingForPhone());
        QVERIFY(!controller._nextPhoneCheckAt());
    }

    // The file as written keeps its keys in order and reads back as it was.
    void waitingFileRoundTrip()
    {
        // The conversion works on values alone, so the path need not exist. The progress of 0.5
        // agrees with 4500 of 9000 bytes, which matters because the text below holds neither
        // progress nor phase.
        const PhoneOutgoingFile file =
            PhoneOutgoingFile(u"/home/ana/b.bin"_s, u"b.bin"_s, 9000, 1700000000123)
                .copyWith(PhoneOutgoingPhase::ready, 0.5, 4500, u"t-9"_s);
        const PhoneSendQueueStore::Saved saved{u"fake-phone"_s, {file}};
        const Json json = PhoneSendQueueStore::toJson(saved);
        QCOMPARE(
            QByteArray::fromStdString(json.dump()),
            QByteArray(
                R"({"phoneDeviceId":"fake-phone","files":[{"path":"/home/ana/b.bin","name":"b.bin",)"
                R"("sizeBytes":9000,"modifiedAt":1700000000123,"sentBytes":4500,"transferId":"t-9"}]})"));
        // Equality with the saved entry means that the phase and the progress are supplied on
        // reading: ready, and the share worked out from the two byte counts.
        const auto read = PhoneSendQueueStore::fromJson(json);
        QVERIFY(read.has_value());
        QCOMPARE(read->phoneDeviceId, saved.phoneDeviceId);
        QCOMPARE(read->files, saved.files);
    }
};

// Runs with a core application and no window system, which still provides the event loop that the
// sockets, signals and QTRY waits depend on. The moc include that follows is needed because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestPhoneSendQueue)
#include "tst_phone_send_queue.moc"
