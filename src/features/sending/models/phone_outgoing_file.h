#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

// Where one queued file stands; the order is the declaration order of the send queue.
enum class PhoneOutgoingPhase { ready, sending, paused, complete, failed };

QString phoneOutgoingPhaseName(PhoneOutgoingPhase phase);

// One file in the queue of files for the phone. The path is its identity in the queue.
class PhoneOutgoingFile {
    Q_GADGET
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(qint64 sizeBytes READ sizeBytes CONSTANT)
    Q_PROPERTY(QString phase READ phaseName CONSTANT)
    Q_PROPERTY(double progress READ progress CONSTANT)
    Q_PROPERTY(qint64 sentBytes READ sentBytes CONSTANT)
    Q_PROPERTY(QString transferId READ transferIdText CONSTANT)

public:
    PhoneOutgoingFile() = default;
    // A file as it is queued: ready, nothing sent, no transfer id. `modifiedAt` is the file's time of
    // last change when it was queued (ms since the epoch; 0 when not known).
    PhoneOutgoingFile(QString path, QString name, qint64 sizeBytes, qint64 modifiedAt = 0)
        : _path(std::move(path)), _name(std::move(name)), _sizeBytes(sizeBytes), _modifiedAt(modifiedAt)
    {
    }

    const QString &path() const { return _path; }
    const QString &name() const { return _name; }
    qint64 sizeBytes() const { return _sizeBytes; }
    qint64 modifiedAt() const { return _modifiedAt; }
    PhoneOutgoingPhase phase() const { return _phase; }
    double progress() const { return _progress; }
    qint64 sentBytes() const { return _sentBytes; }
    // The phone's id of the latest offer; none until the file was offered.
    const std::optional<QString> &transferId() const { return _transferId; }

    // The fields a copy may change. A field left out keeps its value; so a transfer id, once known,
    // is never cleared here.
    struct Changes {
        std::optional<PhoneOutgoingPhase> phase = std::nullopt;
        std::optional<double> progress = std::nullopt;
        std::optional<qint64> sentBytes = std::nullopt;
        std::optional<QString> transferId = std::nullopt;
    };

    PhoneOutgoingFile with(const Changes &changes) const
    {
        PhoneOutgoingFile copy = *this;
        copy._phase = changes.phase.value_or(_phase);
        copy._progress = changes.progress.value_or(_progress);
        copy._sentBytes = changes.sentBytes.value_or(_sentBytes);
        if (changes.transferId) {
            copy._transferId = changes.transferId;
        }
        return copy;
    }

    bool operator==(const PhoneOutgoingFile &) const = default;

private:
    QString phaseName() const { return phoneOutgoingPhaseName(_phase); }
    QString transferIdText() const { return _transferId.value_or(QString()); }

    QString _path;
    QString _name;
    qint64 _sizeBytes = 0;
    qint64 _modifiedAt = 0;
    PhoneOutgoingPhase _phase = PhoneOutgoingPhase::ready;
    double _progress = 0.0;
    qint64 _sentBytes = 0;
    std::optional<QString> _transferId;
};

} // namespace kestrelink
