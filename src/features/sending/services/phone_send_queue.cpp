// The queue of files for the paired phone and the run that sends them. Finding the phone and
// waiting for it to come back are in phone_send_queue_waiting.cpp.
#include "phone_send_queue.h"

#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"
#include "phone_transfer_error.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// Stands in wherever the stored or found device has a port of 0 or below.
constexpr int kPhonePort = ConnectedDevice::kDefaultPort;

// A command to the phone that nobody waits for. The client is a copy in the task's own frame, so the
// task may outlive the queue.
QCoro::Task<> commandPhone(PhoneTransferClient client, QString ip, int port, QString transferId,
                           QString command)
{
    if (command == u"pause"_s) {
        co_await client.pause(std::move(ip), port, std::move(transferId));
    } else if (command == u"resume"_s) {
        co_await client.resume(std::move(ip), port, std::move(transferId));
    } else {
        // Anything but "pause" and "resume" ends up here, so a misspelt command would cancel the
        // transfer.
        co_await client.cancel(std::move(ip), port, std::move(transferId));
    }
}

double fractionOf(qint64 sent, qint64 size)
{
    // The size check avoids dividing by zero, and the clamp keeps the bar within its range: 50 of
    // 200 bytes gives 0.25, 250 of 200 gives 1.0.
    return size > 0 ? std::clamp(static_cast<double>(sent) / static_cast<double>(size), 0.0, 1.0) : 0.0;
}

} // namespace

// The paired phone and the scanner are held by reference, so both must outlive the queue. The
// client, store and watch settings are the queue's own.
PhoneSendQueue::PhoneSendQueue(PairedPhone &phone, const DiscoveryScanner &scanner,
                               std::shared_ptr<Clock> clock, PhoneTransferClient client,
                               PhoneSendQueueStore store, ReturnWatch watch, QObject *parent)
    : QObject(parent), _phone(phone), _scanner(scanner), _clock(std::move(clock)), _client(std::move(client)),
      _store(std::move(store)), _watch(watch)
{
    connect(&_phone, &PairedPhone::heard, this, &PhoneSendQueue::phoneHeard);
    // A send run to the phone that is being unpaired ends; the phone hears the cancel while its
    // address is still known.
    connect(&_phone, &PairedPhone::unpairing, this, [this] {
        if (_phoneSending) {
            cancelPhoneSend();
        }
        stopWaiting();
    });
}

void PhoneSendQueue::dispose()
{
    // Unlike cancelPhoneSend(), this sends the phone no command and emits no signal. The cancel
    // flag is what the loops of a run and the upload's check look at.
    _disposed = true;
    _phoneSendCancelled = true;
}

std::optional<std::pair<QString, int>> PhoneSendQueue::phoneEndpoint() const
{
    const auto &phone = _phone.device();
    if (!phone) {
        return std::nullopt;
    }
    return std::pair(phone->ipAddress().trimmed(), phone->port() > 0 ? phone->port() : kPhonePort);
}

// --- the queue ------------------------------------------------------------------------------------

void PhoneSendQueue::addPhoneSendFiles(const QStringList &paths)
{
    if (paths.isEmpty()) {
        return;
    }
    // Paths already queued are skipped, and each accepted path joins the set, so one that appears
    // twice in the same call is added once.
    QSet<QString> known;
    for (const PhoneOutgoingFile &file : _phoneSendFiles) {
        known.insert(file.path());
    }
    QList<PhoneOutgoingFile> added;
    bool someNew = false;
    for (const QString &path : paths) {
        if (path.isEmpty() || known.contains(path)) {
            continue;
        }
        // Tells a selection that could not be used, which sets an error, from one that held only
        // empty or already queued paths, which changes nothing and emits nothing.
        someNew = true;
        const QFileInfo info(path);
        // Folders and files of 0 bytes are passed over like missing ones. They raise the error
        // only when no other path of the call could be added.
        if (!info.exists() || !info.isFile() || info.size() == 0) {
            continue;
        }
        added.append(
            PhoneOutgoingFile(path, info.fileName(), info.size(), info.lastModified().toMSecsSinceEpoch()));
        known.insert(path);
    }
    if (!added.isEmpty()) {
        _phoneSendError.reset();
        // Appending is allowed during a run: its loop reads the list's size again before each
        // file, so the new entries are sent in the same run.
        _phoneSendFiles = _phoneSendFiles + added;
        if (_autoBatch) {
            persistWaiting();
        }
    } else if (someNew) {
        _phoneSendError = tr("Could not read the selected files. Try Choose Files again.");
    } else {
        return;
    }
    Q_EMIT changed();
}

void PhoneSendQueue::removePhoneSendFile(const QString &path)
{
    // The run walks the list by index, so a removal would make it skip a file. At index 1 of a, b,
    // c, removing a leaves b, c, and the next index, 2, is past the end.
    if (_phoneSending) {
        return;
    }
    // The user has taken the batch in hand.
    stopWaiting();
    QList<PhoneOutgoingFile> kept;
    for (const PhoneOutgoingFile &file : _phoneSendFiles) {
        if (file.path() != path) {
            kept.append(file);
        }
    }
    _phoneSendFiles = kept;
    Q_EMIT changed();
}

void PhoneSendQueue::clearPhoneSendFiles()
{
    // Cancelling only raises a flag and tells the phone; the run itself ends later. Updates it
    // still makes for the old files are dropped by the path check in entryFor().
    if (_phoneSending) {
        cancelPhoneSend();
    }
    stopWaiting();
    _phoneSendFiles = {};
    _phoneSendError.reset();
    Q_EMIT changed();
}

void PhoneSendQueue::_setPhoneFile(qsizetype index, const PhoneOutgoingFile &file)
{
    if (index < 0 || index >= _phoneSendFiles.size()) {
        return;
    }
    // The list is replaced as a whole, so a pointer obtained from entryFor() must not be used
    // after this call.
    QList<PhoneOutgoingFile> next = _phoneSendFiles;
    next[index] = file;
    _phoneSendFiles = next;
    Q_EMIT changed();
}

// The pointer leads into the queue's list and holds only until that list next changes. Callers
// therefore fetch it anew after each co_await instead of keeping it.
const PhoneOutgoingFile *PhoneSendQueue::entryFor(qsizetype index, const QString &path) const
{
    // The index alone is not enough: if the list was cleared and another file added during an
    // upload, index 0 exists but belongs to a different path.
    if (index < 0 || index >= _phoneSendFiles.size() || _phoneSendFiles[index].path() != path) {
        return nullptr;
    }
    return &_phoneSendFiles[index];
}

void PhoneSendQueue::updateEntry(qsizetype index, const QString &path, const PhoneOutgoingFile &file)
{
    if (entryFor(index, path)) {
        _setPhoneFile(index, file);
    }
}

// --- the user's requests --------------------------------------------------------------------------

void PhoneSendQueue::pausePhoneSend()
{
    // Without a run there is nothing to pause on the phone, so the request ends the waiting
    // instead.
    if (!_phoneSending) {
        stopWaiting();
        return;
    }
    // The flag stops the run on this side: the wait for acceptance, the upload's check and the
    // loop over the files all read it. The command below only informs the phone.
    _phoneSendPaused = true;
    // The id is set once the phone has answered an offer and is cleared when the run ends. Before
    // the first answer only the flag takes effect.
    if (const auto endpoint = phoneEndpoint(); endpoint && _phoneTransferId) {
        runDetached(commandPhone(_client, endpoint->first, endpoint->second, *_phoneTransferId, u"pause"_s),
                    lcTransfer(), "pausing on the phone");
    }
    Q_EMIT changed();
}

void PhoneSendQueue::cancelPhoneSend()
{
    // Raised even when no run is on, which does no lasting harm, because the next run clears it
    // before it starts.
    _phoneSendCancelled = true;
    if (const auto endpoint = phoneEndpoint(); endpoint && _phoneTransferId) {
        runDetached(commandPhone(_client, endpoint->first, endpoint->second, *_phoneTransferId, u"cancel"_s),
                    lcTransfer(), "cancelling on the phone");
    }
    Q_EMIT changed();
}

QCoro::Task<> PhoneSendQueue::resumePhoneSend()
{
    _phoneSendPaused = false;
    for (qsizetype i = 0; i < _phoneSendFiles.size(); ++i) {
        if (_phoneSendFiles[i].phase() == PhoneOutgoingPhase::paused) {
            // Only the phase changes, so the entry keeps the progress it had reached until the new
            // offer says how much the phone holds.
            _setPhoneFile(i, _phoneSendFiles[i].with({.phase = PhoneOutgoingPhase::sending}));
        }
    }
    std::optional<QString> resumeId;
    for (const PhoneOutgoingFile &file : _phoneSendFiles) {
        if (file.transferId() && !file.transferId()->isEmpty()) {
            // Later entries overwrite earlier ones, so the last id in the list is the one the
            // phone is told to resume.
            resumeId = file.transferId();
        }
    }
    if (const auto endpoint = phoneEndpoint(); endpoint && resumeId) {
        runDetached(commandPhone(_client, endpoint->first, endpoint->second, *resumeId, u"resume"_s),
                    lcTransfer(), "resuming on the phone");
    }
    // Resuming is an ordinary run: the unfinished files are offered again, and the upload starts
    // from the byte count in the phone's answer, not from the count kept here.
    co_await sendQueuedFilesToPhone();
}

// --- the run --------------------------------------------------------------------------------------

QCoro::Task<> PhoneSendQueue::sendQueuedFilesToPhone()
{
    const auto &phone = _phone.device();
    if (!phone || phone->ipAddress().trimmed().isEmpty()) {
        _phoneSendError = tr("Connect a phone before sending files.");
        Q_EMIT changed();
        co_return;
    }
    // A second request during a run returns quietly, leaving the error text and the run's flags
    // alone.
    if (_phoneSending) {
        co_return;
    }
    // Failed and paused files count as well as ready ones, so sending again retries them.
    const bool somethingToSend =
        std::any_of(_phoneSendFiles.cbegin(), _phoneSendFiles.cend(),
                    [](const auto &file) { return file.phase() != PhoneOutgoingPhase::complete; });
    if (!somethingToSend) {
        _phoneSendError = tr("Choose files to send.");
        Q_EMIT changed();
        co_return;
    }
    // The queue can be destroyed while this coroutine is suspended. Members may be touched after a
    // co_await only once this pointer has been checked.
    QPointer<PhoneSendQueue> self(this);
    // Set before the first co_await, so that another call made while the phone is being looked for
    // stops at the check above.
    _phoneSending = true;
    _phoneSendError.reset();
    _phoneSendCancelled = false;
    _phoneSendPaused = false;
    _runFailure.reset();
    _runFailedPath.clear();
    _runStopped = false;
    if (_waitingForPhone) {
        // Sent now, by the user or because the phone is back: the run decides whether to wait again.
        _waitingForPhone = false;
        ++_watchNumber;
        _nextCheckAt.reset();
    }
    Q_EMIT changed();

    try {
        const std::optional<ConnectedDevice> target = co_await _ensureReachablePhone();
        if (!self) {
            co_return;
        }
        if (!target || target->ipAddress().trimmed().isEmpty()) {
            _phoneSending = false;
            _phoneSendError = tr(
                "Could not reach the phone. Keep Kestrelink open on the phone and stay on the same Wi-Fi.");
            // afterRun() decides from this text whether the batch waits for the phone, so it must
            // be set before that call.
            _runFailure = kPhoneNotFound;
            Q_EMIT changed();
            afterRun();
            co_return;
        }
        // Address, port and id are copied here and stay fixed for the run, even if the stored
        // device changes while a file is being sent.
        const QString ip = target->ipAddress().trimmed();
        const int port = target->port() > 0 ? target->port() : kPhonePort;
        const QString pairedId = target->deviceId();
        qCDebug(lcTransfer).noquote() << u"sending to phone %1:%2"_s.arg(ip).arg(port);
        // Files go only to the phone that is still paired.
        const auto stillPaired = [this, &pairedId] {
            return _phone.device() && _phone.device()->deviceId() == pairedId;
        };
        // The conditions are checked between files; within a file, sendOne() watches the pause and
        // cancel flags itself.
        for (qsizetype index = 0; self && index < _phoneSendFiles.size() && !_phoneSendCancelled &&
                                  !_phoneSendPaused && stillPaired();
             ++index) {
            // A copy, because each update of an entry replaces the list this element lives in.
            const PhoneOutgoingFile item = _phoneSendFiles[index];
            if (item.phase() == PhoneOutgoingPhase::complete) {
                continue;
            }
            const bool goOn = co_await sendOne(index, item, ip, port);
            // A file that fails or is stopped ends the run, so the files after it are not tried
            // and keep their phase.
            if (!self || !goOn) {
                break;
            }
        }
    } catch (const std::exception &error) {
        // The error stops here so that the cleanup below still runs; otherwise the queue would go
        // on reporting that it is sending.
        qCWarning(lcTransfer) << "send run ended by an unexpected error:" << error.what();
    }
    if (!self) {
        co_return;
    }
    // Cleared before afterRun(), since a run that is started while this is still true returns at
    // once.
    _phoneSending = false;
    _phoneTransferId.reset();
    Q_EMIT changed();
    afterRun();
}

// Offers the file, waits for the phone's user, uploads what is missing and marks the entry
// complete. Refusals found here are thrown as PhoneTransferError, so they share one handler with
// the client's own errors. The parameters are taken by value because they must survive each
// suspension.
QCoro::Task<bool> PhoneSendQueue::sendOne(qsizetype index, PhoneOutgoingFile item, QString ip, int port)
{
    QPointer<PhoneSendQueue> self(this);
    // The run's own copy: the queue may go while a request is under way.
    const PhoneTransferClient client = _client;
    const QString path = item.path();
    std::optional<QString> failure;
    try {
        updateEntry(index, path, item.with({.phase = PhoneOutgoingPhase::sending}));
        // A file changed since it was queued would mix old bytes the phone holds with new ones.
        if (!unchangedSinceQueued(item)) {
            throw PhoneTransferError(u"missing_file"_s);
        }
        const auto &identity = _phone.identity();
        const QString fromDeviceId = identity ? identity->deviceId() : QString();
        const QString fromName = identity ? identity->deviceName() : u"Desktop"_s;
        const PhoneTransferOffer offer =
            co_await client.offer(item.name(), fromDeviceId, fromName, ip, port, item.sizeBytes());
        if (!self) {
            co_return false;
        }
        const QString transferId = offer.transferId();
        // From here on pause and cancel can name the transfer to the phone.
        _phoneTransferId = transferId;
        if (const PhoneOutgoingFile *entry = entryFor(index, path)) {
            updateEntry(index, path, entry->with({.transferId = transferId}));
        }

        QString answer = offer.accepted() ? u"accepted"_s : u"pending"_s;
        // With 30 seconds and a poll every 400 ms, the phone is asked about 75 times at most; slow
        // answers make it fewer.
        const QDateTime deadline = _clock->now().addMSecs(std::chrono::milliseconds(kAcceptWait).count());
        while (answer == u"pending"_s && !_phoneSendCancelled && !_phoneSendPaused) {
            if (_clock->now() >= deadline) {
                throw PhoneTransferError(u"not_accepted"_s);
            }
            co_await _clock->sleepFor(kAcceptPoll);
            if (!self) {
                co_return false;
            }
            // The user may have stopped the run during the sleep, in which case the phone is not
            // asked again.
            if (_phoneSendCancelled || _phoneSendPaused) {
                break;
            }
            answer = co_await client.status(ip, port, transferId);
            if (!self) {
                co_return false;
            }
        }
        if (_phoneSendCancelled || _phoneSendPaused) {
            // Stopped while the phone's user was still deciding: the entry stays `sending`, and the
            // next run offers it again.
            co_return false;
        }
        if (answer == u"paused"_s) {
            // The text leads the handler below to its pause branch even though nobody paused on
            // this computer.
            throw PhoneTransferError(u"paused"_s);
        }
        // "complete" means the phone needs no more bytes, so the upload is skipped and the entry
        // is marked complete. Any other answer becomes the failure text.
        if (answer != u"accepted"_s && answer != u"complete"_s) {
            throw PhoneTransferError(answer);
        }
        if (answer == u"accepted"_s) {
            const qint64 size = item.sizeBytes();
            // Keeps the phone's count within the file: for 200 bytes, an answer of 300 becomes 200
            // and one of -1 becomes 0.
            const qint64 start = std::clamp<qint64>(offer.receivedBytes(), 0, size);
            if (const PhoneOutgoingFile *entry = entryFor(index, path)) {
                updateEntry(index, path,
                            entry->with({.progress = fractionOf(start, size), .sentBytes = start}));
            }
            // The callbacks hold the guarded pointer and copies, not this coroutine's `this`. Once
            // the queue is gone, progress is ignored and both checks return true, which asks the
            // upload to stop.
            const PhoneTransferClient::Progress progress = [self, index, path, transferId](qint64 sent) {
                if (self) {
                    self->publishProgress(index, path, transferId, sent);
                }
            };
            const PhoneTransferClient::Check paused = [self] {
                return !self || self->_phoneSendPaused;
            };
            const PhoneTransferClient::Check cancelled = [self] {
                return !self || self->_phoneSendCancelled;
            };
            _uploadStartedAt = _clock->now();
            _lastSpeedAt = _uploadStartedAt;
            // The speed counts only bytes moved by this upload, so what the phone already held
            // must be left out.
            _uploadStartBytes = start;
            co_await client.upload(path, ip, port, transferId, size, start, progress, paused, cancelled);
            if (!self) {
                co_return false;
            }
            _bytesPerSecond = 0;
        }
        PhoneOutgoingFile done(item.path(), item.name(), item.sizeBytes(), item.modifiedAt());
        done = done.with({.phase = PhoneOutgoingPhase::complete,
                          .progress = 1.0,
                          .sentBytes = item.sizeBytes(),
                          .transferId = item.transferId()});
        updateEntry(index, path, done);
        if (_autoBatch) {
            // Saved after each file, so that the stored batch keeps step with the queue if the app
            // ends midway.
            persistWaiting();
        }
        co_return true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return false;
    }
    _bytesPerSecond = 0;
    const QString text = failure->toLower();
    // The flags are tested before the text, so a connection error that arrives after the user
    // pressed pause still counts as a pause. The entry keeps its progress.
    if (_phoneSendPaused || text.contains(u"paused"_s)) {
        qCDebug(lcTransfer).noquote() << u"send to phone paused for "_s + item.name();
        if (const PhoneOutgoingFile *entry = entryFor(index, path)) {
            updateEntry(index, path, entry->with({.phase = PhoneOutgoingPhase::paused}));
        }
        _phoneSendError.reset();
        _runStopped = true;
    } else if (_phoneSendCancelled || text.contains(u"cancelled"_s)) {
        qCDebug(lcTransfer).noquote() << u"send to phone cancelled for "_s + item.name();
        if (const PhoneOutgoingFile *entry = entryFor(index, path)) {
            // Unlike a pause, a cancel puts the file back to ready with no progress, and it stays
            // in the queue.
            updateEntry(index, path,
                        entry->with({.phase = PhoneOutgoingPhase::ready, .progress = 0.0, .sentBytes = 0}));
        }
        _phoneSendError.reset();
        _runStopped = true;
    } else {
        qCDebug(lcTransfer).noquote() << u"send to phone failed for %1: %2"_s.arg(item.name(), *failure);
        // Built from the copy taken before the offer, so the progress falls back to what the entry
        // showed when the run reached it.
        updateEntry(index, path, item.with({.phase = PhoneOutgoingPhase::failed}));
        _phoneSendError = _phoneSendFailureMessage(item.name(), *failure);
        // The raw text is kept for afterRun(), as the translated message cannot be matched against
        // the waiting rules.
        _runFailure = failure;
        _runFailedPath = path;
    }
    Q_EMIT changed();
    co_return false;
}

void PhoneSendQueue::publishProgress(qsizetype index, const QString &path, const QString &transferId,
                                     qint64 sent)
{
    const PhoneOutgoingFile *entry = entryFor(index, path);
    if (!entry) {
        return;
    }
    const qint64 size = entry->sizeBytes();
    const QDateTime now = _clock->now();
    // A report is dropped only if it is not the last, brings less than 128 KiB and comes within 50
    // ms. So 100 KiB after 20 ms is dropped, but the same after 60 ms is published. New bytes are
    // counted from the last published value.
    if (sent < size && sent - entry->sentBytes() < kProgressBytes &&
        _lastSendProgressAt.msecsTo(now) < kProgressInterval.count()) {
        return;
    }
    _lastSendProgressAt = now;
    if (sent >= size || _lastSpeedAt.msecsTo(now) >= kProgressInterval.count()) {
        _lastSpeedAt = now;
        // At least 1 ms, so a very quick upload does not divide by zero.
        const qint64 elapsed = std::max<qint64>(1, _uploadStartedAt.msecsTo(now));
        // An upload that starts at byte 1,000,000 and reaches 3,000,000 after 4,000 ms has moved
        // 2,000,000 bytes, which gives 500,000 per second.
        const qint64 moved = std::max<qint64>(0, sent - _uploadStartBytes);
        _bytesPerSecond = static_cast<qint64>(
            std::llround(static_cast<double>(moved) * 1000.0 / static_cast<double>(elapsed)));
    }
    updateEntry(index, path,
                entry->with({.phase = PhoneOutgoingPhase::sending,
                             .progress = fractionOf(sent, size),
                             .sentBytes = sent,
                             .transferId = transferId}));
}

// The first matching group decides, so the order matters when a text fits several. The fragments
// must be in lower case, because the text is lowered first: "Connection refused" finds the second
// group, "Connection timed out" the fourth.
QString PhoneSendQueue::_phoneSendFailureMessage(const QString &name, const QString &error)
{
    const QString text = error.toLower();
    const auto any = [&text](std::initializer_list<const char16_t *> fragments) {
        return std::any_of(fragments.begin(), fragments.end(), [&text](const char16_t *fragment) {
            return text.contains(QStringView(fragment));
        });
    };
    if (any({u"transfer_in_progress"})) {
        return tr("Could not send %1. The phone is still closing the last transfer — try again in a moment.")
            .arg(name);
    }
    if (any({u"invalid_json", u"connection reset", u"connection closed", u"connection refused"})) {
        return tr("Could not send %1. Keep Kestrelink open on the phone and try again.").arg(name);
    }
    if (any({u"missing_file"})) {
        return tr("Could not read %1. Choose the file again and send.").arg(name);
    }
    if (any({u"invalid phone address", u"timed out", u"timeout", u"os error", u"unreachable"})) {
        return tr("Could not send %1. Keep Kestrelink open on the phone — the desktop could not open a "
                  "connection back to it.")
            .arg(name);
    }
    return tr("Could not send %1. Is the phone on the same Wi-Fi?").arg(name);
}

void PhoneSendQueue::addDroppedFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // Links to anything but local files are left out. If none remain, addPhoneSendFiles() gets
        // an empty list and returns without an error or a signal.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.append(url.toLocalFile());
        }
    }
    addPhoneSendFiles(paths);
}

QCoro::QmlTask PhoneSendQueue::send()
{
    return qmlTask(sendQueuedFilesToPhone(), lcTransfer(), "sending files to the phone");
}

QCoro::QmlTask PhoneSendQueue::resume()
{
    return qmlTask(resumePhoneSend(), lcTransfer(), "resuming the send to the phone");
}

} // namespace kestrelink
