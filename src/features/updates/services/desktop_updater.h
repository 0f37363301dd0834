#pragma once

#include "core/platform/desktop_platform.h"
#include "core/utils/clock.h"
#include "features/updates/models/update_asset.h"
#include "features/updates/models/update_manifest.h"
#include "features/updates/models/update_phase.h"
#include "features/updates/services/update_download_folder.h"
#include "features/updates/services/verified_installer.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSslCertificate>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace kestrelink {

// Keeps the desktop up to date: reads the update feed, offers a newer build, downloads its installer
// into a folder of this user only, checks its SHA-256 digest against the feed and starts it, after
// which the application ends so that the installer can replace it. Every change of phase, progress
// or message emits `changed`.
class DesktopUpdater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(qint64 downloadedBytes READ downloadedBytes NOTIFY changed)
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY changed)
    Q_PROPERTY(qint64 installedVersionCode READ installedVersionCode NOTIFY changed)
    Q_PROPERTY(QVariant manifest READ manifestValue NOTIFY changed)
    Q_PROPERTY(QVariant asset READ assetValue NOTIFY changed)

public:
    // This build's version text and build number, as the build states them.
    struct PackageInfo {
        QString version;
        QString buildNumber;
    };

    // Where the updater reaches out; tests hand in their own.
    struct Environment {
        // The feed; by default the build's, or KESTRELINK_UPDATE_FEED when that names an HTTPS URL
        // ending in /kestrelink.json.
        QUrl feedUrl = configuredFeedUrl();
        // Certificate authorities trusted by this updater alone, beside the system's.
        QList<QSslCertificate> extraCaCertificates;
        std::function<PackageInfo()> packageInfo = buildPackageInfo;
        // Where installers wait; by default `UpdateDownloadFolder::defaultPath`, asked when needed.
        std::function<QString()> downloadFolder = UpdateDownloadFolder::defaultPath;
        // Starts the installer with the system's handler for its type.
        DesktopPlatform *platform = &DesktopPlatform::system();
        // Ends the application with this exit code once the installer runs.
        std::function<void(int)> exitApplication = quitApplication;
        std::shared_ptr<Clock> clock = Clock::system();
        std::chrono::milliseconds feedHeadLimit = kFeedHeadLimit;
        std::chrono::milliseconds downloadHeadLimit = kDownloadHeadLimit;
    };

    // Once a request is sent, its response head must arrive within these; bodies have no limit.
    static constexpr std::chrono::milliseconds kFeedHeadLimit{12'000};
    static constexpr std::chrono::milliseconds kDownloadHeadLimit{30'000};
    // A feed is a few hundred bytes; a longer answer is not a feed and fails the check.
    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;
    // The most read from the network at once while downloading, and what Qt may hold unread.
    static constexpr qint64 kDownloadChunkBytes = 64 * 1024;
    static constexpr qint64 kDownloadBufferBytes = 1024 * 1024;
    // How long the installer has to start before the application ends.
    static constexpr std::chrono::milliseconds kExitDelay{400};

    // The messages the user sees, in English; `errorMessage` holds them translated.
    static const QString kCheckFailedMessage;
    static const QString kNoInstallerMessage;
    static const QString kDownloadFailedMessage;
    static const QString kNotDownloadedMessage;
    static const QString kOpenFailedMessage;
    // "Version {version} is listed, but the installer is not published on the CDN yet."
    static QString notPublishedMessage(const QString &version);

    explicit DesktopUpdater(Environment environment, QObject *parent = nullptr);
    ~DesktopUpdater() override;

    // The application's instance, for QML.
    static DesktopUpdater *create(QQmlEngine *, QJSEngine *);

    // The feed the build names: KESTRELINK_UPDATE_FEED when set to an acceptable URL, else the
    // build's own.
    static QUrl configuredFeedUrl();
    // An HTTPS URL with a host whose path ends in /kestrelink.json.
    static bool isAcceptableFeedUrl(const QUrl &url);
    static PackageInfo buildPackageInfo();
    static void quitApplication(int exitCode);

    UpdatePhase phase() const { return _phase; }
    QString phaseName() const { return updatePhaseName(_phase); }
    // The last valid feed read; none before the first.
    const std::optional<UpdateManifest> &manifest() const { return _manifest; }
    // The installer for this computer from that feed; none before the first.
    const std::optional<UpdateAsset> &asset() const { return _asset; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    QString errorMessageText() const { return _errorMessage.value_or(QString()); }
    // 0 to 1.
    double progress() const { return _progress; }
    // Bytes written so far, or the length of the verified installer.
    qint64 downloadedBytes() const { return _downloadedBytes; }
    // The installer verified in this run; none when there is none.
    std::optional<QString> downloadedPath() const;
    const QString &installedVersion() const { return _installedVersion; }
    qint64 installedVersionCode() const { return _installedVersionCode; }
    const QUrl &feedUrl() const { return _feedUrl; }
    QVariant manifestValue() const;
    QVariant assetValue() const;

    // Reads the feed and decides what to offer. A failure is reported only when `userInitiated`;
    // at start-up it leaves the updater idle. Does nothing while a download or install runs.
    QCoro::Task<> check(bool userInitiated = false);
    // Downloads the installer and verifies it; ignored while a download runs.
    QCoro::Task<> download();
    // Stops the running download at once: back to `available`, with no message.
    Q_INVOKABLE void cancelDownload();
    // Starts the verified installer and ends the application.
    QCoro::Task<> install();
    // Drops any request in flight and releases the listeners; the updater does nothing afterwards.
    void dispose();

    // The screens' handles on the operations above; a failure is logged.
    Q_INVOKABLE QCoro::QmlTask checkForUpdates(bool userInitiated);
    Q_INVOKABLE QCoro::QmlTask startDownload();
    Q_INVOKABLE QCoro::QmlTask startInstall();

Q_SIGNALS:
    void changed();

private:
    void _loadInstalledVersion();
    QCoro::Task<UpdateManifest> _fetchManifest();
    QCoro::Task<std::optional<VerifiedInstaller>> _existingDownload(UpdateAsset asset);
    QString _downloadFile(const UpdateAsset &asset) const;

    QNetworkRequest _request(const QUrl &url) const;
    // The download itself, from the request to the verified file; throws on failure, answers false
    // when it was cancelled or the updater went away.
    QCoro::Task<bool> _runDownload(UpdateAsset asset, int run);
    void _setPhase(UpdatePhase phase, std::optional<QString> errorMessage);
    // The updater was destroyed or disposed while an operation waited.
    static bool _gone(const QPointer<DesktopUpdater> &self) { return !self || self->_disposed; }

    Environment _environment;
    // One HTTP client for the life of the updater.
    QNetworkAccessManager _client;
    QUrl _feedUrl;
    UpdatePhase _phase = UpdatePhase::idle;
    std::optional<UpdateManifest> _manifest;
    std::optional<UpdateAsset> _asset;
    std::optional<QString> _errorMessage;
    double _progress = 0.0;
    qint64 _downloadedBytes = 0;
    std::optional<VerifiedInstaller> _verified;
    QString _installedVersion = QStringLiteral("1.0.0");
    qint64 _installedVersionCode = 1;
    // Each check and each download has a number; a cancel or a newer one makes an older one stale.
    int _checkRun = 0;
    int _downloadRun = 0;
    QPointer<QNetworkReply> _downloadReply;
    bool _disposed = false;
};

} // namespace kestrelink
