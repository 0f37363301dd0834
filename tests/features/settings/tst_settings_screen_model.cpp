// The Settings screen's draft over the real settings holder and pairing controller and their files:
// the keyword search, the theme that applies at once and drops unsaved edits, save (the default
// folder stored as the custom one), reset, the folder choice, the paired phone, and the update check
// against a local HTTPS feed.
#include "features/pairing/controller_fixture.h"
#include "features/settings/ui/settings_screen_model.h"
#include "support/recording_platform.h"
#include "support/update_test_host.h"

#include <QSignalSpy>

class TestSettingsScreenModel : public ControllerFixture {
    Q_OBJECT

    std::unique_ptr<ThemeController> _settings;
    // Shared by the tests of this class, so init() clears the chosen folder; until a test sets
    // one, choosing a folder counts as cancelled.
    RecordingPlatform _chooser;

    // Builds a fresh settings holder over the test's folder and loads it at once. A test that
    // needs stored values must therefore write app_settings.json before calling this. A second
    // call destroys the holder that an existing model still points to, so call it once per test.
    ThemeController &settings()
    {
        const QString folder = _dir->path();
        _settings = std::make_unique<ThemeController>(FileAppSettingsStore([folder] { return folder; }));
        _settings->load();
        return *_settings;
    }
    // Wires the model as the tests need it: chooser, loaded settings, then pairing. The model
    // refers to objects it does not own; it is a local in each test, so it is gone before
    // cleanup() drops the settings and the fixture.
    std::unique_ptr<SettingsScreenModel> screen(PairingController &pairing)
    {
        auto model = std::make_unique<SettingsScreenModel>();
        model->setPlatform(_chooser);
        model->setSettings(&settings());
        model->setPairing(&pairing);
        return model;
    }

private Q_SLOTS:
    void init()
    {
        initFixture();
        _chooser.chosen.reset();
    }
    void cleanup()
    {
        // The settings holder goes before the fixture that owns the folder it works on.
        _settings.reset();
        cleanupFixture();
    }

    void searchesSectionsByKeyword_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        // All four sections in screen order. An empty query and one of blanks both give this full
        // list.
        const QStringList all{u"appearance"_s, u"transfers"_s, u"security"_s, u"about"_s};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("blank") << u"   "_s << all;
        QTest::newRow("update") << u"update"_s << QStringList{u"about"_s};
        QTest::newRow("UpDaTe") << u"UpDaTe"_s << QStringList{u"about"_s};
        QTest::newRow("net") << u"net"_s << QStringList{u"security"_s};
        // The query is trimmed and compared without case, and it may match inside a word: " THE "
        // becomes "the" and finds "theme".
        QTest::newRow("THE through theme") << u" THE "_s << QStringList{u"appearance"_s};
        // A query can match several sections; they keep their screen order.
        QTest::newRow("notif in two") << u"notif"_s << QStringList{u"appearance"_s, u"transfers"_s};
        QTest::newRow("hyphenated keyword") << u"auto-acc"_s << QStringList{u"transfers"_s};
        QTest::newRow("x") << u"x"_s << QStringList{};
    }
    void searchesSectionsByKeyword()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        // Searching needs neither settings nor pairing, so the model is used bare.
        SettingsScreenModel model;
        model.setSearch(query);
        QCOMPARE(model.shownSections(), shown);
        // The no-match text must be empty exactly when at least one section is shown.
        QCOMPARE(model.noMatchText().isEmpty(), !shown.isEmpty());
    }
    void noMatchQuotesTheTrimmedQuery()
    {
        SettingsScreenModel model;
        // The text quotes the query without its outer blanks, in curly quotes.
        model.setSearch(u"  x "_s);
        QCOMPARE(model.noMatchText(), u"No settings match \u201Cx\u201D."_s);
    }

    void updateSubtitleByPhase_data()
    {
        // The phase travels through the table as an int and is cast back to the enum for the call.
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("idle") << int(UpdatePhase::idle) << QString()
                              << u"Checks automatically when Kestrelink starts."_s;
        QTest::newRow("checking") << int(UpdatePhase::checking) << QString()
                                  << u"Checking the CDN for a newer version…"_s;
        QTest::newRow("available") << int(UpdatePhase::available) << QString()
                                   << u"Version 1.5.0 is available."_s;
        // Downloading shows the same subtitle as available.
        QTest::newRow("downloading") << int(UpdatePhase::downloading) << QString()
                                     << u"Version 1.5.0 is available."_s;
        QTest::newRow("ready") << int(UpdatePhase::ready) << QString()
                               << u"Update downloaded. Install when you are ready."_s;
        QTest::newRow("installing") << int(UpdatePhase::installing) << QString()
                                    << u"Opening the installer…"_s;
        QTest::newRow("up to date") << int(UpdatePhase::upToDate) << QString()
                                    << u"You're running the latest version."_s;
        QTest::newRow("error with message")
            << int(UpdatePhase::error) << u"Could not reach the feed."_s << u"Could not reach the feed."_s;
        // Without a message of its own, an error falls back to a general text instead of an empty
        // subtitle.
        QTest::newRow("error without")
            << int(UpdatePhase::error) << QString() << u"Could not check for updates."_s;
    }
    void updateSubtitleByPhase()
    {
        QFETCH(int, phase);
        QFETCH(QString, error);
        // A static function, so no updater is needed to reach each phase. The version is passed in
        // every row, but it appears only in the texts for available and downloading.
        QTEST(SettingsScreenModel::updateSubtitleFor(UpdatePhase(phase), u"1.5.0"_s, error), "subtitle");
    }

    void fillsTheDraftFromStoredSettings()
    {
        // Written before screen() is called, because the settings are loaded there.
        // notifyAfterReceive is left out on purpose of this check's data and must come up as true,
        // its default.
        writeAll(file(u"app_settings.json"_s),
                 R"({"themeMode":"light","desktopNotifications":false,"customSaveFolder":"/data/in"})");
        PairingController &pairing = start();
        // Auto-accept belongs to the pairing controller and not to the JSON file, so the draft is
        // filled from two sources.
        pairing.setAutoAcceptTransfers(true);
        const auto model = screen(pairing);
        QVERIFY(model->hydrated());
        QCOMPARE(model->themeMode(), u"light"_s);
        QVERIFY(!model->desktopNotifications());
        QVERIFY(model->notifyAfterReceive());
        QVERIFY(model->autoAccept());
        QCOMPARE(model->saveFolder(), u"/data/in"_s);
        QCOMPARE(model->folderText(), u"/data/in"_s);
    }

    void themeAppliesAtOnceAndDropsUnsavedEdits()
    {
        PairingController &pairing = start();
        const auto model = screen(pairing);
        // Two unsaved edits, one for each source of the draft: notifications start as true and
        // auto-accept as false. Choosing the theme must bring both back to those values.
        model->setDesktopNotifications(false);
        model->setAutoAccept(true);
        model->chooseThemeMode(u"dark"_s);
        QCOMPARE(_settings->mode(), ThemeMode::dark);
        QCOMPARE(model->themeMode(), u"dark"_s);
        // The stored settings changed, so the draft was filled again from them.
        QVERIFY(model->desktopNotifications());
        QVERIFY(!model->autoAccept());
        // The mode is stored without "Save changes".
        QTRY_VERIFY_WITH_TIMEOUT(readAll(file(u"app_settings.json"_s)).contains("\"dark\""), 5000);
    }

    void saveStoresTheDraftAndTheShownDefaultFolder()
    {
        PairingController &pairing = start();
        const auto model = screen(pairing);
        // The draft shows the default folder while no custom one is stored. Saving turns that
        // shown path into the custom folder, even though the user never picked one.
        const QString defaultFolder = model->saveFolder();
        QVERIFY(!defaultFolder.isEmpty());
        QVERIFY(!_settings->customSaveFolder());
        model->setNotifyAfterReceive(false);
        model->setAutoAccept(true);
        QSignalSpy messages(model.get(), &SettingsScreenModel::message);
        QSignalSpy saving(model.get(), &SettingsScreenModel::savingChanged);
        await(model->saveDraft());
        // Two signals: one when saving begins and one when it ends.
        QCOMPARE(saving.count(), 2);
        QVERIFY(!model->saving());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), u"Settings saved"_s);
        QCOMPARE(_settings->customSaveFolder(), std::optional(defaultFolder));
        QVERIFY(!_settings->notifyAfterReceive());
        // Saving writes to both owners: auto-accept goes to the pairing controller, the other
        // values to the settings.
        QVERIFY(pairing.transfers().autoAccept());
        const QByteArray stored = readAll(file(u"app_settings.json"_s));
        QVERIFY2(stored.contains("\"customSaveFolder\""), stored.constData());
    }

    void resetRestoresDefaultsAndConfirmation()
    {
        // Stored values differ from the defaults in theme, notifications and folder, and
        // auto-accept is on, so each check after the reset sees a real change.
        writeAll(file(u"app_settings.json"_s),
                 R"({"themeMode":"dark","desktopNotifications":false,"customSaveFolder":"/data/in"})");
        PairingController &pairing = start();
        pairing.setAutoAcceptTransfers(true);
        const auto model = screen(pairing);
        QSignalSpy messages(model.get(), &SettingsScreenModel::message);
        // The reset takes effect by itself, with no saveDraft() after it. The checks below cover
        // the stored settings, the pairing controller and the draft.
        await(model->resetToDefaults());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), u"Settings reset to defaults"_s);
        QCOMPARE(_settings->mode(), ThemeMode::system);
        QVERIFY(_settings->desktopNotifications());
        QVERIFY(!_settings->customSaveFolder());
        QVERIFY(!pairing.transfers().autoAccept());
        QCOMPARE(model->themeMode(), u"system"_s);
        QVERIFY(model->desktopNotifications());
        QCOMPARE(model->saveFolder(), SaveFolderService::defaultDocumentsSaveFolderPath());
    }

    void folderChoiceChangesOnlyTheDraft()
    {
        PairingController &pairing = start();
        const auto model = screen(pairing);
        const QString before = model->saveFolder();
        // Cancelled: nothing changes.
        await(model->chooseFolder());
        QCOMPARE(model->saveFolder(), before);

        // A folder under the home directory: saveFolder() returns the raw path, while folderText()
        // returns its display form.
        const QString chosen = QDir::home().filePath(u"Incoming/Phone"_s);
        _chooser.chosen = chosen;
        await(model->chooseFolder());
        QCOMPARE(model->saveFolder(), chosen);
        QCOMPARE(model->folderText(), SaveFolderService::toDisplayPath(chosen));
        // The choice is held in the draft alone; the custom folder is stored by the saveDraft()
        // below.
        QVERIFY(!_settings->customSaveFolder());
        await(model->saveDraft());
        QCOMPARE(_settings->customSaveFolder(), std::optional(chosen));
    }

    void aSaveRunsOnceAtATime()
    {
        PairingController &pairing = start();
        const auto model = screen(pairing);
        QSignalSpy messages(model.get(), &SettingsScreenModel::message);
        // Pressing Save or Reset again while a save runs does nothing.
        int pressedWhileSaving = 0;
        // Presses both buttons from inside the signal, while the first save is still under way.
        // The saving() check skips the signal sent at the end, when a new save would be allowed
        // and would start another round.
        connect(model.get(), &SettingsScreenModel::savingChanged, this, [&] {
            if (model->saving()) {
                ++pressedWhileSaving;
                await(model->saveDraft());
                await(model->resetToDefaults());
            }
        });
        model->setDesktopNotifications(false);
        await(model->saveDraft());
        // Shows that the handler really ran during the save. Without this, the single message
        // below would prove nothing about the extra presses.
        QCOMPARE(pressedWhileSaving, 1);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), u"Settings saved"_s);
        QVERIFY(!_settings->desktopNotifications());
    }

    void listsThePairedPhone()
    {
        // The pairing has to be on disk before start(), so that the controller finds it when it is
        // made.
        writePairedPhone("phone-1");
        PairingController &pairing = start();
        const auto model = screen(pairing);
        QVERIFY(model->hasPairedDevice());
        QCOMPARE(model->pairedDeviceName(), u"Old Phone"_s);
        QCOMPARE(model->pairedDeviceDetail(), u"android · phone-1"_s);
        QSignalSpy changed(model.get(), &SettingsScreenModel::pairedDeviceChanged);
        // After this disconnect the phone is no longer listed. The signal may come more than once,
        // so at least one is enough.
        await(pairing.disconnect(true));
        QVERIFY(changed.count() >= 1);
        QVERIFY(!model->hasPairedDevice());
        QCOMPARE(model->pairedDeviceDetail(), QString());
    }

    void checkNowOpensTheDialogOrReports_data()
    {
        QTest::addColumn<QByteArray>("feed"); // empty: nothing published
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("message");
        // Build 13 against the installed 12 makes this an update. The download address and the
        // hash, 64 hex digits as SHA-256 has, only fill the entry, since the test asks for no
        // download.
        const Json newer{{"version", "1.5.0"},
                         {"versionCode", 13},
                         {"linux", {{"url", "https://127.0.0.1:1/k.deb"}, {"sha256", std::string(64, 'a')}}}};
        QTest::newRow("newer build") << QByteArray::fromStdString(newer.dump()) << true << QString();
        QTest::newRow("same build") << QByteArray(R"({"version":"1.4.2","versionCode":12})") << false
                                    << u"You're running the latest version."_s;
        // An empty feed means that no file is written to the host, so the request fails and the
        // general failure message is expected.
        QTest::newRow("no feed") << QByteArray() << false << DesktopUpdater::kCheckFailedMessage;
    }
    void checkNowOpensTheDialogOrReports()
    {
        QFETCH(QByteArray, feed);
        QFETCH(bool, dialog);
        QFETCH(QString, message);
        UpdateTestHost host;
        const QString error = host.start(_dir->filePath(u"host"_s));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (!feed.isEmpty()) {
            writeAll(host.www(u"kestrelink.json"_s), feed);
        }
        // Points the updater at the local host and adds that host's certificate authority, without
        // which the HTTPS connection could not be verified. The installed version is fixed at
        // 1.4.2, build 12, so the rows do not depend on the real package.
        DesktopUpdater::Environment environment;
        environment.feedUrl = QUrl(host.url(u"kestrelink.json"_s));
        environment.extraCaCertificates = host.authority();
        environment.packageInfo = [] {
            return DesktopUpdater::PackageInfo{u"1.4.2"_s, u"12"_s};
        };
        environment.downloadFolder = [this] {
            return _dir->filePath(u"updates"_s);
        };
        // Declared before the model that points to it, so it is destroyed after the model.
        DesktopUpdater updater(environment);
        SettingsScreenModel model;
        model.setUpdater(&updater);
        QCOMPARE(model.checkButtonText(), u"Check now"_s);
        QSignalSpy wanted(&model, &SettingsScreenModel::updateDialogWanted);
        QSignalSpy messages(&model, &SettingsScreenModel::message);
        // The button reads "Checking…" only while the check runs and is back to "Check now" when
        // the await returns, so the texts are collected at each state change.
        QStringList buttonTexts;
        connect(&model, &SettingsScreenModel::updaterStateChanged, this,
                [&] { buttonTexts << model.checkButtonText(); });
        await(model.checkForUpdates());
        QVERIFY(buttonTexts.contains(u"Checking…"_s));
        QCOMPARE(model.checkButtonText(), u"Check now"_s);
        // The outcome is reported exactly once: a newer build asks for the dialog and sends no
        // message, the other results send one message and open no dialog.
        QCOMPARE(wanted.count(), dialog ? 1 : 0);
        QCOMPARE(messages.count(), dialog ? 0 : 1);
        if (!dialog) {
            QCOMPARE(messages.at(0).at(0).toString(), message);
        }
        updater.dispose();
    }
};

QTEST_MAIN(TestSettingsScreenModel)
#include "tst_settings_screen_model.moc"
