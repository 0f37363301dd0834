// Sending files to the phone on a simulated LAN: this test (the desktop) runs in host 1,
// `phone_peer serve` (the phone, keeping what it receives) in host 2 or 3. Started by
// tests/support/sandbox lan.
#include "features/pairing/controller_fixture.h"
#include "support/phone_peer_process.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {
const QString kPhoneId = u"lan-phone"_s;
const QString kHost2 = u"192.168.77.12"_s;
const QString kHost3 = u"192.168.77.13"_s;

#ifdef KESTRELINK_SANITIZED
// The sanitizers slow every byte down; the same turns on a smaller file.
constexpr qint64 kBigFile = 48LL * 1024 * 1024;
#else
constexpr qint64 kBigFile = 200LL * 1024 * 1024;
#endif

QByteArray sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

QStringList servePhone(const QString &saveDir, const QString &deviceId = kPhoneId)
{
    return {u"serve"_s,  u"--device-id"_s, deviceId,       u"--name"_s, u"Lan Phone"_s,
            u"--save"_s, saveDir,          u"--seconds"_s, u"170"_s};
}

// The lines with this step that the phone printed.
QList<Json> steps(ServingPeer &phone, const char *step)
{
    QList<Json> found;
    for (const Json &line : phone.lines()) {
        if (line.is_object() && line.value("step", std::string()) == step) {
            found.append(line);
        }
    }
    return found;
}
} // namespace

class TestSendEndToEnd : public ControllerFixture {
    Q_OBJECT

    QTemporaryDir _work;

    // The desktop, paired with the phone `lan-phone` that it last saw at `phoneIp`.
    PairingController &startDesktop(const QString &phoneIp)
    {
        writePairedPhone("lan-phone", phoneIp.toLatin1().constData());
        _adjust = [](PairingController::Environment &environment) {
            environment.interfaces = systemNetworkInterfaces;
            environment.clock = Clock::system();
            // A waiting batch looks for the phone every 2–4 s and searches the LAN every 8 s here,
            // rather than every minute and every few minutes.
            environment.phoneReturnWatch = {2s, 4s, 8s};
        };
        return start();
    }

    bool allSent() const
    {
        const auto &files = _controller->sending().files();
        return !files.isEmpty() &&
               std::all_of(files.cbegin(), files.cend(), [](const PhoneOutgoingFile &file) {
                   return file.phase() == PhoneOutgoingPhase::complete;
               });
    }

    QString makeFile(const QString &name, qint64 size)
    {
        const QString path = _work.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        QRandomGenerator generator(11);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block.constData(), std::min<qint64>(block.size(), size - written));
        }
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KESTRELINK_SANDBOX_HOSTS")) {
            QFAIL("needs the simulated LAN of tests/support/sandbox lan");
        }
    }
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void bigFilePausedAtHalfAndResumed()
    {
        QTemporaryDir inbox;
        ServingPeer phone(servePhone(inbox.path()), 2);
        QVERIFY(phone.ready);
        const QString source = makeFile(u"holiday.mov"_s, kBigFile);
        PairingController &controller = startDesktop(kHost2);
        controller.addPhoneSendFiles({source});
        bool paused = false;
        connect(&controller.sending(), &PhoneSendQueue::changed, this, [&] {
            const auto &files = controller.sending().files();
            if (!paused && !files.isEmpty() && files[0].progress() >= 0.5) {
                paused = true;
                controller.pausePhoneSend();
            }
        });
        await(controller.sendQueuedFilesToPhone());
        QVERIFY(!controller.sending().error());
        QCOMPARE(controller.sending().files()[0].phase(), PhoneOutgoingPhase::paused);
        const qint64 pausedAt = controller.sending().files()[0].sentBytes();
        QVERIFY2(pausedAt >= kBigFile / 2 && pausedAt < kBigFile * 6 / 10,
                 qPrintable(QString::number(pausedAt)));
        QTRY_COMPARE_WITH_TIMEOUT(steps(phone, "pause").size(), 1, 5000);

        await(controller.resumePhoneSend());
        QVERIFY(!controller.sending().error());
        QCOMPARE(controller.sending().files()[0].phase(), PhoneOutgoingPhase::complete);
        QTRY_COMPARE_WITH_TIMEOUT(steps(phone, "received").size(), 1, 5000);
        // One transfer, offered twice; the second upload went on from what the phone held.
        const QList<Json> offers = steps(phone, "offer");
        QCOMPARE(offers.size(), 2);
        QCOMPARE(offers[1].value("again", false), true);
        const QList<Json> uploads = steps(phone, "data");
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(uploads[0]["offset"].get<qint64>(), 0);
        QVERIFY(uploads[1]["offset"].get<qint64>() > 0);
        const QString saved = jtext(steps(phone, "received").first()["savedPath"]);
        QCOMPARE(QFileInfo(saved).fileName(), u"holiday.mov"_s);
        QCOMPARE(sha256(saved), sha256(source));
    }

    void phoneFoundAgainAtAnotherAddress()
    {
        QTemporaryDir inbox;
        // Stored at host 2, where nothing answers now; the same phone has come back as host 3.
        ServingPeer phone(servePhone(inbox.path()), 3);
        QVERIFY(phone.ready);
        const QString a = makeFile(u"a.pdf"_s, 300 * 1024);
        const QString b = makeFile(u"b.jpg"_s, 700 * 1024);
        PairingController &controller = startDesktop(kHost2);
        controller.addPhoneSendFiles({a, b});
        await(controller.sendQueuedFilesToPhone());
        QVERIFY(!controller.sending().error());
        QCOMPARE(controller.sending().files()[0].phase(), PhoneOutgoingPhase::complete);
        QCOMPARE(controller.sending().files()[1].phase(), PhoneOutgoingPhase::complete);
        QCOMPARE(controller.phone().device()->ipAddress(), kHost3);
        QTRY_COMPARE_WITH_TIMEOUT(steps(phone, "received").size(), 2, 5000);
        QCOMPARE(sha256(inbox.filePath(u"b.jpg"_s)), sha256(b));
        // The new address is stored for the next start.
        const auto stored = jsonfile::readObject(file(u"connected_phone.json"_s));
        QVERIFY(stored);
        QCOMPARE(jtext((*stored)["ipAddress"]), kHost3);
    }

    // The phone goes away in the middle of the second of three files and comes back 20 s later at
    // another address with the same id: the batch finishes by itself, the second file from where it
    // stopped, and one notification says so. The same when the app is restarted while it waits.
    void batchFinishesWhenThePhoneComesBack_data()
    {
        QTest::addColumn<bool>("restartApp");
        QTest::newRow("app kept running") << false;
        QTest::newRow("app restarted while the phone is away") << true;
    }
    void batchFinishesWhenThePhoneComesBack()
    {
        QFETCH(bool, restartApp);
        QTemporaryDir inbox;
        constexpr qint64 kStallAt = 4LL * 1024 * 1024;
        const QStringList names{u"a.pdf"_s, u"b.mov"_s, u"c.jpg"_s};
        const QList<qint64> sizes{1024 * 1024, 12LL * 1024 * 1024, 512 * 1024};
        QStringList sources;
        for (qsizetype i = 0; i < names.size(); ++i) {
            sources.append(makeFile(names[i], sizes[i]));
        }
        auto phone = std::make_unique<ServingPeer>(
            servePhone(inbox.path()) + QStringList{u"--stall-at"_s, QString::number(kStallAt)}, 2);
        QVERIFY(phone->ready);
        PairingController *controller = &startDesktop(kHost2);
        QStringList notices;
        const auto listen = [&notices](PairingController &desktop) {
            desktop.sending().setOnBatchEnded([&notices](const QString &text) { notices.append(text); });
        };
        listen(*controller);
        controller->addPhoneSendFiles(sources);
        auto run = controller->sendQueuedFilesToPhone();

        // The phone stops reading the second file at 4 MiB; then it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!steps(*phone, "stall").isEmpty(), 60000);
        QCOMPARE(steps(*phone, "received").size(), 1);
        phone.reset();
        await(std::move(run));
        QVERIFY(controller->sending().isWaitingForPhone());
        QCOMPARE(controller->sending().files()[0].phase(), PhoneOutgoingPhase::complete);
        QVERIFY(QFileInfo::exists(file(u"send_queue.json"_s)));
        if (restartApp) {
            _controller->dispose();
            _controller.reset();
            controller = &start();
            listen(*controller);
            QVERIFY(controller->sending().isWaitingForPhone());
            QCOMPARE(controller->sending().files().size(), 2);
        }

        QTest::qWait(20000);
        QVERIFY(!allSent());
        phone = std::make_unique<ServingPeer>(servePhone(inbox.path()), 3);
        QVERIFY(phone->ready);
        QTRY_VERIFY_WITH_TIMEOUT(allSent(), 150000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->sending().isSending(), 10000);
        QVERIFY(!controller->sending().isWaitingForPhone());
        QVERIFY(!controller->sending().error());
        QCOMPARE(controller->phone().device()->ipAddress(), kHost3);
        QVERIFY(!QFileInfo::exists(file(u"send_queue.json"_s)));
        QCOMPARE(notices, QStringList{u"All files sent to Lan Phone"_s});

        // The phone kept the first 4 MiB of the second file; the upload went on from there.
        const QList<Json> offers = steps(*phone, "offer");
        QVERIFY(!offers.isEmpty());
        QCOMPARE(jtext(offers.first()["fileName"]), u"b.mov"_s);
        QCOMPARE(offers.first().value("again", false), true);
        const qint64 held = offers.first()["receivedBytes"].get<qint64>();
        QVERIFY2(held >= kStallAt - 1024 * 1024 && held <= kStallAt + 1024 * 1024,
                 qPrintable(QString::number(held)));
        const QList<Json> uploads = steps(*phone, "data");
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.first()["offset"].get<qint64>(), held);
        QTRY_COMPARE_WITH_TIMEOUT(steps(*phone, "received").size(), 2, 5000);
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(sha256(inbox.filePath(names[i])), sha256(sources[i]));
        }
    }

    void anotherPhoneAtTheStoredAddressIsRefused()
    {
        QTemporaryDir inbox;
        ServingPeer stranger(servePhone(inbox.path(), u"someone-elses-phone"_s), 2);
        QVERIFY(stranger.ready);
        const QString a = makeFile(u"a.pdf"_s, 100 * 1024);
        PairingController &controller = startDesktop(kHost2);
        controller.addPhoneSendFiles({a});
        await(controller.sendQueuedFilesToPhone());
        QCOMPARE(
            controller.sending().error(),
            std::optional(
                u"Could not reach the phone. Keep Kestrelink open on the phone and stay on the same Wi-Fi."_s));
        QCOMPARE(controller.sending().files()[0].phase(), PhoneOutgoingPhase::ready);
        QCOMPARE(controller.phone().device()->ipAddress(), kHost2);
        QCOMPARE(controller.phone().device()->deviceId(), kPhoneId);
        // The stranger was asked who it is (and found by the scan), but offered nothing.
        QVERIFY(steps(stranger, "offer").isEmpty());
        QVERIFY(QDir(inbox.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSendEndToEnd)
#include "tst_send_end_to_end.moc"
