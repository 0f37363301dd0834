/*
 * Reduces the send queue to totals in a single pass, from which the progress and percentage are
 * then derived on demand.
 */
#include "batch_stats.h"

#include <algorithm>
#include <cmath>

namespace kestrelink {

qint64 bytesSent(const PhoneOutgoingFile &file)
{
    switch (file.phase()) {
    case PhoneOutgoingPhase::ready:
        return 0;
    case PhoneOutgoingPhase::complete:
        return file.sizeBytes();
    case PhoneOutgoingPhase::sending:
    case PhoneOutgoingPhase::paused:
    case PhoneOutgoingPhase::failed:
        break;
    }
    // A count outside the file's size cannot distort the total: 120 sent of 100 counts as 100. The
    // inner max keeps the upper bound from falling below 0, which `std::clamp` requires.
    return std::clamp<qint64>(file.sentBytes(), 0, std::max<qint64>(file.sizeBytes(), 0));
}

BatchStats BatchStats::from(const QList<PhoneOutgoingFile> &files)
{
    BatchStats stats;
    stats.fileCount = static_cast<int>(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const PhoneOutgoingFile &file = files[i];
        stats.totalBytes += file.sizeBytes();
        stats.sentBytes += bytesSent(file);
        if (file.phase() == PhoneOutgoingPhase::complete) {
            ++stats.completedCount;
        }
        const bool active =
            file.phase() == PhoneOutgoingPhase::sending || file.phase() == PhoneOutgoingPhase::paused;
        // Later active entries are passed over, so the file and its index stay a pair.
        if (active && !stats.activeFile) {
            stats.activeFile = file;
            stats.activeIndex = static_cast<int>(i);
        }
    }
    return stats;
}

double BatchStats::progress() const
{
    // Also covers a queue of empty files, where the division would be 0 by 0.
    if (totalBytes < 1) {
        return 0.0;
    }
    return std::clamp(static_cast<double>(sentBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
}

int BatchStats::percent() const
{
    // Rounding can show 100 before the end: 399 of 400 bytes is 99.75, which becomes 100.
    return static_cast<int>(std::lround(progress() * 100.0));
}

} // namespace kestrelink
