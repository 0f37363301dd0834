// The real window, loaded offscreen over the real services, clicked through as a user would: the
// pairing methods, the code refresh, the status bar's narrow form and its "Open folder" (against a
// file manager on the test's session bus), a phone's pair request answered in its dialog, an incoming
// transfer accepted, minimised, expanded and declined, the status bar during a receive and a send,
// the Received Files, Send Files, Connection and Settings screens, and the update dialog against a
// local HTTPS feed.
#include "app/app.h"
#include "core/controls/screen_rules.h"
#include "features/pairing/pairing_controller.h"
#include "features/sending/fake_phone.h"
#include "features/sending/ui/views/send_files_screen_model.h"
#include "support/curl_ftp.h"
#include "support/fake_dbus_service.h"
#include "support/qml_support.h"
#include "support/raw_http_client.h"
#include "support/recording_platform.h"
#include "support/test_support.h"
#include "support/update_test_host.h"

#include <QDesktopServices>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include "app/qml_plugins.h"

using namespace kestrelink;
using namespace testsupport;
using namespace Qt::StringLiterals;

namespace {
constexpr int kWaitMs = 5000;
// A save writes the settings file and asks the keychain, which may take a while to say it is missing.
constexpr int kSaveMs = 20000;
} // namespace

// Records the files that the platform is asked to open.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QStringList paths;
public Q_SLOTS:
    void open(const QUrl &url) { paths.append(url.toLocalFile()); }
};

class TestWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporaryHome> _home;
    QTemporaryDir _updates;
    UpdateTestHost _updateHost;
    RecordingPlatform _nothingOpens; // the installer is never started for real
    QUdpSocket _silentPhone;         // nearby scans reach it; it never answers
    std::unique_ptr<KestrelinkApp> _app;
    QQuickWindow *_window = nullptr;

    PairingController &controller() { return _app->pairingController(); }

    void offer(const char *fileName, qint64 sizeBytes = 3'000'000)
    {
        await(controller().routes().transferOffer(Json{{"fileName", fileName},
                                                       {"sizeBytes", sizeBytes},
                                                       {"fromName", "Pixel 8"},
                                                       {"fromDeviceId", "phone-1"}},
                                                  u"192.168.1.30"_s));
    }

    static QQuickItem *childNamed(QQuickItem *parent, const QString &name)
    {
        return qobject_cast<QQuickItem *>(findNamedInQuickTree(parent, name));
    }

    // The table row on screen that shows the file with this name.
    QQuickItem *rowShowing(const QString &name)
    {
        QList<QQuickItem *> pending{_window->contentItem()};
        for (int visited = 0; !pending.isEmpty() && visited < 100000; ++visited) {
            QQuickItem *item = pending.takeLast();
            if (item->objectName().startsWith(u"receivedRow_"_s) && shown(item) &&
                item->property("name").toString() == name) {
                return item;
            }
            pending.append(item->childItems());
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(u"Kestrelink"_s);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        _home = std::make_unique<TemporaryHome>();
        QVERIFY(_silentPhone.bind(QHostAddress::AnyIPv4, 0));
        PairingController::Environment environment;
        environment.interfaces = [] {
            return QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.2"_s}}};
        };
        environment.discoveryPort = 0;
        environment.scanner = {_silentPhone.localPort(), 1, std::chrono::milliseconds(200)};
        // The Send Files screen sends to a scripted phone on loopback.
        environment.phoneAddressCheck = [](const QString &ip) {
            return ip == u"127.0.0.1"_s;
        };

        // A feed that offers build 13; its installer comes in small pieces, so that the download
        // can be watched.
        const QString hostError = _updateHost.start(_updates.filePath(u"host"_s));
        QVERIFY2(hostError.isEmpty(), qPrintable(hostError));
        _updateHost.publishUpdate(QByteArray(640 * 1024, 'k'), u"?slow"_s, "Faster transfers");
        KestrelinkApp::Updates updates;
        updates.checkAtStart = false;
        updates.environment.feedUrl = QUrl(_updateHost.url(u"kestrelink.json"_s));
        updates.environment.extraCaCertificates = _updateHost.authority();
        updates.environment.packageInfo = [] {
            return DesktopUpdater::PackageInfo{u"1.4.2"_s, u"12"_s};
        };
        updates.environment.downloadFolder = [this] {
            return _updates.filePath(u"downloads"_s);
        };
        updates.environment.platform = &_nothingOpens;
        updates.environment.exitApplication = [](int) {
            QFAIL("the application must not exit");
        };
        _app = std::make_unique<KestrelinkApp>(environment, updates);
        QSignalSpy bootstrapped(_app.get(), &KestrelinkApp::bootstrapped);
        QVERIFY(_app->start());
        _window = _app->window();
        QVERIFY(bootstrapped.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!controller().nearby().isScanning(), kWaitMs);
    }
    void cleanupTestCase()
    {
        _app.reset();
        _updateHost.stop();
        _home.reset();
    }

    void homeWaitsForAPhone()
    {
        QCOMPARE(textOf(_window, u"pairingHeading"_s), u"Waiting for phone"_s);
        QCOMPARE(textOf(_window, u"statusChipLabel"_s), u"Not connected"_s);
        // The first scan ran when Home opened and found nobody.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"nearbyMessage"_s),
                                  u"No phones found on this Wi-Fi yet."_s, kWaitMs);
        QVERIFY(shown(findItem(_window, u"nearbyEmpty"_s)));
    }

    void choosingMethodsAndRefreshingTheCode()
    {
        _window->resize(1180, 760);
        QVERIFY(click(_window, u"method_qrCode"_s));
        QTRY_VERIFY(shown(findItem(_window, u"qrPanel"_s)));
        QVERIFY(!shown(findItem(_window, u"nearbyPanel"_s)));
        QQuickItem *qr = findItem(_window, u"qrCode"_s);
        QCOMPARE(qr->property("text").toString(), controller().qrPayload());
        QVERIFY(qr->property("modules").toInt() >= 21);
        // Wide: both panels side by side whichever is chosen.
        QVERIFY(shown(findItem(_window, u"codePanel"_s)));

        _window->resize(700, 760); // the card is narrower than 640: only the chosen panel
        QTRY_VERIFY(!shown(findItem(_window, u"codePanel"_s)));
        QVERIFY(click(_window, u"method_pairingCode"_s));
        QTRY_VERIFY(shown(findItem(_window, u"codePanel"_s)));
        QVERIFY(!shown(findItem(_window, u"qrPanel"_s)));
        QVERIFY(textOf(_window, u"countdownText"_s).contains(u"This code will expire in"_s));

        const QString token = controller().codePairing().session()->token();
        QVERIFY(click(_window, u"refreshCodeButton"_s));
        QTRY_VERIFY(controller().codePairing().session()->token() != token);

        QVERIFY(click(_window, u"method_nearby"_s));
        QTRY_VERIFY(shown(findItem(_window, u"nearbyPanel"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(!controller().nearby().isScanning(), kWaitMs);
        _window->resize(1180, 760);
    }

    void statusBarNarrowForm()
    {
        QTRY_VERIFY(shown(findItem(_window, u"openFolderButton"_s)));
        QVERIFY(shown(findItem(_window, u"speed"_s)));
        QCOMPARE(textOf(_window, u"filesInProgress"_s), u"0 files in progress"_s);
        QCOMPARE(textOf(_window, u"speed"_s), u"0 B/s"_s);
        _window->resize(480, 760);
        QTRY_VERIFY(shown(findItem(_window, u"openFolderIcon"_s)));
        QVERIFY(!shown(findItem(_window, u"openFolderButton"_s)));
        QVERIFY(!shown(findItem(_window, u"speed"_s)));
        QVERIFY(shown(findItem(_window, u"filesInProgress"_s)));
        _window->resize(1180, 760);
    }

    // "Open folder", in either form, opens the save folder (made first) in the file manager on the
    // session bus; without one, the desktop's application for folders opens it.
    void openFolderShowsTheSaveFolder()
    {
        // Gone since the app made it at its start: it is made again.
        const QString folder = await(_app->saveFolderService().defaultSaveFolderPath());
        QVERIFY(QDir(folder).removeRecursively());
        {
            FakeFileManager fileManager;
            QVERIFY(fileManager.isRegistered());
            QTRY_VERIFY(shown(findItem(_window, u"openFolderButton"_s)));
            QVERIFY(click(_window, u"openFolderButton"_s));
            QTRY_COMPARE_WITH_TIMEOUT(fileManager.shownFolders.size(), 1, kWaitMs);
            QCOMPARE(fileManager.shownFolders[0].size(), 1);
            QCOMPARE(QUrl(fileManager.shownFolders[0][0]).toLocalFile(), folder);
            QVERIFY(QFileInfo(folder).isDir());
            QVERIFY(fileManager.shown.isEmpty());

            _window->resize(480, 760);
            QTRY_VERIFY(shown(findItem(_window, u"openFolderIcon"_s)));
            QVERIFY(click(_window, u"openFolderIcon"_s));
            QTRY_COMPARE_WITH_TIMEOUT(fileManager.shownFolders.size(), 2, kWaitMs);
            QCOMPARE(QUrl(fileManager.shownFolders[1][0]).toLocalFile(), folder);
            _window->resize(1180, 760);
        }

        OpenedFiles opened;
        QDesktopServices::setUrlHandler(u"file"_s, &opened, "open");
        const auto unhook = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_s); });
        QTRY_VERIFY(shown(findItem(_window, u"openFolderButton"_s)));
        QVERIFY(click(_window, u"openFolderButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(opened.paths, QStringList{folder}, kWaitMs);
        QVERIFY(!textOf(_window, u"snackBarText"_s).startsWith(u"Could not"_s));
    }

    // A save folder that cannot be made is reported in the snack bar, and nothing is asked to open.
    void openFolderThatCannotBeMade()
    {
        ThemeController &settings = _app->themeController();
        const QString blocked = QDir(_home->path()).filePath(u"blocked"_s);
        writeAll(blocked, "a file where the folder would go");
        await(settings.apply(blocked + u"/inbox"_s, settings.desktopNotifications(),
                             settings.notifyAfterReceive(), settings.mode()));
        const auto restore = qScopeGuard([&settings] {
            await(settings.apply(std::nullopt, settings.desktopNotifications(), settings.notifyAfterReceive(),
                                 settings.mode()));
        });
        FakeFileManager fileManager;
        QTRY_VERIFY(shown(findItem(_window, u"openFolderButton"_s)));
        QVERIFY(click(_window, u"openFolderButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"snackBarText"_s),
                                  u"Could not create the save folder blocked/inbox."_s, kWaitMs);
        QVERIFY(fileManager.shownFolders.isEmpty());
    }

    void pairRequestAnsweredInTheDialog()
    {
        // The dialog is made when the first request comes.
        QVERIFY(!findNamedInQuickTree(findItem(_window, u"homeScreen"_s), u"pairRequestDialog"_s));
        await(controller().nearby().handleIncomingRequest(
            Json{{"fromDeviceId", "phone-1"}, {"fromName", "Pixel 8"}, {"fromPlatform", "android"}},
            u"192.168.1.30"_s));
        QObject *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = findNamedInQuickTree(findItem(_window, u"homeScreen"_s), u"pairRequestDialog"_s)),
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kWaitMs);
        QCOMPARE(textOf(_window, u"pairRequestText"_s), u"Pixel 8 wants to connect to this computer."_s);
        QCOMPARE(textOf(_window, u"pairRequestDetail"_s), u"android · 192.168.1.30"_s);
        // Later notifications (the ticker) do not open it again for the same request.
        QSignalSpy openedAgain(dialog, SIGNAL(opened()));
        QTest::qWait(1200);
        QCOMPARE(openedAgain.count(), 0);
        QVERIFY(dialog->property("opened").toBool());

        QVERIFY(click(_window, u"acceptPairButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(controller().phone().device().has_value(), kWaitMs);
        QCOMPARE(controller().phone().device()->deviceId(), u"phone-1"_s);
        QTRY_COMPARE(textOf(_window, u"pairingHeading"_s), u"Connected to Pixel 8"_s);
        QCOMPARE(textOf(_window, u"statusChipLabel"_s), u"Connected"_s);
        QVERIFY(shown(findItem(_window, u"disconnectButton"_s)));
    }

    void transferAcceptedMinimisedAndDeclined()
    {
        offer("Quarterly report.pdf");
        QTRY_VERIFY(shown(findItem(_window, u"transferWindow"_s)));
        QCOMPARE(textOf(_window, u"transferTitle"_s), u"Incoming transfer"_s);
        QCOMPARE(textOf(_window, u"transferStatusLine"_s), u"Waiting for you to accept…"_s);
        QCOMPARE(textOf(_window, u"autoAcceptLine"_s), u"Auto-accept is OFF. You'll be asked to confirm."_s);

        QVERIFY(click(_window, u"minimizeButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"miniCard"_s)));
        QCOMPARE(textOf(_window, u"miniStatusLine"_s), u"Waiting for you to accept · from Pixel 8"_s);
        QCOMPARE(textOf(_window, u"miniBottomRight"_s), u"Tap to review"_s);
        QVERIFY(click(_window, u"expandButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"transferWindow"_s)));

        QVERIFY(click(_window, u"acceptButton"_s));
        QTRY_COMPARE(textOf(_window, u"transferStatusLine"_s), u"Receiving file..."_s);
        QVERIFY(!findItem(_window, u"acceptButton"_s)->isEnabled());
        QVERIFY(findItem(_window, u"declineButton"_s)->isEnabled());
        QVERIFY(click(_window, u"declineButton"_s));
        QTRY_VERIFY(!controller().transfers().current());
        QTRY_VERIFY(!findItem(_window, u"transferWindow"_s));
    }

    // The Received Files screen clicked through: search, filter, both sorts, star, open, and delete
    // cancelled, then confirmed.
    void receivedFilesScreen()
    {
        ReceivedFilesStore &store = _app->receivedFilesStore();
        const QString folder = QDir(_home->path()).filePath(u"received"_s);
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : {u"Zebra.pdf"_s, u"apple.txt"_s, u"Mango.jpg"_s}) {
            writeAll(QDir(folder).filePath(name), "x");
            await(store.recordCompleted(name, QDir(folder).filePath(name), 1, u"Pixel 8"_s));
            QTest::qWait(5); // distinct times
        }
        OpenedFiles opened;
        QDesktopServices::setUrlHandler(u"file"_s, &opened, "open");
        const auto unhook = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_s); });

        QVERIFY(click(_window, u"viewAllButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"receivedFilesScreen"_s)));
        auto *model = qvariant_cast<QAbstractItemModel *>(
            findItem(_window, u"receivedFilesScreen"_s)->property("model"));
        QVERIFY(model);
        const auto rowNames = [model] {
            QStringList names;
            for (int row = 0; row < model->rowCount(); ++row) {
                names.append(model->index(row, 0).data(Qt::DisplayRole).toString());
            }
            return names.join(u", "_s);
        };
        QTRY_COMPARE(rowNames(), u"Mango.jpg, apple.txt, Zebra.pdf"_s);

        QVERIFY(click(_window, u"receivedHeader"_s));
        QCOMPARE(rowNames(), u"Zebra.pdf, apple.txt, Mango.jpg"_s);
        QCOMPARE(findItem(_window, u"receivedHeaderIcon"_s)->property("name").toString(), u"arrow_upward"_s);
        QVERIFY(click(_window, u"nameHeader"_s));
        QCOMPARE(rowNames(), u"apple.txt, Mango.jpg, Zebra.pdf"_s);

        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        findItem(_window, u"searchField"_s)->forceActiveFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(findItem(_window, u"searchField"_s)->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_A);
        QTest::keyClick(_window, Qt::Key_N);
        QTRY_COMPARE(rowNames(), u"Mango.jpg"_s);
        QTest::keyClick(_window, Qt::Key_Backspace);
        QTest::keyClick(_window, Qt::Key_Backspace);
        QTRY_COMPARE(rowNames(), u"apple.txt, Mango.jpg, Zebra.pdf"_s);

        QVERIFY(click(_window, u"filterButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"filter_pdf"_s)));
        QVERIFY(click(_window, u"filter_pdf"_s));
        QTRY_COMPARE(rowNames(), u"Zebra.pdf"_s);
        QCOMPARE(findItem(_window, u"filterButton"_s)->property("text").toString().section(u' ', 0, 0),
                 u"PDF"_s);

        // The only row: star it, open it, then delete it (cancelled first).
        // Looked up anew for each click: the view may make a row's item again at any time.
        const auto zebra = [this](const char *button) {
            QQuickItem *row = rowShowing(u"Zebra.pdf"_s);
            return row ? childNamed(row, QString::fromLatin1(button)) : nullptr;
        };
        QTRY_VERIFY(zebra("starButton"));
        QVERIFY(clickItem(_window, zebra("starButton")));
        QTRY_VERIFY(std::any_of(store.files().cbegin(), store.files().cend(), [](const ReceivedFile &file) {
            return file.name() == u"Zebra.pdf"_s && file.isFavorite();
        }));
        QVERIFY(clickItem(_window, zebra("openButton")));
        QTRY_COMPARE(opened.paths, QStringList{QDir(folder).filePath(u"Zebra.pdf"_s)});

        QVERIFY(clickItem(_window, zebra("deleteButton")));
        QTRY_VERIFY(shown(findItem(_window, u"cancelDeleteButton"_s)));
        QCOMPARE(textOf(_window, u"deleteQuestion"_s),
                 u"Remove \"Zebra.pdf\" from Received Files and delete it from this PC?"_s);
        QVERIFY(click(_window, u"cancelDeleteButton"_s));
        QTRY_VERIFY(!shown(findItem(_window, u"cancelDeleteButton"_s)));
        QCOMPARE(store.files().size(), 3);
        QVERIFY(QFile::exists(QDir(folder).filePath(u"Zebra.pdf"_s)));
        QVERIFY(clickItem(_window, zebra("deleteButton")));
        QTRY_VERIFY(shown(findItem(_window, u"confirmDeleteButton"_s)));
        QVERIFY(click(_window, u"confirmDeleteButton"_s));
        QTRY_COMPARE(store.files().size(), 2);
        QVERIFY(!QFile::exists(QDir(folder).filePath(u"Zebra.pdf"_s)));
        // Nothing left under "PDF only": the empty state.
        QTRY_VERIFY(shown(findItem(_window, u"emptyState"_s)));

        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }

    // A long list scrolled down and up, re-sorted and filtered: each row in sight shows its own
    // entry, with its own picture (a row shown again for another entry keeps nothing of the one
    // before, not even the keyboard focus), decoded at the size shown; rows out of sight ask for no
    // picture.
    void receivedFilesRowsWhileScrolling()
    {
        ReceivedFilesStore &store = _app->receivedFilesStore();
        const QString folder = QDir(_home->path()).filePath(u"received/long"_s);
        QVERIFY(QDir().mkpath(folder));
        // Every third entry a document, the others photos of a colour of their own, larger than shown.
        QHash<QString, QColor> colours;
        QHash<QString, QUrl> urls;
        for (int i = 0; i < 45; ++i) {
            const bool document = i % 3 == 2;
            const QString name =
                (document ? u"Notes %1.txt"_s : u"Photo %1.png"_s).arg(i, 2, 10, QChar(u'0'));
            const QString path = QDir(folder).filePath(name);
            if (document) {
                writeAll(path, "notes");
            } else {
                QImage photo(400, 300, QImage::Format_RGB32);
                photo.fill(QColor::fromHsv(i * 8, 220, 220));
                QVERIFY(photo.save(path));
                colours.insert(name, photo.pixelColor(0, 0));
                urls.insert(name, QUrl::fromLocalFile(path));
            }
            await(store.recordCompleted(name, path, QFileInfo(path).size(), u"Pixel 8"_s));
        }

        QVERIFY(click(_window, u"nav_receivedFiles"_s));
        QQuickItem *table = nullptr;
        QTRY_VERIFY((table = findItem(_window, u"receivedTable"_s)) && shown(table));
        auto *model = qvariant_cast<QAbstractItemModel *>(
            findItem(_window, u"receivedFilesScreen"_s)->property("model"));
        QVERIFY(model);
        auto *content = table->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        const auto itemAt = [table](int index) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(table, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                                      Q_ARG(int, index));
            return item;
        };
        // The entries whose rows are in sight, by the view's own reckoning.
        const auto indexesInSight = [table, &itemAt] {
            const qreal top = table->property("contentY").toReal();
            QList<int> indexes;
            // From the row at the top, each next row down to the view's lower edge.
            for (qreal y = top; y < top + table->height() && indexes.size() < 100;) {
                int index = -1;
                QMetaObject::invokeMethod(table, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 8),
                                          Q_ARG(qreal, y));
                QQuickItem *row = index >= 0 ? itemAt(index) : nullptr;
                if (!row) {
                    break;
                }
                indexes.append(index);
                y = row->y() + row->height();
            }
            return indexes;
        };
        // The entry whose row was given the keyboard focus.
        QString focused;
        // What a row in sight shows that is not its entry's, or nothing.
        const auto wrongInSight = [&](const QImage &screen) -> QString {
            QList<QQuickItem *> checked;
            for (const int index : indexesInSight()) {
                const QString name = model->index(index, 0).data(Qt::DisplayRole).toString();
                QQuickItem *row = itemAt(index);
                if (!row || row->property("name").toString() != name) {
                    return u"row %1 is not %2"_s.arg(index).arg(name);
                }
                checked.append(row);
                if (row->hasActiveFocus() && name != focused) {
                    return u"%1 has the keyboard focus of %2"_s.arg(name, focused);
                }
                QQuickItem *picture = childNamed(row, u"previewPicture"_s);
                QQuickItem *icon = childNamed(row, u"previewIcon"_s);
                if (!colours.contains(name)) {
                    if (shown(picture) || !shown(icon)) {
                        return name + u" shows a picture"_s;
                    }
                    continue;
                }
                if (picture->property("source").toUrl() != urls.value(name)) {
                    return name + u" asks for "_s + picture->property("source").toUrl().toString();
                }
                if (!shown(picture)) {
                    return name + u" shows no picture yet"_s;
                }
                // Decoded at the size shown (cropped to the square), not at the file's.
                if (std::min(picture->implicitWidth(), picture->implicitHeight()) != picture->height()) {
                    return u"%1 decoded at %2x%3"_s.arg(name)
                        .arg(picture->implicitWidth())
                        .arg(picture->implicitHeight());
                }
                // On screen, where the whole picture lies within the view.
                const QRectF area =
                    picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height()));
                if (!table->mapRectToScene(QRectF(0, 0, table->width(), table->height())).contains(area)) {
                    continue;
                }
                const QColor seen = screen.pixelColor(area.center().toPoint());
                const QColor wanted = colours.value(name);
                if (std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                        std::abs(seen.blue() - wanted.blue()) >
                    12) {
                    return u"%1 shows %2, not %3"_s.arg(name, seen.name(), wanted.name());
                }
            }
            // The rows the view keeps out of sight.
            const auto rows = content->childItems();
            for (QQuickItem *row : rows) {
                QQuickItem *picture = childNamed(row, u"previewPicture"_s);
                if (!checked.contains(row) && picture && !picture->property("source").toUrl().isEmpty()) {
                    return u"a row out of sight asks for "_s + picture->property("source").toUrl().toString();
                }
            }
            return {};
        };
        // Whether all is right at last (the pictures come in their own time).
        const auto rightAt = [&](const char *where) {
            QString wrong;
            QDeadlineTimer deadline(kWaitMs);
            while (!(wrong = wrongInSight(_window->grabWindow())).isEmpty() && !deadline.hasExpired()) {
                QTest::qWait(20);
            }
            if (!wrong.isEmpty()) {
                qWarning().noquote() << where << wrong;
            }
            return wrong.isEmpty();
        };

        QVERIFY(rightAt("at the top"));
        // A row with the keyboard focus, then the whole list scrolled through, down and up again.
        QTRY_VERIFY(itemAt(1));
        focused = itemAt(1)->property("name").toString();
        itemAt(1)->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(itemAt(1)->hasActiveFocus());
        const qreal end = table->property("contentHeight").toReal() - table->height();
        for (qreal y = 0; y < end; y += 150) {
            table->setProperty("contentY", y);
            QVERIFY(rightAt("scrolling down"));
        }
        for (qreal y = end; y > 0; y -= 150) {
            table->setProperty("contentY", y);
            QVERIFY(rightAt("scrolling up"));
        }
        table->setProperty("contentY", end / 2);
        QVERIFY(rightAt("in the middle"));

        // The same rows shown in another order, then fewer of them, then all again (with the keyboard
        // focus elsewhere: the view gives it to its current row).
        findItem(_window, u"searchField"_s)->forceActiveFocus(Qt::TabFocusReason);
        focused.clear();
        QVERIFY(QMetaObject::invokeMethod(model, "clickName"));
        QVERIFY(rightAt("sorted by name"));
        model->setProperty("filter", u"images"_s);
        QVERIFY(rightAt("images only"));
        model->setProperty("filter", u"all"_s);
        QVERIFY(rightAt("all again"));

        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }

    void transferSettingsToggle()
    {
        offer("Scan.pdf");
        QTRY_VERIFY(shown(findItem(_window, u"transferWindow"_s)));
        QVERIFY(click(_window, u"transferSettingsButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"autoAcceptSwitch"_s)));
        QVERIFY(click(_window, u"autoAcceptSwitch"_s));
        QTRY_VERIFY(controller().transfers().autoAccept());
        QVERIFY(click(_window, u"hideSmallSwitch"_s));
        QTRY_VERIFY(controller().transfers().hideCompleteUnder5Mb());
        QVERIFY(click(_window, u"closeSettingsButton"_s));
        QTRY_COMPARE(textOf(_window, u"autoAcceptLine"_s),
                     u"Auto-accept is ON. Incoming files start right away."_s);
        // The title bar's Close declines an unfinished transfer.
        QVERIFY(click(_window, u"closeTransferButton"_s));
        QTRY_VERIFY(!controller().transfers().current());

        // With auto-accept on, the next offer opens straight into receiving.
        offer("Photo.jpg");
        QTRY_COMPARE(textOf(_window, u"transferStatusLine"_s), u"Receiving file..."_s);
        QVERIFY(!findItem(_window, u"acceptButton"_s)->isEnabled());
        QVERIFY(click(_window, u"closeTransferButton"_s));
        QTRY_VERIFY(!controller().transfers().current());
    }

    // While a file comes from the phone the bar counts it and shows the speed its upload measured;
    // once it is saved, nothing is in progress, although the finished record keeps its last speed.
    void statusBarDuringAReceive()
    {
        const auto bar = [this](const char *name) {
            return textOf(_window, QString::fromLatin1(name));
        };
        QCOMPARE(bar("filesInProgress"), u"0 files in progress"_s);
        // With auto-accept the offer goes straight to receiving; over 5 MB, the finished transfer
        // stays on screen.
        controller().setAutoAcceptTransfers(true);
        const qint64 size = 6 * 1024 * 1024;
        offer("Holiday.mp4", size);
        QTRY_COMPARE(textOf(_window, u"transferStatusLine"_s), u"Receiving file..."_s);
        QVERIFY(click(_window, u"minimizeButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"miniCard"_s)));
        QVERIFY(shown(findItem(_window, u"statusBar"_s)));
        QCOMPARE(bar("filesInProgress"), u"1 files in progress"_s);
        QCOMPARE(bar("speed"), u"0 B/s"_s);

        // The phone uploads a piece at a time until the transfer has measured its speed.
        RawHttpClient phone;
        QVERIFY(await(phone.connect(static_cast<quint16>(controller().advertisedPort()))));
        phone.send("POST /api/v1/transfer/" + controller().transfers().current()->transferId().toUtf8() +
                   "/data HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n");
        const qint64 piece = 64 * 1024;
        qint64 sent = 0;
        for (; sent < size - piece && bar("speed") == u"0 B/s"_s; sent += piece) {
            phone.send(QByteArray(piece, 'v'));
            QTest::qWait(20);
        }
        QVERIFY(controller().transfers().current()->bytesPerSecond() > 0);
        QCOMPARE(bar("filesInProgress"), u"1 files in progress"_s);
        QCOMPARE(bar("speed"),
                 ScreenRules::transferSpeed(controller().transfers().current()->bytesPerSecond()));

        phone.send(QByteArray(size - sent, 'v'));
        const std::optional<RawResponse> answer = await(phone.read());
        QVERIFY(answer.has_value());
        QCOMPARE(answer->status, 200);
        QTRY_COMPARE(controller().transfers().current()->phase(), IncomingTransferPhase::complete);
        QVERIFY(controller().transfers().current()->bytesPerSecond() > 0);
        QCOMPARE(bar("filesInProgress"), u"0 files in progress"_s);
        QCOMPARE(bar("speed"), u"0 B/s"_s);
        QTRY_VERIFY(shown(findItem(_window, u"closeCompleteButton"_s)));
        QVERIFY(click(_window, u"closeCompleteButton"_s));
        QTRY_VERIFY(!controller().transfers().current());
    }

    void connectionScreen()
    {
        QVERIFY(click(_window, u"nav_connection"_s));
        QTRY_VERIFY(shown(findItem(_window, u"connectionScreen"_s)));
        QTRY_COMPARE(findItem(_window, u"preferredPortField"_s)->property("text").toString(), u"5656"_s);
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        const auto field = [this](const char *name) {
            return findItem(_window, QString::fromLatin1(name));
        };
        const auto text = [&](const char *name) {
            return field(name)->property("text").toString();
        };

        // Letters do nothing in a port field, and a sixth digit is refused.
        typeInto(_window, field("preferredPortField"), u"ab1234567"_s);
        QCOMPARE(text("preferredPortField"), u"12345"_s);
        typeInto(_window, field("deviceNameField"), u"Studio PC"_s);

        // FTP on without a password: refused, with the reason under the sections; the switch stays on.
        scrollIntoView(field("ftpSwitch"));
        QVERIFY(click(_window, u"ftpSwitch"_s));
        typeInto(_window, field("ftpPasswordField"), QString());
        QVERIFY(click(_window, u"saveButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"saveError"_s),
                                  u"FTP password is required when FTP is enabled."_s, kSaveMs);
        QVERIFY(field("ftpSwitch")->property("checked").toBool());
        QVERIFY(!controller().connectionSettings().ftpEnabled());

        // The password is hidden until the eye is pressed.
        typeInto(_window, field("ftpPasswordField"), u"pass word"_s);
        QCOMPARE(field("ftpPasswordField")->property("echoMode").toInt(), 2); // TextInput.Password
        QVERIFY(click(_window, u"passwordToggle"_s));
        QCOMPARE(field("ftpPasswordField")->property("echoMode").toInt(), 0); // TextInput.Normal
        QCOMPARE(field("passwordToggle")->property("tip").toString(), u"Hide password"_s);

        QVERIFY(click(_window, u"saveButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"snackBarText"_s), u"Connection settings saved"_s,
                                  kSaveMs);
        QCOMPARE(textOf(_window, u"saveError"_s), QString());
        const ConnectionSettings saved = controller().connectionSettings();
        QCOMPARE(saved.preferredPort(), 12345);
        QVERIFY(saved.ftpEnabled());
        QCOMPARE(saved.ftpPassword(), u"pass word"_s);
        QCOMPARE(controller().phone().identity()->deviceName(), u"Studio PC"_s);
        // The application now serves its save folder over FTP.
        QVERIFY(ftpListing(2121, u"kestrelink"_s, u"pass word"_s).has_value());

        // Another FTP port: the server moves there.
        const int moved = freePort();
        typeInto(_window, field("ftpPortField"), QString::number(moved));
        QVERIFY(click(_window, u"saveButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(controller().connectionSettings().ftpPort() == moved, kSaveMs);
        QTRY_VERIFY(ftpListing(moved, u"kestrelink"_s, u"pass word"_s).has_value());
        QVERIFY(!ftpListing(2121, u"kestrelink"_s, u"pass word"_s).has_value());

        // A port another program holds: the reason is shown and the settings stay as they were.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
        typeInto(_window, field("ftpPortField"), QString::number(squatter.serverPort()));
        QVERIFY(click(_window, u"saveButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(textOf(_window, u"saveError"_s).startsWith(u"Could not apply settings: "_s),
                                 kSaveMs);
        QVERIFY(textOf(_window, u"controllerError"_s).isEmpty() ||
                textOf(_window, u"controllerError"_s).startsWith(u"FTP could not listen on port"_s));
        QCOMPARE(controller().connectionSettings().ftpPort(), moved);
        QVERIFY(ftpListing(moved, u"kestrelink"_s, u"pass word"_s).has_value());

        QVERIFY(click(_window, u"resetButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"snackBarText"_s),
                                  u"Connection settings reset to defaults"_s, kSaveMs);
        QTRY_COMPARE(text("preferredPortField"), u"5656"_s);
        QVERIFY(!controller().connectionSettings().ftpEnabled());
        QVERIFY(!field("ftpSwitch")->property("checked").toBool());

        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }

    void sendFilesScreen()
    {
        // The paired phone answers at a scripted phone on loopback.
        ScriptedPhone phone;
        phone.discoverBody =
            R"({"success":true,"id":"phone-1","name":"Pixel 8","platform":"android","role":"phone"})";
        await(controller().phone().rememberEndpoint(u"127.0.0.1"_s, phone.fake.port()));
        QTemporaryDir files;
        // Far larger than the loopback buffers hold, so that Pause lands in the middle of it.
        QByteArray big(24 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i) {
            big[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
        }
        const QString a = files.filePath(u"notes.txt"_s);
        const QString b = files.filePath(u"video.mp4"_s);
        const QString c = files.filePath(u"report.pdf"_s);
        writeAll(a, "hello phone");
        writeAll(b, big);
        writeAll(c, QByteArray(2048, 'p'));

        QVERIFY(click(_window, u"nav_sendFiles"_s));
        QQuickItem *screen = findItem(_window, u"sendFilesScreen"_s);
        QTRY_VERIFY(shown(screen));
        auto *model = screen->property("model").value<SendFilesScreenModel *>();
        QVERIFY(model);
        RecordingPlatform chooser;
        model->setPlatform(chooser);
        const auto item = [this](const char *name) {
            return findItem(_window, QString::fromLatin1(name));
        };
        const auto text = [this](const char *name) {
            return textOf(_window, QString::fromLatin1(name));
        };

        // Empty: the drop zone, and nothing to send.
        QCOMPARE(text("phonePillText"), u"Connected · Pixel 8"_s);
        QVERIFY(shown(item("dropZone")));
        QVERIFY(!shown(item("progressHero")));
        QCOMPARE(text("primarySendButton"), u"Send Files"_s);
        QVERIFY(!item("primarySendButton")->isEnabled());
        QVERIFY(!item("resetListButton")->isEnabled());

        // A cancelled chooser changes nothing; a choice joins the queue in the chooser's order.
        QVERIFY(click(_window, u"chooseFilesButton"_s));
        QTRY_COMPARE(chooser.pickerTitles, QStringList{u"Choose files to send"_s});
        QVERIFY(shown(item("dropZone")));
        chooser.chosenFiles = {a, b, c};
        QVERIFY(click(_window, u"chooseFilesButton"_s));
        QTRY_VERIFY(shown(item("progressHero")));
        QVERIFY(!shown(item("dropZone")));
        QCOMPARE(controller().sending().files().size(), 3);
        QCOMPARE(controller().sending().files()[1].path(), b);
        QCOMPARE(text("heroTitle"), u"Ready to send"_s);
        QCOMPARE(text("heroCountLine"), u"0 of 3 files"_s);
        QCOMPARE(text("ringPercent"), u"0%"_s);
        QVERIFY(text("filesSummary").startsWith(u"3 · "_s));
        QVERIFY(shown(item("addFilesButton")));
        QVERIFY(item("primarySendButton")->isEnabled());

        // Send; during the upload of the big file the screen shows the run, and Pause pauses it.
        struct DuringRun {
            QString title, primary, active;
            bool primaryEnabled = true, pauseShown = false, addShown = true, resetEnabled = false;
        } during;
        phone.fake.onBody = [&](const FakePhone::Request &request) {
            if (request.body.size() < 1024 * 1024 || !controller().sending().isSending()) {
                return;
            }
            phone.fake.onBody = nullptr;
            during = {text("heroTitle"),
                      text("primarySendButton"),
                      text("heroActiveLine"),
                      item("primarySendButton")->isEnabled(),
                      shown(item("pauseButton")),
                      shown(item("addFilesButton")),
                      item("resetListButton")->isEnabled()};
            click(_window, u"pauseButton"_s);
        };
        QVERIFY(click(_window, u"primarySendButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(text("heroTitle"), u"Paused"_s, kSaveMs);
        QCOMPARE(during.title, u"Sending to Pixel 8"_s);
        QCOMPARE(during.primary, u"Sending…"_s);
        QCOMPARE(during.active, u"File 2 of 3"_s);
        QVERIFY(!during.primaryEnabled);
        QVERIFY(during.pauseShown);
        QVERIFY(!during.addShown);
        QVERIFY(during.resetEnabled);
        QTRY_VERIFY(!shown(item("pauseButton")));
        QCOMPARE(text("primarySendButton"), u"Resume"_s);
        QVERIFY(item("primarySendButton")->isEnabled());
        QCOMPARE(text("heroCountLine"), u"1 of 3 files"_s);
        QCOMPARE(text("heroActiveLine"), u"File 2 of 3"_s);
        QCOMPARE(text("heroActiveName"), u"video.mp4"_s);
        QTRY_COMPARE(phone.dataRequests().size(), 2);
        const QByteArray held = phone.dataRequests()[1].body;
        QVERIFY(!phone.dataRequests()[1].complete);

        // Resume goes on from what the phone holds, and the queue ends sent.
        phone.offer = [&held](const Json &, const QString &id) {
            return FakePhone::answer(200, QByteArray::fromStdString(Json{{"success", true},
                                                                         {"transferId", toStd(id)},
                                                                         {"accepted", true},
                                                                         {"receivedBytes", held.size()}}
                                                                        .dump()));
        };
        QVERIFY(click(_window, u"primarySendButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(text("heroTitle"), u"All files sent"_s, kSaveMs);
        QCOMPARE(text("heroCountLine"), u"3 of 3 files"_s);
        QCOMPARE(text("ringPercent"), u"100%"_s);
        QCOMPARE(text("primarySendButton"), u"Send Files"_s);
        QVERIFY(!item("primarySendButton")->isEnabled());
        QCOMPARE(held + phone.dataRequests()[2].body, big);

        // Reset list empties the queue.
        QVERIFY(click(_window, u"resetListButton"_s));
        QTRY_VERIFY(shown(item("dropZone")));
        QVERIFY(controller().sending().files().isEmpty());
        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }
    // While files go to the phone the bar counts those not sent yet and shows the upload's speed;
    // once all are sent, nothing is in progress.
    void statusBarDuringASend()
    {
        ScriptedPhone phone;
        phone.discoverBody =
            R"({"success":true,"id":"phone-1","name":"Pixel 8","platform":"android","role":"phone"})";
        await(controller().phone().rememberEndpoint(u"127.0.0.1"_s, phone.fake.port()));
        QTemporaryDir files;
        const QByteArray big(4 * 1024 * 1024, 'm');
        const QStringList paths{files.filePath(u"notes.txt"_s), files.filePath(u"movie.mp4"_s),
                                files.filePath(u"scan.pdf"_s)};
        writeAll(paths[0], "hello phone");
        writeAll(paths[1], big);
        writeAll(paths[2], QByteArray(2048, 'p'));
        const auto text = [this](const char *name) {
            return textOf(_window, QString::fromLatin1(name));
        };

        QVERIFY(click(_window, u"nav_sendFiles"_s));
        QQuickItem *screen = findItem(_window, u"sendFilesScreen"_s);
        QTRY_VERIFY(shown(screen));
        RecordingPlatform chooser;
        chooser.chosenFiles = paths;
        screen->property("model").value<SendFilesScreenModel *>()->setPlatform(chooser);
        QVERIFY(click(_window, u"chooseFilesButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"progressHero"_s)));
        // Queued is not in progress.
        QCOMPARE(text("filesInProgress"), u"0 files in progress"_s);

        // The phone holds its answer to the big file until the bar has shown the upload's speed.
        struct {
            QString files, speed, active;
            qint64 measured = 0;
        } during;
        const FakePhone::Script answer = phone.fake.script;
        phone.fake.script = [&](const FakePhone::Request &request) {
            if (request.path.endsWith("/data") && request.body.size() == big.size()) {
                for (int i = 0; i < 500 && text("speed") == u"0 B/s"_s; ++i) {
                    QTest::qWait(10);
                }
                during = {text("filesInProgress"), text("speed"), text("heroActiveLine"),
                          controller().activity().activity().bytesPerSecond()};
            }
            return answer(request);
        };
        QVERIFY(click(_window, u"primarySendButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(text("heroTitle"), u"All files sent"_s, kSaveMs);
        QCOMPARE(during.active, u"File 2 of 3"_s);
        QCOMPARE(during.files, u"2 files in progress"_s);
        QVERIFY(during.measured > 0);
        QCOMPARE(during.speed, ScreenRules::transferSpeed(during.measured));
        QCOMPARE(text("filesInProgress"), u"0 files in progress"_s);
        QCOMPARE(text("speed"), u"0 B/s"_s);

        QVERIFY(click(_window, u"resetListButton"_s));
        QTRY_VERIFY(shown(findItem(_window, u"dropZone"_s)));
        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }

    void settingsScreen()
    {
        QVERIFY(click(_window, u"nav_settings"_s));
        QTRY_VERIFY(shown(findItem(_window, u"settingsScreen"_s)));
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        ThemeController &settings = _app->themeController();
        const auto item = [this](const char *name) {
            return findItem(_window, QString::fromLatin1(name));
        };
        // Dialogs are popups, not items: they hang on the screen that declares them.
        const auto dialogNamed = [this](const char *name) {
            return findNamedInQuickTree(_window->contentItem(), QString::fromLatin1(name));
        };
        const auto sectionsShown = [&] {
            QStringList names;
            for (const char *name :
                 {"appearanceSection", "transfersSection", "securitySection", "aboutSection"}) {
                if (shown(item(name))) {
                    names << QString::fromLatin1(name);
                }
            }
            return names;
        };

        // The search narrows the sections by keyword.
        typeInto(_window, item("settingsSearch"), u"update"_s);
        QTRY_COMPARE(sectionsShown(), QStringList{u"aboutSection"_s});
        typeInto(_window, item("settingsSearch"), u"net"_s);
        QTRY_COMPARE(sectionsShown(), QStringList{u"securitySection"_s});
        typeInto(_window, item("settingsSearch"), u"x"_s);
        QTRY_COMPARE(sectionsShown(), QStringList{});
        QVERIFY(shown(item("noMatch")));
        QCOMPARE(textOf(_window, u"noMatch"_s), u"No settings match \u201Cx\u201D."_s);
        typeInto(_window, item("settingsSearch"), QString());
        QTRY_COMPARE(sectionsShown().size(), 4);
        QVERIFY(!shown(item("noMatch")));

        // Dark applies at once, before saving, and drops the unsaved switch.
        QVERIFY(item("desktopNotificationsSwitch")->property("checked").toBool());
        QVERIFY(click(_window, u"desktopNotificationsSwitch"_s));
        QVERIFY(!item("desktopNotificationsSwitch")->property("checked").toBool());
        const QColor lightBackground = _window->color();
        QVERIFY(click(_window, u"themeSegment_dark"_s));
        QCOMPARE(settings.mode(), ThemeMode::dark);
        QTRY_VERIFY(_window->color() != lightBackground);
        QCOMPARE(textOf(_window, u"accentText"_s), u"#2DD4BF"_s);
        QTRY_VERIFY(item("desktopNotificationsSwitch")->property("checked").toBool());

        // Save: the switches reach the settings, and the shown default folder becomes the custom one.
        scrollIntoView(item("notifyAfterReceiveSwitch"));
        QVERIFY(click(_window, u"notifyAfterReceiveSwitch"_s));
        QVERIFY(click(_window, u"autoAcceptSwitch"_s));
        QVERIFY(click(_window, u"saveButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"snackBarText"_s), u"Settings saved"_s, kSaveMs);
        QVERIFY(!settings.notifyAfterReceive());
        QVERIFY(settings.customSaveFolder().has_value());
        QVERIFY(controller().transfers().autoAccept());

        QVERIFY(click(_window, u"resetButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"snackBarText"_s), u"Settings reset to defaults"_s,
                                  kSaveMs);
        QCOMPARE(settings.mode(), ThemeMode::system);
        QVERIFY(settings.notifyAfterReceive());
        QVERIFY(!settings.customSaveFolder().has_value());
        QVERIFY(!controller().transfers().autoAccept());
        QTRY_VERIFY(item("notifyAfterReceiveSwitch")->property("checked").toBool());

        // The paired devices dialog lists the phone paired earlier; "Unpair" unpairs it and the dialog
        // stays open with the line for no phone.
        scrollIntoView(item("managePairedDevices"));
        QVERIFY(click(_window, u"managePairedDevices"_s));
        QObject *pairedDialog = dialogNamed("pairedDevicesDialog");
        QVERIFY(pairedDialog);
        QTRY_VERIFY(pairedDialog->property("opened").toBool());
        QVERIFY(controller().phone().device().has_value());
        QTRY_VERIFY(shown(item("pairedDeviceRow")));
        QVERIFY(!shown(item("noPairedDevice")));
        QCOMPARE(textOf(_window, u"pairedDeviceName"_s), controller().phone().device()->name());
        QCOMPARE(textOf(_window, u"pairedDeviceDetail"_s), u"android · phone-1"_s);
        QVERIFY(click(_window, u"unpairButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!controller().phone().device().has_value(), kSaveMs);
        QTRY_VERIFY(shown(item("noPairedDevice")));
        QVERIFY(pairedDialog->property("visible").toBool());
        QCOMPARE(textOf(_window, u"noPairedDevice"_s), u"No phone is paired right now."_s);
        QVERIFY(click(_window, u"closePairedDevices"_s));
        QTRY_VERIFY(!pairedDialog->property("visible").toBool());

        // "Check now" finds build 13 and opens the update dialog; it downloads, verifies and waits
        // for "Install".
        scrollIntoView(item("checkUpdatesButton"));
        QCOMPARE(textOf(_window, u"checkUpdatesButton"_s), u"Check now"_s);
        QVERIFY(click(_window, u"checkUpdatesButton"_s));
        QObject *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = dialogNamed("updateDialog")), kSaveMs);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kSaveMs);
        QCOMPARE(dialog->property("title").toString(), u"Update available"_s);
        QCOMPARE(textOf(_window, u"updateSummary"_s), u"Kestrelink 1.5.0 is ready. You have v1.4.2."_s);
        QCOMPARE(textOf(_window, u"updateNotes"_s), u"Faster transfers"_s);
        QCOMPARE(textOf(_window, u"updateDetail"_s),
                 u"Download kestrelink-1.5.0.deb (655.4 KB) then install."_s);
        QVERIFY(shown(item("updateLater")));
        QCOMPARE(textOf(_window, u"updateMainAction"_s), u"Download"_s);

        QVERIFY(click(_window, u"updateMainAction"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"updateMainAction"_s), u"Cancel"_s, kWaitMs);
        QVERIFY(!shown(item("updateLater")));
        QVERIFY(shown(item("updateProgress")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"updateMainAction"_s), u"Install"_s, kSaveMs);
        QCOMPARE(dialog->property("title").toString(), u"Update ready to install"_s);
        QVERIFY(textOf(_window, u"updateDetail"_s).startsWith(u"Download complete."_s));
        QVERIFY(shown(item("updateLater")));
        QVERIFY(click(_window, u"updateLater"_s));
        QTRY_VERIFY(!dialog->property("visible").toBool());

        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }

    // Files named on a command line (or handed over by a later start): the window comes up on Send
    // Files with those that can be sent in the queue, and nothing is sent until the user sends.
    void filesFromTheCommandLine()
    {
        controller().sending().clearPhoneSendFiles();
        QTemporaryDir files;
        const QString notes = files.filePath(u"notes.txt"_s);
        writeAll(notes, "for the phone");
        _app->sendFiles({notes, files.filePath(u"missing.txt"_s)});
        QTRY_VERIFY(shown(findItem(_window, u"sendFilesScreen"_s)));
        QCOMPARE(controller().sending().files().size(), 1);
        QCOMPARE(controller().sending().files().constFirst().path(), notes);
        QVERIFY(!controller().sending().isSending());
        // Asked again after the user went elsewhere, the window comes back to Send Files.
        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
        _app->sendFiles({notes});
        QTRY_VERIFY(shown(findItem(_window, u"sendFilesScreen"_s)));
        QCOMPARE(controller().sending().files().size(), 1);
        controller().sending().clearPhoneSendFiles();
        QVERIFY(click(_window, u"nav_home"_s));
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
