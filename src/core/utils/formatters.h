#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>

namespace kestrelink {

// Short display texts for sizes, speeds, countdowns and times. Decimal units (1 KB = 1000 bytes). The
// numbers, times and dates are written as the default locale writes them (English: "1.5 MB", "3:07 PM",
// "2024-03-09"; German: "1,5 MB", "15:07", "09.03.24").

QString formatFileSize(std::int64_t bytes);
QString formatTransferSpeed(std::int64_t bytesPerSecond);
// "mm:ss" of the duration; negative counts as zero, whole hours are dropped.
QString formatCountdown(std::chrono::milliseconds duration);
// "Today, 3:07 PM", "Yesterday, 9:05 AM" or "2024-03-09, 9:05 AM", relative to now.
QString formatReceivedTimestamp(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());

// Time of day on a 12-hour clock: "3:07 PM", "12:00 AM".
QString formatTimeOfDay(const QTime &time);
// What follows the last '/', '\\' or ':' of a name that may carry a path from any platform.
QString lastPathComponent(const QString &name);

// The number padded on the left with "0" to at least two characters.
QString twoDigits(int number);

} // namespace kestrelink
