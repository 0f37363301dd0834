#pragma once

#include "core/utils/clock.h"
#include "features/discovery/models/nearby_device.h"
#include "features/discovery/services/discovery_scanner.h"
#include "features/phone/models/connected_device.h"
#include "features/phone/services/paired_phone.h"
#include "features/sending/models/phone_outgoing_file.h"
#include "features/sending/services/phone_send_queue_store.h"
#include "features/sending/services/phone_transfer_client.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace kestrelink {

// How a batch that waits for the phone looks for it: the stored address is asked after `firstCheck`,
// then after twice as long each time up to `maxCheck`; the LAN is searched at the first check and
// then at most once per `searchEvery`.
struct PhoneReturnWatch {
    std::chrono::milliseconds firstCheck{5000};
    std::chrono::milliseconds maxCheck{60000};
    std::chrono::milliseconds searchEvery{180000};
};

// The files waiting to go to the paired phone, and the run that sends them one after the other:
// find the phone (at its stored address, else again on the LAN by its id), offer each file, wait
// for the phone's user to accept it, upload it, with pause, resume and cancel. It reads the paired
// phone and this computer's identity from `PairedPhone`, keeps the phone's stored endpoint up to date
// there, and searches the LAN with the nearby scanner's settings.
//
// A run that ends because the phone could not be reached (not found, a refused or reset connection,
// a time-out, the connection closed) leaves the batch waiting for the phone: the queue checks the
// stored address with a growing interval, searches the LAN now and then, and goes on by itself when
// the phone answers as itself or speaks to this computer. The waiting files are kept in
// send_queue.json, so a restart goes on waiting. A decline, a cancel, a missing or changed file and
// the user's pause end the batch instead; so do Stop waiting, Reset list, removing a file and
// unpairing. Screens read it as the controller's `sending`.
class PhoneSendQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing controller owns the send queue")
    Q_PROPERTY(bool sending READ isSending NOTIFY changed)
    Q_PROPERTY(bool waiting READ isWaitingForPhone NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)

public:
    // How long the phone's user has to accept a file, asked every 400 ms.
    static constexpr std::chrono::seconds kAcceptWait{30};
    static constexpr std::chrono::milliseconds kAcceptPoll{400};
    // Progress is published once this much more was sent, or this long after the last publication.
    // The upload's speed is worked out again at a publication at most once per interval, and at
    // the last byte.
    static constexpr qint64 kProgressBytes = 128 * 1024;
    static constexpr std::chrono::milliseconds kProgressInterval{50};

    using ReturnWatch = PhoneReturnWatch;
    // The times one file may fail for want of the phone before the batch stops waiting.
    static constexpr int kMaxWaitsPerFile = 5;
    // The failure text of a run that did not find the phone, as the waiting rules read it.
    static inline const QString kPhoneNotFound = QStringLiteral("phone_not_found");

    PhoneSendQueue(PairedPhone &phone, const DiscoveryScanner &scanner, std::shared_ptr<Clock> clock,
                   PhoneTransferClient client, PhoneSendQueueStore store = PhoneSendQueueStore(),
                   ReturnWatch watch = ReturnWatch(), QObject *parent = nullptr);

    // Ends a run in progress at its next step; the queue stays as it is.
    void dispose();

    const QList<PhoneOutgoingFile> &files() const { return _phoneSendFiles; }
    bool isSending() const { return _phoneSending; }
    const std::optional<QString> &error() const { return _phoneSendError; }
    QString errorText() const { return _phoneSendError.value_or(QString()); }
    const std::optional<QString> &transferId() const { return _phoneTransferId; }
    // The speed of the file being uploaded, in bytes per second: what the upload moved since it
    // started (or went on after a pause) over the time since. 0 while no file is being uploaded,
    // and until the first interval has passed or the last byte has gone.
    qint64 bytesPerSecond() const { return _bytesPerSecond; }
    const PhoneTransferClient &client() const { return _client; }
    // The batch waits for the phone to come back.
    bool isWaitingForPhone() const { return _waitingForPhone; }
    // When the waiting batch next looks for the phone; none while no check is due.
    const std::optional<QDateTime> &nextCheckAt() const { return _nextCheckAt; }

    // Called with the notification's text when a batch that waited for the phone ends: all sent, or
    // what stopped it.
    void setOnBatchEnded(std::function<void(const QString &)> callback)
    {
        _onBatchEnded = std::move(callback);
    }
    // The batch no longer waits; its files stay as they are.
    Q_INVOKABLE void stopWaiting();
    // At start, once the paired phone is known: the files that waited when the app last ran wait again.
    void restoreWaiting();
    // The paired phone was heard from as itself (it answered, or it spoke to this computer): a waiting
    // batch goes on now.
    void phoneHeard();
    // Phones that announced themselves to a scan: when the paired one is among them and answers at
    // the address it announced, it is stored there and a waiting batch goes on.
    void phonesAnnounced(const QList<NearbyDevice> &phones);
    // Whether a failure text is one that the phone's return would cure.
    static bool curedByPhoneReturn(const QString &error);

    Q_INVOKABLE void addPhoneSendFiles(const QStringList &paths);
    Q_INVOKABLE void removePhoneSendFile(const QString &path);
    Q_INVOKABLE void clearPhoneSendFiles();
    QCoro::Task<> sendQueuedFilesToPhone();
    Q_INVOKABLE void pausePhoneSend();
    QCoro::Task<> resumePhoneSend();
    Q_INVOKABLE void cancelPhoneSend();
    // Files dropped on the window: their local paths join the queue.
    Q_INVOKABLE void addDroppedFiles(const QList<QUrl> &urls);
    // The screens' handles on sending and resuming; a failure is logged.
    Q_INVOKABLE QCoro::QmlTask send();
    Q_INVOKABLE QCoro::QmlTask resume();

    void _setPhoneFile(qsizetype index, const PhoneOutgoingFile &file);
    QCoro::Task<std::optional<ConnectedDevice>> _ensureReachablePhone();
    QCoro::Task<std::optional<NearbyDevice>> _pickReachablePhone(QList<NearbyDevice> devices,
                                                                 QString pairedDeviceId);
    QCoro::Task<bool> _phoneHttpReachable(QString ip, int port, QString pairedDeviceId);
    static QString _phoneSendFailureMessage(const QString &name, const QString &error);

Q_SIGNALS:
    void changed();

private:
    // The entry at `index` when it is still the file the run took there (the queue may have been
    // cleared, and other files added, since).
    const PhoneOutgoingFile *entryFor(qsizetype index, const QString &path) const;
    void updateEntry(qsizetype index, const QString &path, const PhoneOutgoingFile &file);
    // One file of the run; false when the run ends with it (failure, pause or cancel).
    QCoro::Task<bool> sendOne(qsizetype index, PhoneOutgoingFile item, QString ip, int port);
    void publishProgress(qsizetype index, const QString &path, const QString &transferId, qint64 sent);
    // The phone's address and port as the commands to it use them; none without a phone.
    std::optional<std::pair<QString, int>> phoneEndpoint() const;
    // The file is the one that was queued: there, the same size, and unchanged since.
    static bool unchangedSinceQueued(const PhoneOutgoingFile &file);

    // After each run: wait for the phone, or end the batch.
    void afterRun();
    void startWaiting();
    void scheduleCheck(quint64 watch);
    QCoro::Task<> checkForPhone(quint64 watch);
    QCoro::Task<> goOnAfterWaiting();
    QCoro::Task<> confirmAnnounced(QList<NearbyDevice> phones);
    // Ends a batch that waited: the state file goes, and the text (when given) is notified.
    void endBatch(const std::optional<QString> &notice);
    void persistWaiting();

    PairedPhone &_phone;
    const DiscoveryScanner &_scanner;
    std::shared_ptr<Clock> _clock;
    PhoneTransferClient _client;
    bool _disposed = false;

    QList<PhoneOutgoingFile> _phoneSendFiles;
    bool _phoneSending = false;
    std::optional<QString> _phoneSendError;
    std::optional<QString> _phoneTransferId;
    bool _phoneSendCancelled = false;
    bool _phoneSendPaused = false;
    QDateTime _lastSendProgressAt = QDateTime::fromMSecsSinceEpoch(0);
    // The upload under way: when it started, from which byte, and when its speed was last worked out.
    QDateTime _uploadStartedAt;
    qint64 _uploadStartBytes = 0;
    QDateTime _lastSpeedAt;
    qint64 _bytesPerSecond = 0;

    PhoneSendQueueStore _store;
    ReturnWatch _watch;
    std::function<void(const QString &)> _onBatchEnded;
    // The batch has waited for the phone and goes on by itself; it ends when all is sent or it stops.
    bool _autoBatch = false;
    bool _waitingForPhone = false;
    // Each start of waiting gets a new number; a check scheduled for an older one does nothing.
    quint64 _watchNumber = 0;
    std::chrono::milliseconds _checkDelay{0};
    std::optional<QDateTime> _lastSearchAt;
    std::optional<QDateTime> _nextCheckAt;
    QHash<QString, int> _waitsPerFile;
    // How the last run ended: the failure's text and the file it failed on; whether the user (or
    // the phone) paused or cancelled it.
    std::optional<QString> _runFailure;
    QString _runFailedPath;
    bool _runStopped = false;
};

} // namespace kestrelink
