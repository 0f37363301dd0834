// The transfer activity the status bar shows: which files count as in progress and which speeds add
// up, from the records; then the activity as the pairing controller keeps it over a real upload from
// a phone and a real send to a scripted phone on loopback, told apart from its other changes.
#include "features/pairing/controller_fixture.h"
#include "features/sending/fake_phone.h"
#include "features/sending/models/transfer_activity.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace kestrelink {
// How a failed comparison prints an activity.
char *toString(const TransferActivity &activity)
{
    // QTest::toString() hands back a buffer from new[], which QCOMPARE frees after printing it.
    // QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the
    // namespace of TransferActivity.
    return QTest::toString(
        u"{%1 files, %2 B/s}"_s.arg(activity.filesInProgress()).arg(activity.bytesPerSecond()));
}
} // namespace kestrelink

namespace {

// Goes into the pairing record and the offers. The `id` in the scripted phone's discover answer
// spells the same text by hand, so change both together.
constexpr char kPhoneId[] = "phone-1";

// Lets the data rows hold phases as plain text. A phase missing from this table cannot be used in
// a row until it is added here.
IncomingTransferPhase incomingPhaseNamed(const QString &name)
{
    static const QHash<QString, IncomingTransferPhase> phases{
        {u"awaitingAccept"_s, IncomingTransferPhase::awaitingAccept},
        {u"receiving"_s, IncomingTransferPhase::receiving},
        {u"paused"_s, IncomingTransferPhase::paused},
        {u"complete"_s, IncomingTransferPhase::complete},
        {u"cancelled"_s, IncomingTransferPhase::cancelled}};
    // A mistyped row stops here in a debug build. With assertions compiled out, value() would
    // return the enum's zero value and the row would test some other phase.
    Q_ASSERT(phases.contains(name));
    return phases.value(name);
}

// The same lookup for the files of the queue, called once for each name in a row's comma-separated
// list.
PhoneOutgoingPhase outgoingPhaseNamed(const QString &name)
{
    static const QHash<QString, PhoneOutgoingPhase> phases{{u"ready"_s, PhoneOutgoingPhase::ready},
                                                           {u"sending"_s, PhoneOutgoingPhase::sending},
                                                           {u"paused"_s, PhoneOutgoingPhase::paused},
                                                           {u"complete"_s, PhoneOutgoingPhase::complete},
                                                           {u"failed"_s, PhoneOutgoingPhase::failed}};
    Q_ASSERT(phases.contains(name));
    return phases.value(name);
}

} // namespace

// One object serves all the test functions and data rows, with init() and cleanup() run around
// each, so members keep their values between tests unless those two reset them.
class TestTransferActivity : public ControllerFixture {
    Q_OBJECT

    QTemporaryDir _files;
    // Made anew for each test in init(); startPaired() reads its port, so it must exist by then.
    std::unique_ptr<ScriptedPhone> _phone;
    // Each activity the controller announced, in turn.
    QList<TransferActivity> _announced;

    // Starts the controller already paired: the record of the connected phone is written before
    // start(), and its address and port lead to the scripted phone. The recorder is connected
    // before the controller is returned, so a test's own actions are all seen.
    PairingController &startPaired()
    {
        const Json phone{{"deviceId", kPhoneId},        {"name", "Pixel 8"},
                         {"platform", "android"},       {"ipAddress", "127.0.0.1"},
                         {"port", _phone->fake.port()}, {"connectedAt", "2024-01-02T03:04:05.000Z"}};
        writeAll(file(u"connected_phone.json"_s), QByteArray::fromStdString(phone.dump()));
        PairingController &controller = start();
        // Stores the activity as it stands at each signal. A QSignalSpy on the same signal gives
        // only the number of changes, while this list lets tests compare values and their order.
        connect(&controller.activity(), &TransferActivityTracker::changed, this,
                [this, &controller] { _announced.append(controller.activity().activity()); });
        return controller;
    }

    // The phone's offer of a file of `size` bytes; the transfer id.
    QString offer(qint64 size)
    {
        // Goes through the HTTP endpoint as a phone's request would. An answer other than 200
        // gives an empty id, which the caller has to check before using it in a path.
        const RawResponse answer = post("/api/v1/transfer/offer", QByteArray::fromStdString(Json{
                                                                      {"fileName", "clip.mp4"},
                                                                      {"sizeBytes", size},
                                                                      {"fromName", "Pixel 8"},
                                                                      {"fromDeviceId", kPhoneId},
                                                                  }
                                                                                                .dump()));
        return answer.status == 200 ? jtext(answer.json()["transferId"]) : QString();
    }

private Q_SLOTS:
    void init()
    {
        initFixture();
        // Must come before a test calls startPaired(), which puts this phone's port into the
        // record.
        _phone = std::make_unique<ScriptedPhone>();
        _phone->discoverBody =
            R"({"success":true,"id":"phone-1","name":"Pixel 8","platform":"android","role":"phone"})";
        _adjust = sendToLoopbackPhone;
        // Without this, the activities of the previous test would still be in the list and break
        // the comparisons of the whole sequence.
        _announced.clear();
    }
    void cleanup()
    {
        // The fixture is taken down first, so the scripted phone is still there while that
        // happens.
        cleanupFixture();
        _phone.reset();
    }

    // --- the record -------------------------------------------------------------------------------

    void fromTheRecords_data()
    {
        QTest::addColumn<QString>("incoming");     // the incoming transfer's phase; "" for none
        // Speeds are written as 0LL in the rows because QTest checks each value's type against its
        // column: a plain 0 is an int and fits only the `files` column.
        QTest::addColumn<qint64>("incomingSpeed"); // as its record holds it
        QTest::addColumn<QString>("outgoing");     // the queue's phases, in order
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<qint64>("outgoingSpeed");
        QTest::addColumn<int>("files");
        QTest::addColumn<qint64>("speed");

        QTest::newRow("nothing") << "" << 0LL << "" << false << false << 0LL << 0 << 0LL;
        QTest::newRow("offered, not accepted yet")
            << "awaitingAccept" << 0LL << "" << false << false << 0LL << 0 << 0LL;
        QTest::newRow("receiving") << "receiving" << 12'400'000LL << "" << false << false << 0LL << 1
                                   << 12'400'000LL;
        QTest::newRow("receiving, nothing measured yet")
            << "receiving" << 0LL << "" << false << false << 0LL << 1 << 0LL;
        QTest::newRow("paused by the phone") << "paused" << 0LL << "" << false << false << 0LL << 1 << 0LL;
        // A paused transfer still counts as a file, but the 800'000 left in its record must not
        // reach the total.
        QTest::newRow("paused, with a speed left in its record")
            << "paused" << 800'000LL << "" << false << false << 0LL << 1 << 0LL;
        // A received file keeps the speed of its last publication.
        QTest::newRow("complete") << "complete" << 9'000'000LL << "" << false << false << 0LL << 0 << 0LL;
        QTest::newRow("cancelled") << "cancelled" << 3'000LL << "" << false << false << 0LL << 0 << 0LL;

        QTest::newRow("queued, not sent") << "" << 0LL << "ready,ready" << false << false << 0LL << 0 << 0LL;
        // Same queue as the row above; only the sending flag differs, and it turns 0 files into 2.
        QTest::newRow("looking for the phone before the first file")
            << "" << 0LL << "ready,ready" << true << false << 0LL << 2 << 0LL;
        // The finished file drops out: three in the queue, less one complete, gives 2.
        QTest::newRow("sending the second of three")
            << "" << 0LL << "complete,sending,ready" << true << false << 5'000'000LL << 2 << 5'000'000LL;
        QTest::newRow("offered, the phone's user has not answered")
            << "" << 0LL << "complete,sending,ready" << true << false << 0LL << 2 << 0LL;
        // While the run goes on, a failed file counts as still to be sent, so `sending` and
        // `failed` make 2.
        QTest::newRow("a run that will retry a failed file")
            << "" << 0LL << "complete,sending,failed" << true << false << 700LL << 2 << 700LL;
        QTest::newRow("waiting for the phone")
            << "" << 0LL << "complete,failed,ready" << false << true << 0LL << 2 << 0LL;
        // The 4'000 is ignored because a waiting batch sends nothing, although its two unsent
        // files still count.
        QTest::newRow("waiting, a speed left from the run")
            << "" << 0LL << "complete,failed,ready" << false << true << 4'000LL << 2 << 0LL;
        // Both flags are off here, yet the paused file keeps the batch in progress, and the ready
        // file behind it counts too.
        QTest::newRow("paused by the user")
            << "" << 0LL << "complete,paused,ready" << false << false << 0LL << 2 << 0LL;
        QTest::newRow("all sent") << "" << 0LL << "complete,complete" << false << false << 0LL << 0 << 0LL;
        // The sending flag alone does not make an activity: with no unsent file the count is 0.
        QTest::newRow("all sent, the run ending")
            << "" << 0LL << "complete,complete" << true << false << 0LL << 0 << 0LL;
        // The same queue as in the waiting rows, but with no run and no wait, so its two unsent
        // files no longer count.
        QTest::newRow("stopped by a failure")
            << "" << 0LL << "complete,failed,ready" << false << false << 0LL << 0 << 0LL;

        // Files and speeds add up across directions: 1 received and 2 unsent make 3, and 2'000'000
        // and 3'000'000 make 5'000'000.
        QTest::newRow("both directions") << "receiving" << 2'000'000LL << "complete,sending,ready" << true
                                         << false << 3'000'000LL << 3 << 5'000'000LL;
        // The waiting file adds to the count but not to the speed, which is the incoming 2'000'000
        // alone.
        QTest::newRow("receiving while the batch waits for the phone")
            << "receiving" << 2'000'000LL << "failed" << false << true << 0LL << 2 << 2'000'000LL;
        QTest::newRow("sending beside a received file")
            << "complete" << 9'000'000LL << "sending" << true << false << 1'500LL << 1 << 1'500LL;
    }
    void fromTheRecords()
    {
        QFETCH(QString, incoming);
        QFETCH(qint64, incomingSpeed);
        QFETCH(QString, outgoing);
        QFETCH(bool, sending);
        QFETCH(bool, waiting);
        QFETCH(qint64, outgoingSpeed);
        QFETCH(int, files);
        QFETCH(qint64, speed);

        // Stays empty for rows without an incoming transfer, which is a different input from a
        // transfer that has ended.
        std::optional<IncomingFileTransfer> transfer;
        if (!incoming.isEmpty()) {
            transfer = IncomingFileTransfer(u"t-1"_s, u"clip.mp4"_s, 48'000'000, u"Pixel 8"_s,
                                            u"192.168.1.30"_s, QString::fromLatin1(kPhoneId),
                                            incomingPhaseNamed(incoming), std::nullopt)
                           .with({.progress = 0.4, .bytesPerSecond = incomingSpeed});
        }
        TransferActivity::Outgoing queue;
        queue.sending = sending;
        queue.waitingForPhone = waiting;
        queue.bytesPerSecond = outgoingSpeed;
        int number = 0;
        // SkipEmptyParts makes an empty column an empty queue. Otherwise the split would yield one
        // empty name and trip the assertion in outgoingPhaseNamed().
        for (const QString &phase : outgoing.split(u',', Qt::SkipEmptyParts)) {
            const QString name = u"file-%1.bin"_s.arg(++number);
            // Each file gets the same half-sent progress whatever its phase, so differences
            // between rows come from the phases, the flags and the speeds.
            queue.files.append(
                PhoneOutgoingFile(u"/home/ana/"_s + name, name, 1'000'000)
                    .with({.phase = outgoingPhaseNamed(phase), .progress = 0.5, .sentBytes = 500'000}));
        }

        const TransferActivity activity = TransferActivity::of(transfer, queue);
        QCOMPARE(activity.filesInProgress(), files);
        QCOMPARE(activity.bytesPerSecond(), speed);
    }

    // --- as the controller keeps it ---------------------------------------------------------------

    // A file from the phone: it counts once accepted, its speed is the one the upload measured, and
    // both end with it, although the finished record still holds its last speed. Other changes of
    // the controller do not announce the activity.
    void followsAnUploadFromThePhone()
    {
        PairingController &controller = startPaired();
        QSignalSpy announced(&controller.activity(), &TransferActivityTracker::changed);
        const qint64 size = 256 * 1024;
        const QString id = offer(size);
        QVERIFY(!id.isEmpty());
        // An offer alone changes nothing; the count starts with the acceptance below.
        QCOMPARE(controller.activity().activity(), TransferActivity());
        controller.acceptIncomingFile();
        QCOMPARE(controller.activity().activity(), TransferActivity(1, 0));
        QCOMPARE(announced.size(), 1);

        // Created after the acceptance, so these spies see only what the next two calls cause.
        // They prove that other signals did fire while the activity's count stayed at 1.
        QSignalSpy sessionChanged(&controller.codePairing(), &CodePairing::sessionChanged);
        QSignalSpy transferChanged(&controller.transfers(), &IncomingTransfers::changed);
        controller.refreshSession();
        controller.minimizeIncomingFile();
        QVERIFY(!sessionChanged.isEmpty());
        QVERIFY(!transferChanged.isEmpty());
        QCOMPARE(announced.size(), 1);

        // The upload in three pieces, a second apart on the controller's clock.
        RawHttpClient client;
        QVERIFY(await(client.connect(static_cast<quint16>(controller.advertisedPort()))));
        // Content-Length announces all 262'144 bytes but only the first 65'536 follow, so the
        // request stays open and the transfer can be observed midway.
        client.send("POST /api/v1/transfer/" + id.toUtf8() + "/data HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                    QByteArray::number(size) + "\r\n\r\n" + QByteArray(64 * 1024, 'a'));
        // The clock may move only once the upload has begun, so that the second passes between the
        // first piece and the next.
        QTRY_VERIFY_WITH_TIMEOUT(controller.transfers().current()->partialPath().size() > 0, 5000);
        advance(1s);
        client.send(QByteArray(64 * 1024, 'b'));
        QTRY_VERIFY_WITH_TIMEOUT(controller.activity().activity().bytesPerSecond() > 0, 5000);
        // Compared with the record's own speed and not a fixed number, since how the bytes are
        // split on arrival is up to the socket.
        QCOMPARE(controller.activity().activity(),
                 TransferActivity(1, controller.transfers().current()->bytesPerSecond()));
        // The remaining 131'072 bytes complete the announced length, and only then can the answer
        // be read.
        client.send(QByteArray(size - 128 * 1024, 'c'));
        const std::optional<RawResponse> answer = await(client.read());
        QVERIFY(answer.has_value());
        QCOMPARE(answer->status, 200);

        QCOMPARE(controller.transfers().current()->phase(), IncomingTransferPhase::complete);
        // Shows that the record still holds a speed, so the empty activity checked next comes from
        // the phase and not from a speed reset to 0.
        QVERIFY(controller.transfers().current()->bytesPerSecond() > 0);
        QCOMPARE(controller.activity().activity(), TransferActivity());
        QCOMPARE(_announced.last(), TransferActivity());
        // Compares neighbours only: a value may return later, but a signal that repeats the
        // previous activity is an error.
        for (qsizetype i = 1; i < _announced.size(); ++i) {
            QVERIFY2(!(_announced[i] == _announced[i - 1]), "an activity announced twice");
        }
        controller.closeIncomingFile();
        QCOMPARE(announced.size(), _announced.size());
    }

    // Two files to the phone: the batch counts its files not yet sent, each upload's speed while it
    // runs (on a clock that stands still, worked out at the last byte over the shortest time), and
    // nothing once all is sent.
    void followsASendToThePhone()
    {
        PairingController &controller = startPaired();
        const QString a = _files.filePath(u"a.bin"_s);
        const QString b = _files.filePath(u"b.bin"_s);
        writeAll(a, QByteArray(1000, 'a'));
        writeAll(b, QByteArray(3000, 'b'));
        controller.addPhoneSendFiles({a, b});
        // Queued files do not count until a run starts, and adding them announces nothing.
        QCOMPARE(controller.activity().activity(), TransferActivity());
        QVERIFY(_announced.isEmpty());

        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(controller.sending().files()[1].phase(), PhoneOutgoingPhase::complete);
        // The shortest time is 1 ms, so 1000 bytes give 1'000'000 B/s and 3000 give 3'000'000.
        // Between the two uploads the speed falls back to 0 as the count drops to 1. The
        // parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(_announced,
                 (QList<TransferActivity>{{2, 0}, {2, 1000 * 1000}, {1, 0}, {1, 3000 * 1000}, {0, 0}}));
        QCOMPARE(controller.activity().activity(), TransferActivity());
    }

    // A batch that lost the phone stays in progress while it waits, at no speed.
    void aWaitingBatchStaysInProgress()
    {
        PairingController &controller = startPaired();
        const QString a = _files.filePath(u"a.bin"_s);
        writeAll(a, QByteArray(1000, 'a'));
        controller.addPhoneSendFiles({a});
        // Set after pairing and before sending, so the controller knows the phone but the run
        // cannot reach it.
        _phone->away = true;
        await(controller.sendQueuedFilesToPhone());
        QVERIFY(controller.sending().isWaitingForPhone());
        QCOMPARE(controller.activity().activity(), TransferActivity(1, 0));
        // Ending the wait takes the batch out of progress, although its file was never sent.
        controller.sending().stopWaiting();
        QCOMPARE(controller.activity().activity(), TransferActivity());
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that sockets and signals
// need without a display.
QTEST_GUILESS_MAIN(TestTransferActivity)
#include "tst_transfer_activity.moc"
