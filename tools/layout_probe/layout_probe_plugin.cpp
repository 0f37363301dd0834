// Checks the real application's window from inside it, as a user sees and uses it: loaded into the
// unmodified binary as a Qt generic plugin,
//   QT_PLUGIN_PATH=<build>/plugins QT_QPA_GENERIC_PLUGINS=kestrelinklayoutprobe kestrelink
// it waits for the window, lets the app settle, then goes through a list of steps: the first screen
// and each screen of the sidebar, clicked with the mouse; with KESTRELINK_LAYOUT_HANDSHAKE set, also
// every dialog and popup, opened and closed with the mouse and the keyboard where a user does, first
// in the window as it starts and then narrowed to 600x900. After each it checks the window's layout
// (LayoutInspector). It writes what it found to KESTRELINK_LAYOUT_REPORT (or standard error) and
// quits the app: exit code 0 when every step was reached and everything looked right, 3 when not.
//
// Some steps need the phone or the update server to act first. The probe appends "wait WORD ROUND"
// to the handshake file and goes on once the script driving the run has appended "done WORD ROUND"
// (WORD is update-feed, update-installer, pair-request or offer-file). It also appends "step NAME"
// as it begins each step, so that a run that dies says where.
#include "layout_inspector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcProbe, "kestrelink.layoutprobe")

// How long each kind of wait may take before the step counts as not reached.
constexpr int kUiLimitMs = 5000;
constexpr int kPhoneLimitMs = 20000;
constexpr int kDownloadLimitMs = 20000;
// A layout that still moves after this long is checked as it stands.
constexpr int kSettleLimitMs = 2000;
// The whole run, so that a run where every step fails still ends with a report.
constexpr int kRunLimitMs = 110000;
constexpr int kTickMs = 30;
const QSize kNarrow(600, 900);

// One thing the probe does, or waits for, in a step.
struct Action {
    enum class Kind {
        clickNamed,  // a mouse click on the visible item with this object name
        clickText,   // ... on the visible control or text that says this
        key,         // a key press
        screen,      // the screen of this destination is loaded
        popupOpen,   // the popup with this object name is open
        popupClosed, // ... is closed
        itemShown,   // the item with this object name is visible
        itemGone,    // ... is not
        updatePhase, // the update dialog shows this phase
        tell,        // the driving script has done this (the handshake)
        check,       // the window's layout is checked
        resize,      // the window takes this size (the steps after it are named for the target)
    };
    Action(Kind what, QString on = {}, int limit = kUiLimitMs)
        : kind(what), target(std::move(on)), limitMs(limit)
    {
    }
    Kind kind;
    QString target;
    int limitMs;
    Qt::Key key = Qt::Key_unknown;
    QSize size;
};

// What a user does to reach one screen, dialog or popup, and to leave it again.
struct Step {
    QString name;
    QList<Action> actions;
};

// The steps, written as a user would tell them.
class Steps {
    using Kind = Action::Kind;

public:
    // The window as the app starts.
    static Step start() { return {u"start"_s, {check()}}; }

    // Each screen of the sidebar, clicked.
    static QList<Step> screens(const QStringList &destinations)
    {
        QList<Step> steps;
        for (const QString &destination : destinations) {
            steps << Step{destination + u" screen"_s,
                          {clickNamed(u"nav_"_s + destination), screen(destination), check()}};
        }
        return steps;
    }

    // The window resized as a user drags its edge; the steps after it are named for `round`.
    static Step resize(QSize size, const QString &round)
    {
        Action action(Kind::resize, round);
        action.size = size;
        return {u"resize to %1x%2"_s.arg(size.width()).arg(size.height()), {action}};
    }

    // Every dialog and popup, in an order a user can follow in one session: those that need nothing
    // first, then the update (its phases against the local feed), the phone's pair request, a file it
    // offers, and the delete confirmation for that file. The round ends as it began (nothing paired,
    // no files), so that a second round takes the same path; only the update, whose installer is
    // verified by then, opens straight at "ready".
    static QList<Step> dialogs(bool firstRound)
    {
        QList<Step> steps{
            {u"privacy dialog"_s,
             {click(u"Learn more"_s), opens(u"privacyDialog"_s), check(), press(Qt::Key_Escape),
              closes(u"privacyDialog"_s)}},
            {u"pairing help"_s,
             {clickNamed(u"nav_home"_s), screen(u"home"_s), clickNamed(u"helpButton"_s),
              opens(u"helpDialog"_s), check(), click(u"Close"_s), closes(u"helpDialog"_s)}},
            {u"filter menu"_s,
             {clickNamed(u"nav_receivedFiles"_s), screen(u"receivedFiles"_s), clickNamed(u"filterButton"_s),
              opens(u"filterMenu"_s), check(), press(Qt::Key_Escape), closes(u"filterMenu"_s)}},
            {u"how to send files"_s,
             {click(u"How to send files"_s), opens(u"howToDialog"_s), check(), click(u"Got it"_s),
              closes(u"howToDialog"_s)}},
            {u"paired devices, none"_s,
             {clickNamed(u"nav_settings"_s), screen(u"settings"_s), click(u"Manage paired devices"_s),
              opens(u"pairedDevicesDialog"_s), shows(u"noPairedDevice"_s), check(), press(Qt::Key_Escape),
              closes(u"pairedDevicesDialog"_s)}},
        };
        if (firstRound) {
            steps << Step{u"update offered"_s,
                          {tell(u"update-feed"_s), click(u"Check now"_s), opens(u"updateDialog"_s),
                           phase(u"available"_s), check()}}
                  << Step{u"update downloading"_s, {click(u"Download"_s), phase(u"downloading"_s), check()}}
                  << Step{u"update failed"_s, {phase(u"error"_s, kDownloadLimitMs), check()}}
                  << Step{u"update ready"_s,
                          {tell(u"update-installer"_s), click(u"Retry"_s),
                           phase(u"ready"_s, kDownloadLimitMs), check(), click(u"Later"_s),
                           closes(u"updateDialog"_s)}};
        } else {
            steps << Step{u"update ready"_s,
                          {click(u"Check now"_s), opens(u"updateDialog"_s), phase(u"ready"_s), check(),
                           click(u"Later"_s), closes(u"updateDialog"_s)}};
        }
        steps << Step{u"pair request"_s,
                      {clickNamed(u"nav_home"_s), screen(u"home"_s), tell(u"pair-request"_s),
                       opens(u"pairRequestDialog"_s, kPhoneLimitMs), check(), click(u"Accept"_s),
                       closes(u"pairRequestDialog"_s)}}
              << Step{u"incoming transfer"_s,
                      {tell(u"offer-file"_s), shows(u"transferWindow"_s, kPhoneLimitMs), check()}}
              << Step{u"transfer settings"_s,
                      {click(u"Transfer settings"_s), opens(u"transferSettingsDialog"_s), check(),
                       press(Qt::Key_Escape), closes(u"transferSettingsDialog"_s)}}
              << Step{u"transfer mini card"_s,
                      {clickNamed(u"minimizeButton"_s), shows(u"miniCard"_s), check(),
                       clickNamed(u"miniAcceptButton"_s), shows(u"completeSummary"_s, kPhoneLimitMs)}}
              << Step{u"transfer complete"_s,
                      {check(), clickNamed(u"closeCompleteButton"_s), hides(u"transferWindow"_s)}}
              << Step{u"delete confirmation"_s,
                      {clickNamed(u"nav_receivedFiles"_s), screen(u"receivedFiles"_s),
                       clickNamed(u"deleteButton"_s), opens(u"deleteDialog"_s), check(),
                       clickNamed(u"confirmDeleteButton"_s), closes(u"deleteDialog"_s),
                       shows(u"howToSendButton"_s)}}
              << Step{u"paired devices, one phone"_s,
                      {clickNamed(u"nav_settings"_s), screen(u"settings"_s),
                       click(u"Manage paired devices"_s), opens(u"pairedDevicesDialog"_s),
                       shows(u"pairedDeviceRow"_s), check(), click(u"Unpair"_s), shows(u"noPairedDevice"_s),
                       clickNamed(u"closePairedDevices"_s), closes(u"pairedDevicesDialog"_s)}};
        return steps;
    }

private:
    static Action clickNamed(const QString &name) { return {Kind::clickNamed, name}; }
    static Action click(const QString &text) { return {Kind::clickText, text}; }
    static Action press(Qt::Key key)
    {
        Action action(Kind::key);
        action.key = key;
        return action;
    }
    static Action screen(const QString &destination) { return {Kind::screen, destination}; }
    static Action opens(const QString &popup, int limitMs = kUiLimitMs)
    {
        return {Kind::popupOpen, popup, limitMs};
    }
    static Action closes(const QString &popup) { return {Kind::popupClosed, popup}; }
    static Action shows(const QString &item, int limitMs = kUiLimitMs)
    {
        return {Kind::itemShown, item, limitMs};
    }
    static Action hides(const QString &item) { return {Kind::itemGone, item}; }
    static Action phase(const QString &name, int limitMs = kUiLimitMs)
    {
        return {Kind::updatePhase, name, limitMs};
    }
    static Action tell(const QString &word) { return {Kind::tell, word, kPhoneLimitMs}; }
    static Action check() { return {Kind::check, {}, kSettleLimitMs + kUiLimitMs}; }
};

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}

bool isControl(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") ||
           item->inherits("QQuickSlider") || item->inherits("QQuickSpinBox");
}

QQuickItem *overlayOf(QQuickWindow *window)
{
    const auto layers = window->contentItem()->childItems();
    for (QQuickItem *layer : layers) {
        if (layer->inherits("QQuickOverlay")) {
            return layer;
        }
    }
    return nullptr;
}

// The popup whose item this is (a popup's item is a child of the popup object).
QObject *popupOf(QQuickItem *popupItem)
{
    QObject *owner = popupItem->parent();
    return owner && owner->inherits("QQuickPopup") ? owner : nullptr;
}

QString rectText(const QRectF &rect)
{
    return u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

class LayoutProbe : public QObject {
    Q_OBJECT

public:
    LayoutProbe()
    {
        _settleMs = qEnvironmentVariableIntValue("KESTRELINK_LAYOUT_SETTLE_MS");
        if (_settleMs <= 0) {
            _settleMs = 3000;
        }
        _handshakePath = qEnvironmentVariable("KESTRELINK_LAYOUT_HANDSHAKE");
        _tick.setInterval(kTickMs);
        connect(&_tick, &QTimer::timeout, this, &LayoutProbe::waitForWindow);
        _tick.start();
        _run.start();
    }

private:
    // --- start-up ----------------------------------------------------------------------------------

    void waitForWindow()
    {
        // Bounded: a window that never shows is a fault of its own.
        if (_run.hasExpired(30000)) {
            fault(u"the window did not show within 30 s"_s);
            finish();
            return;
        }
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            if (auto *quick = qobject_cast<QQuickWindow *>(candidate); quick && quick->isExposed()) {
                _window = quick;
            }
        }
        if (!_window) {
            return;
        }
        _tick.stop();
        disconnect(&_tick, nullptr, this, nullptr);
        // The frames are counted on this thread, whichever thread renders them.
        connect(
            _window, &QQuickWindow::frameSwapped, this, [this] { ++_frames; }, Qt::QueuedConnection);
        // Keys go where a user's would: to the active window.
        _window->requestActivate();
        QTimer::singleShot(_settleMs, this, &LayoutProbe::begin);
    }

    void begin()
    {
        if (!_window) {
            fault(u"the window closed before it was checked"_s);
            finish();
            return;
        }
        const QStringList destinations = navigationDestinations();
        if (destinations.isEmpty()) {
            fault(u"no navigation items found"_s);
        }
        _steps << Steps::start() << Steps::screens(destinations);
        if (!_handshakePath.isEmpty()) {
            _round = u"wide"_s;
            _steps << Steps::dialogs(true) << Steps::resize(kNarrow, u"narrow"_s)
                   << Steps::screens(destinations) << Steps::dialogs(false);
        }
        connect(&_tick, &QTimer::timeout, this, &LayoutProbe::tick);
        _tick.start();
    }

    QStringList navigationDestinations() const
    {
        QStringList found;
        forEachItem(_window->contentItem(), [&found](QQuickItem *item) {
            if (item->objectName().startsWith(u"nav_"_s) && item->isVisible()) {
                found << item->objectName().mid(4);
            }
        });
        return found;
    }

    // --- the steps ---------------------------------------------------------------------------------

    void tick()
    {
        if (!_window) {
            fault(u"the window closed during \"%1\""_s.arg(currentStepName()));
            finish();
            return;
        }
        if (_run.hasExpired(kRunLimitMs)) {
            fault(u"out of time (%1 s) at \"%2\""_s.arg(kRunLimitMs / 1000).arg(currentStepName()));
            finish();
            return;
        }
        // Frames keep coming while the probe waits, so that layout passes and settles are seen.
        _window->update();
        if (_step >= _steps.size()) {
            finish();
            return;
        }
        const Step &step = _steps[_step];
        if (_action == 0 && !_actionClock.isValid()) {
            note(u"step %1 (at %2 s)"_s.arg(label(step.name)).arg(_run.elapsed() / 1000.0, 0, 'f', 1));
            qCDebug(lcProbe).noquote() << "step" << label(step.name);
        }
        if (_action >= step.actions.size()) {
            nextStep();
            return;
        }
        const Action &action = step.actions[_action];
        if (!_actionClock.isValid()) {
            _actionClock.start();
            unsettle();
            _told = false;
            _scrolled = false;
        }
        const std::optional<QString> waitingFor = perform(action);
        if (!waitingFor) {
            ++_action;
            _actionClock.invalidate();
            return;
        }
        if (_actionClock.hasExpired(action.limitMs)) {
            fault(u"%1: %2 within %3 s"_s.arg(label(step.name), *waitingFor).arg(action.limitMs / 1000.0));
            recover();
            nextStep();
        }
    }

    void nextStep()
    {
        ++_step;
        _action = 0;
        _actionClock.invalidate();
    }

    QString currentStepName() const { return _step < _steps.size() ? _steps[_step].name : u"the end"_s; }

    QString label(const QString &step) const { return _round.isEmpty() ? step : step + u", "_s + _round; }

    // Does the action, or tells what it still waits for.
    std::optional<QString> perform(const Action &action)
    {
        switch (action.kind) {
        case Action::Kind::clickNamed:
        case Action::Kind::clickText:
            return clickOn(action);
        case Action::Kind::key:
            // Keys go where a user's go: to the active window.
            if (!_window->isActive()) {
                _window->requestActivate();
                return u"the window did not become active for a key press"_s;
            }
            QTest::keyClick(_window, action.key);
            return std::nullopt;
        case Action::Kind::screen:
            return screenShown(action.target);
        case Action::Kind::popupOpen:
            return popupOpen(action.target);
        case Action::Kind::popupClosed:
            if (visiblePopup(action.target)) {
                return u"\"%1\" did not close"_s.arg(action.target);
            }
            return std::nullopt;
        case Action::Kind::itemShown:
            if (!shownItem(action.target)) {
                return u"\"%1\" did not show"_s.arg(action.target);
            }
            return std::nullopt;
        case Action::Kind::itemGone:
            if (shownItem(action.target)) {
                return u"\"%1\" did not go away"_s.arg(action.target);
            }
            return std::nullopt;
        case Action::Kind::updatePhase:
            return updatePhase(action.target);
        case Action::Kind::tell:
            return handshake(action.target);
        case Action::Kind::check:
            if (!settled()) {
                return u"the layout did not settle"_s;
            }
            checkLayout(currentStepName());
            return std::nullopt;
        case Action::Kind::resize:
            if (_window->size() != action.size) {
                _window->resize(action.size);
                return u"the window did not take the size %1x%2"_s.arg(action.size.width())
                    .arg(action.size.height());
            }
            _round = action.target;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Clicks where the item shows, once the layout has settled, scrolling it into view first.
    std::optional<QString> clickOn(const Action &action)
    {
        const bool byName = action.kind == Action::Kind::clickNamed;
        QQuickItem *item = byName ? shownItem(action.target) : shownItemSaying(action.target);
        const QString what = byName ? u"\"%1\""_s.arg(action.target) : u"'%1'"_s.arg(action.target);
        if (!item) {
            return what + u" was not there to click"_s;
        }
        if (!settled()) {
            return what + (_scrolled ? u" could not be scrolled into view"_s : u" did not stop moving"_s);
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (!inView(item, centre)) {
            scrollTowards(item, centre);
            _scrolled = true;
            unsettle();
            return what + u" could not be scrolled into view"_s;
        }
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        // The pointer moves on, so that no tooltip comes up depending on how long a check takes.
        QTest::mouseMove(_window, QPoint(-10, -10));
        return std::nullopt;
    }

    std::optional<QString> screenShown(const QString &destination)
    {
        QQuickItem *loader = shownItem(u"screenLoader"_s);
        const auto *content = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        if (!content || content->objectName() != destination + u"Screen"_s) {
            return u"the %1 screen did not show"_s.arg(destination);
        }
        return std::nullopt;
    }

    // Open as far as the popup is concerned; whether it shows right is for the layout check to say.
    std::optional<QString> popupOpen(const QString &name)
    {
        QQuickItem *item = nullptr;
        QObject *popup = visiblePopup(name, &item);
        if (!popup) {
            return u"\"%1\" did not open"_s.arg(name);
        }
        if (!popup->property("opened").toBool()) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return u"\"%1\" did not finish opening (it is at %2)"_s.arg(name, rectText(box));
        }
        return std::nullopt;
    }

    std::optional<QString> updatePhase(const QString &wanted)
    {
        QObject *dialog = visiblePopup(u"updateDialog"_s);
        const auto *model = dialog ? dialog->property("model").value<QObject *>() : nullptr;
        const QString shown = model ? model->property("phase").toString() : QString();
        if (shown != wanted) {
            return u"the update dialog did not reach \"%1\" (it shows \"%2\")"_s.arg(wanted, shown);
        }
        return std::nullopt;
    }

    // Asks the driving script once, then waits for its answer.
    std::optional<QString> handshake(const QString &word)
    {
        const QString line = word + u' ' + (_round.isEmpty() ? u"-"_s : _round);
        if (_handshakePath.isEmpty()) {
            return u"no handshake file (KESTRELINK_LAYOUT_HANDSHAKE) to ask for %1"_s.arg(word);
        }
        if (!_told) {
            note(u"wait "_s + line);
            _told = true;
        }
        QFile file(_handshakePath);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            if (lines.contains((u"done "_s + line).toUtf8())) {
                return std::nullopt;
            }
        }
        return u"the driving script did not do %1"_s.arg(word);
    }

    // --- what the window shows ---------------------------------------------------------------------

    template <typename Visit> static void forEachItem(QQuickItem *item, const Visit &visit)
    {
        visit(item);
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            forEachItem(child, visit);
        }
    }

    // Whether the item can be seen: visible, not transparent and with a size (where it lies is for the
    // click and the layout check to judge).
    bool canBeSeen(QQuickItem *item) const
    {
        if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) {
            return false;
        }
        for (QQuickItem *up = item; up; up = up->parentItem()) {
            if (up->opacity() <= 0.01) {
                return false;
            }
        }
        return true;
    }

    // The items a user sees, open popups first (the topmost first), then the window's content.
    QList<QQuickItem *> shownItems() const
    {
        QList<QQuickItem *> found;
        QQuickItem *overlay = overlayOf(_window);
        if (overlay) {
            const auto popups = overlay->childItems();
            for (auto it = popups.crbegin(); it != popups.crend(); ++it) {
                forEachItem(*it, [&](QQuickItem *item) {
                    if (canBeSeen(item)) {
                        found << item;
                    }
                });
            }
        }
        const auto layers = _window->contentItem()->childItems();
        for (QQuickItem *layer : layers) {
            if (layer == overlay) {
                continue;
            }
            forEachItem(layer, [&](QQuickItem *item) {
                if (canBeSeen(item)) {
                    found << item;
                }
            });
        }
        return found;
    }

    QQuickItem *shownItem(const QString &name) const
    {
        const auto items = shownItems();
        for (QQuickItem *item : items) {
            if (item->objectName() == name) {
                return item;
            }
        }
        return nullptr;
    }

    // The control or text that says `text`, as a user finds it.
    QQuickItem *shownItemSaying(const QString &text) const
    {
        const auto items = shownItems();
        for (QQuickItem *item : items) {
            if ((isControl(item) || isText(item)) && item->property("text").toString() == text) {
                return item;
            }
        }
        return nullptr;
    }

    QObject *visiblePopup(const QString &name, QQuickItem **popupItem = nullptr) const
    {
        QQuickItem *overlay = overlayOf(_window);
        if (!overlay) {
            return nullptr;
        }
        const auto items = overlay->childItems();
        for (QQuickItem *item : items) {
            QObject *popup = popupOf(item);
            if (popup && popup->objectName() == name && popup->property("visible").toBool()) {
                if (popupItem) {
                    *popupItem = item;
                }
                return popup;
            }
        }
        return nullptr;
    }

    // Whether a point of the item is inside the window and not clipped or scrolled away.
    bool inView(QQuickItem *item, QPointF point) const
    {
        if (!QRectF(0, 0, _window->width(), _window->height()).contains(point)) {
            return false;
        }
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            if (up->clip() || up->inherits("QQuickFlickable")) {
                if (!up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).contains(point)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Turns the mouse wheel over the list or page that holds the item, towards it: down or up, or
    // sideways (as a horizontal wheel or a tilted one does) for a table that scrolls sideways.
    void scrollTowards(QQuickItem *item, QPointF point)
    {
        // The innermost list or page that keeps the point out of view.
        const QRectF window(0, 0, _window->width(), _window->height());
        QQuickItem *flickable = item->parentItem();
        QRectF area;
        for (; flickable; flickable = flickable->parentItem()) {
            if (flickable->inherits("QQuickFlickable")) {
                area = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()))
                           .intersected(window);
                if (!area.contains(point)) {
                    break;
                }
            }
        }
        if (!flickable) {
            return;
        }
        const QPointF at = area.center();
        QPoint notch;
        if (point.x() > area.right()) {
            notch.setX(-120);
        } else if (point.x() < area.left()) {
            notch.setX(120);
        } else {
            notch.setY(point.y() > area.center().y() ? -120 : 120);
        }
        QWheelEvent wheel(at, _window->mapToGlobal(at.toPoint()), QPoint(), notch, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // A list reads the wheel's speed from the time between its events.
        wheel.setTimestamp(static_cast<quint64>(_run.elapsed()));
        QCoreApplication::sendEvent(_window, &wheel);
    }

    // Whether the texts, controls and popups have kept their places over the last two frames.
    bool settled()
    {
        if (_settled) {
            return true;
        }
        if (_frames == _framesSeen) {
            return false;
        }
        _framesSeen = _frames;
        // Where each one's centre lies and its size: a spinner that turns in place is not moving.
        std::vector<std::pair<QQuickItem *, QRectF>> signature;
        const auto items = shownItems();
        for (QQuickItem *item : items) {
            if (isText(item) || isControl(item) || item->parentItem() == overlayOf(_window)) {
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                signature.emplace_back(item, QRectF(centre, QSizeF(item->width(), item->height())));
            }
        }
        _stableFrames = signature == _signature ? _stableFrames + 1 : 0;
        _signature = std::move(signature);
        // Bounded: something that keeps moving is looked at as it stands.
        _settled = _stableFrames >= 2 || _settleClock.hasExpired(kSettleLimitMs);
        return _settled;
    }

    void unsettle()
    {
        _settled = false;
        _stableFrames = 0;
        _signature.clear();
        _settleClock.start();
    }

    // --- recovery and the report -------------------------------------------------------------------

    // After a step that failed, the next begins with no popup open.
    void recover()
    {
        QQuickItem *overlay = overlayOf(_window);
        if (!overlay) {
            return;
        }
        const auto items = overlay->childItems();
        for (QQuickItem *item : items) {
            if (QObject *popup = popupOf(item); popup && popup->property("visible").toBool()) {
                QMetaObject::invokeMethod(popup, "close");
            }
        }
    }

    void checkLayout(const QString &step)
    {
        const QStringList problems = kestrelink::LayoutInspector::problems(_window);
        _report << u"%1 (%2x%3): %4"_s.arg(label(step))
                       .arg(_window->width())
                       .arg(_window->height())
                       .arg(problems.isEmpty() ? u"ok"_s : u"%1 problem(s)"_s.arg(problems.size()));
        for (const QString &problem : problems) {
            _report << u"  "_s + problem;
        }
        _faults += static_cast<int>(problems.size());
        ++_checks;
    }

    void fault(const QString &text)
    {
        _report << u"FAULT "_s + text;
        ++_faults;
    }

    // A line for the driving script.
    void note(const QString &line) const
    {
        if (_handshakePath.isEmpty()) {
            return;
        }
        QFile file(_handshakePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(line.toUtf8() + '\n');
        }
    }

    void finish()
    {
        _tick.stop();
        _report << u"%1 checks, %2 faults, %3 s"_s.arg(_checks).arg(_faults).arg(_run.elapsed() / 1000.0, 0,
                                                                                 'f', 1);
        const QByteArray text = _report.join(u'\n').toUtf8() + '\n';
        const QString path = qEnvironmentVariable("KESTRELINK_LAYOUT_REPORT");
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::WriteOnly)) {
            file.write(text);
        } else {
            std::fputs(text.constData(), stderr);
        }
        QCoreApplication::exit(_faults == 0 && _checks > 0 ? 0 : 3);
    }

    QTimer _tick;
    QElapsedTimer _run;
    int _settleMs = 3000;
    QString _handshakePath;
    QPointer<QQuickWindow> _window;
    QList<Step> _steps;
    qsizetype _step = 0;
    qsizetype _action = 0;
    QString _round;
    QElapsedTimer _actionClock;
    bool _told = false;
    bool _scrolled = false;
    // Layout settling: frames rendered, frames looked at, and what the last one showed.
    int _frames = 0;
    int _framesSeen = 0;
    int _stableFrames = 0;
    bool _settled = false;
    QElapsedTimer _settleClock;
    std::vector<std::pair<QQuickItem *, QRectF>> _signature;
    QStringList _report;
    int _faults = 0;
    int _checks = 0;
};

class LayoutProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "layout_probe.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        // The application keeps the objects its generic plugins create and deletes them on exit.
        return key.compare(u"kestrelinklayoutprobe"_s, Qt::CaseInsensitive) == 0 ? new LayoutProbe : nullptr;
    }
};

} // namespace

#include "layout_probe_plugin.moc"
