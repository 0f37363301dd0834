#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

enum class IncomingTransferPhase { awaitingAccept, receiving, paused, complete, cancelled };

// Why a transfer ended on this computer's side rather than the phone's. A failed transfer is
// `cancelled` (that is what the phone is told); the window says that it failed, and why.
enum class IncomingTransferFailure {
    none,
    diskFull,    // the save folder's disk has no room left
    writeFailed, // the file could not be written, or not flushed to the disk
};

// The word the status route answers for a phase.
QString incomingTransferStatusWord(IncomingTransferPhase phase);

// The file the paired phone is pushing to this computer; at most one at a time.
class IncomingFileTransfer {
    Q_GADGET
    Q_PROPERTY(QString transferId READ transferId CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(qint64 sizeBytes READ sizeBytes CONSTANT)
    Q_PROPERTY(QString fromName READ fromName CONSTANT)
    Q_PROPERTY(double progress READ progress CONSTANT)
    Q_PROPERTY(qint64 bytesPerSecond READ bytesPerSecond CONSTANT)
    Q_PROPERTY(QString savedPath READ savedPath CONSTANT)
    Q_PROPERTY(qint64 receivedBytes READ receivedBytes CONSTANT)
    Q_PROPERTY(bool minimized READ minimized CONSTANT)

public:
    IncomingFileTransfer() = default;
    IncomingFileTransfer(QString transferId, QString fileName, qint64 sizeBytes, QString fromName,
                         QString fromIp, QString fromDeviceId, IncomingTransferPhase phase,
                         std::optional<QDateTime> startedAt)
        : _transferId(std::move(transferId)), _fileName(std::move(fileName)), _sizeBytes(sizeBytes),
          _fromName(std::move(fromName)), _fromIp(std::move(fromIp)), _fromDeviceId(std::move(fromDeviceId)),
          _phase(phase), _startedAt(std::move(startedAt))
    {
    }

    const QString &transferId() const { return _transferId; }
    const QString &fileName() const { return _fileName; }
    qint64 sizeBytes() const { return _sizeBytes; }
    const QString &fromName() const { return _fromName; }
    const QString &fromIp() const { return _fromIp; }
    const QString &fromDeviceId() const { return _fromDeviceId; }
    IncomingTransferPhase phase() const { return _phase; }
    double progress() const { return _progress; }
    qint64 bytesPerSecond() const { return _bytesPerSecond; }
    const QString &savedPath() const { return _savedPath; }
    const QString &partialPath() const { return _partialPath; }
    qint64 receivedBytes() const { return _receivedBytes; }
    const std::optional<QDateTime> &startedAt() const { return _startedAt; }
    bool minimized() const { return _minimized; }
    // What the user should know about this transfer beyond its phase: too little free space for it,
    // or the disk that filled up while writing it. Empty when there is nothing to say.
    const QString &problem() const { return _problem; }
    // Why this computer gave the transfer up; `none` unless it is `cancelled` for that reason.
    IncomingTransferFailure failure() const { return _failure; }
    bool failed() const { return _failure != IncomingTransferFailure::none; }

    bool isFinished() const
    {
        return _phase == IncomingTransferPhase::complete || _phase == IncomingTransferPhase::cancelled;
    }

    // The fields a copy may change; a field left out keeps its value. `startedAt` set to an empty
    // time clears it.
    struct Changes {
        std::optional<IncomingTransferPhase> phase = std::nullopt;
        std::optional<double> progress = std::nullopt;
        std::optional<qint64> bytesPerSecond = std::nullopt;
        std::optional<QString> savedPath = std::nullopt;
        std::optional<QString> partialPath = std::nullopt;
        std::optional<qint64> receivedBytes = std::nullopt;
        std::optional<std::optional<QDateTime>> startedAt = std::nullopt;
        std::optional<bool> minimized = std::nullopt;
        std::optional<QString> problem = std::nullopt;
        std::optional<IncomingTransferFailure> failure = std::nullopt;
    };

    IncomingFileTransfer with(const Changes &changes) const
    {
        IncomingFileTransfer copy = *this;
        copy._phase = changes.phase.value_or(_phase);
        copy._progress = changes.progress.value_or(_progress);
        copy._bytesPerSecond = changes.bytesPerSecond.value_or(_bytesPerSecond);
        copy._savedPath = changes.savedPath.value_or(_savedPath);
        copy._partialPath = changes.partialPath.value_or(_partialPath);
        copy._receivedBytes = changes.receivedBytes.value_or(_receivedBytes);
        copy._startedAt = changes.startedAt.value_or(_startedAt);
        copy._minimized = changes.minimized.value_or(_minimized);
        copy._problem = changes.problem.value_or(_problem);
        copy._failure = changes.failure.value_or(_failure);
        return copy;
    }

    bool operator==(const IncomingFileTransfer &) const = default;

private:
    QString _transferId;
    QString _fileName;
    qint64 _sizeBytes = 0;
    QString _fromName;
    QString _fromIp;
    QString _fromDeviceId;
    IncomingTransferPhase _phase = IncomingTransferPhase::awaitingAccept;
    double _progress = 0.0;
    qint64 _bytesPerSecond = 0;
    QString _savedPath;
    QString _partialPath;
    qint64 _receivedBytes = 0;
    std::optional<QDateTime> _startedAt;
    bool _minimized = false;
    QString _problem;
    IncomingTransferFailure _failure = IncomingTransferFailure::none;
};

} // namespace kestrelink
