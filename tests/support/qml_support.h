#pragma once

// Finding and pressing the real QML items of a window, offscreen.
#include "app/quick_item_lookup.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace testsupport {

inline QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return qobject_cast<QQuickItem *>(kestrelink::findNamedInQuickTree(window->contentItem(), name));
}

// Whether the item is on screen: visible itself and through all its parents.
inline bool shown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

inline QString textOf(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = findItem(window, name);
    return item ? item->property("text").toString() : QString();
}

// A left click on the item's centre, as the user makes it.
inline bool clickItem(QQuickWindow *window, QQuickItem *item)
{
    if (!shown(item)) {
        return false;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// A left click on the item's centre, as the user makes it.
inline bool click(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = findItem(window, name);
    if (!shown(item)) {
        return false;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

} // namespace testsupport
