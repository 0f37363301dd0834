// What the transfer window and the mini card show for each state of an incoming transfer.
#include "features/transfer/models/incoming_transfer_texts.h"
#include "support/test_support.h"

#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Lets a whole transfer be a column of a test table, where values are kept by meta type. The macro
// specialises a Qt template, so it has to stay outside any namespace.
Q_DECLARE_METATYPE(IncomingFileTransfer)

namespace {
// Base value for the tests below: an offer still waiting for an answer, with no progress or speed
// set. Its 10,000,000 bytes appear as "10.0 MB", so sizes are counted in decimal units. Being
// const, it stays the same while with() returns changed copies.
const IncomingFileTransfer kOffer(u"t-1"_s, u"Report.pdf"_s, 10'000'000, u"Pixel 8"_s, u"192.168.1.30"_s,
                                  u"p1"_s, IncomingTransferPhase::awaitingAccept, std::nullopt);
} // namespace

// Each test takes kOffer, changes a few fields with with(), builds an IncomingTransferTexts from
// the result and compares its ready-made strings and flags. No server, window or file is involved,
// so a wording change in that class shows up here as a plain string difference.
class TestIncomingTransferTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nearly all columns are strings, so QTest cannot notice two values streamed in the wrong
    // order. Keep the values of each row in the order of the addColumn calls.
    void states_data()
    {
        QTest::addColumn<IncomingFileTransfer>("transfer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("belowBarLeft");
        QTest::addColumn<QString>("belowBarRight");
        QTest::addColumn<QString>("miniStatus");
        QTest::addColumn<QString>("miniLeft");
        QTest::addColumn<QString>("miniRight");
        QTest::addColumn<QString>("miniClose");
        const auto receiving = kOffer.with(
            {.phase = IncomingTransferPhase::receiving, .progress = 0.25, .bytesPerSecond = 1'000'000});
        // Nothing has moved yet, so speed and time show zero values instead of being blank. The
        // close button reads "Decline" here and "Cancel" in the rows where the transfer is under
        // way.
        QTest::newRow("awaiting") << kOffer << u"Incoming transfer"_s << u"Waiting for you to accept…"_s
                                  << u"0%"_s << u"0 B/s"_s << u"00:00:00 remaining"_s
                                  << u"Waiting for you to accept · from Pixel 8"_s << u"Action needed"_s
                                  << u"Tap to review"_s << u"Decline"_s;
        // 7,500,000 bytes left at 1 MB/s: 7.5 s, rounded up.
        QTest::newRow("receiving") << receiving << u"Incoming transfer"_s << u"Receiving file..."_s
                                   << u"25%"_s << u"1.0 MB/s"_s << u"00:00:08 remaining"_s
                                   << u"Receiving from Pixel 8 · 10.0 MB"_s << u"1.0 MB/s"_s
                                   << u"00:00:08 left"_s << u"Cancel"_s;
        // The last speed is still set, and 5,000,000 bytes at 1 MB/s would give five seconds. A
        // paused transfer must not show that estimate, so speed and time give way to hints about
        // the phone.
        QTest::newRow("paused") << kOffer.with({.phase = IncomingTransferPhase::paused,
                                                .progress = 0.5,
                                                .bytesPerSecond = 1'000'000})
                                << u"Transfer paused"_s << u"Paused — waiting for the phone to resume"_s
                                << u"50%"_s << u"Paused"_s << u"Resume on your phone to continue"_s
                                << u"Paused · from Pixel 8"_s << u"Paused on phone"_s
                                << u"Waiting to resume"_s << u"Cancel"_s;
        // Two roundings meet: 99.95% becomes "100%", while the 5,000 bytes left take 0.005 s and
        // become 00:00:00, not a full second. The mini card then replaces the zero time with
        // words.
        QTest::newRow("almost done") << kOffer.with({.phase = IncomingTransferPhase::receiving,
                                                     .progress = 0.9995,
                                                     .bytesPerSecond = 1'000'000})
                                     << u"Incoming transfer"_s << u"Receiving file..."_s << u"100%"_s
                                     << u"1.0 MB/s"_s << u"00:00:00 remaining"_s
                                     << u"Receiving from Pixel 8 · 10.0 MB"_s << u"1.0 MB/s"_s
                                     << u"Almost done"_s << u"Cancel"_s;
        // 9,000,000 bytes are left but the speed is 0, so no time can be worked out by division.
        // The expected time is 00:00:00.
        QTest::newRow("no speed yet")
            << kOffer.with({.phase = IncomingTransferPhase::receiving, .progress = 0.1, .bytesPerSecond = 0})
            << u"Incoming transfer"_s << u"Receiving file..."_s << u"10%"_s << u"0 B/s"_s
            << u"00:00:00 remaining"_s << u"Receiving from Pixel 8 · 10.0 MB"_s << u"0 B/s"_s
            << u"Almost done"_s << u"Cancel"_s;
        // 10,000,000 bytes at 1 B/s would take more than 115 days. The estimate is capped at
        // 24:00:00, which also keeps the hours at two digits.
        QTest::newRow("a day at most")
            << kOffer.with({.phase = IncomingTransferPhase::receiving, .progress = 0.0, .bytesPerSecond = 1})
            << u"Incoming transfer"_s << u"Receiving file..."_s << u"0%"_s << u"1 B/s"_s
            << u"24:00:00 remaining"_s << u"Receiving from Pixel 8 · 10.0 MB"_s << u"1 B/s"_s
            << u"24:00:00 left"_s << u"Cancel"_s;
    }
    // Runs once per row. QTEST compares a value with the column of the given name and leaves the
    // function at the first difference, so later fields of that row go unchecked.
    void states()
    {
        QFETCH(IncomingFileTransfer, transfer);
        const IncomingTransferTexts texts(transfer);
        QTEST(texts.title, "title");
        QTEST(texts.statusLine, "statusLine");
        QTEST(texts.percentText, "percent");
        QTEST(texts.belowBarLeft, "belowBarLeft");
        QTEST(texts.belowBarRight, "belowBarRight");
        QTEST(texts.miniStatusLine, "miniStatus");
        QTEST(texts.miniBottomLeft, "miniLeft");
        QTEST(texts.miniBottomRight, "miniRight");
        QTEST(texts.miniCloseTooltip, "miniClose");
    }

    // The mini card needs both the minimized flag and a transfer that is still going. The copies
    // made from "minimized" keep the flag, so the complete and cancelled cases show that an ended
    // transfer returns to the full window.
    void whichFormShows()
    {
        const auto minimized = kOffer.with({.phase = IncomingTransferPhase::receiving,
                                            .progress = 0.3,
                                            .bytesPerSecond = 10,
                                            .minimized = true});
        QVERIFY(IncomingTransferTexts(minimized).showsMiniCard);
        QVERIFY(
            !IncomingTransferTexts(minimized.with({.phase = IncomingTransferPhase::complete})).showsMiniCard);
        QVERIFY(!IncomingTransferTexts(minimized.with({.phase = IncomingTransferPhase::cancelled}))
                     .showsMiniCard);
        QVERIFY(!IncomingTransferTexts(kOffer).showsMiniCard);
        // The progress bar of an unanswered offer stands at zero.
        QCOMPARE(IncomingTransferTexts(kOffer).barValue, 0.0);
    }

    void savedLocation_data()
    {
        QTest::addColumn<QString>("savedPath");
        QTest::addColumn<QString>("shown");
        // The offer was "Report.pdf"; the folder already held one, so it was saved under another name.
        QTest::newRow("made-unique name as saved")
            << u"/home/ann/Documents/Kestrelink/Report (1).pdf"_s << u"Documents/Kestrelink/Report (1).pdf"_s;
        QTest::newRow("Linux path keeps forward slashes")
            << u"/home/ann/Downloads/phone/Report.pdf"_s << u"Downloads/phone/Report.pdf"_s;
        // This path does not begin with the home folder, so there is nothing to cut and it is
        // shown in full.
        QTest::newRow("custom folder outside home")
            << u"/mnt/scans/Report.pdf"_s << u"/mnt/scans/Report.pdf"_s;
    }
    void savedLocation()
    {
        QFETCH(QString, savedPath);
        // Both variables are set here so that the home folder is /home/ann for whoever runs the
        // test. With another home, the first two rows would keep their full paths.
        const ScopedEnv home("HOME", "/home/ann");
        const ScopedEnv profile("USERPROFILE", QByteArray());
        const auto complete = kOffer.with({.phase = IncomingTransferPhase::complete,
                                           .progress = 1.0,
                                           .bytesPerSecond = 0,
                                           .savedPath = savedPath});
        QTEST(IncomingTransferTexts(complete).savedLocation, "shown");
    }

    void finishedPanes()
    {
        const auto complete = kOffer.with({.phase = IncomingTransferPhase::complete,
                                           .progress = 1.0,
                                           .bytesPerSecond = 0,
                                           .savedPath = u"/home/ann/Documents/Kestrelink/Report (1).pdf"_s});
        const IncomingTransferTexts done(complete);
        QCOMPARE(done.title, u"Transfer complete"_s);
        // The summary uses the name the phone offered, although the file was saved as "Report
        // (1).pdf". The saved name appears in savedLocation instead.
        QCOMPARE(done.completeSummary, u"Report.pdf (10.0 MB) from Pixel 8"_s);

        // No failure is given, so the cancelled phase reads as the phone's own decision. Progress
        // 0.374 is shown as 37%.
        const IncomingTransferTexts stopped(
            kOffer.with({.phase = IncomingTransferPhase::cancelled, .progress = 0.374}));
        QCOMPARE(stopped.title, u"Transfer cancelled"_s);
        QCOMPARE(stopped.cancelledSummary, u"Pixel 8 stopped sending this file."_s);
        QCOMPARE(stopped.cancelledSizeLine, u"10.0 MB · stopped at 37%"_s);
        // 0.4% rounds to 0%, and "stopped at 0%" would tell the user nothing, so the line holds
        // just the size.
        QCOMPARE(
            IncomingTransferTexts(kOffer.with({.phase = IncomingTransferPhase::cancelled, .progress = 0.004}))
                .cancelledSizeLine,
            u"10.0 MB"_s);
    }

    // A transfer this computer gave up is cancelled to the phone, but the window says that it failed
    // and why.
    void failedPane_data()
    {
        // The enum travels as an int, which QTest can store without a meta type declaration.
        // failedPane() casts it back.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("problem");
        // The three rows share the same phase and progress. The failure value alone decides
        // between "cancelled" and "failed" and picks the reason.
        QTest::newRow("cancelled by the phone")
            << int(IncomingTransferFailure::none) << u"Transfer cancelled"_s
            << u"Pixel 8 stopped sending this file."_s << QString();
        QTest::newRow("disk full") << int(IncomingTransferFailure::diskFull) << u"Transfer failed"_s
                                   << u"This computer could not save the file from Pixel 8."_s
                                   << u"The disk is full. Free some space, then send the file again."_s;
        QTest::newRow("write failed") << int(IncomingTransferFailure::writeFailed) << u"Transfer failed"_s
                                      << u"This computer could not save the file from Pixel 8."_s
                                      << u"The file could not be written to the save folder."_s;
    }
    void failedPane()
    {
        QFETCH(int, failure);
        // Designated initialisers must follow the order in which the members are declared, so a
        // new field has to be put in its place. The problem field is left empty on purpose: the
        // reason expected below has to come from the failure value.
        const auto ended = kOffer.with({.phase = IncomingTransferPhase::cancelled,
                                        .progress = 0.374,
                                        .bytesPerSecond = 0,
                                        .partialPath = QString(),
                                        .minimized = false,
                                        .problem = QString(),
                                        .failure = static_cast<IncomingTransferFailure>(failure)});
        const IncomingTransferTexts texts(ended);
        QCOMPARE(texts.failed, failure != int(IncomingTransferFailure::none));
        // A failure is not a phase of its own. Code that looks at the phase sees "cancelled" in
        // each row and has to read "failed" to tell them apart.
        QCOMPARE(texts.phase, u"cancelled"_s);
        QTEST(texts.title, "title");
        QTEST(texts.endedHeading, "title");
        QTEST(texts.cancelledSummary, "summary");
        QTEST(texts.problem, "problem");
        QCOMPARE(texts.cancelledSizeLine, u"10.0 MB · stopped at 37%"_s);
    }
};

// Texts need no screen, so a core application is enough. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestIncomingTransferTexts)
#include "tst_incoming_transfer_texts.moc"
