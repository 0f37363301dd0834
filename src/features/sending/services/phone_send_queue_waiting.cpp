// The send queue's side of a phone that is not where it was: finding it again (at its stored
// address, else on the LAN by its id), and a batch that waits for it to come back.
#include "phone_send_queue.h"

#include "core/networking/lan_address_resolver.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// Gives an empty text both for a missing key and for a value that is not a string, so a badly
// typed answer fails the comparisons that follow instead of throwing.
QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? toQString(*it) : QString();
}

} // namespace

// --- finding the phone ----------------------------------------------------------------------------

QCoro::Task<std::optional<ConnectedDevice>> PhoneSendQueue::_ensureReachablePhone()
{
    // Tries three places in turn and stops at the first that answers as the paired phone: the
    // stored address, a scan, then a sweep of the subnet over HTTP. The queue can be destroyed
    // during each co_await, so gone() is asked after a wait and before any member is touched
    // again.
    QPointer<PhoneSendQueue> self(this);
    const auto &phone = _phone.device();
    if (!phone) {
        co_return std::nullopt;
    }
    // Copied before the first co_await: `phone` refers to state that an unpairing may change while
    // the search runs.
    const QString pairedId = phone->deviceId();
    const QString address = LanAddressResolver::normalizeIpv4(phone->ipAddress());
    const int port = phone->port() > 0 ? phone->port() : ConnectedDevice::kDefaultPort;
    // The search takes seconds; a phone unpaired meanwhile must not be paired again by its end.
    const auto gone = [self, pairedId] {
        return !self || !self->_phone.device() || self->_phone.device()->deviceId() != pairedId;
    };
    const bool there = co_await _phoneHttpReachable(address, port, pairedId);
    if (gone()) {
        co_return std::nullopt;
    }
    if (there) {
        co_return co_await _phone.rememberEndpoint(address, port);
    }
    qCDebug(lcTransfer).noquote() << u"stored phone %1:%2 unreachable; scanning LAN"_s.arg(address).arg(port);
    const auto &identity = _phone.identity();
    const DiscoveryScanner::ExcludedId ownId(identity ? std::optional(identity->deviceId()) : std::nullopt);
    const DiscoveryScanner::Cancelled cancelled = [self] {
        return !self || self->_disposed;
    };
    // A copy in the coroutine's own frame, so that a scan under way does not depend on the queue's
    // member.
    const DiscoveryScanner scanner = _scanner;
    QList<NearbyDevice> found = co_await scanner.scan(ownId, cancelled);
    if (gone()) {
        co_return std::nullopt;
    }
    std::optional<NearbyDevice> picked = co_await _pickReachablePhone(found, pairedId);
    if (gone()) {
        co_return std::nullopt;
    }
    // The subnet is swept only when the first scan found no entry with the paired id, or the one
    // it found did not answer.
    if (!picked) {
        found = co_await scanner.scanHttpSubnet(ownId, cancelled);
        if (gone()) {
            co_return std::nullopt;
        }
        picked = co_await _pickReachablePhone(found, pairedId);
        if (gone()) {
            co_return std::nullopt;
        }
    }
    if (!picked) {
        co_return std::nullopt;
    }
    qCDebug(lcTransfer).noquote()
        << u"resolved phone %1 at %2:%3"_s.arg(picked->name(), picked->ip()).arg(picked->port());
    co_return co_await _phone.rememberEndpoint(picked->ip(), picked->port(), picked->deviceId(),
                                               picked->name(), picked->platform());
}

QCoro::Task<std::optional<NearbyDevice>> PhoneSendQueue::_pickReachablePhone(QList<NearbyDevice> devices,
                                                                             QString pairedDeviceId)
{
    // Only the first entry with the paired id is asked; the devices with other ids get no request.
    const auto it =
        std::find_if(devices.cbegin(), devices.cend(), [&pairedDeviceId](const NearbyDevice &device) {
            return device.deviceId() == pairedDeviceId;
        });
    if (it == devices.cend()) {
        co_return std::nullopt;
    }
    const NearbyDevice device = *it;
    const bool reachable = co_await _phoneHttpReachable(device.ip(), device.port(), pairedDeviceId);
    co_return reachable ? std::optional(device) : std::nullopt;
}

QCoro::Task<bool> PhoneSendQueue::_phoneHttpReachable(QString ip, int port, QString pairedDeviceId)
{
    // Checked first, so an empty or unusable stored address costs no request and no timeout.
    if (!_client.isUsableAddress(ip) || port <= 0) {
        co_return false;
    }
    // The copy keeps the client alive if the queue goes during the request. After the co_await
    // only locals are used, so this method needs no QPointer.
    const PhoneTransferClient client = _client;
    try {
        const Json answer = co_await client.discover(ip, port);
        const auto success = answer.find("success");
        if (success == answer.end() || !success->is_boolean() || !success->get<bool>()) {
            co_return false;
        }
        const QString role = textOf(answer, "role").toLower();
        const QString platform = textOf(answer, "platform").toLower();
        // An answer from a computer is refused even when its id would match.
        if (role == u"desktop"_s || platform.contains(u"windows"_s) || platform.contains(u"desktop"_s)) {
            co_return false;
        }
        // "desktopDeviceId" is read only when there is no "id" key at all; an "id" that is not a
        // string gives an empty text and no match. An empty paired id matches nothing, so two
        // empty ids are not taken for the same phone.
        const QString id = answer.contains("id") ? textOf(answer, "id") : textOf(answer, "desktopDeviceId");
        co_return !pairedDeviceId.isEmpty() && id == pairedDeviceId;
    } catch (const std::exception &error) {
        qCDebug(lcTransfer).noquote()
            << u"phone at %1:%2 not answering: %3"_s.arg(ip).arg(port).arg(QString::fromUtf8(error.what()));
        co_return false;
    }
}

// --- waiting for the phone -----------------------------------------------------------------------

bool PhoneSendQueue::unchangedSinceQueued(const PhoneOutgoingFile &file)
{
    const QFileInfo info(file.path());
    if (!info.isFile() || info.size() != file.sizeBytes()) {
        return false;
    }
    // A modification time of 0 means that none is known, as when fromJson() found no "modifiedAt";
    // then the size alone decides. Otherwise the time must be equal to the millisecond.
    return file.modifiedAt() == 0 || info.lastModified().toMSecsSinceEpoch() == file.modifiedAt();
}

// Decides by the error's text whether waiting can help. "timed out sending to the phone" holds
// "timed out" and gives true; "paused" and "short_read" give false. The fragments must stay in
// lower case, because the text is lowered before the search, and must keep in step with the
// wording in phone_transfer_client.cpp.
bool PhoneSendQueue::curedByPhoneReturn(const QString &error)
{
    const QString text = error.toLower();
    // A connection closed before the answer's header is "Incomplete HTTP response from phone"; a
    // socket that fails otherwise ("os error: Socket is not connected" when the phone vanished during
    // an upload) has lost the network between the two as well.
    static const char16_t *const fragments[] = {u"phone_not_found",
                                                u"connection refused",
                                                u"connection reset",
                                                u"connection closed",
                                                u"incomplete http response",
                                                u"timed out",
                                                u"timeout",
                                                u"unreachable",
                                                u"os error"};
    return std::any_of(std::begin(fragments), std::end(fragments),
                       [&text](const char16_t *fragment) { return text.contains(QStringView(fragment)); });
}

// Chooses what follows a run: end the batch quietly, end it with a notice, or wait for the phone.
// The order of the tests matters, since a run that was stopped, paused or cancelled may carry a
// failure too and must not begin to wait.
void PhoneSendQueue::afterRun()
{
    if (_disposed) {
        return;
    }
    const auto &phone = _phone.device();
    if (_runStopped || _phoneSendPaused || _phoneSendCancelled || !phone) {
        endBatch(std::nullopt);
        return;
    }
    const QString phoneName = phone->name();
    if (!_runFailure) {
        const bool allSent =
            !_phoneSendFiles.isEmpty() &&
            std::all_of(_phoneSendFiles.cbegin(), _phoneSendFiles.cend(),
                        [](const auto &file) { return file.phase() == PhoneOutgoingPhase::complete; });
        endBatch(allSent ? std::optional(tr("All files sent to %1").arg(phoneName)) : std::nullopt);
        return;
    }
    const QString stopped =
        tr("Sending to %1 stopped. %2").arg(phoneName, _phoneSendError.value_or(QString()));
    if (!curedByPhoneReturn(*_runFailure)) {
        endBatch(stopped.trimmed());
        return;
    }
    // Waits are counted per file, so a failure without a path is charged to the first file not yet
    // complete, the one the batch is stuck at.
    QString failedPath = _runFailedPath;
    if (failedPath.isEmpty()) {
        const auto next =
            std::find_if(_phoneSendFiles.cbegin(), _phoneSendFiles.cend(),
                         [](const auto &file) { return file.phase() != PhoneOutgoingPhase::complete; });
        failedPath = next != _phoneSendFiles.cend() ? next->path() : QString();
    }
    // The count goes up before the comparison: with a limit of 3, the first three failures of a
    // file each start a wait and the fourth ends the batch. endBatch() clears the counts.
    if (++_waitsPerFile[failedPath] > kMaxWaitsPerFile) {
        qCDebug(lcTransfer) << "the phone went away too often; the batch stops waiting";
        endBatch(stopped.trimmed());
        Q_EMIT changed();
        return;
    }
    startWaiting();
}

void PhoneSendQueue::startWaiting()
{
    _autoBatch = true;
    _waitingForPhone = true;
    // The new number makes every check planned under an earlier watch void; scheduleCheck() and
    // checkForPhone() compare theirs with it before they act.
    const quint64 watch = ++_watchNumber;
    _checkDelay = _watch.firstCheck;
    persistWaiting();
    qCDebug(lcTransfer) << "waiting for the phone to come back";
    scheduleCheck(watch);
    Q_EMIT changed();
}

// Plans a single check. checkForPhone() plans the next one itself when the phone is still away, so
// at most one timer per watch is pending.
void PhoneSendQueue::scheduleCheck(quint64 watch)
{
    _nextCheckAt = _clock->now().addMSecs(_checkDelay.count());
    _clock->callAfter(_checkDelay, this, [this, watch] {
        if (watch == _watchNumber && _waitingForPhone && !_disposed) {
            _nextCheckAt.reset();
            runDetached(checkForPhone(watch), lcTransfer(), "looking for the phone");
        }
    });
}

QCoro::Task<> PhoneSendQueue::checkForPhone(quint64 watch)
{
    QPointer<PhoneSendQueue> self(this);
    const auto still = [self, watch] {
        return self && watch == self->_watchNumber && self->_waitingForPhone && !self->_disposed;
    };
    const auto &phone = _phone.device();
    if (!phone) {
        stopWaiting();
        co_return;
    }
    // Taken before the co_await, for the same reason as in _ensureReachablePhone().
    const QString pairedId = phone->deviceId();
    const QString address = LanAddressResolver::normalizeIpv4(phone->ipAddress());
    const int port = phone->port() > 0 ? phone->port() : ConnectedDevice::kDefaultPort;
    const QDateTime now = _clock->now();
    bool back = false;
    // A full search runs at most once per searchEvery; the checks between ask only the stored
    // address. With searchEvery at 60 s and a search at 0 s, a check at 30 s asks the address and
    // one at 70 s searches again. The time is set before the search starts, so its own length
    // counts.
    if (!_lastSearchAt || _lastSearchAt->msecsTo(now) >= _watch.searchEvery.count()) {
        // The stored address first, then the LAN; a phone found elsewhere is stored there.
        _lastSearchAt = now;
        back = (co_await _ensureReachablePhone()).has_value();
    } else {
        back = co_await _phoneHttpReachable(address, port, pairedId);
    }
    // The wait may have ended, or a newer watch begun, during the request; going on here would
    // plan checks for a batch that is over.
    if (!still()) {
        co_return;
    }
    if (back) {
        co_await goOnAfterWaiting();
        co_return;
    }
    // The delay doubles up to maxCheck: from 5 s with a maximum of 30 s it goes 5, 10, 20, 30, 30.
    _checkDelay = std::min(_checkDelay * 2, _watch.maxCheck);
    scheduleCheck(watch);
}

QCoro::Task<> PhoneSendQueue::goOnAfterWaiting()
{
    // Asked again here because both checkForPhone() and phoneHeard() lead to this point; whichever
    // comes second finds the sending under way and leaves.
    if (!_waitingForPhone || _phoneSending || _disposed) {
        co_return;
    }
    qCDebug(lcTransfer) << "the phone is back; sending goes on";
    co_await sendQueuedFilesToPhone();
}

void PhoneSendQueue::phoneHeard()
{
    if (_waitingForPhone && !_phoneSending && !_disposed) {
        runDetached(goOnAfterWaiting(), lcTransfer(), "sending after the phone came back");
    }
}

void PhoneSendQueue::phonesAnnounced(const QList<NearbyDevice> &phones)
{
    if (_waitingForPhone && !_phoneSending && !_disposed && _phone.device()) {
        runDetached(confirmAnnounced(phones), lcTransfer(), "asking an announced phone");
    }
}

// Needs a paired phone at the start, which phonesAnnounced() has checked. The list is taken by
// value because it must last through the co_await.
QCoro::Task<> PhoneSendQueue::confirmAnnounced(QList<NearbyDevice> phones)
{
    QPointer<PhoneSendQueue> self(this);
    const QString pairedId = _phone.device()->deviceId();
    // An announce names an id that anyone may claim: only an answer as that phone at that address counts.
    const std::optional<NearbyDevice> phone = co_await _pickReachablePhone(std::move(phones), pairedId);
    // Everything phonesAnnounced() checked may have changed while the phone was asked, the pairing
    // included. `self` comes first, since the other tests read members.
    if (!self || !phone || !_waitingForPhone || _phoneSending || _disposed || !_phone.device() ||
        _phone.device()->deviceId() != pairedId) {
        co_return;
    }
    qCDebug(lcTransfer).noquote()
        << u"the phone announced itself at %1:%2"_s.arg(phone->ip()).arg(phone->port());
    // Storing the endpoint tells the waiting batch that the phone is back.
    co_await _phone.rememberEndpoint(phone->ip(), phone->port(), phone->deviceId(), phone->name(),
                                     phone->platform());
}

void PhoneSendQueue::stopWaiting()
{
    // Without a batch to end there is no signal either, so a repeated call stays silent.
    if (!_autoBatch && !_waitingForPhone) {
        return;
    }
    endBatch(std::nullopt);
    Q_EMIT changed();
}

void PhoneSendQueue::endBatch(const std::optional<QString> &notice)
{
    // Remembered before the reset: only a batch that had begun to wait has a stored file to clear
    // and a notice to give. A run that never waited just gets its counters reset.
    const bool waited = _autoBatch;
    _autoBatch = false;
    _waitingForPhone = false;
    // Voids a check that is already planned or in progress.
    ++_watchNumber;
    _nextCheckAt.reset();
    _waitsPerFile.clear();
    _lastSearchAt.reset();
    if (!waited) {
        return;
    }
    try {
        _store.clear();
    } catch (const IoError &error) {
        qCWarning(lcTransfer) << "waiting files not forgotten:" << error.message();
    }
    // Called last, when the waiting state is already reset, so the callback finds no batch in
    // progress.
    if (notice && _onBatchEnded) {
        _onBatchEnded(*notice);
    }
}

void PhoneSendQueue::persistWaiting()
{
    const auto &phone = _phone.device();
    if (!phone) {
        return;
    }
    // The files are rebuilt as `ready`, so one that had failed is stored as one to send. Sent
    // bytes and transfer id are kept, so the upload can go on where it stopped. Complete files are
    // left out.
    PhoneSendQueueStore::Saved saved{phone->deviceId(), {}};
    for (const PhoneOutgoingFile &file : _phoneSendFiles) {
        if (file.phase() != PhoneOutgoingPhase::complete) {
            saved.files.append(
                PhoneOutgoingFile(file.path(), file.name(), file.sizeBytes(), file.modifiedAt())
                    .with({.phase = PhoneOutgoingPhase::ready,
                           .progress = file.progress(),
                           .sentBytes = file.sentBytes(),
                           .transferId = file.transferId()}));
        }
    }
    try {
        if (saved.files.isEmpty()) {
            _store.clear();
        } else {
            _store.save(saved);
        }
    } catch (const IoError &error) {
        qCWarning(lcTransfer) << "waiting files not stored:" << error.message();
    }
}

void PhoneSendQueue::restoreWaiting()
{
    std::optional<PhoneSendQueueStore::Saved> saved = _store.load();
    if (!saved) {
        return;
    }
    const auto &phone = _phone.device();
    // A saved batch for another phone, or one that comes while sending or waiting is under way, is
    // dropped from disk instead of being merged.
    if (!phone || phone->deviceId() != saved->phoneDeviceId || saved->files.isEmpty() || _phoneSending ||
        _autoBatch) {
        try {
            _store.clear();
        } catch (const IoError &error) {
            qCWarning(lcTransfer) << "waiting files not forgotten:" << error.message();
        }
        return;
    }
    // A path already in the queue keeps its present entry, so no file is listed twice.
    QSet<QString> known;
    for (const PhoneOutgoingFile &file : _phoneSendFiles) {
        known.insert(file.path());
    }
    QList<PhoneOutgoingFile> restored = _phoneSendFiles;
    for (const PhoneOutgoingFile &file : saved->files) {
        if (!known.contains(file.path())) {
            restored.append(file);
        }
    }
    // Must come before startWaiting(), which writes the queue back to disk: in the other order the
    // restored files would be missing from what it stores.
    _phoneSendFiles = restored;
    qCDebug(lcTransfer) << saved->files.size() << "files wait for the phone since the last run";
    startWaiting();
}

} // namespace kestrelink
