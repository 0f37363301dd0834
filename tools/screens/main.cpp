// Renders every state of the window to PNG files, light and dark, wide and narrow, from fixed fake
// data: the real application runs offscreen with a fresh home folder, a fake phone answers its
// nearby scans, and the controller is driven through its own operations. The transfer window and
// mini card are shown with fixed transfer records.
//
// Every state is also checked for overlapping or off-window texts and controls; the faults are printed
// and make the exit code 3. With --check instead of a folder it only checks.
//
// With --pseudo-check it checks instead, in one look (light, wide), that every text on screen went
// through a translation: it loads the pseudo translation (every text as ⟦text⟧, built from the
// sources: translations/) and reports each shown text with letters outside the marks, other than the
// fixtures' own data (see `isFixtureData`).
//
// It starts the app's network services, so run it in a loopback-only namespace:
//   tests/support/sandbox isolated build/dev/bin/screens docs/screens
#include "app/app.h"

#include "app/quick_item_lookup.h"
#include "features/connection/ui/firewall_row_model.h"
#include "features/pairing/pairing_controller.h"
#include "features/sending/models/transfer_activity.h"
#include "features/sending/ui/views/send_files_screen_model.h"
#include "features/settings/ui/update_dialog_model.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "../event_loop_wait.h"
#include "app/qml_plugins.h"
#include "layout_inspector.h"

using namespace kestrelink;
using namespace Qt::StringLiterals;

using tooling::finish;
using tooling::wait;

namespace {

bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 25) {
        if (condition()) {
            return true;
        }
        wait(25);
    }
    return condition();
}

// A phone on the LAN for the nearby list: answers discover probes with two announces when asked to.
class FakePhones {
public:
    FakePhones()
    {
        _socket.bind(QHostAddress::AnyIPv4, 0);
        QObject::connect(&_socket, &QUdpSocket::readyRead, [this] {
            while (_socket.hasPendingDatagrams()) {
                const QNetworkDatagram probe = _socket.receiveDatagram();
                if (!answering) {
                    continue;
                }
                for (
                    const char *announce :
                    {R"({"app":"kestrelink","type":"announce","v":1,"id":"phone-1","name":"Pixel 8","ip":"192.168.1.30","port":5656,"platform":"android","role":"phone"})",
                     R"({"app":"kestrelink","type":"announce","v":1,"id":"phone-2","name":"Ana's Galaxy","ip":"192.168.1.31","port":5656,"platform":"android","role":"phone"})"}) {
                    _socket.writeDatagram(QByteArray(announce), probe.senderAddress(),
                                          static_cast<quint16>(probe.senderPort()));
                }
            }
        });
    }
    quint16 port() const { return _socket.localPort(); }
    bool answering = false;

private:
    QUdpSocket _socket;
};

// Where every shown text and control lies, and its size, as seen from the window.
std::vector<std::pair<const QQuickItem *, QRectF>> layoutSignature(QQuickWindow *window)
{
    std::vector<std::pair<const QQuickItem *, QRectF>> signature;
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0) {
            return;
        }
        if (LayoutInspector::isText(item) || LayoutInspector::isControl(item)) {
            // The centre and the item's own size: a spinner that turns in place is not moving.
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            signature.emplace_back(item, QRectF(centre, QSizeF(item->width(), item->height())));
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            visit(child);
        }
    };
    visit(window->contentItem());
    return signature;
}

// Every text the window shows, as the layout check sees them: visible, not faded out.
QStringList visibleTexts(QQuickWindow *window)
{
    QStringList texts;
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0) {
            return;
        }
        if (LayoutInspector::isText(item)) {
            const QString text = item->property("text").toString();
            if (!text.trimmed().isEmpty()) {
                texts.append(text);
            }
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            visit(child);
        }
    };
    visit(window->contentItem());
    return texts;
}

// What the screens show that is data, not the app's text: it comes from the fixtures below and from
// the fake phones (file, phone and computer names, the platform and id a phone announces, the update
// feed's notes and failure, the save folder's path) or is written from numbers (sizes with the app's
// units, times of day, addresses, versions, the accent colour), or it is a command to type in a
// terminal (the firewall's). A part of a text is exempt only where it is the whole of what lies
// between the marks and the separators (" · ", " • ") around it.
bool isFixtureData(const QString &part)
{
    static const QStringList names{
        u"Invoice_March.pdf"_s,
        u"IMG_2041.jpg"_s,
        u"Whiteboard.png"_s,
        u"Boarding pass.pdf"_s,
        u"Receipt-0193.jpeg"_s,
        u"Quarterly report 2026.pdf"_s,
        u"Sunset at the lake.jpg"_s,
        u"Receipt 2026-03.pdf"_s,
        u"Notes.txt"_s,
        u"Lease agreement.pdf"_s,
        u"Holiday video.mp4"_s,
        u"Pixel 8"_s,
        u"Galaxy S23"_s,
        u"Ana's Galaxy"_s,
        u"Studio PC"_s,
        u"Guesser"_s,
        u"android"_s,
        u"phone-1"_s,
        u"kestrelink"_s,
        u"Kestrelink"_s, // the product's name
        u"Phone"_s,      // the sender stored for a file found in the save folder
        // The short type labels, stored with each received file and searched: abbreviations.
        u"PDF"_s,
        u"IMG"_s,
        u"VID"_s,
        u"AUD"_s,
        u"DOC"_s,
        u"XLS"_s,
        u"PPT"_s,
        u"ZIP"_s,
        u"TXT"_s,
        u"APK"_s,
        u"FILE"_s,
        u"Faster transfers on busy Wi-Fi and a clearer pairing screen."_s,
        u"The installer did not match its checksum and was deleted."_s,
    };
    static const QRegularExpression formatted(
        uR"(^(\d[\d.,]*\s?(B|KB|MB|GB)(/s)?|\d{1,2}:\d{2}(\s?[AP]M)?|[\d.:]+|v?\d+(\.\d+)+|#[0-9A-Fa-f]{6})$)"_s);
    const QString trimmed = part.trimmed();
    return names.contains(trimmed) || formatted.match(trimmed).hasMatch() ||
           trimmed.startsWith(u"Documents/Kestrelink"_s) || trimmed.startsWith(u"sudo "_s);
}

// What a text shows outside the pseudo translation's marks (⟦…⟧, which may nest: an argument that is
// itself a translated text) and is not data, split where the marks and separators were.
QStringList outsideMarks(QString text)
{
    static const QRegularExpression innermost(u"\u27e6[^\u27e6\u27e7]*\u27e7"_s);
    static const QRegularExpression separators(u"\n| · | • "_s);
    for (int round = 0; round < 8 && text.contains(innermost); ++round) {
        text.replace(innermost, u"\n"_s);
    }
    QStringList parts;
    for (const QString &line : text.split(u'\n')) { // a command per line
        for (const QString &part : line.split(separators)) {
            if (std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); }) &&
                !isFixtureData(part)) {
                parts.append(part.trimmed());
            }
        }
    }
    return parts;
}

// Every shown text with letters outside the marks that are not data, and the item that shows it. Not
// looked at: icons (ligatures of the icon font, such as "north_east", are names) and what an input
// holds (the user's typing; its placeholder is a text of the app, but the field shows it only empty).
QStringList unmarkedTexts(QQuickWindow *window)
{
    QStringList found;
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0) {
            return;
        }
        const bool input = item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
        if (LayoutInspector::isText(item) && !input &&
            !item->property("font").value<QFont>().family().startsWith(u"Material"_s)) {
            const QString text = item->property("text").toString();
            if (!outsideMarks(text).isEmpty()) {
                found.append(u"'%1' in %2"_s.arg(text, LayoutInspector::describe(item, {})));
            }
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            visit(child);
        }
    };
    visit(window->contentItem());
    found.removeDuplicates();
    return found;
}

// Waits until nothing shown has moved or resized for a few frames: a state that changed a moment ago
// (a scan that ended, a row that appeared) is laid out on the next frame, not at once. Bounded, so
// that something that keeps moving is looked at as it stands.
void waitForSettledLayout(QQuickWindow *window)
{
    constexpr int kStepMs = 60;
    constexpr int kLimitMs = 4000;
    auto previous = layoutSignature(window);
    int stable = 0;
    for (int waited = 0; stable < 2 && waited < kLimitMs; waited += kStepMs) {
        wait(kStepMs);
        auto current = layoutSignature(window);
        stable = current == previous ? stable + 1 : 0;
        previous = std::move(current);
    }
}

class Shooter {
public:
    Shooter(KestrelinkApp &app, QString folder, bool pseudo)
        : _app(app), _folder(std::move(folder)), _pseudo(pseudo)
    {
    }

    // Saves the state in the four looks: light and dark, wide and narrow. A state that lasts only a
    // moment (a scan) is brought back by `renew` before each look.
    void shoot(const QString &name, const std::function<void()> &renew = {})
    {
        QQuickWindow *window = _app.window();
        // The pseudo check looks at the texts, which are the same in every look: one is enough.
        const std::vector<bool> looks = _pseudo ? std::vector<bool>{false} : std::vector<bool>{false, true};
        for (const bool dark : looks) {
            _app.themeController().setMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool narrow : looks) {
                if (renew) {
                    renew();
                }
                window->resize(narrow ? QSize(600, 900) : QSize(1180, 760));
                wait(250);
                waitForSettledLayout(window);
                const QString look =
                    u"%1-%2-%3"_s.arg(name, dark ? u"dark"_s : u"light"_s, narrow ? u"narrow"_s : u"wide"_s);
                const QStringList problems =
                    _pseudo ? unmarkedTexts(window) : LayoutInspector::problems(window);
                for (const QString &problem : problems) {
                    std::printf("%s: %s\n", qPrintable(look), qPrintable(problem));
                }
                faults += static_cast<int>(problems.size());
#ifndef Q_OS_WIN
                // Texts meant for Windows never show elsewhere.
                for (const QString &text : visibleTexts(window)) {
                    if (text.contains(u"Windows"_s)) {
                        std::printf("%s: shows a text for Windows: '%s'\n", qPrintable(look),
                                    qPrintable(text));
                        ++faults;
                    }
                }
#endif
                if (_folder.isEmpty()) {
                    continue;
                }
                const QString file = u"%1/%2-%3-%4.png"_s.arg(_folder, name, dark ? u"dark"_s : u"light"_s,
                                                              narrow ? u"narrow"_s : u"wide"_s);
                if (!window->grabWindow().save(file)) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                }
            }
        }
        _app.themeController().setMode(ThemeMode::light);
        window->resize(1180, 760);
        std::printf("%s\n", qPrintable(name));
    }

    int faults = 0;

private:
    KestrelinkApp &_app;
    QString _folder;
    bool _pseudo = false;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

QObject *find(QQuickWindow *window, const char *name)
{
    return findNamedInQuickTree(window->contentItem(), QString::fromLatin1(name));
}

} // namespace

namespace {

// The app's services scan the network they find: the tool runs only where loopback is all there is.
bool onlyLoopback()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    return std::all_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface &interface) {
        return interface.flags().testFlag(QNetworkInterface::IsLoopBack) ||
               !interface.flags().testFlag(QNetworkInterface::IsUp);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 ||
        (argv[1][0] == '-' && qstrcmp(argv[1], "--check") != 0 && qstrcmp(argv[1], "--pseudo-check") != 0)) {
        std::fprintf(
            stderr,
            "usage: screens FOLDER|--check|--pseudo-check   (inside tests/support/sandbox isolated)\n");
        return 2;
    }
    if (!onlyLoopback()) {
        std::fprintf(stderr, "screens: run me inside tests/support/sandbox isolated: this network has "
                             "more than loopback\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + u"/.local/share"_s).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/.config"_s).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication::setApplicationName(u"Kestrelink"_s);
    QApplication::setApplicationVersion(u"1.4.2"_s);
    QApplication application(argc, argv);
    const bool pseudo = qstrcmp(argv[1], "--pseudo-check") == 0;
    const bool checkOnly = pseudo || qstrcmp(argv[1], "--check") == 0;
    const QString folder = checkOnly ? QString() : QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!checkOnly) {
        QDir().mkpath(folder);
    }

    // A few files already in the save folder, for the recent files panel.
    const QString saveFolder = home.path() + u"/Documents/Kestrelink"_s;
    QDir().mkpath(saveFolder);
    for (const QString &name : {u"Invoice_March.pdf"_s, u"IMG_2041.jpg"_s, u"Whiteboard.png"_s,
                                u"Boarding pass.pdf"_s, u"Receipt-0193.jpeg"_s}) {
        QFile file(saveFolder + u'/' + name);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(180000 + 73000 * name.size(), 'x'));
        }
    }

    FakePhones phones;
    PairingController::Environment environment;
    environment.interfaces = [] {
        return QList<NetworkInterfaceInfo>{{u"lo"_s, {u"127.0.0.2"_s}}};
    };
    environment.discoveryPort = 0;
    environment.scanner = {phones.port(), 1, std::chrono::milliseconds(1200)};
    environment.pairingAttempts.minCodeLifetime = std::chrono::milliseconds::zero();

    // The first state: the pairing port is taken by another program.
    auto blocker = std::make_unique<QTcpServer>();
    blocker->listen(QHostAddress::AnyIPv4, 5656);

    KestrelinkApp::Updates updates;
    updates.checkAtStart = false;
    KestrelinkApp app(environment, updates);
    // Above the app's own translators (installed last, asked first), before the window loads.
    QTranslator pseudoTranslation;
    if (pseudo) {
        if (!pseudoTranslation.load(u":/i18n/kestrelink_xx.qm"_s)) {
            std::fprintf(stderr, "screens: the pseudo translation is not in this build\n");
            return 2;
        }
        QCoreApplication::installTranslator(&pseudoTranslation);
    }
    if (!app.start()) {
        return 1;
    }
    PairingController &controller = app.pairingController();
    waitFor([&] { return controller.isStarted() && !controller.nearby().isScanning(); });
    QQuickWindow *window = app.window();
    Shooter shooter(app, folder, pseudo);
    shooter.shoot(u"home-error"_s);

    blocker.reset();
    finish(controller.applyConnectionSettings(u"Studio PC"_s, true, false, QString(), 2121, u"kestrelink"_s,
                                              5656, true));
    waitFor([&] { return !controller.nearby().isScanning(); });
    shooter.shoot(u"home-nearby-empty"_s);

    auto scan = controller.scanNearbyDevices();
    shooter.shoot(u"home-nearby-scanning"_s, [&] {
        if (!controller.nearby().isScanning()) {
            scan = controller.scanNearbyDevices();
        }
    });
    waitFor([&] { return !controller.nearby().isScanning(); });

    phones.answering = true;
    finish(controller.scanNearbyDevices());
    shooter.shoot(u"home-nearby-list"_s);

    auto connecting = controller.connectToNearbyPhone(controller.nearby().devices().devices().first());
    waitFor([&] { return controller.nearby().isConnecting(); });
    shooter.shoot(u"home-nearby-connecting"_s);
    controller.nearby().inviteRejected(
        Json{{"requestId", controller.nearby().outgoingPairRequest()->requestId().toStdString()}});
    waitFor([&] { return !controller.nearby().isConnecting(); });

    QObject *homeModel = find(window, "homeScreen")->property("model").value<QObject *>();
    homeModel->setProperty("method", u"qrCode"_s);
    shooter.shoot(u"home-qr"_s);
    homeModel->setProperty("method", u"pairingCode"_s);
    shooter.shoot(u"home-code"_s);
    // Wrong codes renewed the session (this run shows a code for no minimum time).
    const QString wrongCode =
        controller.codePairing().session()->code() == u"000000"_s ? u"000001"_s : u"000000"_s;
    for (int attempt = 0; attempt < environment.pairingAttempts.wrongCodesBeforeRenewal; ++attempt) {
        controller.codePairing().complete(
            {u"guesser"_s, u"Guesser"_s, u"android"_s, std::nullopt, wrongCode, u"127.0.0.9"_s});
    }
    waitFor([&] { return controller.codePairing().codeRenewedAfterWrongAttempts(); });
    shooter.shoot(u"home-code-renewed"_s);
    homeModel->setProperty("method", u"qrCode"_s);
    shooter.shoot(u"home-qr-renewed"_s);
    homeModel->setProperty("method", u"nearby"_s);
    waitFor([&] { return !controller.nearby().isScanning(); });

    finish(controller.nearby().handleIncomingRequest(
        Json{{"fromDeviceId", "phone-1"}, {"fromName", "Pixel 8"}, {"fromPlatform", "android"}},
        u"192.168.1.30"_s));
    wait(300);
    shooter.shoot(u"pair-request-dialog"_s);
    if (QObject *accept = find(window, "acceptPairButton")) {
        QMetaObject::invokeMethod(accept, "clicked");
    } else {
        finish(controller.acceptIncomingPairRequest());
    }
    waitFor([&] { return controller.phone().device().has_value(); });
    shooter.shoot(u"home-connected"_s);

    // The Received Files screen over real files: new ones, favourites, a photo with its preview and
    // one whose file is gone.
    {
        ReceivedFilesStore &store = app.receivedFilesStore();
        QDir().mkpath(saveFolder);
        QImage photo(1200, 800, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x) {
                photo.setPixel(x, y, qRgb(40 + x * 180 / photo.width(), 120 + y * 100 / photo.height(), 200));
            }
        }
        photo.save(saveFolder + u"/Sunset at the lake.jpg"_s);
        const struct {
            const char *name;
            const char *from;
            qint64 size;
            bool keep;
        } received[] = {{"Lease agreement.pdf", "Pixel 8", 2'340'000, true},
                        {"Receipt 2026-03.pdf", "Pixel 8", 184'000, true},
                        {"Whiteboard.png", "Ana's Galaxy", 3'120'000, false},
                        {"Sunset at the lake.jpg", "Pixel 8", 0, true},
                        {"Notes.txt", "Phone", 2'100, true}};
        for (const auto &file : received) {
            const QString path = saveFolder + u"/"_s + QString::fromUtf8(file.name);
            if (file.keep && !QFileInfo::exists(path)) {
                writeFile(path, QByteArray(64, 'x'));
            }
            const qint64 size = file.size > 0 ? file.size : QFileInfo(path).size();
            finish(store.recordCompleted(QString::fromUtf8(file.name), path, size,
                                         QString::fromUtf8(file.from)));
            wait(20);
        }
        for (const ReceivedFile &file : store.files()) {
            if (file.name().startsWith(u"Lease"_s) || file.name().startsWith(u"Sunset"_s)) {
                finish(store.toggleFavorite(file.id()));
            }
            if (file.name().startsWith(u"Receipt"_s) || file.name().startsWith(u"Lease"_s)) {
                finish(store.markOpened(file.id()));
            }
        }
        QMetaObject::invokeMethod(find(window, "nav_receivedFiles"), "tapped");
        waitFor([&] { return find(window, "receivedFilesScreen") != nullptr; });
        wait(500);
        shooter.shoot(u"received-list"_s);
        QObject *files = find(window, "receivedFilesScreen")->property("model").value<QObject *>();
        files->setProperty("searchText", u"pixel"_s);
        shooter.shoot(u"received-search"_s);
        files->setProperty("searchText", QString());
        files->setProperty("filter", u"images"_s);
        QMetaObject::invokeMethod(files, "clickName");
        shooter.shoot(u"received-images-by-name"_s);
        files->setProperty("filter", u"newest"_s);
        for (const ReceivedFile &file : store.files()) {
            finish(store.markOpened(file.id()));
        }
        shooter.shoot(u"received-empty"_s);
        QMetaObject::invokeMethod(find(window, "howToSendButton"), "clicked");
        wait(300);
        shooter.shoot(u"received-how-to"_s);
        if (QObject *dialog = find(window, "howToDialog")) {
            QMetaObject::invokeMethod(dialog, "close");
        }
        files->setProperty("filter", u"all"_s);
        QMetaObject::invokeMethod(find(window, "receivedFilesScreen"), "confirmDelete",
                                  Q_ARG(QVariant, store.files().constFirst().id()),
                                  Q_ARG(QVariant, store.files().constFirst().name()));
        wait(300);
        shooter.shoot(u"received-delete-dialog"_s);
        if (QObject *dialog = find(window, "deleteDialog")) {
            QMetaObject::invokeMethod(dialog, "close");
        }
        QMetaObject::invokeMethod(find(window, "nav_home"), "tapped");
        wait(300);
    }

    // The Connection screen: as stored, with FTP switched on in the draft, and a refused save.
    {
        QMetaObject::invokeMethod(find(window, "nav_connection"), "tapped");
        waitFor([&] { return find(window, "connectionScreen") != nullptr; });
        // The Firewall row from fixed findings rather than this computer's firewall.
        auto *firewall = qobject_cast<FirewallRowModel *>(find(window, "firewallRowModel"));
        firewall->showStatus(FirewallStatus());
        wait(300);
        shooter.shoot(u"connection"_s);
        QObject *draft = find(window, "connectionScreen")->property("model").value<QObject *>();
        draft->setProperty("ftpEnabled", true);
        draft->setProperty("ftpPassword", u"correct horse"_s);
        QMetaObject::invokeMethod(draft, "togglePasswordShown");
        // Down to the FTP section.
        auto *sections = find(window, "connectionScroll")->property("contentItem").value<QQuickItem *>();
        const auto scrollToEnd = [sections] {
            sections->setProperty(
                "contentY", std::max(0.0, sections->property("contentHeight").toReal() - sections->height()));
        };
        QObject::connect(window, &QQuickWindow::widthChanged, sections, scrollToEnd);
        scrollToEnd();
        shooter.shoot(u"connection-ftp"_s);
        draft->setProperty("ftpPassword", QString());
        QMetaObject::invokeMethod(draft, "save");
        waitFor([&] { return !draft->property("saving").toBool(); });
        shooter.shoot(u"connection-refused"_s);
        // The Firewall row for each firewall it knows, from fixed findings.
        const QList<FirewallPort> ports{{FirewallPort::Protocol::tcp, 5656},
                                        {FirewallPort::Protocol::udp, 5657}};
        const std::array<std::pair<const char *, FirewallStatus>, 4> firewalls{{
            {"connection-firewall-none", FirewallStatus()},
            {"connection-firewall-firewalld",
             FirewallStatus(
                 {.kind = FirewallStatus::Kind::firewalld, .zone = u"home"_s, .closedPorts = ports})},
            {"connection-firewall-ufw",
             FirewallStatus({.kind = FirewallStatus::Kind::ufw, .closedPorts = ports})},
            {"connection-firewall-nftables", FirewallStatus({.kind = FirewallStatus::Kind::nftables,
                                                             .closedPorts = ports,
                                                             .nftFamily = u"inet"_s,
                                                             .nftTable = u"filter"_s,
                                                             .nftChain = u"input"_s,
                                                             .nftConfigPath = u"/etc/nftables.conf"_s})},
        }};
        // The row is the last one: kept in view while the texts wrap anew at each width.
        QTimer keepAtEnd;
        QObject::connect(&keepAtEnd, &QTimer::timeout, sections, scrollToEnd);
        keepAtEnd.start(40);
        for (const auto &[name, status] : firewalls) {
            firewall->showStatus(status);
            shooter.shoot(QString::fromLatin1(name));
        }
        keepAtEnd.stop();
        QMetaObject::invokeMethod(find(window, "nav_home"), "tapped");
        wait(300);
    }

    // The Settings screen, a search that finds nothing, the paired devices dialog, and the update
    // dialog in each of its states (from fixed updater states).
    {
        QMetaObject::invokeMethod(find(window, "nav_settings"), "tapped");
        waitFor([&] { return find(window, "settingsScreen") != nullptr; });
        wait(300);
        shooter.shoot(u"settings"_s);
        QObject *draft = find(window, "settingsScreen")->property("model").value<QObject *>();
        draft->setProperty("search", u"x"_s);
        shooter.shoot(u"settings-no-match"_s);
        draft->setProperty("search", QString());
        QObject *paired = find(window, "pairedDevicesDialog");
        QMetaObject::invokeMethod(paired, "open");
        wait(300);
        shooter.shoot(u"settings-paired-devices"_s);
        QMetaObject::invokeMethod(paired, "close");
        wait(300);

        // The shell makes the dialog when it is first wanted.
        QMetaObject::invokeMethod(find(window, "shell"), "showUpdateDialog");
        QObject *dialog = find(window, "updateDialog");
        auto *texts = qobject_cast<UpdateDialogModel *>(dialog->property("model").value<QObject *>());
        UpdateDialogModel::State offered;
        offered.phase = UpdatePhase::available;
        offered.version = u"1.5.0"_s;
        offered.installedVersion = u"1.4.2"_s;
        offered.notes = u"Faster transfers on busy Wi-Fi and a clearer pairing screen."_s;
        offered.fileName = u"kestrelink_1.5.0_amd64.deb"_s;
        offered.sizeBytes = 38'400'000;
        const auto with = [&](UpdatePhase phase, double progress, qint64 done, qint64 size, bool mandatory,
                              const QString &error) {
            UpdateDialogModel::State state = offered;
            state.phase = phase;
            state.progress = progress;
            state.downloadedBytes = done;
            state.sizeBytes = size;
            state.mandatory = mandatory;
            state.errorMessage = error;
            return state;
        };
        const struct {
            const char *name;
            UpdateDialogModel::State state;
        } phases[] = {
            {"update-available", with(UpdatePhase::available, 0, 0, 38'400'000, false, {})},
            {"update-downloading", with(UpdatePhase::downloading, 0.42, 16'128'000, 38'400'000, false, {})},
            {"update-downloading-unsized", with(UpdatePhase::downloading, 0, 0, 0, false, {})},
            {"update-ready", with(UpdatePhase::ready, 1, 38'400'000, 38'400'000, false, {})},
            {"update-installing", with(UpdatePhase::installing, 1, 38'400'000, 38'400'000, false, {})},
            {"update-error", with(UpdatePhase::error, 0, 0, 38'400'000, false,
                                  u"The installer did not match its checksum and was deleted."_s)},
            {"update-mandatory", with(UpdatePhase::available, 0, 0, 38'400'000, true, {})},
        };
        if (texts) {
            QMetaObject::invokeMethod(dialog, "open");
            for (const auto &phase : phases) {
                texts->showState(phase.state);
                wait(200);
                shooter.shoot(QString::fromLatin1(phase.name));
            }
            QMetaObject::invokeMethod(dialog, "close");
        }
        QMetaObject::invokeMethod(find(window, "nav_home"), "tapped");
        wait(300);
    }

    // The status bar shows what the fixed records below would make of it.
    const auto showActivity = [&](const TransferActivity &activity) {
        if (QObject *bar = find(window, "statusBar")) {
            bar->setProperty("filesInProgress", activity.filesInProgress());
            bar->setProperty("bytesPerSecond", static_cast<double>(activity.bytesPerSecond()));
        }
    };

    // The Send Files screen in each state of its queue, from fixed records.
    {
        QMetaObject::invokeMethod(find(window, "nav_sendFiles"), "tapped");
        waitFor([&] { return find(window, "sendFilesScreen") != nullptr; });
        wait(300);
        auto *send = qobject_cast<SendFilesScreenModel *>(
            find(window, "sendFilesScreen")->property("model").value<QObject *>());
        const auto file = [](const char *name, qint64 size, PhoneOutgoingPhase phase, qint64 sent) {
            const QString fileName = QString::fromUtf8(name);
            return PhoneOutgoingFile(u"/home/ana/Documents/"_s + fileName, fileName, size)
                .with({.phase = phase,
                       .progress = size > 0 ? static_cast<double>(sent) / static_cast<double>(size) : 0.0,
                       .sentBytes = sent});
        };
        using Phase = PhoneOutgoingPhase;
        // The same three files in each state: each one's phase and bytes sent.
        // The page, and what the status bar shows of it (a run measures about 9.8 MB/s).
        struct QueueState {
            SendFilesPage page;
            TransferActivity activity;
        };
        const auto queue = [&](std::array<std::pair<Phase, qint64>, 3> states, bool sending,
                               bool waiting = false) {
            const QList<PhoneOutgoingFile> files{
                file("Lease agreement.pdf", 2'340'000, states[0].first, states[0].second),
                file("Holiday video.mp4", 48'200'000, states[1].first, states[1].second),
                file("Whiteboard.png", 3'120'000, states[2].first, states[2].second)};
            return QueueState{
                SendFilesPage(u"Pixel 8"_s, files, sending, waiting),
                TransferActivity::of(std::nullopt, {files, sending, waiting, sending ? 9'800'000 : 0})};
        };
        const std::pair<Phase, qint64> ready{Phase::ready, 0};
        const std::pair<Phase, qint64> leaseSent{Phase::complete, 2'340'000};
        const struct {
            const char *name;
            QueueState state;
        } pages[] = {
            {"send-no-phone", {SendFilesPage(std::nullopt, {}, false), {}}},
            {"send-queued", queue({ready, ready, ready}, false)},
            {"send-sending", queue({leaseSent, {Phase::sending, 20'280'000}, ready}, true)},
            {"send-paused", queue({leaseSent, {Phase::paused, 20'280'000}, ready}, false)},
            {"send-failed", queue({leaseSent, {Phase::failed, 9'600'000}, {Phase::failed, 0}}, false)},
            {"send-waiting", queue({leaseSent, {Phase::failed, 20'280'000}, ready}, false, true)},
            {"send-all-sent",
             queue({leaseSent, {Phase::complete, 48'200'000}, {Phase::complete, 3'120'000}}, false)},
        };
        if (send) {
            for (const auto &shot : pages) {
                send->showPage(shot.state.page);
                showActivity(shot.state.activity);
                wait(200);
                shooter.shoot(QString::fromLatin1(shot.name));
            }
            send->showPage(std::nullopt);
            showActivity({});
        }
        QMetaObject::invokeMethod(find(window, "nav_home"), "tapped");
        wait(300);
    }

    // The transfer window and the mini card, from fixed records.
    const IncomingFileTransfer offer(u"t-1"_s, u"Quarterly report 2026.pdf"_s, 48'234'112, u"Pixel 8"_s,
                                     u"192.168.1.30"_s, u"phone-1"_s, IncomingTransferPhase::awaitingAccept,
                                     std::nullopt);
    const auto receiving = offer.with(
        {.phase = IncomingTransferPhase::receiving, .progress = 0.42, .bytesPerSecond = 12'400'000});
    const struct {
        const char *name;
        IncomingFileTransfer transfer;
        const char *component;
    } transfers[] = {
        {"transfer-awaiting", offer, "IncomingTransferWindow"},
        {"transfer-receiving", receiving, "IncomingTransferWindow"},
        {"transfer-paused",
         receiving.with({.phase = IncomingTransferPhase::paused, .progress = 0.63, .bytesPerSecond = 0}),
         "IncomingTransferWindow"},
        {"transfer-complete",
         receiving.with({.phase = IncomingTransferPhase::complete,
                         .progress = 1.0,
                         .bytesPerSecond = 0,
                         .savedPath = saveFolder + u"/Quarterly report 2026.pdf"_s}),
         "IncomingTransferWindow"},
        {"transfer-cancelled",
         receiving.with({.phase = IncomingTransferPhase::cancelled, .progress = 0.37, .bytesPerSecond = 0}),
         "IncomingTransferWindow"},
        {"transfer-failed-disk-full",
         receiving.with({.phase = IncomingTransferPhase::cancelled,
                         .progress = 0.37,
                         .bytesPerSecond = 0,
                         .partialPath = QString(),
                         .minimized = false,
                         .problem = QString(),
                         .failure = IncomingTransferFailure::diskFull}),
         "IncomingTransferWindow"},
        {"mini-card", receiving.with({.minimized = true}), "IncomingTransferMiniCard"},
        {"mini-card-paused",
         receiving.with({.phase = IncomingTransferPhase::paused,
                         .progress = 0.63,
                         .bytesPerSecond = 0,
                         .minimized = true}),
         "IncomingTransferMiniCard"},
    };
    QQmlEngine *engine = qmlEngine(window->contentItem());
    for (const auto &shot : transfers) {
        QQmlComponent component(
            engine, QUrl(u"qrc:/Kestrelink/Transfer/%1.qml"_s.arg(QString::fromLatin1(shot.component))));
        std::unique_ptr<QObject> view(component.beginCreate(qmlContext(window->contentItem())));
        if (!view) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        auto *item = qobject_cast<QQuickItem *>(view.get());
        item->setParentItem(window->contentItem());
        item->setProperty("transfer", QVariant::fromValue(shot.transfer));
        showActivity(TransferActivity::of(shot.transfer, {}));
        item->setProperty("transfers", QVariant::fromValue<QObject *>(&controller.transfers()));
        component.completeCreate();
        const bool mini = QString::fromLatin1(shot.component).contains(u"Mini"_s);
        const auto place = [item, window, mini] {
            if (mini) {
                item->setWidth(std::min(720.0, window->width() - 40.0));
                item->setX((window->width() - item->width()) / 2);
                item->setY(window->height() - item->height() - 56);
            } else {
                item->setSize(window->size());
            }
        };
        place();
        QObject::connect(window, &QQuickWindow::widthChanged, item, place);
        QObject::connect(window, &QQuickWindow::heightChanged, item, place);
        shooter.shoot(QString::fromLatin1(shot.name));
        if (QString::fromLatin1(shot.name) == u"transfer-receiving"_s) {
            if (QObject *dialog = item->findChild<QObject *>(u"transferSettingsDialog"_s)) {
                QMetaObject::invokeMethod(dialog, "open");
                shooter.shoot(u"transfer-settings"_s);
                QMetaObject::invokeMethod(dialog, "close");
            }
        }
    }
    showActivity({});
    window->close();
    std::printf("%s: %d\n", pseudo ? "texts not translated" : "layout faults", shooter.faults);
    return shooter.faults == 0 ? 0 : 3;
}
