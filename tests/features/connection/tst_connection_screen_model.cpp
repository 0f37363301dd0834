// The Connection screen's draft over a real controller and its files: ports with their fallbacks,
// filling from the controller only until the user's edits count, saves refused and applied, reset,
// and the guard while a save runs.
#include "features/connection/ui/connection_screen_model.h"
#include "features/pairing/controller_fixture.h"
#include "support/recording_platform.h"

#include <QSignalSpy>

// Qt Test calls init and cleanup around each test function and each data row, so every case begins
// with the fixture set up afresh and no saved settings are meant to carry over.
class TestConnectionScreenModel : public ControllerFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    // The fallback handed to the parser is 5656, so a row expecting 5656 means the text was
    // rejected. The rows sit on both sides of each limit: 1 and 65535 are taken, 0 and 65536 are
    // not. "12a" is rejected whole and not read as 12.
    void parsesPortsWithFallback_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("a port") << u"8080"_s << 8080;
        QTest::newRow("blanks around") << u" 80 "_s << 80;
        QTest::newRow("highest") << u"65535"_s << 65535;
        QTest::newRow("lowest") << u"1"_s << 1;
        QTest::newRow("empty") << QString() << 5656;
        QTest::newRow("zero") << u"0"_s << 5656;
        QTest::newRow("above the range") << u"65536"_s << 5656;
        QTest::newRow("negative") << u"-1"_s << 5656;
        QTest::newRow("letters") << u"12a"_s << 5656;
    }
    void parsesPortsWithFallback()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(ConnectionScreenModel::parsePort(text, 5656), port);
    }

    // With a keyring on the bus nothing is said about keeping passwords, and a password that is not
    // (or not yet) in it leaves the stored switch alone.
    void aKeyringLeavesTheFtpSwitchAlone()
    {
        // Written before the controller starts, so that the switch is on in the loaded settings
        // although this test stores no password.
        writeAll(file(u"connection_settings.json"_s), R"({"preferredPort": 0, "ftpEnabled": true})");
        PairingController &controller = start();
        QVERIFY(!controller.keyringMissing());
        QCOMPARE(controller.startNotice(), QString());
        QVERIFY(controller.connectionSettings().ftpEnabled());
        ConnectionScreenModel draft;
        draft.setPairing(&controller);
        QCOMPARE(draft.keyringNote(), QString());
    }

    void fillsFromTheControllerUntilTheIdentityIsKnown()
    {
        // Each value differs from its default (visible, "kestrelink", 2121), so finding it in the
        // draft proves that it came from this file.
        writeAll(
            file(u"connection_settings.json"_s),
            R"({"preferredPort": 0, "discoveryVisible": false, "ftpUsername": "alice", "ftpPort": 2200})");
        // Only builds the controller. Its start is awaited further down, which lets the test look
        // at the draft before anything is loaded.
        PairingController &controller = make();
        ConnectionScreenModel draft;
        draft.setPairing(&controller);
        // Nothing loaded yet: the defaults, and the draft keeps following.
        QCOMPARE(draft.deviceName(), QString());
        QVERIFY(!draft.hydrated());

        // Nothing is called on the draft between here and the checks: it has to fill itself from
        // what the controller announces while starting.
        await(controller.start());
        QVERIFY(draft.hydrated());
        QCOMPARE(draft.deviceName(), u"studio"_s);
        QCOMPARE(draft.ftpUsername(), u"alice"_s);
        QCOMPARE(draft.ftpPort(), u"2200"_s);
        QVERIFY(!draft.discoveryVisible());

        // From now on the user's typing survives whatever the controller does.
        draft.setDeviceName(u"Half typed"_s);
        draft.setFtpEnabled(true);
        // Three kinds of controller activity after the edits: a session refresh, the identity set
        // again to its own value, and a bare change signal. None may overwrite the typed name or
        // the switch.
        controller.refreshSession();
        controller.phone().setIdentity(*controller.phone().identity());
        Q_EMIT controller.errorMessageChanged();
        QCOMPARE(draft.deviceName(), u"Half typed"_s);
        QVERIFY(draft.ftpEnabled());
    }

    // An empty `refusal` marks a row whose save must succeed. The two `shown` columns hold what
    // the port fields read afterwards, which differs from the typed text when a default was put in
    // its place.
    void savesOrShowsWhyNot_data()
    {
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QString>("preferredPort");
        QTest::addColumn<bool>("ftpEnabled");
        QTest::addColumn<QString>("ftpPassword");
        QTest::addColumn<QString>("ftpPort");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("shownPreferredPort");
        QTest::addColumn<QString>("shownFtpPort");

        // Both port fields are empty and come back as their own defaults, 5656 and 2121.
        QTest::newRow("an empty port field stores the default")
            << u"Studio PC"_s << QString() << false << QString() << u""_s << QString() << u"5656"_s
            << u"2121"_s;
        QTest::newRow("a port out of range stores the default")
            << u"Studio PC"_s << u"0"_s << false << QString() << u"99999"_s << QString() << u"5656"_s
            << u"2121"_s;
        // The name consists of two blanks, so it has to be trimmed before the check for emptiness.
        QTest::newRow("no display name")
            << u"  "_s << u"5656"_s << false << QString() << u"2121"_s
            << u"Device display name cannot be empty."_s << u"5656"_s << u"2121"_s;
        QTest::newRow("FTP without a password")
            << u"Studio PC"_s << u"5656"_s << true << QString() << u"2121"_s
            << u"FTP password is required when FTP is enabled."_s << u"5656"_s << u"2121"_s;
        // A password is given, so that the equal ports, 5757 twice, are the only reason left to
        // refuse.
        QTest::newRow("FTP on the pairing port")
            << u"Studio PC"_s << u"5757"_s << true << u"secret"_s << u"5757"_s
            << u"FTP port must be different from the preferred pairing port."_s << u"5757"_s << u"5757"_s;
    }
    void savesOrShowsWhyNot()
    {
        QFETCH(QString, deviceName);
        QFETCH(QString, preferredPort);
        QFETCH(bool, ftpEnabled);
        QFETCH(QString, ftpPassword);
        QFETCH(QString, ftpPort);
        QFETCH(QString, refusal);
        QFETCH(QString, shownPreferredPort);
        QFETCH(QString, shownFtpPort);

        PairingController &controller = start();
        ConnectionScreenModel draft;
        draft.setPairing(&controller);
        // Connected before the save, so that a message emitted during it is counted.
        QSignalSpy messages(&draft, &ConnectionScreenModel::message);
        draft.setDeviceName(deviceName);
        draft.setPreferredPort(preferredPort);
        draft.setFtpEnabled(ftpEnabled);
        draft.setFtpPassword(ftpPassword);
        draft.setFtpPort(ftpPort);

        await(draft.saveDraft());
        // The guard has to be released after a refusal as well, or the screen would ignore every
        // later press.
        QVERIFY(!draft.saving());
        QCOMPARE(draft.saveError(), refusal);
        QCOMPARE(draft.preferredPort(), shownPreferredPort);
        QCOMPARE(draft.ftpPort(), shownFtpPort);
        if (refusal.isEmpty()) {
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.first().first().toString(), u"Connection settings saved"_s);
            // The number that was stored has to agree with the text shown, also when a default
            // replaced what was typed.
            QCOMPARE(controller.connectionSettings().preferredPort(), shownPreferredPort.toInt());
        } else {
            // A refusal keeps the draft as typed, switch included.
            QCOMPARE(messages.count(), 0);
            QCOMPARE(draft.deviceName(), deviceName);
            QCOMPARE(draft.ftpEnabled(), ftpEnabled);
        }
    }

    // Starts a save and keeps it unfinished, then presses save and reset while it runs. Both
    // presses must end without effect, and the running save must finish with the values it was
    // started with.
    void ignoresPressesWhileSaving()
    {
        PairingController &controller = start();
        ConnectionScreenModel draft;
        draft.setPairing(&controller);
        QSignalSpy messages(&draft, &ConnectionScreenModel::message);
        draft.setDeviceName(u"First"_s);
        // A new password goes to the keychain, which answers later: the save is still running.
        draft.setFtpPassword(u"first secret"_s);
        // Held and not awaited, so the test goes on while the save is pending. It is awaited at
        // the end, before the results are checked.
        auto first = draft.saveDraft();
        QVERIFY(draft.saving());
        draft.setDeviceName(u"Second"_s);
        await(draft.saveDraft());
        await(draft.resetToDefaults());
        await(std::move(first));
        // One message means that only the first save announced anything. The name tells the same:
        // a second save would have left "Second", and a reset would have brought back the default
        // name.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(controller.phone().identity()->deviceName(), u"First"_s);
    }

    // Changed values are saved first, so the reset has to replace stored settings and not merely
    // drop a draft.
    void resetsToDefaults()
    {
        PairingController &controller = start();
        ConnectionScreenModel draft;
        draft.setPairing(&controller);
        draft.setDeviceName(u"Studio PC"_s);
        draft.setDiscoveryVisible(false);
        draft.setRequireConfirmation(false);
        draft.setPreferredPort(u"6000"_s);
        await(draft.saveDraft());
        QCOMPARE(draft.saveError(), QString());

        // Created after the save, so that the save's own message is not counted with the one from
        // the reset.
        QSignalSpy messages(&draft, &ConnectionScreenModel::message);
        // An edit that was never saved has to be discarded by the reset too.
        draft.setFtpUsername(u"typed, not saved"_s);
        await(draft.resetToDefaults());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), u"Connection settings reset to defaults"_s);
        // The name the fixture's controller also loads when no other was saved.
        QCOMPARE(draft.deviceName(), u"studio"_s);
        QVERIFY(draft.discoveryVisible());
        QVERIFY(draft.requireConfirmation());
        QCOMPARE(draft.preferredPort(), u"5656"_s);
        QCOMPARE(draft.ftpUsername(), u"kestrelink"_s);
        QVERIFY(!draft.saving());
    }
};

QTEST_MAIN(TestConnectionScreenModel)
#include "tst_connection_screen_model.moc"
