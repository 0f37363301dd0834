// The updater against a local HTTPS download host (UpdateTestHost) whose certificate the updater
// under test alone trusts: the outcomes of a check, what a feed must never pass with (an untrusted
// certificate, a redirect to plain HTTP, too long an answer, no answer), downloads with and without a
// size, cancelling, checksum failures, reuse of a verified download, starting only the file that was
// verified, and the private download folder.
#include "core/utils/detached_task.h"
#include "core/utils/logging.h"
#include "features/updates/services/desktop_updater.h"
#include "support/recording_platform.h"
#include "support/test_support.h"
#include "support/update_test_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrelink;
using namespace testsupport;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 20000; // ms, for anything that should happen promptly
// Has to agree with the build text "12" in environment(): the feed's usual versionCode of 13 is
// newer by one.
constexpr qint64 kInstalledBuild = 12;

// Gives 64 hex digits in lower case; the row for an upper-case digest converts them itself.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The same size gives the same bytes each time. Without the i / 977 term the pattern would repeat
// every 256 bytes; with it, byte 0 is 0 but byte 1024 is 1, so a chunk that is lost, doubled or
// misplaced is likely to show in a comparison.
QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    }
    return bytes;
}

} // namespace

// One host and one cache folder serve the whole class, and init() clears the downloads and the
// records between rows. That is why the tests can compare request counts, exit codes and opened
// files with absolute numbers. Published files are not cleared there, so a test publishes the feed
// it relies on.
class TestDesktopUpdater : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Created in initTestCase(), once the temporary folder is known to be valid, and kept for the
    // whole run because the cache location is looked up again on each use.
    std::unique_ptr<ScopedEnv> _cacheHome;
    UpdateTestHost _host;
    RecordingPlatform _platform;
    // Exit codes the updater asked for, recorded in place of ending the test process.
    QList<int> _exits;

    QString url(const QString &path) const { return _host.url(path); }
    // Depends on the XDG_CACHE_HOME set in initTestCase(), so it must not be called earlier. It
    // has to name the folder the updater itself chooses, since the tests change and inspect files
    // there behind its back.
    QString downloadFolder() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .filePath(u"kestrelink-updates"_s);
    }

    // Returns a fresh set of dependencies, so a test can change one field before it constructs its
    // updater. The set points into this object: platform calls land in _platform and exits in
    // _exits.
    DesktopUpdater::Environment environment(const QString &feedPath = u"kestrelink.json"_s)
    {
        DesktopUpdater::Environment environment;
        environment.feedUrl = QUrl(url(feedPath));
        environment.extraCaCertificates = _host.authority();
        environment.packageInfo = [] {
            return DesktopUpdater::PackageInfo{u"1.4.2"_s, u"12"_s};
        };
        environment.platform = &_platform;
        environment.exitApplication = [this](int code) {
            _exits << code;
        };
        return environment;
    }
    std::unique_ptr<DesktopUpdater> makeUpdater() { return std::make_unique<DesktopUpdater>(environment()); }

    // The feed offering build 13 with this installer for this computer.
    static Json feedFor(const QString &installerUrl, const QString &sha256, qint64 sizeBytes)
    {
        Json asset{{"url", toStd(installerUrl)}, {"sha256", toStd(sha256)}};
        // A size of zero leaves the field out altogether, which stands for a feed that does not
        // say how long the installer is.
        if (sizeBytes > 0) {
            asset["sizeBytes"] = sizeBytes;
        }
        return Json{
            {"version", "1.5.0"}, {"versionCode", 13}, {"notes", "Faster transfers"}, {"linux", asset}};
    }
    void publishFeed(const QByteArray &body) { writeAll(_host.www(u"kestrelink.json"_s), body); }
    void publishFeed(const Json &feed) { publishFeed(QByteArray::fromStdString(feed.dump())); }
    // Publishes an installer and a feed that lists it; answers the installer's bytes.
    QByteArray publishInstaller(const QString &name, qsizetype size, const QString &query = {},
                                bool withSize = true)
    {
        // The query goes into the feed's URL but not into the file name: "slow.deb" with "?slow"
        // is stored as slow.deb, and the query only tells the host how to send it.
        const QByteArray bytes = patternBytes(size);
        writeAll(_host.www(name), bytes);
        publishFeed(feedFor(url(name + query), sha256Of(bytes), withSize ? bytes.size() : 0));
        return bytes;
    }

    // Checks as if the user had asked, so a failure would show as the error phase instead of
    // falling back to idle.
    void checkedUpdater(DesktopUpdater &updater, UpdatePhase expected)
    {
        await(updater.check(true));
        QCOMPARE(updater.phaseName(), updatePhaseName(expected));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the cache variable must be set before any updater or downloadFolder()
        // looks up the location. The host's files lie beside the cache, so removing the downloads
        // between rows does not remove what is published.
        QVERIFY(_dir.isValid());
        _cacheHome = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", _dir.filePath(u"cache"_s).toUtf8());
        const QString error = _host.start(_dir.filePath(u"host"_s));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { _host.stop(); }

    void init()
    {
        // A verified installer left by an earlier row would make a check of the same feed end in
        // ready where available is expected.
        QDir(downloadFolder()).removeRecursively();
        _platform = RecordingPlatform();
        _exits.clear();
        _host.clearRequests();
    }

    // ---- checking --------------------------------------------------------------------------------

    void checkOutcome_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("message");

        const QString failed = DesktopUpdater::kCheckFailedMessage;
        // Has the shape of a digest but belongs to no file; it is enough here because a check does
        // not fetch the installer.
        const QString digest = QString(64, u'b');
        const auto feed = [&](const Json &json) {
            return QByteArray::fromStdString(json.dump());
        };
        const Json published = feedFor(u"https://cdn.example/k.deb"_s, digest, 10);
        // Replaces or adds top-level keys in a copy, so the rows do not affect each other. Adding
        // "macos", for instance, leaves the "linux" entry as it was.
        const auto with = [&published](const Json &changes) {
            Json changed = published;
            changed.update(changes);
            return changed;
        };
        QTest::newRow("newer build") << feed(published) << false << u"available"_s << QString();
        // The build number decides, not the version text: 12 against 12 is up to date even though
        // 99.0 looks newer than 1.4.2.
        QTest::newRow("same build, newer version text")
            << feed(with({{"versionCode", kInstalledBuild}, {"version", "99.0"}})) << true << u"upToDate"_s
            << QString();
        // The fraction is cut off, not rounded: 13 would have made this an available update.
        QTest::newRow("build 12.9 is 12")
            << feed(with({{"versionCode", 12.9}})) << true << u"upToDate"_s << QString();
        // The host is written in mixed case, so recognising it must not depend on case.
        const Json placeholder = feedFor(u"https://Downloads.YOUR-CDN.com/k.deb"_s, digest, 10);
        const QString notPublished = DesktopUpdater::notPublishedMessage(u"1.5.0"_s);
        QTest::newRow("placeholder host, asked") << feed(placeholder) << true << u"error"_s << notPublished;
        // At start the phase goes back to idle, yet the message is still kept; only the phase
        // differs from the row where the user asked.
        QTest::newRow("placeholder host, at start")
            << feed(placeholder) << false << u"idle"_s << notPublished;
        // The build is newer, but the feed has an entry for another system only. That counts as
        // not published, not as a failed check.
        QTest::newRow("no installer for this computer")
            << feed(Json{{"version", "1.5.0"}, {"versionCode", 13}, {"windows", published["linux"]}}) << true
            << u"error"_s << notPublished;
        // The "linux" entry is valid here; a wrong type anywhere in the known entries refuses the
        // whole feed.
        QTest::newRow("type error in another system's entry, asked")
            << feed(with({{"macos", {{"sizeBytes", "big"}}}})) << true << u"error"_s << failed;
        // A bad feed at start stays silent: idle and no message, unlike the placeholder host,
        // which leaves its message behind.
        QTest::newRow("type error, at start")
            << feed(Json{{"version", 15}, {"versionCode", 13}}) << false << u"idle"_s << QString();
        QTest::newRow("not an object") << QByteArray("[1,2]") << true << u"error"_s << failed;
        QTest::newRow("not JSON") << QByteArray("<html>") << true << u"error"_s << failed;
        QTest::newRow("missing version") << feed(Json{{"versionCode", 13}}) << true << u"error"_s << failed;
    }
    void checkOutcome()
    {
        QFETCH(QByteArray, feed);
        QFETCH(bool, userInitiated);
        QFETCH(QString, phase);
        QFETCH(QString, message);
        publishFeed(feed);
        auto updater = makeUpdater();
        // Attached before the check starts, or the change to checking would be missed.
        QSignalSpy changes(updater.get(), &DesktopUpdater::changed);
        await(updater->check(userInitiated));
        QCOMPARE(updater->phaseName(), phase);
        QCOMPARE(updater->errorMessageText(), message);
        QVERIFY(changes.size() >= 2); // checking, then the outcome
        QTRY_VERIFY_WITH_TIMEOUT(_host.requestsFor(u"kestrelink.json"_s) == 1, kWait);
        // The host's record of a request ends with the User-Agent, which carries the installed
        // version.
        QVERIFY2(_host.requests().constFirst().endsWith(u" Kestrelink-Desktop/1.4.2"_s),
                 qPrintable(_host.requests().first()));
    }

    void installedVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<QString>("phase");
        // The spaces around both values are trimmed: " 13 " is build 13, equal to the feed's, so
        // nothing is offered.
        QTest::newRow("from the build")
            << u" 1.4.2 "_s << u" 13 "_s << u"Kestrelink-Desktop/1.4.2"_s << u"upToDate"_s;
        // A blank version falls back to 1.0.0 in the User-Agent. "13b" must not be read as 13,
        // which would give upToDate; an unreadable build lets the feed's 13 count as newer.
        QTest::newRow("nothing readable")
            << u"  "_s << u"13b"_s << u"Kestrelink-Desktop/1.0.0"_s << u"available"_s;
    }
    void installedVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        publishFeed(feedFor(u"https://cdn.example/k.deb"_s, QString(64, u'c'), 0));
        // The local variable hides the method of the same name, hence the explicit this.
        auto environment = this->environment();
        environment.packageInfo = [version, build] {
            return DesktopUpdater::PackageInfo{version, build};
        };
        DesktopUpdater updater(environment);
        await(updater.check(true));
        QTEST(updater.phaseName(), "phase");
        QTRY_VERIFY_WITH_TIMEOUT(!_host.requests().isEmpty(), kWait);
        QFETCH(QString, userAgent);
        QVERIFY2(_host.requests().constFirst().endsWith(u' ' + userAgent),
                 qPrintable(_host.requests().first()));
    }

    // What must never pass for a feed, beside a near case that must.
    void checkRefuses_data()
    {
        QTest::addColumn<QString>("feedPath");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<qsizetype>("padding");
        QTest::addColumn<QString>("phase");
        // The host redirects to whatever address follows, so the two redirect rows differ only in
        // the scheme of the target.
        const QString redirect = u"kestrelink.json?redirect="_s;
        QTest::newRow("plain feed") << u"kestrelink.json"_s << true << qsizetype(0) << u"available"_s;
        QTest::newRow("certificate not trusted")
            << u"kestrelink.json"_s << false << qsizetype(0) << u"error"_s;
        QTest::newRow("redirect to https")
            << redirect + url(u"kestrelink.json"_s) << true << qsizetype(0) << u"available"_s;
        QTest::newRow("redirect to http")
            << redirect + _host.url(u"kestrelink.json"_s, true) << true << qsizetype(0) << u"error"_s;
        // For these rows the number is the total length of the feed, not the count of added
        // spaces. The limit itself is still accepted and one byte more is refused.
        QTest::newRow("feed at the size limit")
            << u"kestrelink.json"_s << true << qsizetype(DesktopUpdater::kMaxFeedBytes) << u"available"_s;
        QTest::newRow("feed over the size limit")
            << u"kestrelink.json"_s << true << qsizetype(DesktopUpdater::kMaxFeedBytes + 1) << u"error"_s;
        // Without an announced length the limit can only be enforced by counting the bytes as they
        // arrive.
        QTest::newRow("over the limit, sent chunked")
            << u"kestrelink.json?nolength"_s << true << qsizetype(DesktopUpdater::kMaxFeedBytes + 1)
            << u"error"_s;
    }
    void checkRefuses()
    {
        QFETCH(QString, feedPath);
        QFETCH(bool, trusted);
        QFETCH(qsizetype, padding);
        QByteArray feed = QByteArray::fromStdString(feedFor(url(u"k.deb"_s), QString(64, u'd'), 0).dump());
        if (padding > 0) {
            // Fills up to the wanted total: a feed of 200 bytes and a total of 1000 would get 800
            // spaces. Whitespace after the object is valid JSON, so only the length can be the
            // cause of a refusal.
            feed += QByteArray(padding - feed.size(), ' '); // still one JSON object, only longer
        }
        publishFeed(feed);
        auto environment = this->environment(feedPath);
        if (!trusted) {
            // Without the host's authority the certificate has no trusted root, while everything
            // else stays as in the plain row.
            environment.extraCaCertificates.clear();
        }
        DesktopUpdater updater(environment);
        await(updater.check(true));
        QTEST(updater.phaseName(), "phase");
        // The different refusals share one message, so the reason is not told apart for the user.
        if (updater.phase() == UpdatePhase::error) {
            QCOMPARE(updater.errorMessageText(), DesktopUpdater::kCheckFailedMessage);
        }
        // Leaves time for a stray request to reach the host's record before the record is
        // searched.
        QTest::qWait(100);
        for (const QString &line : std::as_const(_host.requests())) {
            QVERIFY2(line.startsWith(u"request https "_s), qPrintable(line)); // never over plain HTTP
        }
    }

    void checkGivesUpWithoutAnswer()
    {
        QTcpServer silent; // accepts, and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto environment = this->environment();
        environment.feedUrl = QUrl(u"https://127.0.0.1:%1/kestrelink.json"_s.arg(silent.serverPort()));
        // Far shorter than the upper bound below, so a pass shows that this limit ended the check
        // and not some longer network timeout.
        environment.feedHeadLimit = 300ms;
        DesktopUpdater updater(environment);
        QElapsedTimer clock;
        clock.start();
        await(updater.check(false));
        // The check was not started by the user, so giving up leaves neither an error phase nor a
        // message.
        QCOMPARE(updater.phase(), UpdatePhase::idle);
        QVERIFY(!updater.errorMessage());
        // The lower bound is a little under the 300 ms limit to allow for timer tolerance. It
        // shows that the updater really waited and did not fail at once for another reason.
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 5000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // The application disposes the updater and ends without another turn of the event loop: a
    // check that waits for the feed's answer must end right there, or its frames are left behind.
    void disposeEndsAWaitingCheckAtOnce()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto environment = this->environment();
        environment.feedUrl = QUrl(u"https://127.0.0.1:%1/kestrelink.json"_s.arg(silent.serverPort()));
        // Much longer than the test takes, so the limit cannot be what ends the check.
        environment.feedHeadLimit = 30s;
        DesktopUpdater updater(environment);
        bool ended = false;
        // The coroutine uses the lambda's captures after it is suspended, so the lambda needs a
        // name and must live until the check has ended. The flag is set only once the awaited
        // check has returned.
        auto watch = [&]() -> QCoro::Task<> {
            co_await updater.check(false);
            ended = true;
        };
        runDetached(watch(), lcUpdates(), "check");
        // A connection at the server shows that the check has got as far as the network; the short
        // wait after it lets the check settle into waiting for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kWait);
        QTest::qWait(50);
        QVERIFY(!ended);
        // Nothing between this call and the next line runs the event loop, so the waiting
        // coroutine has to be resumed from within dispose() itself.
        updater.dispose();
        QVERIFY(ended);
    }

    // ---- downloading -----------------------------------------------------------------------------

    void downloads_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("withSize");
        QTest::addColumn<bool>("progressKnown");
        QTest::addColumn<bool>("upperCaseDigest");
        // Progress needs a total, taken from the feed or else from the length in the answer. With
        // neither, the download still succeeds but its progress stays at 0 until it is ready.
        QTest::newRow("size in the feed") << QString() << true << true << false;
        QTest::newRow("size from the answer") << QString() << false << true << false;
        QTest::newRow("no size anywhere") << u"?nolength"_s << false << false << false;
        QTest::newRow("digest in upper case") << QString() << true << true << true;
    }
    void downloads()
    {
        QFETCH(QString, query);
        QFETCH(bool, withSize);
        QFETCH(bool, progressKnown);
        QFETCH(bool, upperCaseDigest);
        // That is 716817 bytes, an odd size that leaves a partial last block, so the end of the
        // file is tested as well.
        const QByteArray bytes = publishInstaller(u"kestrelink-1.5.deb"_s, 700 * 1024 + 17, query, withSize);
        if (upperCaseDigest) {
            // Replaces the feed that publishInstaller() wrote; the digest has to match regardless
            // of case.
            publishFeed(feedFor(url(u"kestrelink-1.5.deb"_s), sha256Of(bytes).toUpper(), bytes.size()));
        }
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        QList<double> progress;
        // Connected after the check, and limited to the downloading phase, so the list holds the
        // download's own steps and not the final 1.0 of ready.
        connect(updater.get(), &DesktopUpdater::changed, this, [&] {
            if (updater->phase() == UpdatePhase::downloading) {
                progress << updater->progress();
            }
        });
        await(updater->download());
        QCOMPARE(updater->phase(), UpdatePhase::ready);
        // Holds even when no size was known: reaching ready sets the progress to 1, whatever was
        // reported on the way.
        QCOMPARE(updater->progress(), 1.0);
        QCOMPARE(updater->downloadedBytes(), bytes.size());
        const QString path = QDir(downloadFolder()).filePath(u"kestrelink-1.5.deb"_s);
        QCOMPARE(updater->downloadedPath().value_or(QString()), path);
        QVERIFY(readAll(path) == bytes);
        // Once on starting and once per chunk: a 700 KiB body comes in several.
        QVERIFY2(progress.size() > 3, qPrintable(QString::number(progress.size())));
        QCOMPARE(progress.constFirst(), 0.0);
        if (progressKnown) {
            // Progress must not run backwards. The last value before ready has to be past one
            // half, which shows that it follows the bytes and does not jump from the start to the
            // end.
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
            QVERIFY(progress.constLast() > 0.5 && progress.constLast() <= 1.0);
        } else {
            QCOMPARE(progress.constLast(), 0.0);
        }
    }

    void downloadFails_data()
    {
        QTest::addColumn<QString>("installer"); // what the feed's URL names
        QTest::addColumn<QString>("sha256");    // "" for the file's true digest
        QTest::addColumn<bool>("fileLeft");
        // A well-formed digest of other content, so in the first row only the comparison with the
        // downloaded bytes can fail.
        const QString wrong = sha256Of("something else");
        QTest::newRow("digest does not match") << u"k.deb"_s << wrong << false;
        // A malformed digest does not spoil the check, which still ends in available; it is the
        // download that fails.
        QTest::newRow("63 digits") << u"k.deb"_s << wrong.left(63) << false;
        QTest::newRow("placeholder digest") << u"k.deb"_s << u"replace-with-the-sha256"_s << false;
        // The digest falls back to that of k.deb, and no missing.deb is published, so the failure
        // comes from the host's answer and not from a mismatch.
        QTest::newRow("not found") << u"missing.deb"_s << QString() << false;
        QTest::newRow("redirect to http")
            << u"k.deb?redirect="_s + _host.url(u"k.deb"_s, true) << QString() << false;
    }
    void downloadFails()
    {
        QFETCH(QString, installer);
        QFETCH(QString, sha256);
        const QByteArray bytes = patternBytes(100 * 1024);
        writeAll(_host.www(u"k.deb"_s), bytes);
        // The size is that of k.deb in each row, so a mismatch in length is not what makes these
        // downloads fail.
        publishFeed(feedFor(url(installer), sha256.isEmpty() ? sha256Of(bytes) : sha256, bytes.size()));
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        await(updater->download());
        QCOMPARE(updater->phase(), UpdatePhase::error);
        QCOMPARE(updater->errorMessageText(), DesktopUpdater::kDownloadFailedMessage);
        QVERIFY(!updater->downloadedPath());
        // What was fetched before the failure must not remain under the installer's name.
        QTEST(QFileInfo::exists(QDir(downloadFolder()).filePath(u"k.deb"_s)), "fileLeft");
        // After a failed download install() has no verified file: it replaces the message with its
        // own and opens nothing.
        await(updater->install());
        QCOMPARE(updater->errorMessageText(), DesktopUpdater::kNotDownloadedMessage);
        QVERIFY(_platform.opened.isEmpty());
        for (const QString &line : std::as_const(_host.requests())) {
            QVERIFY2(line.startsWith(u"request https "_s), qPrintable(line));
        }
    }

    // A host that sends more than the feed's size is not read on: the download stops as soon as the
    // announced length, or the bytes that came, pass the size, and fails as a bad download does.
    void downloadStopsAtTheFeedsSize_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("a longer length announced") << u"?longer"_s;
        QTest::newRow("longer, without a length") << u"?longer&nolength"_s;
        QTest::newRow("without end") << u"?endless"_s;
    }
    void downloadStopsAtTheFeedsSize()
    {
        QFETCH(QString, query);
        // Both the size and the digest in the feed describe these 2500 bytes, so whatever comes
        // beyond them is the excess under test.
        const QByteArray bytes = patternBytes(2500);
        writeAll(_host.www(u"k.deb"_s), bytes);
        publishFeed(feedFor(url(u"k.deb"_s + query), sha256Of(bytes), bytes.size()));
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        // Keeps the highest count seen at any change, since the count after the failure need not
        // show how far the download went.
        qint64 mostWritten = 0;
        connect(updater.get(), &DesktopUpdater::changed, this,
                [&] { mostWritten = std::max(mostWritten, updater->downloadedBytes()); });
        await(updater->download());
        QCOMPARE(updater->phase(), UpdatePhase::error);
        QCOMPARE(updater->errorMessageText(), DesktopUpdater::kDownloadFailedMessage);
        QVERIFY(!updater->downloadedPath());
        // Bytes that would pass the size must not be counted even for a moment: at most 2500 may
        // ever be reported.
        QVERIFY2(mostWritten <= bytes.size(), qPrintable(QString::number(mostWritten)));
        QVERIFY(!QFileInfo::exists(QDir(downloadFolder()).filePath(u"k.deb"_s)));
        if (query == u"?endless"_s) {
            // The host soon stopped: it wrote what the connection's buffers hold, not its gigabyte.
            const auto sent = [this] {
                // The third field of the host's record is the number of bytes: a line "sent /k.deb
                // 5000" gives 5000. Until the host has noted its stop the result is -1, which
                // keeps the wait below going.
                for (const QString &line : _host.requests()) {
                    if (line.startsWith(u"sent /k.deb "_s)) {
                        return line.section(u' ', 2, 2).toLongLong();
                    }
                }
                return qint64(-1);
            };
            QTRY_VERIFY_WITH_TIMEOUT(sent() >= 0, 10000);
            qInfo() << "the endless host wrote" << sent() << "bytes before the updater dropped it";
            // The bound of 64 MiB leaves ample room for socket buffers and is still a small part
            // of what the host was ready to send.
            QVERIFY2(sent() < 64 * 1024 * 1024, qPrintable(QString::number(sent())));
        }
    }

    void downloadNeedsAPublishedInstaller()
    {
        auto updater = makeUpdater();
        // Without a feed the call does not throw or wait; it ends in the error phase with a
        // message.
        await(updater->download()); // before any feed
        QCOMPARE(updater->phase(), UpdatePhase::error);
        QCOMPARE(updater->errorMessageText(), DesktopUpdater::kNoInstallerMessage);
        publishFeed(Json{{"version", "1.5.0"}, {"versionCode", 13}});
        await(updater->check(true));
        await(updater->download());
        QCOMPARE(updater->errorMessageText(), DesktopUpdater::kNoInstallerMessage);
        // Only the feed may have been asked for. Neither download had an address to go to, so a
        // second request would be wrong.
        QVERIFY(_host.requests().size() <= 1);
    }

    void cancelThenDownloadAgain_data()
    {
        QTest::addColumn<bool>("restartAtOnce"); // before the cancelled download sees another chunk
        QTest::newRow("restart later") << false;
        QTest::newRow("restart at once") << true;
    }
    void cancelThenDownloadAgain()
    {
        QFETCH(bool, restartAtOnce);
        // The slow answer keeps the transfer running long enough to be cancelled in the middle.
        const QByteArray bytes = publishInstaller(u"slow.deb"_s, 1024 * 1024, u"?slow"_s);
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        // Not awaited, since the test has to go on while the download runs. Waiting for the first
        // bytes makes sure that the cancel hits a transfer and not one still about to start.
        runDetached(updater->download(), lcUpdates(), "first download");
        QTRY_VERIFY_WITH_TIMEOUT(updater->downloadedBytes() > 0, kWait);
        QCOMPARE(updater->phase(), UpdatePhase::downloading);
        // The state is reset within the call: the phase, progress and count are checked without a
        // turn of the event loop in between.
        updater->cancelDownload();
        QCOMPARE(updater->phase(), UpdatePhase::available);
        QCOMPARE(updater->progress(), 0.0);
        QCOMPARE(updater->downloadedBytes(), 0);
        QVERIFY(!updater->errorMessage());
        const QString path = QDir(downloadFolder()).filePath(u"slow.deb"_s);
        if (!restartAtOnce) {
            // The cancelled download writes nothing more and leaves the state alone.
            QSignalSpy changes(updater.get(), &DesktopUpdater::changed);
            // The partial file is compared with itself after a pause in which a download still
            // running would have grown it. Being shorter than the whole shows that the cancel came
            // in time.
            const qint64 partial = QFileInfo(path).size();
            QTest::qWait(300);
            QCOMPARE(changes.size(), 0);
            QCOMPARE(QFileInfo(path).size(), partial);
            QVERIFY(partial < bytes.size());
        }

        // The next download starts the file afresh and ends verified; only its own bytes count.
        qint64 mostCounted = 0;
        connect(updater.get(), &DesktopUpdater::changed, this, [&] {
            if (updater->phase() == UpdatePhase::downloading) {
                // If late chunks of the cancelled download were still counted, the two together
                // could pass the installer's size of 1 MiB.
                mostCounted = std::max(mostCounted, updater->downloadedBytes());
            }
        });
        await(updater->download());
        QCOMPARE(updater->phase(), UpdatePhase::ready);
        QVERIFY2(mostCounted <= bytes.size(), qPrintable(QString::number(mostCounted)));
        QCOMPARE(updater->downloadedBytes(), bytes.size());
        QVERIFY(readAll(path) == bytes);
        // One request for each download; the second fetches the installer again and does not reuse
        // the partial file.
        QCOMPARE(_host.requestsFor(u"slow.deb"_s), 2);
    }

    void secondDownloadIsIgnoredAndCheckWaits()
    {
        publishInstaller(u"slow.deb"_s, 512 * 1024, u"?slow"_s);
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        // With this download under way, the next two calls must return without effect: a second
        // download would ask for the installer again, and a check would take the phase away from
        // downloading.
        runDetached(updater->download(), lcUpdates(), "download");
        await(updater->download());
        await(updater->check(true));
        QCOMPARE(updater->phase(), UpdatePhase::downloading);
        QTRY_COMPARE_WITH_TIMEOUT(updater->phase(), UpdatePhase::ready, kWait);
        QCOMPARE(_host.requestsFor(u"slow.deb"_s), 1);
        // The one request is that of checkedUpdater(); the later check did not reach the host.
        QCOMPARE(_host.requestsFor(u"kestrelink.json"_s), 1);
    }

    void disposeDropsTheDownload()
    {
        // At 4 MiB, sent slowly, the body cannot finish by itself before dispose() is called.
        publishInstaller(u"slow.deb"_s, 4 * 1024 * 1024, u"?slow"_s);
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        bool finished = false;
        auto watch = [&]() -> QCoro::Task<> {
            co_await updater->download();
            finished = true;
        };
        runDetached(watch(), lcUpdates(), "download");
        QTRY_VERIFY_WITH_TIMEOUT(updater->downloadedBytes() > 0, kWait);
        updater->dispose();
        // The body would take seconds more; the dropped request ends the download at once, without
        // another turn of the loop (the application may be ending).
        QVERIFY(finished);
        QCOMPARE(updater->phase(), UpdatePhase::downloading); // nothing is reported any more
        // After dispose() a check returns without touching the phase, so callers may still await
        // it.
        await(updater->check(true));
        QCOMPARE(updater->phase(), UpdatePhase::downloading);
        const QString path = QDir(downloadFolder()).filePath(u"slow.deb"_s);
        // The file must not grow after dispose(), which would mean that a writer is still at work.
        const qint64 partial = QFileInfo(path).size();
        QTest::qWait(200);
        QCOMPARE(QFileInfo(path).size(), partial);
    }

    // ---- reuse and install -----------------------------------------------------------------------

    void reusesVerifiedDownload_data()
    {
        QTest::addColumn<QString>("change"); // to the file, between the two runs
        QTest::addColumn<QString>("phase");
        QTest::newRow("intact") << QString() << u"ready"_s;
        QTest::newRow("one byte changed") << u"flip"_s << u"available"_s;
        QTest::newRow("cut short") << u"truncate"_s << u"available"_s;
        QTest::newRow("removed") << u"remove"_s << u"available"_s;
    }
    void reusesVerifiedDownload()
    {
        QFETCH(QString, change);
        const QByteArray bytes = publishInstaller(u"k.deb"_s, 200 * 1024);
        {
            // The inner scope destroys the first updater before the file is altered, so the second
            // can learn of the download only from what is on disk.
            auto first = makeUpdater();
            checkedUpdater(*first, UpdatePhase::available);
            await(first->download());
            QCOMPARE(first->phase(), UpdatePhase::ready);
        }
        const QString path = QDir(downloadFolder()).filePath(u"k.deb"_s);
        QByteArray changed = bytes;
        if (change == u"flip"_s) {
            // Flips the lowest bit of one byte and keeps the length, so a comparison of sizes
            // would not notice; only hashing the file again does.
            changed[1000] = static_cast<char>(changed[1000] ^ 1);
            writeAll(path, changed);
        } else if (change == u"truncate"_s) {
            // One byte short: 204799 instead of 204800.
            writeAll(path, bytes.left(bytes.size() - 1));
        } else if (change == u"remove"_s) {
            QVERIFY(QFile::remove(path));
        }
        auto next = makeUpdater();
        // A matching file takes the check straight to ready. One that does not match is not an
        // error; the update is simply offered again as available.
        await(next->check(false));
        QTEST(next->phaseName(), "phase");
        const bool reused = next->phase() == UpdatePhase::ready;
        QCOMPARE(next->progress(), reused ? 1.0 : 0.0);
        QCOMPARE(next->downloadedBytes(), reused ? bytes.size() : 0);
        QCOMPARE(next->downloadedPath().has_value(), reused);
        QCOMPARE(_host.requestsFor(u"k.deb"_s), 1); // the check itself never downloads
    }

    void install_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message");
        QTest::newRow("verified") << u"verified"_s << true << QString();
        QTest::newRow("replaced after verifying")
            << u"replaced"_s << false << DesktopUpdater::kNotDownloadedMessage;
        QTest::newRow("removed after verifying")
            << u"removed"_s << false << DesktopUpdater::kNotDownloadedMessage;
        QTest::newRow("never downloaded") << u"none"_s << false << DesktopUpdater::kNotDownloadedMessage;
        QTest::newRow("no handler for it") << u"unopened"_s << false << DesktopUpdater::kOpenFailedMessage;
    }
    void install()
    {
        QFETCH(QString, situation);
        QFETCH(bool, started);
        const QByteArray bytes = publishInstaller(u"k.deb"_s, 64 * 1024);
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        if (situation != u"none"_s) {
            await(updater->download());
            QCOMPARE(updater->phase(), UpdatePhase::ready);
        }
        const QString path = QDir(downloadFolder()).filePath(u"k.deb"_s);
        if (situation == u"replaced"_s) {
            // The same bytes in a new file: not the file that was hashed.
            QVERIFY(QFile::remove(path));
            writeAll(path, bytes);
        } else if (situation == u"removed"_s) {
            QVERIFY(QFile::remove(path));
        }
        // Set before install() so that opening can fail although the file itself is verified.
        _platform.openSucceeds = situation != u"unopened"_s;
        QElapsedTimer clock;
        clock.start();
        await(updater->install());
        QFETCH(QString, message);
        QCOMPARE(updater->errorMessageText(), message);
        QCOMPARE(updater->phase(), started ? UpdatePhase::installing : UpdatePhase::error);
        // The application is asked to exit once, with code 0, and only after the installer was
        // opened; after any failure it keeps running.
        QCOMPARE(_exits, started ? QList<int>{0} : QList<int>{});
        if (started) {
            QCOMPARE(_platform.opened, QStringList{path});
            // A successful install() takes at least about 0.4 s from the call to its end, so it
            // does not finish the moment the installer is opened. The bound is slightly lower for
            // timer tolerance.
            QVERIFY(clock.elapsed() >= 390);
        } else if (situation != u"unopened"_s) {
            // The row without a handler is left out because there the platform is asked to open
            // the file and declines; in the other failures it must not be asked at all.
            QVERIFY(_platform.opened.isEmpty());
        }
    }

    // ---- where installers wait -------------------------------------------------------------------

    void downloadFolderIsPrivate_data()
    {
        QTest::addColumn<bool>("existsOpen");
        QTest::newRow("created") << false;
        QTest::newRow("existed open to all") << true;
    }
    void downloadFolderIsPrivate()
    {
        QFETCH(bool, existsOpen);
        const QString folder = downloadFolder();
        // Confirms that the folder lies in the test's own cache before its permissions are opened,
        // so a real user cache is not changed.
        QVERIFY(folder.startsWith(_dir.filePath(u"cache/"_s)));
        if (existsOpen) {
            QVERIFY(QDir().mkpath(folder));
            // Qt gives one hex digit each to the owner, the current user, the group and others, so
            // 0x7777 opens the folder to everybody. An existing folder must be tightened by the
            // download, not accepted as it is.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        }
        publishInstaller(u"k.deb"_s, 1024);
        auto updater = makeUpdater();
        checkedUpdater(*updater, UpdatePhase::available);
        await(updater->download());
        QCOMPARE(updater->phase(), UpdatePhase::ready);
        const QFileInfo info(*updater->downloadedPath());
        QCOMPARE(info.absolutePath(), folder);
        // The test's cache may itself lie below the temporary path, so the check is for a folder
        // of this name directly in it, where other users could have created one first.
        QVERIFY(!info.absolutePath().startsWith(QDir::tempPath() + u"/kestrelink-updates"_s));
        // rwx for the owner, nothing for the group and others.
        QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::Permissions(0x7000));
    }
};

QTEST_GUILESS_MAIN(TestDesktopUpdater)
#include "tst_desktop_updater.moc"
