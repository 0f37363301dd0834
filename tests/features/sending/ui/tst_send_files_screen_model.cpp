// The Send Files screen's model over a real controller: the chooser's answers, the actions it
// offers only when the page enables them, and the rows that follow the queue row by row.
#include "features/pairing/controller_fixture.h"
#include "features/sending/fake_phone.h"
#include "features/sending/ui/views/send_files_screen_model.h"
#include "support/recording_platform.h"

#include <QCoroFuture>
#include <QPromise>
#include <QSignalSpy>

namespace {

// A chooser that answers only when the test says so.
class LateChooser : public DesktopPlatform {
public:
    // Starts the promise before anyone takes its future, so pickFiles() has a running operation to
    // wait for.
    LateChooser() { _answer.start(); }

    // The result has to be added before finish(), since a finished promise takes no more results.
    // One chooser can therefore answer once.
    void answer(const QStringList &files)
    {
        _answer.addResult(files);
        _answer.finish();
    }

    // The test needs only the file picker; the other requests answer at once with nothing chosen
    // or not done.
    QCoro::Task<std::optional<QString>> pickDirectory(QString) override { co_return std::nullopt; }
    // Suspends the caller at the await until answer() is called, which leaves the test time to act
    // in between.
    QCoro::Task<QStringList> pickFiles(QString) override
    {
        const QStringList files = co_await _answer.future();
        co_return files;
    }
    QCoro::Task<bool> openPath(QString) override { co_return false; }
    QCoro::Task<bool> revealFile(QString) override { co_return false; }
    QCoro::Task<bool> openFirewallSettings() override { co_return false; }

private:
    QPromise<QStringList> _answer;
};

} // namespace

class TestSendFilesScreenModel : public ControllerFixture {
    Q_OBJECT

    QTemporaryDir _files;
    std::unique_ptr<ScriptedPhone> _phone;

    QString makeFile(const QString &name, qsizetype size)
    {
        const QString path = _files.filePath(name);
        writeAll(path, QByteArray(size, 'x'));
        return path;
    }

    // Reads the controller's own queue rather than the screen's rows, so a check on it does not
    // depend on the model under test.
    QStringList queuedPaths() const
    {
        QStringList paths;
        for (const PhoneOutgoingFile &file : _controller->sending().files()) {
            paths.append(file.path());
        }
        return paths;
    }

    // Looks a role up by name through the reverse of roleNames(). A name that is not there yields
    // key 0, which is Qt::DisplayRole, so a misspelled name reads another role instead of failing
    // here.
    static QVariant role(SendFileListModel &rows, int row, const char *name)
    {
        return rows.data(rows.index(row), rows.roleNames().key(name));
    }

private Q_SLOTS:
    // The scripted phone and the _adjust hook are set before a test calls start(), so that they
    // are in place when the controller is made.
    void init()
    {
        initFixture();
        _phone = std::make_unique<ScriptedPhone>();
        _adjust = sendToLoopbackPhone;
    }
    // The fixture is cleaned up first, while the scripted phone still exists; the phone goes last.
    void cleanup()
    {
        cleanupFixture();
        _phone.reset();
    }

    void choosing_data()
    {
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<QStringList>("queued");
        QTest::newRow("cancelled") << QStringList{} << QStringList{};
        // The picks b, an empty path and a leave b then a in the queue: the order is the chooser's
        // and is not sorted by name.
        QTest::newRow("in the chooser's order, empty paths left out")
            << QStringList{u"b.bin"_s, u""_s, u"a.bin"_s} << QStringList{u"b.bin"_s, u"a.bin"_s};
    }
    void choosing()
    {
        QFETCH(QStringList, picked);
        QFETCH(QStringList, queued);
        const QString b = makeFile(u"b.bin"_s, 10);
        const QString a = makeFile(u"a.bin"_s, 20);
        // An empty name must stay empty. QTemporaryDir::filePath() would turn it into the folder's
        // own path, and the empty-path case would no longer be tested.
        const auto local = [&](const QStringList &names) {
            QStringList paths;
            for (const QString &name : names) {
                paths.append(name.isEmpty() ? name : _files.filePath(name));
            }
            return paths;
        };
        PairingController &controller = start();
        SendFilesScreenModel model;
        model.setPairing(&controller);
        RecordingPlatform chooser;
        chooser.chosenFiles = local(picked);
        model.setPlatform(chooser);
        await(model.chooseFiles());
        // The picker is opened exactly once, also in the row where the user cancels.
        QCOMPARE(chooser.pickerTitles, QStringList{u"Choose files to send"_s});
        QCOMPARE(queuedPaths(), local(queued));
        QCOMPARE(model.files()->rowCount(), queued.size());
    }

    // The user picks files after the screen has gone: nothing happens.
    void choiceAfterTheScreenIsGone()
    {
        PairingController &controller = start();
        LateChooser chooser;
        // Held by pointer so that the test can destroy the model while its coroutine is still
        // suspended.
        auto model = std::make_unique<SendFilesScreenModel>();
        model->setPairing(&controller);
        model->setPlatform(chooser);
        // Runs up to the chooser's pending answer and stays there. The task is kept, because it
        // has to outlive the model.
        QCoro::Task<> choosing = model->chooseFiles();
        model.reset();
        // The picked file really exists, so a missing file cannot be the reason why the queue
        // stays empty. Awaiting the task afterwards makes sure the coroutine has run to its end
        // before the queue is checked.
        chooser.answer({makeFile(u"a.bin"_s, 5)});
        await(std::move(choosing));
        QVERIFY(controller.sending().files().isEmpty());
    }

    // Without a phone nothing is sent; during a run, rows cannot be removed, Pause and Reset list
    // act, and the primary button does nothing.
    void actionsFollowThePage()
    {
        PairingController &controller = start();
        SendFilesScreenModel model;
        model.setPairing(&controller);
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, 5), makeFile(u"b.bin"_s, 6)});
        QVERIFY(!model.page().canSend());
        await(model.activatePrimary());
        QVERIFY(_phone->fake.requests.isEmpty());
        // Outside a run a row can be removed. The file is then queued again, because the run below
        // needs both entries.
        model.remove(_files.filePath(u"b.bin"_s));
        QCOMPARE(queuedPaths(), QStringList{_files.filePath(u"a.bin"_s)});
        controller.addPhoneSendFiles({_files.filePath(u"b.bin"_s)});

        // Paired, with a phone whose user has not answered yet.
        await(controller.phone().rememberEndpoint(u"127.0.0.1"_s, _phone->fake.port(), u"fake-phone"_s,
                                                  u"Fake"_s, u"android"_s));
        // The offer is not accepted and the phone's status stays "pending", which holds the run
        // open while the next steps act on it.
        _phone->offer = [](const Json &, const QString &id) {
            return offerAnswer(id, false);
        };
        _phone->statusWords = {u"pending"_s};
        QCOMPARE(model.page().pillText(), u"Connected · Fake"_s);
        QVERIFY(model.page().canSend());
        // Kept and not awaited: the run cannot finish yet, and awaiting it here would block the
        // test.
        QCoro::Task<> run = model.activatePrimary();
        QTRY_VERIFY(model.page().sending);
        QCOMPARE(model.page().primaryLabel(), u"Sending…"_s);
        // Ignored during the run, so both files remain queued.
        model.remove(_files.filePath(u"a.bin"_s));
        QCOMPARE(controller.sending().files().size(), 2);
        // The second press returns a task that is already finished. The offer count stays at 1,
        // here and after the run has ended.
        QCoro::Task<> second = model.activatePrimary();
        QVERIFY(second.isReady());
        QTRY_COMPARE(_phone->offers().size(), 1);

        // The reset empties the queue at once, but the run itself is still open. It is then driven
        // to its end in steps of the accept poll before the sending flag is checked.
        model.resetList();
        QVERIFY(controller.sending().files().isEmpty());
        awaitAdvancing(std::move(run), PhoneSendQueue::kAcceptPoll);
        QVERIFY(!model.page().sending);
        QCOMPARE(model.files()->rowCount(), 0);
        QCOMPARE(_phone->offers().size(), 1);
    }

    // A batch that lost the phone shows that it waits, until Stop waiting.
    void waitingAndStopWaiting()
    {
        PairingController &controller = start();
        await(controller.phone().rememberEndpoint(u"127.0.0.1"_s, _phone->fake.port(), u"fake-phone"_s,
                                                  u"Fake"_s, u"android"_s));
        SendFilesScreenModel model;
        model.setPairing(&controller);
        controller.addPhoneSendFiles({makeFile(u"a.bin"_s, 5)});
        // Set before the button is pressed, so the run meets a phone that is away. The task still
        // finishes: waiting is a state kept by the queue, not a suspended call.
        _phone->away = true;
        await(model.activatePrimary());
        QVERIFY(model.page().waiting);
        QCOMPARE(model.page().waitingText(), u"Waiting for Fake — sending resumes when it is back"_s);
        // Ends the waiting on the page and in the queue alike, but leaves the file queued so that
        // it can be sent later.
        model.stopWaiting();
        QVERIFY(!model.page().waiting);
        QVERIFY(!controller.sending().isWaitingForPhone());
        QCOMPARE(queuedPaths(), QStringList{_files.filePath(u"a.bin"_s)});
    }

    // Progress redraws only its own row; each phase shows its label, bar and detail.
    void rows()
    {
        PairingController &controller = start();
        SendFilesScreenModel model;
        model.setPairing(&controller);
        controller.addPhoneSendFiles(
            {makeFile(u"a.pdf"_s, 1000), makeFile(u"b.jpg"_s, 2000), makeFile(u"c.txt"_s, 10)});
        SendFileListModel &rows = *model.files();
        // The spies are attached after the files were added, so they count just the changes made
        // below.
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        const PhoneOutgoingFile b = controller.sending().files()[1];
        // Writes the entry straight into the queue without a transfer. 840 of 2000 bytes is 0.42,
        // which gives both the "Sending 42%" label and the bar's fraction.
        controller.sending()._setPhoneFile(
            1, b.with({.phase = PhoneOutgoingPhase::sending, .progress = 0.42, .sentBytes = 840}));
        // One change signal, whose first argument is the top-left index at row 1, and no reset:
        // the other rows are not redrawn.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(role(rows, 1, "statusLabel").toString(), u"Sending 42%"_s);
        QCOMPARE(role(rows, 1, "fraction").toDouble(), 0.42);
        QVERIFY(role(rows, 1, "showsProgress").toBool());
        QCOMPARE(role(rows, 0, "statusLabel").toString(), u"Ready"_s);
        QVERIFY(!role(rows, 0, "showsProgress").toBool());
        QCOMPARE(role(rows, 0, "icon").toString(), u"qrc:/Kestrelink/file_icons/pdf.png"_s);

        // Paused shows the warning bar, and more counted than the size only fills it; a failed file
        // keeps its bar only when bytes were counted.
        controller.sending()._setPhoneFile(
            1, b.with({.phase = PhoneOutgoingPhase::paused, .progress = 1.0, .sentBytes = 5000}));
        QVERIFY(role(rows, 1, "paused").toBool());
        QCOMPARE(role(rows, 1, "fraction").toDouble(), 1.0);
        const PhoneOutgoingFile c = controller.sending().files()[2];
        controller.sending()._setPhoneFile(
            2, c.with({.phase = PhoneOutgoingPhase::failed, .progress = 0.0, .sentBytes = 0}));
        QCOMPARE(role(rows, 2, "statusLabel").toString(), u"Failed"_s);
        QVERIFY(!role(rows, 2, "showsProgress").toBool());
        // 4 of 10 bytes is 0.4. The same phase with 0 bytes showed no bar just above, so the
        // counted bytes decide and not the phase.
        controller.sending()._setPhoneFile(
            2, c.with({.phase = PhoneOutgoingPhase::failed, .progress = 0.4, .sentBytes = 4}));
        QVERIFY(role(rows, 2, "showsProgress").toBool());
        QCOMPARE(role(rows, 2, "fraction").toDouble(), 0.4);
        // The entries were replaced in place, so the batch still has three files.
        QCOMPARE(model.page().stats.fileCount, 3);
    }
};

QTEST_MAIN(TestSendFilesScreenModel)
#include "tst_send_files_screen_model.moc"
