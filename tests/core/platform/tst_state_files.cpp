// The three state files of the pairing side: what each read rule makes of odd and damaged files, and
// the exact bytes each store writes.
#include "core/platform/device_identity_store.h"
#include "core/security/secret_store.h"
#include "features/connection/services/connection_settings_store.h"
#include "features/phone/services/connected_device_store.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

// Works on real files in a temporary folder. Most tests write bytes, let a store read or save,
// then compare both the value and the bytes left on disk.
class TestStateFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Valid once `init` has run. `_data` functions run earlier, so their rows hold contents and
    // not paths.
    QString dir() const { return _dir->path(); }
    // Captures the path by value, so a store can keep the provider without depending on this
    // object.
    SupportDirectoryProvider provider() const
    {
        const QString path = dir();
        return [path] {
            return path;
        };
    }
    QString file(const QString &name) const { return QDir(dir()).filePath(name); }
    // Gives a new store at each call, so a second `loadOrCreate` in a test has to find its answer
    // on disk and not in an earlier store's memory. The host name is injected to keep the
    // machine's own name out of the results.
    FileDeviceIdentityStore identityStore(const QString &host = QStringLiteral("desk")) const
    {
        return FileDeviceIdentityStore(provider(), [host] { return host; });
    }

private Q_SLOTS:
    // Each data row gets an empty folder; the assignment deletes the previous one along with its
    // files.
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    // --- device_identity.json -------------------------------------------------------------------

    void identityReadRules_data()
    {
        QTest::addColumn<QByteArray>("contents"); // null: no file
        QTest::addColumn<bool>("keepsId");
        QTest::addColumn<QString>("name");

        QTest::newRow("no file") << QByteArray() << false << u"desk"_s;
        QTest::newRow("valid") << QByteArray(
                                      R"({"deviceId":"id-1","deviceName":"Mine","platform":"windows"})")
                               << true << u"Mine"_s;
        // A foreign platform is no reason to drop the identity: id and name stay, and the platform
        // alone is corrected in the file.
        QTest::newRow("other platform is rewritten")
            << QByteArray(R"({"deviceId":"id-1","deviceName":"Mine","platform":"macos"})") << true
            << u"Mine"_s;
        // Differs from the next row: an empty name is a value and is kept, while a missing one
        // makes the whole record invalid, so the id is replaced too.
        QTest::newRow("empty name stays empty")
            << QByteArray(R"({"deviceId":"id-1","deviceName":"","platform":"windows"})") << true << QString();
        QTest::newRow("missing name makes a new identity")
            << QByteArray(R"({"deviceId":"id-1","platform":"windows"})") << false << u"desk"_s;
        QTest::newRow("empty id") << QByteArray(R"({"deviceId":"","deviceName":"x","platform":"windows"})")
                                  << false << u"desk"_s;
        QTest::newRow("id not a text")
            << QByteArray(R"({"deviceId":7,"deviceName":"x","platform":"windows"})") << false << u"desk"_s;
        QTest::newRow("not JSON") << QByteArray("{\"deviceId\":") << false << u"desk"_s;
        QTest::newRow("array") << QByteArray(R"(["id-1"])") << false << u"desk"_s;
        // An empty array is not a null one, so a file of zero bytes is written here, unlike in the
        // "no file" row.
        QTest::newRow("empty file") << QByteArray("") << false << u"desk"_s;
    }
    void identityReadRules()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, keepsId);
        QFETCH(QString, name);
        const QString path = file(FileDeviceIdentityStore::kFileName);
        if (!contents.isNull()) {
            writeAll(path, contents);
        }
        const DesktopIdentity identity = identityStore().loadOrCreate();
        QCOMPARE(identity.deviceName(), name);
        QCOMPARE(identity.platform(), u"windows"_s);
        if (keepsId) {
            QCOMPARE(identity.deviceId(), u"id-1"_s);
        } else {
            // A new id is a random (version 4) UUID in lower case without braces: the third group
            // starts with 4 and the fourth with 8, 9, a or b.
            QVERIFY(
                QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s)
                    .match(identity.deviceId())
                    .hasMatch());
        }
        // A valid "windows" file is left as it is; in every other case the file now holds exactly the
        // identity answered.
        const bool untouched = keepsId && contents.contains("\"windows\"");
        // The valid row keeps its compact one-line form, so a good file is not even reformatted.
        // "Missing name" also contains "windows" but loses its id, so it counts as rewritten; the
        // "macos" row keeps its id and is rewritten for the platform.
        QCOMPARE(readAll(path), untouched ? contents : jsonfile::encode(identity.toJson()));
        // And reading again answers the same identity.
        QCOMPARE(identityStore().loadOrCreate(), identity);
    }

    void identityBytes()
    {
        const QString path = file(FileDeviceIdentityStore::kFileName);
        // The foreign platform forces a rewrite, and the keys come in another order than the store
        // writes them. The literal is split after `\xaf` because the "c" of "code" is a hex digit
        // and would be taken into the escape.
        writeAll(path, "{\"platform\":\"macos\",\"deviceName\":\"\xc3\x9cn\xc3\xaf"
                       "code \\\"desk\\\"\",\"deviceId\":\"abc\"}");
        identityStore().loadOrCreate();
        QCOMPARE(readAll(path),
                 QByteArray("{\n  \"deviceId\": \"abc\",\n  \"deviceName\": \"\xc3\x9cn\xc3\xaf"
                            "code \\\"desk\\\"\",\n  \"platform\": \"windows\"\n}"));
    }

    void defaultDisplayName_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"studio"_s << u"studio"_s;
        QTest::newRow(".local ending") << u"studio.local"_s << u"studio"_s;
        // Each ".local" is removed, not just the last: "a.local.b.local" loses two and leaves
        // "a.b".
        QTest::newRow(".local anywhere") << u"a.local.b.local"_s << u"a.b"_s;
        // The match is case-sensitive.
        QTest::newRow(".LOCAL is kept") << u"studio.LOCAL"_s << u"studio.LOCAL"_s;
        QTest::newRow("blanks trimmed") << u"  studio  "_s << u"studio"_s;
        // Nothing is left after trimming, so a fixed name takes over and the default is not blank.
        QTest::newRow("empty") << u"   "_s << u"Kestrelink Desktop"_s;
    }
    void defaultDisplayName()
    {
        QFETCH(QString, host);
        QFETCH(QString, name);
        QCOMPARE(identityStore(host).defaultDisplayName(), name);
    }

    void updateDeviceName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trimmed") << u"  Office PC "_s << u"Office PC"_s;
        // The default is the injected host name, so a user clears a custom name by entering
        // blanks.
        QTest::newRow("blank gives the default") << u"   "_s << u"desk"_s;
    }
    void updateDeviceName()
    {
        QFETCH(QString, input);
        QFETCH(QString, stored);
        // Creates the file, and with it the id that renaming has to keep. Three separate stores
        // take part, so the last comparison shows that the new name reached the disk.
        const DesktopIdentity before = identityStore().loadOrCreate();
        const DesktopIdentity after = identityStore().updateDeviceName(input);
        QCOMPARE(after.deviceId(), before.deviceId());
        QCOMPARE(after.deviceName(), stored);
        QCOMPARE(identityStore().loadOrCreate(), after);
    }

    // --- connected_phone.json -------------------------------------------------------------------

    void connectedDeviceReadRules_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("ipAddress");
        QTest::addColumn<int>("port");
        QTest::addColumn<qint64>("connectedAtMs");

        QTest::newRow("full") << QByteArray(R"({"deviceId":" p1 ","name":" Pixel ","platform":"ios",)"
                                            R"("ipAddress":" [::ffff:192.168.1.9] ","port":5660,)"
                                            R"("connectedAt":"2024-03-09T14:05:00.123Z"})")
                              << true << u"ios"_s << u"192.168.1.9"_s << 5660 << qint64(1709993100123);
        // Id and name are enough for a device; a missing platform, address, port or time takes a
        // default.
        QTest::newRow("defaults") << QByteArray(R"({"deviceId":"p1","name":"Pixel"})") << true << u"android"_s
                                  << QString() << 5656 << qint64(0);
        QTest::newRow("fraction dropped") << QByteArray(R"({"deviceId":"p1","name":"Pixel","port":5660.7})")
                                          << true << u"android"_s << QString() << 5660 << qint64(0);
        // Digits beyond the milliseconds are cut: .123456 gives the same 123 ms as the full row.
        QTest::newRow("microseconds") << QByteArray(R"({"deviceId":"p1","name":"Pixel",)"
                                                    R"("connectedAt":"2024-03-09T14:05:00.123456Z"})")
                                      << true << u"android"_s << QString() << 5656 << qint64(1709993100123);
        // A text that is no date costs the time alone, while a port of the wrong type further down
        // costs the whole device.
        QTest::newRow("unparsable time is the epoch")
            << QByteArray(R"({"deviceId":"p1","name":"Pixel","connectedAt":"yesterday"})") << true
            << u"android"_s << QString() << 5656 << qint64(0);
        // In the rows with `present` false the remaining columns are fillers; the test returns
        // before it fetches them.
        QTest::newRow("empty name") << QByteArray(R"({"deviceId":"p1","name":"  "})") << false << QString()
                                    << QString() << 0 << qint64(0);
        QTest::newRow("missing id") << QByteArray(R"({"name":"Pixel"})") << false << QString() << QString()
                                    << 0 << qint64(0);
        QTest::newRow("port as text") << QByteArray(R"({"deviceId":"p1","name":"Pixel","port":"5656"})")
                                      << false << QString() << QString() << 0 << qint64(0);
        QTest::newRow("name as number") << QByteArray(R"({"deviceId":"p1","name":5})") << false << QString()
                                        << QString() << 0 << qint64(0);
        QTest::newRow("damaged") << QByteArray("{\"deviceId\"") << false << QString() << QString() << 0
                                 << qint64(0);
    }
    void connectedDeviceReadRules()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, present);
        const QString path = file(FileConnectedDeviceStore::kFileName);
        writeAll(path, contents);
        const FileConnectedDeviceStore store(provider());
        const auto device = store.load();
        QCOMPARE(device.has_value(), present);
        QCOMPARE(readAll(path), contents); // reading never rewrites
        // The bytes are compared before this return, so damaged files are also shown to be left as
        // they were.
        if (!present) {
            return;
        }
        QFETCH(QString, platform);
        QFETCH(QString, ipAddress);
        QFETCH(int, port);
        QFETCH(qint64, connectedAtMs);
        QCOMPARE(device->deviceId(), u"p1"_s);
        QCOMPARE(device->name(), u"Pixel"_s);
        QCOMPARE(device->platform(), platform);
        QCOMPARE(device->ipAddress(), ipAddress);
        QCOMPARE(device->port(), port);
        // Compared as milliseconds since the epoch, which gives the same number in any time zone;
        // the next check then asks for local time.
        QCOMPARE(device->connectedAt().toMSecsSinceEpoch(), connectedAtMs);
        QCOMPARE(device->connectedAt().timeSpec(), Qt::LocalTime);
    }

    void connectedDeviceBytesAndClear()
    {
        const FileConnectedDeviceStore store(provider());
        QVERIFY(!store.load());
        // Starts from a UTC instant and converts it, since a loaded device holds local time. The
        // saved text is UTC with a "Z", so the expected bytes do not depend on the machine's zone.
        const ConnectedDevice device(u"p1"_s, u"Pixel 8"_s, u"android"_s, u"192.168.1.9"_s, 5656,
                                     QDateTime::fromMSecsSinceEpoch(1709993100123, Qt::UTC).toLocalTime());
        store.save(device);
        const QString path = file(FileConnectedDeviceStore::kFileName);
        QCOMPARE(readAll(path),
                 QByteArray("{\n  \"deviceId\": \"p1\",\n  \"name\": \"Pixel 8\",\n  \"platform\": "
                            "\"android\",\n  \"ipAddress\": \"192.168.1.9\",\n  \"port\": 5656,\n  "
                            "\"connectedAt\": \"2024-03-09T14:05:00.123Z\"\n}"));
        // The round trip keeps the milliseconds; dropping them on either side would make the
        // devices differ.
        QCOMPARE(store.load(), std::optional(device));
        store.clear();
        QVERIFY(!QFile::exists(path));
        store.clear(); // no file: nothing to do
    }

    // --- connection_settings.json ----------------------------------------------------------------

    void connectionSettingsReadRules_data()
    {
        QTest::addColumn<QByteArray>("contents"); // null: no file
        QTest::addColumn<ConnectionSettings>("expected");
        const ConnectionSettings defaults;
        QTest::newRow("no file") << QByteArray() << defaults;
        QTest::newRow("empty object") << QByteArray("{}") << defaults;
        // The user name is trimmed. The password stays empty because the file has no key for it.
        QTest::newRow("all keys")
            << QByteArray(
                   R"({"discoveryVisible":false,"preferredPort":6000,"requireConfirmation":false,)"
                   R"("hideCompleteUnder5Mb":true,"ftpEnabled":true,"ftpUsername":" ann ","ftpPort":2200})")
            << ConnectionSettings(false, 6000, false, true, true, u"ann"_s, QString(), 2200);
        // A blank name counts as missing, so the default user name stands.
        QTest::newRow("blank user name") << QByteArray(R"({"ftpUsername":"   "})") << defaults;
        // 70000.9 loses its fraction and becomes 70000, though no port is that high, and -3 stays
        // too. Reading does not check ranges, so code that uses these ports can't assume they are
        // valid.
        QTest::newRow("fractions and range left alone")
            << QByteArray(R"({"preferredPort":70000.9,"ftpPort":-3})")
            << defaults.with({.preferredPort = 70000, .ftpPort = -3});
        // One value of the wrong type discards the whole file: the readable `discoveryVisible`
        // false is dropped as well, and the default returns.
        QTest::newRow("port as text gives all defaults")
            << QByteArray(R"({"discoveryVisible":false,"preferredPort":"5656"})") << defaults;
        QTest::newRow("boolean as text gives all defaults")
            << QByteArray(R"({"ftpEnabled":"true","ftpPort":21})") << defaults;
        // Unlike a wrong type, a null affects its own key alone.
        QTest::newRow("nulls are missing")
            << QByteArray(R"({"discoveryVisible":null,"ftpPort":null})") << defaults;
        QTest::newRow("damaged") << QByteArray("{\"discoveryVisible\": fa") << defaults;
        QTest::newRow("not an object") << QByteArray("[1,2]") << defaults;
    }
    void connectionSettingsReadRules()
    {
        QFETCH(QByteArray, contents);
        QFETCH(ConnectionSettings, expected);
        const QString path = file(FileConnectionSettingsStore::kFileName);
        if (!contents.isNull()) {
            writeAll(path, contents);
        }
        // Declared before the store that uses it, so it is destroyed after it.
        SecretStore secrets;
        const FileConnectionSettingsStore store(secrets, provider());
        QCOMPARE(await(store.load()), expected);
        // Loading leaves the file as it was, and where there was none it must not write the
        // defaults out.
        QCOMPARE(readAll(path), contents.isNull() ? QByteArray() : contents);
    }

    void connectionSettingsBytes()
    {
        SecretStore secrets;
        const FileConnectionSettingsStore store(secrets, provider());
        // The password passed here has no place in the expected bytes: the store has to keep it
        // out of the file while writing the other seven settings in this order.
        await(store.save(
            ConnectionSettings(true, 5656, false, true, true, u"kestrelink"_s, u"s3cret"_s, 2121)));
        QCOMPARE(
            readAll(file(FileConnectionSettingsStore::kFileName)),
            QByteArray(
                "{\n  \"discoveryVisible\": true,\n  \"preferredPort\": 5656,\n  \"requireConfirmation\": "
                "false,\n  \"hideCompleteUnder5Mb\": true,\n  \"ftpEnabled\": true,\n  \"ftpUsername\": "
                "\"kestrelink\",\n  \"ftpPort\": 2121\n}"));
    }

    // On this bus no keychain answers: the password lives in memory for the run and never in the file.
    void clearPasswordWithoutKeychain()
    {
        // With a keychain running, the password would outlast this `SecretStore`, and the checks
        // for an unavailable keychain and an empty next run would fail.
        if (qEnvironmentVariableIsSet("KESTRELINK_TEST_KEYRING")) {
            QSKIP("a keychain is running; covered by the keychain test");
        }
        const QString path = file(FileConnectionSettingsStore::kFileName);
        writeAll(path, R"({"ftpEnabled":true,"ftpPassword":"from an old file"})");
        SecretStore secrets;
        const FileConnectionSettingsStore store(secrets, provider());
        const ConnectionSettings loaded = await(store.load());
        // A clear password already in the file is still accepted on load, so the user does not
        // lose it; the save below takes it out.
        QCOMPARE(loaded.ftpPassword(), u"from an old file"_s);
        await(store.save(loaded));
        QVERIFY(secrets.keychainUnavailable());
        QVERIFY(!readAll(path).contains("ftpPassword"));
        QVERIFY(!readAll(path).contains("from an old file"));
        // The file no longer holds the password, so this answer has to come from `secrets`, which
        // both the save and this load share.
        QCOMPARE(await(store.load()).ftpPassword(), u"from an old file"_s);
        // A new run knows nothing of it.
        SecretStore nextRun;
        // The memory belongs to one `SecretStore` object. A new one on the same folder finds the
        // password neither there nor in the file.
        QCOMPARE(await(FileConnectionSettingsStore(nextRun, provider()).load()).ftpPassword(), QString());
    }

    void saveFailureReachesCaller()
    {
        // The support folder path is taken by a file: the folder cannot be made.
        writeAll(file(u"blocker"_s), "x");
        // A path below a regular file can't become a folder, whatever rights the user running the
        // test has.
        const QString blocked = file(u"blocker/inner"_s);
        const FileConnectedDeviceStore store([blocked] { return blocked; });
        // The save must throw instead of dropping the device silently. The field values play no
        // part, since the failure lies in the folder.
        QVERIFY_THROWS_EXCEPTION(IoError,
                                 store.save(ConnectedDevice(u"p"_s, u"n"_s, u"android"_s, {}, 1, {})));
    }
};

// The stores need an event loop for the awaited calls but no windows, so the test also runs
// without a display.
QTEST_GUILESS_MAIN(TestStateFiles)
#include "tst_state_files.moc"
