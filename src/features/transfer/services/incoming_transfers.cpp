/*
 * Keeps the single incoming transfer and moves it through its phases. An offer from the phone
 * creates the record; the phone's routes then pause, resume or cancel it, while the user accepts,
 * declines, minimizes or closes it. Each step checks the current phase where it matters, builds an
 * altered copy and hands it to replace(), which announces the change. Ids of a cancelled and a
 * declined transfer are kept apart from the record, so the phone can still learn the outcome after
 * the record is gone.
 */
#include "incoming_transfers.h"

#include "core/networking/lan_address_resolver.h"
#include "core/security/secure_random.h"
#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/formatters.h"
#include "core/utils/logging.h"
#include "features/transfer/services/received_file_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QStorageInfo>

#include <QCoroSignal>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace kestrelink {

using namespace Qt::StringLiterals;
using Phase = IncomingTransferPhase;

// The given fields are added after "success", so a field of that same name would replace it.
PairingHttpResponse IncomingTransfers::okResponse(Json body)
{
    Json answer{{"success", true}};
    for (auto &item : body.items()) {
        answer[item.key()] = item.value();
    }
    return {200, std::move(answer)};
}

IncomingTransfers::IncomingTransfers(ReceivedFilesStore &receivedFiles, SaveFolderService &saveFolders,
                                     std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), _receivedFiles(receivedFiles), _saveFolders(saveFolders), _clock(std::move(clock))
{
}

// Climbs to the nearest folder that exists, because a save folder may not have been created yet:
// if /data/in/new is missing but /data/in exists, the disk of /data/in is measured. Gives nothing
// when no ancestor exists or the storage is not valid.
std::optional<qint64> IncomingTransfers::freeBytesAt(QString path)
{
    for (int depth = 0; depth < 64 && !path.isEmpty(); ++depth) {
        if (QFileInfo::exists(path)) {
            const QStorageInfo storage(path);
            return storage.isValid() ? std::optional(storage.bytesAvailable()) : std::nullopt;
        }
        const QString parent = QFileInfo(path).absolutePath();
        // The root is its own parent, so the climb ends there.
        if (parent == path) {
            break;
        }
        path = parent;
    }
    return std::nullopt;
}

// Reads the offer from the request body and refuses it, by returning nothing, when no usable name
// is left or the size is missing, unreadable, zero or negative. The sender's details are optional:
// without fromName the sender is called "Phone".
std::optional<IncomingTransfers::Offer> IncomingTransfers::Offer::read(const Json &body,
                                                                       const QString &clientIp)
{
    const QString offeredName = jsonfile::optionalText(body, "fileName").value_or(QString()).trimmed();
    const auto size =
        body.contains("sizeBytes") ? jsonfile::integerOrDigits(body["sizeBytes"]) : std::nullopt;
    Offer offer;
    offer.sizeBytes = size.value_or(0);
    offer.fromName = jsonfile::optionalText(body, "fromName").value_or(u"Phone"_s).trimmed();
    offer.fromDeviceId = jsonfile::optionalText(body, "fromDeviceId").value_or(QString()).trimmed();
    // The name is reduced to its last component and cleaned before the test below, so the test
    // sees the name that will be kept.
    offer.fileName = ReceivedFileWriter::replaceUnsafeCharacters(lastPathComponent(offeredName));
    if (offer.fileName.isEmpty() || offer.fileName == u"."_s || offer.fileName == u".."_s ||
        offer.sizeBytes <= 0) {
        return std::nullopt;
    }
    const auto bodyIp = jsonfile::optionalText(body, "fromIp");
    // An address in the body goes before the one the request came from.
    offer.fromIp = bodyIp ? LanAddressResolver::normalizeIpv4(*bodyIp) : clientIp;
    return offer;
}

// Finds where in the file the phone's data begins. For a file of 1000 bytes, "500" gives 500 and
// "1000" is still allowed, while "1001" and "-5" give nothing. An empty header or one that is not
// a number means 0, a start from the beginning.
std::optional<qint64> IncomingTransfers::offsetFromHeader(const QByteArray &header, qint64 sizeBytes)
{
    const QString offsetText = QString::fromLatin1(header).trimmed();
    bool offsetParsed = false;
    qint64 offset = offsetText.toLongLong(&offsetParsed);
    // all_of is true for an empty text, so without the isEmpty() test a missing header would be
    // refused instead of meaning 0.
    const bool allDigits =
        !offsetText.isEmpty() &&
        std::all_of(offsetText.cbegin(), offsetText.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!offsetParsed) {
        // Digits too many for 64 bits are an offset past any size, not a fresh start.
        if (allDigits) {
            return std::nullopt;
        }
        offset = 0;
    }
    if (offset < 0 || offset > sizeBytes) {
        return std::nullopt;
    }
    return offset;
}

// Answers an offer with a new transfer, with the id of the one already running, or with a refusal.
// The running transfer is examined after the only co_await, and nothing suspends between that test
// and replace(), so another offer handled on the same thread cannot slip in between.
QCoro::Task<IncomingTransfers::OfferAnswer> IncomingTransfers::offer(Offer offer)
{
    QPointer<IncomingTransfers> self(this);
    // Told before the user accepts: a file larger than the save folder's free space cannot be kept.
    QString problem;
    const QString folder = co_await _saveFolders.defaultSaveFolderPath();
    // This object may have been destroyed while the folder was looked up, so no member may be
    // touched before this test.
    if (!self) {
        co_return OfferAnswer{PairingHttpResponse::error(503, "unavailable")};
    }
    const std::optional<qint64> free = freeBytesAt(folder);
    // Too little space does not refuse the offer; it only adds a warning to the record. When the
    // free space is unknown there is no warning.
    if (free && *free < offer.sizeBytes) {
        problem = tr("Not enough space: needs %1, %2 free")
                      .arg(formatFileSize(offer.sizeBytes), formatFileSize(*free));
    }
    // A repeated offer with the same name, size and device gets the existing id back, so a phone
    // that asks twice does not start a second transfer. A different offer gets 409 until the
    // running one is finished; a finished record is simply replaced.
    if (_incomingFile && !_incomingFile->isFinished()) {
        if (_incomingFile->fileName() != offer.fileName || _incomingFile->sizeBytes() != offer.sizeBytes ||
            _incomingFile->fromDeviceId() != offer.fromDeviceId) {
            co_return OfferAnswer{PairingHttpResponse::error(409, "transfer_in_progress")};
        }
        const bool accepted =
            _incomingFile->phase() == Phase::receiving || _incomingFile->phase() == Phase::paused;
        co_return OfferAnswer{
            okResponse(Json{{"transferId", toStd(_incomingFile->transferId())}, {"accepted", accepted}})};
    }
    const bool autoAccept = _autoAccept;
    // With auto-accept the transfer starts out receiving and its clock runs from now; otherwise
    // startedAt stays empty until accept().
    const IncomingFileTransfer transfer =
        IncomingFileTransfer(generateUuidV4(), offer.fileName, offer.sizeBytes, offer.fromName, offer.fromIp,
                             offer.fromDeviceId, autoAccept ? Phase::receiving : Phase::awaitingAccept,
                             autoAccept ? std::optional(_clock->now()) : std::nullopt)
            .with({.problem = problem});
    qCDebug(lcTransfer).noquote() << u"offer %1 (%2 bytes) from %3, id %4, auto-accept %5"_s
                                         .arg(offer.fileName)
                                         .arg(offer.sizeBytes)
                                         .arg(offer.fromName, transfer.transferId())
                                         .arg(autoAccept);
    replace(transfer);
    co_return OfferAnswer{
        okResponse(Json{{"transferId", toStd(transfer.transferId())}, {"accepted", autoAccept}}), true};
}

bool IncomingTransfers::isCurrent(const QString &transferId) const
{
    return _incomingFile && _incomingFile->transferId() == transferId;
}

// Stores first and signals afterwards, so listeners that read the transfer get the new one. The
// signal is sent even when the value is equal to the old one.
void IncomingTransfers::replace(std::optional<IncomingFileTransfer> transfer)
{
    _incomingFile = std::move(transfer);
    Q_EMIT changed();
}

bool IncomingTransfers::isPaused(const QString &transferId) const
{
    return isCurrent(transferId) && _incomingFile->phase() == Phase::paused;
}

// True for a cancelled transfer and also for an id that is no longer current, as after decline()
// or close(). A complete transfer that is still current does not count as aborted.
bool IncomingTransfers::isAborted(const QString &transferId) const
{
    return !(isCurrent(transferId) && _incomingFile->phase() != Phase::cancelled);
}

// --- routes ---------------------------------------------------------------------------------------

PairingHttpResponse IncomingTransfers::status(const QString &transferId) const
{
    QString status = u"unknown"_s;
    // The current record goes first; the remembered ids answer once it is gone. After decline()
    // the record is empty, yet the phone still reads "declined".
    if (isCurrent(transferId)) {
        status = incomingTransferStatusWord(_incomingFile->phase());
    } else if (_cancelledTransferId == transferId) {
        status = u"cancelled"_s;
    } else if (_declinedTransferId == transferId) {
        status = u"declined"_s;
    }
    return okResponse(Json{{"status", toStd(status)}});
}

PairingHttpResponse IncomingTransfers::pause(const QString &transferId)
{
    // A transfer still waiting for the user, or already finished, stays as it is, and the phone
    // gets the same success answer. A repeated pause is harmless.
    if (isCurrent(transferId) &&
        (_incomingFile->phase() == Phase::receiving || _incomingFile->phase() == Phase::paused)) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 paused by phone"_s.arg(transferId);
        // The speed is zeroed because no data is expected, so no old figure is left to work out a
        // remaining time from.
        replace(_incomingFile->with({.phase = Phase::paused, .bytesPerSecond = 0}));
    }
    return okResponse();
}

PairingHttpResponse IncomingTransfers::resume(const QString &transferId)
{
    if (isCurrent(transferId) &&
        (_incomingFile->phase() == Phase::paused || _incomingFile->phase() == Phase::receiving)) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 resumed by phone"_s.arg(transferId);
        // Keeps the first start time across pauses and sets one only if it is missing.
        const auto startedAt =
            _incomingFile->startedAt() ? _incomingFile->startedAt() : std::optional(_clock->now());
        replace(_incomingFile->with({.phase = Phase::receiving, .startedAt = startedAt}));
    }
    return okResponse();
}

PairingHttpResponse IncomingTransfers::cancel(const QString &transferId)
{
    if (markCancelled(transferId)) {
        qCDebug(lcTransfer).noquote() << u"transfer %1 cancelled by phone"_s.arg(transferId);
    }
    return okResponse();
}

QVariant IncomingTransfers::currentValue() const
{
    return _incomingFile ? QVariant::fromValue(*_incomingFile) : QVariant();
}

void IncomingTransfers::setAutoAccept(bool value)
{
    // exchange() stores the new value and returns the old one, so the signal goes out only on a
    // real change.
    if (std::exchange(_autoAccept, value) != value) {
        Q_EMIT preferencesChanged();
    }
}

void IncomingTransfers::setHideCompleteUnder5Mb(bool value)
{
    if (std::exchange(_hideCompleteUnder5Mb, value) != value) {
        Q_EMIT preferencesChanged();
    }
}

// Unlike the plain setter, this reports a choice even when the value stays the same.
void IncomingTransfers::chooseAutoAccept(bool value)
{
    setAutoAccept(value);
    Q_EMIT preferenceChosen();
}

void IncomingTransfers::chooseHideCompleteUnder5Mb(bool value)
{
    setHideCompleteUnder5Mb(value);
    Q_EMIT preferenceChosen();
}

void IncomingTransfers::accept()
{
    // Only a waiting transfer can be accepted, so a second call does not move startedAt.
    if (_incomingFile && _incomingFile->phase() == Phase::awaitingAccept) {
        replace(_incomingFile->with({.phase = Phase::receiving, .startedAt = _clock->now()}));
    }
}

// Refuses a transfer in any unfinished phase, also one already receiving: the record goes, and
// isAborted() becomes true for its id. With a finished transfer or none this is just close(), and
// no id is remembered.
void IncomingTransfers::decline()
{
    if (!_incomingFile || _incomingFile->isFinished()) {
        close();
        return;
    }
    // The id must be saved before replace() empties the record it is read from.
    _declinedTransferId = _incomingFile->transferId();
    replace(std::nullopt);
}

void IncomingTransfers::close()
{
    replace(std::nullopt);
}

void IncomingTransfers::minimize()
{
    // A finished transfer has no mini card to shrink to.
    if (_incomingFile && !_incomingFile->isFinished() && !_incomingFile->minimized()) {
        replace(_incomingFile->with({.minimized = true}));
    }
}

void IncomingTransfers::expand()
{
    if (_incomingFile && _incomingFile->minimized()) {
        replace(_incomingFile->with({.minimized = false}));
    }
}

// Opens the folder this file was saved in, which need not be the present default folder; without a
// saved path it does nothing.
QCoro::Task<> IncomingTransfers::openSaveFolder()
{
    if (_incomingFile && !_incomingFile->savedPath().isEmpty()) {
        co_await _saveFolders.openFolder(QFileInfo(_incomingFile->savedPath()).absolutePath());
    }
}

QCoro::QmlTask IncomingTransfers::openFolder()
{
    return qmlTask(openSaveFolder(), lcTransfer(), "opening the save folder");
}

} // namespace kestrelink
