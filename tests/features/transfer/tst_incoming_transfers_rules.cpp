// The upload of an incoming transfer called directly, without a server: a body that the test feeds
// piece by piece goes into a temporary save folder, with the progress it shows as the test moves the
// clock, the requests refused before a byte is taken, and the phone's pause and cancel, the user's
// decline and a sender that goes away while the bytes arrive. How an offer is read and how the answers
// move a transfer without bytes is tst_incoming_transfer_state's part.
#include "core/platform/save_folder_service.h"
#include "features/transfer/services/incoming_transfers.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <coroutine>
#include <memory>
#include <utility>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A request body that the test feeds piece by piece, as a connection delivers it. A reader waiting
// for bytes goes on inside the call that brings them.
class ScriptedBody : public HttpBodyStream {
public:
    void push(const QByteArray &bytes)
    {
        _pending += bytes;
        wake();
    }
    // The sender closes its side: the body is complete, or it was cut short.
    void end(bool complete)
    {
        _ended = true;
        _complete = complete;
        wake();
    }
    // The reader has taken all there is and waits for more.
    bool isWaiting() const { return static_cast<bool>(_reader); }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        const bool more = co_await ready();
        if (!more) {
            co_return std::nullopt;
        }
        co_return std::exchange(_pending, {});
    }
    QCoro::Task<bool> ready() override
    {
        if (_pending.isEmpty() && !_ended && !_cancelled) {
            co_await Arrival{*this};
        }
        co_return !_pending.isEmpty() && !_cancelled;
    }
    QCoro::Task<HttpBodySink::Moved> moveTo(HttpBodySink &sink, qint64 max) override
    {
        const QByteArray piece = _pending.left(max);
        _pending.remove(0, piece.size());
        const HttpBodySink::Moved moved = co_await sink.take(piece);
        co_return moved;
    }
    bool isComplete() const override { return _ended && _complete && _pending.isEmpty(); }
    void cancel() override
    {
        _cancelled = true;
        wake();
    }

private:
    struct Arrival {
        ScriptedBody &body;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> reader) noexcept { body._reader = reader; }
        void await_resume() const noexcept {}
    };
    void wake()
    {
        if (const std::coroutine_handle<> reader = std::exchange(_reader, nullptr)) {
            reader.resume();
        }
    }

    QByteArray _pending;
    bool _ended = false;
    bool _complete = false;
    bool _cancelled = false;
    std::coroutine_handle<> _reader;
};

// One data request of the phone, under way from its making: its body and the answer it gets.
class DataRequest {
public:
    DataRequest(IncomingTransfers &transfers, const QString &transferId,
                std::optional<QByteArray> offset = {})
    {
        _request.method = u"POST"_s;
        _request.path = u"/api/v1/transfer/%1/data"_s.arg(transferId);
        _request.target = _request.path;
        _request.peerAddress = u"127.0.0.1"_s;
        if (offset) {
            _request.headers.insert("x-kestrelink-offset", *offset);
        }
        _request.body = &_body;
        _answer.emplace(transfers.upload(transferId, _request));
    }

    ScriptedBody &body() { return _body; }
    bool isAnswered() const { return _answer->isReady(); }
    // Whether it took all it was given and waits for more, or has answered.
    bool isSettled() const { return _body.isWaiting() || isAnswered(); }
    PairingHttpResponse answer() { return await(std::move(*_answer)); }

private:
    ScriptedBody _body;
    HttpRequest _request;
    std::optional<QCoro::Task<PairingHttpResponse>> _answer;
};

QByteArray sample(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

QString errorOf(const PairingHttpResponse &response)
{
    return toQString(response.body.value("error", Json("")));
}

} // namespace

class TestIncomingTransfersRules : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<SaveFolderService> _saveFolder;
    std::unique_ptr<ReceivedFilesStore> _store;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<IncomingTransfers> _transfers;
    QStringList _received; // the names passed to onFileReceived

    QString inbox() const { return QDir(_dir->path()).filePath(u"inbox"_s); }
    QStringList inboxFiles() const { return QDir(inbox()).entryList(QDir::Files); }
    QString statusOf(const QString &id) const
    {
        return toQString(_transfers->status(id).body.value("status", Json("")));
    }
    const IncomingFileTransfer &current() const { return *_transfers->current(); }

    QString offer(const QString &name, qint64 size)
    {
        const auto answer = await(_transfers->offer({name, size, u"Pixel"_s, u"p1"_s, u"127.0.0.1"_s}));
        return toQString(answer.response.body.value("transferId", Json("")));
    }
    QString acceptedOffer(const QString &name, qint64 size)
    {
        const QString id = offer(name, size);
        _transfers->accept();
        return id;
    }
    // Feeds `bytes` and returns once the upload has taken them all (or answered).
    static bool feed(DataRequest &upload, const QByteArray &bytes)
    {
        upload.body().push(bytes);
        return QTest::qWaitFor([&upload] { return upload.isSettled(); }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        const QString in = inbox();
        _saveFolder = std::make_unique<SaveFolderService>(
            [in]() -> QCoro::Task<std::optional<QString>> { co_return in; });
        const QString folder = _dir->path();
        _store = std::make_unique<ReceivedFilesStore>(*_saveFolder, [folder] { return folder; });
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
        _transfers = std::make_unique<IncomingTransfers>(*_store, *_saveFolder, _clock);
        _received.clear();
        _transfers->onFileReceived = [this](const QString &name) {
            _received.append(name);
        };
    }
    void cleanup()
    {
        _transfers.reset();
        _store.reset();
        _saveFolder.reset();
        _dir.reset();
    }

    // Where a data request starts, from its offset header.
    void offsetFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("offset"); // -1: refused
        QTest::newRow("no header: from the start") << QByteArray() << 0LL;
        QTest::newRow("not a number: from the start") << QByteArray("soon") << 0LL;
        QTest::newRow("spaces around") << QByteArray(" 40 ") << 40LL;
        QTest::newRow("the whole size") << QByteArray("100") << 100LL;
        QTest::newRow("past the size") << QByteArray("101") << -1LL;
        QTest::newRow("below zero") << QByteArray("-1") << -1LL;
        QTest::newRow("past any 64-bit number") << QByteArray("99999999999999999999") << -1LL;
    }
    void offsetFromTheHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, offset);
        QCOMPARE(IncomingTransfers::offsetFromHeader(header, 100),
                 offset < 0 ? std::optional<qint64>() : std::optional(offset));
    }

    // Refused before a byte of the body is taken; the transfer stays as it was.
    void refusedDataRequests_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("knownId");
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("another transfer") << true << false << QByteArray("0") << 404 << u"unknown_transfer"_s;
        QTest::newRow("not accepted yet")
            << false << true << QByteArray("0") << 409 << u"transfer_not_accepted"_s;
        QTest::newRow("an offset past the size")
            << true << true << QByteArray("11") << 400 << u"invalid_offset"_s;
        QTest::newRow("an offset with nothing received yet")
            << true << true << QByteArray("5") << 409 << u"missing_partial"_s;
    }
    void refusedDataRequests()
    {
        QFETCH(bool, accepted);
        QFETCH(bool, knownId);
        QFETCH(QByteArray, offset);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString id = offer(u"a.bin"_s, 10);
        if (accepted) {
            _transfers->accept();
        }
        const IncomingFileTransfer before = current();
        DataRequest upload(*_transfers, knownId ? id : u"other"_s, offset);
        upload.body().push("0123456789");
        upload.body().end(true);
        const PairingHttpResponse answer = upload.answer();
        QCOMPARE(answer.statusCode, status);
        QCOMPARE(errorOf(answer), error);
        QCOMPARE(current(), before);
        QVERIFY(inboxFiles().isEmpty());
        QVERIFY(_received.isEmpty());
    }

    // The bytes go into the save folder as they come; the progress shown moves at most every 80 ms of
    // the clock, with the speed since the data request began; the complete file is answered as saved,
    // recorded and told.
    void fileReceivedInPieces()
    {
        const QByteArray data = sample(1000);
        const QString id = acceptedOffer(u"photo.jpg"_s, data.size());
        DataRequest upload(*_transfers, id, "0");
        QVERIFY(feed(upload, data.left(400)));
        const QString partial = current().partialPath();
        QCOMPARE(partial, QDir(inbox()).filePath(u"photo.jpg"_s));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(partial), data.left(400), 5000);
        QCOMPARE(current().receivedBytes(), 0); // no time has passed

        _clock->advance(100ms);
        QVERIFY(feed(upload, data.mid(400, 100)));
        QCOMPARE(current().receivedBytes(), 500);
        QCOMPARE(current().progress(), 0.5);
        QCOMPARE(current().bytesPerSecond(), 5000); // 500 bytes in 100 ms
        QCOMPARE(statusOf(id), u"accepted"_s);

        _clock->advance(79ms);
        QVERIFY(feed(upload, data.mid(500, 100)));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(partial), data.left(600), 5000);
        QCOMPARE(current().receivedBytes(), 500); // too soon to show again
        _clock->advance(1ms);
        QVERIFY(feed(upload, data.mid(600, 100)));
        QCOMPARE(current().receivedBytes(), 700);
        QCOMPARE(current().bytesPerSecond(), 3889); // 700 bytes in 180 ms
        QVERIFY(_received.isEmpty());

        upload.body().push(data.mid(700));
        upload.body().end(true);
        const PairingHttpResponse answer = upload.answer();
        QCOMPARE(answer.statusCode, 200);
        QCOMPARE(toQString(answer.body["savedPath"]), partial);
        QCOMPARE(readAll(partial), data);
        QCOMPARE(statusOf(id), u"complete"_s);
        QCOMPARE(current().phase(), IncomingTransferPhase::complete);
        QCOMPARE(current().savedPath(), partial);
        QCOMPARE(current().progress(), 1.0);
        QCOMPARE(_received, QStringList{u"photo.jpg"_s});
        QTRY_COMPARE_WITH_TIMEOUT(_store->files().size(), 1, 5000);
        QCOMPARE(_store->files().first().savedPath(), partial);
        QCOMPARE(_store->files().first().sourceDevice(), u"Pixel"_s);
        QCOMPARE(_store->files().first().sizeBytes(), data.size());
    }

    // Stopped while the bytes arrive: bytes the phone sends before it hears of it are not written.
    void stoppedWhileReceiving_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("kept"); // the partial file stays for a resume
        QTest::newRow("paused by the phone") << u"pause"_s << u"paused"_s << u"paused"_s << true;
        QTest::newRow("cancelled by the phone") << u"cancel"_s << u"cancelled"_s << u"cancelled"_s << false;
        QTest::newRow("declined by the user") << u"decline"_s << u"cancelled"_s << u"declined"_s << false;
        QTest::newRow("cut short by the sender") << u"cut"_s << u"cancelled"_s << u"cancelled"_s << false;
    }
    void stoppedWhileReceiving()
    {
        QFETCH(QString, by);
        QFETCH(QString, error);
        QFETCH(QString, status);
        QFETCH(bool, kept);
        const QByteArray data = sample(1000);
        const QString id = acceptedOffer(u"d.bin"_s, data.size());
        DataRequest upload(*_transfers, id, "0");
        QVERIFY(feed(upload, data.left(400)));
        const QString partial = current().partialPath();
        if (by == u"pause"_s) {
            QCOMPARE(_transfers->pause(id).statusCode, 200);
        } else if (by == u"cancel"_s) {
            QCOMPARE(_transfers->cancel(id).statusCode, 200);
        } else if (by == u"decline"_s) {
            _transfers->decline();
        }
        if (by == u"cut"_s) {
            upload.body().end(false);
        } else {
            upload.body().push(data.mid(400, 100));
        }
        const PairingHttpResponse answer = upload.answer();
        QCOMPARE(answer.statusCode, 499);
        QCOMPARE(errorOf(answer), error);
        QCOMPARE(statusOf(id), status);
        QVERIFY(_received.isEmpty());
        if (kept) {
            QCOMPARE(answer.body.value("receivedBytes", qint64(-1)), 400);
            QCOMPARE(readAll(partial), data.left(400));
            QCOMPARE(current().phase(), IncomingTransferPhase::paused);
            QCOMPARE(current().receivedBytes(), 400);
            QCOMPARE(current().progress(), 0.4);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(inboxFiles().isEmpty(), 5000);
        if (by == u"decline"_s) {
            QVERIFY(!_transfers->current());
        } else {
            QCOMPARE(current().phase(), IncomingTransferPhase::cancelled);
            QVERIFY(!current().failed());
        }
    }

    // A paused transfer goes on from the bytes the file holds, whether the phone says "resume" first
    // or simply sends the rest.
    void pausedTransferGoesOn_data()
    {
        QTest::addColumn<bool>("resumeFirst");
        QTest::newRow("resumed, then the rest") << true;
        QTest::newRow("the rest alone") << false;
    }
    void pausedTransferGoesOn()
    {
        QFETCH(bool, resumeFirst);
        const QByteArray data = sample(1000);
        const QString id = acceptedOffer(u"r.bin"_s, data.size());
        {
            DataRequest first(*_transfers, id, "0");
            QVERIFY(feed(first, data.left(300)));
            _transfers->pause(id);
            first.body().push(data.mid(300, 100));
            QCOMPARE(first.answer().body.value("receivedBytes", qint64(-1)), 300);
        }
        if (resumeFirst) {
            QCOMPARE(_transfers->resume(id).statusCode, 200);
            QCOMPARE(statusOf(id), u"accepted"_s);
        }
        DataRequest rest(*_transfers, id, "300");
        QVERIFY(feed(rest, data.mid(300, 200)));
        QCOMPARE(statusOf(id), u"accepted"_s);
        rest.body().push(data.mid(500));
        rest.body().end(true);
        const PairingHttpResponse answer = rest.answer();
        QCOMPARE(answer.statusCode, 200);
        QCOMPARE(readAll(toQString(answer.body["savedPath"])), data);
        QCOMPARE(statusOf(id), u"complete"_s);
        QCOMPARE(_received, QStringList{u"r.bin"_s});
    }

    // An offer larger than the save folder's free space says so before the user answers; a cancel
    // takes the warning away.
    void offerLargerThanTheFreeSpace()
    {
        QVERIFY(QDir().mkpath(inbox()));
        const std::optional<qint64> free = IncomingTransfers::freeBytesAt(inbox());
        QVERIFY(free);
        const QString id = offer(u"huge.bin"_s, *free + 1024 * 1024 * 1024);
        QVERIFY2(current().problem().startsWith(u"Not enough space: needs "_s),
                 qPrintable(current().problem()));
        QVERIFY(current().problem().endsWith(u" free"_s));
        QCOMPARE(current().phase(), IncomingTransferPhase::awaitingAccept);
        _transfers->cancel(id);
        QVERIFY(current().problem().isEmpty());

        _transfers->close();
        offer(u"small.bin"_s, 10);
        QVERIFY(current().problem().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIncomingTransfersRules)
#include "tst_incoming_transfers_rules.moc"
