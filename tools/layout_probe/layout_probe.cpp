/*
 * Drives a running Qt Quick window from a timer, so the application's event loop keeps turning
 * between attempts. The timer first looks for an exposed window; after a pause it is connected to
 * the step loop instead. Each tick tries the current action once: perform() gives back nothing
 * when the action is done, or a text saying what it still waits for, which becomes the fault when
 * the action's limit runs out. Clicks and checks share one settling state, which unsettle() must
 * reset when an action begins or scrolls. Results gather in the report until finish() writes it.
 */
#include "layout_probe.h"

#include "layout_inspector.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace layoutprobe {

namespace {

Q_LOGGING_CATEGORY(lcProbe, "kestrelink.layoutprobe")

// The whole run, so that a run where every step fails still ends with a report.
constexpr int kRunLimitMs = 110000;
constexpr int kTickMs = 30;
const QSize kNarrow(600, 900);

// Looks only at the direct children of the content item, and by class name, as the overlay's class
// is not in Qt's public headers. Null when the window has no overlay, so callers that go through
// its children check first.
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
    // This is the QObject parent, not parentItem(): in the item tree a popup's item hangs under
    // the overlay, which would not lead back to the popup. Anything else the overlay holds gives
    // null.
    QObject *owner = popupItem->parent();
    return owner && owner->inherits("QQuickPopup") ? owner : nullptr;
}

// For example, a rectangle at 10, 20.5 that is 300 wide and 40 high reads "10,20.5 300x40".
QString rectText(const QRectF &rect)
{
    return u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Visits a parent before its children, and siblings in childItems() order. Hidden items are
// visited too, so each visitor has to filter for itself.
template <typename Visit> void forEachItem(QQuickItem *item, const Visit &visit)
{
    visit(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        forEachItem(child, visit);
    }
}

} // namespace

LayoutProbe::LayoutProbe()
{
    _settleMs = qEnvironmentVariableIntValue("KESTRELINK_LAYOUT_SETTLE_MS");
    // A variable that is unset or not a number reads as 0, so it falls back to 3 s just as zero
    // and negative values do.
    if (_settleMs <= 0) {
        _settleMs = 3000;
    }
    _handshakePath = qEnvironmentVariable("KESTRELINK_LAYOUT_HANDSHAKE");
    _firstOnly = qEnvironmentVariable("KESTRELINK_LAYOUT_STEPS") == u"first"_s;
    _tick.setInterval(kTickMs);
    connect(&_tick, &QTimer::timeout, this, &LayoutProbe::waitForWindow);
    _tick.start();
    // Started here and not in begin(), so the wait for the window and the settling pause count
    // towards the limit of the whole run.
    _run.start();
}

// --- start-up ----------------------------------------------------------------------------------

void LayoutProbe::waitForWindow()
{
    // Bounded: a window that never shows is a fault of its own.
    if (_run.hasExpired(30000)) {
        fault(u"the window did not show within 30 s"_s);
        finish();
        return;
    }
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *candidate : windows) {
        // With several exposed Quick windows the last one in the list is taken. Other kinds of
        // window are passed over by the cast.
        if (auto *quick = qobject_cast<QQuickWindow *>(candidate); quick && quick->isExposed()) {
            _window = quick;
        }
    }
    if (!_window) {
        return;
    }
    _tick.stop();
    // begin() connects the same timer to tick(). Without this disconnect, waitForWindow() would go
    // on running beside it and, after 30 s, end the run with a false fault.
    disconnect(&_tick, nullptr, this, nullptr);
    // The frames are counted on this thread, whichever thread renders them.
    connect(
        _window, &QQuickWindow::frameSwapped, this, [this] { ++_frames; }, Qt::QueuedConnection);
    // The window itself tells, also as it closes.
    const auto logActive = [shown = static_cast<QWindow *>(_window.data())] {
        qCInfo(lcProbe) << (shown->isActive() ? "window active" : "window not active");
    };
    connect(_window, &QWindow::activeChanged, this, logActive);
    // The signal tells only of later changes, so the state at the start is logged by hand.
    logActive();
    // Keys go where a user's would: to the active window.
    _window->requestActivate();
    QTimer::singleShot(_settleMs, this, &LayoutProbe::begin);
}

void LayoutProbe::begin()
{
    if (!_window) {
        fault(u"the window closed before it was checked"_s);
        finish();
        return;
    }
    // Read once, at the width the window starts with; the narrow round goes through the same list.
    // An empty list is a fault, but the first screen is still checked.
    const QStringList destinations = navigationDestinations();
    if (destinations.isEmpty()) {
        fault(u"no navigation items found"_s);
    }
    _steps << Steps::start();
    if (!_firstOnly) {
        _steps << Steps::screens(destinations);
    }
    // The dialogs need the driving script, so they are left out without a handshake file. The
    // round is named before the first tick, so even the first step is reported as "start, wide".
    // The resize step changes the name to "narrow" later, when it is carried out.
    if (!_handshakePath.isEmpty() && !_firstOnly) {
        _round = u"wide"_s;
        _steps << Steps::dialogs(true) << Steps::resize(kNarrow, u"narrow"_s) << Steps::screens(destinations)
               << Steps::dialogs(false);
    }
    connect(&_tick, &QTimer::timeout, this, &LayoutProbe::tick);
    _tick.start();
}

QStringList LayoutProbe::navigationDestinations() const
{
    QStringList found;
    forEachItem(_window->contentItem(), [&found](QQuickItem *item) {
        // The part after the prefix is the destination: "nav_settings" gives "settings", from
        // which the click target and the screen's name are built again later.
        if (item->objectName().startsWith(u"nav_"_s) && item->isVisible()) {
            found << item->objectName().mid(4);
        }
    });
    return found;
}

// --- the steps ---------------------------------------------------------------------------------

void LayoutProbe::tick()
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
    // True once per step: the clock starts further down in this same tick, and by the time it is
    // invalid again _action has moved past 0.
    if (_action == 0 && !_actionClock.isValid()) {
        note(u"step %1 (at %2 s)"_s.arg(label(step.name)).arg(_run.elapsed() / 1000.0, 0, 'f', 1));
        qCDebug(lcProbe).noquote() << "step" << label(step.name);
    }
    // A finished action returns at once, so the next one is tried on a later tick at the earliest.
    // The event loop runs in between, and the window can react to a click before anything looks
    // for its result.
    if (_action >= step.actions.size()) {
        nextStep();
        return;
    }
    const Action &action = step.actions[_action];
    // An invalid clock marks the first try of an action. What the last action left behind is
    // dropped here, so that each one waits for the layout anew, asks the script anew and words its
    // own fault.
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
    // Looked at after the try, so each action gets at least one attempt, and one that succeeds
    // late still counts. A limit of 5000 ms reads "within 5 s".
    if (_actionClock.hasExpired(action.limitMs)) {
        fault(u"%1: %2 within %3 s"_s.arg(label(step.name), *waitingFor).arg(action.limitMs / 1000.0));
        // The remaining actions of the step are dropped, as they build on the one that failed. The
        // run itself goes on with the next step.
        recover();
        nextStep();
    }
}

// The clock must be cleared too: after a failure it is still running, and the next step would take
// its first action for one already begun.
void LayoutProbe::nextStep()
{
    ++_step;
    _action = 0;
    _actionClock.invalidate();
}

QString LayoutProbe::currentStepName() const
{
    // tick() may ask for the name before it looks for the end of the list, so _step can be one
    // past the last step here.
    return _step < _steps.size() ? _steps[_step].name : u"the end"_s;
}

QString LayoutProbe::label(const QString &step) const
{
    return _round.isEmpty() ? step : step + u", "_s + _round;
}

std::optional<QString> LayoutProbe::perform(const Action &action)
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
        // Sent once and then done. Whether the key had an effect is for a later action to find
        // out, such as one that waits for the popup to close.
        QTest::keyClick(_window, action.key);
        return std::nullopt;
    case Action::Kind::screen:
        return screenShown(action.target);
    case Action::Kind::popupOpen:
        return popupOpen(action.target);
    case Action::Kind::popupClosed:
        // A popup that never opened passes as well, so the steps wait for it to be open before
        // they wait for it to close.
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
        // Faults in the layout are counted but do not fail the action, so the step goes on and can
        // close the dialog it opened.
        checkLayout(currentStepName());
        return std::nullopt;
    case Action::Kind::resize:
        // Asked for again on each tick until the window reports the size. The round changes only
        // then, so a resize that times out is reported under the old round's name.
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

std::optional<QString> LayoutProbe::clickOn(const Action &action)
{
    const bool byName = action.kind == Action::Kind::clickNamed;
    // Looked up afresh on each tick and not kept, since the item may be replaced or deleted while
    // the click waits.
    QQuickItem *item = byName ? shownItem(action.target) : shownItemSaying(action.target);
    const QString what = byName ? u"\"%1\""_s.arg(action.target) : u"'%1'"_s.arg(action.target);
    if (!item) {
        return what + u" was not there to click"_s;
    }
    if (!settled()) {
        return what + (_scrolled ? u" could not be scrolled into view"_s : u" did not stop moving"_s);
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // One wheel notch per pass: after it the layout must settle again before the centre is
    // measured anew. This repeats until the centre is in view or the action's limit runs out.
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

std::optional<QString> LayoutProbe::screenShown(const QString &destination)
{
    QQuickItem *loader = shownItem(u"screenLoader"_s);
    // The loader has no item while nothing is loaded, which counts as not shown yet. For
    // "settings" the loaded item must be named "settingsScreen".
    const auto *content = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    if (!content || content->objectName() != destination + u"Screen"_s) {
        return u"the %1 screen did not show"_s.arg(destination);
    }
    return std::nullopt;
}

std::optional<QString> LayoutProbe::popupOpen(const QString &name)
{
    QQuickItem *item = nullptr;
    QObject *popup = visiblePopup(name, &item);
    if (!popup) {
        return u"\"%1\" did not open"_s.arg(name);
    }
    // A popup is visible from the start of its opening transition but "opened" only at its end.
    // The position in the text shows where a popup got stuck.
    if (!popup->property("opened").toBool()) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return u"\"%1\" did not finish opening (it is at %2)"_s.arg(name, rectText(box));
    }
    return std::nullopt;
}

std::optional<QString> LayoutProbe::updatePhase(const QString &wanted)
{
    QObject *dialog = visiblePopup(u"updateDialog"_s);
    const auto *model = dialog ? dialog->property("model").value<QObject *>() : nullptr;
    const QString shown = model ? model->property("phase").toString() : QString();
    if (shown != wanted) {
        return u"the update dialog did not reach \"%1\" (it shows \"%2\")"_s.arg(wanted, shown);
    }
    return std::nullopt;
}

std::optional<QString> LayoutProbe::handshake(const QString &word)
{
    // For "offer-file" in the narrow round, "wait offer-file narrow" is written and "done
    // offer-file narrow" awaited. Naming the round keeps an answer from the wide round from
    // passing for this one.
    const QString line = word + u' ' + (_round.isEmpty() ? u"-"_s : _round);
    if (_handshakePath.isEmpty()) {
        return u"no handshake file (KESTRELINK_LAYOUT_HANDSHAKE) to ask for %1"_s.arg(word);
    }
    if (!_told) {
        note(u"wait "_s + line);
        _told = true;
    }
    QFile file(_handshakePath);
    // Read anew on each tick, and the answer must be a whole line. A file that cannot be opened
    // just means waiting on.
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (lines.contains((u"done "_s + line).toUtf8())) {
            return std::nullopt;
        }
    }
    return u"the driving script did not do %1"_s.arg(word);
}

// --- what the window shows ---------------------------------------------------------------------

bool LayoutProbe::canBeSeen(QQuickItem *item) const
{
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) {
        return false;
    }
    // isVisible() already takes the ancestors into account, but opacity() is the item's own value.
    // An opaque item inside a faded-out parent is found only by walking up.
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (up->opacity() <= 0.01) {
            return false;
        }
    }
    return true;
}

QList<QQuickItem *> LayoutProbe::shownItems() const
{
    QList<QQuickItem *> found;
    QQuickItem *overlay = overlayOf(_window);
    if (overlay) {
        const auto popups = overlay->childItems();
        // The order matters, as the lookups take the first match. At equal z later children are
        // drawn on top, so going backwards finds an item in the top popup before its namesake
        // underneath.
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
        // Already gone through above; a second pass would list every popup item twice.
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

QQuickItem *LayoutProbe::shownItem(const QString &name) const
{
    const auto items = shownItems();
    for (QQuickItem *item : items) {
        if (item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

QQuickItem *LayoutProbe::shownItemSaying(const QString &text) const
{
    const auto items = shownItems();
    for (QQuickItem *item : items) {
        if ((kestrelink::LayoutInspector::isControl(item) || kestrelink::LayoutInspector::isText(item)) &&
            item->property("text").toString() == text) {
            return item;
        }
    }
    return nullptr;
}

// Writes *popupItem only when it finds a popup, so the caller sets it beforehand.
QObject *LayoutProbe::visiblePopup(const QString &name, QQuickItem **popupItem) const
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

bool LayoutProbe::inView(QQuickItem *item, QPointF point) const
{
    if (!QRectF(0, 0, _window->width(), _window->height()).contains(point)) {
        return false;
    }
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        // A Flickable counts even with clip off: what lies outside its area is taken as scrolled
        // away, though it may still be painted.
        if (up->clip() || up->inherits("QQuickFlickable")) {
            if (!up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).contains(point)) {
                return false;
            }
        }
    }
    return true;
}

void LayoutProbe::scrollTowards(QQuickItem *item, QPointF point)
{
    // The innermost list or page that keeps the point out of view.
    const QRectF window(0, 0, _window->width(), _window->height());
    QQuickItem *flickable = item->parentItem();
    QRectF area;
    for (; flickable; flickable = flickable->parentItem()) {
        if (flickable->inherits("QQuickFlickable")) {
            // Cut to the window, as the wheel event is sent to the middle of this area and a list
            // may reach past the window's edge.
            area = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()))
                       .intersected(window);
            if (!area.contains(point)) {
                break;
            }
        }
    }
    // No list is in the way, for instance when a plain clipping item hides the point. Scrolling
    // cannot help, and the click waits out its limit.
    if (!flickable) {
        return;
    }
    const QPointF at = area.center();
    QPoint notch;
    // Sideways comes first; up and down only once x is within the area. With an area from x 100 to
    // 500 and a point at x 620, the notch is -120 sideways, which brings in content from the
    // right.
    if (point.x() > area.right()) {
        notch.setX(-120);
    } else if (point.x() < area.left()) {
        notch.setX(120);
    } else {
        notch.setY(point.y() > area.center().y() ? -120 : 120);
    }
    QWheelEvent wheel(at, _window->mapToGlobal(at.toPoint()), QPoint(), notch, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A list reads the wheel's speed from the time between its events.
    wheel.setTimestamp(static_cast<quint64>(_run.elapsed()));
    QCoreApplication::sendEvent(_window, &wheel);
}

bool LayoutProbe::settled()
{
    if (_settled) {
        return true;
    }
    // Ticks can come faster than frames, and looking twice at one frame would pass for standing
    // still. The time limit below is also reached only on a new frame, which is why tick() keeps
    // asking for one.
    if (_frames == _framesSeen) {
        return false;
    }
    _framesSeen = _frames;
    // Where each one's centre lies and its size: a spinner that turns in place is not moving.
    std::vector<std::pair<QQuickItem *, QRectF>> signature;
    const auto items = shownItems();
    for (QQuickItem *item : items) {
        if (kestrelink::LayoutInspector::isText(item) || kestrelink::LayoutInspector::isControl(item) ||
            item->parentItem() == overlayOf(_window)) {
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            signature.emplace_back(item, QRectF(centre, QSizeF(item->width(), item->height())));
        }
    }
    // After unsettle() the first look differs from the empty signature and gives 0, the next two
    // equal ones give 1 and 2. So it takes three matching frames to settle.
    _stableFrames = signature == _signature ? _stableFrames + 1 : 0;
    // The stored pointers are only compared, never followed, so an item may be deleted before the
    // next look.
    _signature = std::move(signature);
    // Bounded: something that keeps moving is looked at as it stands.
    _settled = _stableFrames >= 2 || _settleClock.hasExpired(kSettleLimitMs);
    return _settled;
}

// _framesSeen stays as it is, so the next look needs a frame newer than the last one looked at.
void LayoutProbe::unsettle()
{
    _settled = false;
    _stableFrames = 0;
    _signature.clear();
    _settleClock.start();
}

// --- recovery and the report -------------------------------------------------------------------

void LayoutProbe::recover()
{
    QQuickItem *overlay = overlayOf(_window);
    if (!overlay) {
        return;
    }
    const auto items = overlay->childItems();
    for (QQuickItem *item : items) {
        if (QObject *popup = popupOf(item); popup && popup->property("visible").toBool()) {
            // Called by name, as the popup is known here only as a QObject.
            QMetaObject::invokeMethod(popup, "close");
        }
    }
}

void LayoutProbe::checkLayout(const QString &step)
{
    const QStringList problems = kestrelink::LayoutInspector::problems(_window);
    _report << u"%1 (%2x%3): %4"_s.arg(label(step))
                   .arg(_window->width())
                   .arg(_window->height())
                   .arg(problems.isEmpty() ? u"ok"_s : u"%1 problem(s)"_s.arg(problems.size()));
    for (const QString &problem : problems) {
        _report << u"  "_s + problem;
    }
    // Each problem counts as a fault: two problems on one screen add 2 to the faults but 1 to the
    // checks.
    _faults += static_cast<int>(problems.size());
    ++_checks;
}

void LayoutProbe::fault(const QString &text)
{
    _report << u"FAULT "_s + text;
    ++_faults;
}

void LayoutProbe::note(const QString &line) const
{
    if (_handshakePath.isEmpty()) {
        return;
    }
    // Opened and closed for each line, so that the script can read it at once and it is not lost
    // if the application dies.
    QFile file(_handshakePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line.toUtf8() + '\n');
    }
}

void LayoutProbe::finish()
{
    _tick.stop();
    _report << u"%1 checks, %2 faults, %3 s"_s.arg(_checks).arg(_faults).arg(_run.elapsed() / 1000.0, 0, 'f',
                                                                             1);
    const QByteArray text = _report.join(u'\n').toUtf8() + '\n';
    const QString path = qEnvironmentVariable("KESTRELINK_LAYOUT_REPORT");
    QFile file(path);
    // Replaces an earlier report. Without a path, or when the file cannot be opened, the report
    // goes to standard error.
    if (!path.isEmpty() && file.open(QIODevice::WriteOnly)) {
        file.write(text);
    } else {
        std::fputs(text.constData(), stderr);
    }
    if (!_firstOnly) {
        // A run without a single check must not pass for a good one, so no faults alone is not
        // enough for 0.
        QCoreApplication::exit(_faults == 0 && _checks > 0 ? 0 : 3);
    }
}

} // namespace layoutprobe
