// What the Send Files screen derives from the queue: the figures of the whole batch, the bytes
// counted for each entry, and each row's status.
#include "features/sending/ui/models/batch_stats.h"
#include "features/sending/ui/models/send_file_status.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

namespace {
// Builds a queue entry in one step from its phase, counted bytes and progress. The last two are
// independent, so a row can pair figures that disagree, such as a complete file with 10 of 100
// bytes counted. The path is just text; no file is created for it.
PhoneOutgoingFile entry(const QString &name, qint64 size, PhoneOutgoingPhase phase, qint64 sent = 0,
                        double progress = 0.0)
{
    return PhoneOutgoingFile(u"/files/"_s + name, name, size)
        .with({.phase = phase, .progress = progress, .sentBytes = sent});
}
} // namespace

class TestBatchStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesCounted_data()
    {
        QTest::addColumn<PhoneOutgoingFile>("file");
        QTest::addColumn<qint64>("counted");
        // The phase outranks the recorded count: 40 bytes are set, yet a ready file counts 0.
        QTest::newRow("ready counts nothing")
            << entry(u"a"_s, 100, PhoneOutgoingPhase::ready, 40) << qint64(0);
        // A complete file counts its full size of 100, although 10 bytes were recorded.
        QTest::newRow("complete counts all")
            << entry(u"a"_s, 100, PhoneOutgoingPhase::complete, 10) << qint64(100);
        QTest::newRow("sending") << entry(u"a"_s, 100, PhoneOutgoingPhase::sending, 40) << qint64(40);
        QTest::newRow("paused") << entry(u"a"_s, 100, PhoneOutgoingPhase::paused, 70) << qint64(70);
        QTest::newRow("failed keeps its bytes")
            << entry(u"a"_s, 100, PhoneOutgoingPhase::failed, 30) << qint64(30);
        // The count is capped at the file's size, so 250 recorded bytes of a 100-byte file give
        // 100 and cannot push the batch past 100%.
        QTest::newRow("beyond the size")
            << entry(u"a"_s, 100, PhoneOutgoingPhase::sending, 250) << qint64(100);
        // The lower bound: a negative count becomes 0 instead of lowering the batch's sum.
        QTest::newRow("below zero") << entry(u"a"_s, 100, PhoneOutgoingPhase::failed, -5) << qint64(0);
    }
    void bytesCounted()
    {
        QFETCH(PhoneOutgoingFile, file);
        QFETCH(qint64, counted);
        QCOMPARE(bytesSent(file), counted);
    }

    void batch_data()
    {
        QTest::addColumn<QList<PhoneOutgoingFile>>("files");
        QTest::addColumn<int>("completed");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<int>("activeIndex");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        // With no files the total is 0, so progress has to be 0.0 without a division by it, and -1
        // stands for no active file.
        QTest::newRow("empty") << QList<PhoneOutgoingFile>{} << 0 << qint64(0) << qint64(0) << -1 << 0.0 << 0;
        QTest::newRow("one complete") << QList{entry(u"a"_s, 500, PhoneOutgoingPhase::complete, 500, 1.0)}
                                      << 1 << qint64(500) << qint64(500) << -1 << 1.0 << 100;
        // The total is 100 + 300 + 400 + 200 = 1000. Sent is 100 for the complete file, which has
        // no recorded bytes, plus 50, 100 and 10, so 260 and 26%. The failed file adds its bytes
        // but is neither completed nor active, which leaves the paused one at index 2 ahead of the
        // sending one.
        QTest::newRow("the first active one, sending or paused")
            << QList{entry(u"a"_s, 100, PhoneOutgoingPhase::complete),
                     entry(u"b"_s, 300, PhoneOutgoingPhase::failed, 50),
                     entry(u"c"_s, 400, PhoneOutgoingPhase::paused, 100),
                     entry(u"d"_s, 200, PhoneOutgoingPhase::sending, 10)}
            << 1 << qint64(1000) << qint64(260) << 2 << 0.26 << 26;
        // 425 of 1000 is 42.5%, which rounds up to 43; cutting off the fraction would give 42.
        QTest::newRow("rounded percent") << QList{entry(u"a"_s, 1000, PhoneOutgoingPhase::sending, 425)} << 0
                                         << qint64(1000) << qint64(425) << 0 << 0.425 << 43;
    }
    void batch()
    {
        QFETCH(QList<PhoneOutgoingFile>, files);
        QFETCH(int, completed);
        QFETCH(qint64, total);
        QFETCH(qint64, sent);
        QFETCH(int, activeIndex);
        QFETCH(double, progress);
        QFETCH(int, percent);
        const BatchStats stats = BatchStats::from(files);
        QCOMPARE(stats.fileCount, static_cast<int>(files.size()));
        QCOMPARE(stats.completedCount, completed);
        QCOMPARE(stats.totalBytes, total);
        QCOMPARE(stats.sentBytes, sent);
        QCOMPARE(stats.activeIndex, activeIndex);
        // Index and file must agree: the file is set exactly when the index is not -1. This also
        // keeps the lookup below from indexing the list with -1.
        QCOMPARE(stats.activeFile.has_value(), activeIndex >= 0);
        if (stats.activeFile) {
            QCOMPARE(*stats.activeFile, files[activeIndex]);
        }
        QCOMPARE(stats.progress(), progress);
        QCOMPARE(stats.percent(), percent);
    }

    void status_data()
    {
        QTest::addColumn<PhoneOutgoingFile>("file");
        QTest::addColumn<SendFileStatus>("status");
        QTest::newRow("ready") << entry(u"a"_s, 10, PhoneOutgoingPhase::ready)
                               << SendFileStatus{u"Ready"_s, u"check_circle"_s, u"success"_s};
        QTest::newRow("sending, its own progress")
            << entry(u"a"_s, 100, PhoneOutgoingPhase::sending, 42, 0.42)
            << SendFileStatus{u"Sending 42%"_s, u"north_east"_s, u"primary"_s};
        // 0.995 rounds to 100% while 5 bytes are still to go. The label stays "Sending", because
        // it follows the phase and not the percentage.
        QTest::newRow("sending, rounded") << entry(u"a"_s, 1000, PhoneOutgoingPhase::sending, 995, 0.995)
                                          << SendFileStatus{u"Sending 100%"_s, u"north_east"_s, u"primary"_s};
        QTest::newRow("paused") << entry(u"a"_s, 10, PhoneOutgoingPhase::paused)
                                << SendFileStatus{u"Paused"_s, u"pause_circle_outline"_s, u"warning"_s};
        QTest::newRow("complete") << entry(u"a"_s, 10, PhoneOutgoingPhase::complete)
                                  << SendFileStatus{u"Sent"_s, u"check_circle"_s, u"success"_s};
        QTest::newRow("failed") << entry(u"a"_s, 10, PhoneOutgoingPhase::failed)
                                << SendFileStatus{u"Failed"_s, u"error_outline"_s, u"danger"_s};
    }
    void status()
    {
        QFETCH(PhoneOutgoingFile, file);
        QFETCH(SendFileStatus, status);
        // Compares label, icon and colour role together, so a change to one of them fails the row.
        QCOMPARE(SendFileStatus::of(file), status);
    }
};

QTEST_GUILESS_MAIN(TestBatchStats)
#include "tst_batch_stats.moc"
