/*
 * Pins the exact text of the size, speed, countdown and time formatters, mostly at the values
 * where a unit, a rounding or a day changes. Each table of rows feeds the slot of the same name.
 * Every input is fixed, including the current time given to formatReceivedTimestamp, so results do
 * not depend on the day of the run.
 */
#include "core/utils/formatters.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestFormatters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"0 B"_s;
        QTest::newRow("999") << qint64(999) << u"999 B"_s;
        // Units step by 1000, not 1024, and whole bytes are the only sizes shown without a
        // decimal.
        QTest::newRow("1000") << qint64(1000) << u"1.0 KB"_s;
        QTest::newRow("1.5 million") << qint64(1500000) << u"1.5 MB"_s;
        // The unit is picked before rounding: 999950 is below a million, so it stays in KB, and
        // 999.95 then rounds up to 1000.0.
        QTest::newRow("rounds without changing unit") << qint64(999950) << u"1000.0 KB"_s;
        QTest::newRow("GB is the largest unit") << qint64(2500000000000) << u"2500.0 GB"_s;
        QTest::newRow("negative stays in bytes") << qint64(-5) << u"-5 B"_s;
    }
    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatFileSize(bytes), text);
    }

    void speed_data()
    {
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"0 B/s"_s;
        // Unlike a file size, which keeps its minus sign, a negative speed is shown as zero.
        QTest::newRow("negative") << qint64(-10) << u"0 B/s"_s;
        QTest::newRow("2.4 MB") << qint64(2400000) << u"2.4 MB/s"_s;
        QTest::newRow("bytes") << qint64(512) << u"512 B/s"_s;
    }
    void speed()
    {
        QFETCH(qint64, bytesPerSecond);
        QFETCH(QString, text);
        QCOMPARE(formatTransferSpeed(bytesPerSecond), text);
    }

    void countdown_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 minutes") << qint64(180000) << u"03:00"_s;
        // Part seconds are cut off, not rounded, so 59.9 does not become 01:00.
        QTest::newRow("59.9 seconds") << qint64(59900) << u"00:59"_s;
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds, and only the last two are shown.
        QTest::newRow("hours dropped") << qint64((3600 + 120 + 3) * 1000) << u"02:03"_s;
        QTest::newRow("negative is zero") << qint64(-5000) << u"00:00"_s;
    }
    void countdown()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(formatCountdown(std::chrono::milliseconds(milliseconds)), text);
    }

    void timeOfDay_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        // Hour 0 and hour 12 both read as 12; only the suffix differs. Minutes are padded to two
        // digits, hours are not.
        QTest::newRow("midnight") << QTime(0, 0) << u"12:00 AM"_s;
        QTest::newRow("noon") << QTime(12, 0) << u"12:00 PM"_s;
        QTest::newRow("13:05") << QTime(13, 5) << u"1:05 PM"_s;
        QTest::newRow("9:05") << QTime(9, 5) << u"9:05 AM"_s;
    }
    void timeOfDay()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(formatTimeOfDay(time), text);
    }

    void receivedTimestamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2024, 3, 11), QTime(10, 0));
        // The calendar date alone decides: 15:07 is later than the 10:00 used as now, yet it still
        // reads as today.
        QTest::newRow("today") << QDateTime(QDate(2024, 3, 11), QTime(15, 7)) << u"Today, 3:07 PM"_s;
        // Only about ten hours before now, but on the previous date, so counting 24-hour spans
        // would give the wrong word.
        QTest::newRow("yesterday late")
            << QDateTime(QDate(2024, 3, 10), QTime(23, 59)) << u"Yesterday, 11:59 PM"_s;
        QTest::newRow("two days ago")
            << QDateTime(QDate(2024, 3, 9), QTime(9, 5)) << u"2024-03-09, 9:05 AM"_s;
        QTest::newRow("year boundary")
            << QDateTime(QDate(2023, 12, 31), QTime(0, 1)) << u"2023-12-31, 12:01 AM"_s;
    }
    void receivedTimestamp()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // The expected texts in the rows hold only for this date.
        const QDateTime now(QDate(2024, 3, 11), QTime(10, 0));
        QCOMPARE(formatReceivedTimestamp(time, now), text);
    }

    void yesterdayAcrossMonthStart()
    {
        // 2024 is a leap year, so 29 February is the day before 1 March. Comparing day numbers
        // alone, 1 against 29, would miss it.
        const QDateTime now(QDate(2024, 3, 1), QTime(0, 30));
        QCOMPARE(formatReceivedTimestamp(QDateTime(QDate(2024, 2, 29), QTime(8, 0)), now),
                 u"Yesterday, 8:00 AM"_s);
    }
};

QTEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
