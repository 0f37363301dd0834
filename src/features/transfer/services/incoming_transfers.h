#pragma once

#include "core/http/http_request.h"
#include "core/http/pairing_http_response.h"
#include "core/platform/save_folder_service.h"
#include "core/utils/clock.h"
#include "features/transfer/models/incoming_file_transfer.h"
#include "features/transfer/services/received_file_writer.h"
#include "features/transfer/services/received_files_store.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrelink {

// The one incoming transfer: the phone's offer, the user's answer, the upload into the save folder
// with pause, resume and cancel from either side, and the record of the file once it is complete.
// Who may send is the pairing's business; this class is handed offers already checked. The transfer
// window reads it and gives it the user's answers.
class IncomingTransfers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing controller owns the incoming transfers")
    Q_PROPERTY(QVariant incomingFile READ currentValue NOTIFY changed)
    Q_PROPERTY(bool autoAccept READ autoAccept NOTIFY preferencesChanged)
    Q_PROPERTY(bool hideCompleteUnder5Mb READ hideCompleteUnder5Mb NOTIFY preferencesChanged)

public:
    // Files under this size count as small for the "hide completions" preference.
    static constexpr qint64 kSmallFileBytes = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kProgressInterval{80};
    // An upload moves at most this much from the socket into the file between two looks at the
    // transfer's state (pause, cancel) and at the clock (progress).
    static constexpr qint64 kUploadPiece = 8 * 1024 * 1024;
    // A newer data request for a transfer takes over from the one still running (whose connection
    // may have died without a close): it waits this long at most for the older one to let go of
    // the file, which takes no longer than the write in flight.
    static constexpr std::chrono::milliseconds kTakeOverWait{10000};

    // An offer as the phone sends it, read and checked for shape.
    struct Offer {
        QString fileName; // the last component of the offered name, made safe for the file system
        qint64 sizeBytes = 0;
        QString fromName;
        QString fromDeviceId;
        QString fromIp; // the body's address when it has one, else the client's
        // Reads an offer's body; none when the name or the size is unusable.
        static std::optional<Offer> read(const Json &body, const QString &clientIp);
    };
    struct OfferAnswer {
        PairingHttpResponse response;
        bool created = false; // a new transfer, rather than the running one offered again
    };

    IncomingTransfers(ReceivedFilesStore &receivedFiles, SaveFolderService &saveFolders,
                      std::shared_ptr<Clock> clock, QObject *parent = nullptr);

    const std::optional<IncomingFileTransfer> &current() const { return _incomingFile; }
    QVariant currentValue() const;

    // Preferences, kept by the caller.
    bool autoAccept() const { return _autoAccept; }
    void setAutoAccept(bool value);
    bool hideCompleteUnder5Mb() const { return _hideCompleteUnder5Mb; }
    void setHideCompleteUnder5Mb(bool value);
    // The user's choice of a preference: set, and told by `preferenceChosen` for the caller to keep.
    Q_INVOKABLE void chooseAutoAccept(bool value);
    Q_INVOKABLE void chooseHideCompleteUnder5Mb(bool value);

    // Called with the name of each file received in full.
    std::function<void(const QString &fileName)> onFileReceived;
    // How a received file is flushed to the disk before it is answered as saved.
    void setFlush(ReceivedFileWriter::Flush flush) { _flush = std::move(flush); }

    // The routes' operations.
    QCoro::Task<OfferAnswer> offer(Offer offer);
    PairingHttpResponse status(const QString &transferId) const;
    PairingHttpResponse pause(const QString &transferId);
    PairingHttpResponse resume(const QString &transferId);
    PairingHttpResponse cancel(const QString &transferId);
    QCoro::Task<PairingHttpResponse> upload(QString transferId, HttpRequest &request);
    // Whether a data request for the transfer is running (a newer one would take over from it).
    bool uploadRunning(const QString &transferId) const;

    // The user's answers.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void close();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void expand();
    QCoro::Task<> openSaveFolder();
    // The window's handle on openSaveFolder; a failure is logged.
    Q_INVOKABLE QCoro::QmlTask openFolder();

    // Where an upload starts, from its offset header: no header (or text that is not a number) starts
    // at 0; none for an offset below 0 or past the file's size.
    static std::optional<qint64> offsetFromHeader(const QByteArray &header, qint64 sizeBytes);

    // The free bytes of the file system that holds `path` (or its nearest existing parent).
    static std::optional<qint64> freeBytesAt(QString path);

Q_SIGNALS:
    // The incoming transfer changed (or went).
    void changed();
    void preferencesChanged();
    // The user chose a preference (after preferencesChanged).
    void preferenceChosen();
    // A data request ended (for one that waits to take over from it).
    void uploadEnded();

private:
    // A 200 answer with "success": true and the fields of `body`.
    static PairingHttpResponse okResponse(Json body = Json::object());

    // A running data request: the transfer it writes, the body it reads, and whether a newer request
    // for the same transfer took over from it.
    struct Upload {
        QString transferId;
        HttpBodyStream *body = nullptr;
        bool replaced = false;
        bool ended = false;
    };

    // Ends the running upload of `upload`'s transfer, if any, and waits until it has let go of the
    // file. False when it did not within kTakeOverWait, or `upload` was itself taken over meanwhile.
    QCoro::Task<bool> takeOver(std::shared_ptr<Upload> upload);
    bool isCurrent(const QString &transferId) const;
    bool isPaused(const QString &transferId) const;
    bool isAborted(const QString &transferId) const;
    bool markCancelled(const QString &transferId);
    void finish(const QString &transferId, const QString &savedPath);
    void publishProgress(const QString &transferId, qint64 received, const QDateTime &startedAt,
                         qint64 offset);
    void replace(std::optional<IncomingFileTransfer> transfer);

    ReceivedFilesStore &_receivedFiles;
    SaveFolderService &_saveFolders;
    std::shared_ptr<Clock> _clock;
    bool _autoAccept = false;
    bool _hideCompleteUnder5Mb = false;
    std::optional<IncomingFileTransfer> _incomingFile;
    std::optional<QString> _declinedTransferId;
    std::optional<QString> _cancelledTransferId;
    // The data requests running, oldest first.
    std::vector<std::shared_ptr<Upload>> _uploads;
    ReceivedFileWriter::Flush _flush;
};

} // namespace kestrelink
