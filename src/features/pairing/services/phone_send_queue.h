#pragma once

#include "core/utils/clock.h"
#include "features/pairing/models/connected_device.h"
#include "features/pairing/models/nearby_device.h"
#include "features/pairing/models/phone_outgoing_file.h"
#include "features/pairing/services/phone_transfer_client.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrelink {

class PairingController;

// The files waiting to go to the paired phone, and the run that sends them one after the other:
// find the phone (at its stored address, else again on the LAN by its id), offer each file, wait
// for the phone's user to accept it, upload it, with pause, resume and cancel. Owned by the pairing
// controller, whose paired phone and identity it reads and whose stored endpoint it updates.
class PhoneSendQueue : public QObject {
    Q_OBJECT

public:
    // How long the phone's user has to accept a file, asked every 400 ms.
    static constexpr std::chrono::seconds kAcceptWait{30};
    static constexpr std::chrono::milliseconds kAcceptPoll{400};
    // Progress is published once this much more was sent, or this long after the last publication.
    static constexpr qint64 kProgressBytes = 128 * 1024;
    static constexpr std::chrono::milliseconds kProgressInterval{50};

    PhoneSendQueue(PairingController &pairing, std::shared_ptr<Clock> clock, PhoneTransferClient client,
                   QObject *parent = nullptr);

    // Ends a run in progress at its next step; the queue stays as it is.
    void dispose();

    const QList<PhoneOutgoingFile> &files() const { return _phoneSendFiles; }
    bool isSending() const { return _phoneSending; }
    const std::optional<QString> &error() const { return _phoneSendError; }
    const std::optional<QString> &transferId() const { return _phoneTransferId; }
    const PhoneTransferClient &client() const { return _client; }

    void addPhoneSendFiles(const QStringList &paths);
    void removePhoneSendFile(const QString &path);
    void clearPhoneSendFiles();
    QCoro::Task<> sendQueuedFilesToPhone();
    void pausePhoneSend();
    QCoro::Task<> resumePhoneSend();
    void cancelPhoneSend();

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

    PairingController &_pairing;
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
};

} // namespace kestrelink
