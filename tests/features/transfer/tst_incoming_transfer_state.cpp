// The incoming transfer on its own, without a server or a controller: how an offer is read, and how
// the user's answers and the phone's pause, resume and cancel move it along.
#include "core/platform/save_folder_service.h"
#include "features/transfer/services/incoming_transfers.h"
#include "support/manual_clock.h"
#include "support/raw_http_client.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Each test gets its own folder, store, clock and transfers. The members are declared in the order
// they are built, each using ones above it, and are torn down in reverse.
class TestIncomingTransferState : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<SaveFolderService> _saveFolder;
    std::unique_ptr<ReceivedFilesStore> _store;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<IncomingTransfers> _transfers;

    // Looks the transfer up by id, as a status poll does, so it also works for transfers that are
    // no longer current.
    QString statusOf(const QString &id) const { return jtext(_transfers->status(id).body["status"]); }

    // Sends an offer from one fixed device and returns its transfer id. The name and size must be
    // acceptable, because the result of read is dereferenced without a check.
    QString offer(const char *name = "a.pdf", qint64 size = 10)
    {
        const auto read = IncomingTransfers::Offer::read(
            Json{{"fileName", name}, {"sizeBytes", size}, {"fromDeviceId", "p1"}}, u"192.168.1.20"_s);
        const auto answer = await(_transfers->offer(*read));
        return jtext(answer.response.body["transferId"]);
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        const QString inbox = QDir(_dir->path()).filePath(u"inbox"_s);
        // The lambda is a coroutine, and its captured path lives in the lambda object, not in the
        // coroutine frame, so that object must outlive the task it returns.
        _saveFolder = std::make_unique<SaveFolderService>(
            [inbox]() -> QCoro::Task<std::optional<QString>> { co_return inbox; });
        const QString folder = _dir->path();
        _store = std::make_unique<ReceivedFilesStore>(*_saveFolder, [folder] { return folder; });
        // The clock starts at a fixed time, which lets a test compare a recorded start time for
        // exact equality.
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
        _transfers = std::make_unique<IncomingTransfers>(*_store, *_saveFolder, _clock);
    }
    void cleanup()
    {
        // The transfers were built on the store and the save folder, so they go first, and the
        // directory on disk goes last.
        _transfers.reset();
        _store.reset();
        _saveFolder.reset();
        _dir.reset();
    }

    void offerIsRead_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fileName"); // "" when the offer is refused
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("fromIp");
        // The body names no address, so the one passed to read as the second argument is used.
        QTest::newRow("plain") << QByteArray(R"({"fileName":"a.pdf","sizeBytes":5})") << u"a.pdf"_s << 5LL
                               << u"10.0.0.9"_s;
        // After JSON unescaping the name is C:\x\..\b.jpg, of which only the last part is kept.
        // The size is also accepted as text: "7" becomes 7.
        QTest::newRow("path of either kind")
            << QByteArray(R"({"fileName":"C:\\x\\..\\b.jpg","sizeBytes":"7"})") << u"b.jpg"_s << 7LL
            << u"10.0.0.9"_s;
        QTest::newRow("address in the body")
            << QByteArray(R"({"fileName":"a","sizeBytes":1,"fromIp":" 192.168.1.7 "})") << u"a"_s << 1LL
            << u"192.168.1.7"_s;
        // The last part of the path is "..", which is no usable file name, so the offer is refused
        // although its size is valid.
        QTest::newRow("dot dot") << QByteArray(R"({"fileName":"x/..","sizeBytes":5})") << QString() << 0LL
                                 << QString();
        QTest::newRow("no size") << QByteArray(R"({"fileName":"a.pdf"})") << QString() << 0LL << QString();
        QTest::newRow("empty file") << QByteArray(R"({"fileName":"a.pdf","sizeBytes":0})") << QString() << 0LL
                                    << QString();
    }
    void offerIsRead()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, fileName);
        const auto offer = IncomingTransfers::Offer::read(Json::parse(body.toStdString()), u"10.0.0.9"_s);
        QCOMPARE(offer.has_value(), !fileName.isEmpty());
        // Refused rows stop here; their size and address columns are only fillers.
        if (offer) {
            QCOMPARE(offer->fileName, fileName);
            QTEST(offer->sizeBytes, "size");
            QTEST(offer->fromIp, "fromIp");
            // No row sends a sender name, so this is the fallback.
            QCOMPARE(offer->fromName, u"Phone"_s);
        }
    }

    // What the phone's status polls see as the user and the phone answer.
    void answersMoveTheTransfer()
    {
        const QString id = offer();
        QCOMPARE(statusOf(id), u"pending"_s);
        QCOMPARE(statusOf(u"other"_s), u"unknown"_s);
        // The user's answers take no id and act on the current transfer, while the phone's pause,
        // resume and cancel name theirs.
        _transfers->accept();
        QCOMPARE(statusOf(id), u"accepted"_s);
        QCOMPARE(_transfers->current()->startedAt(), std::optional(_clock->now()));
        _transfers->pause(id);
        QCOMPARE(statusOf(id), u"paused"_s);
        _transfers->minimize();
        QVERIFY(_transfers->current()->minimized());
        _transfers->expand();
        QVERIFY(!_transfers->current()->minimized());
        _transfers->resume(id);
        QCOMPARE(statusOf(id), u"accepted"_s);
        _transfers->cancel(id);
        QCOMPARE(statusOf(id), u"cancelled"_s);
        // A cancelled transfer stays current, so its end can still be seen, until close() removes
        // it.
        QCOMPARE(_transfers->current()->phase(), IncomingTransferPhase::cancelled);
        _transfers->close();
        QVERIFY(!_transfers->current());
        // Closing forgets the current transfer but not its outcome, so a late poll still learns
        // that it was cancelled.
        QCOMPARE(statusOf(id), u"cancelled"_s);

        const QString declined = offer("b.pdf");
        _transfers->decline();
        // Unlike cancelling, declining clears the current transfer at once, with no close() in
        // between.
        QVERIFY(!_transfers->current());
        QCOMPARE(statusOf(declined), u"declined"_s);
    }

    // With auto-accept the offer is accepted at once; the same offer again answers the same id, and
    // another offer while one runs is refused.
    void autoAcceptAndRepeatedOffers()
    {
        _transfers->setAutoAccept(true);
        const QString id = offer("a.pdf", 10);
        QCOMPARE(statusOf(id), u"accepted"_s);
        // Name, size and device all match the running transfer, so this counts as a repeat and
        // starts nothing new.
        QCOMPARE(offer("a.pdf", 10), id);
        const auto other =
            IncomingTransfers::Offer::read(Json{{"fileName", "c.pdf"}, {"sizeBytes", 3}}, u""_s);
        // 409 is HTTP's Conflict: the accepted a.pdf still holds the place of the current
        // transfer.
        QCOMPARE(await(_transfers->offer(*other)).response.statusCode, 409);
    }
};

QTEST_GUILESS_MAIN(TestIncomingTransferState)
#include "tst_incoming_transfer_state.moc"
