// The real window without a mouse, offscreen over the real services, as a keyboard user and a screen
// reader use it: Tab and Shift+Tab reach every enabled control of each screen and dialog, each with a
// name a screen reader can say and a visible focus mark; Space and Enter activate; opening a dialog
// moves the focus into it and Esc gives it back to the control that opened it; the screen reader's
// Press and Toggle act exactly as clicks do, and a disabled control says so.
#include "app/app.h"
#include "features/pairing/pairing_controller.h"
#include "features/settings/services/theme_controller.h"
#include "features/transfer/services/received_files_store.h"
#include "support/qml_support.h"
#include "support/test_support.h"
#include "support/update_test_host.h"

#include <QAccessible>
#include <QDir>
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
// More stops than any screen or dialog has: a walk that does not come round is a fault.
constexpr int kMaxTabStops = 150;

bool inside(const QQuickItem *ancestor, const QQuickItem *item)
{
    return item && (ancestor == item || ancestor->isAncestorOf(item));
}

// Whether the item is drawn: it and every ancestor visible and enabled.
bool reachable(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || !at->isEnabled() || at->opacity() <= 0.01) {
            return false;
        }
    }
    return true;
}

QAccessibleInterface *accessible(QQuickItem *item)
{
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// The item's state as a screen reader reads it; all clear when it has no accessible interface.
QAccessible::State accessibleState(QQuickItem *item)
{
    QAccessibleInterface *iface = accessible(item);
    return iface ? iface->state() : QAccessible::State();
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = accessible(item);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

QString describe(QQuickItem *item)
{
    QString name = QString::fromLatin1(item->metaObject()->className()).section(u"_QML"_s, 0, 0);
    if (!item->objectName().isEmpty()) {
        name += u" \""_s + item->objectName() + u'"';
    }
    const QString said = accessibleName(item);
    return said.isEmpty() ? name : name + u" '"_s + said + u'\'';
}

// Whether the keyboard focus shows on the item: its focus ring, or (a text field) its caret and
// focused border.
bool showsFocus(QQuickItem *item)
{
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        return true;
    }
    QList<QQuickItem *> pending = item->childItems();
    for (int visited = 0; !pending.isEmpty() && visited < 2000; ++visited) {
        QQuickItem *child = pending.takeLast();
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(u"FocusRing"_s) &&
            child->isVisible()) {
            return true;
        }
        pending.append(child->childItems());
    }
    return false;
}

// Whether the item lies inside every list and scrolling area around it, where the user sees it.
bool inView(QQuickItem *item)
{
    constexpr qreal kTolerance = 1.5;
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable")) {
            continue;
        }
        const QRectF area = view->mapRectToItem(nullptr, QRectF(0, 0, view->width(), view->height()))
                                .adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance);
        const QRectF box = item->mapRectToItem(nullptr, QRectF(0, 0, item->width(), item->height()));
        // An item taller or wider than the view only needs to show a part of itself.
        const QRectF shown = area.intersected(box);
        if (shown.height() < std::min(box.height(), area.height()) - 2 * kTolerance ||
            shown.width() < std::min(box.width(), area.width()) - 2 * kTolerance) {
            return false;
        }
    }
    return true;
}

void doAction(QQuickItem *item, const QString &action)
{
    QAccessibleInterface *iface = accessible(item);
    QVERIFY2(iface && iface->actionInterface(), qPrintable(describe(item)));
    QVERIFY2(iface->actionInterface()->actionNames().contains(action),
             qPrintable(describe(item) + u" has no "_s + action));
    iface->actionInterface()->doAction(action);
}
} // namespace

class TestWindowKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporaryHome> _home;
    QTemporaryDir _updates;
    UpdateTestHost _updateHost;
    QUdpSocket _silentPhone; // nearby scans reach it; it never answers
    std::unique_ptr<KestrelinkApp> _app;
    QQuickWindow *_window = nullptr;

    PairingController &controller() { return _app->pairingController(); }

    QQuickItem *item(const char *name) { return findItem(_window, QString::fromLatin1(name)); }

    // The popup item of a dialog found by its object name (a dialog is a QObject that draws into the
    // window's popup layer).
    QQuickItem *dialogItem(const char *name)
    {
        QObject *dialog = findNamedInQuickTree(_window->contentItem(), QString::fromLatin1(name));
        auto *content = dialog ? dialog->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? content->parentItem() : nullptr;
    }
    bool dialogOpen(const char *name)
    {
        QObject *dialog = findNamedInQuickTree(_window->contentItem(), QString::fromLatin1(name));
        return dialog && dialog->property("opened").toBool();
    }

    // Every control under `root` that Tab should stop at: drawn, enabled and taking focus by Tab.
    static QList<QQuickItem *> tabStops(QQuickItem *root, const QList<QQuickItem *> &leaveOut)
    {
        QList<QQuickItem *> stops;
        QList<QQuickItem *> pending{root};
        for (int visited = 0; !pending.isEmpty() && visited < 100000; ++visited) {
            QQuickItem *at = pending.takeFirst();
            if (std::any_of(leaveOut.begin(), leaveOut.end(),
                            [at](QQuickItem *other) { return at == other; }) ||
                !reachable(at)) {
                continue;
            }
            if (at != root && at->activeFocusOnTab()) {
                stops << at;
            }
            pending.append(at->childItems());
        }
        return stops;
    }

    // Presses Tab (or Shift+Tab) until the focus comes back to where the walk began; returns the
    // stops in order, and those that did not show that they had the focus where the user sees them.
    QList<QQuickItem *> walk(bool forward, QList<QQuickItem *> *unmarked = nullptr)
    {
        QList<QQuickItem *> stops;
        QQuickItem *first = nullptr;
        for (int presses = 0; presses < kMaxTabStops; ++presses) {
            QTest::keyClick(_window, forward ? Qt::Key_Tab : Qt::Key_Backtab);
            // What the window does before it draws the next frame (it scrolls the control into view).
            QCoreApplication::processEvents();
            QQuickItem *at = _window->activeFocusItem();
            if (!at || at == first) {
                break;
            }
            if (!first) {
                first = at;
            }
            stops << at;
            if (unmarked && (!showsFocus(at) || !inView(at))) {
                *unmarked << at;
            }
        }
        return stops;
    }

    // Tab from the current focus round `root` and back: every control is reached once, named and
    // marked; Shift+Tab goes the same way backwards.
    QList<QQuickItem *> walkRound(QQuickItem *root, const QList<QQuickItem *> &leaveOut = {})
    {
        QList<QQuickItem *> forward;
        walkRoundInto(root, leaveOut, forward);
        return forward;
    }
    void walkRoundInto(QQuickItem *root, const QList<QQuickItem *> &leaveOut, QList<QQuickItem *> &forward)
    {
        QVERIFY(QQuickTest::qWaitForPolish(_window));
        const QList<QQuickItem *> expected = tabStops(root, leaveOut);
        QVERIFY2(!expected.isEmpty(), qPrintable(describe(root)));
        QList<QQuickItem *> unmarked;
        forward = walk(true, &unmarked);
        QStringList faults;
        for (QQuickItem *stop : expected) {
            if (!forward.contains(stop)) {
                faults << u"not reached by Tab: "_s + describe(stop);
            }
        }
        for (QQuickItem *stop : forward) {
            if (accessibleName(stop).isEmpty()) {
                faults << u"no accessible name: "_s + describe(stop);
            }
        }
        for (QQuickItem *stop : unmarked) {
            faults << u"focus not shown (no mark, or scrolled out of view): "_s + describe(stop);
        }
        QVERIFY2(forward.size() < kMaxTabStops, "Tab never came round");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        // Backwards: the same stops in the opposite order. Shift+Tab begins from the stop where the
        // forward walk came round (its first), so its first stop is the forward walk's last.
        const QList<QQuickItem *> backward = walk(false);
        QList<QQuickItem *> expectedBackward(forward.rbegin(), forward.rend());
        QCOMPARE(backward, expectedBackward);
    }

    // Chooses a screen from the sidebar with the keyboard.
    bool goTo(const QString &destination)
    {
        QQuickItem *navigation = findItem(_window, u"nav_"_s + destination);
        if (!shown(navigation)) {
            return false;
        }
        navigation->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Space);
        return true;
    }

    // The shell's own controls and the current screen, without the dialogs' layer.
    QQuickItem *shell() { return item("shell"); }

private Q_SLOTS:
    void initTestCase()
    {
        // As with a screen reader running: the controls register their roles and names.
        QAccessible::setActive(true);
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
        // A feed that offers build 13, so that "Check now" opens the update dialog.
        const QString hostError = _updateHost.start(_updates.filePath(u"host"_s));
        QVERIFY2(hostError.isEmpty(), qPrintable(hostError));
        _updateHost.publishUpdate(QByteArray(1024, 'k'));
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
        updates.environment.exitApplication = [](int) {
            QFAIL("the application must not exit");
        };
        _app = std::make_unique<KestrelinkApp>(environment, updates);
        QSignalSpy bootstrapped(_app.get(), &KestrelinkApp::bootstrapped);
        QVERIFY(_app->start());
        _window = _app->window();
        QVERIFY(bootstrapped.wait(10000));
        _window->resize(1180, 760);
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        QTRY_VERIFY_WITH_TIMEOUT(!controller().nearby().isScanning(), kWaitMs);
    }
    void cleanupTestCase()
    {
        _app.reset();
        _updateHost.stop();
        _home.reset();
    }

    // Each screen, chosen from the sidebar with the keyboard, is walked round with Tab.
    void everyScreenByKeyboard_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("screen");
        QTest::newRow("home") << u"home"_s << u"homeScreen"_s;
        QTest::newRow("received files") << u"receivedFiles"_s << u"receivedFilesScreen"_s;
        QTest::newRow("send files") << u"sendFiles"_s << u"sendFilesScreen"_s;
        QTest::newRow("connection") << u"connection"_s << u"connectionScreen"_s;
        QTest::newRow("settings") << u"settings"_s << u"settingsScreen"_s;
    }
    void everyScreenByKeyboard()
    {
        QFETCH(QString, destination);
        QFETCH(QString, screen);
        QQuickItem *navigation = findItem(_window, u"nav_"_s + destination);
        QVERIFY(navigation);
        navigation->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Space);
        QTRY_VERIFY(shown(findItem(_window, screen)));
        QCOMPARE(_window->activeFocusItem(), navigation);
        walkRound(shell());
        if (QTest::currentTestFailed()) {
            return;
        }
        // Enter activates as Space does.
        findItem(_window, u"nav_home"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(shown(findItem(_window, u"homeScreen"_s)));
    }

    // A dialog opened from the keyboard takes the focus, is walked round, and Esc closes it and
    // gives the focus back to what opened it.
    void dialogsByKeyboard_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("privacy") << u"home"_s << u"learnMoreButton"_s << u"privacyDialog"_s;
        QTest::newRow("pairing help") << u"home"_s << u"helpButton"_s << u"helpDialog"_s;
        QTest::newRow("how to send") << u"receivedFiles"_s << u"howToSendButton"_s << u"howToDialog"_s;
        QTest::newRow("paired devices")
            << u"settings"_s << u"managePairedDevices"_s << u"pairedDevicesDialog"_s;
        QTest::newRow("update") << u"settings"_s << u"checkUpdatesButton"_s << u"updateDialog"_s;
    }
    void dialogsByKeyboard()
    {
        QFETCH(QString, destination);
        QFETCH(QString, opener);
        QFETCH(QString, dialog);
        QVERIFY(goTo(destination));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = findItem(_window, opener)) && shown(button));
        scrollIntoView(button);
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Space);
        const QByteArray name = dialog.toLatin1();
        // The update dialog opens once the feed has been fetched.
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(name.constData()), 3 * kWaitMs);
        QQuickItem *popup = dialogItem(name.constData());
        QVERIFY(popup);
        QTRY_VERIFY2(inside(popup, _window->activeFocusItem()), "the focus stayed behind the dialog");
        const QList<QQuickItem *> stops = walkRound(popup);
        if (QTest::currentTestFailed()) {
            return;
        }
        for (QQuickItem *stop : stops) {
            QVERIFY2(inside(popup, stop), qPrintable(u"Tab left the dialog for "_s + describe(stop)));
        }
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen(name.constData()));
        QTRY_COMPARE(_window->activeFocusItem(), button);
        // It shows the focus again, as a control reached by the keyboard does.
        QVERIFY(showsFocus(button));
    }

    // The filter menu: opened from the keyboard, its entries reached by Tab and the arrow keys, Space
    // chooses one, Esc closes it, and the focus is back on the button either way.
    void filterMenuByKeyboard()
    {
        QVERIFY(goTo(u"receivedFiles"_s));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = item("filterButton")) && shown(button));
        const auto openMenu = [&] {
            button->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(_window, Qt::Key_Space);
        };
        openMenu();
        QTRY_VERIFY(dialogOpen("filterMenu"));
        QQuickItem *menu = dialogItem("filterMenu");
        QTRY_COMPARE(_window->activeFocusItem(), item("filter_all"));
        QTest::keyClick(_window, Qt::Key_Down);
        QCOMPARE(_window->activeFocusItem(), item("filter_pdf"));
        QTest::keyClick(_window, Qt::Key_Up);
        QCOMPARE(_window->activeFocusItem(), item("filter_all"));
        walkRound(menu);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen("filterMenu"));
        QTRY_COMPARE(_window->activeFocusItem(), button);

        openMenu();
        QTRY_COMPARE(_window->activeFocusItem(), item("filter_all"));
        QTest::keyClick(_window, Qt::Key_Down);
        QTest::keyClick(_window, Qt::Key_Space);
        QTRY_VERIFY(!dialogOpen("filterMenu"));
        QCOMPARE(findNamedInQuickTree(_window->contentItem(), u"receivedFilesModel"_s)
                     ->property("filter")
                     .toString(),
                 u"pdf"_s);
        QTRY_COMPARE(_window->activeFocusItem(), button);
        findNamedInQuickTree(_window->contentItem(), u"receivedFilesModel"_s)
            ->setProperty("filter", u"all"_s);
    }

    // With files listed: Up and Down move between the rows, each row's buttons say which file they
    // act on, and the delete confirmation is a dialog like the others.
    void receivedFilesRowsByKeyboard()
    {
        ReceivedFilesStore &store = _app->receivedFilesStore();
        const QString folder = QDir(_home->path()).filePath(u"received"_s);
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : {u"Zebra.pdf"_s, u"apple.txt"_s}) {
            writeAll(QDir(folder).filePath(name), "x");
            await(store.recordCompleted(name, QDir(folder).filePath(name), 1, u"Pixel 8"_s));
        }
        QVERIFY(goTo(u"receivedFiles"_s));
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = item("receivedRow_0")) && shown(first));
        QQuickItem *second = item("receivedRow_1");
        QVERIFY(second);
        first->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Down);
        QCOMPARE(_window->activeFocusItem(), second);
        QTest::keyClick(_window, Qt::Key_Up);
        QCOMPARE(_window->activeFocusItem(), first);

        const QString name = first->property("name").toString();
        QQuickItem *remove = qobject_cast<QQuickItem *>(findNamedInQuickTree(first, u"deleteButton"_s));
        QVERIFY(remove);
        QCOMPARE(accessibleName(remove), u"Delete "_s + name);
        QCOMPARE(
            accessibleName(qobject_cast<QQuickItem *>(findNamedInQuickTree(first, u"showInFolderButton"_s))),
            u"Show in folder "_s + name);
        remove->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(dialogOpen("deleteDialog"));
        QQuickItem *dialog = dialogItem("deleteDialog");
        QTRY_VERIFY(inside(dialog, _window->activeFocusItem()));
        walkRound(dialog);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen("deleteDialog"));
        QTRY_COMPARE(_window->activeFocusItem(), remove);
        QCOMPARE(store.files().size(), 2);
    }

    // A phone's pair request takes the focus; Esc rejects it. Accepted from the keyboard, the phone
    // offers a file: the transfer window takes the focus, Tab stays in it, its settings dialog is
    // walked round, and Esc minimises it.
    void pairRequestAndTransferByKeyboard()
    {
        QVERIFY(goTo(u"home"_s));
        QTRY_VERIFY(shown(item("homeScreen")));
        const auto request = [this] {
            await(controller().nearby().handleIncomingRequest(
                Json{{"fromDeviceId", "phone-1"}, {"fromName", "Pixel 8"}, {"fromPlatform", "android"}},
                u"192.168.1.30"_s));
        };
        request();
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen("pairRequestDialog"), kWaitMs);
        QQuickItem *dialog = dialogItem("pairRequestDialog");
        QTRY_VERIFY(inside(dialog, _window->activeFocusItem()));
        walkRound(dialog);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen("pairRequestDialog"));
        QTRY_VERIFY(controller().nearby().pendingPairRequest().has_value() &&
                    controller().nearby().pendingPairRequest()->status() == PairRequestStatus::rejected);
        QVERIFY(!controller().phone().device().has_value());

        // An answered request clears after a few seconds; a new one opens the dialog again.
        QTRY_VERIFY_WITH_TIMEOUT(!controller().nearby().pendingPairRequest().has_value(), 15000);
        request();
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen("pairRequestDialog"), kWaitMs);
        QQuickItem *accept = item("acceptPairButton");
        QVERIFY(accept);
        accept->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(controller().phone().device().has_value(), kWaitMs);

        QQuickItem *before = _window->activeFocusItem();
        await(controller().routes().transferOffer(Json{{"fileName", "Quarterly report.pdf"},
                                                       {"sizeBytes", 3'000'000},
                                                       {"fromName", "Pixel 8"},
                                                       {"fromDeviceId", "phone-1"}},
                                                  u"192.168.1.30"_s));
        QQuickItem *window = nullptr;
        QTRY_VERIFY((window = item("transferWindow")) && shown(window));
        QTRY_VERIFY(inside(window, _window->activeFocusItem()));
        const QList<QQuickItem *> stops = walkRound(window);
        if (QTest::currentTestFailed()) {
            return;
        }
        for (QQuickItem *stop : stops) {
            QVERIFY2(inside(window, stop),
                     qPrintable(u"Tab left the transfer window for "_s + describe(stop)));
        }
        QVERIFY(stops.contains(item("acceptButton")));

        QQuickItem *settings = item("transferSettingsButton");
        settings->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Space);
        QTRY_VERIFY(dialogOpen("transferSettingsDialog"));
        QQuickItem *settingsDialog = dialogItem("transferSettingsDialog");
        QTRY_VERIFY(inside(settingsDialog, _window->activeFocusItem()));
        walkRound(settingsDialog);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialogOpen("transferSettingsDialog"));
        QTRY_COMPARE(_window->activeFocusItem(), settings);

        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(shown(item("miniCard")));
        QVERIFY(controller().transfers().current().has_value());
        controller().declineIncomingFile();
        QTRY_VERIFY(!item("miniCard"));
        // The focus is back where it was before the transfer came.
        QTRY_COMPARE(_window->activeFocusItem(), before);
    }

    // A screen reader's Toggle on a switch changes what Save stores, and its Press on "Save changes"
    // saves, exactly as clicks do; a button that cannot be used says it is disabled.
    void screenReaderActionsActAsClicks()
    {
        QVERIFY(goTo(u"settings"_s));
        QTRY_VERIFY(shown(item("settingsScreen")));
        QQuickItem *autoAccept = item("autoAcceptSwitch");
        QVERIFY(autoAccept);
        const bool before = controller().transfers().autoAccept();
        QCOMPARE(autoAccept->property("checked").toBool(), before);
        doAction(autoAccept, QAccessibleActionInterface::toggleAction());
        QCOMPARE(autoAccept->property("checked").toBool(), !before);
        QVERIFY(accessibleState(autoAccept).checked == !before);
        // Enter on a switch changes it as Space does; twice leaves it as it was.
        autoAccept->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(_window, Qt::Key_Return);
        QCOMPARE(autoAccept->property("checked").toBool(), before);
        QTest::keyClick(_window, Qt::Key_Return);
        QCOMPARE(autoAccept->property("checked").toBool(), !before);
        doAction(item("saveButton"), QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(textOf(_window, u"snackBarText"_s), u"Settings saved"_s, kSaveMs);
        QCOMPARE(controller().transfers().autoAccept(), !before);

        // The sidebar's items and the screens' buttons answer Press alike.
        doAction(item("nav_connection"), QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(shown(item("connectionScreen")));
        QQuickItem *ftp = item("ftpSwitch");
        QVERIFY(ftp);
        if (!ftp->property("checked").toBool()) {
            doAction(ftp, QAccessibleActionInterface::toggleAction());
        }
        // The FTP fields, the password's included, are named.
        for (const char *field : {"ftpUsernameField", "ftpPasswordField", "ftpPortField"}) {
            QVERIFY2(!accessibleName(item(field)).isEmpty(), field);
        }
        QVERIFY(accessibleState(item("ftpPasswordField")).passwordEdit);
        doAction(item("resetButton"), QAccessibleActionInterface::pressAction());

        // A disabled button is reported disabled, and Press does nothing to it.
        QVERIFY(goTo(u"sendFiles"_s));
        QQuickItem *send = nullptr;
        QTRY_VERIFY((send = item("primarySendButton")) && shown(send));
        QVERIFY(!send->isEnabled());
        QVERIFY(accessibleState(send).disabled);
        QVERIFY(!accessibleState(send).focusable);
        QSignalSpy clicked(send, SIGNAL(clicked()));
        doAction(send, QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 0);
    }
};

QTEST_MAIN(TestWindowKeyboard)
#include "tst_window_keyboard.moc"
