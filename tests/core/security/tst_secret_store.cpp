// The FTP password against a real Secret Service (gnome-keyring on a private bus).
#include "core/security/secret_store.h"
#include "features/connection/services/connection_settings_store.h"
#include "support/test_support.h"

#include <QTest>

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

class TestSecretStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("KESTRELINK_TEST_KEYRING")) {
            QSKIP("needs the keyring started by tests/support/with-bus keyring");
        }
    }

    void roundTripAndRemove()
    {
        const QString service = u"Kestrelink-test"_s;
        SecretStore store(service);
        QCOMPARE(await(store.read(u"ftpPassword"_s)), std::nullopt);
        await(store.write(u"ftpPassword"_s, u"p\u00e4ss \"$`w0rd"_s));
        QVERIFY(!store.keychainUnavailable());
        // A second store (as in the next run) finds it in the keychain, not in memory.
        SecretStore nextRun(service);
        QCOMPARE(await(nextRun.read(u"ftpPassword"_s)), std::optional(u"p\u00e4ss \"$`w0rd"_s));
        await(nextRun.write(u"ftpPassword"_s, QString()));
        QCOMPARE(await(SecretStore(service).read(u"ftpPassword"_s)), std::nullopt);
    }

    // The keyring on this bus is found without asking it anything, and its secrets outlive the run.
    void findsTheKeyringOnTheBus()
    {
        SecretStore store(u"Kestrelink-test"_s);
        await(store.checkKeychainService());
        QVERIFY(!store.keychainUnavailable());
        await(store.write(u"ftpPassword"_s, u"kept"_s));
        QCOMPARE(await(SecretStore(u"Kestrelink-test"_s).read(u"ftpPassword"_s)), std::optional(u"kept"_s));
        await(store.write(u"ftpPassword"_s, QString()));
    }

    void clearPasswordMovesToKeychain()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(FileConnectionSettingsStore::kFileName);
        writeAll(path, R"({"ftpEnabled":true,"ftpUsername":"ann","ftpPassword":"old clear one"})");
        const QString folder = dir.path();
        SecretStore secrets;
        const FileConnectionSettingsStore store(secrets, [folder] { return folder; });
        const ConnectionSettings loaded = await(store.load());
        QCOMPARE(loaded.ftpPassword(), u"old clear one"_s);

        await(store.save(loaded));
        QVERIFY(!readAll(path).contains("old clear one"));
        QVERIFY(!readAll(path).contains("ftpPassword"));

        SecretStore nextRun;
        QCOMPARE(
            await(FileConnectionSettingsStore(nextRun, [folder] { return folder; }).load()).ftpPassword(),
            u"old clear one"_s);
        // The keychain's copy wins over a clear one that reappears in the file.
        writeAll(path, R"({"ftpEnabled":true,"ftpPassword":"stale"})");
        QCOMPARE(await(store.load()).ftpPassword(), u"old clear one"_s);
        // Clearing the password removes the keychain entry.
        await(store.save(loaded.with({.ftpPassword = QString()})));
        QCOMPARE(await(SecretStore().read(FileConnectionSettingsStore::kFtpPasswordKey)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secret_store.moc"
