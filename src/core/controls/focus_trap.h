#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace kestrelink {

// Keeps Tab and Shift+Tab among the controls inside `scope`, as a dialog does: a layer laid over the
// whole window (the incoming transfer) would otherwise hand the focus to the controls it covers.
// Tab from a covered control (one that had the focus when a dialog over the layer closed) comes back
// into the scope; a dialog's own controls keep their order. Qt Quick moves the focus on Tab before
// the key reaches any ancestor of the focused control, so the keys are taken from the window itself.
class FocusTrap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *scope READ scope WRITE setScope NOTIFY scopeChanged)

public:
    using QObject::QObject;

    QQuickItem *scope() const { return _scope; }
    void setScope(QQuickItem *scope);

    // The control that Tab (or Shift+Tab) reaches from `from` inside `scope`, or null.
    static QQuickItem *next(QQuickItem *scope, QQuickItem *from, bool forward);

    // Gives the scope the keyboard focus as it appears, unless a dialog holds it (the scope takes it
    // at the next Tab instead), and remembers where the focus was.
    Q_INVOKABLE void takeFocus();
    // Hands the focus back to where it was when the scope took it, if that is still shown, once the
    // scope has gone from the window.
    Q_INVOKABLE void giveBackFocus();

Q_SIGNALS:
    void scopeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    QPointer<QQuickItem> _scope;
    QPointer<QQuickWindow> _window;
    QPointer<QQuickItem> _returnTo;
    // What held the scope when it took the focus (the scope may have left it by the time it gives
    // the focus back).
    QPointer<QQuickItem> _holder;
};

} // namespace kestrelink
