/*
 * Filters the key presses of whichever window holds the scope and moves the focus itself on Tab
 * and Backtab. The filter follows the scope when that changes or moves to another window. Both
 * pointers become null by themselves if their object is destroyed.
 */
#include "focus_trap.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace kestrelink {

namespace {
// More controls than any layer holds; the focus chain of a window is a ring, so this only bounds it.
constexpr int kMaxSteps = 1000;
} // namespace

void FocusTrap::setScope(QQuickItem *scope)
{
    if (scope == _scope) {
        return;
    }
    if (_scope) {
        // Otherwise the old scope changing windows would still move the filter.
        disconnect(_scope, nullptr, this, nullptr);
    }
    _scope = scope;
    watchWindow(scope ? scope->window() : nullptr);
    if (scope) {
        connect(scope, &QQuickItem::windowChanged, this, &FocusTrap::watchWindow);
    }
    Q_EMIT scopeChanged();
}

// Also called through windowChanged, with null when the scope leaves its window; the filter then
// comes off and none replaces it.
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

// Skips items that are outside the scope, hidden or disabled. With A and B inside and X outside,
// in the ring A, B, X, going forward from B passes X and reaches A.
QQuickItem *FocusTrap::next(QQuickItem *scope, QQuickItem *from, bool forward)
{
    QQuickItem *at = from;
    for (int step = 0; at && step < kMaxSteps; ++step) {
        at = at->nextItemInFocusChain(forward);
        // A full round without a match: there is no other control to go to.
        if (at == from) {
            return nullptr;
        }
        if (at && scope->isAncestorOf(at) && at->isVisible() && at->isEnabled()) {
            return at;
        }
    }
    return nullptr;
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
    // Only the scope's own controls: a dialog opened from it keeps its own Tab order.
    if ((!tab && !backtab) || !focus || (focus != _scope && !_scope->isAncestorOf(focus))) {
        return QObject::eventFilter(watched, event);
    }
    // Shift+Tab may arrive as Backtab or as Tab with Shift held; both go backward.
    const bool forward = tab && !(key->modifiers() & Qt::ShiftModifier);
    if (QQuickItem *target = next(_scope, focus, forward)) {
        target->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    // Consumed even without a target, or Qt Quick would move the focus out of the scope.
    return true;
}

} // namespace kestrelink
