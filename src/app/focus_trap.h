#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace kestrelink {

// Keeps Tab and Shift+Tab among the controls inside `scope` while the keyboard focus is there, as a
// dialog does: a layer laid over the whole window (the incoming transfer) would otherwise hand the
// focus to the controls it covers. Qt Quick moves the focus on Tab before the key reaches any
// ancestor of the focused control, so the keys are taken from the window itself.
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

Q_SIGNALS:
    void scopeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    QPointer<QQuickItem> _scope;
    QPointer<QQuickWindow> _window;
};

} // namespace kestrelink
