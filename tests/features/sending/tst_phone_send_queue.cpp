// The queue of files for the phone on its own, against a scripted phone on loopback (the one
// address its client may ask), with the paired phone and the waiting files in a temporary folder and
// a clock moved by the test.
#include "features/sending/send_queue_fixture.h"
#include "support/raw_http_client.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Fills each byte from its index and the seed, so a test can rebuild the expected content without
// storing it: with seed 1, byte 0 is 31, byte 1 is 44 and byte 509 is 249. Since 13 is odd, the
// first term alone would repeat every 256 bytes; i / 509 shifts the pattern so that it repeats
// only after 65152. A resume at 4096 instead of 0 therefore gives different bytes.
QByteArray sample(qsizetype size, int seed = 1)
{
    // Uninitialized storage will do because the loop writes every byte before the array is
    // returned.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + seed * 31 + i / 509) & 0xff);
    }
    return bytes;
}

} // namespace

// Qt Test runs the private slots, taking the rows of a slot from the one with the same name plus
// _data, and calls init and cleanup around each row. The fixture's folder, clock and phone are
// therefore new for every row, while `_files` belongs to the one test object and stays for the
// whole run: tests that use the same file name share one path. The helpers above the slots section
// are plain methods, so they are not run as tests.
class TestPhoneSendQueue : public SendQueueFixture {
    Q_OBJECT

    QTemporaryDir _files;

    // Returns the full path, which is also what the queue uses to tell files apart. The file lies
    // outside the folder that holds the queue's own JSON files.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = _files.filePath(name);
        writeAll(path, bytes);
        return path;
    }

    // The phone's user never answers an offer.
    void offersStayPending()
    {
        // Both halves are needed: an unaccepted offer makes the queue ask for the status, and the
        // scripted phone's default status word is "accepted", which would let the upload start at
        // the first question.
        _phone->offer = [](const Json &, const QString &id) {
            return offerAnswer(id, false);
        };
        _phone->statusWords = {u"pending"_s};
    }

    // The entry as the queue makes it for a file on disk.
    static PhoneOutgoingFile queued(const QString &path, const QString &name, qint64 size)
    {
        // The modification time is read from disk at the moment of the call, so the expected entry
        // matches only while the file is as it was when queued.
        return PhoneOutgoingFile(path, name, size, QFileInfo(path).lastModified().toMSecsSinceEpoch());
    }

    // The phases in list order, so that one comparison checks the number of files, their order and
    // their state.
    QList<PhoneOutgoingPhase> phases() const
    {
        QList<PhoneOutgoingPhase> result;
        for (const PhoneOutgoingFile &file : _queue->files()) {
            result.append(file.phase());
        }
        return result;
    }

private Q_SLOTS:
    // Only the folder, clock and phone are made here. Each test starts the queue itself, because
    // some must first write files that the start reads.
    void init() { initFixture(); }
    // Stops the queue before its folder and phone go away; it also copes with a test that has
    // already destroyed the queue.
    void cleanup() { cleanupFixture(); }

    // --- the queue --------------------------------------------------------------------------------

    void addingFiles()
    {
        // No phone is stored in the folder: filling and editing the list has to work without one.
        PhoneSendQueue &queue = start();
        const QString a = makeFile(u"a.pdf"_s, "aaa");
        const QString b = makeFile(u"b.jpg"_s, "bbbb");
        QSignalSpy changed(&queue, &PhoneSendQueue::changed);
        // The repeated path and the empty one are dropped, so four arguments give two entries. The
        // second call brings only a known path, which is why the signal count below is 1 and not
        // 2.
        queue.addPhoneSendFiles({a, a, u""_s, b});
        queue.addPhoneSendFiles({b});
        QCOMPARE(queue.files(),
                 (QList<PhoneOutgoingFile>{queued(a, u"a.pdf"_s, 3), queued(b, u"b.jpg"_s, 4)}));
        QCOMPARE(changed.size(), 1);
        // Dropping duplicates and empty paths is no error, unlike the unreadable paths further
        // down.
        QVERIFY(!queue.error());

        // Only paths already queued (or empty ones): nothing changes, nobody is told.
        queue.addPhoneSendFiles({a, u""_s});
        queue.addPhoneSendFiles({});
        QCOMPARE(changed.size(), 1);

        // A folder, an empty file and a missing path queue nothing and say so.
        const QString empty = makeFile(u"empty.txt"_s, "");
        // All three are refused in one call, which gives one message and one signal: the count
        // goes from 1 to 2.
        queue.addPhoneSendFiles({_files.path(), empty, _files.filePath(u"gone.txt"_s)});
        QCOMPARE(queue.files().size(), 2);
        QCOMPARE(queue.error(),
                 std::optional(u"Could not read the selected files. Try Choose Files again."_s));
        QCOMPARE(changed.size(), 2);
        // A good file clears the message; removing works while no run is in progress.
        const QString c = makeFile(u"c.txt"_s, "c");
        queue.addPhoneSendFiles({c});
        QVERIFY(!queue.error());
        // The list was a, b, c; without a it holds two entries again and b moves to the front.
        queue.removePhoneSendFile(a);
        QCOMPARE(queue.files().size(), 2);
        QCOMPARE(queue.files().first().path(), b);
        queue.clearPhoneSendFiles();
        QVERIFY(queue.files().isEmpty());
    }

    // There is a file to send but no stored phone, so the run ends with a message before it opens
    // any connection.
    void runsThatCannotStart()
    {
        PhoneSendQueue &queue = start();
        const QString a = makeFile(u"a.pdf"_s, "aaa");
        queue.addPhoneSendFiles({a});
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(queue.error(), std::optional(u"Connect a phone before sending files."_s));
        QVERIFY(_phone->fake.requests.isEmpty());
    }

    // The reverse case: a phone is paired but no file can be sent, first because the list is empty
    // and then because its one entry is already complete.
    void nothingLeftToSend()
    {
        PhoneSendQueue &queue = startPaired();
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(queue.error(), std::optional(u"Choose files to send."_s));
        queue._setPhoneFile(0, PhoneOutgoingFile()); // outside the queue: nothing
        const QString a = makeFile(u"a.pdf"_s, "aaa");
        queue.addPhoneSendFiles({a});
        // Marks the entry complete by hand through the queue's own setter, so that no real
        // transfer adds requests to the phone's record.
        queue._setPhoneFile(0, queue.files()[0].with({.phase = PhoneOutgoingPhase::complete}));
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(queue.error(), std::optional(u"Choose files to send."_s));
        // Not even a discovery request was made, so the queue looks for something to send before
        // it looks for the phone.
        QVERIFY(_phone->fake.requests.isEmpty());
    }

    // --- one run ----------------------------------------------------------------------------------

    void threeFilesWhereTheSecondFails()
    {
        PhoneSendQueue &queue = startPaired();
        const QByteArray first = sample(5000, 1);
        const QString a = makeFile(u"a.bin"_s, first);
        const QString b = makeFile(u"b.bin"_s, sample(6000, 2));
        const QString c = makeFile(u"c.bin"_s, sample(7000, 3));
        queue.addPhoneSendFiles({a, b, c});
        // Captured by reference, so clearing it later lets the same offer script accept b.bin in
        // the second run.
        bool busy = true;
        _phone->offer = [&busy](const Json &offer, const QString &id) {
            if (offer["fileName"] == "b.bin" && busy) {
                return FakePhone::answer(409, R"({"success":false,"error":"transfer_in_progress"})");
            }
            return offerAnswer(id, true);
        };
        await(queue.sendQueuedFilesToPhone());
        // The run stops at the first failure: c was never tried and stays ready instead of failed.
        QCOMPARE(phases(), (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::failed,
                                  PhoneOutgoingPhase::ready}));
        QCOMPARE(
            queue.error(),
            std::optional(
                u"Could not send b.bin. The phone is still closing the last transfer — try again in a moment."_s));
        QVERIFY(!queue.isSending());
        QVERIFY(!queue.transferId());
        // One offer for a and one for b; c was not offered.
        QCOMPARE(_phone->offers().size(), 2);
        const Json offered = _phone->offers().first();
        // Compares the serialized text, so the order of the keys is checked as well as their
        // values. The sender's name and id come from the identity that the fixture sets at start.
        QCOMPARE(QByteArray::fromStdString(offered.dump()),
                 QByteArray(R"({"fileName":"a.bin","sizeBytes":5000,"fromName":"studio","fromDeviceId":")") +
                     _identity.deviceId().toLatin1() + "\"}");
        // The 409 refused b at the offer, so a's is the only upload, and its body is the whole
        // file.
        QCOMPARE(_phone->dataRequests().size(), 1);
        QCOMPARE(_phone->dataRequests().first().body, first);
        const PhoneOutgoingFile done = queue.files()[0];
        QCOMPARE(done.progress(), 1.0);
        QCOMPARE(done.sentBytes(), 5000);
        // Failed: as it was before the attempt (no transfer id, nothing sent).
        QCOMPARE(queue.files()[1], queued(b, u"b.bin"_s, 6000).with({.phase = PhoneOutgoingPhase::failed}));

        // The second run skips the finished a, tries the failed b again and then goes on to c.
        // Together with the two offers of the first run that makes four: a, b, b, c.
        busy = false;
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(phases(), (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::complete,
                                  PhoneOutgoingPhase::complete}));
        QVERIFY(!queue.error());
        const QList<Json> offers = _phone->offers();
        QCOMPARE(offers.size(), 4);
        QCOMPARE(jtext(offers[2]["fileName"]), u"b.bin"_s);
        QCOMPARE(jtext(offers[3]["fileName"]), u"c.bin"_s);
    }

    // Each row gives the phone's first reply, the status words it then answers in turn, and what
    // has to follow: the number of status questions, the number of uploads, the final phase and
    // the message, where an empty string stands for none.
    void acceptance_data()
    {
        QTest::addColumn<bool>("acceptedAtOnce");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<PhoneOutgoingPhase>("phase");
        QTest::addColumn<QString>("error");
        // The status word here is "pending" on purpose: a queue that asked in spite of the
        // immediate acceptance would keep waiting, so the row also shows that it does not ask.
        QTest::newRow("accepted at once")
            << true << QStringList{u"pending"_s} << 0 << 1 << PhoneOutgoingPhase::complete << QString();
        QTest::newRow("accepted after two polls") << false << QStringList{u"pending"_s, u"accepted"_s} << 2
                                                  << 1 << PhoneOutgoingPhase::complete << QString();
        // The phone reports the file as complete, so the entry finishes without any upload and
        // still counts all 3000 bytes as sent.
        QTest::newRow("complete without an upload")
            << false << QStringList{u"complete"_s} << 1 << 0 << PhoneOutgoingPhase::complete << QString();
        // A refusal counts as a failure with a message, while the two rows below stop the file
        // from the phone's side without any error: a cancelled file goes back to ready, a paused
        // one stays paused.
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
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        _phone->offer = [acceptedAtOnce](const Json &, const QString &id) {
            return offerAnswer(id, acceptedAtOnce);
        };
        _phone->statusWords = words;
        // The wait between status questions runs on the manual clock, so a plain await would never
        // see it end. One step is one polling interval.
        awaitAdvancing(queue.sendQueuedFilesToPhone(), PhoneSendQueue::kAcceptPoll);
        // The scripted phone numbers its offers from t-1, so this counts every request for the
        // first transfer and takes off the uploads. With "pending" then "accepted" there are three
        // requests, one of them the upload, which leaves 2. An unexpected pause or cancel request
        // would raise the number too.
        QCOMPARE(_phone->pathsWith("/api/v1/transfer/t-1").size() - _phone->dataRequests().size(),
                 statusRequests);
        QCOMPARE(_phone->dataRequests().size(), uploads);
        QCOMPARE(phases(), QList{phase});
        // Turns a missing error into an empty string so that it can be compared with the row's
        // column.
        QCOMPARE(queue.error().value_or(QString()), error);
        if (phase == PhoneOutgoingPhase::complete) {
            QCOMPARE(queue.files()[0].sentBytes(), 3000);
        }
    }

    void acceptanceDeadline()
    {
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        offersStayPending();
        const QDateTime started = _now;
        // Small steps, so that a status answer slower than the test's real-time wait costs little.
        awaitAdvancing(queue.sendQueuedFilesToPhone(), 100ms);
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::failed});
        QCOMPARE(queue.error(), std::optional(u"Could not send a.bin. Is the phone on the same Wi-Fi?"_s));
        // Asked every 400 ms for 30 s, then given up.
        const qsizetype asked = _phone->pathsWith("/api/v1/transfer/t-1").size();
        // 30 s divided by 400 ms gives 75 questions at most. The lower bound leaves room for steps
        // of the clock that pass while an answer is still on its way over the real socket.
        QVERIFY2(asked >= 70 && asked <= 75, qPrintable(QString::number(asked)));
        QVERIFY(started.msecsTo(_now) >= 30'000);
        QVERIFY(_phone->dataRequests().isEmpty());
    }

    // The two ways to stop share one course of events and differ only in the call made and the
    // request the phone gets.
    void stoppedWhileWaitingForAcceptance_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::newRow("pause") << true;
        QTest::newRow("cancel") << false;
    }
    void stoppedWhileWaitingForAcceptance()
    {
        QFETCH(bool, pause);
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        offersStayPending();
        // The task is kept and not awaited yet: the test has to act while the run is waiting. The
        // run moves on only when the QTRY macros process events and when the clock is advanced.
        auto run = queue.sendQueuedFilesToPhone();
        QTRY_VERIFY(queue.transferId().has_value());
        // Lets one polling interval pass so that the first status question goes out; the next line
        // waits until the phone has it, which puts the stop between two questions.
        advance(PhoneSendQueue::kAcceptPoll);
        QTRY_COMPARE(_phone->pathsWith("/api/v1/transfer/t-1").size(), 1);
        if (pause) {
            queue.pausePhoneSend();
        } else {
            queue.cancelPhoneSend();
        }
        // The run sleeps on the manual clock and notices the stop when it wakes. Without this step
        // the await below would not return.
        advance(PhoneSendQueue::kAcceptPoll);
        await(std::move(run));
        // The entry stays as the run left it; the next run offers it again.
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::sending});
        // The transfer id stays on the entry, unlike after a failure, where the entry goes back to
        // how it was before the attempt.
        QCOMPARE(queue.files()[0].transferId(), std::optional(u"t-1"_s));
        QVERIFY(!queue.error());
        QVERIFY(!queue.isSending());
        // The phone is told in a request of its own, which may arrive after the run has ended, so
        // the test waits for it.
        QTRY_COMPARE(_phone->pathsWith(pause ? "/t-1/pause" : "/t-1/cancel").size(), 1);
        QVERIFY(_phone->dataRequests().isEmpty());

        // Now accepts at once. The entry is still in the sending phase, and the new run must take
        // it up again with a second offer.
        _phone->offer = [](const Json &, const QString &id) {
            return offerAnswer(id, true);
        };
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        QCOMPARE(_phone->offers().size(), 2);
    }

    // The phone claims to hold 1000000 bytes of a 3000-byte file. The queue must limit that to the
    // file's size, or it would start reading past the end and report more than was there.
    void receivedBytesBeyondTheSize()
    {
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        _phone->offer = [](const Json &, const QString &id) {
            return offerAnswer(id, true, 1'000'000);
        };
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        QCOMPARE(queue.files()[0].sentBytes(), 3000);
        // Connected and closed with nothing written.
        QTRY_COMPARE(_phone->fake.requests.size(), 3);
        QVERIFY(_phone->fake.requests.last().headerText.isEmpty());
    }

    // Interrupts an upload part way, then checks that the second upload supplies exactly the
    // missing bytes.
    void pauseDuringUploadThenResume()
    {
        PhoneSendQueue &queue = startPaired();
        // Far larger than what the loopback socket buffers hold: the pause at 1 MiB comes while
        // most of the file is still unsent, however fast the phone reads.
        const QByteArray bytes = sample(24 * 1024 * 1024);
        const QString path = makeFile(u"big.bin"_s, bytes);
        queue.addPhoneSendFiles({path});
        // Called with the body received so far each time bytes arrive; the offer's small body
        // never reaches the limit. The watch removes itself before pausing, so the pause is asked
        // for only once.
        _phone->fake.onBody = [&queue, this](const FakePhone::Request &request) {
            if (request.body.size() >= 1024 * 1024 && queue.isSending()) {
                _phone->fake.onBody = nullptr;
                queue.pausePhoneSend();
            }
        };
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::paused});
        const PhoneOutgoingFile paused = queue.files()[0];
        QVERIFY(!queue.error());
        // At least the 1 MiB that the phone had seen must count as sent, and the file must not
        // count as finished.
        QVERIFY(paused.sentBytes() >= 1024 * 1024 && paused.sentBytes() < bytes.size());
        QCOMPARE(paused.transferId(), std::optional(u"t-1"_s));
        QTRY_COMPARE(_phone->pathsWith("/t-1/pause").size(), 1);
        // The scripted phone records an unfinished request only once its connection has closed, so
        // the broken upload may appear a little after the run has ended.
        QTRY_COMPARE(_phone->dataRequests().size(), 1);
        // What really arrived, which need not equal the queue's own count of sent bytes, as some
        // may have been lost on the way. The next offer answers with this number because the
        // phone's count decides where to go on.
        const QByteArray held = _phone->dataRequests()[0].body;
        QVERIFY(!_phone->dataRequests()[0].complete);
        QVERIFY(bytes.startsWith(held));

        // The phone answers the new offer with what it holds; the upload goes on from there.
        _phone->offer = [&held](const Json &, const QString &) {
            return offerAnswer(u"t-1"_s, true, held.size());
        };
        // Tells the phone to resume and then runs the queue again with a new offer. The answer
        // repeats the id t-1 instead of the counter's next one, so it is the same transfer that
        // goes on.
        await(queue.resumePhoneSend());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        QCOMPARE(_phone->pathsWith("/t-1/resume").size(), 1);
        QCOMPARE(_phone->dataRequests().size(), 2);
        const FakePhone::Request rest = _phone->dataRequests()[1];
        QCOMPARE(rest.header("x-kestrelink-offset"), QByteArray::number(held.size()));
        // Joining both bodies gives the file again, so the second upload neither skipped nor
        // repeated a byte.
        QCOMPARE(held + rest.body, bytes);
    }

    // Clears the list from inside the upload, while the queue is still working on the first entry;
    // the run must end without using an entry that is gone.
    void resetListDuringUpload()
    {
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"big.bin"_s, sample(4 * 1024 * 1024)), makeFile(u"b.bin"_s, "b")});
        _phone->fake.onBody = [&queue, this](const FakePhone::Request &request) {
            if (request.body.size() >= 1024 * 1024) {
                // Removed first, because more of the body may still arrive and would clear the
                // list a second time.
                _phone->fake.onBody = nullptr;
                queue.clearPhoneSendFiles();
            }
        };
        await(queue.sendQueuedFilesToPhone());
        QVERIFY(queue.files().isEmpty());
        QVERIFY(!queue.error());
        QVERIFY(!queue.isSending());
        QTRY_COMPARE(_phone->pathsWith("/t-1/cancel").size(), 1);
        // Only the first file was ever offered: b left the list before its turn.
        QCOMPARE(_phone->offers().size(), 1);
    }

    // Collects the different values of sentBytes that listeners get to see while one file is sent.
    // The size is eight steps of 128 KiB plus 10 bytes, so the last update falls short of a full
    // step.
    void progressIsThrottled()
    {
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(1024 * 1024 + 10))});
        QList<qint64> published;
        // The signal is also sent for changes other than progress, so a value is noted only when
        // it differs from the one before.
        connect(&queue, &PhoneSendQueue::changed, this, [&] {
            const auto &files = queue.files();
            if (!files.isEmpty() && (published.isEmpty() || published.last() != files[0].sentBytes())) {
                published.append(files[0].sentBytes());
            }
        });
        await(queue.sendQueuedFilesToPhone());
        // The clock stands still: at most one update per 128 KiB (the client tells of every slice
        // it sent, however small), and the last byte.
        QVERIFY(published.size() >= 2);
        QCOMPARE(published.first(), 0);
        QCOMPARE(published.last(), 1024 * 1024 + 10);
        // Stops before the last value: the final byte is published however little has moved since
        // the update before it.
        for (qsizetype i = 1; i + 1 < published.size(); ++i) {
            QVERIFY(published[i] - published[i - 1] >= PhoneSendQueue::kProgressBytes);
        }
    }

    // The upload's speed is worked out once per interval and at the last byte, not at every
    // publication: on a clock that stands still only the last byte gives one (over the shortest time).
    void speedOnAStillClock()
    {
        PhoneSendQueue &queue = startPaired();
        // 1048586 bytes, which over the shortest time of 1 ms gives 1048586000 bytes per second as
        // the one speed to be seen.
        const qint64 size = 1024 * 1024 + 10;
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(size))});
        QList<qint64> speeds;
        connect(&queue, &PhoneSendQueue::changed, this, [&] {
            const qint64 speed = queue.bytesPerSecond();
            if (speeds.isEmpty() || speeds.last() != speed) {
                speeds.append(speed);
            }
        });
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});
        // The speed starts at 0, is set at the last byte and returns to 0 when the upload is over.
        QCOMPARE(speeds, (QList<qint64>{0, size * 1000, 0}));
    }

    // On a clock that moves as the phone takes the bytes in, each speed is what the upload moved over
    // the time since it began, worked out at most once per interval (the last byte's apart).
    void speedFollowsTheClock()
    {
        PhoneSendQueue &queue = startPaired();
        // At 1 ms per 16 KiB the 8 MiB take 512 ms of the queue's time.
        const qint64 size = 8 * 1024 * 1024;
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(size))});
        // Taken before the run, yet it is also the time at which the upload begins: only the bytes
        // of an upload move the clock, so it stands still during discovery and offer.
        const QDateTime start = _now;
        struct Seen {
            qint64 speed = 0;
            qint64 sent = 0;
            QDateTime at;
        };
        // Each speed as it changes, with the bytes sent and the time when it did.
        QList<Seen> seen;
        connect(&queue, &PhoneSendQueue::changed, this, [&] {
            const qint64 speed = queue.bytesPerSecond();
            if (seen.isEmpty() || seen.last().speed != speed) {
                seen.append({speed, queue.files()[0].sentBytes(), _clock->now()});
            }
        });
        // The clock moves with the bytes that arrive (1 ms per 16 KiB), not with how the socket
        // happens to cut them, so there are progress steps between the first and the last byte.
        auto arrived = std::make_shared<qint64>(0);
        _phone->fake.onBody = [this, arrived](const FakePhone::Request &request) {
            if (request.path.endsWith("/data")) {
                const qint64 now = request.body.size();
                // Takes the difference of two whole counts instead of dividing each piece, so
                // remainders are not lost: pieces of 10000 and 10000 bytes advance by 0 and then 1
                // ms, where dividing each one would give 0 both times.
                advance(std::chrono::milliseconds((now / 16384) - (*arrived / 16384)));
                *arrived = now;
            }
        };
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::complete});

        // Leaves out the zeros before the first measurement and after the end, so that only real
        // speeds are checked.
        QList<Seen> measured;
        for (const Seen &one : seen) {
            if (one.speed > 0) {
                measured.append(one);
            }
        }
        // At least two, so that one was worked out during the upload and not just at its last
        // byte.
        QVERIFY(measured.size() >= 2);
        QVERIFY2(measured.first().sent < size, "no speed before the last byte");
        QCOMPARE(measured.last().sent, size);
        for (qsizetype i = 0; i < measured.size(); ++i) {
            const Seen &one = measured[i];
            // The same lower limit of 1 ms that the queue uses, which also avoids dividing by
            // zero.
            const qint64 elapsed = std::max<qint64>(1, start.msecsTo(one.at));
            // For example, 4194304 bytes sent after 250 ms must give 16777216 bytes per second. It
            // is the average since the upload began, not the rate since the previous measurement.
            QCOMPARE(one.speed,
                     std::llround(static_cast<double>(one.sent) * 1000.0 / static_cast<double>(elapsed)));
            // The first speed has no earlier one to compare with, and the one at the last byte may
            // follow sooner than the interval.
            if (i > 0 && one.sent < size) {
                QVERIFY(measured[i - 1].at.msecsTo(one.at) >= PhoneSendQueue::kProgressInterval.count());
            }
        }
        QCOMPARE(seen.last().speed, 0);
        QCOMPARE(queue.bytesPerSecond(), 0);
        QVERIFY(!queue.isSending());
    }

    // The file is deleted after it was queued. The run must notice this before the offer, so that
    // the phone is not asked to accept something that cannot be sent.
    void missingFile()
    {
        PhoneSendQueue &queue = startPaired();
        const QString a = makeFile(u"a.bin"_s, "abc");
        queue.addPhoneSendFiles({a});
        QFile::remove(a);
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::failed});
        QCOMPARE(queue.error(), std::optional(u"Could not read a.bin. Choose the file again and send."_s));
        QVERIFY(_phone->offers().isEmpty());
    }

    // --- finding the phone ------------------------------------------------------------------------

    void unreachablePhone_data()
    {
        // Each row but the last spoils one thing in an otherwise good answer: the id, the role,
        // the platform or the success flag. The last row is the accepted one, with the phone's id
        // under another key.
        QTest::addColumn<QByteArray>("discover");
        QTest::newRow("another phone at the address")
            << QByteArray(R"({"success":true,"id":"other-phone","platform":"android","role":"phone"})");
        QTest::newRow("a desktop") << QByteArray(R"({"success":true,"id":"fake-phone","role":"desktop"})");
        QTest::newRow("a Windows computer")
            << QByteArray(R"({"success":true,"id":"fake-phone","platform":"Windows 11"})");
        QTest::newRow("no success") << QByteArray(R"({"id":"fake-phone","platform":"android"})");
        QTest::newRow("the id under the desktop's key")
            << QByteArray(R"({"success":true,"desktopDeviceId":"fake-phone","platform":"android"})");
    }
    // Asks the reachability check first and then, for the rows it refuses, runs the whole queue to
    // see the same verdict end the run.
    void unreachablePhone()
    {
        QFETCH(QByteArray, discover);
        PhoneSendQueue &queue = startPaired();
        _phone->discoverBody = discover;
        const bool reachable = await(
            queue._phoneHttpReachable(u"127.0.0.1"_s, _phone->fake.port(), QString::fromLatin1(kPhoneId)));
        // The expected result comes from the row's name, so renaming the last row means changing
        // this text too.
        QCOMPARE(reachable, QByteArray(QTest::currentDataTag()) == "the id under the desktop's key");
        if (reachable) {
            return;
        }
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, "abc")});
        await(queue.sendQueuedFilesToPhone());
        QCOMPARE(
            queue.error(),
            std::optional(
                u"Could not reach the phone. Keep Kestrelink open on the phone and stay on the same Wi-Fi."_s));
        // The file was never tried, so it stays ready and does not become failed.
        QCOMPARE(phases(), QList{PhoneOutgoingPhase::ready});
        QVERIFY(_phone->offers().isEmpty());
        QVERIFY(!queue.isSending());
    }

    // Both devices have the same address and port, where the scripted phone answers as the paired
    // one. Only the id in the list tells them apart.
    void pickingTheReachablePhone()
    {
        PhoneSendQueue &queue = startPaired();
        const quint16 port = _phone->fake.port();
        const NearbyDevice other(u"other-phone"_s, u"Other"_s, u"127.0.0.1"_s, port, u"android"_s);
        const NearbyDevice paired(QString::fromLatin1(kPhoneId), u"Fake"_s, u"127.0.0.1"_s, port,
                                  u"android"_s);
        // The host there would answer with the right id, but the entry is listed under another
        // one, so it must not be picked.
        QCOMPARE(await(queue._pickReachablePhone({other}, QString::fromLatin1(kPhoneId))), std::nullopt);
        QCOMPARE(await(queue._pickReachablePhone({other, paired}, QString::fromLatin1(kPhoneId))),
                 std::optional(paired));
        // Named as the paired phone, but something else answers there.
        _phone->discoverBody = R"({"success":true,"id":"other-phone","platform":"android"})";
        QCOMPARE(await(queue._pickReachablePhone({paired}, QString::fromLatin1(kPhoneId))), std::nullopt);
        // Addresses outside the rule are not asked.
        QVERIFY(!await(queue._phoneHttpReachable(u"169.254.0.9"_s, port, QString::fromLatin1(kPhoneId))));
        // Port 0 is no port to connect to, so the check says no even for the allowed address.
        QVERIFY(!await(queue._phoneHttpReachable(u"127.0.0.1"_s, 0, QString::fromLatin1(kPhoneId))));
    }

    // The stored address answers, so it is used as it is.
    void storedEndpointIsKeptCurrent()
    {
        PhoneSendQueue &queue = startPaired();
        const std::optional<ConnectedDevice> phone = await(queue._ensureReachablePhone());
        QVERIFY(phone);
        QCOMPARE(phone->ipAddress(), u"127.0.0.1"_s);
        QCOMPARE(phone->port(), _phone->fake.port());
        // One question to the phone is enough: there is no second check and no search after the
        // stored address has answered.
        QCOMPARE(_phone->fake.paths(), QList<QByteArray>{"/api/v1/discover"});
    }

    // Twelve errors lead to five messages. Words about the connection alone do not decide: a
    // refused or closed connection asks the user to try again, while one that timed out points to
    // the way back to the phone.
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
        QTest::newRow("busy") << u"transfer_in_progress"_s << busy;
        QTest::newRow("not an object") << u"invalid_json"_s << again;
        QTest::newRow("refused") << u"Connection refused by the phone"_s << again;
        QTest::newRow("closed") << u"connection closed by the phone"_s << again;
        QTest::newRow("missing") << u"missing_file"_s << reread;
        QTest::newRow("address") << u"Invalid phone address"_s << back;
        QTest::newRow("connect timed out") << u"connection to the phone timed out"_s << back;
        QTest::newRow("os") << u"os error: Permission denied"_s << back;
        QTest::newRow("unreachable") << u"network unreachable"_s << back;
        // This and the rows below get the general message about the Wi-Fi.
        QTest::newRow("not accepted") << u"not_accepted"_s << wifi;
        QTest::newRow("upload failed") << u"upload_failed"_s << wifi;
        QTest::newRow("incomplete") << u"Incomplete HTTP response from phone"_s << wifi;
    }
    // The method is static and works on the two texts alone, so no queue is started here.
    void failureMessages()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(PhoneSendQueue::_phoneSendFailureMessage(u"x"_s, error), message);
    }

    void unpairingIsNotUndoneByARunningSearch()
    {
        PhoneSendQueue &queue = startPaired();
        // The search is under way (asking the stored address) when the phone is unpaired.
        auto search = queue._ensureReachablePhone();
        // The search has already begun, as the task runs up to its first wait when called. The
        // phone will answer it correctly after the pairing is gone, and storing that result would
        // bring the pairing back; the checks below look for this both in memory and on disk.
        await(_paired->forget());
        QCOMPARE(await(std::move(search)), std::nullopt);
        QVERIFY(!_paired->device().has_value());
        QVERIFY(!QFileInfo::exists(file(u"connected_phone.json"_s)));
    }

    // Unpairs while the first file waits for acceptance, with a second one behind it.
    void unpairingEndsTheRun()
    {
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000)), makeFile(u"b.bin"_s, sample(3000))});
        offersStayPending();
        auto run = queue.sendQueuedFilesToPhone();
        QTRY_VERIFY(queue.transferId().has_value());
        await(_paired->forget());
        // Wakes the run from its polling wait so that it can see that the phone is gone.
        advance(PhoneSendQueue::kAcceptPoll);
        await(std::move(run));
        QVERIFY(!queue.isSending());
        // The second file was not offered after the pairing ended.
        QCOMPARE(_phone->offers().size(), 1);
        QVERIFY(!_paired->device().has_value());
    }

    // The run outlives the queue it belongs to. When it wakes it must notice this and finish
    // without touching the destroyed objects.
    void disposalWhileARunWaits()
    {
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        offersStayPending();
        auto run = queue.sendQueuedFilesToPhone();
        QTRY_VERIFY(queue.transferId().has_value());
        // The app goes without a word to the queue: it and the paired phone are destroyed.
        _queue.reset();
        // Destroyed after the queue, in the same order as in stop(), because the queue was built
        // on this object. The reference `queue` must not be used from here on.
        _paired.reset();
        // The fixture still holds the clock, so the run's wait can end although the queue is gone.
        advance(PhoneSendQueue::kAcceptPoll);
        await(std::move(run));
    }

    // --- waiting for the phone to come back -------------------------------------------------------

    void whatWaitingCures_data()
    {
        // The cured errors all say that the phone could not be reached or that the connection
        // broke, which its return can mend. The others are decisions or failures that would be the
        // same after any wait.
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
    // This answer decides whether a failed run goes on to wait for the phone or simply ends.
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
        PhoneSendQueue &queue = startPaired();
        QStringList notices;
        queue.setOnBatchEnded([&notices](const QString &text) { notices.append(text); });
        const QByteArray second = sample(9000, 2);
        const QString a = makeFile(u"a.bin"_s, sample(3000, 1));
        const QString b = makeFile(u"b.bin"_s, second);
        queue.addPhoneSendFiles({a, b});
        // Tells the first offer of b from the one made after the wait; a is accepted whenever it
        // is offered.
        int offersOfB = 0;
        _phone->offer = [this, &offersOfB](const Json &offer, const QString &id) {
            if (offer["fileName"] != "b.bin") {
                return offerAnswer(id, true);
            }
            if (++offersOfB == 1) {
                // Set only at b's offer, so a's upload has already had its normal answer and the
                // break hits b alone.
                _phone->dataAnswer = {}; // the connection closes before the phone answers
                return offerAnswer(id, true);
            }
            return offerAnswer(u"t-b"_s, true, 4096);
        };
        await(queue.sendQueuedFilesToPhone());
        // The clock has not moved since the failure, so no check can have run yet: the phone is
        // away before the first one is due.
        _phone->away = true;
        _phone->dataAnswer = FakePhone::answer(200, R"({"success":true})");
        // The entry shows failed although the batch is still alive; isWaitingForPhone tells this
        // apart from a failure that is final.
        QCOMPARE(phases(), (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::failed}));
        QVERIFY(queue.isWaitingForPhone());
        QCOMPARE(queue.error(), std::optional(u"Could not send b.bin. Is the phone on the same Wi-Fi?"_s));
        // The waiting file is kept for a restart; the sent one is not.
        const Json kept = Json::parse(readAll(file(u"send_queue.json"_s)).toStdString(), nullptr, false);
        QCOMPARE(jtext(kept["phoneDeviceId"]), QString::fromLatin1(kPhoneId));
        QCOMPARE(kept["files"].size(), 1u);
        QCOMPARE(jtext(kept["files"][0]["path"]), b);

        // Checks after 5 s (with a search of the LAN), then 10, 20, 40, 60, 60 s.
        QCOMPARE(queue.nextCheckAt(), std::optional(_now.addSecs(5)));
        // Each number is the pause set after a check, so the wait doubles up to 60 s and stays
        // there. The checks of this loop come 5, 15, 35, 75 and 135 s after the failure.
        for (const int next : {10, 20, 40, 60, 60}) {
            const int asked = _phone->discoverRequests();
            // Moves exactly to the time of the check, so the next pause can be compared to the
            // second.
            advance(std::chrono::milliseconds(_now.msecsTo(*queue.nextCheckAt())));
            // A check may include a search of the LAN, which takes real time, hence the long
            // limit. The clock stands still meanwhile, so the new time is counted from `_now`.
            QTRY_VERIFY_WITH_TIMEOUT(queue.nextCheckAt().has_value(), 10000);
            QCOMPARE(*queue.nextCheckAt(), _now.addSecs(next));
            // An absent phone still records the request before it closes the connection, so the
            // number of questions can be counted.
            QVERIFY(_phone->discoverRequests() > asked);
            QVERIFY(queue.isWaitingForPhone());
        }
        // A check that finds nothing is no end of the batch, so nobody is notified.
        QVERIFY(notices.isEmpty());

        // Back: the next check finds it, and the second file goes on from the phone's 4096 bytes.
        _phone->away = false;
        advance(60s);
        QTRY_COMPARE_WITH_TIMEOUT(phases(),
                                  (QList{PhoneOutgoingPhase::complete, PhoneOutgoingPhase::complete}), 10000);
        QTRY_VERIFY(!queue.isSending());
        QVERIFY(!queue.isWaitingForPhone());
        QVERIFY(!queue.error());
        const FakePhone::Request resumed = _phone->dataRequests().last();
        QCOMPARE(resumed.header("x-kestrelink-offset"), QByteArray("4096"));
        // 9000 bytes less the 4096 already held leaves the last 4904.
        QCOMPARE(resumed.body, second.mid(4096));
        // One notice for the whole batch, and only now that every file has been sent.
        QCOMPARE(notices, QStringList{u"All files sent to Fake"_s});
        QVERIFY(!QFileInfo::exists(file(u"send_queue.json"_s)));
        // With the batch done there is no further check planned and nothing kept for a restart.
        QVERIFY(!queue.nextCheckAt());
    }

    // A scan that lists the paired phone somewhere else lets a waiting batch go on at once, when the
    // phone answers there as itself; an announce under another id changes nothing.
    void announcedPhoneEndsTheWait()
    {
        PhoneSendQueue &queue = startPaired();
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        _phone->away = true;
        await(queue.sendQueuedFilesToPhone());
        QVERIFY(queue.isWaitingForPhone());
        // A second phone on its own port that answers with the same id, because the default
        // discovery answer carries it.
        ScriptedPhone moved; // the same phone, elsewhere
        const quint16 port = moved.fake.port();
        queue.phonesAnnounced(
            {NearbyDevice(u"other-phone"_s, u"Other"_s, u"127.0.0.1"_s, port, u"android"_s)});
        // Real time, so that a wrong reaction has the chance to show. The list below proves that
        // the new address was not even asked.
        QTest::qWait(300);
        QVERIFY(queue.isWaitingForPhone());
        QVERIFY(moved.fake.requests.isEmpty());
        queue.phonesAnnounced(
            {NearbyDevice(QString::fromLatin1(kPhoneId), u"Fake"_s, u"127.0.0.1"_s, port, u"android"_s)});
        // The clock is never advanced in this test, so it is the announcement and not a planned
        // check that lets the batch go on.
        QTRY_COMPARE_WITH_TIMEOUT(phases(), QList{PhoneOutgoingPhase::complete}, 10000);
        // The new port is now stored for the paired phone, so later runs go there directly.
        QCOMPARE(_paired->device()->port(), port);
        QCOMPARE(moved.offers().size(), 1);
        QVERIFY(!queue.isWaitingForPhone());
    }

    // A batch starts waiting; the user (or the phone, by declining) ends it, and the phone is asked
    // no more.
    void waitingEnds_data()
    {
        // An empty notice marks the rows where the user ends the wait and needs no message. In the
        // last two rows the batch itself gives up, so it has to say why.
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
        PhoneSendQueue &queue = startPaired();
        QStringList notices;
        queue.setOnBatchEnded([&notices](const QString &text) { notices.append(text); });
        const QString a = makeFile(u"a.bin"_s, sample(3000));
        queue.addPhoneSendFiles({a});
        _phone->away = true;
        await(queue.sendQueuedFilesToPhone());
        QVERIFY(queue.isWaitingForPhone());
        // The file is there while the batch waits, which gives its absence at the end of the test
        // a meaning.
        QVERIFY(QFileInfo::exists(file(u"send_queue.json"_s)));

        if (how == u"stop"_s) {
            queue.stopWaiting();
        } else if (how == u"pause"_s) {
            queue.pausePhoneSend();
        } else if (how == u"reset"_s) {
            queue.clearPhoneSendFiles();
        } else if (how == u"remove"_s) {
            queue.removePhoneSendFile(a);
        } else if (how == u"unpair"_s) {
            await(_paired->forget());
        } else {
            if (how == u"decline"_s) {
                _phone->offer = [](const Json &, const QString &id) {
                    return offerAnswer(id, false);
                };
                _phone->statusWords = {u"declined"_s};
            } else {
                // The new content has the same 3000 bytes, so the size cannot give the change
                // away; the modification time, set an hour back, has to.
                writeAll(a, sample(3000, 7));
                QFile touched(a);
                QVERIFY(touched.open(QIODevice::ReadWrite));
                QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                            QFileDevice::FileModificationTime));
            }
            // The phone returns before the first check, due after 5 s, so that check finds it and
            // the run starts again.
            _phone->away = false;
            advance(5s);
            // The phone's answer is asked for every 400 ms of the queue's time.
            for (int i = 0; i < 400 && notices.isEmpty(); ++i) {
                // Gives the sockets real time, then moves the queue's clock on. The loop ends at
                // the first notice, or after 400 rounds, about 10 s of waiting.
                QTest::qWait(25);
                advance(PhoneSendQueue::kAcceptPoll);
            }
            QTRY_VERIFY(!queue.isSending());
            QCOMPARE(phases(), QList{PhoneOutgoingPhase::failed});
        }
        QVERIFY(!queue.isWaitingForPhone());
        QVERIFY(!queue.nextCheckAt());
        QVERIFY(!QFileInfo::exists(file(u"send_queue.json"_s)));
        QCOMPARE(notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        // Nothing more is asked or sent, however long it stays open.
        const int asked = _phone->discoverRequests();
        const qsizetype offered = _phone->offers().size();
        // The phone would answer again, so a check that was still planned would show up as a new
        // request.
        _phone->away = false;
        for (int i = 0; i < 12; ++i) {
            // Twelve minutes in all, far beyond the longest pause of 60 s between checks.
            advance(60s);
        }
        QTest::qWait(200);
        QCOMPARE(_phone->discoverRequests(), asked);
        QCOMPARE(_phone->offers().size(), offered);
        // The change was noticed before the offer, so the phone never heard of the file.
        if (how == u"change"_s) {
            QVERIFY(_phone->offers().isEmpty());
        }
    }

    // A phone that answers its discovery but drops every upload is not tried without end.
    void retriesAreBounded()
    {
        PhoneSendQueue &queue = startPaired();
        QStringList notices;
        queue.setOnBatchEnded([&notices](const QString &text) { notices.append(text); });
        queue.addPhoneSendFiles({makeFile(u"a.bin"_s, sample(3000))});
        // Stays empty for the whole test: discovery and offer succeed, and each upload ends
        // without an answer.
        _phone->dataAnswer = {};
        await(queue.sendQueuedFilesToPhone());
        // One round per allowed wait; the notice would end the loop early, and the count of
        // uploads below would then be too low.
        for (int wait = 0; wait < PhoneSendQueue::kMaxWaitsPerFile && notices.isEmpty(); ++wait) {
            QVERIFY(queue.isWaitingForPhone());
            const qsizetype uploads = _phone->dataRequests().size();
            // Five seconds are enough every time, so the pause starts again from its shortest
            // value once the phone has been found.
            advance(5s);
            QTRY_VERIFY_WITH_TIMEOUT(_phone->dataRequests().size() > uploads && !queue.isSending(), 10000);
        }
        // The first attempt plus one for each wait. The limit is per file and keeps a phone that
        // is reachable but unable to finish from being tried forever.
        QCOMPARE(_phone->dataRequests().size(), 1 + PhoneSendQueue::kMaxWaitsPerFile);
        QVERIFY(!queue.isWaitingForPhone());
        QCOMPARE(notices,
                 QStringList{u"Sending to Fake stopped. Could not send a.bin. Is the phone on the same "
                             u"Wi-Fi?"_s});
    }

    // The waiting files outlive the app: a new start waits again and finishes the batch.
    void waitingSurvivesARestart()
    {
        PhoneSendQueue &first = startPaired();
        const QByteArray bytes = sample(5000);
        const QString a = makeFile(u"a.bin"_s, bytes);
        first.addPhoneSendFiles({a});
        _phone->dataAnswer = {};
        await(first.sendQueuedFilesToPhone());
        QVERIFY(first.isWaitingForPhone());
        // Disposes of the queue and destroys it as when the app closes, which must leave the
        // stored list in place. The reference `first` must not be used after this.
        stop();

        _phone->dataAnswer = FakePhone::answer(200, R"({"success":true})");
        _phone->offer = [](const Json &, const QString &) {
            return offerAnswer(u"t-1"_s, true, 1000);
        };
        // A new queue and paired phone over the same folder, as a new start of the app makes them.
        PhoneSendQueue &again = start();
        // The wait is back as soon as the start has read the file, without any call to send.
        QVERIFY(again.isWaitingForPhone());
        QCOMPARE(again.files().size(), 1);
        const PhoneOutgoingFile restored = again.files().first();
        QCOMPARE(restored.path(), a);
        QCOMPARE(restored.phase(), PhoneOutgoingPhase::ready);
        // A failed file is kept as it was before its last attempt.
        QCOMPARE(restored.transferId(), std::nullopt);
        // The time from when the file was queued is kept, so a change made while the app was
        // closed can still be noticed.
        QCOMPARE(restored.modifiedAt(), QFileInfo(a).lastModified().toMSecsSinceEpoch());
        advance(5s);
        QTRY_COMPARE_WITH_TIMEOUT(phases(), QList{PhoneOutgoingPhase::complete}, 10000);
        // The phone says that it holds 1000 bytes, so the upload carries the remaining 4000,
        // although the restored entry had no transfer id.
        QCOMPARE(_phone->dataRequests().last().body, bytes.mid(1000));
        QTRY_VERIFY(!QFileInfo::exists(file(u"send_queue.json"_s)));
    }

    // Each row is a stored list that must not be taken up: broken text, a wrong or absent phone,
    // or entries with bad values.
    void damagedWaitingFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray entry = R"({"path":"/tmp/a.bin","name":"a.bin","sizeBytes":3,"modifiedAt":0,)"
                                 R"("sentBytes":0,"transferId":null})";
        QTest::newRow("not JSON") << QByteArray("{\"phoneDeviceId\":");
        QTest::newRow("another phone") << R"({"phoneDeviceId":"other-phone","files":[)" + entry + "]}";
        QTest::newRow("no phone") << R"({"files":[)" + entry + "]}";
        QTest::newRow("files not a list") << QByteArray(R"({"phoneDeviceId":"fake-phone","files":{}})");
        // The repeated path costs the whole list and not just the second entry, as the test
        // expects no files at all.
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
        // Written before the start, because the queue reads the stored list only while starting.
        writeAll(file(u"send_queue.json"_s), content);
        PhoneSendQueue &queue = startPaired();
        QVERIFY(queue.files().isEmpty());
        // Without files there is nothing to wait for, so the phone must not be checked either.
        QVERIFY(!queue.isWaitingForPhone());
        QVERIFY(!queue.nextCheckAt());
    }

    // The file as written keeps its keys in order and reads back as it was.
    void waitingFileRoundTrip()
    {
        const PhoneOutgoingFile file =
            PhoneOutgoingFile(u"/home/ana/b.bin"_s, u"b.bin"_s, 9000, 1700000000123)
                .with({.phase = PhoneOutgoingPhase::ready,
                       .progress = 0.5,
                       .sentBytes = 4500,
                       .transferId = u"t-9"_s});
        const PhoneSendQueueStore::Saved saved{u"fake-phone"_s, {file}};
        const Json json = PhoneSendQueueStore::toJson(saved);
        // Neither phase nor progress is written. The entry above has values that can be had
        // without them: ready, and 4500 of 9000 bytes, which is 0.5.
        QCOMPARE(
            QByteArray::fromStdString(json.dump()),
            QByteArray(
                R"({"phoneDeviceId":"fake-phone","files":[{"path":"/home/ana/b.bin","name":"b.bin",)"
                R"("sizeBytes":9000,"modifiedAt":1700000000123,"sentBytes":4500,"transferId":"t-9"}]})"));
        const auto read = PhoneSendQueueStore::fromJson(json);
        // Reading can fail and give no value; this check leaves the test before the lines below
        // would use the result.
        QVERIFY(read.has_value());
        QCOMPARE(read->phoneDeviceId, saved.phoneDeviceId);
        QCOMPARE(read->files, saved.files);
    }
};

// Makes a main with an application object but no GUI, which gives the sockets and tasks their
// event loop on machines without a display.
QTEST_GUILESS_MAIN(TestPhoneSendQueue)
#include "tst_phone_send_queue.moc"
