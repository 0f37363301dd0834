#pragma once

#include <QtQuick/private/qaccessiblequickitem_p.h>

namespace kestrelink {

// What a screen reader learns of an item of the window: Qt Quick's own account, and besides that
// whether the item can be used. Qt Quick 6.4 reports a disabled button as enabled and focusable, so
// a screen reader offered controls that did nothing.
class AccessibleQuickItem : public QAccessibleQuickItem {
public:
    // A screen reader that is running hears when the item becomes usable or unusable.
    explicit AccessibleQuickItem(QQuickItem *item);

    QAccessible::State state() const override;

    // Puts these in place of Qt Quick's own for every accessible item made from now on; call it
    // before the window is made.
    static void install();
};

} // namespace kestrelink
