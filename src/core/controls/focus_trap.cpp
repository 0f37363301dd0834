#include "focus_trap.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

namespace kestrelink {

namespace {
// More controls than any layer holds; the focus chain of a window is a ring, so this only bounds it.
constexpr int kMaxSteps = 1000;

// Whether the item belongs to a popup (a dialog, a menu), which keeps its own Tab order.
bool inPopup(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->inherits("QQuickOverlay")) {
            return true;
        }
    }
    return false;
}
} // namespace

void FocusTrap::setScope(QQuickItem *scope)
{
    if (scope == _scope) {
        return;
    }
    if (_scope) {
        disconnect(_scope, nullptr, this, nullptr);
    }
    _scope = scope;
    watchWindow(scope ? scope->window() : nullptr);
    if (scope) {
        connect(scope, &QQuickItem::windowChanged, this, &FocusTrap::watchWindow);
    }
    Q_EMIT scopeChanged();
}

void FocusTrap::watchWindow(QQuickWindow *window)
{
    if (window == _window) {
        return;
    }
    if (_window) {
        _window->removeEventFilter(this);
    }
    _window = window;
    if (window) {
        window->installEventFilter(this);
    }
}

QQuickItem *FocusTrap::next(QQuickItem *scope, QQuickItem *from, bool forward)
{
    QQuickItem *at = from;
    for (int step = 0; at && step < kMaxSteps; ++step) {
        at = at->nextItemInFocusChain(forward);
        if (at == from) {
            return nullptr;
        }
        if (at && scope->isAncestorOf(at) && at->isVisible() && at->isEnabled()) {
            return at;
        }
    }
    return nullptr;
}

void FocusTrap::takeFocus()
{
    if (!_scope || !_window) {
        return;
    }
    QQuickItem *focus = _window->activeFocusItem();
    if (inPopup(focus)) {
        return;
    }
    _returnTo = focus;
    _holder = _scope->parentItem();
    _scope->forceActiveFocus();
}

void FocusTrap::giveBackFocus()
{
    // Once the layer has gone: whatever holds it (a loader) may still hand the focus to what comes
    // after it. Only when the focus is still where the layer left it (the user may have gone
    // elsewhere meanwhile).
    QPointer<QQuickItem> target = _returnTo;
    QPointer<QQuickItem> holder = _holder;
    QPointer<QQuickWindow> window = _window;
    _returnTo = nullptr;
    if (!target) {
        return;
    }
    QTimer::singleShot(0, target, [target, holder, window] {
        QQuickItem *focus = window ? window->activeFocusItem() : nullptr;
        const bool left =
            !focus ||
            (holder && (focus == holder || holder->isAncestorOf(focus) || focus->isAncestorOf(holder)));
        if (target && left && target->isVisible() && target->isEnabled()) {
            target->forceActiveFocus();
        }
    });
}

bool FocusTrap::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != _window || !_scope || !_scope->isVisible()) {
        return QObject::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool tab =
        key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool backtab = key->key() == Qt::Key_Backtab;
    QQuickItem *focus = _window->activeFocusItem();
    // A dialog keeps its own Tab order.
    if ((!tab && !backtab) || !focus || inPopup(focus)) {
        return QObject::eventFilter(watched, event);
    }
    const bool forward = tab && !(key->modifiers() & Qt::ShiftModifier);
    if (QQuickItem *target = next(_scope, focus, forward)) {
        target->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

} // namespace kestrelink
