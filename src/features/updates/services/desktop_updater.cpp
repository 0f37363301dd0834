/*
 * Runs the update from feed to installer as coroutines on one object: a check reads the feed and
 * stores the manifest and asset, a download turns that asset into a verified file, and an install
 * opens that file and ends the application. The phase decides which step may start, and
 * `_verified` carries the file from check or download to install. Each wait can outlast the
 * updater or the run that began it, so the code tests for that after waiting, before it touches
 * shared state. Failures travel as exceptions up to `check` and `download`, which turn them into a
 * phase and a message.
 */
#include "desktop_updater.h"

#include "core/ui/qml_singleton.h"
#include "core/ui/qml_task.h"
#include "core/utils/detached_task.h"
#include "core/utils/io_error.h"
#include "core/utils/logging.h"
#include "features/updates/services/owned_reply.h"
#include "features/updates/services/update_failure.h"
#include "features/updates/services/update_replies.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <stdexcept>

#ifndef KESTRELINK_VERSION
#error "the build states this program's version"
#endif
#ifndef KESTRELINK_BUILD_NUMBER
#error "the build states this program's build number"
#endif
#ifndef KESTRELINK_UPDATE_FEED_URL
#error "the build states the update feed"
#endif

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

// The source texts of the messages the user sees; the updater reports them through tr().
constexpr const char *kCheckFailedText = QT_TRANSLATE_NOOP(
    "kestrelink::DesktopUpdater", "Could not check for updates. Check your internet connection.");
// The context has to be the qualified class name, because tr() looks the text up under it; with
// another one the message would stay in English.
constexpr const char *kNoInstallerText =
    QT_TRANSLATE_NOOP("kestrelink::DesktopUpdater", "No installer is available for this computer.");
constexpr const char *kDownloadFailedText =
    QT_TRANSLATE_NOOP("kestrelink::DesktopUpdater",
                      "Could not download the update. Publish the installer on the CDN and try again.");
constexpr const char *kNotDownloadedText =
    QT_TRANSLATE_NOOP("kestrelink::DesktopUpdater", "Download the update before installing.");
constexpr const char *kOpenFailedText =
    QT_TRANSLATE_NOOP("kestrelink::DesktopUpdater", "Could not open the installer.");

} // namespace

// These hold the untranslated texts. The code below passes the raw literals to tr() instead, which
// needs the source text to find a translation.
const QString DesktopUpdater::kCheckFailedMessage = QString::fromUtf8(kCheckFailedText);
const QString DesktopUpdater::kNoInstallerMessage = QString::fromUtf8(kNoInstallerText);
const QString DesktopUpdater::kDownloadFailedMessage = QString::fromUtf8(kDownloadFailedText);
const QString DesktopUpdater::kNotDownloadedMessage = QString::fromUtf8(kNotDownloadedText);
const QString DesktopUpdater::kOpenFailedMessage = QString::fromUtf8(kOpenFailedText);

using namespace updatereplies;

QString DesktopUpdater::notPublishedMessage(const QString &version)
{
    // The version goes in after translation, so one catalogue entry serves every version.
    return tr("Version %1 is listed, but the installer is not published on the CDN yet.").arg(version);
}

DesktopUpdater *DesktopUpdater::create(QQmlEngine *, QJSEngine *)
{
    return QmlSingleton<DesktopUpdater>::create();
}

// `_feedUrl` reads the member, not the parameter, which has been moved from by then. This relies
// on `_environment` being declared before `_feedUrl`.
DesktopUpdater::DesktopUpdater(Environment environment, QObject *parent)
    : QObject(parent), _environment(std::move(environment)), _feedUrl(_environment.feedUrl)
{
}

// Aborting replies can resume waiting coroutines, so it happens here while the members still
// exist. Those coroutines see `_disposed`; ones resumed later see a null QPointer.
DesktopUpdater::~DesktopUpdater()
{
    dispose();
}

bool DesktopUpdater::isAcceptableFeedUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty() &&
           url.path().endsWith(u"/kestrelink.json"_s);
}

QUrl DesktopUpdater::configuredFeedUrl()
{
    const QString configured = qEnvironmentVariable("KESTRELINK_UPDATE_FEED").trimmed();
    if (!configured.isEmpty()) {
        // Strict mode makes a malformed address invalid instead of repairing it, so it falls
        // through to the warning and the built-in feed. A value of blanks only counts as unset.
        const QUrl url(configured, QUrl::StrictMode);
        if (isAcceptableFeedUrl(url)) {
            return url;
        }
        qCWarning(lcUpdates) << "KESTRELINK_UPDATE_FEED is not an HTTPS URL ending in /kestrelink.json;"
                             << "using the built-in feed";
    }
    return QUrl(QStringLiteral(KESTRELINK_UPDATE_FEED_URL));
}

DesktopUpdater::PackageInfo DesktopUpdater::buildPackageInfo()
{
    return {QStringLiteral(KESTRELINK_VERSION), QStringLiteral(KESTRELINK_BUILD_NUMBER)};
}

// This asks the event loop to leave and then returns; code after the call still runs.
void DesktopUpdater::quitApplication(int exitCode)
{
    QCoreApplication::exit(exitCode);
}

std::optional<QString> DesktopUpdater::downloadedPath() const
{
    return _verified ? std::optional(_verified->path()) : std::nullopt;
}

// An empty QVariant reaches QML as undefined, which lets a screen test for a missing manifest.
QVariant DesktopUpdater::manifestValue() const
{
    return _manifest ? QVariant::fromValue(*_manifest) : QVariant();
}

QVariant DesktopUpdater::assetValue() const
{
    return _asset ? QVariant::fromValue(*_asset) : QVariant();
}

// Each call replaces the message, so passing none clears an earlier error. Listeners can run
// inside the signal, so callers set progress, byte count and other fields before calling this.
void DesktopUpdater::_setPhase(UpdatePhase phase, std::optional<QString> errorMessage)
{
    _phase = phase;
    _errorMessage = std::move(errorMessage);
    Q_EMIT changed();
}

// The version and the build number fall back separately: a build number of " 42 " gives 42, while
// "1.2" does not parse and gives 1 with the version text kept. If the supplied function throws,
// both take their defaults.
void DesktopUpdater::_loadInstalledVersion()
{
    try {
        const PackageInfo info = _environment.packageInfo();
        const QString version = info.version.trimmed();
        bool parsed = false;
        const qint64 code = info.buildNumber.trimmed().toLongLong(&parsed);
        _installedVersion = version.isEmpty() ? u"1.0.0"_s : version;
        _installedVersionCode = parsed ? code : 1;
    } catch (...) {
        _installedVersion = u"1.0.0"_s;
        _installedVersionCode = 1;
    }
}

QNetworkRequest DesktopUpdater::_request(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"Kestrelink-Desktop/%1"_s.arg(_installedVersion));
    // The feed and the installer may move, but never from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!_environment.extraCaCertificates.isEmpty()) {
        // Works on a copy of the default configuration, so the extra authorities apply to this
        // request and not to other network code in the process.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(_environment.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

QCoro::Task<UpdateManifest> DesktopUpdater::_fetchManifest()
{
    QPointer<DesktopUpdater> self(this);
    OwnedReply reply(_client.get(_request(_feedUrl)));
    // One byte above the limit is enough to prove that a feed is too long, while Qt holds no more
    // than that unread.
    reply->setReadBufferSize(kMaxFeedBytes + 1);
    co_await waitForHead(reply, _environment.feedHeadLimit);
    // Throwing is enough to end the check quietly, because `check` finds itself stale and reports
    // nothing.
    if (_gone(self) || !reply) {
        throw UpdateFailure(u"the updater was disposed"_s);
    }
    checkAnswer(reply.get(), u"Update feed"_s);
    // A missing length header reads as 0 and passes; the count in the loop below then enforces the
    // limit.
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxFeedBytes) {
        throw UpdateFailure(u"Update feed is too long"_s);
    }
    QByteArray body;
    // A finished reply may still hold unread bytes, so both conditions are needed to get the whole
    // body.
    while (reply && (reply->bytesAvailable() > 0 || !reply->isFinished())) {
        // The body can pass the limit by one byte at most. With 1,048,570 bytes read, this asks
        // for up to 7 more, and the seventh triggers the failure.
        body += reply->read(kMaxFeedBytes + 1 - body.size());
        if (body.size() > kMaxFeedBytes) {
            throw UpdateFailure(u"Update feed is too long"_s);
        }
        co_await waitForBody(reply);
        if (_gone(self)) {
            throw UpdateFailure(u"the updater was disposed"_s);
        }
    }
    // A broken connection ends the loop just as a complete body does, so the error has to be
    // tested before the body is parsed.
    if (!reply || reply->error() != QNetworkReply::NoError) {
        throw UpdateFailure(reply ? reply->errorString() : u"the request was dropped"_s);
    }
    // Without exceptions, malformed text yields a discarded value, which is not an object and
    // fails in the next test.
    const Json json = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        throw UpdateFailure(u"Update feed is not a JSON object"_s);
    }
    const std::optional<UpdateManifest> manifest = UpdateManifest::fromJson(json);
    if (!manifest) {
        throw UpdateFailure(u"Update feed has a value of the wrong type"_s);
    }
    if (!manifest->isValid()) {
        throw UpdateFailure(u"Update feed is missing version"_s);
    }
    co_return *manifest;
}

// The check and the download both get the path here, so a check finds the file that an earlier
// download wrote.
QString DesktopUpdater::_downloadFile(const UpdateAsset &asset) const
{
    return UpdateDownloadFolder(_environment.downloadFolder()).filePathFor(asset);
}

// Looks for an installer left by an earlier run and verifies it again; none means it has to be
// downloaded. The asset is taken by value because the coroutine keeps it across the wait.
QCoro::Task<std::optional<VerifiedInstaller>> DesktopUpdater::_existingDownload(UpdateAsset asset)
{
    if (!asset.hasChecksum()) {
        co_return std::nullopt;
    }
    QString path;
    try {
        UpdateDownloadFolder(_environment.downloadFolder()).ensurePrivate();
        path = _downloadFile(asset);
    } catch (const IoError &error) {
        // An unusable folder counts as no earlier download here and does not fail the check. A
        // later download asks for the folder again and reports the problem.
        qCDebug(lcUpdates) << "no earlier download:" << error.message();
        co_return std::nullopt;
    }
    if (!QFileInfo::exists(path)) {
        co_return std::nullopt;
    }
    co_return co_await VerifiedInstaller::verify(path, asset.sha256(),
                                                 std::max<qint64>(asset.sizeBytes(), 0));
}

// A second check may start while one is running: it takes a higher run number, and the older one
// stops after its next wait without changing anything.
QCoro::Task<> DesktopUpdater::check(bool userInitiated)
{
    if (_disposed || _phase == UpdatePhase::downloading || _phase == UpdatePhase::installing) {
        co_return;
    }
    QPointer<DesktopUpdater> self(this);
    const int run = ++_checkRun;
    _setPhase(UpdatePhase::checking, std::nullopt);
    // Another check, a download or an install may have begun while this one waited.
    const auto stale = [&] {
        // `_gone` must come first, since the other two tests read members of an object that may no
        // longer exist.
        return _gone(self) || run != _checkRun || _phase != UpdatePhase::checking;
    };
    std::optional<QString> failure;
    try {
        // Must come before the request, whose user agent contains the installed version.
        _loadInstalledVersion();
        const UpdateManifest manifest = co_await _fetchManifest();
        if (stale()) {
            co_return;
        }
        _manifest = manifest;
        _asset = manifest.assetForThisComputer();
        // Build numbers decide: with 12 installed, a feed offering 12 or 11 means up to date and
        // 13 goes on. The manifest and asset stay stored either way.
        if (_installedVersionCode >= manifest.versionCode()) {
            _setPhase(UpdatePhase::upToDate, std::nullopt);
            co_return;
        }
        // An automatic check stays idle here but still carries the message, unlike a failed
        // automatic check, which clears it.
        if (!_asset->hasPublishedUrl()) {
            _setPhase(userInitiated ? UpdatePhase::error : UpdatePhase::idle,
                      notPublishedMessage(manifest.version()));
            co_return;
        }
        std::optional<VerifiedInstaller> existing = co_await _existingDownload(*_asset);
        if (stale()) {
            co_return;
        }
        // Assigned even when nothing was found, so an installer verified for an earlier feed is
        // not kept for this one.
        _verified = std::move(existing);
        _progress = _verified ? 1.0 : 0.0;
        _downloadedBytes = _verified ? _verified->size() : 0;
        _setPhase(_verified ? UpdatePhase::ready : UpdatePhase::available, std::nullopt);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    // An outdated check must not put its failure over the state of a newer operation.
    if (stale()) {
        co_return;
    }
    qCDebug(lcUpdates).noquote() << "update check failed:" << *failure;
    if (userInitiated) {
        _setPhase(UpdatePhase::error, tr(kCheckFailedText));
    } else {
        _setPhase(UpdatePhase::idle, std::nullopt);
    }
}

QCoro::Task<> DesktopUpdater::download()
{
    if (_disposed) {
        co_return;
    }
    // The asset comes from an earlier check, so a download before the first successful one ends
    // here.
    if (!_asset || !_asset->hasPublishedUrl()) {
        _setPhase(UpdatePhase::error, tr(kNoInstallerText));
        co_return;
    }
    if (_phase == UpdatePhase::downloading) {
        co_return;
    }
    QPointer<DesktopUpdater> self(this);
    // Moving to `downloading` also makes a check that is still waiting stale, so it cannot replace
    // the asset or the phase during the download.
    const int run = ++_downloadRun;
    _progress = 0.0;
    _downloadedBytes = 0;
    _setPhase(UpdatePhase::downloading, std::nullopt);
    std::optional<QString> failure;
    try {
        // True means the phase is already `ready`, false that the run was cancelled; neither
        // leaves anything to report.
        if (co_await _runDownload(*_asset, run)) {
            co_return;
        }
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    // A cancel has already set the state; a newer download owns it now.
    if (!failure || _gone(self) || run != _downloadRun) {
        co_return;
    }
    qCDebug(lcUpdates).noquote() << "update download failed:" << *failure;
    _setPhase(UpdatePhase::error, tr(kDownloadFailedText));
}

QCoro::Task<bool> DesktopUpdater::_runDownload(UpdateAsset asset, int run)
{
    QPointer<DesktopUpdater> self(this);
    const auto cancelled = [&] {
        return _gone(self) || run != _downloadRun || _phase != UpdatePhase::downloading;
    };
    OwnedReply reply(_client.get(_request(QUrl(asset.url()))));
    // Lets `cancelDownload` abort this request from outside the coroutine.
    _downloadReply = reply.get();
    reply->setReadBufferSize(kDownloadBufferBytes);
    co_await waitForHead(reply, _environment.downloadHeadLimit);
    if (cancelled()) {
        co_return false;
    }
    checkAnswer(reply.get(), u"Download"_s);
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // `expected` only drives the progress, while `limit` is enforced. If the feed gives no size
    // and the host announces 5000, progress runs against 5000 but no limit applies; with neither
    // known, progress stays 0 until the file is verified.
    const qint64 expected = asset.sizeBytes() > 0 ? asset.sizeBytes() : std::max<qint64>(announced, 0);
    // The feed's size is what the installer is: a host that sends more is not sending it, and is
    // not read on (the reply is dropped when this step ends).
    const qint64 limit = asset.sizeBytes();
    const auto refuseOversize = [this, &reply](const QString &why) {
        // Aborting the reply leaves its connection open, unread; the host would be left writing
        // into it until this updater goes.
        reply->abort();
        _client.clearConnectionCache();
        return UpdateFailure(why);
    };
    if (limit > 0 && announced > limit) {
        throw refuseOversize(u"the host announces %1 bytes, the feed %2"_s.arg(announced).arg(limit));
    }

    UpdateDownloadFolder(_environment.downloadFolder()).ensurePrivate();
    const QString path = _downloadFile(asset);
    // exists() follows links and is false for a dangling one, so links are tested separately.
    // Removing a link leaves its target alone, and a leftover of either kind would make the
    // NewOnly open fail.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!QFile::remove(path)) {
            throw UpdateFailure(u"cannot replace the earlier download"_s);
        }
    }
    QFile file(path);
    // NewOnly: the file this download writes is the one it created.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw UpdateFailure(file.errorString());
    }
    while (reply && (reply->bytesAvailable() > 0 || !reply->isFinished())) {
        const QByteArray chunk = reply->read(kDownloadChunkBytes);
        // Comes after each wait and before any write or member access, so a cancelled run does not
        // add to the counts of a newer one.
        if (cancelled()) {
            co_return false;
        }
        if (!chunk.isEmpty()) {
            // Tested before writing, so the file never grows past the feed's size: with a limit of
            // 100,000 and 65,536 written, a chunk of 34,465 would make 100,001 and is refused.
            if (limit > 0 && _downloadedBytes + chunk.size() > limit) {
                file.close();
                QFile::remove(path);
                throw refuseOversize(u"the host sent more than the feed's %1 bytes"_s.arg(limit));
            }
            if (file.write(chunk) != chunk.size()) {
                throw UpdateFailure(file.errorString());
            }
            _downloadedBytes += chunk.size();
            _progress =
                expected > 0 ? std::clamp(static_cast<double>(_downloadedBytes) / expected, 0.0, 1.0) : 0.0;
            Q_EMIT changed();
        }
        co_await waitForBody(reply);
    }
    // The loop can end straight after a wait, without passing the test inside it.
    if (cancelled()) {
        co_return false;
    }
    if (!reply || reply->error() != QNetworkReply::NoError) {
        throw UpdateFailure(reply ? reply->errorString() : u"the request was dropped"_s);
    }
    // Buffered data may fail to reach the disk only now. The file has to be complete and closed
    // before its digest is computed.
    if (!file.flush()) {
        throw UpdateFailure(file.errorString());
    }
    file.close();

    std::optional<VerifiedInstaller> verified;
    // An asset without a checksum leaves `verified` empty and fails below just as a mismatch does,
    // so no unverified file reaches `ready`.
    if (asset.hasChecksum()) {
        verified = co_await VerifiedInstaller::verify(path, asset.sha256());
    }
    // Must precede the removal below: after a cancel, a newer download may already be writing to
    // the same path.
    if (cancelled()) {
        co_return false;
    }
    if (!verified) {
        QFile::remove(path);
        throw UpdateFailure(u"Installer checksum did not match."_s);
    }
    _verified = std::move(verified);
    _downloadedBytes = _verified->size();
    _progress = 1.0;
    _setPhase(UpdatePhase::ready, std::nullopt);
    co_return true;
}

void DesktopUpdater::cancelDownload()
{
    if (_phase != UpdatePhase::downloading) {
        return;
    }
    // The run number and the phase change before the abort, because aborting can resume the
    // download at once, and it must then find itself cancelled instead of reporting a network
    // error.
    ++_downloadRun;
    _progress = 0.0;
    _downloadedBytes = 0;
    _setPhase(UpdatePhase::available, std::nullopt);
    // The download ends at its next step; no need to wait for another chunk to find out.
    if (_downloadReply) {
        _downloadReply->abort();
    }
}

QCoro::Task<> DesktopUpdater::install()
{
    if (_disposed) {
        co_return;
    }
    // The file can vanish after it was verified, for example when a new download to the same path
    // removes it and then fails.
    if (!_verified || !QFileInfo::exists(_verified->path())) {
        _setPhase(UpdatePhase::error, tr(kNotDownloadedText));
        co_return;
    }
    // Only the very file whose digest matched is started; anything put in its place is refused.
    if (!_verified->isUnchanged()) {
        qCWarning(lcUpdates) << "the downloaded installer changed after it was verified; not starting it";
        // Forgetting the installer means that another install attempt is refused until a check or
        // download verifies a file again.
        _verified.reset();
        _progress = 0.0;
        _downloadedBytes = 0;
        _setPhase(UpdatePhase::error, tr(kNotDownloadedText));
        co_return;
    }
    QPointer<DesktopUpdater> self(this);
    const QString path = _verified->path();
    _setPhase(UpdatePhase::installing, std::nullopt);
    const bool opened = co_await _environment.platform->openPath(path);
    if (_gone(self)) {
        co_return;
    }
    // `_verified` is kept, so the user can try the install again without another download.
    if (!opened) {
        _setPhase(UpdatePhase::error, tr(kOpenFailedText));
        co_return;
    }
    qCInfo(lcUpdates) << "installer started; ending the application";
    co_await _environment.clock->sleepFor(kExitDelay);
    // Disposing of the updater during the delay also calls off the exit.
    if (_gone(self)) {
        co_return;
    }
    _environment.exitApplication(0);
}

void DesktopUpdater::dispose()
{
    if (_disposed) {
        return;
    }
    // Set before the aborts below, so coroutines they resume see that the updater is gone. It also
    // makes a second call, such as the destructor's, do nothing.
    _disposed = true;
    ++_checkRun;
    ++_downloadRun;
    QObject::disconnect(this, &DesktopUpdater::changed, nullptr, nullptr);
    // Replies are children of the client that sent them, so this also reaches a feed request,
    // which no member tracks.
    const auto replies = _client.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        reply->abort();
    }
}

// The coroutine runs up to its first wait before this returns, so QML already sees the phase it
// set.
QCoro::QmlTask DesktopUpdater::checkForUpdates(bool userInitiated)
{
    return qmlTask(check(userInitiated), lcUpdates(), "update check");
}

QCoro::QmlTask DesktopUpdater::startDownload()
{
    return qmlTask(download(), lcUpdates(), "update download");
}

QCoro::QmlTask DesktopUpdater::startInstall()
{
    return qmlTask(install(), lcUpdates(), "update install");
}

} // namespace kestrelink
