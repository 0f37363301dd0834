#pragma once

#include "features/sending/models/phone_outgoing_file.h"

#include <QList>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrelink {

// Figures of the whole queue of files for the phone, as the Send Files screen's ring and counts
// show them.
class BatchStats {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(int fileCount MEMBER fileCount CONSTANT)
    Q_PROPERTY(int completedCount MEMBER completedCount CONSTANT)
    Q_PROPERTY(qint64 totalBytes MEMBER totalBytes CONSTANT)
    Q_PROPERTY(qint64 sentBytes MEMBER sentBytes CONSTANT)
    Q_PROPERTY(int activeIndex MEMBER activeIndex CONSTANT)
    Q_PROPERTY(double progress READ progress CONSTANT)
    Q_PROPERTY(int percent READ percent CONSTANT)

public:
    int fileCount = 0;
    int completedCount = 0;
    qint64 totalBytes = 0;
    // The bytes counted for each entry (`bytesSent`), added up.
    qint64 sentBytes = 0;
    // The first entry that is sending or paused, and its place in the queue; -1 without one.
    std::optional<PhoneOutgoingFile> activeFile;
    int activeIndex = -1;

    static BatchStats from(const QList<PhoneOutgoingFile> &files);

    // 0 for an empty queue, else the bytes sent over all bytes, within 0 .. 1.
    double progress() const;
    // The progress in whole percent, rounded.
    int percent() const;

    bool operator==(const BatchStats &) const = default;
};

// The bytes of one entry that count as sent: none while ready, all once complete, otherwise what
// the phone holds (within 0 .. the size).
qint64 bytesSent(const PhoneOutgoingFile &file);

} // namespace kestrelink
