/*
 * Makes assistive technology see a disabled Qt Quick item as disabled and not focusable, and hear
 * of it when that changes, through a factory that install() registers once.
 */
#include "accessible_quick_item.h"

#include <QtQuick/private/qquickitem_p.h>

using namespace Qt::StringLiterals;

namespace kestrelink {

namespace {

// Asked before Qt Quick's factory, which was installed first; it answers for the same items, those
// that QML made accessible.
QAccessibleInterface *accessibleQuickItem(const QString &className, QObject *object)
{
    // Qt asks with each class name up the inheritance chain, so a derived item matches under its
    // base name; null passes the question on.
    if (className != u"QQuickItem"_s) {
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible) {
        return nullptr;
    }
    return new AccessibleQuickItem(item);
}

} // namespace

AccessibleQuickItem::AccessibleQuickItem(QQuickItem *item) : QAccessibleQuickItem(item)
{
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        if (!QAccessible::isActive()) {
            return;
        }
        // These bits mark which states changed, not their new values, so enabling sends the same
        // event as disabling.
        QAccessible::State changed;
        changed.disabled = true;
        changed.focusable = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QAccessible::State AccessibleQuickItem::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
    // The validity check comes first, as item() needs a living object.
    if (isValid() && !item()->isEnabled()) {
        state.disabled = true;
        state.focusable = false;
    }
    return state;
}

void AccessibleQuickItem::install()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(accessibleQuickItem);
        installed = true;
    }
}

} // namespace kestrelink
