// What the Send Files screen shows for a phone and a queue: the pill, the hero's texts, the
// primary button and which actions are offered, and each row's second line.
#include "features/sending/ui/models/send_files_page.h"
#include "support/english_plurals.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

// Lets the optional phone name serve as a column type in the data table. The macro has to stand at
// global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Takes no progress value: the checks below rest on the phase, the size and the counted bytes.
PhoneOutgoingFile entry(const QString &name, qint64 size, PhoneOutgoingPhase phase, qint64 sent = 0)
{
    return PhoneOutgoingFile(u"/files/"_s + name, name, size).with({.phase = phase, .sentBytes = sent});
}
// An empty optional means that no phone is connected; the pill then shows the word "Phone" where
// the name would be.
const std::optional<QString> kNoPhone;
const std::optional<QString> kPixel(u"Pixel 8"_s);
} // namespace

class TestSendFilesPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void page_data()
    {
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<QList<PhoneOutgoingFile>>("files");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<bool>("reset");
        const auto ready = entry(u"a.pdf"_s, 1000, PhoneOutgoingPhase::ready);
        QTest::newRow("no phone, nothing queued")
            << kNoPhone << QList<PhoneOutgoingFile>{} << false << u"Not connected · Phone"_s
            << u"Connect a phone to send"_s << u"0 of 0 files"_s << QString() << u"Send Files"_s << false
            << false;
        // Without a phone the files cannot be sent, but the list can still be reset. One file also
        // takes the singular, "0 of 1 file", where 0 and 2 take "files".
        QTest::newRow("files but no phone")
            << kNoPhone << QList{ready} << false << u"Not connected · Phone"_s << u"Connect a phone to send"_s
            << u"0 of 1 file"_s << QString() << u"Send Files"_s << false << true;
        // A failed file next to a ready one does not block sending, and it is not counted as
        // completed: 0 of 2.
        QTest::newRow("ready") << kPixel << QList{ready, entry(u"b.jpg"_s, 10, PhoneOutgoingPhase::failed)}
                               << false << u"Connected · Pixel 8"_s << u"Ready to send"_s << u"0 of 2 files"_s
                               << QString() << u"Send Files"_s << true << true;
        // With everything complete there is nothing left to send, so the button is disabled but
        // keeps its "Send Files" label. Reset stays available to clear the finished list.
        QTest::newRow("all sent") << kPixel << QList{entry(u"a.pdf"_s, 1000, PhoneOutgoingPhase::complete)}
                                  << false << u"Connected · Pixel 8"_s << u"All files sent"_s
                                  << u"1 of 1 file"_s << QString() << u"Send Files"_s << false << true;
        // The active line counts from one: the sending file has index 1 and reads "File 2 of 3".
        // The primary button is disabled during a run, while reset stays enabled.
        QTest::newRow("sending") << kPixel
                                 << QList{entry(u"a.pdf"_s, 1000, PhoneOutgoingPhase::complete),
                                          entry(u"b.jpg"_s, 1000, PhoneOutgoingPhase::sending, 420), ready}
                                 << true << u"Connected · Pixel 8"_s << u"Sending to Pixel 8"_s
                                 << u"1 of 3 files"_s << u"File 2 of 3"_s << u"Sending…"_s << false << true;
        // The sending flag is false here, so "Paused" and "Resume" come from the paused file in
        // the queue. Unlike during a run, the primary button can be pressed.
        QTest::newRow("paused") << kPixel
                                << QList{entry(u"b.jpg"_s, 1000, PhoneOutgoingPhase::paused, 420), ready}
                                << false << u"Connected · Pixel 8"_s << u"Paused"_s << u"0 of 2 files"_s
                                << u"File 1 of 2"_s << u"Resume"_s << true << true;
    }
    void page()
    {
        // Only the three inputs that build the page are fetched; the expected values are read by
        // column name in the QTEST lines.
        QFETCH(std::optional<QString>, phone);
        QFETCH(QList<PhoneOutgoingFile>, files);
        QFETCH(bool, sending);
        const SendFilesPage page(phone, files, sending);
        QTEST(page.pillText(), "pill");
        // The dot's colour role has no column, as it follows from the phone alone: success with
        // one, textDisabled without.
        QCOMPARE(page.pillDotRole(), phone ? u"success"_s : u"textDisabled"_s);
        QTEST(page.heroTitle(), "title");
        QTEST(page.countLine(), "count");
        QTEST(page.activeLine(), "active");
        QTEST(page.primaryLabel(), "primary");
        QTEST(page.canSend(), "canSend");
        QTEST(page.resetEnabled(), "reset");
    }

    // A batch that waits for the phone says so in its title and banner; a run in progress is not
    // waiting, whatever the queue says.
    void waiting()
    {
        const QList<PhoneOutgoingFile> files{entry(u"a.pdf"_s, 1000, PhoneOutgoingPhase::complete),
                                             entry(u"b.jpg"_s, 1000, PhoneOutgoingPhase::failed, 420)};
        // The fourth argument marks the batch as waiting. The button stays usable and keeps its
        // "Send Files" label, so the user can start again without waiting for the phone to come
        // back.
        const SendFilesPage waits(kPixel, files, false, true);
        QVERIFY(waits.waiting);
        QCOMPARE(waits.heroTitle(), u"Waiting for Pixel 8"_s);
        QCOMPARE(waits.waitingText(), u"Waiting for Pixel 8 — sending resumes when it is back"_s);
        QCOMPARE(waits.primaryLabel(), u"Send Files"_s);
        QVERIFY(waits.canSend());
        // Both flags are set here: sending wins, the waiting flag is dropped and the banner text
        // is empty.
        const SendFilesPage sends(kPixel, files, true, true);
        QVERIFY(!sends.waiting);
        QCOMPARE(sends.heroTitle(), u"Sending to Pixel 8"_s);
        QCOMPARE(sends.waitingText(), QString());
        // When the fourth argument is left out the page does not wait, even with a failed file in
        // the queue.
        QCOMPARE(SendFilesPage(kPixel, files, false).waitingText(), QString());
    }

    void ringBytes()
    {
        // The complete file has no recorded bytes but counts its full 1000, so 2000 of 4000 bytes
        // are sent, which is 50%. A KB is 1000 bytes here: with 1024 the total would read 3.9 KB
        // instead of 4.0 KB.
        const SendFilesPage page(kPixel,
                                 {entry(u"a.pdf"_s, 1000, PhoneOutgoingPhase::complete),
                                  entry(u"b.pdf"_s, 3000, PhoneOutgoingPhase::sending, 1000)},
                                 true);
        QCOMPARE(page.stats.percent(), 50);
        QCOMPARE(page.bytesLine(), u"2.0 KB of 4.0 KB"_s);
    }

    void rows_data()
    {
        QTest::addColumn<PhoneOutgoingFile>("file");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QString>("detail");
        QTest::newRow("ready") << entry(u"scan.pdf"_s, 2000, PhoneOutgoingPhase::ready) << false
                               << u"2.0 KB · PDF Document"_s;
        QTest::newRow("sending") << entry(u"scan.pdf"_s, 2000, PhoneOutgoingPhase::sending, 1000) << true
                                 << u"1.0 KB of 2.0 KB · PDF Document"_s;
        QTest::newRow("paused") << entry(u"scan.pdf"_s, 2000, PhoneOutgoingPhase::paused, 1000) << true
                                << u"1.0 KB of 2.0 KB · PDF Document"_s;
        // Two failed rows differ only in counted bytes. With 1000 of 2000 the row keeps its bar
        // and shows both figures; with none it looks like a ready row.
        QTest::newRow("failed with bytes") << entry(u"scan.pdf"_s, 2000, PhoneOutgoingPhase::failed, 1000)
                                           << true << u"1.0 KB of 2.0 KB · PDF Document"_s;
        QTest::newRow("failed without")
            << entry(u"scan.pdf"_s, 2000, PhoneOutgoingPhase::failed) << false << u"2.0 KB · PDF Document"_s;
        // A finished file drops its bar and shows just its size, with no "of" pair.
        QTest::newRow("complete") << entry(u"scan.pdf"_s, 2000, PhoneOutgoingPhase::complete) << false
                                  << u"2.0 KB · PDF Document"_s;
    }
    void rows()
    {
        QFETCH(PhoneOutgoingFile, file);
        // Both helpers are static and judge one file alone, so no page, phone or batch has to be
        // built.
        QTEST(SendFilesPage::rowShowsProgress(file), "progress");
        QTEST(SendFilesPage::rowDetail(file), "detail");
    }
};

QTEST_GUILESS_MAIN(TestSendFilesPage)
#include "tst_send_files_page.moc"
