// The update dialog drawn from the updater's state: title, the lines under it, the progress bar and
// the actions for every phase, mandatory updates, and downloads with and without a known size.
#include "features/settings/ui/update_dialog_model.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

namespace {

// The baseline offer that tests adjust: every field the normal texts need is filled, and progress
// and error message keep their initial values.
UpdateDialogModel::State offered(UpdatePhase phase)
{
    UpdateDialogModel::State state;
    state.phase = phase;
    state.version = u"1.5.0"_s;
    state.installedVersion = u"1.4.2"_s;
    state.fileName = u"kestrelink-1.5.0.deb"_s;
    // Sizes are shown in decimal units: 10 * 1024 * 1024 is 10,485,760 bytes, which the hint
    // rounds to 10.5 MB.
    state.sizeBytes = 10 * 1024 * 1024;
    return state;
}

} // namespace

class TestUpdateDialogModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void describesEachPhase_data()
    {
        // The phase travels through the table as an int and is cast back to UpdatePhase in the
        // test body.
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("later");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("enabled");

        // Shared by the available, idle and installing rows, which all expect the same detail
        // line.
        const QString hint = u"Download kestrelink-1.5.0.deb (10.5 MB) then install."_s;
        QTest::newRow("available") << int(UpdatePhase::available) << u"Update available"_s << hint << false
                                   << true << u"Download"_s << true << true;
        QTest::newRow("idle") << int(UpdatePhase::idle) << u"Update available"_s << hint << false << true
                              << u"Download"_s << true << true;
        // Downloading is the one phase here whose button is not filled, as its action is Cancel;
        // Later is hidden meanwhile.
        QTest::newRow("downloading, nothing yet")
            << int(UpdatePhase::downloading) << u"Update available"_s << u"Starting download…"_s << false
            << false << u"Cancel"_s << false << true;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        // The expected wording is picked when the test is compiled: Windows and macOS share this
        // sentence, and other platforms expect the one in the other branch.
        const QString ready = u"Download complete. Click Install to run the Windows setup (or open the macOS "
                              u"disk image). Kestrelink will close on Windows so the installer can replace "
                              u"the app."_s;
#else
        // What Install does here: the package opens in the software installer, and the app ends.
        const QString ready = u"Download complete. Click Install to open the package in your software "
                              u"installer. Kestrelink then closes so that the package can replace it."_s;
#endif
        QTest::newRow("ready") << int(UpdatePhase::ready) << u"Update ready to install"_s << ready << false
                               << true << u"Install"_s << true << true;
        // While the installer opens, the button stays visible but disabled and Later is gone, so
        // neither can be pressed.
        QTest::newRow("installing") << int(UpdatePhase::installing) << u"Update available"_s << hint << false
                                    << false << u"Opening…"_s << true << false;
        QTest::newRow("error") << int(UpdatePhase::error) << u"Update available"_s
                               << u"The update download failed."_s << true << true << u"Retry"_s << true
                               << true;
    }
    void describesEachPhase()
    {
        QFETCH(int, phase);
        UpdateDialogModel::State state = offered(UpdatePhase(phase));
        // Only the error phase gets a message, as its detail line is taken from errorMessage
        // rather than from a fixed text.
        state.errorMessage = state.phase == UpdatePhase::error ? u"The update download failed."_s : QString();
        const auto texts = UpdateDialogModel::Texts::of(state);
        QTEST(texts.title, "title");
        // The summary has no column because it is the same in every phase. The new version is
        // printed bare, the installed one with a "v" in front.
        QCOMPARE(texts.summary, u"Kestrelink 1.5.0 is ready. You have v1.4.2."_s);
        QTEST(texts.detail, "detail");
        QTEST(texts.detailIsError, "error");
        QTEST(texts.showsLater, "later");
        QTEST(texts.mainAction, "action");
        QTEST(texts.mainActionFilled, "filled");
        QTEST(texts.mainActionEnabled, "enabled");
        QCOMPARE(texts.showsProgress, state.phase == UpdatePhase::downloading);
    }

    void showsDownloadProgress_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("indeterminate");
        QTest::addColumn<QString>("detail");
        // Progress of exactly 0 gives the moving bar and the starting text even when the size is
        // known.
        QTest::newRow("no bytes yet, size known")
            << 0.0 << qint64(0) << qint64(2'000'000) << true << u"Starting download…"_s;
        // A feed without a size: the updater reports no progress, so the bar moves without a value
        // until the download completes.
        QTest::newRow("size unknown")
            << 0.0 << qint64(900'000) << qint64(0) << true << u"Starting download…"_s;
        QTest::newRow("half way") << 0.5 << qint64(1'000'000) << qint64(2'000'000) << false
                                  << u"50%  ·  1.0 MB of 2.0 MB"_s;
        // 0.126 is 12.6 percent, so rounding gives 13 where cutting off would give 12. The byte
        // count stays in KB because it is below a million.
        QTest::newRow("rounds to a whole percent")
            << 0.126 << qint64(252'000) << qint64(2'000'000) << false << u"13%  ·  252.0 KB of 2.0 MB"_s;
        // With a size of 0 the "of" part is left out, but the percentage still comes from the
        // reported progress.
        QTest::newRow("progress without a size")
            << 0.25 << qint64(5000) << qint64(0) << false << u"25%  ·  5.0 KB"_s;
        // A progress of 1.7 would read 170% if it were not limited first.
        QTest::newRow("clamped above 100")
            << 1.7 << qint64(2'000'000) << qint64(2'000'000) << false << u"100%  ·  2.0 MB of 2.0 MB"_s;
    }
    void showsDownloadProgress()
    {
        QFETCH(double, progress);
        QFETCH(qint64, done);
        QFETCH(qint64, size);
        UpdateDialogModel::State state = offered(UpdatePhase::downloading);
        state.progress = progress;
        state.downloadedBytes = done;
        // Replaces the 10.5 MB set by offered(), so that the unknown-size rows really carry 0.
        state.sizeBytes = size;
        const auto texts = UpdateDialogModel::Texts::of(state);
        QVERIFY(texts.showsProgress);
        QTEST(texts.indeterminate, "indeterminate");
        QTEST(texts.detail, "detail");
        // Checks the bar's own value apart from the text: in the 1.7 row the label could be
        // limited while the bar still overflowed.
        QVERIFY(texts.progress >= 0.0 && texts.progress <= 1.0);
    }

    void hintWithoutInstallerDetails_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("detail");
        // A size of 0 removes the brackets altogether instead of showing an empty or zero size.
        QTest::newRow("name, no size")
            << u"setup.exe"_s << qint64(0) << u"Download setup.exe then install."_s;
        // Without a name the size is not used either: the 5000 bytes appear nowhere in the
        // expected text.
        QTest::newRow("no name") << QString() << qint64(5000)
                                 << u"Download the installer, then click Install."_s;
    }
    void hintWithoutInstallerDetails()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        UpdateDialogModel::State state = offered(UpdatePhase::available);
        state.fileName = fileName;
        state.sizeBytes = size;
        QTEST(UpdateDialogModel::Texts::of(state).detail, "detail");
    }

    void mandatoryUpdateNeverOffersLater()
    {
        // The phases are listed by hand, so a new one has to be added here. The check matters most
        // for idle, available, ready and error, which do show Later when the update is optional.
        for (const UpdatePhase phase :
             {UpdatePhase::idle, UpdatePhase::available, UpdatePhase::downloading, UpdatePhase::ready,
              UpdatePhase::installing, UpdatePhase::upToDate, UpdatePhase::error}) {
            UpdateDialogModel::State state = offered(phase);
            state.mandatory = true;
            // One function covers all phases without data rows, so the phase name is printed to
            // tell which one failed.
            QVERIFY2(!UpdateDialogModel::Texts::of(state).showsLater, qPrintable(updatePhaseName(phase)));
        }
    }

    void failureWithoutMessageAndFeedWithoutVersion()
    {
        // Starts from a bare State instead of offered(), leaving version, file name and error
        // message unset.
        UpdateDialogModel::State state;
        state.phase = UpdatePhase::error;
        state.installedVersion = u"1.4.2"_s;
        const auto texts = UpdateDialogModel::Texts::of(state);
        // The error phase falls back to this fixed text, so the dialog does not show an empty
        // error line.
        QCOMPARE(texts.detail, u"Update failed."_s);
        // The two spaces are where the empty version is inserted, so they belong to the expected
        // string.
        QCOMPARE(texts.summary, u"Kestrelink  is ready. You have v1.4.2."_s);
        QVERIFY(texts.notes.isEmpty());
    }
};

// The texts are computed from plain state without creating a window, so the test runs without a
// GUI application.
QTEST_GUILESS_MAIN(TestUpdateDialogModel)
#include "tst_update_dialog_model.moc"
