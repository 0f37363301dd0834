// The update feed's records: the JSON type rules of the feed and its asset entries, the placeholder
// tests of an asset, and the name an installer is saved under.
#include "features/updates/models/update_manifest.h"
#include "features/updates/services/update_download_folder.h"

#include <QTest>

using namespace kestrelink;
using namespace Qt::StringLiterals;

namespace {

// JSON written with single quotes, for readable tables.
QByteArray jsonText(const char *text)
{
    // Every apostrophe becomes a quote, so no text in the tables can contain an apostrophe of its
    // own.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

// Qt Test runs each private slot once per row of the `_data` slot that shares its name. QFETCH and
// QTEST find columns by the text given to addColumn, so a renamed column must change in both
// slots.
class TestUpdateManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsFeed_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("versionCode");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("linuxSha");

        // 64 digits in mixed case. The row below pads them with spaces and expects the bare
        // lower-case form, so the reader has to trim and fold the digest.
        const QByteArray digest = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";
        QTest::newRow("whole") << jsonText("{'version':' 2.0 ','versionCode':20,'notes':'n','mandatory':true,"
                                           "'linux':{'url':'https://h/a.deb','sha256':' ") +
                                      digest + jsonText(" ','sizeBytes':5.7}}")
                               << true << true << qint64(20) << true << QString::fromLatin1(digest.toLower());
        // The fraction is cut off, not rounded: 12.9 gives 12.
        QTest::newRow("fractional build number") << jsonText("{'version':'2','versionCode':12.9}") << true
                                                 << true << qint64(12) << false << QString();
        // Text in place of the flag counts as false and leaves the feed readable, unlike the wrong
        // types further down, which reject the whole feed.
        QTest::newRow("mandatory as text") << jsonText("{'version':'2','versionCode':3,'mandatory':'true'}")
                                           << true << true << qint64(3) << false << QString();
        QTest::newRow("nulls are absent")
            << jsonText("{'version':'2','versionCode':3,'notes':null,'linux':null,'windows':null}") << true
            << true << qint64(3) << false << QString();
        // A list where an asset object belongs is treated as no asset, so the digest stays empty.
        // A wrong type inside an asset object does make the feed unreadable.
        QTest::newRow("asset that is a list") << jsonText("{'version':'2','versionCode':3,'linux':[1]}")
                                              << true << true << qint64(3) << false << QString();
        // Readable and valid are separate results: the record is still produced, with its build
        // number, but isValid() refuses it.
        QTest::newRow("no version") << jsonText("{'versionCode':3}") << true << false << qint64(3) << false
                                    << QString();
        // 0.5 is cut to 0, and a build number of 0 is not valid even though the version is
        // present.
        QTest::newRow("build number 0") << jsonText("{'version':'2','versionCode':0.5}") << true << false
                                        << qint64(0) << false << QString();
        // Each entry has a single fault: one field of the wrong type, or, in the last, a list
        // around an otherwise good feed.
        const QList<QByteArray> wrongTypes{
            jsonText("{'version':2,'versionCode':3}"),
            jsonText("{'version':'2','versionCode':'3'}"),
            jsonText("{'version':'2','versionCode':3,'notes':['x']}"),
            jsonText("{'version':'2','versionCode':3,'windows':{'url':7}}"),
            jsonText("{'version':'2','versionCode':3,'macos':{'sha256':false}}"),
            jsonText("{'version':'2','versionCode':3,'linux':{'sizeBytes':'10'}}"),
            jsonText("{'version':'2','versionCode':3,'linux':{'fileName':{}}}"),
            jsonText("[{'version':'2','versionCode':3}]"),
        };
        for (const QByteArray &json : wrongTypes) {
            // The JSON is part of the row name so that a failure shows which entry caused it. The
            // values after the two false flags are fillers that readsFeed() never compares.
            QTest::newRow(("wrong type: " + json).constData())
                << json << false << false << qint64(0) << false << QString();
        }
    }
    void readsFeed()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const auto manifest = UpdateManifest::fromJson(Json::parse(json.constData()));
        QCOMPARE(manifest.has_value(), readable);
        // Rows that expect no record end here, since there is nothing to read the other columns
        // against.
        if (!manifest) {
            return;
        }
        QTEST(manifest->isValid(), "valid");
        QTEST(manifest->versionCode(), "versionCode");
        QTEST(manifest->mandatory(), "mandatory");
        QTEST(manifest->linux().sha256(), "linuxSha");
        // Addresses are compared because two empty assets could look equal by value. The expected
        // side is the Linux asset in every row, which ties this check to a Linux build.
        QCOMPARE(&manifest->assetForThisComputer(), &manifest->linux());
    }

    void assetTests_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("checksum");
        const QString good = QString(64, u'a');
        QTest::newRow("https") << u"https://cdn.example/k.deb"_s << good << true << true;
        QTest::newRow("http, any case") << u"HTTP://cdn.example/k.deb"_s << good << true << true;
        QTest::newRow("placeholder host") << u"https://your-cdn.example/k.deb"_s << good << false << true;
        // The placeholder is found whatever its case and also behind a subdomain; the next row
        // shows that it counts in the path too.
        QTest::newRow("placeholder host, upper case")
            << u"https://DL.YoUr-CdN.example/k.deb"_s << good << false << true;
        QTest::newRow("placeholder in the path")
            << u"https://cdn.example/YOUR-CDN/k.deb"_s << good << false << true;
        QTest::newRow("ftp") << u"ftp://cdn.example/k.deb"_s << good << false << true;
        QTest::newRow("no host") << u"https:///k.deb"_s << good << false << true;
        // Without a scheme the whole text parses as a relative path, so it has no host either.
        QTest::newRow("no scheme") << u"cdn.example/k.deb"_s << good << false << true;
        QTest::newRow("empty") << QString() << QString() << false << false;
        // 63 and 65 digits enclose the one accepted length, 64. The URL stays published, as the
        // two tests of an asset do not depend on each other.
        QTest::newRow("63 digits") << u"https://cdn.example/k.deb"_s << QString(63, u'a') << true << false;
        QTest::newRow("65 digits") << u"https://cdn.example/k.deb"_s << QString(65, u'a') << true << false;
        // 7 letters and 57 zeros make 64 characters, so the length alone cannot be what rejects
        // this digest.
        QTest::newRow("placeholder digest")
            << u"https://cdn.example/k.deb"_s << u"replace"_s + QString(57, u'0') << true << false;
        // The length is right again, 63 + 1, and only the last character falls outside the
        // hexadecimal digits.
        QTest::newRow("not hexadecimal")
            << u"https://cdn.example/k.deb"_s << QString(63, u'a') + u'g' << true << false;
    }
    void assetTests()
    {
        QFETCH(QString, url);
        QFETCH(QString, sha256);
        const UpdateAsset asset(url, {}, 0, sha256);
        QTEST(asset.hasPublishedUrl(), "published");
        QTEST(asset.hasChecksum(), "checksum");
    }

    void localFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("given") << u"Kestrelink-1.5.deb"_s << u"Kestrelink-1.5.deb"_s;
        // An empty name falls back to the last path segment of the URL set in localFileName(),
        // without its query `?x=1`.
        QTest::newRow("from the URL") << QString() << u"k.deb"_s;
        QTest::newRow("a path") << u"../../bin/evil.deb"_s << u"evil.deb"_s;
        // Backslashes have to count as separators on Linux too, where they are ordinary file name
        // characters.
        QTest::newRow("a Windows path") << u"..\\..\\evil.exe"_s << u"evil.exe"_s;
        // The last segment is `..`, which names a folder and not a file, so the URL's name is used
        // instead.
        QTest::newRow("parent folder only") << u"sub/.."_s << u"k.deb"_s;
    }
    void localFileName()
    {
        QFETCH(QString, fileName);
        const UpdateAsset asset(u"https://cdn.example/dl/k.deb?x=1"_s, fileName, 0, {});
        QTEST(asset.localFileName(), "expected");
    }

    // The installer lands in the download folder under its own name, whatever that name looks like
    // to Qt (a name starting with ':' is a resource path to QDir).
    void installerIsSavedInTheFolder_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"https://cdn.example/k.deb"_s << QString() << u"k.deb"_s;
        QTest::newRow("a colon first") << u"https://cdn.example/k.deb"_s << u":k.deb"_s << u":k.deb"_s;
        // This relative URL has `:mandatory` as its last path segment; `#deb` is the fragment and
        // is dropped.
        QTest::newRow("a colon first, from the URL")
            << u"huk/:mandatory#deb"_s << QString() << u":mandatory"_s;
        // The tilde stays an ordinary character and is not expanded to a home folder.
        QTest::newRow("a tilde first") << u"https://cdn.example/k.deb"_s << u"~k.deb"_s << u"~k.deb"_s;
    }
    void installerIsSavedInTheFolder()
    {
        QFETCH(QString, url);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        const QString folder = u"/tmp/kestrelink-updates"_s;
        // The expected path is joined as plain text. QDir::filePath() would take `:k.deb` for an
        // absolute path and return it without the folder.
        QCOMPARE(UpdateDownloadFolder(folder).filePathFor(UpdateAsset(url, fileName, 0, {})),
                 folder + u'/' + expected);
    }
};

QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "tst_update_manifest.moc"
