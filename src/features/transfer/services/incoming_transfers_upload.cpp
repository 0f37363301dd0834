// The upload of the incoming file: one data request at a time writes it into the save folder, a newer
// one takes over from a running one, and the file is recorded once it is complete.
#include "incoming_transfers.h"

#include "core/utils/detached_task.h"
#include "core/utils/formatters.h"
#include "core/utils/logging.h"
#include "features/transfer/services/received_file_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <QCoroSignal>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace kestrelink {

using namespace Qt::StringLiterals;
using Phase = IncomingTransferPhase;

namespace {

// Adds the received file to the list, unless the list is gone by then.
QCoro::Task<> recordReceived(QPointer<ReceivedFilesStore> store, IncomingFileTransfer transfer, QString path)
{
    if (store) {
        co_await store->recordCompleted(transfer.fileName(), path, transfer.sizeBytes(), transfer.fromName());
    }
}

} // namespace

bool IncomingTransfers::uploadRunning(const QString &transferId) const
{
    return std::any_of(_uploads.cbegin(), _uploads.cend(), [&](const std::shared_ptr<Upload> &running) {
        return running->transferId == transferId && !running->ended;
    });
}

QCoro::Task<bool> IncomingTransfers::takeOver(std::shared_ptr<Upload> upload)
{
    QPointer<IncomingTransfers> self(this);
    std::vector<std::shared_ptr<Upload>> older;
    for (const std::shared_ptr<Upload> &running : _uploads) {
        if (running != upload && running->transferId == upload->transferId && !running->ended) {
            older.push_back(running);
        }
    }
    for (const std::shared_ptr<Upload> &running : older) {
        qCDebug(lcTransfer).noquote()
            << u"transfer %1: a newer data request takes over from the running one"_s.arg(upload->transferId);
        running->replaced = true;
        running->body->cancel(); // wakes it if it waits for bytes
    }
    const auto deadline = std::chrono::steady_clock::now() + kTakeOverWait;
    while (!upload->replaced &&
           std::any_of(older.cbegin(), older.cend(), [](const auto &running) { return !running->ended; })) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            co_return false;
        }
        co_await qCoro(this, &IncomingTransfers::uploadEnded, left);
        if (!self) {
            co_return false;
        }
    }
    co_return !upload->replaced;
}

QCoro::Task<PairingHttpResponse> IncomingTransfers::upload(QString transferId, HttpRequest &request)
{
    QPointer<IncomingTransfers> self(this);
    if (!isCurrent(transferId)) {
        co_return PairingHttpResponse::error(404, "unknown_transfer");
    }
    if (_incomingFile->phase() != Phase::receiving && _incomingFile->phase() != Phase::paused) {
        co_return PairingHttpResponse::error(409, "transfer_not_accepted");
    }
    const std::optional<qint64> readOffset =
        offsetFromHeader(request.header("x-kestrelink-offset"), _incomingFile->sizeBytes());
    if (!readOffset) {
        co_return PairingHttpResponse::error(400, "invalid_offset");
    }
    const qint64 offset = *readOffset;
    const qint64 sizeBytes = _incomingFile->sizeBytes();

    // One upload per transfer at a time: a second one would write the same file from two places. The
    // newer one wins: the phone sends one only when it has given up on the older, whose connection
    // may have died without a word (and would hold the file until its idle limit).
    const auto upload = std::make_shared<Upload>(Upload{transferId, request.body});
    _uploads.push_back(upload);
    const auto uploadEnded = qScopeGuard([self, upload] {
        upload->ended = true;
        if (self) {
            std::erase(self->_uploads, upload);
            Q_EMIT self->uploadEnded();
        }
    });
    // What an upload answers when a newer one took over from it: it kept what it wrote.
    const auto replacedAnswer = [](qint64 held) {
        PairingHttpResponse answer = PairingHttpResponse::error(499, "paused");
        answer.body["receivedBytes"] = held;
        return answer;
    };
    const bool tookOver = co_await takeOver(upload);
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    if (upload->replaced) {
        co_return replacedAnswer(offset);
    }
    if (!tookOver) {
        co_return PairingHttpResponse::error(409, "upload_in_progress");
    }
    // The transfer may have changed while the older upload let go (it may even have completed).
    if (isAborted(transferId)) {
        co_return PairingHttpResponse::error(499, "cancelled");
    }
    if (_incomingFile->phase() != Phase::receiving && _incomingFile->phase() != Phase::paused) {
        co_return PairingHttpResponse::error(409, "transfer_not_accepted");
    }
    if (_incomingFile->phase() == Phase::paused) {
        replace(_incomingFile->with({.phase = Phase::receiving}));
    }
    const QString folder = co_await _saveFolders.ensureDefaultSaveFolder();
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    if (upload->replaced) {
        co_return replacedAnswer(offset);
    }
    if (!isCurrent(transferId)) {
        co_return PairingHttpResponse::error(499, "cancelled");
    }

    std::unique_ptr<ReceivedFileWriter> writer;
    if (offset == 0) {
        writer = ReceivedFileWriter::createUnique(folder, _incomingFile->fileName());
    } else {
        const QString partial = _incomingFile->partialPath();
        if (partial.isEmpty() || !QFileInfo(partial).isFile()) {
            co_return PairingHttpResponse::error(409, "missing_partial");
        }
        // The file is cut back to the offset when it holds more (bytes of an interrupted write that
        // the phone sends again); a file shorter than the offset cannot be continued.
        writer = ReceivedFileWriter::resume(partial, offset);
        if (!writer) {
            co_return PairingHttpResponse::error(400, "invalid_offset");
        }
    }
    const QString path = writer->path();
    replace(_incomingFile->with({.partialPath = path}));

    const QDateTime uploadStart = _clock->now();
    QDateTime lastPublish = uploadStart;
    qint64 received = offset;
    std::optional<QString> failure;
    bool writeFailed = false;
    try {
        // Why the upload must stop now, if it must: read afresh before each piece and before each wait,
        // so that a pause or a cancel that came while a piece was moved is not left waiting for bytes
        // that the sender holds back until it gets an answer.
        const auto stopReason = [&]() -> std::optional<QString> {
            if (upload->replaced) {
                return u"taken over by a newer data request"_s;
            }
            if (isAborted(transferId)) {
                return u"transfer cancelled"_s;
            }
            if (_incomingFile->phase() == Phase::paused) {
                return u"transfer paused"_s;
            }
            return std::nullopt;
        };
        while (true) {
            if ((failure = stopReason())) {
                break;
            }
            // The bytes stay where they are until the checks below let them into the file.
            const bool more = co_await request.body->ready();
            if (!self) {
                co_await writer->discard();
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            if (!more) {
                break;
            }
            if ((failure = stopReason())) {
                break;
            }
            if (received >= sizeBytes) {
                failure = u"size mismatch: expected %1, received more"_s.arg(sizeBytes);
                break;
            }
            const HttpBodySink::Moved moved =
                co_await request.body->moveTo(*writer, std::min(kUploadPiece, sizeBytes - received));
            if (!self) {
                co_await writer->discard();
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            received += moved.bytes;
            if (moved.failed) {
                failure = u"write failed"_s;
                writeFailed = true;
                break;
            }
            const QDateTime now = _clock->now();
            if (lastPublish.msecsTo(now) >= kProgressInterval.count()) {
                publishProgress(transferId, received, uploadStart, offset);
                lastPublish = now;
            }
        }
        if (!failure) {
            if (upload->replaced) {
                failure = u"taken over by a newer data request"_s;
            } else if (isAborted(transferId)) {
                failure = u"transfer cancelled"_s;
            } else if (isPaused(transferId)) {
                failure = u"transfer paused"_s;
            } else if (!request.body->isComplete()) {
                failure = u"connection closed after %1 bytes"_s.arg(received);
            } else if (received != sizeBytes) {
                failure = u"size mismatch: expected %1, received %2"_s.arg(sizeBytes).arg(received);
            }
        }
        if (!failure) {
            // On the disk before it is answered as saved or recorded: the phone may delete its copy
            // as soon as it reads the answer.
            const bool written = co_await writer->commit(_flush);
            if (!self) {
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            // Only a file that holds exactly the declared bytes is reported as saved.
            if (!written || QFileInfo(path).size() != sizeBytes) {
                failure = u"write failed: %1"_s.arg(QString::fromLocal8Bit(std::strerror(writer->error())));
                writeFailed = true;
            }
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    if (!failure) {
        qCDebug(lcTransfer).noquote()
            << u"transfer %1 complete: %2 bytes -> %3"_s.arg(transferId).arg(received).arg(path);
        finish(transferId, path);
        co_return okResponse(Json{{"savedPath", toStd(path)}});
    }

    request.body->cancel();
    if (upload->replaced && !writeFailed) {
        // The newer request goes on from what this one wrote: the write in flight completes first.
        qCDebug(lcTransfer).noquote()
            << u"transfer %1: older data request ended at %2 bytes"_s.arg(transferId).arg(received);
        co_await writer->finish();
        co_return replacedAnswer(received);
    }
    const bool paused = !writeFailed && (isPaused(transferId) || failure->contains(u"paused"_s));
    // A write that failed (disk full, I/O error) is a failure of this computer, not a cancel.
    const bool cancelled = !paused && !writeFailed &&
                           (isAborted(transferId) || failure->contains(u"cancelled"_s) ||
                            (isCurrent(transferId) && _incomingFile->phase() == Phase::receiving));
    if (paused) {
        qCDebug(lcTransfer).noquote()
            << u"transfer %1 paused mid-upload at %2 bytes"_s.arg(transferId).arg(received);
        co_await writer->finish();
        if (self && isCurrent(transferId)) {
            const double progress =
                std::clamp(static_cast<double>(received) / static_cast<double>(sizeBytes), 0.0, 1.0);
            replace(_incomingFile->with({.phase = Phase::paused,
                                         .progress = progress,
                                         .bytesPerSecond = 0,
                                         .partialPath = path,
                                         .receivedBytes = received}));
        }
        // How much the file holds, so that the phone resumes from exactly there: bytes it sent after
        // the pause took effect were not written.
        PairingHttpResponse answer = PairingHttpResponse::error(499, "paused");
        answer.body["receivedBytes"] = received;
        co_return answer;
    }
    const int writeError = writer->error();
    co_await writer->discard();
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    if (cancelled) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 cancelled mid-upload"_s.arg(transferId);
        markCancelled(transferId);
        co_return PairingHttpResponse::error(499, "cancelled");
    }
    qCDebug(lcTransfer).noquote() << u"transfer %1 failed: %2"_s.arg(transferId, *failure);
    if (isCurrent(transferId)) {
        if (writeFailed) {
            // The window says that it failed, and why, instead of vanishing. The phone is told as
            // before: the upload failed, and the transfer is cancelled.
            const std::optional<qint64> free = freeBytesAt(QFileInfo(path).absolutePath());
            const bool diskFull =
                writeError == ENOSPC || writeError == EDQUOT || (free && *free < sizeBytes - offset);
            replace(_incomingFile->with({.phase = Phase::cancelled,
                                         .bytesPerSecond = 0,
                                         .partialPath = QString(),
                                         .minimized = false,
                                         .problem = QString(),
                                         .failure = diskFull ? IncomingTransferFailure::diskFull
                                                             : IncomingTransferFailure::writeFailed}));
        } else {
            replace(std::nullopt);
        }
    }
    co_return PairingHttpResponse::error(500, "upload_failed");
}

// --- private steps ---------------------------------------------------------------------------------

void IncomingTransfers::publishProgress(const QString &transferId, qint64 received,
                                        const QDateTime &startedAt, qint64 offset)
{
    if (!isCurrent(transferId) || _incomingFile->phase() == Phase::paused) {
        return;
    }
    const qint64 elapsed = std::max<qint64>(1, startedAt.msecsTo(_clock->now()));
    const qint64 delta = std::max<qint64>(0, received - offset);
    const double progress =
        std::clamp(static_cast<double>(received) / static_cast<double>(_incomingFile->sizeBytes()), 0.0, 1.0);
    const auto speed =
        static_cast<qint64>(std::llround(static_cast<double>(delta) * 1000.0 / static_cast<double>(elapsed)));
    replace(_incomingFile->with({.progress = progress, .bytesPerSecond = speed, .receivedBytes = received}));
}

void IncomingTransfers::finish(const QString &transferId, const QString &savedPath)
{
    if (!isCurrent(transferId)) {
        return;
    }
    const IncomingFileTransfer finished = *_incomingFile;
    runDetached(recordReceived(&_receivedFiles, finished, savedPath), lcTransfer(),
                "recording the received file");
    if (onFileReceived) {
        onFileReceived(finished.fileName());
    }
    if (_hideCompleteUnder5Mb && finished.sizeBytes() < kSmallFileBytes) {
        replace(std::nullopt);
        return;
    }
    replace(finished.with(
        {.phase = Phase::complete, .progress = 1.0, .savedPath = savedPath, .minimized = false}));
}

bool IncomingTransfers::markCancelled(const QString &transferId)
{
    if (!isCurrent(transferId) || _incomingFile->isFinished()) {
        return false;
    }
    _cancelledTransferId = transferId;
    const QString partial = _incomingFile->partialPath();
    if (!partial.isEmpty() && QFileInfo::exists(partial)) {
        QFile::remove(partial);
    }
    // Cancelled by the phone or the user: a warning given before accepting no longer applies.
    replace(_incomingFile->with({.phase = Phase::cancelled,
                                 .bytesPerSecond = 0,
                                 .partialPath = QString(),
                                 .minimized = false,
                                 .problem = QString()}));
    return true;
}

// --- user operations ------------------------------------------------------------------------------

} // namespace kestrelink
