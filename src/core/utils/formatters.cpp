/*
 * Turns sizes, speeds, durations and times into short display texts. The default locale is looked
 * up anew in each call that needs it, so a change of language shows in the next text. Numbers
 * follow that locale throughout, while times and dates have a fixed English form beside the
 * locale's own. Speeds build on the size text, and timestamps on the time of day.
 */
#include "formatters.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// The user's locale (the default one, which the app sets), for numbers without thousands separators:
// "1000.0 KB" in English, "1000,0 KB" in German.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// English (and the C locale of a system without one) keeps the app's own forms: "3:07 PM", "2024-03-09".
// Other languages get their own way of writing a time and a date.
bool keepsEnglishForms(const QLocale &locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

} // namespace

QString formatFileSize(std::int64_t bytes)
{
    // Whole bytes get no decimal: 999 gives "999 B". Negative sizes end here too.
    if (bytes < 1000) {
        return numberLocale().toString(static_cast<qlonglong>(bytes)) + u" B"_s;
    }
    static constexpr std::array kUnits{u"KB", u"MB", u"GB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // 1500000 is 1500.0 KB, then 1.5 MB. The second condition stops at the last unit, so
    // 2000000000000 stays "2000.0 GB". The unit is chosen before rounding: 999999 is 999.999 KB
    // and prints as "1000.0 KB".
    while (value >= 1000.0 && unit + 1 < kUnits.size()) {
        value /= 1000.0;
        ++unit;
    }
    return numberLocale().toString(value, 'f', 1) + u' ' + QString::fromUtf16(kUnits[unit]);
}

QString formatTransferSpeed(std::int64_t bytesPerSecond)
{
    if (bytesPerSecond <= 0) {
        return u"0 B/s"_s;
    }
    return formatFileSize(bytesPerSecond) + u"/s"_s;
}

QString formatCountdown(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    if (duration < milliseconds::zero()) {
        duration = milliseconds::zero();
    }
    // Part seconds are cut, not rounded: 59999 ms shows "00:59". 3725000 ms is 62 minutes and 5
    // seconds, shown as "02:05".
    const auto totalSeconds = duration_cast<seconds>(duration).count();
    const auto minutes = static_cast<int>((totalSeconds / 60) % 60);
    const auto secs = static_cast<int>(totalSeconds % 60);
    return twoDigits(minutes) + u':' + twoDigits(secs);
}

QString formatTimeOfDay(const QTime &time)
{
    const QLocale locale;
    if (!keepsEnglishForms(locale)) {
        return locale.toString(time, QLocale::ShortFormat);
    }
    const int hour = time.hour();
    // Midnight and noon both leave 0 and are written as 12; 15 becomes 3.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(hour12) + u':' + twoDigits(time.minute()) + (hour < 12 ? u" AM"_s : u" PM"_s);
}

QString formatReceivedTimestamp(const QDateTime &time, const QDateTime &now)
{
    // Both times are brought to local time first, so that "today" changes at the user's midnight,
    // not at that of the zone `time` came in.
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QDate today = now.toLocalTime().date();
    const QString clock = formatTimeOfDay(local.time());
    if (date == today) {
        return QCoreApplication::translate("kestrelink::formatters", "Today, %1", "a time of today")
            .arg(clock);
    }
    if (date == today.addDays(-1)) {
        return QCoreApplication::translate("kestrelink::formatters", "Yesterday, %1", "a time of yesterday")
            .arg(clock);
    }
    // Older days land here, and so does a date after today.
    const QLocale locale;
    const QString day = keepsEnglishForms(locale) ? QString::number(date.year()) + u'-' +
                                                        twoDigits(date.month()) + u'-' + twoDigits(date.day())
                                                  : locale.toString(date, QLocale::ShortFormat);
    return day + u", "_s + clock;
}

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString lastPathComponent(const QString &name)
{
    // With no separator all three searches give -1, and the cut at 0 keeps the whole name.
    // "C:\dir/a.txt" gives "a.txt"; a name that ends in a separator gives an empty text.
    const auto cut = std::max({name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'), name.lastIndexOf(u':')});
    return name.mid(cut + 1);
}

} // namespace kestrelink
