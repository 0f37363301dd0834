/*
 * Holds one received file as a value that is not edited in place. Readers use the getters or the
 * QML properties; a change goes through with(), which returns an altered copy for the holder to
 * put in place of the old one. Equality over the whole record then tells whether anything differs.
 */
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

enum class ReceivedFileKind { pdf, image, other };
enum class ReceivedFileStatus { completed, failed, cancelled };

// One entry of the received files list.
class ReceivedFile {
    // The properties are CONSTANT and a gadget has no change signals, so QML sees a new flag only
    // when it is handed a new record. The kind and the status are not exposed to QML.
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString typeLabel READ typeLabel CONSTANT)
    Q_PROPERTY(qint64 sizeBytes READ sizeBytes CONSTANT)
    Q_PROPERTY(QString sourceDevice READ sourceDevice CONSTANT)
    Q_PROPERTY(QDateTime receivedAt READ receivedAt CONSTANT)
    Q_PROPERTY(QString savedPath READ savedPath CONSTANT)
    Q_PROPERTY(bool isFavorite READ isFavorite CONSTANT)
    Q_PROPERTY(bool isNew READ isNew CONSTANT)

public:
    ReceivedFile() = default;
    ReceivedFile(QString id, QString name, ReceivedFileKind kind, QString typeLabel, qint64 sizeBytes,
                 QString sourceDevice, QDateTime receivedAt, QString savedPath, bool isFavorite, bool isNew)
        : _id(std::move(id)), _name(std::move(name)), _kind(kind), _typeLabel(std::move(typeLabel)),
          _sizeBytes(sizeBytes), _sourceDevice(std::move(sourceDevice)), _receivedAt(std::move(receivedAt)),
          _savedPath(std::move(savedPath)), _isFavorite(isFavorite), _isNew(isNew)
    {
    }

    // The getters that return references point into this record, so copy the value when the record
    // is a temporary, such as the result of with().
    const QString &id() const { return _id; }
    const QString &name() const { return _name; }
    ReceivedFileKind kind() const { return _kind; }
    const QString &typeLabel() const { return _typeLabel; }
    qint64 sizeBytes() const { return _sizeBytes; }
    const QString &sourceDevice() const { return _sourceDevice; }
    const QDateTime &receivedAt() const { return _receivedAt; }
    // No status is stored: each entry reports completed.
    ReceivedFileStatus status() const { return ReceivedFileStatus::completed; }
    const QString &savedPath() const { return _savedPath; }
    bool isFavorite() const { return _isFavorite; }
    bool isNew() const { return _isNew; }

    // The fields a copy may change; a field left out keeps its value.
    struct Changes {
        std::optional<bool> isFavorite = std::nullopt;
        std::optional<bool> isNew = std::nullopt;
    };

    // Starts from a full copy and overrides just the flags that are set. Passing {.isNew = false}
    // clears that flag and keeps isFavorite, since a set false differs from a field left out.
    ReceivedFile with(const Changes &changes) const
    {
        ReceivedFile copy = *this;
        copy._isFavorite = changes.isFavorite.value_or(_isFavorite);
        copy._isNew = changes.isNew.value_or(_isNew);
        return copy;
    }

    // Compares every field, so two records with the same id but a different flag are unequal.
    bool operator==(const ReceivedFile &) const = default;

private:
    QString _id;
    QString _name;
    ReceivedFileKind _kind = ReceivedFileKind::other;
    QString _typeLabel;
    qint64 _sizeBytes = 0;
    QString _sourceDevice;
    QDateTime _receivedAt;
    QString _savedPath;
    bool _isFavorite = false;
    bool _isNew = false;
};

} // namespace kestrelink
