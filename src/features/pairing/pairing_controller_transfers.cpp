// The incoming transfer: offers, uploads, pause, resume, cancel and the user's answers.
#include "pairing_controller.h"

#include "core/networking/lan_address_resolver.h"
#include "core/security/secure_random.h"
#include "core/utils/formatters.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/transfer/services/received_file_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QStorageInfo>

#include <cmath>

namespace kestrelink {

using namespace Qt::StringLiterals;
using Phase = IncomingTransferPhase;

namespace {

// Carries one incoming file at a time from the phone's offer to the saved file. _incomingFile
// holds its state, and replaceIncoming swaps the whole value and emits changed(). An offer starts
// it as awaiting the user or, with auto-accept, as receiving; the upload then streams the request
// body into a ReceivedFileWriter. Pause, cancel and the user's answers do not touch the running
// upload directly: they change the phase or drop the transfer, and the upload notices at its next
// chunk. After a wait, both the controller and the transfer id have to be checked again.
PairingHttpResponse ok(Json body = Json::object())
{
    Json answer{{"success", true}};
    for (auto &item : body.items()) {
        answer[item.key()] = item.value();
    }
    return {200, std::move(answer)};
}

// Cuts at the last slash, backslash or colon, so paths of different systems work: "C:\DCIM\a.jpg"
// gives "a.jpg". Without a separator the index is -1 and the whole name is kept. A name ending in
// a separator gives an empty text, which the offer refuses.
QString lastPathComponent(const QString &name)
{
    const auto cut = std::max({name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'), name.lastIndexOf(u':')});
    return name.mid(cut + 1);
}

// The free bytes of the file system that holds `path` (or its nearest existing parent).
std::optional<qint64> freeBytesAt(QString path)
{
    // The save folder may not exist yet, so the search climbs to the nearest parent that does. It
    // gives up after 64 steps or at the root, which is its own parent. No value means unknown, and
    // callers then do not claim that space is short.
    for (int depth = 0; depth < 64 && !path.isEmpty(); ++depth) {
        if (QFileInfo::exists(path)) {
            const QStorageInfo storage(path);
            return storage.isValid() ? std::optional(storage.bytesAvailable()) : std::nullopt;
        }
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path) {
            break;
        }
        path = parent;
    }
    return std::nullopt;
}

} // namespace

// True also guarantees that _incomingFile has a value, and the callers rely on that when they
// dereference it right after. An id from an earlier transfer gives false.
bool PairingController::isCurrentTransfer(const QString &transferId) const
{
    return _incomingFile && _incomingFile->transferId() == transferId;
}

// An empty value removes the transfer. The parameter is taken by value, so a copy made from the
// current _incomingFile can be passed in safely while the member is overwritten.
void PairingController::replaceIncoming(std::optional<IncomingFileTransfer> transfer)
{
    _incomingFile = std::move(transfer);
    Q_EMIT changed();
}

bool PairingController::_isUploadPaused(const QString &transferId) const
{
    return isCurrentTransfer(transferId) && _incomingFile->phase() == Phase::paused;
}

// Aborted means cancelled, removed or replaced by another transfer. A paused transfer is not
// aborted, because its partial file is to be kept.
bool PairingController::_isUploadAborted(const QString &transferId) const
{
    return !(isCurrentTransfer(transferId) && _incomingFile->phase() != Phase::cancelled);
}

// --- routes ---------------------------------------------------------------------------------------

QCoro::Task<PairingHttpResponse> PairingController::_handleTransferOffer(Json body, QString clientIp)
{
    const QString offeredName = jsonfile::optionalText(body, "fileName").value_or(QString()).trimmed();
    const auto size =
        body.contains("sizeBytes") ? jsonfile::integerOrDigits(body["sizeBytes"]) : std::nullopt;
    // A missing or unreadable size becomes 0 and is refused below together with negative sizes.
    // Later divisions by the size depend on this.
    const qint64 sizeBytes = size.value_or(0);
    const QString fromName = jsonfile::optionalText(body, "fromName").value_or(u"Phone"_s).trimmed();
    const QString fromDeviceId = jsonfile::optionalText(body, "fromDeviceId").value_or(QString()).trimmed();
    // The folder part is cut off before characters are replaced, so "DCIM/a.jpg" is saved as
    // "a.jpg". The names "." and ".." are refused below, because they stand for folders.
    const QString fileName = ReceivedFileWriter::replaceUnsafeCharacters(lastPathComponent(offeredName));
    if (fileName.isEmpty() || fileName == u"."_s || fileName == u".."_s || sizeBytes <= 0) {
        co_return PairingHttpResponse::error(400, "invalid_offer");
    }
    if (!_connectedDevice || fromDeviceId.isEmpty() || fromDeviceId != _connectedDevice->deviceId()) {
        co_return PairingHttpResponse::error(403, "wrong_device");
    }
    {
        QPointer<PairingController> self(this);
        const bool mayAct = co_await _mayActAsPairedPhone(clientIp);
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        // The phone may have been unpaired or replaced during the address check, so the earlier
        // comparison no longer counts.
        if (!mayAct || !_connectedDevice || fromDeviceId != _connectedDevice->deviceId()) {
            co_return PairingHttpResponse::error(403, "wrong_device");
        }
    }
    // Told before the user accepts: a file larger than the save folder's free space cannot be kept.
    QString problem;
    {
        QPointer<PairingController> self(this);
        const QString folder = co_await _saveFolderService.defaultSaveFolderPath();
        if (!self) {
            co_return PairingHttpResponse::error(503, "unavailable");
        }
        const std::optional<qint64> free = freeBytesAt(folder);
        // This only prepares a warning, and the offer still goes ahead. A 5 MB file with 3 MB free
        // is shown with the problem text, and the user decides.
        if (free && *free < sizeBytes) {
            problem = u"Not enough space: needs %1, %2 free"_s.arg(formatFileSize(sizeBytes),
                                                                   formatFileSize(*free));
        }
    }
    // A repeated offer for the same name, size and device gets the existing id back, so a phone
    // that lost the first answer can simply ask again. Nothing is awaited from here to the
    // assignment of _incomingFile, so two offers handled on the same thread cannot both find the
    // place empty.
    if (_incomingFile && !_incomingFile->isFinished()) {
        if (_incomingFile->fileName() != fileName || _incomingFile->sizeBytes() != sizeBytes ||
            _incomingFile->fromDeviceId() != fromDeviceId) {
            co_return PairingHttpResponse::error(409, "transfer_in_progress");
        }
        // Paused counts as accepted, since the upload route takes data in that phase as well.
        const bool accepted =
            _incomingFile->phase() == Phase::receiving || _incomingFile->phase() == Phase::paused;
        co_return ok(Json{{"transferId", toStd(_incomingFile->transferId())}, {"accepted", accepted}});
    }
    const auto bodyIp = jsonfile::optionalText(body, "fromIp");
    const QString fromIp = bodyIp ? LanAddressResolver::normalizeIpv4(*bodyIp) : clientIp;
    const bool autoAccept = _autoAcceptTransfers;
    // The arguments of copyWith go by position: phase, progress, speed, saved path, partial path,
    // received bytes, start time, minimized, problem. Empty braces leave a value as it is, so a
    // misplaced argument can change the wrong field. The start time is set here only with
    // auto-accept; otherwise acceptIncomingFile sets it.
    const IncomingFileTransfer transfer =
        IncomingFileTransfer(generateUuidV4(), fileName, sizeBytes, fromName, fromIp, fromDeviceId,
                             autoAccept ? Phase::receiving : Phase::awaitingAccept,
                             autoAccept ? std::optional(_clock()) : std::nullopt)
            .copyWith({}, {}, {}, {}, {}, {}, {}, {}, problem);
    qCDebug(lcTransfer).noquote() << u"offer %1 (%2 bytes) from %3, id %4, auto-accept %5"_s.arg(fileName)
                                         .arg(sizeBytes)
                                         .arg(fromName, transfer.transferId())
                                         .arg(autoAccept);
    _incomingFile = transfer;

    // Keep the paired phone's address, port and name current; not waited for.
    const QString endpoint = LanAddressResolver::isUsableLanIpv4(clientIp) ? clientIp : fromIp;
    const int port = _portFromBody(body, _connectedDevice ? _connectedDevice->port() : kPhonePort);
    // Values are passed as parameters, not captured, because the closure is destroyed at the end
    // of this statement while the coroutine may still be waiting. Errors are caught inside, as no
    // caller awaits the task.
    [](QPointer<PairingController> self, QString ip, int phonePort, QString id,
       QString name) -> QCoro::Task<> {
        try {
            if (self) {
                co_await self->_rememberPhoneEndpoint(ip, phonePort, id, name);
            }
        } catch (const std::exception &error) {
            qCDebug(lcTransfer) << "phone endpoint not stored:" << error.what();
        }
    }(this, endpoint, port, fromDeviceId, fromName);

    Q_EMIT changed();
    co_return ok(Json{{"transferId", toStd(transfer.transferId())}, {"accepted", autoAccept}});
}

QCoro::Task<PairingHttpResponse> PairingController::_handleTransferStatus(QString transferId)
{
    QString status = u"unknown"_s;
    // The current transfer comes first. The two remembered ids let the phone still learn how its
    // transfer ended after _incomingFile was cleared or replaced; each holds one id, so an older
    // one reads as unknown.
    if (isCurrentTransfer(transferId)) {
        status = incomingTransferStatusWord(_incomingFile->phase());
    } else if (_cancelledTransferId == transferId) {
        status = u"cancelled"_s;
    } else if (_declinedTransferId == transferId) {
        status = u"declined"_s;
    }
    co_return ok(Json{{"status", toStd(status)}});
}

QCoro::Task<PairingHttpResponse> PairingController::_handleTransferPause(QString transferId)
{
    // A repeated pause is accepted and changes nothing more. Before the user has accepted, the
    // request has no effect, yet the answer is still ok.
    if (isCurrentTransfer(transferId) &&
        (_incomingFile->phase() == Phase::receiving || _incomingFile->phase() == Phase::paused)) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 paused by phone"_s.arg(transferId);
        replaceIncoming(_incomingFile->copyWith(Phase::paused, {}, 0));
    }
    co_return ok();
}

QCoro::Task<PairingHttpResponse> PairingController::_handleTransferResume(QString transferId)
{
    if (isCurrentTransfer(transferId) &&
        (_incomingFile->phase() == Phase::paused || _incomingFile->phase() == Phase::receiving)) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 resumed by phone"_s.arg(transferId);
        // An existing start time is kept, so a pause does not restart the clock of the transfer.
        const auto startedAt =
            _incomingFile->startedAt() ? _incomingFile->startedAt() : std::optional(_clock());
        replaceIncoming(_incomingFile->copyWith(Phase::receiving, {}, {}, {}, {}, {}, startedAt));
    }
    co_return ok();
}

QCoro::Task<PairingHttpResponse> PairingController::_handleTransferCancel(QString transferId)
{
    // The answer is ok whether or not something was cancelled, so the phone can repeat the request
    // without getting an error.
    if (_markIncomingCancelled(transferId)) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 cancelled by phone"_s.arg(transferId);
    }
    co_return ok();
}

QCoro::Task<PairingHttpResponse> PairingController::_handleTransferUpload(QString transferId,
                                                                          HttpRequest &request)
{
    QPointer<PairingController> self(this);
    if (!isCurrentTransfer(transferId)) {
        co_return PairingHttpResponse::error(404, "unknown_transfer");
    }
    if (_incomingFile->phase() != Phase::receiving && _incomingFile->phase() != Phase::paused) {
        co_return PairingHttpResponse::error(409, "transfer_not_accepted");
    }
    const QString offsetText = QString::fromLatin1(request.header("x-kestrelink-offset")).trimmed();
    bool offsetParsed = false;
    qint64 offset = offsetText.toLongLong(&offsetParsed);
    const bool allDigits =
        !offsetText.isEmpty() &&
        std::all_of(offsetText.cbegin(), offsetText.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // A missing header or a text such as "abc" means a start from 0. "-5" does parse and is
    // refused by the range check below. Twenty nines do not fit into 64 bits and are refused here.
    if (!offsetParsed) {
        // Digits too many for 64 bits are an offset past any size, not a fresh start.
        if (allDigits) {
            co_return PairingHttpResponse::error(400, "invalid_offset");
        }
        offset = 0;
    }
    const qint64 sizeBytes = _incomingFile->sizeBytes();
    // An offset equal to the size is allowed: with 1000 of 1000 bytes already held, an empty
    // complete body is enough to finish the file.
    if (offset < 0 || offset > sizeBytes) {
        co_return PairingHttpResponse::error(400, "invalid_offset");
    }
    // One upload per transfer at a time: a second one would write the same file from two places.
    if (_uploadingTransferId == transferId) {
        co_return PairingHttpResponse::error(409, "upload_in_progress");
    }
    // Claimed before the first wait, so a second request for the same transfer meets the check
    // above. The guard below releases the claim on every way out, and compares the id so that it
    // does not clear a claim another transfer has made since.
    _uploadingTransferId = transferId;
    const auto uploadEnded = qScopeGuard([self, transferId] {
        if (self && self->_uploadingTransferId == transferId) {
            self->_uploadingTransferId.reset();
        }
    });
    // New data for a paused transfer counts as a resume, even without a call to the resume route.
    if (_incomingFile->phase() == Phase::paused) {
        replaceIncoming(_incomingFile->copyWith(Phase::receiving));
    }
    const QString folder = co_await _saveFolderService.ensureDefaultSaveFolder();
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    // The user may have declined or closed the transfer while the folder was being prepared, and
    // _incomingFile must not be read in that case.
    if (!isCurrentTransfer(transferId)) {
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
    // The path is recorded before any data arrives, so that a cancel can find the partial file to
    // remove and a later upload can continue it.
    replaceIncoming(_incomingFile->copyWith({}, {}, {}, {}, path));

    const QDateTime uploadStart = _clock();
    QDateTime lastPublish = uploadStart;
    qint64 received = offset;
    std::optional<QString> failure;
    bool writeFailed = false;
    try {
        while (true) {
            auto chunk = co_await request.body->next();
            if (!self) {
                co_await writer->discard();
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            // No chunk means that the body has ended, not that it was complete. That is checked
            // with isComplete() after the loop.
            if (!chunk) {
                break;
            }
            // The phase may have changed during the wait for this chunk. The chunk is then dropped
            // and not counted, so received still matches what was handed to the writer.
            if (_isUploadAborted(transferId)) {
                failure = u"transfer cancelled"_s;
                break;
            }
            if (_incomingFile->phase() == Phase::paused) {
                failure = u"transfer paused"_s;
                break;
            }
            // Checked before writing, so the file does not grow past its declared size: with 900
            // of 1000 bytes received, a chunk of 200 ends the upload.
            if (received + chunk->size() > sizeBytes) {
                failure = u"size mismatch: expected %1, received more"_s.arg(sizeBytes);
                break;
            }
            // Read before the move, since the chunk's size cannot be relied on afterwards.
            const qsizetype length = chunk->size();
            const bool queued = co_await writer->write(std::move(*chunk));
            if (!self) {
                co_await writer->discard();
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            if (!queued) {
                failure = u"write failed"_s;
                writeFailed = true;
                break;
            }
            received += length;
            const QDateTime now = _clock();
            // Progress is published at most once per interval, because each publication replaces
            // the transfer and makes the screens update.
            if (lastPublish.msecsTo(now) >= kProgressInterval.count()) {
                _publishReceiveProgress(transferId, received, uploadStart, offset);
                lastPublish = now;
            }
        }
        if (!failure) {
            // Cancel and pause are tested first. The phone may stop sending because of them, and
            // the short body would otherwise be taken for a lost connection.
            if (_isUploadAborted(transferId)) {
                failure = u"transfer cancelled"_s;
            } else if (_isUploadPaused(transferId)) {
                failure = u"transfer paused"_s;
            } else if (!request.body->isComplete()) {
                failure = u"connection closed after %1 bytes"_s.arg(received);
            } else if (received != sizeBytes) {
                failure = u"size mismatch: expected %1, received %2"_s.arg(sizeBytes).arg(received);
            }
        }
        if (!failure) {
            const bool written = co_await writer->finish();
            if (!self) {
                co_return PairingHttpResponse::error(503, "unavailable");
            }
            // Only a file that holds exactly the declared bytes is reported as saved.
            if (!written || QFileInfo(path).size() != sizeBytes) {
                failure = u"write failed"_s;
                writeFailed = true;
            }
        }
    } catch (const std::exception &error) {
        // The exception is only turned into a text here. The cleanup below has to await the
        // writer, which a catch handler may not do.
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    if (!failure) {
        qCDebug(lcTransfer).noquote()
            << u"transfer %1 complete: %2 bytes -> %3"_s.arg(transferId).arg(received).arg(path);
        _finishIncoming(transferId, path);
        co_return ok(Json{{"savedPath", toStd(path)}});
    }

    request.body->cancel();
    // A failed write takes precedence over a pause: the contents of the partial file are then
    // uncertain, and the phone must not resume from it.
    const bool paused = !writeFailed && (_isUploadPaused(transferId) || failure->contains(u"paused"_s));
    // A write that failed (disk full, I/O error) is a failure of this computer, not a cancel.
    const bool cancelled = !paused && !writeFailed &&
                           (_isUploadAborted(transferId) || failure->contains(u"cancelled"_s) ||
                            (isCurrentTransfer(transferId) && _incomingFile->phase() == Phase::receiving));
    if (paused) {
        qCDebug(lcTransfer).noquote()
            << u"transfer %1 paused mid-upload at %2 bytes"_s.arg(transferId).arg(received);
        // The writer is finished, not discarded, so that the partial file stays for the next
        // upload. The received count stored with it is also what the phone is told.
        co_await writer->finish();
        if (self && isCurrentTransfer(transferId)) {
            const double progress =
                std::clamp(static_cast<double>(received) / static_cast<double>(sizeBytes), 0.0, 1.0);
            replaceIncoming(_incomingFile->copyWith(Phase::paused, progress, 0, {}, path, received));
        }
        // How much the file holds, so that the phone resumes from exactly there: bytes it sent after
        // the pause took effect were not written.
        PairingHttpResponse answer = PairingHttpResponse::error(499, "paused");
        answer.body["receivedBytes"] = received;
        co_return answer;
    }
    co_await writer->discard();
    if (!self) {
        co_return PairingHttpResponse::error(503, "unavailable");
    }
    // Cancelled also covers a lost connection or a wrong size while the phase was still receiving.
    // Those end with the same 499 as a cancel by the phone.
    if (cancelled) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 cancelled mid-upload"_s.arg(transferId);
        _markIncomingCancelled(transferId);
        co_return PairingHttpResponse::error(499, "cancelled");
    }
    qCDebug(lcTransfer).noquote() << u"transfer %1 failed: %2"_s.arg(transferId, *failure);
    if (isCurrentTransfer(transferId)) {
        if (writeFailed) {
            // The window says why, plainly, instead of vanishing.
            const std::optional<qint64> free = freeBytesAt(QFileInfo(path).absolutePath());
            // Compared with what this upload still had to write, not with the whole file: for 1000
            // bytes resumed at 400, less than 600 free means a full disk. If the free space is
            // unknown, the general text is used.
            const QString why = free && *free < sizeBytes - offset
                                    ? u"The disk is full: the file could not be saved."_s
                                    : u"The file could not be written to the save folder."_s;
            replaceIncoming(_incomingFile->copyWith(Phase::cancelled, {}, 0, {}, {}, {}, {}, {}, why));
        } else {
            replaceIncoming(std::nullopt);
        }
    }
    co_return PairingHttpResponse::error(500, "upload_failed");
}

// --- private steps ---------------------------------------------------------------------------------

void PairingController::_publishReceiveProgress(const QString &transferId, qint64 received,
                                                const QDateTime &startedAt, qint64 offset)
{
    // A paused transfer is left alone, because publishing would put a speed back that the pause
    // has set to 0.
    if (!isCurrentTransfer(transferId) || _incomingFile->phase() == Phase::paused) {
        return;
    }
    // At least 1 ms, so that a first publication in the same millisecond does not divide by zero.
    const qint64 elapsed = std::max<qint64>(1, startedAt.msecsTo(_clock()));
    const qint64 delta = std::max<qint64>(0, received - offset);
    const double progress =
        std::clamp(static_cast<double>(received) / static_cast<double>(_incomingFile->sizeBytes()), 0.0, 1.0);
    // Speed counts only the bytes of this upload, while progress counts the whole file. Resumed at
    // 1,000,000 and now at 3,000,000 bytes after 4000 ms, the speed is 500,000 bytes per second.
    const auto speed =
        static_cast<qint64>(std::llround(static_cast<double>(delta) * 1000.0 / static_cast<double>(elapsed)));
    replaceIncoming(_incomingFile->copyWith({}, progress, speed, {}, {}, received));
}

void PairingController::_finishIncoming(const QString &transferId, const QString &savedPath)
{
    if (!isCurrentTransfer(transferId)) {
        return;
    }
    // Copied because the member is replaced below, and the callback in between could change it
    // too.
    const IncomingFileTransfer finished = *_incomingFile;
    // The record is written without being waited for, so the phone's answer does not depend on it.
    // The coroutine owns its copies and holds the store weakly.
    [](QPointer<ReceivedFilesStore> store, IncomingFileTransfer transfer, QString path) -> QCoro::Task<> {
        if (store) {
            co_await store->recordCompleted(transfer.fileName(), path, transfer.sizeBytes(),
                                            transfer.fromName());
        }
    }(&_receivedFilesStore, finished, savedPath);
    if (onFileReceived) {
        onFileReceived(finished.fileName());
    }
    // The limit itself is not small: a file of exactly kSmallFileBytes still shows its completed
    // state.
    if (_hideCompleteUnder5Mb && finished.sizeBytes() < kSmallFileBytes) {
        replaceIncoming(std::nullopt);
        return;
    }
    // Minimized is set to false, so a transfer the user had put away opens again when it is
    // complete.
    replaceIncoming(finished.copyWith(Phase::complete, 1.0, {}, savedPath, {}, {}, {}, false));
}

bool PairingController::_markIncomingCancelled(const QString &transferId)
{
    // A false result tells the caller that nothing changed. A finished transfer is not marked
    // again, so a late cancel does not touch its file.
    if (!isCurrentTransfer(transferId) || _incomingFile->isFinished()) {
        return false;
    }
    _cancelledTransferId = transferId;
    const QString partial = _incomingFile->partialPath();
    if (!partial.isEmpty() && QFileInfo::exists(partial)) {
        QFile::remove(partial);
    }
    // Cancelled by the phone or the user: a warning given before accepting no longer applies.
    replaceIncoming(
        _incomingFile->copyWith(Phase::cancelled, {}, 0, {}, QString(), {}, {}, false, QString()));
    return true;
}

// --- user operations ------------------------------------------------------------------------------

void PairingController::acceptIncomingFile()
{
    // Works only from the waiting phase, so a second click does not reset the start time. The
    // phone learns of the acceptance through the status route, which now reports the new phase.
    if (_incomingFile && _incomingFile->phase() == Phase::awaitingAccept) {
        replaceIncoming(_incomingFile->copyWith(Phase::receiving, {}, {}, {}, {}, {}, _clock()));
    }
}

void PairingController::declineIncomingFile()
{
    if (!_incomingFile || _incomingFile->isFinished()) {
        closeIncomingFile();
        return;
    }
    // The id is remembered before the transfer is dropped, since the status route needs it to
    // answer "declined". An upload in progress sees that its transfer is no longer current and
    // stops at its next chunk.
    _declinedTransferId = _incomingFile->transferId();
    replaceIncoming(std::nullopt);
}

void PairingController::closeIncomingFile()
{
    // Removes the transfer in whatever phase it is, and unlike a decline keeps no id for the
    // status route.
    replaceIncoming(std::nullopt);
}

void PairingController::minimizeIncomingFile()
{
    // The test of minimized avoids a changed() signal when nothing would change.
    if (_incomingFile && !_incomingFile->isFinished() && !_incomingFile->minimized()) {
        replaceIncoming(_incomingFile->copyWith({}, {}, {}, {}, {}, {}, {}, true));
    }
}

void PairingController::expandIncomingFile()
{
    if (_incomingFile && _incomingFile->minimized()) {
        replaceIncoming(_incomingFile->copyWith({}, {}, {}, {}, {}, {}, {}, false));
    }
}

QCoro::Task<> PairingController::openIncomingSaveFolder()
{
    // The saved path is set only on completion, so before that, or after the window is closed, the
    // call does nothing.
    if (_incomingFile && !_incomingFile->savedPath().isEmpty()) {
        co_await _saveFolderService.openFolder(QFileInfo(_incomingFile->savedPath()).absolutePath());
    }
}

QCoro::Task<> PairingController::persistSettingsQuietly()
{
    QPointer<PairingController> self(this);
    taskStarted();
    try {
        // persistSettings may throw, and the setters below discard the task, so nobody else would
        // handle the error.
        co_await persistSettings();
    } catch (const std::exception &error) {
        qCDebug(lcPairing) << "connection settings not stored:" << error.what();
    }
    if (self) {
        taskEnded();
    }
}

void PairingController::setAutoAcceptTransfers(bool value)
{
    _autoAcceptTransfers = value;
    // QCoro starts a task when it is called, so the save is under way without being awaited.
    // changed() may go out before it has ended.
    persistSettingsQuietly();
    Q_EMIT changed();
}

void PairingController::setHideCompleteUnder5Mb(bool value)
{
    // Applies from the next completed file on; a completed transfer that is already shown stays
    // until it is closed or replaced.
    _hideCompleteUnder5Mb = value;
    persistSettingsQuietly();
    Q_EMIT changed();
}

} // namespace kestrelink
