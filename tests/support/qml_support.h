#pragma once

// Finding and pressing the real QML items of a window, offscreen.
#include "app/quick_item_lookup.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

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

// How long a click waits for pending layout of the item and the items that place it.
inline constexpr int kPolishWaitMs = 5000;

// Whether the item, or an item that places it (a positioner or layout above it), has layout to do.
inline bool layoutPending(const QQuickItem *item)
{
    for (const QQuickItem *each = item; each; each = each->parentItem()) {
        if (QQuickTest::qIsPolishScheduled(each)) {
            return true;
        }
    }
    return false;
}

// A left click on the item's centre, as the user makes it.
inline bool clickItem(QQuickWindow *window, QQuickItem *item)
{
    // Where the user sees it: a positioner or layout that has yet to place a newly shown item has
    // left it where it was, possibly over another. Only the item's own chain is waited for: an
    // animation elsewhere (the send progress, a spinner) keeps scheduling polish of its own items
    // without end. The wait is bounded; a slow machine gets the whole bound, not a fixed share.
    if (!shown(item)) {
        return false;
    }
    QDeadlineTimer deadline(kPolishWaitMs);
    while (layoutPending(item) && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// A left click on the item's centre, as the user makes it.
inline bool click(QQuickWindow *window, const QString &name)
{
    return clickItem(window, findItem(window, name));
}

// Scrolls the nearest scrolling ancestor so that the item is in view, as the user would first.
inline void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *parent = item ? item->parentItem() : nullptr; parent; parent = parent->parentItem()) {
        if (!parent->inherits("QQuickFlickable")) {
            continue;
        }
        auto *content = parent->property("contentItem").value<QQuickItem *>();
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal bottom = top + item->height();
        const qreal contentY = parent->property("contentY").toReal();
        const qreal maxY = std::max(0.0, parent->property("contentHeight").toReal() - parent->height());
        if (top < contentY) {
            parent->setProperty("contentY", std::clamp(top - 8, 0.0, maxY));
        } else if (bottom > contentY + parent->height()) {
            parent->setProperty("contentY", std::clamp(bottom + 8 - parent->height(), 0.0, maxY));
        }
        return;
    }
}

// Gives the field the keyboard focus and replaces its text by typing, as the user does.
inline void typeInto(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    scrollIntoView(field);
    field->forceActiveFocus(Qt::MouseFocusReason);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar character : text) {
        QTest::keyClick(window, character.toLatin1());
    }
}

} // namespace testsupport
